// The session's requests and their replies. Every request sends begin_<operation> with a reply of
// the session posted to the main thread; an error while sending ends in networkError and never
// reaches the caller. A reply catches the server's FailureException where the request has a
// message or a log line for it; every other Ice failure out of its end_ call leaves the handler,
// and the reply hands it to networkError, which ends the session.
#include "client/SessionInstance.h"

#include "client/ClientConstants.h"
#include "client/PersonaRegistry.h"
#include "network/NetworkReply.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"

#include <eng/Logger>

namespace GameClient {

namespace {

// Sending never throws to the menus: an Ice error ends the session instead.
template <class Send>
void guarded(Session* session, Send send) {
    // The try spans the whole of send, so whatever follows a begin_ call inside a caller's lambda
    // is skipped when that call throws. The callers rely on this: they change the lobby flags
    // after begin_, and a request that was not sent leaves them as they were.
    try {
        // Runs before guarded returns and is not stored, which is why the callers' lambdas may
        // capture their parameters by reference.
        send();
    } catch (const IceUtil::Exception& ex) {
        // Only Ice's exceptions are turned into the end of the session; an exception of another
        // kind passes on to the caller.
        session->networkError(ex);
    }
}

} // namespace

// Asks only; the answer reaches the menu through getFriendRequestsReply. The getters below work in
// the same pairs.
void Session::getFriendRequests() {
    guarded(this, [this] { sessionProxy->begin_getFriendRequests(replyTo(&Session::getFriendRequestsReply)); });
}

void Session::getFriendRequestsReply(const Ice::AsyncResultPtr& result) {
    const GameContract::PlayerIdentitySeq requests = sessionProxy->end_getFriendRequests(result);
    // The names go into the registry, keyed by user id, before the menu is handed the list. An
    // empty list registers nothing but still goes to the menu.
    for (const GameContract::PlayerIdentity& identity : requests)
        client->getPersonaRegistry()->setName(identity.userId, identity.userName);
    client->getMenu()->setFriendRequests(requests);
}

void Session::getCharacterList() {
    guarded(this, [this] { sessionProxy->begin_getCharacterList(replyTo(&Session::getCharacterListReply)); });
}

void Session::getCharacterListReply(const Ice::AsyncResultPtr& result) {
    // Both are out-parameters that end_getCharacterList fills. If it throws, the handler is left
    // before the menu is touched, so the menu never gets the empty list and the 0 they start with.
    GameContract::CharacterDescSeq heroes;
    Ice::Int coins = 0;
    sessionProxy->end_getCharacterList(heroes, coins, result);
    client->getMenu()->updateCharacters(heroes, coins);
}

void Session::getLevels() {
    guarded(this, [this] { sessionProxy->begin_getLevels(replyTo(&Session::getLevelsReply)); });
}

void Session::getLevelsReply(const Ice::AsyncResultPtr& result) {
    // FailureException is not caught here, so a refusal by the server is treated like a lost
    // connection. The menu is reached only with a complete answer.
    const GameContract::UnlockedLevels levels = sessionProxy->end_getLevels(result);
    client->getMenu()->setLevels(levels);
}

void Session::getUnlockedRelics() {
    guarded(this, [this] { sessionProxy->begin_getUnlockedRelics(replyTo(&Session::getUnlockedRelicsReply)); });
}

void Session::getUnlockedRelicsReply(const Ice::AsyncResultPtr& result) {
    // As with the levels, an error leaves the handler here and the menu keeps what it had.
    const Ice::StringSeq relics = sessionProxy->end_getUnlockedRelics(result);
    client->getMenu()->updateUnlockedRelics(relics);
}

void Session::getCompletedGoals() {
    guarded(this, [this] { sessionProxy->begin_getCompletedGoals(replyTo(&Session::getCompletedGoalsReply)); });
}

void Session::getCompletedGoalsReply(const Ice::AsyncResultPtr& result) {
    const GameContract::CompletedGoals goals = sessionProxy->end_getCompletedGoals(result);
    client->getMenu()->setCompletedGoals(goals);
}

// Sends the request and prepares the session for the new lobby; the connection itself is made by
// joinLobbyReply once the server has named a factory and a ticket.
void Session::joinLobby(const std::string& lobbyId, bool reveal) {
    guarded(this, [&] {
        sessionProxy->begin_joinLobby(lobbyId, replyTo(&Session::joinLobbyReply));
        // Whatever lobby was held is being left: no more pings to it.
        keepAliveProxy = 0;
        // Cleared as soon as the request is out rather than in the reply, so that the session does
        // not count as being in a lobby while the answer is awaited.
        inLobby = false;
        // The caller chooses here, while joinLevel, joinGame and matchMake set it to true. It is
        // kept in the session because the reply carries only the factory and the ticket.
        revealOnEntry = reveal;
    });
}

void Session::joinLobbyReply(const Ice::AsyncResultPtr& result) {
    try {
        // The answer is written straight into two fields of the session. connectLobbyFactory takes
        // no arguments, so it may be called only after this has succeeded.
        sessionProxy->end_joinLobby(lobbyFactory, lobbyTicket, result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to join lobby", ex);
        // Without this return a refused join would go on to connect with whatever the two fields
        // held before. The join replies below return for the same reason.
        return;
    }
    connectLobbyFactory();
}

void Session::joinLevel(const std::string& levelId, bool isPublic, bool hardcore, const std::string& text) {
    // The strings are captured by reference, which holds because guarded has run the lambda by the
    // time joinLevel returns.
    guarded(this, [&] {
        sessionProxy->begin_joinLevel(levelId, isPublic, hardcore, text, replyTo(&Session::joinLevelReply));
        // After begin_joinLevel on purpose: if sending throws, the flags keep their values.
        inLobby = false;
        revealOnEntry = true;
    });
}

void Session::joinLevelReply(const Ice::AsyncResultPtr& result) {
    try {
        // Fills the same two fields as end_joinLobby, so the ways into a lobby meet in
        // connectLobbyFactory.
        sessionProxy->end_joinLevel(lobbyFactory, lobbyTicket, result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to join level", ex);
        return;
    }
    connectLobbyFactory();
}

// This only asks where the player is. Nothing is left or entered yet, so inLobby and revealOnEntry
// stay untouched, unlike in the other joins.
void Session::joinPlayer(const std::string& playerId) {
    guarded(this, [&] { sessionProxy->begin_joinPlayer(playerId, replyTo(&Session::joinPlayerReply)); });
}

void Session::joinPlayerReply(const Ice::AsyncResultPtr& result) {
    std::string levelId;
    std::string lobbyId;
    try {
        // The ids are local because they are only passed on to the menu; no factory or ticket
        // comes with this answer, so there is nothing to connect to.
        sessionProxy->end_joinPlayer(levelId, lobbyId, result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to join player", ex);
        return;
    }
    // An offer needs both ids. With a level but no lobby, or the other way round, nothing is
    // offered and no message is shown.
    if (!levelId.empty() && !lobbyId.empty()) client->getMenu()->offerJoinPlayer(levelId, lobbyId);
}

void Session::joinGame() {
    // Takes no choice from the caller: the server's answer alone decides which lobby joinGameReply
    // connects to.
    guarded(this, [this] {
        sessionProxy->begin_joinGame(replyTo(&Session::joinGameReply));
        inLobby = false;
        revealOnEntry = true;
    });
}

void Session::joinGameReply(const Ice::AsyncResultPtr& result) {
    try {
        // From here on the path is that of joinLevelReply: fill the two fields, then connect, or
        // show the failure and stop.
        sessionProxy->end_joinGame(lobbyFactory, lobbyTicket, result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to join game", ex);
        return;
    }
    connectLobbyFactory();
}

// These three report nothing back: the lobby, if any, arrives through the session callback.
void Session::clearRejoinableLevel() {
    // Sent without a reply of the session, so no handler here runs when the server has answered.
    guarded(this, [this] { sessionProxy->begin_clearRejoinableLevel(); });
}

void Session::matchMake() {
    // With no reply to wait for, the flags must be set here, before the lobby arrives.
    guarded(this, [this] {
        sessionProxy->begin_matchMake();
        inLobby = false;
        revealOnEntry = true;
    });
}

void Session::cancelMatchMake() {
    // The flags that matchMake changed are not put back by cancelling.
    guarded(this, [this] { sessionProxy->begin_cancelMatchMake(); });
}

void Session::groupCreate(const std::string& levelId, bool isPublic, bool hardcore, const std::string& inviteeId,
                          const std::string& text) {
    // The lobby flags stay as they are: creating a group does not enter a lobby by itself.
    guarded(this, [&] {
        sessionProxy->begin_groupCreate(levelId, isPublic, hardcore, inviteeId, text,
                                        replyTo(&Session::groupCreateReply));
    });
}

void Session::groupCreateReply(const Ice::AsyncResultPtr& result) {
    try {
        // A success brings no data and changes nothing here; end_ is called for the failure it may
        // throw. The group replies below follow the same pattern.
        sessionProxy->end_groupCreate(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to create group", ex);
    }
}

void Session::groupInvite(const std::string& playerId, const std::string& displayName) {
    // The display name travels with the id to the server; it is not kept in the session.
    guarded(this,
            [&] { sessionProxy->begin_groupInvite(playerId, displayName, replyTo(&Session::groupInviteReply)); });
}

void Session::groupInviteReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_groupInvite(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to invite player", ex);
    }
}

void Session::groupJoin(const std::string& groupId) {
    // Also reached from the platform side: SteamWorks::processPendingJoin calls groupJoin for a
    // pending join of the group kind.
    guarded(this, [&] { sessionProxy->begin_groupJoin(groupId, replyTo(&Session::groupJoinReply)); });
}

void Session::groupJoinReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_groupJoin(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to join group", ex);
    }
}

void Session::groupLeave() {
    guarded(this, [this] { sessionProxy->begin_groupLeave(replyTo(&Session::groupLeaveReply)); });
}

// Though there is no result to read, end_ must be called: it is what throws when the request has
// failed. With no catch, even a FailureException ends the session here.
void Session::groupLeaveReply(const Ice::AsyncResultPtr& result) { sessionProxy->end_groupLeave(result); }

void Session::groupChat(const std::string& text) {
    guarded(this, [&] { sessionProxy->begin_groupChat(text, replyTo(&Session::groupChatReply)); });
}

// Treated like groupLeaveReply: no message is shown for a refused line of chat, and a
// FailureException leaves the handler.
void Session::groupChatReply(const Ice::AsyncResultPtr& result) { sessionProxy->end_groupChat(result); }

void Session::groupSelectLevel(const std::string& levelId) {
    guarded(this, [&] { sessionProxy->begin_groupSelectLevel(levelId, replyTo(&Session::groupSelectLevelReply)); });
}

void Session::groupSelectLevelReply(const Ice::AsyncResultPtr& result) {
    try {
        // The chosen level is not stored in the session, so after a refusal there is nothing to
        // undo but only a message to show.
        sessionProxy->end_groupSelectLevel(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Level select failed", ex);
    }
}

void Session::groupSetPublic(bool isPublic) {
    guarded(this, [&] { sessionProxy->begin_groupSetPublic(isPublic, replyTo(&Session::groupSetPublicReply)); });
}

void Session::groupSetPublicReply(const Ice::AsyncResultPtr& result) {
    try {
        // As with the level, the session keeps no copy of the setting that would have to be set
        // back.
        sessionProxy->end_groupSetPublic(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Set public failed", ex);
    }
}

void Session::groupSetHardcore(bool hardcore) {
    guarded(this,
            [&] { sessionProxy->begin_groupSetHardcore(hardcore, replyTo(&Session::groupSetHardcoreReply)); });
}

void Session::groupSetHardcoreReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_groupSetHardcore(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Set hardcore failed", ex);
    }
}

void Session::acceptFriendRequest(const std::string& playerId) {
    guarded(this,
            [&] { sessionProxy->begin_acceptFriendRequest(playerId, replyTo(&Session::acceptFriendRequestReply)); });
}

void Session::acceptFriendRequestReply(const Ice::AsyncResultPtr& result) {
    try {
        // On success the list of requests is not fetched again here; a caller that needs a fresh
        // one has to call getFriendRequests.
        sessionProxy->end_acceptFriendRequest(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Accept friend request failed", ex);
    }
}

void Session::rejectFriendRequest(const std::string& playerId) {
    guarded(this,
            [&] { sessionProxy->begin_rejectFriendRequest(playerId, replyTo(&Session::rejectFriendRequestReply)); });
}

void Session::rejectFriendRequestReply(const Ice::AsyncResultPtr& result) {
    try {
        // Like accepting, this changes no list on the client's side.
        sessionProxy->end_rejectFriendRequest(result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Reject friend request failed", ex);
    }
}

void Session::block(const std::string& playerId, const std::string& displayName) {
    guarded(this, [&] { sessionProxy->begin_block(playerId, displayName, replyTo(&Session::blockReply)); });
}

void Session::blockReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_block(result);
    } catch (const GameContract::FailureException& ex) {
        // The blocked list stays as the friends menu shows it.
        ENG_LOG_ERROR(Session::logger(), "%s", ex);
        return;
    }
    // The list is fetched anew rather than edited, so the menu shows what the server holds. One
    // block thus takes two round trips: block, then getBlockedList.
    getBlockedList();
}

void Session::unblock(const std::string& playerId) {
    guarded(this, [&] { sessionProxy->begin_unblock(playerId, replyTo(&Session::unblockReply)); });
}

void Session::unblockReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_unblock(result);
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "%s", ex);
        // Leaves before the fetch below, since a refused unblock has not changed the server's
        // list.
        return;
    }
    getBlockedList();
}

void Session::getBlockedList() {
    guarded(this, [this] { sessionProxy->begin_getBlockedList(replyTo(&Session::getBlockedListReply)); });
}

void Session::getBlockedListReply(const Ice::AsyncResultPtr& result) {
    GameContract::PlayerIdentitySeq blocked;
    try {
        blocked = sessionProxy->end_getBlockedList(result);
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to get block list\n%s", ex);
        // The menu is not called, so it keeps the list it had instead of being given an empty one.
        return;
    }
    client->getMenu()->setBlockedPlayers(blocked);
}

void Session::friendChat(const std::string& friendId, const std::string& text) {
    guarded(this, [&] { sessionProxy->begin_friendChat(friendId, text, replyTo(&Session::friendChatReply)); });
}

void Session::friendChatReply(const Ice::AsyncResultPtr& result) {
    try {
        // Two kinds of refusal are told apart: one names a player and has a text for that chat
        // window, the other is only logged.
        sessionProxy->end_friendChat(result);
    } catch (const GameContract::FriendChatException& ex) {
        // Shown in that friend's chat window; the session goes on.
        if (FriendChatManager* chats = client->getMenu()->getFriendChatManager()) chats->showMessage(ex.playerId, ex.message);
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to chat with friend\n%s", ex);
    }
}

void Session::getActiveLevels() {
    guarded(this, [this] { sessionProxy->begin_getActiveLevels(replyTo(&Session::getActiveLevelsReply)); });
}

void Session::getActiveLevelsReply(const Ice::AsyncResultPtr& result) {
    GameContract::ActiveLevelSeq levels;
    try {
        levels = sessionProxy->end_getActiveLevels(result);
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to get active levels\n%s", ex);
        return;
    }
    // The levels matter only to the main menu; when there is none, the answer is dropped and not
    // kept for later.
    if (MainMenu* main = client->getMenu()->getMainMenu()) main->updateLevels(levels);
}

void Session::setAvatar(const std::string& avatarId) {
    // The field follows the sending: if begin_setAvatar throws, the assignment is skipped and the
    // avatar keeps its old value.
    guarded(this, [&] {
        sessionProxy->begin_setAvatar(avatarId, replyTo(&Session::setAvatarReply));
        // Kept whether or not the server accepts it.
        avatar = avatarId;
    });
}

void Session::setAvatarReply(const Ice::AsyncResultPtr& result) {
    try {
        sessionProxy->end_setAvatar(result);
    } catch (const GameContract::FailureException& ex) {
        // Logged only, with no message to the player and no return to the previous avatar.
        ENG_LOG_ERROR(Session::logger(), "Failed to set avatar\n%s", ex);
    }
}

} // namespace GameClient
