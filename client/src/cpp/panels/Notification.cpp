/*
 * Queues message popups, keeps one chat window per friend and walks a player through tutorial
 * steps. addNotification builds a popup and starts it when it is alone; its think runs the states
 * and at DONE calls popupDone, which starts the next. FriendChatManager maps friend ids to
 * windows, and whichever control currently holds them decides whether its overlay may open.
 * TutorialManager moves on through OnAdvance, which unhooks the old step before hooking the next;
 * createControls has to come first for shades, arrows and text to appear. Controls are raw
 * pointers removed with DelayedDelete, since a removal can start inside their own callbacks.
 */
#include "panels/Notification.h"

#include "client/GameWindow.h"
#include "client/PersonaRegistry.h"
#include "client/Client.h"
#include "client/uires/UIResources.h"
#include "panels/InviteMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/MainMenu.h"
#include "panels/MenuSkin.h"
#include "panels/PlayMenus.h"
#include "panels/SimpleChatWindow.h"
#include "panels/SubTexPanel.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Clock.h>
#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Format>
#include <eng/Logger>
#include <eng/SubTex>
#include <eng/Texture>

#include <algorithm>
#include <cmath>

namespace {

// Registered before main under the name the logging configuration knows.
eng::Logger notificationLogger("com.corvane.client.panels.Notification", __FILE__);

const float NOTIFICATION_PRESENT_SECONDS = 4.0f;

// Values past either end come back as exactly 0 or 1, which the equality tests in
// NotificationPopup::think rely on to leave a slide.
float clampUnit(float value) { return std::min(1.0f, std::max(0.0f, value)); }

} // namespace

