// Menu pictures that the toolkit's image panel cannot draw, made of one-quad engine meshes drawn
// inside the GUI through the GUI renderer's mesh entry:
//
// - TexturedRect: one atlas picture with the engine's textured material, which can be greyed
//   (saturation 0) - a dead hero's portrait;
// - FramedTexturedRect: a picture cut to a nine-slice mask, with an optional frame sprite over
//   it and a base colour beneath, drawn in one pass with the menu material ("ui.menu.frag");
// - FramedIcon and its two kinds: two framed rectangles stacked, the icon masked over a black
//   base and the frame style's shadow and frame over it;
// - the image buttons, skinned buttons that show atlas images in place of a text: IconButton
//   (an image per state), CloseButton (a white cross on the red button frames), ArrowButton (the
//   hero screens' arrows) and PictureButton (a picture inside the relic-button frame).
//
// Mesh and material are made on the first draw and live with the control; the quad is written
// again only when the control's size changes, its texture coordinates only when the picture
// does. Until its pictures are set a rectangle draws nothing. Main thread only.
#ifndef GAMECLIENT_PANELS_SUBTEXPANEL_H
#define GAMECLIENT_PANELS_SUBTEXPANEL_H

#include "panels/MenuInterface.h"

#include <Gwen/Controls/Base.h>

#include <eng/Handle>
#include <eng/TextureSettings>

#include <string>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Rectangle;
} // namespace Controls
} // namespace Gwen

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
    float getSaturation() const { return saturation; }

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

// Image buttons. Each looks its images up once, at construction, with an empty fallback; the
// image that fixes a button's size must resolve (eng::NullHandleException from the constructor
// otherwise). The state image is chosen again after every event that can change the state
// (click, touch, enable, toggle, hover) and given to the image panel only when it changed.

// Four images, one per state. A toggle button that is toggled off shows its disable image.
class IconButton : public SkinnedButton {
public:
    // "button.icon.<icon>.normal", ".hover", ".down", ".disable"; the normal image's size; no
    // keyboard focus (the small tool buttons are not stops of gamepad navigation).
    IconButton(const std::string& iconName, Gwen::Controls::Base* parent, const std::string& name = "");
    // The four images by name; the normal image's size; keyboard focus as any skinned button.
    IconButton(const std::string& normalName, const std::string& hoverName, const std::string& downName,
               const std::string& disableName, Gwen::Controls::Base* parent, const std::string& name = "");

    // The other side follows the normal image's aspect.
    void setWidthKeepAspect(int w) override;
    void setHeightKeepAspect(int h) override;
    void playHoverSound(Gwen::Controls::Base* control) override;
    void onHoverLeave(Gwen::Controls::Base* control) override;
    void OnPress() override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    // The image panel fills the padded bounds.
    void Layout(Gwen::Skin::Base* skin) override;
    virtual void updateImage();

    Gwen::Controls::ImagePanel* getImagePanel() const { return imagePanel; }
    const eng::Handle<eng::SubTex>& getShownImage() const { return shownImage; }

private:
    void build(const std::string& normalName, const std::string& hoverName, const std::string& downName,
               const std::string& disableName);
    void onToggled(Gwen::Controls::Base* control);

    eng::Handle<eng::SubTex> disableImage;
    eng::Handle<eng::SubTex> normalImage;
    eng::Handle<eng::SubTex> hoverImage;
    eng::Handle<eng::SubTex> downImage;
    eng::Handle<eng::SubTex> shownImage;
    Gwen::Controls::ImagePanel* imagePanel;
};

// A white cross ("icon.x.white") on the red button frames, named "CloseButton"; padding 5. It
// draws its state each frame.
class CloseButton : public SkinnedButton {
public:
    CloseButton(MenuSkin* skin, Gwen::Controls::Base* parent);

