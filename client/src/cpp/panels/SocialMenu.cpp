#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger socialMenuLogger("com.corvane.client.panels.SocialMenu", __FILE__);

} // namespace

#include "panels/SocialMenu.h"

#include "client/uires/UIResources.h"
#include "panels/Friends.h"
#include "panels/MainMenu.h"

namespace GameClient {

namespace {

// The rectangle less the frame's margin at the scale, each product truncated on its own.
Gwen::Rect socialInset(const Gwen::Rect& r, const Gwen::Margin& m, float s) {
    const int left = static_cast<int>(m.left * s), top = static_cast<int>(m.top * s);
    const int right = static_cast<int>(m.right * s), bottom = static_cast<int>(m.bottom * s);
    return Gwen::Rect(r.x + left, r.y + top, r.w - left - right, r.h - top - bottom);
}

} // namespace

SocialMenu::SocialMenu(ChatFrame* chat, FriendsFrame* friends, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Social"), chatFrame(chat), friendsFrame(friends) {}

void SocialMenu::SetHidden(bool hidden) {
    if (hidden != IsHidden()) {
        Gwen::Controls::Base::SetHidden(hidden);
        Invalidate();
        Redraw();
    }
    if (!IsHidden()) UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void SocialMenu::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = GetRenderBounds();
    const float s = GetScale();
    const int cw = static_cast<int>(r.w * 0.6);
    Gwen::Controls::Base* chat = chatFrame;
    Gwen::Controls::Base* friends = friendsFrame;
    if (chat && chat->GetParent() == this) chat->SetBounds(socialInset(Gwen::Rect(r.x, r.y, cw, r.h), chat->GetMargin(), s));
    if (friends && friends->GetParent() == this)
        friends->SetBounds(socialInset(Gwen::Rect(cw, r.y, r.w - cw, r.h), friends->GetMargin(), s));
}

} // namespace GameClient
