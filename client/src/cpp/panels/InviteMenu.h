// Invitations: another player's lobby, group or friend request, the client's own offer to join a
// chosen player's level or to rejoin the last level. Each carries its texts and accepts or
// declines itself through the menu hub. The invite dialog asks about one at a time, in the order
// they arrived, with "Yes", "No" and "Block this player"; each answer is reported so that the
// friends list drops the same invitation's row. Main thread only.
#ifndef GAMECLIENT_PANELS_INVITEMENU_H
#define GAMECLIENT_PANELS_INVITEMENU_H

#include "panels/ConfirmDialog.h"

#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <deque>
#include <string>

namespace GameClient {

class FriendsList;
class MenuPanel;

class Invitation : public virtual EngObject {
public:
    // Takes the next serial id (the first invitation of the process is 1).
    Invitation(const std::string& title, const std::string& question, const std::string& heading,
               const std::string& notification, const std::string& detail, const std::string& senderId,
               const std::string& senderAvatar);
    ~Invitation() override;

    // Whether the dialog may offer to block the sender.
    virtual bool canBlockSender() const { return false; }
    virtual void accept(MenuPanel* hub) {}
    virtual void decline(MenuPanel* hub, bool block) {}

    int getId() const { return id; }
    const std::string& getTitle() const { return title; }
    const std::string& getQuestion() const { return question; }
    // The friends list row's text, in colour markup.
    const std::string& getHeading() const { return heading; }
    // The popup's text, in colour markup.
    const std::string& getNotificationText() const { return notification; }
    const std::string& getDetail() const { return detail; }
    // Empty for the client's own offers.
    const std::string& getSenderId() const { return senderId; }
    // The atlas name of the sender's avatar (empty: none).
    const std::string& getAvatarName() const { return senderAvatar; }

private:
    const int id;
    const std::string title;
    const std::string question;
    const std::string heading;
    const std::string notification;
    const std::string detail;
    const std::string senderId;
    const std::string senderAvatar;
};
typedef eng::Handle<Invitation> InvitationPtr;

// A player's group. Accepting joins it (through the hub's pending join).
class JoinGroupInvitation : public Invitation {
public:
    JoinGroupInvitation(const GameContract::PlayerIdentity& sender, const std::string& displayName,
                        const std::string& senderAvatar, const std::string& groupId);
    bool canBlockSender() const override { return true; }
    void accept(MenuPanel* hub) override;
    void decline(MenuPanel* hub, bool block) override;

    const std::string groupId;
};

// A player's lobby of a level.
class JoinLobbyInvitation : public Invitation {
public:
    JoinLobbyInvitation(const GameContract::PlayerIdentity& sender, const std::string& displayName,
                        const std::string& senderAvatar, const std::string& levelName, const std::string& lobbyId);
    bool canBlockSender() const override { return true; }
    void accept(MenuPanel* hub) override;
    void decline(MenuPanel* hub, bool block) override;

    const std::string lobbyId;
};

// The client's offer to join the level a chosen player is in.
class JoinPlayerInvitation : public Invitation {
public:
    JoinPlayerInvitation(const std::string& levelName, const std::string& lobbyId);
    void accept(MenuPanel* hub) override;
    void decline(MenuPanel* hub, bool block) override;

    const std::string lobbyId;
};

// The client's offer, after a restart, to go back into the last level.
class RejoinLevelInvitation : public Invitation {
public:
    RejoinLevelInvitation(const std::string& levelName, const std::string& lobbyId);
    void accept(MenuPanel* hub) override;
    void decline(MenuPanel* hub, bool block) override;

    const std::string lobbyId;
};

class FriendRequestInvitation : public Invitation {
public:
    FriendRequestInvitation(const GameContract::PlayerIdentity& sender, const std::string& displayName,
                            const std::string& senderAvatar);
    bool canBlockSender() const override { return true; }
    void accept(MenuPanel* hub) override;
    void decline(MenuPanel* hub, bool block) override;
};

// Asks about the queued invitations one at a time; open exactly while the queue is not empty.
// Escape does not close it: an open invitation can only be answered.
class InviteDialog : public ConfirmDialog {
public:
    InviteDialog(MenuSkin* skin, MenuPanel* hub, Gwen::Controls::Canvas* canvas);
    ~InviteDialog() override;

    // Queues the invitation; shows it when it is the only one.
    void addInvitation(const InvitationPtr& invitation);
    void showNext();
    void OnAccept();
    void OnDecline();
    void OnBlockToggled();
    // Stays shown while invitations wait.
    void SetHidden(bool hidden) override;

    // The friends list that says whether a sender is a friend (none: nobody is).
    void setFriendsList(FriendsList* list) { friendsList = list; }
    const std::deque<InvitationPtr>& getQueue() const { return queue; }

    // Raised with the answered invitation's id as the event integer.
    Gwen::Event::HandlerList onInvitationHandled;

private:
    void answered();

    MenuPanel* hub;
    FriendsList* friendsList;
    std::deque<InvitationPtr> queue;
};

} // namespace GameClient

#endif
