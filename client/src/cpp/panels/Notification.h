// Short messages about social and store events: a popup slides up into the bottom-right corner of
// its parent in 0.5 s, stays 4 s and slides out in 0.5 s; one at a time, the others waiting hidden
// in arrival order. A click on a popup runs its action once; its close button ends it at once.
// The manager's popups live on the menu canvas, or on the in-level HUD's while a level's UI
// exists (setParent). Main thread.
#ifndef GAMECLIENT_PANELS_NOTIFICATION_H
#define GAMECLIENT_PANELS_NOTIFICATION_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <eng/Handle>
#include <eng/SubTex>

#include <list>
#include <string>

namespace eng {

}

namespace Gwen {
namespace Controls {
class Label;
}
} // namespace Gwen

namespace GameClient {

class CloseButton;
class FramedTexturedRect;
class Invitation;
class MenuPanel;
class MenuSkin;
class NotificationManager;
class PersonaRegistry;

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

} // namespace GameClient

#endif
