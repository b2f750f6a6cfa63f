// Short messages about social and store events: a popup slides up into the bottom-right corner of
// its parent in 0.5 s, stays 4 s and slides out in 0.5 s; one at a time, the others waiting hidden
// in arrival order. A click on a popup runs its action once; its close button ends it at once.
// The manager's popups live on the menu canvas, or on the in-level HUD's while a level's UI
// exists (setParent). Main thread.
#ifndef GAMECLIENT_PANELS_NOTIFICATION_H
#define GAMECLIENT_PANELS_NOTIFICATION_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>
#include <eng/SubTex>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace eng {

}

namespace Gwen {
namespace Controls {
class Button;
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class Client;
class CloseButton;
class FramedTexturedRect;
class Invitation;
class MenuPanel;
class MenuSkin;
class NotificationManager;
class PersonaRegistry;
class SimpleChatWindow;

// What a click on a popup runs.
class NotificationAction : public virtual EngObject {
public:
    virtual void perform() = 0;
};
typedef eng::Handle<NotificationAction> NotificationActionPtr;

// The text with '[', ']' and '\' escaped, so that it shows as written inside colour markup and
// can neither open nor close a tag.
std::string escapeMarkup(const std::string& text);

class NotificationPopup : public Gwen::Controls::Base {
public:
    enum State { SETUP = 0, INTRO = 1, PRESENT = 2, OUTRO = 3, DONE = 4 };

    // Hidden, 250 wide, under the parent.
    NotificationPopup(const eng::Handle<eng::SubTex>& texture, const std::string& text, bool markup,
                      const NotificationActionPtr& action, MenuSkin* skin, Gwen::Controls::Base* parent);
    ~NotificationPopup() override;

    // Starts the slide-in with the manager told at the end.
    void start(NotificationManager* manager);
    // One frame; true once DONE has run.
    bool think(float dt);
    // The action, at most once.
    void performAction();
    void OnClose();

    void RenderUnder(Gwen::Skin::Base* skin) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnMouseClickRight(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    int getState() const { return state; }
    FramedTexturedRect* getAvatar() const { return avatar; }
    CloseButton* getCloseButton() const { return closeButton; }
    Gwen::Controls::Label* getTextLabel() const { return textLabel; }

private:
    void place(float k);

    MenuSkin* skin;
    FramedTexturedRect* avatar;
    CloseButton* closeButton;
    Gwen::Controls::Label* textLabel;
    int state;
    float timeInState;
    NotificationActionPtr action;
    eng::Handle<NotificationManager> completion;
};

class NotificationManager : public virtual EngObject {
public:
    // Popups go on the hub's window's canvas.
    explicit NotificationManager(MenuPanel* hub);
    // Popups go on this parent (tests and hubs of no window).
    NotificationManager(MenuSkin* skin, Gwen::Controls::Base* parent, PersonaRegistry* personas = nullptr);
    ~NotificationManager() override;

    void addNotification(const eng::Handle<eng::SubTex>& texture, const std::string& text, bool markup,
                         const NotificationActionPtr& action);
    // The atlas texture of the name, falling back to "unknown".
    void addNamedNotification(const std::string& textureName, const std::string& text, bool markup,
                              const NotificationActionPtr& action);
    // "<NAME> <TEXT> " with the player's display name (escaped) in green and the text in white.
    void addPlayerNotification(const std::string& playerId, const std::string& textureName, const std::string& text,
                               const NotificationActionPtr& action);
    void addInvitationNotification(const Invitation& invitation);
    // New popups go under the control, and every queued one moves there.
    void setParent(Gwen::Controls::Base* control);
    // The popup on screen has finished: it goes, and the next one starts.
    void popupDone();

    const std::list<NotificationPopup*>& getQueue() const { return queue; }
    int getCount() const { return count; }
    Gwen::Controls::Base* getParent() const { return parent; }

private:
    MenuPanel* hub;
    MenuSkin* skin;
    Gwen::Controls::Base* parent;
    PersonaRegistry* personas;
    std::list<NotificationPopup*> queue;
    int count;
};
typedef eng::Handle<NotificationManager> NotificationManagerPtr;

// The private chat windows, one per friend, opened on the first message to or from the friend.
// In the menus they live on a translucent overlay over the whole canvas, which also carries the
// friends frame while it is shown (toggled from the main menu, closed with Escape); while a
// level's UI exists its HUD borrows them (setParent) and the overlay stays shut. Main thread.
class FriendChatManager : public virtual EngObject {
public:
    // The overlay: Escape on it hides it again.
    class EscapeModal : public Gwen::ControlsInternal::Modal {
    public:
        EscapeModal(FriendChatManager* manager, Gwen::Controls::Base* parent);
        ~EscapeModal() override;
        bool OnKeyEscape(bool down) override;

    private:
        friend class FriendChatManager;
        FriendChatManager* manager;
    };

