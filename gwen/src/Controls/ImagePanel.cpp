/*
 * Draws a texture, tinted by m_drawColor, either stretched over the control or at the texture's
 * own size. SetImage loads it through the skin's renderer, and the destructor frees it the same
 * way if a skin can still be found.
 */
#include <Gwen/Controls/ImagePanel.h>

#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>
#include <Gwen/Utility.h>

#include <cmath>

namespace Gwen {
namespace Controls {

const Identifier ImagePanel::ClassIdentifier = "Controls::Base:ImagePanel";

ImagePanel::ImagePanel(Base* parent, const std::string& name)
    : Base(parent, name), m_uv{0, 0, 1, 1}, m_drawColor(255, 255, 255, 255), m_stretch(true) {
    SetMouseInputEnabled(false);
}

ImagePanel::~ImagePanel() {
    Skin::Base* skin = FindSkin();
    if (skin && skin->GetRender())
        skin->GetRender()->FreeTexture(&m_texture);
}

Base* ImagePanel::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void ImagePanel::SetUV(float u1, float v1, float u2, float v2) {
    m_uv[0] = u1;
    m_uv[1] = v1;
    m_uv[2] = u2;
    m_uv[3] = v2;
}

// The name is stored even when there is no renderer, but nothing is loaded then.
void ImagePanel::SetImage(const std::string& name) {
    m_texture.name = name;
    Skin::Base* skin = GetSkin();
    Renderer::Base* render = skin ? skin->GetRender() : nullptr;
    if (!render) {
        AssertCheck(false, "No renderer!");
        return;
    }
    render->LoadTexture(&m_texture);
    m_texture.smooth = true;
}

// Size in pixels of the part that the UVs select: 0.25 to 0.75 of a texture 200 wide gives 100.
// The absolute value keeps the size positive for mirrored UVs, and fractions are cut off.
Point ImagePanel::GetImageSize() {
    return Point(static_cast<int>(std::fabs(m_uv[2] - m_uv[0]) * m_texture.width),
                 static_cast<int>(std::fabs(m_uv[3] - m_uv[1]) * m_texture.height));
}

// Width over height, so 200 by 100 gives 2; the selected part must have a height above zero.
float ImagePanel::GetImageAspect() {
    const Point size = GetImageSize();
    return static_cast<float>(size.x) / static_cast<float>(size.y);
}

void ImagePanel::SizeToContents() { SetSize(GetImageSize()); }

void ImagePanel::Render(Skin::Base* skin) {
    Renderer::Base* render = skin->GetRender();
    render->SetDrawColor(m_drawColor);
    if (m_stretch)
        render->DrawTexturedRect(&m_texture, GetRenderBounds(), m_uv[0], m_uv[1], m_uv[2], m_uv[3]);
    else
        render->DrawTexturedRect(&m_texture, Rect(0, 0, m_texture.width, m_texture.height), m_uv[0], m_uv[1],
                                 m_uv[2], m_uv[3]);
}

} // namespace Controls
} // namespace Gwen
