// The servant of one logged-in player's session.
//
// The session manager builds one per login, registers it on the session-server instance's
// adapter and in the instance's session set, and reaps it once it has been idle too long. The
// session holds the player and account records, the client's callback, the callback bridge
// through which the level server reports lobby and level events, the player's level session
// while the player is in a lobby or level, and what it knows of the player's lobbies.
//
// Threads and locks: requests arrive on the adapter's dispatch threads, completions of the
// session's asynchronous calls on Ice client threads. Every operation that reads or changes
// the session's state takes the session mutex, which is recursive; the bridge's monitor is
// only ever taken inside it (session mutex, then bridge monitor), and another session's mutex
// is never taken while this one is held. No operation waits for another server while it
// holds the mutex: every call to the level server is asynchronous.
//
// Records are written at once whenever the session changes them; destroy writes nothing. A write
// that fails is the database connection's to retry, and the player is told through the instance's
// save notices, which the session's callback hears from its initialize to its destroy.
//
// A user has one live session: a newer login of the same user ends this one first
// (endForNewerLogin), since each session holds its own whole copy of the player and the account
// and writes that copy at every change. Once ended, by a newer login or by destroy, a session
// serves its client no more: a request still waiting for the mutex fails with
// ObjectNotExistException. Its level, though, lets go of the player on the level's own queue,
// and hands back the player's record and whatever it gives the player as it does (lives, coins):
// until the level session's end is answered, the session keeps its bridge and keeps and writes
// what the level hands it (awaitHandBack), and a login of its user waits for that before it reads
// the records. After that, or once such a login stopped waiting, the session changes and writes
// no record any more: what the level server or a completion hands it later is dropped. Its
// earlier writes stay, on disk or kept by the connection for a retry, and the connection keeps a
// kept record by reference: changing the ended session's copy would change what the retry writes.
#ifndef SESSIONSERVER_SESSION_SESSIONI_H
#define SESSIONSERVER_SESSION_SESSIONI_H

#include "database/Account.h"
#include "database/Player.h"
#include "session/SessionMetrics.h"

#include <eng/Clock>
#include <eng/Handle>

#include <GameContract/Session.h>
#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Connection.h>
#include <IceUtil/RecMutex.h>
#include <IceUtil/Time.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace SessionServer {

class SSInstance;
class SessionCallbackBridgeI;

class SessionI : public GameContract::Session {
public:
    // `connectionInfo` and `identitySet` may be null (a login without the router has no
    // identity set); `observer` may be null. `clock` measures activity for the reaper (the
    // monotonic clock unless a test passes its own).
    SessionI(const eng::Handle<SSInstance>& instance, const Ice::IPConnectionInfoPtr& connectionInfo,
             const Glacier2::IdentitySetPrx& identitySet, const Database::PlayerHandle& player,
             const Ice::ObjectPrx& self, const Metrics::SessionObserverPtr& observer,
             const Database::StringList& friends, const GameContract::PlayerIdentitySeq& friendRequests,
             const GameContract::PlayerIdentitySeq& friendInvites, const GameContract::PlayerIdentitySeq& blocked,
             const Database::StringList& blockedBy, const Database::AccountHandle& account,
             const eng::Handle<eng::Clock>& clock = eng::monotonicClock());
    ~SessionI() override;
    SessionI(const SessionI&) = delete;
    SessionI& operator=(const SessionI&) = delete;