namespace GameClient {

std::string escapeMarkup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // The backslash needs escaping too: a name ending in one would otherwise escape the
        // bracket of the tag that follows it. "[c]" becomes "\[c\]".
        if (c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Only builds the children; scale and position wait for the SETUP step of think, so a popup that
// queues for a while picks up the UI scale and parent size of the moment it appears. The action
// may be null, and clicks then do nothing.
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
    // This handle keeps the manager alive until the popup is destroyed, so the end of the
    // animation can still report to it.
    completion = manager;
    state = SETUP;
    timeInState = 0.0f;
    Gwen::Anim::Add(this, new UpdaterThink<NotificationPopup>());
}

// Sets the height for a slide fraction k: 0 puts the top edge on the parent's bottom edge, out of
// view, and 1 leaves the popup fully up with a margin below. With a parent 600 high, a popup 80
// high and scale 1, k = 0.5 gives 600 - 45 = 555 and k = 1 gives 510. X stays as SETUP left it.
void NotificationPopup::place(float k) {
    const int margin = static_cast<int>(GetScale() * 10.0f);
    const int parentHeight = GetParent() ? GetParent()->Height() : 0;
    SetPos(X(), parentHeight - static_cast<int>((Height() + margin) * k));
}

// Advances one state at most per call. Each change sets timeInState back to 0, so the surplus of a
// long frame is dropped instead of shortening the next state.
bool NotificationPopup::think(float dt) {
    timeInState += dt;
    switch (state) {
    case SETUP: {
        const float s = UIResources::uiScale;
        // The children are scaled before the popup is laid out, because Layout derives the popup's
        // height from the label and the close button.
        for (Gwen::Controls::Base* child : GetChildren()) {
            UIResources::applyScaleRecursive(child, false, s);
            child->SetScale(s);
        }
        SetScale(s);
        Layout(GetSkin());
        Gwen::Controls::Base* parent = GetParent();
        const int parentWidth = parent ? parent->Width() : 0;
        const int parentHeight = parent ? parent->Height() : 0;
        // Starts just below the parent's bottom edge and right-aligned: a parent 800 wide and a
        // popup 250 wide at scale 1 give x = 800 - 10 - 250 = 540. Show comes after this, so the
        // popup never appears at its old place.
        SetPos(parentWidth - static_cast<int>(GetScale() * 10.0f) - Width(), parentHeight);
        Show();
        ENG_LOG_DEBUG(notificationLogger, "Moved to INTRO state.");
        state = INTRO;
        timeInState = 0.0f;
        break;
    }
    case INTRO: {
        // Twice the time makes the slide last half a second: 0.25 s gives k = 0.5, and from 0.5 s
        // on k is exactly 1.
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
        // The intro run backwards: k falls from 1 to exactly 0 in half a second.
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
            // A local handle, so the manager outlives the call whatever happens to the popup's own
            // handle meanwhile. popupDone only schedules this popup's deletion, so returning true
            // from here is still valid.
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
    // Cleared before perform runs, so a second event finds nothing to do, even one raised from
    // inside the action. The click handlers ignore their down flag: the press runs the action and
    // the release arrives to an empty handle. The popup's state is untouched, so it stays for the
    // rest of its time.
    action = nullptr;
    running->perform();
}

// Skips the outro; the next think sees DONE and reports to the manager, so the queue moves on by
// the same path as after a full run.
void NotificationPopup::OnClose() { state = DONE; }

void NotificationPopup::RenderUnder(Gwen::Skin::Base*) {
    if (skin) skin->drawFrame(GetRenderBounds(), FrameCollectionYellow, Gwen::Color(255, 255, 255, 255));
}

void NotificationPopup::OnMouseClickLeft(int, int, bool) { performAction(); }

void NotificationPopup::OnMouseClickRight(int, int, bool) { performAction(); }

void NotificationPopup::OnTouch(unsigned int, int, int, bool) { performAction(); }

// Measures the text twice. Unwrapped it gives the height of one line, from which the avatar (two
// lines high) and the close button (one line high) are sized; wrapped into the width left between
// them it gives the final text height, which can make the popup taller.
void NotificationPopup::Layout(Gwen::Skin::Base*) {
    const int pad = static_cast<int>(GetScale() * 5.0f);
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    textLabel->SetWrap(false);
    textLabel->SizeToContents();
    const int h = 2 * textLabel->Height();
    const eng::Handle<eng::SubTex>& picture = avatar->getPicture();
    int w = h;
    // Keeps the picture's proportions: 64 by 32 at h = 40 gives w = 80. Without a picture, or with
    // one of zero height, the frame stays square.
    if (picture && picture->height > 0) w = static_cast<int>(static_cast<float>(picture->width) / picture->height * h);
    avatar->SetSize(w, h);
    avatar->SetBounds(inner.x, inner.y, w, h);
    closeButton->setHeightKeepAspect(h / 2);
    closeButton->SetBounds(inner.x + inner.w - closeButton->Width(), inner.y, closeButton->Width(),
                           closeButton->Height());
    textLabel->SetWrap(true);
    // An inner width of 236 with pad 5, an avatar 40 wide and a button 20 wide leaves 236 - 10 -
    // 40 - 20 = 166 for the text.
    const int labelWidth = inner.w - 2 * pad - w - closeButton->Width();
    textLabel->SetWidth(labelWidth);
    textLabel->SizeToContents();
    textLabel->SetBounds(avatar->Right() + pad, inner.y, labelWidth, textLabel->Height());
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    // The avatar sets the minimum: a label 60 high beside an avatar of 40, with padding 7 above
    // and below, gives 74, while a one-line label of 20 gives 54.
    const int height = std::max(textLabel->Height(), h) + padding.top + padding.bottom;
    // The parent is invalidated only when the size really changed; doing it on each pass would
    // keep asking for new layouts.
    if (SetSize(Width(), height) && GetParent()) GetParent()->Invalidate();
}

NotificationManager::NotificationManager(MenuPanel* owner)
    : hub(owner), skin(owner ? owner->getSkin() : nullptr), parent(owner ? owner->getCanvas() : nullptr),
      personas(nullptr), count(0) {
    // Held as a plain pointer, so the registry must outlive this manager's use of it. Without an
    // owner or client it stays null and player ids are shown in place of names.
    if (owner && owner->getClient()) personas = owner->getClient()->getPersonaRegistry().get();
}

NotificationManager::NotificationManager(MenuSkin* menuSkin, Gwen::Controls::Base* popupParent,
                                         PersonaRegistry* registry)
    : hub(nullptr), skin(menuSkin), parent(popupParent), personas(registry), count(0) {}

NotificationManager::~NotificationManager() {}

void NotificationManager::addNotification(const eng::Handle<eng::SubTex>& texture, const std::string& text, bool markup,
                                          const NotificationActionPtr& action) {
    NotificationPopup* popup = new NotificationPopup(texture, text, markup, action, skin, parent);
    // The queue holds plain pointers while the popup hangs under the parent control, so setParent
    // has to move queued popups before that parent is destroyed.
    queue.push_back(popup);
    ++count;
    ENG_LOG_DEBUG(notificationLogger, "Notification queued. %d in the queue", count);
    // Only a popup entering an empty queue starts here; later ones are started by popupDone. count
    // must therefore match the queue's length, or popups would overlap or never start.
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

// Called by the front popup from its own think, hence the deferred deletion. The finished popup
// leaves the queue before the next starts, so front() is again the one on screen. With three
// queued, two remain and the older of them starts; with one, count drops to 0 and the next
// addNotification starts its popup itself.
void NotificationManager::popupDone() {
    if (queue.empty()) return;
    NotificationPopup* done = queue.front();
    queue.pop_front();
    --count;
    done->DelayedDelete();
    ENG_LOG_DEBUG(notificationLogger, "Notification destroyed. %d in the queue", count);
    if (!queue.empty()) queue.front()->start(this);
}

FriendChatManager::EscapeModal::EscapeModal(FriendChatManager* owner, Gwen::Controls::Base* parent)
    : Gwen::ControlsInternal::Modal(parent, ""), manager(owner) {}

FriendChatManager::EscapeModal::~EscapeModal() {
    // The canvas may delete the overlay before the manager goes; clearing the pointer makes the
    // manager's null tests see that.
    if (manager) manager->overlay = nullptr;
}

// Acts on the press only, or the release would undo it. Both report the key as handled.
bool FriendChatManager::EscapeModal::OnKeyEscape(bool down) {
    if (down && manager) manager->setOverlayVisible(IsHidden());
    return true;
}

FriendChatManager::FriendChatManager(MenuPanel* owner, Client* gameClient)
    : hub(owner), client(gameClient), shutDown(false), overlay(nullptr), currentParent(nullptr) {
    if (Gwen::Controls::Base* canvas = hub ? hub->getCanvas() : nullptr) {
        overlay = new EscapeModal(this, canvas);
        overlay->Hide();
    }
    // Without a hub or canvas this is null, and new windows are then created with a null parent.
    currentParent = overlay;
}

FriendChatManager::FriendChatManager()
    : hub(nullptr), client(nullptr), shutDown(false), overlay(nullptr), currentParent(nullptr) {}

FriendChatManager::~FriendChatManager() {
    // Comes before the overlay is dropped, so the windows are detached from this manager while the
    // map still lists them.
    shutdown();
    // The overlay belongs to the canvas, but it points back at this manager.
    if (overlay) {
        overlay->manager = nullptr;
        overlay->DelayedDelete();
    }
}

void FriendChatManager::setParent(Gwen::Controls::Base* control) {
    // Besides placing new windows, this value gates setOverlayVisible, which refuses to work while
    // it differs from the overlay. A shown overlay therefore has to be hidden before the windows
    // are lent out.
    currentParent = control ? control : overlay;
    for (const auto& entry : windows) entry.second->SetParent(currentParent);
}

// Returns the existing window or builds, wires, places and registers a new one. The hub's handlers
// are connected only if there is a hub; the window works as a plain chat window otherwise.
SimpleChatWindow* FriendChatManager::getWindow(const std::string& friendId) {
    const auto found = windows.find(friendId);
    if (found != windows.end()) return found->second;

    SimpleChatWindow* window = new SimpleChatWindow(friendId, client ? client->getUserName() : std::string(), this,
                                                    hub ? hub->getFriendsFrame() : nullptr, currentParent);
    if (hub) {
        window->onAddFriend.AddInfoNoData(hub, &MenuPanel::OnAddFriend);
        window->onRemoveFriend.AddInfoNoData(hub, &MenuPanel::OnRemoveFriend);
        window->onInvite.AddInfoNoData(hub, &MenuPanel::OnInvite);
        window->onJoin.AddInfoNoData(hub, &MenuPanel::OnJoinFriend);
        window->onBlock.AddInfoNoData(hub, &MenuPanel::OnBlock);
        window->onUnblock.AddInfoNoData(hub, &MenuPanel::OnUnblock);
        window->onProfile.AddInfoNoData(hub, &MenuPanel::OnProfile);
    }
    // Windows only avoid sitting exactly on one another.
    const float scale = window->GetScale();
    int x = static_cast<int>(50 * scale);
    int y = static_cast<int>(75 * scale);
    // Steps diagonally until no window has this exact corner. At scale 1 the first goes to (50,
    // 75) and the second to (70, 95); a window the player has moved away frees its place. The step
    // of 20 * scale must come to at least one pixel, or the search would not advance. The new
    // window is not in the map yet, so it cannot block itself.
    while (findWindowAt(x, y)) {
        x = static_cast<int>(x + 20 * scale);
        y = static_cast<int>(y + 20 * scale);
    }
    window->SetPos(x, y);
    window->Show();
    windows[friendId] = window;
    return window;
}

// Opens the window if needed but leaves the overlay as it is, so a message in the menus does not
// by itself bring up a hidden overlay.
void FriendChatManager::showMessage(const std::string& friendId, const std::string& text) {
    if (shutDown) return;
    getWindow(friendId)->addMessage(friendId, text);
}

void FriendChatManager::closeWindow(const std::string& friendId) {
    if (shutDown) return;
    const auto found = windows.find(friendId);
    if (found == windows.end()) return;
    // Deletion is deferred, so the window lives on for a while after leaving the map; it is
    // detached first so that it no longer refers to this manager in that time.
    found->second->detachManager();
    found->second->DelayedDelete();
    windows.erase(found);
    // Tested after the erase, so closing the last window hides an overlay that would otherwise
    // stay up empty.
    if (windows.empty() && isOverlayShown()) toggleOverlay();
}

bool FriendChatManager::isOverlayShown() const { return overlay && !overlay->IsHidden(); }

void FriendChatManager::toggleOverlay() {
    if (overlay) setOverlayVisible(overlay->IsHidden());
}

// Shows or hides the overlay and moves the friends frame with it. A request for the state it
// already has returns early, so the frame is not moved twice and the focus is not taken again.
void FriendChatManager::setOverlayVisible(bool show) {
    // While the level's HUD holds the windows the overlay stays out of play.
    if (!overlay || currentParent != overlay) return;
    if (show) {
        if (!overlay->IsHidden()) return;
        // Read before the frame changes parent, as the move may alter its bounds; they are put
        // back once the overlay is up.
        const Gwen::Rect bounds = hub ? hub->getFriendsFrameBounds() : Gwen::Rect();
        if (hub) hub->setFriendsFrameParent(overlay);
        overlay->Show();
        overlay->BringToFront();
        if (Gwen::Controls::Base* frame = hub ? hub->getFriendsFrameControl() : nullptr) {
            // Where the player saw it, behind the chat windows.
            frame->SetBounds(bounds);
            frame->SendToBack();
        }
    } else {
        if (overlay->IsHidden()) return;
        overlay->Hide();
        if (hub) {
            hub->setFriendsFrameParent(nullptr);
            // The main menu is reached through an interface that need not be a control, so the
            // cast may give null and the focus then stays where it is.
            if (auto* menu = dynamic_cast<Gwen::Controls::Base*>(hub->getMainMenu())) menu->Focus();
        }
    }
}

SimpleChatWindow* FriendChatManager::findWindowAt(int x, int y) const {
    for (const auto& entry : windows)
        if (entry.second->X() == x && entry.second->Y() == y) return entry.second;
    return nullptr;
}

void FriendChatManager::forgetWindow(SimpleChatWindow* window) {
    // Searches by pointer, since the caller gives no friend id. The erase invalidates the
    // iterator, so the loop must end right there.
    for (auto entry = windows.begin(); entry != windows.end(); ++entry)
        if (entry->second == window) {
            windows.erase(entry);
            return;
        }
}

// Safe to repeat: the destructor calls it again after an explicit call. The map is cleared only
// after the loop, so detachManager must not remove entries from it while the loop runs.
void FriendChatManager::shutdown() {
    if (shutDown) return;
    for (const auto& entry : windows) {
        entry.second->detachManager();
        entry.second->DelayedDelete();
    }
    windows.clear();
    shutDown = true;
}

namespace {

// Bobs the four arrows towards the current target and fades them in over the first half second;
// runs until the manager cancels it.
class TutorialArrowThink : public Gwen::Anim::Animation {
public:
    // Copies the four pointers and holds the step by handle, so the step outlives its removal from
    // the manager's list for as long as the animation runs. The clock is read here so that the
    // first Think adds only the time since creation.
    TutorialArrowThink(Gwen::Controls::ImagePanel* const* tutorialArrows, const TutorialStepPtr& tutorialStep)
        : step(tutorialStep), previousTime(Gwen::GetClockSeconds()), phase(0.0f) {
        for (int i = 0; i < 4; ++i) arrows[i] = tutorialArrows[i];
    }

    void Think() override {
        const float now = Gwen::GetClockSeconds();
        // Grows by 2 a second and is never wrapped, so it serves both the bobbing, through fmod,
        // and the fade, which stays complete once phase passes 1.
        phase += 2.0f * (now - previousTime);
        previousTime = now;
        // A triangle wave with a period of one second: phase 0 gives 0, 0.5 gives 0.5, 1 gives 1,
        // 1.5 gives 0.5 and 2 gives 0 again. At scale 1 the arrows thus move between 0 and 10
        // pixels from the target.
        const float f = 1.0f - std::fabs(std::fmod(phase, 2.0f) - 1.0f);
        const int d = static_cast<int>(f * static_cast<int>(10 * arrows[0]->GetScale()));
        Gwen::Controls::Base* target = step->getTarget();
        // The clock has been updated by now, so a target that appears later does not cause a jump
        // in time. Until then the arrows keep their last state.
        if (!target) return;
        const Gwen::Point at = target->LocalPosToCanvas(Gwen::Point(0, 0));
        const int w = target->Width(), h = target->Height();
        const Gwen::Color colour(255, 255, 255, static_cast<unsigned char>(clampUnit(phase) * 255));
        using Manager = TutorialManager;
        Gwen::Controls::ImagePanel* left = arrows[Manager::ARROW_LEFT];
        Gwen::Controls::ImagePanel* top = arrows[Manager::ARROW_TOP];
        Gwen::Controls::ImagePanel* right = arrows[Manager::ARROW_RIGHT];
        Gwen::Controls::ImagePanel* bottom = arrows[Manager::ARROW_BOTTOM];
        // Each arrow is centred along its side and kept d away from it. For a target at (100, 200)
        // of 80 by 40, arrows of 32 and d = 5, the left one goes to (63, 204), the top one to
        // (124, 163) and the right one to (185, 204).
        left->SetPos(at.x - d - left->Width(), (h - left->Height()) / 2 + at.y);
        top->SetPos((w - top->Width()) / 2 + at.x, at.y - d - top->Height());
        right->SetPos(at.x + w + d, (h - right->Height()) / 2 + at.y);
        bottom->SetPos((w - bottom->Width()) / 2 + at.x, at.y + h + d);
        for (Gwen::Controls::ImagePanel* arrow : arrows) {
            // Needed here because createControls and OnAdvance leave the arrows hidden; they
            // become visible only once they have been placed.
            arrow->Show();
            arrow->SetDrawColor(colour);
        }
    }

private:
    Gwen::Controls::ImagePanel* arrows[4];
    TutorialStepPtr step;
    float previousTime;
    float phase;
};

} // namespace

ButtonTutorialStep::ButtonTutorialStep(Gwen::Controls::Button* button, const std::string& stepText)
    : target(button), text(stepText) {}

void ButtonTutorialStep::attach(const eng::Handle<TutorialManager>& manager) {
    // A press on the button now calls OnAdvance directly. With a null button nothing is connected,
    // and only another caller of OnAdvance can complete the step.
    if (target) target->pressEvent.AddControl(manager.get(), &TutorialManager::OnAdvance);
}

void ButtonTutorialStep::detach(const eng::Handle<TutorialManager>& manager) {
    if (target) target->pressEvent.Remove(manager.get());
}

Gwen::Controls::Base* ButtonTutorialStep::getTarget() { return target; }

// A step of -1 means not started, so the first OnAdvance lands on step 0; a value equal to the
// number of steps means finished. isActive is false for both.
TutorialManager::TutorialManager(MenuPanel* owner) : hub(owner), textLabel(nullptr), currentStep(-1) {
    for (int i = 0; i < 4; ++i) {
        arrows[i] = nullptr;
        shades[i] = nullptr;
    }
}

void TutorialManager::createControls(Gwen::Controls::Base* canvas) {
    // The label doubles as the sign that the controls exist. destroyControls sets it to null,
    // which allows them to be created again on another canvas.
    if (textLabel || !canvas) return;
    for (Gwen::Controls::Base*& shade : shades) {
        auto* rectangle = new Gwen::Controls::Rectangle(canvas);
        rectangle->SetColor(Gwen::Color(0, 0, 0, 160));
        rectangle->SetShouldDrawBackground(true);
        // The shading keeps the pointer off everything but the target.
        rectangle->SetMouseInputEnabled(true);
        rectangle->Hide();
        shade = rectangle;
    }
    const eng::Handle<eng::SubTex> sprite = TextureAtlas::getTexture("tutorial.arrow");
    for (int side = 0; side < 4; ++side) {
        auto* arrow = new Gwen::Controls::ImagePanel(canvas);
        // The sprite points to the lower right: each side mirrors it to point at the target,
        // the toolkit's renderer drawing no rotated quads.
        if (sprite)
            UIResources::setImageFromSubTex(arrow, sprite, side == ARROW_RIGHT || side == ARROW_BOTTOM,
                                            side == ARROW_TOP || side == ARROW_BOTTOM);
        arrow->SetScale(UIResources::uiScale);
        arrow->SetSize(static_cast<int>(32 * UIResources::uiScale), static_cast<int>(32 * UIResources::uiScale));
        arrow->Hide();
        arrows[side] = arrow;
    }
    textLabel = new Gwen::Controls::Label(canvas, "TutorialLabel");
    UIResources::applyStyle(textLabel, "Tutorial.Label");
    textLabel->Hide();
}

// Finishes the current step, if there is one, then enters the next or ends the tutorial. From -1
// the first half is skipped; with no steps at all the first call goes straight to the end.
void TutorialManager::OnAdvance(Gwen::Controls::Base*) {
    // Keep this manager alive while the steps release their connections to it.
    const eng::Handle<TutorialManager> self(this);
    if (currentStep >= 0 && currentStep < static_cast<int>(steps.size())) {
        const TutorialStepPtr& step = steps[currentStep];
        // A refusal comes before anything is undone, so the step stays connected and shaded and a
        // later press can try again.
        if (!step->canAdvance()) return;
        if (Gwen::Controls::Base* target = step->getTarget()) target->boundsChangedEvent.Remove(this);
        step->detach(self);
        // One animation, registered on the first arrow, moves all four, so cancelling it there
        // stops them all.
        if (arrows[0]) Gwen::Anim::Cancel(arrows[0]);
        for (Gwen::Controls::ImagePanel* arrow : arrows)
            if (arrow) arrow->Hide();
    }
    ++currentStep;
    if (currentStep >= 0 && currentStep < static_cast<int>(steps.size())) {
        // A copy of the handle, so the step stays valid even if its own activate or attach changes
        // the list of steps.
        const TutorialStepPtr step = steps[currentStep];
        // Runs before attach and getTarget, so a step can prepare its target in activate.
        step->activate();
        step->attach(self);
        Gwen::Controls::Base* target = step->getTarget();
        if (target) target->boundsChangedEvent.AddControl(this, &TutorialManager::layoutAroundTarget);
        if (textLabel) {
            const std::string text = step->getText();
            if (!text.empty()) {
                textLabel->SetText(text);
                textLabel->Show();
                textLabel->BringToFront();
            } else {
                textLabel->Hide();
            }
        }
        // Comes after the text is set and shown, because layoutAroundTarget leaves a hidden label
        // alone.
        if (target) layoutAroundTarget(target);
        if (arrows[0]) Gwen::Anim::Add(arrows[0], new TutorialArrowThink(arrows, step));
    } else {
        for (Gwen::Controls::Base* shade : shades)
            if (shade) shade->Hide();
        if (textLabel) textLabel->Hide();
        // The friends frame serves only as a way to the canvas. Without a hub or frame the event
        // carries null, which its handlers have to accept.
        Gwen::Controls::Base* source = nullptr;
        if (hub)
            if (Gwen::Controls::Base* frame = hub->getFriendsFrameControl()) source = frame->GetCanvas();
        onFinished.Call(source);
    }
}

void TutorialManager::layoutAroundTarget(Gwen::Controls::Base* control) {
    // Ignores bounds events from a control that is not the current target, and any that come
    // before the start or after the end.
    if (!isActive() || !control || steps[currentStep]->getTarget() != control) return;
    Gwen::Controls::Base* canvas = control->GetCanvas();
    if (!canvas) return;
    const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(0, 0));
    const int x = at.x, y = at.y, w = control->Width(), h = control->Height();
    const int W = canvas->Width(), H = canvas->Height();
    // Four rectangles that cover the canvas around the target without overlapping, so the shading
    // is equally dark everywhere. On 800 by 600 with a target at (100, 200) of 80 by 40: left (0,
    // 0, 100, 600), top (100, 0, 80, 200), bottom (100, 240, 80, 360), right (180, 0, 620, 600).
    // The order is that of Shade, which differs from Arrow in its last two.
    const Gwen::Rect rects[4] = {Gwen::Rect(0, 0, x, H), Gwen::Rect(x, 0, w, y),
                                 Gwen::Rect(x, y + h, w, H - (y + h)), Gwen::Rect(x + w, 0, W - w - x, H)};
    for (int i = 0; i < 4; ++i) {
        if (!shades[i]) continue;
        shades[i]->SetBounds(rects[i]);
        // A target touching or crossing a canvas edge leaves no room on that side, giving a width
        // or height of zero or less.
        shades[i]->SetHidden(rects[i].w < 1 || rects[i].h < 1);
    }
    if (textLabel && !textLabel->IsHidden()) {
        // The width is fixed first so that the text wraps into half the canvas before its height
        // is measured. A label 40 high on a canvas of 600 then goes to y = 560 / 4 * 3 = 420.
        textLabel->SetWidth(W / 2);
        textLabel->SizeToContents();
        textLabel->SetPos((W - textLabel->Width()) / 2, (H - textLabel->Height()) / 4 * 3);
    }
}

void TutorialManager::destroyControls() {
    for (Gwen::Controls::Base*& shade : shades) {
        if (shade) shade->DelayedDelete();
        // The loop variable is a reference to the array's pointer, so this clears the member
        // itself and later null tests skip it.
        shade = nullptr;
    }
    for (Gwen::Controls::ImagePanel*& arrow : arrows) {
        if (arrow) arrow->DelayedDelete();
        arrow = nullptr;
    }
    if (textLabel) textLabel->DelayedDelete();
    textLabel = nullptr;
}

void TutorialManager::reset() {
    onFinished.Remove(hub);
    // Unhooks the current step while the list and the index still lead to it; after the clear
    // below, the target and the button would keep their connections to this manager.
    if (isActive()) {
        const TutorialStepPtr& step = steps[currentStep];
        if (Gwen::Controls::Base* target = step->getTarget()) target->boundsChangedEvent.Remove(this);
        step->detach(eng::Handle<TutorialManager>(this));
    }
    destroyControls();
    steps.clear();
    currentStep = -1;
}

} // namespace GameClient
