// The client's model of one logged-in game session. The client makes it once its session helper
// reports the connection and keeps it until the connection is gone.
//
// It holds the server's session proxy and the helper, makes the session-callback proxy "s" in the
// client's callback category, owns the current lobby and level, pings the lobby's server every 30
// seconds, ends a session idle for longer than "idleTimeout", and turns a network error, the
// server's logged-out notice and the loss of the connection into an orderly end with the right
// message. It sends every session request (SessionRequests.cpp) and the purchases and revivals
// (SessionPurchases.cpp); their replies come back to the member named after the operation with
// "Reply" appended.
//
// Main thread only: the window ticks it once per frame; replies, servants and its two local tasks
// run from the window's mainQueue.
//
// Ownership: the client holds the session, the session its lobby and level (they point back
// without counting), and every reply in flight holds the session counted, so that a reply still
// queued after the client dropped the session finds it alive.
#ifndef GAMECLIENT_CLIENT_SESSIONINSTANCE_H
#define GAMECLIENT_CLIENT_SESSIONINSTANCE_H

#include "client/LevelInstance.h"
#include "client/LocalRecordSync.h"
#include "client/NetworkStats.h"
#include "client/PurchaseCallbacks.h"
#include "client/SessionClient.h"
#include "contract/ObjectFactoryI.h"
#include "ui/ChatWindowModel.h"
#include "util/GameTask.h"

#include <eng/Handle>

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <Ice/AsyncResult.h>
#include <Ice/OutgoingAsync.h>

#include <string>

namespace eng {
class Logger;
}

namespace GameClient {

class Lobby;
class SessionHelper;

class Session : public virtual EngObject {
public:
    enum DisconnectReason { None, Inactive, LoggedInElsewhere, NetworkFailure };

    // Registers "s" and the servant locator of the client's callback category through the helper
    // and installs the object factory on its communicator. A null proxy, helper or configuration
    // throws (IceUtil::NullHandleException or eng::NullHandleException).
    Session(SessionClient* client, const std::string& userName, const eng::Handle<SessionHelper>& helper,
            const GameContract::SessionPrx& sessionProxy, const NetworkStatsPtr& networkStats);
    ~Session() override;

    // Once per frame: lobby countdown, lobby keep-alive, inactivity, the level.
    void tick(float dt);
    // Tears the level down at once and lets it go (client shutdown, a new login); a logout or
    // disconnection still waiting for the level's end is dropped.
    void destroy();
    // Ends the session on the player's or the program's request; with a level, once it is gone.
    void logout();
    // Leaves the current level (one must be held) and returns to the menus.
    void leaveLevel();
    // The server's notice that the account logged in elsewhere.
    void loggedOut();
    // Every Ice failure of a request ends here: the first reason sticks and the helper goes.
    void networkError(const IceUtil::Exception& ex);
    // The helper has lost the connection; with a level, once it is gone.
    void disconnected();

    // The session callback's lobby token: joins that lobby as a join reply does.
    void setLobbyFactory(const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& ticket);
    // The lobby observer's launch notice. A level still held is torn down before the new one
    // enters.
    void enterLevel(const GameContract::LevelFacadePrx& facade);
    // The lobby observer's initialize notice.
    void setLobbyLevel(const std::string& levelId);
    // The lobby's destroy request has completed.
    void leaveLobby();
    // The player leaves the results of a level: the lobby screen shows as soon as the lobby is there.
    void revealLobby();