    // GameContract::Session
    bool synchronize(const GameContract::IPadVariables&, GameContract::GameInfo&, GameContract::GameInfo&,
                     const Ice::Current&) override;
    void initialize_async(const GameContract::AMD_Session_initializePtr& cb, Ice::Int protocolVersion,
                          const GameContract::SessionCallbackPrx& callback, const std::string& userName, bool flag,
                          const GameContract::IPadVariables& variables, const GameContract::StringSeq& achievements,
                          const Ice::Current& current) override;
    void remoteInitialize_async(const GameContract::AMD_Session_remoteInitializePtr& cb, Ice::Int, const std::string&,
                                bool, const Ice::Current&) override;
    GameContract::ActivePlayerSeq getActivePlayers(const Ice::Current&) override;
    void getActiveLevels_async(const GameContract::AMD_Session_getActiveLevelsPtr& cb, const Ice::Current&) override;
    void clearRejoinableLevel(const Ice::Current&) override;
    void getCharacterList(GameContract::CharacterDescSeq& characters, Ice::Int& coins, const Ice::Current&) override;
    void getFriends_async(const GameContract::AMD_Session_getFriendsPtr& cb, const Ice::Current&) override;
    void setFriends_async(const GameContract::AMD_Session_setFriendsPtr& cb, const GameContract::StringSeq&,
                          const Ice::Current&) override;
    GameContract::PlayerIdentitySeq getFriendRequests(const Ice::Current&) override;
    void addFriend_async(const GameContract::AMD_Session_addFriendPtr& cb, const std::string&,
                         const Ice::Current&) override;
    void removeFriend(const std::string&, const Ice::Current&) override {}
    void acceptFriendRequest(const std::string&, const Ice::Current&) override {}
    void rejectFriendRequest(const std::string&, const Ice::Current&) override {}
    GameContract::PlayerIdentitySeq getBlockedList(const Ice::Current&) override;
    void block(const std::string&, const std::string&, const Ice::Current&) override {}
    void unblock(const std::string&, const Ice::Current&) override {}
    GameContract::StringSeq getUnlockedRelics(const Ice::Current&) override;
    GameContract::UnlockedLevels getLevels(const Ice::Current&) override;
    void getJoinableLevels_async(const GameContract::AMD_Session_getJoinableLevelsPtr& cb,
                                 const Ice::Current&) override;
    GameContract::CompletedGoals getCompletedGoals(const Ice::Current&) override;
    void createLobby_async(const GameContract::AMD_Session_createLobbyPtr& cb, const std::string& levelName,
                           bool production, bool isPublic, bool hardcore, const Ice::Current&) override;
    void joinLobby_async(const GameContract::AMD_Session_joinLobbyPtr& cb, const std::string& lobbyId,
                         const Ice::Current&) override;
    void joinLevel_async(const GameContract::AMD_Session_joinLevelPtr& cb, const std::string& levelName,
                         bool isPublic, bool hardcore, const std::string&, const Ice::Current&) override;
    void joinPlayer_async(const GameContract::AMD_Session_joinPlayerPtr& cb, const std::string&,
                          const Ice::Current&) override;
    void joinGame_async(const GameContract::AMD_Session_joinGamePtr& cb, const Ice::Current&) override;
    void groupCreate_async(const GameContract::AMD_Session_groupCreatePtr& cb, const std::string&, bool, bool,
                           const std::string&, const std::string&, const Ice::Current&) override;
    void groupInvite_async(const GameContract::AMD_Session_groupInvitePtr& cb, const std::string&,
                           const std::string&, const Ice::Current&) override;
    void groupJoin_async(const GameContract::AMD_Session_groupJoinPtr& cb, const std::string&,
                         const Ice::Current&) override;
    void groupLeave(const Ice::Current&) override {}
    void groupChat(const std::string&, const Ice::Current&) override {}
    void groupSelectLevel(const std::string&, const Ice::Current&) override {}
    void groupSetPublic(bool, const Ice::Current&) override {}
    void groupSetHardcore(bool, const Ice::Current&) override {}
    void submitSurveyResults(const GameContract::StringMap&, const Ice::Current&) override {}
    void submitCrashLogs(const GameContract::StringMap&, const Ice::Current&) override {}
    void globalChat(const std::string&, const Ice::Current&) override {}
    void friendChat_async(const GameContract::AMD_Session_friendChatPtr& cb, const std::string&, const std::string&,
                          const Ice::Current&) override;
    void setAvatar(const std::string&, const Ice::Current&) override {}
    void purchase_async(const GameContract::AMD_Session_purchasePtr& cb, const GameContract::IPadVariables&,
                        const std::string&, const Ice::Current&) override;
    void processPurchase(const GameContract::PurchaseResultPtr& result, bool tutorialCompleted,
                         const Ice::Current&) override;
    void purchaseCoins_async(const GameContract::AMD_Session_purchaseCoinsPtr& cb, const GameContract::CoinPurchase&,
                             const Ice::Current&) override;
    GameContract::IPadVariables resetGame(const Ice::Current&) override;
    void updatePlayer(const GameContract::IPadVariables& variables, const Ice::Current&) override;
    void clearRewardedCoins(const Ice::Current&) override;
    GameContract::IPadVariables getSyncVariables(const Ice::Current& = Ice::emptyCurrent) override;
    void reviveCharacter_async(const GameContract::AMD_Session_reviveCharacterPtr& cb,
                               const std::string& characterId, const Ice::Current&) override;
    void matchMake(const Ice::Current&) override {}
    void cancelMatchMake(const Ice::Current&) override {}
    void voip(const std::string&, const std::pair<const Ice::Byte*, const Ice::Byte*>&, const Ice::Current&) override {}

