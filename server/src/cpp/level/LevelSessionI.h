// One player's presence in one lobby of the level server: the player's record, the client's
// lobby connection and the proxies over it, and the GameServer::LevelSession servant through
// which the session service keeps it alive, reads and replaces the record, passes the blocked
// lists, revives characters and ends it.
//
// The lobby makes one when the player enters (level/LobbyI.h). The servant (a tie that only
// posts tasks) is served on the level-server instance's nameless adapter under a UUID, which is
// its only guard: it is never logged. The client presents its token to the lobby factory, whose
// task runs connect: the client's connection then reaches its lobby as "l" and, once launched,
// its level facade as "f", through the level manager's servant locator.
//
// Threads: everything but the construction runs on the level's task-queue thread; the session
// takes no lock of its own.
#ifndef LEVELSERVER_LEVEL_LEVELSESSIONI_H
#define LEVELSERVER_LEVEL_LEVELSESSIONI_H

#include "level/ManagedLobby.h"
#include "level/SessionBridge.h"
#include "server/ServantLocatorI.h"
#include "util/GameTaskQueue.h"

#include <eng/Handle>

#include <GameContract/Level.h>
#include <GameContract/Lobby.h>
#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Connection.h>
#include <Ice/Instrumentation.h>
#include <IceUtil/Time.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LevelServer {

class LSInstance;
class LevelI;
class LevelSessionImpl;
class LobbyImpl;

// The player's level facade as its level session uses it. The level facade
// (level/LevelFacadeI.h) implements it.
class SessionFacade : public virtual EngObject {
public:
    // The facade's servant, which the session binds as "f" on the player's connection.
    virtual Ice::ObjectPtr createServant() = 0;
    // Tears the facade down, once.
    virtual void destroyFacade() = 0;
    // The session service's keep-alive reached the session: the character's script "ping".
    virtual void ping() = 0;
    // The player's record shows the character alive again: the level revives it.
    virtual void reviveCharacter(const std::string& characterId) = 0;
    // The player no longer receives the level's updates (an update could not be delivered, or
    // the facade was torn down).
    virtual bool isSubscriptionLost() const = 0;
    // The client's level callback ("l" on its connection, one-way).
    virtual GameContract::LevelCallbackPrx getLevelCallback() const = 0;
};

// Makes a player's facade when the player is launched into the level.
class SessionFacadeFactory : public virtual EngObject {
public:
    virtual eng::Handle<SessionFacade> makeFacade(const eng::Handle<LSInstance>& instance,
                                                  const eng::Handle<LevelSessionImpl>& session,
                                                  const eng::Handle<LevelI>& level,
                                                  const eng::Handle<Database::Player>& player,
                                                  const Ice::ConnectionPtr& connection,
                                                  const eng::Handle<SessionBridge>& bridge) = 0;
};

// The answer to the session service's end of a level session, given once: by `give`, or, should
// every holder let go of it unanswered (a task dropped, a failure on the way), by the last one.
// The session service waits for it before a login of the player reads the records, and the
// server's stop waits for every dispatch: an end left unanswered would hold both.
class LevelSessionEndAnswer {
public:
    explicit LevelSessionEndAnswer(const GameServer::AMD_LevelSession_destroyPtr& callback);
    ~LevelSessionEndAnswer();
    LevelSessionEndAnswer(const LevelSessionEndAnswer&) = delete;
    LevelSessionEndAnswer& operator=(const LevelSessionEndAnswer&) = delete;

    // Answers the end, unless it was answered already. Never throws.
    void give();

private:
    std::mutex m_mutex;
    GameServer::AMD_LevelSession_destroyPtr m_callback;
};

class LevelSessionImpl : public PlayerSession {
public:
    // Serves the session's tie on the instance's nameless adapter and adds the record to the
    // database batch. `observer` may be null (no metrics); it is attached here. Logs nothing.
    LevelSessionImpl(const eng::Handle<LobbyImpl>& lobby, const eng::Handle<LSInstance>& instance,
                     const ServantLocatorIPtr& servantLocator, const eng::Handle<LevelI>& level,
                     const eng::Handle<GameTaskQueue>& queue, const Ice::ByteSeq& token, int refreshTimeoutSeconds,
                     const eng::Handle<Database::Player>& player, const GameServer::SessionCallbackBridgePrx& bridge,
                     const Ice::Instrumentation::ObserverPtr& observer);
    ~LevelSessionImpl() override;
    LevelSessionImpl(const LevelSessionImpl&) = delete;
    LevelSessionImpl& operator=(const LevelSessionImpl&) = delete;

    // PlayerSession: binds the client's connection, answers the lobby factory with the
    // connection's lobby proxy, sends the client the lobby's state and tells the session bridge.
    // A second connect, or one after the lobby closed: Ice::ObjectNotExistException.
    eng::Handle<GameTaskQueue> getTaskQueue() const override { return m_queue; }
    void connect(const GameContract::AMD_LobbyFactory_createPtr& callback,
                 const Ice::ConnectionPtr& connection) override;