    // Square; the cross then fills the padded bounds.
    void setWidthKeepAspect(int w) override;
    void setHeightKeepAspect(int h) override;
    // The cross keeps its size, centred in the padded bounds.
    void Layout(Gwen::Skin::Base* skin) override;
    // The red frame of the state.
    void RenderUnder(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getImagePanel() const { return imagePanel; }

private:
    MenuSkin* skin;
    Gwen::Controls::ImagePanel* imagePanel;
};

// The left or right arrow of the hero screens; shows nothing while disabled.
class ArrowButton : public SkinnedButton {
public:
    ArrowButton(bool right, Gwen::Controls::Base* parent, const std::string& name = "");

    void setWidthKeepAspect(int w) override;
    void setHeightKeepAspect(int h) override;
    void playHoverSound(Gwen::Controls::Base* control) override;
    void onHoverLeave(Gwen::Controls::Base* control) override;
    void OnPress() override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    virtual void updateImage();

    Gwen::Controls::ImagePanel* getImagePanel() const { return imagePanel; }
    const eng::Handle<eng::SubTex>& getShownImage() const { return shownImage; }

private:
    void onToggled(Gwen::Controls::Base* control);

    eng::Handle<eng::SubTex> normalImage;
    eng::Handle<eng::SubTex> hoverImage;
    eng::Handle<eng::SubTex> downImage;
    eng::Handle<eng::SubTex> shownImage;
    Gwen::Controls::ImagePanel* imagePanel;
};

// A picture inside the relic-button frame ("button.relic.*"), over a background colour per
// state, with an optional overlay image and a selection mark shown while toggled on. From the
// bottom: the background (the picture inside it, clipped by it), the overlay, the frame, the mark.
class PictureButton : public SkinnedButton {
public:
    // The size of "button.relic.normal".
    PictureButton(Gwen::Controls::Base* parent, const std::string& name = "");

    // An empty name hides the picture.
    void setPicture(const std::string& name);
    // The first non-empty name stays until an empty one removes the overlay.
    void setOverlay(const std::string& name);
    // Normal (also while disabled), down and hover.
    void setBackgroundColors(const Gwen::Color& normal, const Gwen::Color& down, const Gwen::Color& hover);

    // Square.
    void setWidthKeepAspect(int w) override;
    void setHeightKeepAspect(int h) override;
    void playHoverSound(Gwen::Controls::Base* control) override;
    void onHoverLeave(Gwen::Controls::Base* control) override;
    void OnPress() override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    // The frame and mark fill the button; the background lies inside the frame's four-pixel
    // border at its drawn size; picture and overlay cover the background, centred.
    void Layout(Gwen::Skin::Base* skin) override;
    // The frame image's size plus the scaled padding.
    void SizeToContents() override;
    virtual void updateImage();

    const std::string& getPictureName() const { return pictureName; }
    const std::string& getOverlayName() const { return overlayName; }
    Gwen::Controls::Rectangle* getBackground() const { return background; }
    TexturedRect* getPicture() const { return picture; }
    Gwen::Controls::ImagePanel* getOverlay() const { return overlay; }
    Gwen::Controls::ImagePanel* getFramePanel() const { return framePanel; }
    Gwen::Controls::ImagePanel* getSelectionMark() const { return selectionMark; }
    const eng::Handle<eng::SubTex>& getCurrentFrame() const { return currentFrame; }

private:
    void onToggled(Gwen::Controls::Base* control);

    eng::Handle<eng::SubTex> normalFrame;
    eng::Handle<eng::SubTex> hoverFrame;
    eng::Handle<eng::SubTex> downFrame;
    eng::Handle<eng::SubTex> disableFrame;
    eng::Handle<eng::SubTex> currentFrame;
    Gwen::Controls::Rectangle* background;
    TexturedRect* picture;
    std::string pictureName;
    Gwen::Controls::ImagePanel* overlay;
    std::string overlayName;
    Gwen::Controls::ImagePanel* framePanel;
    Gwen::Controls::ImagePanel* selectionMark;
    Gwen::Color normalColor;
    Gwen::Color downColor;
    Gwen::Color hoverColor;
};

} // namespace GameClient

#endif