    // Session requests (their replies: SessionRequests.cpp).
    void getFriendRequests();
    void getCharacterList();
    void getLevels();
    void getUnlockedRelics();
    void getCompletedGoals();
    void joinLobby(const std::string& lobbyId, bool reveal);
    void joinLevel(const std::string& levelId, bool isPublic, bool hardcore, const std::string& text);
    void joinPlayer(const std::string& playerId);
    void joinGame();
    void clearRejoinableLevel();
    void matchMake();
    void cancelMatchMake();
    void groupCreate(const std::string& levelId, bool isPublic, bool hardcore, const std::string& inviteeId,
                     const std::string& text);
    void groupInvite(const std::string& playerId, const std::string& displayName);
    void groupJoin(const std::string& groupId);
    void groupLeave();
    void groupChat(const std::string& text);
    void groupSelectLevel(const std::string& levelId);
    void groupSetPublic(bool isPublic);
    void groupSetHardcore(bool hardcore);
    void acceptFriendRequest(const std::string& playerId);
    void rejectFriendRequest(const std::string& playerId);
    void block(const std::string& playerId, const std::string& displayName);
    void unblock(const std::string& playerId);
    void getBlockedList();
    void friendChat(const std::string& friendId, const std::string& text);
    void getActiveLevels();
    void setAvatar(const std::string& avatarId);

    // Purchases and revival: one of each kind in flight (SessionPurchases.cpp).
    void purchase(const std::string& productId, const PurchaseCallbackPtr& callback);
    void purchaseCoins(const GameContract::CoinPurchase& pack, const PurchaseCoinsCallbackPtr& callback);
    void reviveCharacter(const std::string& heroId, const ReviveCallbackPtr& callback);

    // Replies; each runs once, from the reply of its request.
    void getFriendRequestsReply(const Ice::AsyncResultPtr& result);
    void getCharacterListReply(const Ice::AsyncResultPtr& result);
    void getLevelsReply(const Ice::AsyncResultPtr& result);
    void getUnlockedRelicsReply(const Ice::AsyncResultPtr& result);
    void getCompletedGoalsReply(const Ice::AsyncResultPtr& result);
    void joinLobbyReply(const Ice::AsyncResultPtr& result);
    void joinLevelReply(const Ice::AsyncResultPtr& result);
    void joinPlayerReply(const Ice::AsyncResultPtr& result);
    void joinGameReply(const Ice::AsyncResultPtr& result);
    void groupCreateReply(const Ice::AsyncResultPtr& result);
    void groupInviteReply(const Ice::AsyncResultPtr& result);
    void groupJoinReply(const Ice::AsyncResultPtr& result);
    void groupLeaveReply(const Ice::AsyncResultPtr& result);
    void groupChatReply(const Ice::AsyncResultPtr& result);
    void groupSelectLevelReply(const Ice::AsyncResultPtr& result);
    void groupSetPublicReply(const Ice::AsyncResultPtr& result);
    void groupSetHardcoreReply(const Ice::AsyncResultPtr& result);
    void acceptFriendRequestReply(const Ice::AsyncResultPtr& result);
    void rejectFriendRequestReply(const Ice::AsyncResultPtr& result);
    void blockReply(const Ice::AsyncResultPtr& result);
    void unblockReply(const Ice::AsyncResultPtr& result);
    void getBlockedListReply(const Ice::AsyncResultPtr& result);
    void friendChatReply(const Ice::AsyncResultPtr& result);
    void getActiveLevelsReply(const Ice::AsyncResultPtr& result);
    void setAvatarReply(const Ice::AsyncResultPtr& result);
    void purchaseReply(const Ice::AsyncResultPtr& result);
    void purchaseCoinsReply(const Ice::AsyncResultPtr& result);
    void reviveCharacterReply(const Ice::AsyncResultPtr& result);
    // The lobby's keep-alive ping, posted to the main queue like the replies above.
    void keepAlivePinged(const Ice::AsyncResultPtr& result);
    // The join flow; these two run where Ice completes them, without a trip through the queue
    // (the client's dispatcher delivers them on the main thread).
    void lobbyFactoryPinged(const Ice::AsyncResultPtr& result);
    void lobbyCreated(const Ice::AsyncResultPtr& result);

