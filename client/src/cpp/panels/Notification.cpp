#include "panels/Notification.h"

#include "client/GameWindow.h"
#include "client/PersonaRegistry.h"
#include "client/Client.h"
#include "client/uires/UIResources.h"
#include "panels/InviteMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/SubTexPanel.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>

#include <eng/Format>
#include <eng/Logger>
#include <eng/SubTex>
#include <eng/Texture>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows.
eng::Logger notificationLogger("com.corvane.client.panels.Notification", "..\\src\\cpp\\panels\\Notification.cpp");

const float NOTIFICATION_PRESENT_SECONDS = 4.0f;

float clampUnit(float value) { return std::min(1.0f, std::max(0.0f, value)); }

} // namespace

namespace GameClient {

std::string escapeMarkup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

NotificationPopup::NotificationPopup(const eng::Handle<eng::SubTex>& texture, const std::string& text, bool markup,
                                     const NotificationActionPtr& popupAction, MenuSkin* menuSkin,
                                     Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Notification"),
      skin(menuSkin),
      state(SETUP),
      timeInState(0.0f),
      action(popupAction) {
    avatar = new FramedTexturedRect(this);
    avatar->setTextures(texture, TextureAtlas::getTexture("frame.avatar"), TextureAtlas::getTexture("frame.avatar.mask"),
                        8, 8);
    closeButton = new CloseButton(skin, this);
    closeButton->pressEvent.AddVoid(this, &NotificationPopup::OnClose);
    textLabel = new Gwen::Controls::Label(this, "TextLabel");
    UIResources::applyStyle(textLabel);
    textLabel->SetMarkup(markup);
    textLabel->SetText(text);
    SetPadding(Gwen::Padding(7, 7, 7, 7));
    SetSize(250, Height());
    Hide();
}

NotificationPopup::~NotificationPopup() {
    completion = nullptr;
    action = nullptr;
}

void NotificationPopup::start(NotificationManager* manager) {
    ENG_LOG_DEBUG(notificationLogger, "Notification started.");
    completion = manager;
    state = SETUP;
    timeInState = 0.0f;
    Gwen::Anim::Add(this, new UpdaterThink<NotificationPopup>());
}

void NotificationPopup::place(float k) {
    const int margin = static_cast<int>(GetScale() * 10.0f);
    const int parentHeight = GetParent() ? GetParent()->Height() : 0;
    SetPos(X(), parentHeight - static_cast<int>((Height() + margin) * k));
}

bool NotificationPopup::think(float dt) {
    timeInState += dt;
    switch (state) {
    case SETUP: {
        const float s = UIResources::uiScale;
        for (Gwen::Controls::Base* child : GetChildren()) {
            UIResources::applyScaleRecursive(child, false, s);
            child->SetScale(s);
        }
        SetScale(s);
        Layout(GetSkin());
        Gwen::Controls::Base* parent = GetParent();
        const int parentWidth = parent ? parent->Width() : 0;
        const int parentHeight = parent ? parent->Height() : 0;
        SetPos(parentWidth - static_cast<int>(GetScale() * 10.0f) - Width(), parentHeight);
        Show();
        ENG_LOG_DEBUG(notificationLogger, "Moved to INTRO state.");
        state = INTRO;
        timeInState = 0.0f;
        break;
    }
    case INTRO: {
        const float k = clampUnit(2.0f * timeInState);
        place(k);
        if (k == 1.0f) {
            ENG_LOG_DEBUG(notificationLogger, "Moved to PRESENT state.");
            state = PRESENT;
            timeInState = 0.0f;
        }
        break;
    }
    case PRESENT:
        if (timeInState >= NOTIFICATION_PRESENT_SECONDS) {
            ENG_LOG_DEBUG(notificationLogger, "Moved to OUTRO state.");
            state = OUTRO;
            timeInState = 0.0f;
        }
        break;
    case OUTRO: {
        const float k = 1.0f - clampUnit(2.0f * timeInState);
        place(k);
        if (k == 0.0f) {
            ENG_LOG_DEBUG(notificationLogger, "Moved to DONE state.");
            state = DONE;
            timeInState = 0.0f;
        }
        break;
    }
    case DONE:
        if (completion) {
            ENG_LOG_DEBUG(notificationLogger, "Notification complete with callback.");
            const eng::Handle<NotificationManager> manager = completion;
            manager->popupDone();
        } else {
            ENG_LOG_DEBUG(notificationLogger, "Notification complete without callback.");
        }
        return true;
    default: break;
    }
    return false;
}

void NotificationPopup::performAction() {
    if (!action) return;
    ENG_LOG_DEBUG(notificationLogger, "Performing notification action.");
    const NotificationActionPtr running = action;
    action = nullptr;
    running->perform();
}

void NotificationPopup::OnClose() { state = DONE; }

void NotificationPopup::RenderUnder(Gwen::Skin::Base*) {
    if (skin) skin->drawFrame(GetRenderBounds(), FrameCollectionYellow, Gwen::Color(255, 255, 255, 255));
}

void NotificationPopup::OnMouseClickLeft(int, int, bool) { performAction(); }

void NotificationPopup::OnMouseClickRight(int, int, bool) { performAction(); }

void NotificationPopup::OnTouch(unsigned int, int, int, bool) { performAction(); }

void NotificationPopup::Layout(Gwen::Skin::Base*) {
    const int pad = static_cast<int>(GetScale() * 5.0f);
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    textLabel->SetWrap(false);
    textLabel->SizeToContents();
    const int h = 2 * textLabel->Height();
    const eng::Handle<eng::SubTex>& picture = avatar->getPicture();
    int w = h;
    if (picture && picture->height > 0) w = static_cast<int>(static_cast<float>(picture->width) / picture->height * h);
    avatar->SetSize(w, h);
    avatar->SetBounds(inner.x, inner.y, w, h);
    closeButton->setHeightKeepAspect(h / 2);
    closeButton->SetBounds(inner.x + inner.w - closeButton->Width(), inner.y, closeButton->Width(),
                           closeButton->Height());
    textLabel->SetWrap(true);
    const int labelWidth = inner.w - 2 * pad - w - closeButton->Width();
    textLabel->SetWidth(labelWidth);
    textLabel->SizeToContents();
    textLabel->SetBounds(avatar->Right() + pad, inner.y, labelWidth, textLabel->Height());
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const int height = std::max(textLabel->Height(), h) + padding.top + padding.bottom;
    if (SetSize(Width(), height) && GetParent()) GetParent()->Invalidate();
}

NotificationManager::NotificationManager(MenuPanel* owner)
    : hub(owner), skin(owner ? owner->getSkin() : nullptr), parent(owner ? owner->getCanvas() : nullptr),
      personas(nullptr), count(0) {
    if (owner && owner->getClient()) personas = owner->getClient()->getPersonaRegistry().get();
}

NotificationManager::NotificationManager(MenuSkin* menuSkin, Gwen::Controls::Base* popupParent,
                                         PersonaRegistry* registry)
    : hub(nullptr), skin(menuSkin), parent(popupParent), personas(registry), count(0) {}

NotificationManager::~NotificationManager() {}

void NotificationManager::addNotification(const eng::Handle<eng::SubTex>& texture, const std::string& text, bool markup,
                                          const NotificationActionPtr& action) {
    NotificationPopup* popup = new NotificationPopup(texture, text, markup, action, skin, parent);
    queue.push_back(popup);
    ++count;
    ENG_LOG_DEBUG(notificationLogger, "Notification queued. %d in the queue", count);
    if (count == 1) popup->start(this);
}

void NotificationManager::addNamedNotification(const std::string& textureName, const std::string& text, bool markup,
                                               const NotificationActionPtr& action) {
    addNotification(TextureAtlas::getTexture(textureName, "unknown"), text, markup, action);
}

void NotificationManager::addPlayerNotification(const std::string& playerId, const std::string& textureName,
                                                const std::string& text, const NotificationActionPtr& action) {
    const std::string name = personas ? personas->getName(playerId) : playerId;
    // The name is the player's own text: escaped, it can neither open nor close a colour.
    const std::string shown = eng::formatString("[c=#87b921]%s[/c] [c=#ffffff]%s[/c] ", escapeMarkup(toUpper(name)),
                                                toUpper(text));
    addNamedNotification(textureName, shown, true, action);
}

void NotificationManager::addInvitationNotification(const Invitation& invitation) {
    addNamedNotification(invitation.getAvatarName(), invitation.getNotificationText(), true, NotificationActionPtr());
}

void NotificationManager::setParent(Gwen::Controls::Base* control) {
    parent = control;
    for (NotificationPopup* popup : queue) popup->SetParent(control);
}

void NotificationManager::popupDone() {
    if (queue.empty()) return;
    NotificationPopup* done = queue.front();
    queue.pop_front();
    --count;
    done->DelayedDelete();
    ENG_LOG_DEBUG(notificationLogger, "Notification destroyed. %d in the queue", count);
    if (!queue.empty()) queue.front()->start(this);
}

} // namespace GameClient