    // The overlay goes on the hub's canvas, hidden, and holds the windows.
    FriendChatManager(MenuPanel* hub, Client* client);
    ~FriendChatManager() override;

    // The windows move under the control, or back onto the overlay with none.
    virtual void setParent(Gwen::Controls::Base* control);
    Gwen::Controls::Base* getParent() const { return currentParent; }
    // The friend's window, opened when there is none.
    SimpleChatWindow* getWindow(const std::string& friendId);
    // A line from the friend (or the session's answer about the friend) in the friend's window.
    virtual void showMessage(const std::string& friendId, const std::string& text);
    // The window goes; with no window left the shown overlay hides.
    void closeWindow(const std::string& friendId);
    void toggleOverlay();
    void setOverlayVisible(bool show);
    // The first window, in friend-id order, placed exactly at (x, y).
    SimpleChatWindow* findWindowAt(int x, int y) const;
    // Every window goes; from then on nothing opens and nothing is sent.
    void shutdown();
    // A window deleted with the canvas (not through closeWindow) is forgotten.
    void forgetWindow(SimpleChatWindow* window);

    bool isShutDown() const { return shutDown; }
    bool isOverlayShown() const;
    EscapeModal* getOverlay() const { return overlay; }
    const std::map<std::string, SimpleChatWindow*>& getWindows() const { return windows; }
    Client* getClient() const { return client; }

protected:
    // A manager of no window (the recording hubs of the client's tests): no overlay.
    FriendChatManager();

private:
    MenuPanel* hub;
    Client* client;
    std::map<std::string, SimpleChatWindow*> windows;
    bool shutDown;
    EscapeModal* overlay;
    Gwen::Controls::Base* currentParent;
};
typedef eng::Handle<FriendChatManager> FriendChatManagerPtr;

class TutorialManager;

// One step of a tutorial: a control to press and a line saying so.
class TutorialStep : public virtual EngObject {
public:
    // Connects the step's trigger to the manager's OnAdvance, and back.
    virtual void attach(const eng::Handle<TutorialManager>& manager) = 0;
    virtual void detach(const eng::Handle<TutorialManager>& manager) = 0;
    virtual void activate() {}
    virtual bool canAdvance() { return true; }
    virtual Gwen::Controls::Base* getTarget() = 0;
    virtual std::string getText() { return std::string(); }
};
typedef eng::Handle<TutorialStep> TutorialStepPtr;

// A step completed by pressing a button.
class ButtonTutorialStep : public TutorialStep {
public:
    ButtonTutorialStep(Gwen::Controls::Button* target, const std::string& text);
    void attach(const eng::Handle<TutorialManager>& manager) override;
    void detach(const eng::Handle<TutorialManager>& manager) override;
    Gwen::Controls::Base* getTarget() override;
    std::string getText() override { return text; }

private:
    Gwen::Controls::Button* target;
    std::string text;
};

// Walks the player through presses on real controls: all but the current target is shaded, four
// arrows bob towards it, and a line near the bottom says what to do. The first OnAdvance starts
// it; the last step's press hides everything and fires onFinished once.
class TutorialManager : public Gwen::Event::Handler, public virtual EngObject {
public:
    enum Arrow { ARROW_LEFT, ARROW_TOP, ARROW_RIGHT, ARROW_BOTTOM };
    enum Shade { SHADE_LEFT, SHADE_TOP, SHADE_BOTTOM, SHADE_RIGHT };

    explicit TutorialManager(MenuPanel* hub);

    // The shades (black, alpha 160), the arrows (the atlas sprite "tutorial.arrow", turned per
    // side) and the label (style "Tutorial.Label") on the canvas, hidden; once.
    void createControls(Gwen::Controls::Base* canvas);
    void addStep(const TutorialStepPtr& step) { steps.push_back(step); }
    bool isActive() const { return currentStep >= 0 && currentStep < static_cast<int>(steps.size()); }
    void OnAdvance(Gwen::Controls::Base* control);
    void layoutAroundTarget(Gwen::Controls::Base* control);
    void destroyControls();
    // Not started, no steps, no controls: the level's UI takes the canvas.
    void reset();

    int getCurrentStep() const { return currentStep; }
    const std::vector<TutorialStepPtr>& getSteps() const { return steps; }
    Gwen::Controls::ImagePanel* getArrow(int side) const { return arrows[side]; }
    Gwen::Controls::Base* getShade(int side) const { return shades[side]; }
    Gwen::Controls::Label* getTextLabel() const { return textLabel; }

    Gwen::Event::HandlerList onFinished;

private:
    MenuPanel* hub;
    Gwen::Controls::ImagePanel* arrows[4];
    Gwen::Controls::Base* shades[4];
    Gwen::Controls::Label* textLabel;
    int currentStep;
    std::vector<TutorialStepPtr> steps;
};
typedef eng::Handle<TutorialManager> TutorialManagerPtr;

} // namespace GameClient

#endif