    // Glacier2::Session: takes the session, its callback forwarder and its bridge off their
    // adapters, ends the level session and leaves the instance's set. Writes no record.
    void destroy(const Ice::Current& current) override;
    // Ends the session for a newer login of its user, as destroy does (the servant leaves the
    // instance's adapter); `tellClient`: the session's client first hears loggedOut, sent to it
    // directly rather than through the forwarder that the end takes away. Does nothing once the
    // session has ended.
    void endForNewerLogin(bool tellClient);
    // Whether the session's client is served its callback on `connection` itself, under an
    // identity without a router's category: a login on that connection comes from the same
    // client, whose callback a notice for this session would reach under its new session.
    bool callsBackOn(const Ice::ConnectionPtr& connection) const;
    // Destroyed, or ended by a newer login.
    bool hasEnded() const;
    // Once ended: waits, until `until` at the latest, for the level session that the end let go of
    // to answer its end, by which the session holds what the level handed back. True when that
    // came (or there was nothing to wait for); otherwise the session stops keeping what its level
    // hands it, from now on. Takes the session mutex only once the wait is over.
    bool awaitHandBack(const std::chrono::steady_clock::time_point& until);
    // Ended, with its level's hand-back still awaited.
    bool isHandingBack() const;
    // The level session's end was answered (or failed): the hand-back is over.
    void handedBack();
    // The keep-alive: the only request that counts as activity.
    void ice_ping(const Ice::Current& current) const override;

    // The catalogue's upgrade costs.
    std::vector<Ice::Int> getUpgradeCostList() const;

    // Used by the session manager.
    std::string describe() const;
    // The player of this machine in local play, logged in without the router: the server's own
    // record holds the lives, so a revival spends one of them here (elsewhere only a device's
    // server revives).
    void setLocalPlay(bool local) { m_localPlay = local; }
    // The monotonic time at which the session manager's create began (by default the
    // construction); initialize logs its answer's distance from it.
    void setCreateStarted(const IceUtil::Time& monotonic) { m_createStarted = monotonic; }
    // What the player is told once, right after the answer of the session's first initialize:
    // the session callback's globalChat on GameContract::ServerNoticeChannel, which the client
    // shows in a message box. Empty: nothing.
    void setLoginNotice(const std::string& notice);
    IceUtil::Time getLastActivity() const;
    // The session's own proxy, made by the session manager.
    const Ice::ObjectPrx& getProxy() const { return m_self; }
    Database::PlayerHandle getPlayer() const;
    Database::AccountHandle getAccount() const { return m_account; }

    // Used by the callback bridge, the join steps and the completions of asynchronous calls.
    // False when the session has ended: the level session given is destroyed at once (its seat
    // kept for a rejoin, as the end keeps the one held), not held.
    bool setLevelSession(const GameServer::LevelSessionPrx& levelSession);
    GameServer::LevelSessionPrx getLevelSession() const;
    void rememberLobby(const std::string& lobbyId, const GameServer::LevelManagerPrx& levelManager);
    void enterLobby(const std::string& levelName, const std::string& lobbyId, const IceUtil::Time& startTime);
    void leaveLobby(const std::string& lobbyId, bool completed);
    // Marks the player in the current lobby's level; clears a pending reset.
    void setInLevel();
    // The current lobby's level started now (wall clock).
    void setLevelStarted();
    void storePlayerEncoding(const std::string& encoding);
    void adjustLives(int change);
    void addCoins(int amount);
    std::string getCurrentLobbyId() const;
    // Replaces the listed lobbies by the lobbies of the last listing.
    void setListedLobbies(std::map<std::string, GameServer::LevelManagerPrx>& lobbies);
    void pingFailed(const Ice::Exception& ex);

    // The join steps; each runs under the session mutex and only starts asynchronous calls.
    template <class Callback>
    void startCreate(const std::string& levelName, const Ice::StringSeq& players, bool production, bool isPublic,
                     bool hardcore, const Callback& cb);
    void startJoin(const GameServer::LevelManagerPrx& levelManager, const std::string& lobbyId,
                   const Ice::StringSeq& players, const GameContract::AMD_Session_joinLobbyPtr& cb);
    void startAccept(const GameServer::LevelManagerPrx& levelManager, const std::string& lobbyId,
                     const Ice::StringSeq& players, const GameContract::AMD_Session_joinLobbyPtr& cb);

    // Purchases: applied after the level session's copy of the record has come back.
    void applyPurchase(const GameContract::PurchaseResultPtr& result, bool tutorialCompleted);
    // Revives the stored character `id` for one life; answers the request.
    void reviveStoredCharacter(const GameContract::AMD_Session_reviveCharacterPtr& cb, const std::string& id);

    // The session's lobby state, for the bridge's and the tests' eyes.
    struct LobbyState {
        std::string lobbyId;
        std::string levelName;
        bool inLevel = false;
        bool levelStarted = false;
        IceUtil::Time levelStartTime;
        bool resetPending = false;
    };
    LobbyState getLobbyState() const;
    std::map<std::string, GameServer::LevelManagerPrx> getOfferedLobbies() const;
    std::map<std::string, GameServer::LevelManagerPrx> getListedLobbies() const;
    GameServer::SessionCallbackBridgePrx getBridgeProxy() const;
    GameContract::SessionCallbackPrx getCallback() const;

