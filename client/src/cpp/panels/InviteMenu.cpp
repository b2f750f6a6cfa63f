/*
 * Turns game invitations and friend requests into objects that carry their finished texts and know
 * what accepting or declining does, and asks the player about them one at a time. InviteDialog
 * keeps them in a queue whose front is the one on screen. An answer runs that invitation's action
 * on the hub, then answered() removes it and reports its id, and showNext() puts up the following
 * one. Accepting a game only records the join target with the platform services and leaves to the
 * main menu, while friend requests go straight to the session.
 */
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger inviteMenuLogger("com.corvane.client.panels.InviteMenu", __FILE__);

} // namespace

#include "panels/InviteMenu.h"

#include "client/Client.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "panels/Friends.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/Notification.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>

#include <eng/Format>

namespace GameClient {

namespace {

// Raised before use, so the first id is 1. It is a plain counter without a lock, so invitations
// must be created on one thread.
int inviteNextInvitationId = 0;

const char* const PLAYER_INVITATION = "Player Invitation";
const char* const INVITE_HEADING = "[c=#ffffff]INVITE FROM[/c] [c=#87b921]%s[/c]";
const char* const INVITE_NOTIFICATION = "[c=#87b921]%s[/c] [c=#ffffff]INVITED YOU TO A GAME[/c] ";

// Names are the players' own texts: escaped, they can neither open nor close a colour.
std::string inviteUpperName(const std::string& name) { return escapeMarkup(toUpper(name)); }

SessionPtr inviteSessionOf(MenuPanel* hub) {
    Client* client = hub ? hub->getClient() : nullptr;
    // Empty when the hub, the client or the session is absent, so callers test the result before
    // using it.
    return client ? client->getSession() : SessionPtr();
}

void inviteSetPendingJoin(MenuPanel* hub, int kind, const std::string& target) {
    Client* client = hub ? hub->getClient() : nullptr;
    if (SteamWorks* platform = client ? client->getPlatformServices() : nullptr) platform->setPendingJoin(kind, target);
}

// Accepting a game ends any matchmaking the player had started.
void inviteStopMatchmaking(MenuPanel* hub) {
    MainMenu* main = hub ? hub->getMainMenu() : nullptr;
    // Without a main menu nothing is cancelled, not even the session's matchmaking.
    if (!main) return;
    if (const SessionPtr session = inviteSessionOf(hub)) session->cancelMatchMake();
    if (ConfirmDialog* dialog = main->getQuickPlayDialog()) dialog->Hide();
}

void inviteJoinThrough(MenuPanel* hub, int kind, const std::string& target, bool stopMatching) {
    if (!hub) return;
    if (stopMatching) inviteStopMatchmaking(hub);
    // The target is recorded before leaving, so it is already in place when the hub changes
    // screens; old matchmaking is stopped before either.
    inviteSetPendingJoin(hub, kind, target);
    hub->leaveToMainMenu();
}

} // namespace

// --- invitations ---

Invitation::Invitation(const std::string& title, const std::string& question, const std::string& heading,
                       const std::string& notification, const std::string& detail, const std::string& senderId,
                       const std::string& senderAvatar)
    : id(++inviteNextInvitationId),
      title(title),
      question(question),
      heading(heading),
      notification(notification),
      detail(detail),
      senderId(senderId),
      senderAvatar(senderAvatar) {}

Invitation::~Invitation() {}

// The heading and the notification are colour markup. For a player named Ann the heading becomes
// "[c=#ffffff]INVITE FROM[/c] [c=#87b921]ANN[/c]".
JoinGroupInvitation::JoinGroupInvitation(const GameContract::PlayerIdentity& sender, const std::string& name,
                                         const std::string& avatar, const std::string& group)
    : Invitation(PLAYER_INVITATION, eng::formatString("%s has invited you to join a group. Do you accept?", name),
                 eng::formatString(INVITE_HEADING, inviteUpperName(name)),
                 eng::formatString(INVITE_NOTIFICATION, inviteUpperName(name)), std::string(), sender.userId, avatar),
      groupId(group) {}

void JoinGroupInvitation::accept(MenuPanel* hub) { inviteJoinThrough(hub, SteamWorks::JOIN_GROUP, groupId, true); }

// Nothing is sent to the session for a refusal; the only effect is the block, when the player
// asked for one.
void JoinGroupInvitation::decline(MenuPanel* hub, bool block) {
    if (block && hub) hub->blockPlayer(getSenderId());
}

// The level's name is used twice, inside the question and alone as the invitation's detail.
JoinLobbyInvitation::JoinLobbyInvitation(const GameContract::PlayerIdentity& sender, const std::string& name,
                                         const std::string& avatar, const std::string& levelName,
                                         const std::string& lobby)
    : Invitation(PLAYER_INVITATION,
                 eng::formatString("%s has invited you to play level \"%s\". Do you accept?", name, levelName),
                 eng::formatString(INVITE_HEADING, inviteUpperName(name)),
                 eng::formatString(INVITE_NOTIFICATION, inviteUpperName(name)), levelName, sender.userId, avatar),
      lobbyId(lobby) {}

void JoinLobbyInvitation::accept(MenuPanel* hub) { inviteJoinThrough(hub, SteamWorks::JOIN_LOBBY, lobbyId, true); }

void JoinLobbyInvitation::decline(MenuPanel* hub, bool block) {
    if (block && hub) hub->blockPlayer(getSenderId());
}

// Has no sender, heading or notification: the empty sender id makes showNext() disable the block
// box.
JoinPlayerInvitation::JoinPlayerInvitation(const std::string& levelName, const std::string& lobby)
    : Invitation(PLAYER_INVITATION, eng::formatString("Do you want to join level \"%s\"?", levelName), std::string(),
                 std::string(), std::string(), std::string(), std::string()),
      lobbyId(lobby) {}

void JoinPlayerInvitation::accept(MenuPanel* hub) { inviteJoinThrough(hub, SteamWorks::JOIN_LOBBY, lobbyId, true); }

// The block flag is ignored because there is no sender to block; what has to go is the hub's busy
// dialog, if there is one.
void JoinPlayerInvitation::decline(MenuPanel* hub, bool) {
    if (hub && hub->getBusyDialog()) hub->getBusyDialog()->Hide();
}

RejoinLevelInvitation::RejoinLevelInvitation(const std::string& levelName, const std::string& lobby)
    : Invitation("Rejoin Invitation",
                 eng::formatString("You can rejoin your last level \"%s\". Do you accept?", levelName), std::string(),
                 std::string(), std::string(), std::string(), std::string()),
      lobbyId(lobby) {}

// Passes false, so unlike the other game invitations this one leaves running matchmaking alone.
void RejoinLevelInvitation::accept(MenuPanel* hub) { inviteJoinThrough(hub, SteamWorks::JOIN_LOBBY, lobbyId, false); }

void RejoinLevelInvitation::decline(MenuPanel* hub, bool) {
    if (!hub) return;
    // Without a session (it ended meanwhile) there is nothing left to clear.
    if (const SessionPtr session = inviteSessionOf(hub)) session->clearRejoinableLevel();
    if (MainMenu* main = hub->getMainMenu()) hub->setCurrentPanel(main);
}

FriendRequestInvitation::FriendRequestInvitation(const GameContract::PlayerIdentity& sender, const std::string& name,
                                                 const std::string& avatar)
    : Invitation("Friend Request", eng::formatString("%s would like to add you as a friend. Do you accept?", name),
                 eng::formatString("[c=#ffffff]FRIEND REQUEST FROM[/c] [c=#87b921]%s[/c]", inviteUpperName(name)),
                 eng::formatString("[c=#87b921]%s[/c] [c=#ffffff]SENT YOU A FRIEND REQUEST[/c] ", inviteUpperName(name)),
                 std::string(), sender.userId, avatar) {}

// Without a session the request is not accepted, yet the dialog still counts it as answered and
// moves on.
void FriendRequestInvitation::accept(MenuPanel* hub) {
    if (const SessionPtr session = inviteSessionOf(hub)) session->acceptFriendRequest(getSenderId());
}

void FriendRequestInvitation::decline(MenuPanel* hub, bool block) {
    if (const SessionPtr session = inviteSessionOf(hub)) session->rejectFriendRequest(getSenderId());
    // Independent of the rejection above: the block goes through the hub even when there is no
    // session.
    if (block && hub) hub->blockPlayer(getSenderId());
}

// --- the dialog ---

InviteDialog::InviteDialog(MenuSkin* skin, MenuPanel* owner, Gwen::Controls::Canvas* canvas)
    : ConfirmDialog(skin, canvas, false), hub(owner), friendsList(nullptr) {
    checkBox->setText("Block this player");
    checkBox->Hide();
    escapeCancels = false;
    checkBox->toggleEvent.AddVoid(this, &InviteDialog::OnBlockToggled);
    onOk.AddVoid(this, &InviteDialog::OnAccept);
    onCancel.AddVoid(this, &InviteDialog::OnDecline);
}

InviteDialog::~InviteDialog() { queue.clear(); }

void InviteDialog::addInvitation(const InvitationPtr& invitation) {
    if (!invitation) return;
    queue.push_back(invitation);
    // A size of 1 means nothing was on screen before. Later arrivals wait their turn, and the same
    // invitation added twice is asked twice.
    if (queue.size() == 1) showNext();
}

void InviteDialog::showNext() {
    if (queue.empty()) return;
    const InvitationPtr head = queue.front();
    FriendsList* list = friendsList;
    // A list set on the dialog wins; otherwise the one in the hub's friends frame is asked. With
    // neither, the sender counts as no friend.
    if (!list && hub && hub->getFriendsFrame()) list = hub->getFriendsFrame()->list;
    const std::string& sender = head->getSenderId();
    // Pending friends do not count here, since isFriend() leaves them out by default, so they can
    // still be blocked.
    const bool friendSender = !sender.empty() && list && list->isFriend(sender);
    checkBox->SetHidden(friendSender || !head->canBlockSender());
    checkBox->SetDisabled(sender.empty());
    // A box left ticked from the previous invitation would block this sender on "No".
    checkBox->SetToggleState(false);
    // A ticked block box disables "Yes", so after a block the button must be enabled again for the
    // next invitation.
    okButton->SetDisabled(false);
    show(head->getTitle(), head->getQuestion(), "Yes", "No");
}

void InviteDialog::answered() {
    if (queue.empty()) return;
    const InvitationPtr head = queue.front();
    // Removed before the event is raised, so handlers see a queue without it. The local copy is
    // needed because the queue's own entry is gone by then.
    queue.pop_front();
    Gwen::Event::Information info;
    info.Integer = head->getId();
    onInvitationHandled.CallWithInfo(this, info);
}

void InviteDialog::OnAccept() {
    if (queue.empty()) return;
    const InvitationPtr head = queue.front();
    // The invitation is still queued while its action runs, so one added meanwhile makes the size
    // 2 and waits for showNext() below.
    head->accept(hub);
    answered();
    showNext();
}

void InviteDialog::OnDecline() {
    if (queue.empty()) return;
    const InvitationPtr head = queue.front();
    // Read before showNext() clears the tick. A hidden box counts as unticked, whatever state it
    // holds.
    const bool block = !checkBox->IsHidden() && checkBox->GetToggleState();
    head->decline(hub, block);
    answered();
    showNext();
}

// The queue includes the invitation on screen, so a hide from anywhere is ignored until answered()
// has removed the last one. Showing is passed on unchanged.
void InviteDialog::SetHidden(bool hidden) {
    // The dialog hides itself after each answer; with invitations waiting the next one stays up.
    if (hidden && !queue.empty()) return;
    ConfirmDialog::SetHidden(hidden);
}

// Blocking takes effect only through "No", so a ticked box rules out "Yes" and unticking it brings
// it back.
void InviteDialog::OnBlockToggled() { okButton->SetDisabled(checkBox->GetToggleState()); }

} // namespace GameClient
