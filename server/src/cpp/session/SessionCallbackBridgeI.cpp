/*
 * Turns the level server's calls into changes of one player's session and asynchronous calls on
 * the client's callback. The recorded lobby and the pending flag are shared under m_monitor:
 * setPending announces a lobby change, enterLobby records its result and wakes waiters, leaveLevel
 * forgets it, and getCurrentLevel answers from it. CallbackForwarder stands apart and relays raw
 * requests, with a ForwardedReply carrying each answer back.
 */
#include "session/SessionCallbackBridgeI.h"

#include <Ice/Ice.h>

namespace SessionServer {

SessionCallbackBridgeI::SessionCallbackBridgeI(const SessionIPtr& session,
                                               const GameContract::SessionCallbackPrx& callback,
                                               const IceUtil::Time& pendingWait)
    : m_session(session), m_callback(callback), m_pendingWait(pendingWait), m_pending(false) {}

GameServer::GroupPrx SessionCallbackBridgeI::getGroup(const Ice::Current&) { return GameServer::GroupPrx(); }

void SessionCallbackBridgeI::moveToLobby(const std::string& lobbyId, const GameServer::LevelManagerPrx& levelManager,
                                         const Ice::Current&) {
    // Without a level manager there is nothing to remember, but the client is still told to move.
    if (levelManager) m_session->rememberLobby(lobbyId, levelManager);
    if (m_callback) m_callback->begin_moveToLobby(lobbyId);
}

void SessionCallbackBridgeI::enterLobby(const std::string& lobbyId, const std::string& levelName,
                                        const GameServer::LevelManagerPrx& levelManager, Ice::Long startTime,
                                        const Ice::Current&) {
    // Copied out in a block of its own so that the lock is released before endRecordedLobby, which
    // takes the same monitor; IceUtil::Mutex is not recursive, so calling it with the lock held
    // would deadlock.
    bool recorded;
    {
        IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
        recorded = !m_lobbyId.empty();
    }
    if (recorded) endRecordedLobby();
    m_session->enterLobby(levelName, lobbyId, IceUtil::Time::seconds(startTime));

    // Recorded only after the session has entered, so a waiter woken here learns of a lobby the
    // session already knows. All fields change under one lock, so an answer never mixes two
    // lobbies.
    IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
    m_lobbyId = lobbyId;
    m_levelName = levelName;
    m_levelManager = levelManager;
    m_pending = false;
    m_monitor.notifyAll();
}

void SessionCallbackBridgeI::enterLevel(const Ice::Current&) { m_session->setInLevel(); }

void SessionCallbackBridgeI::startLevel(const Ice::Current&) { m_session->setLevelStarted(); }

void SessionCallbackBridgeI::endLevel(const std::string& nextLevel, const GameContract::LevelStatsPtr& stats,
                                      const GameContract::RewardInfoSeq& rewards,
                                      const GameContract::LevelGoals& goals, const Ice::Current&) {
    if (m_callback) m_callback->begin_endLevel(nextLevel, stats, rewards, goals);
}

void SessionCallbackBridgeI::leaveLevel(const std::string& lobbyId, const std::string& playerRecord, bool completed,
                                        const Ice::Current&) {
    bool recorded;
    {
        IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
        // Only the lobby recorded last is forgotten: if the player has already entered B, a late
        // leaveLevel for A leaves B recorded, though the session is still told that A was left.
        recorded = lobbyId == m_lobbyId;
    }
    if (recorded) endRecordedLobby();
    m_session->storePlayerEncoding(playerRecord);
    m_session->leaveLobby(lobbyId, completed);
    // Read last, after the record is stored and the lobby left, so that the client is sent the
    // values as they stand after both steps.
    const GameContract::IPadVariables variables = m_session->getSyncVariables();
    if (m_callback) m_callback->begin_synchronize(variables);
}

void SessionCallbackBridgeI::getCurrentLevel_async(const GameServer::AMD_SessionCallbackBridge_getCurrentLevelPtr& cb,
                                                   const Ice::Current&) {
    IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
    // timedWait gives up the monitor while it sleeps, which lets enterLobby take it and notify.
    // The wait ends on a notification or after m_pendingWait, 5 seconds by default.
    if (m_pending) {
        // One bounded wait: a lobby change in flight holds the level server up at most this long.
        m_monitor.timedWait(m_pendingWait);
        // Cleared after a timeout too: if a join never completes, the first call waits its full
        // time and the next one answers at once with whatever is recorded, possibly empty names
        // and a null manager.
        m_pending = false;
    }
    cb->ice_response(m_levelName, m_lobbyId, m_levelManager, GameServer::GroupPrx());
}

void SessionCallbackBridgeI::adjustLives(Ice::Int change, const Ice::Current&) { m_session->adjustLives(change); }

void SessionCallbackBridgeI::addCoins(Ice::Int coins, const Ice::Current&) { m_session->addCoins(coins); }

void SessionCallbackBridgeI::setPending() {
    IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
    m_pending = true;
}

// Takes the monitor itself, so the caller must not hold it. The pending flag stays as it is.
void SessionCallbackBridgeI::endRecordedLobby() {
    IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
    m_levelName.clear();
    m_lobbyId.clear();
    m_levelManager = 0;
    m_monitor.notifyAll();
}

namespace {

// Reference counted because the answer arrives after ice_invoke_async may have returned; the Ice
// callback object holds the handle until then.
class ForwardedReply : public IceUtil::Shared {
public:
    explicit ForwardedReply(const Ice::AMD_Object_ice_invokePtr& cb) : m_cb(cb) {}

    // A false `ok` means a user exception encoded in outParams; both pass on unchanged, so the
    // requester sees the client's own exception.
    void response(bool ok, const std::pair<const Ice::Byte*, const Ice::Byte*>& outParams) {
        m_cb->ice_response(ok, outParams);
    }
    void exception(const Ice::Exception& ex) { m_cb->ice_exception(ex); }

private:
    const Ice::AMD_Object_ice_invokePtr m_cb;
};

} // namespace

// Passes on the operation name, mode and encoded parameters without decoding them, so it needs no
// knowledge of the callback's interface.
void CallbackForwarder::ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb,
                                         const std::pair<const Ice::Byte*, const Ice::Byte*>& inParams,
                                         const Ice::Current& current) {
    const IceUtil::Handle<ForwardedReply> reply = new ForwardedReply(cb);
    // The request's context and facet stay behind: the client's callback has neither.
    m_target->begin_ice_invoke(current.operation, current.mode, inParams,
                               Ice::newCallback_Object_ice_invoke(reply, &ForwardedReply::response,
                                                                  &ForwardedReply::exception));
}

} // namespace SessionServer