    // The revival's name rule: the id of variant ".01" of the character.
    static std::string revivalId(const std::string& characterId);

private:
    typedef IceUtil::RecMutex::Lock Lock;

    // When `condition` is false: logs, tells the observer, destroys the session and throws
    // Ice::ObjectNotExistException for the request. The caller holds the mutex.
    void checkContract(bool condition, const Ice::Current& current, const std::string& message);
    // The end of the session, by destroy or by a newer login: `adapter` and `id` name the
    // servant's registration (either may be null or empty). Caller holds the mutex.
    void end(const Ice::ObjectAdapterPtr& adapter, const Ice::Identity& id);
    // True, with a Debug line naming `what`, once the session has ended and its level's
    // hand-back is over: the caller changes nothing. Caller holds the mutex.
    bool endedBefore(const char* what) const;
    // Ends the hand-back: the bridge goes and nothing more is kept. False when it was over
    // already. Caller holds the mutex.
    bool closeHandBack();
    // Ice::ObjectNotExistException for a request that reached the session after its end (it was
    // dispatched before and waited for the mutex). Caller holds the mutex.
    void requireLive(const Ice::Current& current) const;
    // "level." + the greatest level unlocked by the restore snapshot, or "". Caller holds the mutex.
    std::string furthestLevel() const;
    // Caller holds the mutex.
    void resetProgress();
    bool saveAccount();
    bool savePlayer();
    void mergeOfflinePlayer(const std::string& document);
    void applyPurchases();
    // Takes the bridge and the callback forwarder off their adapters. Caller holds the mutex.
    void removeBridge();
    void removeForwarder(const Ice::ObjectAdapterPtr& adapter);
    GameContract::CharacterDescSeq characterList(Ice::Int& coins) const;
    GameContract::UnlockedLevels unlockedLevels() const;
    GameContract::StringSeq unlockedRelics() const;
    bool isIos() const;
    // Whether a purchase result names only what the catalogue sells; logs what it refuses.
    bool isSellable(const GameContract::PurchaseResultPtr& result) const;
    // The player's user id, for log lines.
    std::string who() const;

    const eng::Handle<SSInstance> m_instance;
    const Ice::IPConnectionInfoPtr m_connectionInfo;
    const Ice::ObjectPrx m_self;
    const Glacier2::IdentitySetPrx m_identitySet;
    const eng::Handle<eng::Clock> m_clock;
    const IceUtil::Time m_creationTime;
    // When the session manager began to create this session, on the monotonic clock: the start
    // of the login time that initialize reports with its answer.
    IceUtil::Time m_createStarted;
    const Metrics::SessionObserverPtr m_observer;

    mutable IceUtil::RecMutex m_mutex;
    const Database::StringList m_friends;
    const GameContract::PlayerIdentitySeq m_friendRequests;
    const GameContract::PlayerIdentitySeq m_friendInvites;
    const GameContract::PlayerIdentitySeq m_blocked;
    const Database::StringList m_blockedBy;
    Database::PlayerHandle m_player;
    const Database::AccountHandle m_account;
    GameServer::LevelSessionPrx m_levelSession;
    mutable IceUtil::Time m_lastActivity;
    GameContract::SessionCallbackPrx m_callback;
    // The adapter owns the bridge servant; this pointer is null once the session is destroyed.
    SessionCallbackBridgeI* m_bridge;
    GameServer::SessionCallbackBridgePrx m_bridgeProxy;
    // The identity of the callback forwarder on the adapter that served initialize.
    Ice::Identity m_forwarderId;
    Ice::ObjectAdapterPtr m_forwarderAdapter;
    // The client's own callback (one-way), past the forwarder: what tells it that a newer login
    // ended the session, since the forwarder goes with the end. With the forwarder, the
    // connection it calls back on.
    GameContract::SessionCallbackPrx m_clientCallback;
    Ice::ConnectionPtr m_callbackConnection;
    std::map<std::string, GameServer::LevelManagerPrx> m_offeredLobbies;
    LobbyState m_lobby;
    std::map<std::string, GameServer::LevelManagerPrx> m_listedLobbies;
    bool m_destroyed;
    // Between an end that let go of a level session and the answer of that level session's end
    // (or a login that stopped waiting for it). Under m_handBackMutex, which is taken inside the
    // session mutex, never around it.
    mutable std::mutex m_handBackMutex;
    std::condition_variable m_handBackOver;
    bool m_handingBack = false;
    bool m_localPlay = false;
    std::string m_loginNotice;
};

typedef IceUtil::Handle<SessionI> SessionIPtr;

} // namespace SessionServer

#endif
