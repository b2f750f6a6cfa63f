// Draws a region of a texture loaded by name through the skin's renderer. It takes no clicks, so
// an image never hides the control beneath from the pointer.
#ifndef GWEN_CONTROLS_IMAGEPANEL_H
#define GWEN_CONTROLS_IMAGEPANEL_H

#include <Gwen/Controls/Base.h>

namespace Gwen {
namespace Controls {

class ImagePanel : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit ImagePanel(Base* parent, const std::string& name = "");
    // Frees the texture through the skin's renderer.
    virtual ~ImagePanel();

    const char* GetTypeName() override { return "ImagePanel"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetUV(float u1, float v1, float u2, float v2);
    virtual void SetImage(const std::string& name);
    virtual const std::string& GetImageName() { return m_texture.name; }
    virtual int TextureWidth() { return m_texture.width; }
    virtual int TextureHeight() { return m_texture.height; }
    virtual Texture* GetTexture() { return &m_texture; }
    virtual void SetDrawColor(const Color& color) { m_drawColor = color; }
    virtual bool FailedToLoad() { return m_texture.failed; }
    virtual bool GetStretch() { return m_stretch; }
    virtual void SetStretch(bool stretch) { m_stretch = stretch; }
    // The size in pixels of the UV region.
    virtual Point GetImageSize();
    virtual float GetImageAspect();
    virtual void SizeToContents();

    const Color& GetDrawColor() const { return m_drawColor; }

    void Render(Skin::Base* skin) override;

protected:
    Texture m_texture;
    float m_uv[4]; // left, top, right, bottom
    Color m_drawColor;
    bool m_stretch;
};

} // namespace Controls
} // namespace Gwen

#endif