    SessionClient* getClient() const { return client; }
    const GameContract::SessionPrx& getSessionProxy() const { return sessionProxy; }
    const eng::Handle<SessionHelper>& getSessionHelper() const { return sessionHelper; }
    const GameContract::SessionCallbackPrx& getCallbackProxy() const { return callbackProxy; }
    const ObjectFactoryIPtr& getObjectFactory() const { return objectFactory; }
    const eng::Handle<Lobby>& getLobby() const { return lobby; }
    const LevelPtr& getLevel() const { return level; }
    const ChatWindowModelPtr& getChatModel() const { return chatModel; }
    const NetworkStatsPtr& getNetworkStats() const { return networkStats; }
    // Online, the player's record in the local folder, which the login reads and the server's
    // copy is stored over.
    LocalRecordSync& getLocalRecord() { return localRecord; }
    const std::string& getUserName() const { return userName; }
    const std::string& getAvatar() const { return avatar; }
    void setAvatarId(const std::string& id) { avatar = id; }
    const std::string& getLobbyLevel() const { return lobbyLevel; }
    const GameContract::LobbyFactoryPrx& getLobbyFactory() const { return lobbyFactory; }
    const Ice::ByteSeq& getLobbyTicket() const { return lobbyTicket; }
    const GameContract::LobbyPrx& getKeepAliveProxy() const { return keepAliveProxy; }
    DisconnectReason getDisconnectReason() const { return disconnectReason; }
    bool isLoggingOut() const { return loggingOut; }
    bool isReloading() const { return reloading; }
    void setReloading(bool value) { reloading = value; }
    bool isLeavingLevel() const { return leavingLevel; }
    bool isInLobby() const { return inLobby; }
    bool isRevealOnEntry() const { return revealOnEntry; }
    bool hasExtraCommands() const { return extraCommands; }
    void setExtraCommands(bool value) { extraCommands = value; }
    float getLobbyTimer() const { return lobbyTimer; }
    void setLobbyTimer(float seconds) { lobbyTimer = seconds; }
    float getIdleLimit() const { return idleLimit; }
    float getIdleTime() const { return idleTime; }
    // Any input that reaches the GUI, and the player's level requests.
    void resetIdleTime() { idleTime = 0.0f; }

    // The one logger of the session's source files.
    static const eng::Logger& logger();

protected:
    // For stand-ins that only hold a level: no connection, proxy or client behind them.
    Session();

    LevelPtr level;

private:
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The level's update answered false.
    void levelEnded();
    void destroyHelper();
    typedef void (Session::*ReplyHandler)(const Ice::AsyncResultPtr&);
    // The Ice callback of a new reply of this session bound to `handler`.
    Ice::CallbackPtr replyTo(ReplyHandler handler, bool postToMainThread = true);
    void connectLobbyFactory();
    // The lobby factory's and lobby's proxies go straight to the lobby's server, with its timeout.
    int levelTimeoutMilliseconds() const;
    // A FailureException of a request shown as the menu message "Error" / `message`.
    void failureMessage(const char* message, const GameContract::FailureException& ex);
    MainMenu* mainMenu() const;

    SessionClient* const client = nullptr;
    ObjectFactoryIPtr objectFactory{new ObjectFactoryI};
    GameContract::SessionPrx sessionProxy;
    eng::Handle<SessionHelper> sessionHelper;
    std::string userName;
    GameContract::SessionCallbackPrx callbackProxy;
    ChatWindowModelPtr chatModel;
    NetworkStatsPtr networkStats;
    LocalRecordSync localRecord;
    std::string avatar;
    DisconnectReason disconnectReason = None;
    bool loggingOut = false;
    bool reloading = false;
    bool leavingLevel = false;
    bool inLobby = false;
    bool revealOnEntry = false;
    bool extraCommands = false;
    float lobbyTimer = 0.0f;
    GameContract::LobbyPrx keepAliveProxy;
    float keepAliveTimer = 0.0f;
    eng::Handle<Lobby> lobby;
    std::string lobbyLevel;
    GameContract::LobbyFactoryPrx lobbyFactory;
    Ice::ByteSeq lobbyTicket;
    GameTaskPtr pendingTask;
    float idleLimit = 0.0f;
    float idleTime = 0.0f;
    PurchaseCoinsCallbackPtr coinsCallback;
    PurchaseCallbackPtr purchaseCallback;
    ReviveCallbackPtr reviveCallback;
};
typedef eng::Handle<Session> SessionPtr;

} // namespace GameClient

#endif
