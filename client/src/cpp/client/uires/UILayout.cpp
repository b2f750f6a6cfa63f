/*
 * Helpers that scale, measure and place controls and choose the images of panels. They keep no
 * state of their own: each works from the control's current scale, padding and size, so a scale
 * has to be applied before bounds are read from it.
 */
#include "client/uires/UIResources.h"

#include <Gwen/Controls/ImagePanel.h>

#include <eng/Exception>
#include <eng/SubTex>
#include <eng/Texture>

#include <utility>

namespace GameClient {
namespace UIResources {

void applyScaleRecursive(Gwen::Controls::Base* control, bool includeSelf, float scale) {
    // Children first: a control may size itself from its children when its scale changes.
    for (Gwen::Controls::Base* child : control->GetChildren())
        applyScaleRecursive(child, true, scale);
    if (includeSelf)
        control->SetScale(scale);
}

Gwen::Rect getPaddedBounds(Gwen::Controls::Base* control) {
    const float s = control->GetScale();
    const Gwen::Padding& p = control->GetPadding();
    // Each side is truncated on its own, before the sum: a left and right padding of 3 at scale
    // 1.5 take 4 + 4 = 8 pixels off the width, not 9.
    const int left = static_cast<int>(p.left * s);
    const int top = static_cast<int>(p.top * s);
    const int right = static_cast<int>(p.right * s);
    const int bottom = static_cast<int>(p.bottom * s);
    Gwen::Rect r = control->GetRenderBounds();
    r.x += left;
    r.y += top;
    r.w -= left + right;
    r.h -= top + bottom;
    return r;
}

Gwen::Padding getScaledPadding(Gwen::Controls::Base* control) {
    const float s = control->GetScale();
    const Gwen::Padding& p = control->GetPadding();
    // Gwen's Padding constructor takes top, bottom, left, right, so the order here matters.
    return Gwen::Padding(static_cast<int>(p.top * s), static_cast<int>(p.bottom * s), static_cast<int>(p.left * s),
                         static_cast<int>(p.right * s));
}

void alignInRect(const Gwen::Rect& rect, Gwen::Controls::Base* control, int flags) {
    // The label alignment flags.
    enum { Left = 2, Right = 4, Top = 8, Bottom = 16, CenterV = 32, CenterH = 64 };
    const int w = control->Width();
    const int h = control->Height();
    int x = 0;
    // If several flags of one axis are set, the first test that holds wins: left, then centred,
    // then right. Flags 96 centre both ways: a control 50 wide in a rectangle at x 10, width 100,
    // gets x = 50 / 2 + 10 = 35.
    if (flags & Left)
        x = rect.x;
    else if (flags & CenterH)
        x = (rect.w - w) / 2 + rect.x;
    else if (flags & Right)
        x = rect.x + rect.w - w;
    int y = 0;
    if (flags & Top)
        y = rect.y;
    else if (flags & CenterV)
        y = (rect.h - h) / 2 + rect.y;
    else if (flags & Bottom)
        y = rect.y + rect.h - h;
    control->SetBounds(x, y, w, h);
}

void setImageByName(Gwen::Controls::ImagePanel* panel, const std::string& baseName) {
    panel->SetImage(baseName + ".dds");
    // The second attempt is not checked here, so a caller that needs to know asks the panel.
    if (panel->FailedToLoad())
        panel->SetImage(baseName + ".png");
}

void setImageFromSubTex(Gwen::Controls::ImagePanel* panel, const eng::Handle<eng::SubTex>& subTex, bool mirrorX,
                        bool mirrorY) {
    if (!subTex || !subTex->texture)
        throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::TextureKey& texture = *subTex->texture;
    panel->SetImage(texture.name);
    const float width = static_cast<float>(texture.width);
    const float height = static_cast<float>(texture.height);
    // Pixels become fractions of the texture: x 64 and width 32 in a texture 256 wide give 0.25 to
    // 0.375. Mirroring swaps the two ends, so the same pixels are shown reversed.
    float left = subTex->x / width;
    float top = subTex->y / height;
    float right = (subTex->x + subTex->width) / width;
    float bottom = (subTex->y + subTex->height) / height;
    if (mirrorX)
        std::swap(left, right);
    if (mirrorY)
        std::swap(top, bottom);
    panel->SetUV(left, top, right, bottom);
}

} // namespace UIResources
} // namespace GameClient
