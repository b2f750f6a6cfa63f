// Menu pictures that the toolkit's image panel cannot draw, made of one-quad engine meshes drawn
// inside the GUI through the GUI renderer's mesh entry:
//
// - TexturedRect: one atlas picture with the engine's textured material, which can be greyed
//   (saturation 0) - a dead hero's portrait;
// - FramedTexturedRect: a picture cut to a nine-slice mask, with an optional frame sprite over
//   it and a base colour beneath, drawn in one pass with the menu material ("ui.menu.frag");
// - FramedIcon and its two kinds: two framed rectangles stacked, the icon masked over a black
//   base and the frame style's shadow and frame over it.
//
// Mesh and material are made on the first draw and live with the control; the quad is written
// again only when the control's size changes, its texture coordinates only when the picture
// does. Until its pictures are set a rectangle draws nothing. Main thread only.
#ifndef GAMECLIENT_PANELS_SUBTEXPANEL_H
#define GAMECLIENT_PANELS_SUBTEXPANEL_H

#include <Gwen/Controls/Base.h>

#include <eng/Handle>
#include <eng/TextureSettings>

#include <string>

namespace eng {
class Material;
class MaterialType;
class MaterialUniform;
class Mesh;
class SubTex;
} // namespace eng

namespace GameClient {

// Builds the menu material type once, at start-up before any menu exists: technique "default"
// with the engine's textured vertex shader and "ui.menu.frag" from the shader location, the
// uniforms the framed rectangles feed, and a gamma updater. Throws eng::Exception when the
// shader cannot be found. Later calls do nothing.
void buildMenuMaterialType();
// Forgets the type (MenuSkin.h's menuMaterialType; engine shutdown, tests); materials keep their
// own handles.
void releaseMenuMaterialType();

// A control that owns a one-quad mesh (a triangle fan of four vertices, position and one texture
// coordinate each, interleaved) and draws it at its render position.
class AbstractTexturedRect : public Gwen::Controls::Base {
public:
    AbstractTexturedRect(Gwen::Controls::Base* parent, const std::string& name);
    ~AbstractTexturedRect() override;

    // First draw: mesh, then material. Then, when ready: the quad resized to the render size if
    // that changed, the material's updaters run once, the mesh handed to the GUI renderer.
    void Render(Gwen::Skin::Base* skin) override;

    const eng::Handle<eng::Mesh>& getMesh() const { return mesh; }
    // The mesh's material, or null before the first draw.
    eng::Material* getMaterial() const;

protected:
    // The quad with zero positions and coordinates.
    virtual void createMesh();
    virtual bool isReady() = 0;
    virtual void setupMaterial() = 0;
    // Positions (0,0), (w,0), (w,h), (0,h).
    virtual void resizeMesh(int w, int h);
    // Left u, top v, right u, bottom v, on the vertices in the order of resizeMesh.
    virtual void setTexCoords(float leftU, float topV, float rightU, float bottomV);

    eng::Handle<eng::Mesh> mesh;
    int meshWidth;
    int meshHeight;

private:
    // Writes one attribute of the interleaved vertex buffer.
    void writeVertexPair(int attribute, const float (&values)[8]);
};

// One atlas picture with the engine's textured material.
class TexturedRect : public AbstractTexturedRect {
public:
    TexturedRect(Gwen::Controls::Base* parent, const std::string& name = "");

    void setTexture(const eng::Handle<eng::SubTex>& image);
    // Clamped to 0..1: 1 full colour, 0 grey.
    void setSaturation(float value);
    // As high as h, as wide as the picture's aspect gives (square without a picture).
    void fitHeight(int h);

    const eng::Handle<eng::SubTex>& getTexture() const { return image; }
    float getSaturation() const { return saturation; }

    // Sampling of the picture; changed before the picture is set (nearest by default).
    eng::MinificationFilter minFilter;
    eng::MagnificationFilter magFilter;

protected:
    bool isReady() override;
    void setupMaterial() override;

private:
    eng::Handle<eng::SubTex> image;
    float saturation;
};

// A picture cut to a nine-slice mask, an optional frame over it, a base colour under it. Mouse
// input passes to the controls below.
class FramedTexturedRect : public AbstractTexturedRect {
public:
    FramedTexturedRect(Gwen::Controls::Base* parent, const std::string& name = "");