    // Makes the player's facade (replacing an earlier one), binds it as "f" and sends the client
    // `launched`; the record is marked in level and the bridge told.
    void enterLevel();
    // The lobby's maintenance: true when the session must go (failed observer, not connected
    // within 30 s, no ping within the refresh timeout, lost level subscription). Reported to the
    // metrics observer.
    bool checkState(const IceUtil::Time& now);
    // The session service's keep-alive.
    void ping();
    // The servant's ping: nothing once the lobby closed or the session ended.
    void pinged(bool cancelled);
    // Ends the session once: the facade goes, the client is told, the level lets go of the
    // player and the bridge gets the record (leaveLevel). Without `keep` the record forgets
    // where the player was. The servants are withdrawn: the client's at once, the session
    // service's once the bridge has answered every call that changes the player's records, so
    // that the service's end, should it come after this one, still waits for them. A step that
    // fails is logged (Error) and the others still run: a member left half ended would stay in
    // its lobby, and its record would never reach the session service.
    void destroy(bool keep);
    // The session service's end of the session, as a task of the level's queue: destroy through
    // the lobby, answered once the session bridge has answered every call that changes the
    // player's records (SessionBridge.h). Answered on every path: a failure on the way is logged
    // once (Error) and the end is answered all the same.
    void requestEnd(bool cancelled, const std::shared_ptr<LevelSessionEndAnswer>& answer, bool keep);
    // The facade was destroyed by its client: the lobby drops the member without a rejoin place.
    void leave();
    // The lobby's maintenance dropped the level: the member has no facade until the next level.
    void dropFacade();
    // The level replaced at a checkpoint.
    void setCurrentLevel(const eng::Handle<LevelI>& level);

    // Tasks of the session's servant and of the lobby's "setLevel".
    void updateBlocked(bool cancelled, const Ice::StringSeq& first, const Ice::StringSeq& second);
    void reviveCharacter(bool cancelled, const GameServer::AMD_LevelSession_reviveCharacterPtr& callback,
                         const std::string& characterId);
    // Administrators only: every character's upgrades to `level` (at most 5).
    void setLevel(bool cancelled, int level);
    void getPlayerEncoding(bool cancelled, const GameServer::AMD_LevelSession_getPlayerEncodingPtr& callback);
    // The record takes the document through its parse, which keeps who the player is.
    void setPlayerEncoding(bool cancelled, const std::string& encoding);

    // A call on the client's lobby observer failed after it was sent.
    void observerCallFailed(bool cancelled, std::string what);

    // The client's lobby observer. Each call is skipped once a call failed or before connect;
    // a local failure is logged and marks the session failed.
    void initTimer(int seconds);
    // Skipped when the sender is in one of the player's blocked lists.
    void message(const std::string& senderId, const std::string& text);
    void infoChanged(const GameContract::PlayerInfo& info);
    void add(const GameContract::PlayerInfo& info);
    void remove(const std::string& playerId);
    // Straight to the observer: no failure flag is read or set.
    void voip(const std::string& senderId, const Ice::ByteSeq& data);

    bool isBlocked(const std::string& playerId) const;
    // The member as the others see it.
    GameContract::PlayerInfo getPlayerInfo() const;

    const eng::Handle<Database::Player>& getPlayer() const { return m_player; }
    std::string getUserId() const;
    std::string getUserName() const;
    // The record's id: the lobby's member key.
    std::string getRecordId() const;
    const eng::Handle<LobbyImpl>& getLobby() const { return m_lobby; }
    const GameServer::LevelSessionPrx& getProxy() const { return m_self; }
    const GameServer::SessionCallbackBridgePrx& getBridge() const { return m_bridge; }
    const eng::Handle<SessionBridge>& getSessionBridge() const { return m_sessionBridge; }
    const Ice::ByteSeq& getToken() const { return m_token; }
    const eng::Handle<SessionFacade>& getFacade() const { return m_facade; }
    bool isConnected() const { return m_connection != 0; }
    bool isDestroyed() const { return m_destroyed; }
    bool isFailed() const { return m_failed; }
    GameContract::LobbyPlayerState getState() const { return m_state; }
    void setState(GameContract::LobbyPlayerState state) { m_state = state; }
    // The facade's activation: a full open lobby starts its level once every member has it.
    bool isActivated() const { return m_activated; }
    void setActivated() { m_activated = true; }

private:
    // Logs a failed observer call and marks the session failed.
    void observerFailed(const std::string& what);
    // Sends one call to the client's lobby observer, unless an earlier call failed.
    template <class Send>
    void toObserver(const Send& send);
    void reportFailure(const std::string& reason);
    void withdrawServants();
    // Runs one step of the session's end; a failure is logged (Error, naming `what`) and swallowed.
    template <class Step>
    void endStep(const char* what, const Step& step);

    eng::Handle<LobbyImpl> m_lobby;
    eng::Handle<LSInstance> m_instance;
    ServantLocatorIPtr m_servantLocator;
    eng::Handle<LevelI> m_level;
    eng::Handle<GameTaskQueue> m_queue;
    Ice::ByteSeq m_token;
    IceUtil::Time m_refreshTimeout;
    eng::Handle<Database::Player> m_player;
    Ice::Identity m_selfId;
    GameServer::LevelSessionPrx m_self;
    Ice::Instrumentation::ObserverPtr m_metrics;
    Ice::ConnectionPtr m_connection;
    GameContract::LobbyPrx m_lobbyProxy;
    GameContract::LobbyObserverPrx m_observer;
    // Read by the lobby's description, which the level manager asks for from its own threads.
    std::atomic<GameContract::LobbyPlayerState> m_state;
    GameServer::SessionCallbackBridgePrx m_bridge;
    // The same bridge, for the calls that change the player's records.
    eng::Handle<SessionBridge> m_sessionBridge;
    IceUtil::Time m_lastPing;
    eng::Handle<SessionFacade> m_facade;
    bool m_failed;
    bool m_destroyed;
    bool m_activated;
    Ice::StringSeq m_blockListA;
    Ice::StringSeq m_blockListB;
};

} // namespace LevelServer

#endif
