// The level server's way back to one player's session.
//
// One bridge per session, made by initialize and served on the session-server instance's
// adapter for server-internal objects (no endpoints: only the in-process level server reaches
// it). It keeps the session's lobby state up to date, records the lobby the player entered
// last for the level server's getCurrentLevel, and passes lobby moves, level ends and the
// synchronised values on to the client's callback. Party, invitation and friend events are
// dropped.
//
// The monitor guards only the pending flag and the recorded lobby. It is never held while the
// bridge calls into the session; the join steps take it while they hold the session mutex, so
// the order is always session mutex, then monitor.
//
// CallbackForwarder relays every request sent to it, unchanged, to the client's callback over
// the client's own connection: a client that logs in without the router serves its callback
// on the connection it opened, so the session reaches it through the forwarder.
#ifndef SESSIONSERVER_SESSION_SESSIONCALLBACKBRIDGEI_H
#define SESSIONSERVER_SESSION_SESSIONCALLBACKBRIDGEI_H

#include "session/SessionI.h"

#include <GameServer/Session.h>

#include <Ice/Object.h>
#include <IceUtil/Monitor.h>
#include <IceUtil/Mutex.h>

#include <string>

namespace SessionServer {

class SessionCallbackBridgeI : public GameServer::SessionCallbackBridge {
public:
    // `pendingWait` bounds how long getCurrentLevel waits for a lobby that is being entered.
    SessionCallbackBridgeI(const SessionIPtr& session, const GameContract::SessionCallbackPrx& callback,
                           const IceUtil::Time& pendingWait = IceUtil::Time::seconds(5));

    GameServer::GroupPrx getGroup(const Ice::Current&) override;
    void groupInvite(const GameContract::PlayerIdentity&, const Ice::StringSeq&, const GameServer::GroupPrx&,
                     const Ice::Current&) override {}
    void removeGroupInvite(const std::string&, const Ice::Current&) override {}
    void groupInit(const GameContract::GroupInfo&, const Ice::Current&) override {}
    void groupMessage(const std::string&, const std::string&, const Ice::Current&) override {}
    void groupAdd(const GameContract::GroupMember&, const Ice::Current&) override {}
    void groupRemove(const std::string&, const Ice::Current&) override {}
    void groupDestroyed(const std::string&, const Ice::Current&) override {}
    void groupEnterLobby(const std::string&, const GameServer::LevelManagerPrx&, const Ice::Current&) override {}
    void groupSelectLevel(const std::string&, const Ice::Current&) override {}
    void groupSetPublic(bool, const Ice::Current&) override {}
    void groupSetHardcore(bool, const Ice::Current&) override {}
    void groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void lobbyInvite(const GameContract::PlayerIdentity&, const std::string&, const std::string&,
                     const GameServer::LevelManagerPrx&, const Ice::Current&) override {}
    void removeLobbyInvite(const std::string&, const Ice::Current&) override {}
    void moveToLobby(const std::string& lobbyId, const GameServer::LevelManagerPrx& levelManager,
                     const Ice::Current&) override;
    void enterLobby(const std::string& lobbyId, const std::string& levelName,
                    const GameServer::LevelManagerPrx& levelManager, Ice::Long startTime,
                    const Ice::Current&) override;
    void enterLevel(const Ice::Current&) override;
    void startLevel(const Ice::Current&) override;
    void endLevel(const std::string& nextLevel, const GameContract::LevelStatsPtr& stats,
                  const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                  const Ice::Current&) override;
    void leaveLevel(const std::string& lobbyId, const std::string& playerRecord, bool completed,
                    const Ice::Current&) override;
    void getCurrentLevel_async(const GameServer::AMD_SessionCallbackBridge_getCurrentLevelPtr& cb,
                               const Ice::Current&) override;
    void friendRequest(const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void friendRequestResponse(bool, const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void friendRemoved(const std::string&, const Ice::Current&) override {}
    void friendChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override {}
    void setBlockedBy(const std::string&, bool, const Ice::Current&) override {}
    void adjustLives(Ice::Int change, const Ice::Current&) override;
    void addCoins(Ice::Int coins, const Ice::Current&) override;

    // A lobby creation or join has started; getCurrentLevel waits (once, bounded) for its lobby.
    void setPending();

private:
    // Forgets the recorded lobby and wakes every waiter.
    void endRecordedLobby();

    const SessionIPtr m_session;
    const GameContract::SessionCallbackPrx m_callback;
    const IceUtil::Time m_pendingWait;
    IceUtil::Monitor<IceUtil::Mutex> m_monitor;
    bool m_pending;
    std::string m_levelName;
    std::string m_lobbyId;
    GameServer::LevelManagerPrx m_levelManager;
};

typedef IceUtil::Handle<SessionCallbackBridgeI> SessionCallbackBridgeIPtr;

class CallbackForwarder : public Ice::BlobjectArrayAsync {
public:
    explicit CallbackForwarder(const Ice::ObjectPrx& target) : m_target(target) {}

    void ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb,
                          const std::pair<const Ice::Byte*, const Ice::Byte*>& inParams,
                          const Ice::Current& current) override;

private:
    const Ice::ObjectPrx m_target;
};

} // namespace SessionServer

#endif