    // frame may be empty. Takes effect at once when the material exists.
    void setTextures(const eng::Handle<eng::SubTex>& picture, const eng::Handle<eng::SubTex>& frame,
                     const eng::Handle<eng::SubTex>& mask, int cornerWidth, int cornerHeight);
    void setColor(const Gwen::Color& color);
    // Clamped to 0..1.
    void setSaturation(float value);
    // The largest size within (w, h) with the picture's aspect; (w, h) without a picture.
    void fitSize(int w, int h);

    const eng::Handle<eng::SubTex>& getPicture() const { return picture; }
    const eng::Handle<eng::SubTex>& getFrame() const { return frame; }
    const eng::Handle<eng::SubTex>& getMask() const { return mask; }
    const Gwen::Color& getColor() const { return color; }

protected:
    bool isReady() override;
    void setupMaterial() override;
    void resizeMesh(int w, int h) override;

private:
    eng::Handle<eng::SubTex> picture;
    eng::Handle<eng::SubTex> frame;
    eng::Handle<eng::SubTex> mask;
    int cornerWidth;
    int cornerHeight;
    // Cached from the material; null before it exists.
    eng::MaterialUniform* backgroundSizeUniform;
    eng::MaterialUniform* baseColorUniform;
    eng::MaterialUniform* saturationUniform;
    Gwen::Color color;
    float saturation;
};

// An atlas image cut to a frame shape: the icon layer (the icon masked, over opaque black) under
// the overlay layer (the frame style's shadow masked, with the frame over it).
class FramedIcon : public Gwen::Controls::Base {
public:
    // No frame style: draws nothing until setFrame.
    FramedIcon(Gwen::Controls::Base* parent, const std::string& name = "");
    FramedIcon(const std::string& shadowName, const std::string& frameName, const std::string& maskName,
               int cornerWidth, int cornerHeight, Gwen::Controls::Base* parent, const std::string& name = "");

    // A new frame style; the icon is applied again so that it follows the new mask.
    void setFrame(const std::string& shadowName, const std::string& frameName, const std::string& maskName,
                  int cornerWidth, int cornerHeight);
    // An empty name hides the icon.
    void setIcon(const std::string& iconName, const std::string& fallbackName);
    // An image already looked up (the stored icon name stays); none hides the icon.
    void setIconTexture(const eng::Handle<eng::SubTex>& image);
    // The other side follows the shadow image's aspect (square without one).
    void setWidthKeepAspect(int w);
    void setHeightKeepAspect(int h);

    void Layout(Gwen::Skin::Base* skin) override;

    FramedTexturedRect* getOverlayLayer() const { return overlayLayer; }
    FramedTexturedRect* getIconLayer() const { return iconLayer; }

protected:
    FramedTexturedRect* overlayLayer;
    FramedTexturedRect* iconLayer;
    std::string shadowName;
    std::string frameName;
    std::string maskName;
    std::string iconName;
    std::string fallbackName;
    int cornerWidth;
    int cornerHeight;

private:
    void showIcon(const eng::Handle<eng::SubTex>& image);
};

// A framed icon in one of three styles: 1 hero, 2 relic, 3 portrait.
class FramedRelicIcon : public FramedIcon {
public:
    FramedRelicIcon(Gwen::Controls::Base* parent, const std::string& name = "");

    void setFrameKind(int kind);
    int getFrameKind() const { return kind; }

private:
    int kind;
};

// A hero's cropped portrait ("<hero id without its number>.crop.02") in the portrait frame.
class FramedCharacterPortrait : public FramedIcon {
public:
    FramedCharacterPortrait(Gwen::Controls::Base* parent, const std::string& name = "");

    void initPortraitFrame();
    // An empty id hides the portrait.
    void setCharacter(const std::string& heroId);

    const std::string& getCharacter() const { return heroId; }
    int getKind() const { return kind; }

private:
    std::string heroId;
    int kind;
};

// The height of "button.relic.normal" at width w, truncated.
int relicButtonHeightForWidth(int w);

} // namespace GameClient

#endif
