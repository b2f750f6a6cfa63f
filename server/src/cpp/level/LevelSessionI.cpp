/*
 * Runs one player's stay in a lobby and its level, from the client's connection to the handing
 * back of the player's record. Calls from the session service arrive at a servant, and late
 * failures of client calls on an Ice thread; both become tasks on the level's queue, because the
 * session's state has no lock of its own. connect has to come before enterLevel, checkState tells
 * when the session has failed, and destroy takes things down in a fixed order. The answer to an
 * end request waits until the calls under way on the session bridge are settled.
 */
#include "level/LevelSessionI.h"

#include "database/DatabaseBatch.h"
#include "database/Player.h"
#include "level/LobbyI.h"
#include "level/LobbyLog.h"
#include "scripting/LevelI.h"
#include "server/LSInstance.h"

#include <eng/Format>

#include <Ice/LocalException.h>
#include <Ice/ObjectAdapter.h>
#include <IceUtil/UUID.h>

#include <algorithm>

namespace LevelServer {

namespace {

// Longest wait for a client to present its token.
const IceUtil::Time CONNECT_TIMEOUT = IceUtil::Time::seconds(30);

Ice::Identity identity(const std::string& name) {
    Ice::Identity id;
    id.name = name;
    return id;
}

void logOutput(const std::string& message) {
    lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__, message);
}

// The session's servant for the session service: every request becomes one task on the level's
// queue.
class LevelSessionTie : public GameServer::LevelSession {
public:
    LevelSessionTie(const eng::Handle<GameTaskQueue>& queue, const eng::Handle<LobbyImpl>& lobby,
                    const eng::Handle<LevelSessionImpl>& session)
        : m_queue(queue), m_lobby(lobby), m_session(session) {}

    // The rejoin flag travels on as the keep argument of requestEnd and destroy. The answer object
    // is shared between the task and the catch block, so the caller is answered whether or not the
    // queue accepts the task.
    void destroy_async(const GameServer::AMD_LevelSession_destroyPtr& cb, bool rejoin, const Ice::Current&) override {
        const std::shared_ptr<LevelSessionEndAnswer> answer = std::make_shared<LevelSessionEndAnswer>(cb);
        try {
            m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::requestEnd, answer, rejoin));
        } catch (const IceUtil::Exception&) {
            // The queue is gone, and the level with it: nothing is left to let go of.
            answer->give();
        }
    }
    void getPlayerEncoding_async(const GameServer::AMD_LevelSession_getPlayerEncodingPtr& cb,
                                 const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::getPlayerEncoding, cb));
    }
    void setPlayerEncoding(const std::string& encoding, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::setPlayerEncoding, encoding));
    }
    void updateBlocked(const Ice::StringSeq& first, const Ice::StringSeq& second, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::updateBlocked, first, second));
    }
    void reviveCharacter_async(const GameServer::AMD_LevelSession_reviveCharacterPtr& cb,
                               const std::string& characterId, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::reviveCharacter, cb, characterId));
    }
    // The session service's keep-alive is a plain ping of this object.
    void ice_ping(const Ice::Current&) const override {
        // An exception from the queue is not caught here, so it goes back through Ice and the ping
        // fails for its sender.
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::pinged));
    }

private:
    eng::Handle<GameTaskQueue> m_queue;
    eng::Handle<LobbyImpl> m_lobby;
    // Keeps the session alive for as long as the adapter holds this servant, so a request can't
    // meet a deleted session.
    eng::Handle<LevelSessionImpl> m_session;
};

// Hears of observer calls that failed after they were sent, on an Ice thread, and hands the
// failure to the session's queue.
class ObserverFailure : public IceUtil::Shared {
public:
    ObserverFailure(const eng::Handle<GameTaskQueue>& queue, const eng::Handle<LevelSessionImpl>& session)
        : m_queue(queue), m_session(session) {}

    // The exception belongs to Ice and is gone once this returns, so its text is copied into the
    // task. Session state is left alone here, since this is not the queue's thread.
    void exception(const Ice::Exception& e) {
        try {
            m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::observerCallFailed, std::string(e.what())));
        } catch (const IceUtil::Exception&) {
            // The queue is gone, and the session with it.
        }
    }

private:
    eng::Handle<GameTaskQueue> m_queue;
    eng::Handle<LevelSessionImpl> m_session;
};
typedef IceUtil::Handle<ObserverFailure> ObserverFailurePtr;

// The character's skin and upgrades as the others see them: the last entry of that id.
void describeCharacter(const std::vector<Database::PlayerCharacter>& characters, const std::string& id,
                       std::string& skin, int& health, int& attack) {
    // Reset first, so an id without an entry yields an empty skin and zero upgrades instead of the
    // caller's old values. The loop has no break, which is what lets the last of several equal ids
    // win.
    skin.clear();
    health = 0;
    attack = 0;
    for (const Database::PlayerCharacter& character : characters) {
        if (character.sgoId != id)
            continue;
        skin = character.skin;
        health = character.healthUpgrade;
        attack = character.attackUpgrade;
    }
}

} // namespace

LevelSessionImpl::LevelSessionImpl(const eng::Handle<LobbyImpl>& lobby, const eng::Handle<LSInstance>& instance,
                                   const ServantLocatorIPtr& servantLocator, const eng::Handle<LevelI>& level,
                                   const eng::Handle<GameTaskQueue>& queue, const Ice::ByteSeq& token,
                                   int refreshTimeoutSeconds, const eng::Handle<Database::Player>& player,
                                   const GameServer::SessionCallbackBridgePrx& bridge,
                                   const Ice::Instrumentation::ObserverPtr& observer)
    : m_lobby(lobby), m_instance(instance), m_servantLocator(servantLocator), m_level(level), m_queue(queue),
      m_token(token), m_refreshTimeout(IceUtil::Time::seconds(refreshTimeoutSeconds)), m_player(player),
      m_metrics(observer), m_state(GameContract::LobbyPlayerStateInLobby), m_bridge(bridge),
      m_sessionBridge(new SessionBridge(bridge)), m_failed(false),
      m_destroyed(false), m_activated(false) {
    // Starts the wait for the client: until the first ping, checkState measures its time limits
    // from this moment.
    m_lastPing = m_queue->clock()->now();
    // The session service reaches the session in the process only: the nameless adapter has no
    // endpoints, and the UUID is the proxy's only guard.
    m_selfId.name = IceUtil::generateUUID();
    const Ice::ObjectAdapterPtr& adapter = m_instance->getPrivateAdapter();
    // The servant holds a handle to this session, so from here on the adapter keeps the session
    // alive until withdrawServants has the servant removed.
    adapter->add(new LevelSessionTie(m_queue, m_lobby, this), m_selfId);
    m_self = GameServer::LevelSessionPrx::uncheckedCast(adapter->createDirectProxy(m_selfId));
    // From now on the batch may write this player's record, so destroy has to take it out again. A
    // server without a batch returns null here.
    if (m_instance->getDatabaseBatch())
        m_instance->getDatabaseBatch()->add(m_player);
    if (m_metrics)
        m_metrics->attach();
}

LevelSessionEndAnswer::LevelSessionEndAnswer(const GameServer::AMD_LevelSession_destroyPtr& callback)
    : m_callback(callback) {}

// Covers an answer whose holders were dropped before giving it, such as a task that never ran: the
// session service still gets its response when the last holder lets go.
LevelSessionEndAnswer::~LevelSessionEndAnswer() { give(); }

// Answers at most once, however often and from whichever thread it is called. The swap under the
// lock leaves m_callback null, so a second caller finds nothing to send, and the response itself
// goes out after the lock is released.
void LevelSessionEndAnswer::give() {
    GameServer::AMD_LevelSession_destroyPtr callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback.swap(m_callback);
    }
    if (!callback)
        return;
    try {
        callback->ice_response();
    } catch (const std::exception& e) {
        // The session service is gone (the server stops): nobody waits for the answer any more.
        ENG_LOG_DEBUG(lobbyLogger, "the end of a level session could not be answered: %s", e.what());
    }
}

LevelSessionImpl::~LevelSessionImpl() {}

std::string LevelSessionImpl::getUserId() const { return m_player->getUserId(); }

std::string LevelSessionImpl::getUserName() const { return m_player->getUserName(); }

std::string LevelSessionImpl::getRecordId() const { return m_player->getId(); }

// Only swaps the handle: the previous level is not told, and a later enterLevel or destroy acts on
// the new one.
void LevelSessionImpl::setCurrentLevel(const eng::Handle<LevelI>& level) { m_level = level; }

GameContract::PlayerInfo LevelSessionImpl::getPlayerInfo() const {
    GameContract::PlayerInfo info;
    info.userId = m_player->getUserId();
    info.userName = m_player->getUserName();
    // What the others see of a member must not fail with one unreadable member of its record:
    // the broadcasts and the lobby's description would stop there for everybody.
    std::vector<Database::PlayerCharacter> characters;
    try {
        characters = m_player->getCharacters();
    } catch (const std::exception& e) {
        ENG_LOG_DEBUG(lobbyLogger, "%s: unreadable characters of playerId=`%s': %s", m_lobby->getLobbyId(),
                      info.userId, e.what());
    }
    // When the characters could not be read, the ids are still filled in, while the skins stay
    // empty and the upgrades 0.
    info.characterId = m_player->getLastCharacterId();
    describeCharacter(characters, info.characterId, info.skin, info.healthUpgrade, info.attackUpgrade);
    info.alternateCharacterId = m_player->getLastAlternativeCharacterId();
    describeCharacter(characters, info.alternateCharacterId, info.alternateSkin, info.alternateHealthUpgrade,
                      info.alternateAttackUpgrade);
    info.state = m_state;
    const Database::StringList relics = m_player->getRelics();
    info.relics.assign(relics.begin(), relics.end());
    return info;
}

// Common path of most client calls. It hands send a new failure callback, and both kinds of
// failure end in observerFailed: one thrown while sending directly, one reported later through the
// queue. Once m_failed is set nothing more is sent this way, and nothing here resets it.
template <class Send>
void LevelSessionImpl::toObserver(const Send& send) {
    if (m_failed || !m_observer)
        return;
    try {
        send(new ObserverFailure(m_queue, this));
    } catch (const Ice::LocalException& e) {
        observerFailed(e.what());
    }
}

// Binds the client's connection to the session and answers with the lobby proxy. It works once per
// session: a second connect is refused even over another connection, and the first one stays in
// place.
void LevelSessionImpl::connect(const GameContract::AMD_LobbyFactory_createPtr& callback,
                               const Ice::ConnectionPtr& connection) {
    const std::string& lobbyId = m_lobby->getLobbyId();
    if (m_connection) {
        ENG_LOG_ERROR(lobbyLogger, "%s: connect called for connected playerId=`%s'", lobbyId, getUserId());
        callback->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }
    // The lobby may have closed or the session ended while the client was on its way; to the
    // client both look like a session that doesn't exist.
    if (m_lobby->isClosed() || m_destroyed || !connection) {
        callback->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }

    Ice::ConnectionInfoPtr info = connection->getInfo();
    Ice::IPConnectionInfoPtr ip = Ice::IPConnectionInfoPtr::dynamicCast(info);
    // Secure and WebSocket connections wrap the IP details in one or more outer layers, so the
    // loop follows underlying until it finds them. If it runs out of layers, ip stays null and
    // just the log entry is skipped.
    while (info && !ip) {
        info = info->underlying;
        ip = Ice::IPConnectionInfoPtr::dynamicCast(info);
    }
    if (ip)
        logOutput(eng::formatString(
            "%s: connected to level server\n    remote host = %s, port = %d\n    local host = %s, port = %d",
            getUserId(), ip->remoteAddress, ip->remotePort, ip->localAddress, ip->localPort));
    ENG_LOG_DEBUG(lobbyLogger, "%s: connect playerId=`%s'", lobbyId, getUserId());

    // From here checkState applies the refresh timeout instead of the connect timeout.
    m_connection = connection;
    // The proxy is made from the client's own connection, so calls travel back over it and the
    // client needs no endpoint of its own. Being oneway, they bring no reply, and a failure
    // callback hears of sending problems only.
    m_observer = GameContract::LobbyObserverPrx::uncheckedCast(
        connection->createProxy(identity(GameContract::LobbyObserverName))->ice_oneway());
    // Servants are registered per connection under fixed names, so clients can share one proxy
    // identity and still reach their own servant. This comes before the response, because the
    // client may call the lobby as soon as it has the proxy.
    m_servantLocator->add(connection, GameContract::LobbyName, m_lobby->createServant(this));
    m_lobbyProxy = GameContract::LobbyPrx::uncheckedCast(
        m_instance->getExternalLevelAdapter()->createProxy(identity(GameContract::LobbyName)));
    callback->ice_response(m_lobbyProxy);

    // The connect call is already answered, so a failure here can't be returned to the client; it
    // sets m_failed and checkState reports it. The catch is wider than the one in toObserver.
    try {
        const ObserverFailurePtr failure = new ObserverFailure(m_queue, this);
        m_observer->begin_initialize(m_lobby->getInfo(), GameContract::newCallback_LobbyObserver_initialize(
                                                              failure, &ObserverFailure::exception));
    } catch (const IceUtil::Exception& e) {
        ENG_LOG_DEBUG(lobbyLogger, "%s: error calling initialize playerId=`%s'\n%s", lobbyId, getUserId(), e.what());
        m_failed = true;
    }
    // The bridge may be null. A failure here is logged without setting m_failed, since the
    // client's own connection is not affected by it.
    try {
        if (m_bridge)
            m_bridge->begin_enterLobby(lobbyId, m_lobby->getLevelName(), m_instance->getLevelManagerProxy(),
                                       m_lobby->getStartTimeSeconds());
    } catch (const IceUtil::Exception& e) {
        ENG_LOG_DEBUG(lobbyLogger, "%s: error calling on the session bridge\n%s", lobbyId, e.what());
    }
}

// Launches the connected client into the current level. It can run again for a further level, in
// which case the new facade takes the place of the old one.
void LevelSessionImpl::enterLevel() {
    // A member whose client never connected has nowhere to be launched to.
    if (!m_connection || !m_level)
        return;
    const eng::Handle<SessionFacadeFactory>& facades = m_lobby->getFacadeFactory();
    if (!facades) {
        ENG_LOG_ERROR(lobbyLogger, "%s: no level facades for playerId=`%s'", m_lobby->getLobbyId(), getUserId());
        return;
    }
    // Made before the old facade is destroyed, so if this throws the session still has its working
    // facade.
    const eng::Handle<SessionFacade> facade =
        facades->makeFacade(m_instance, this, m_level, m_player, m_connection, m_sessionBridge);
    if (m_facade)
        m_facade->destroyFacade();
    m_facade = facade;
    const GameContract::LevelFacadePrx facadeProxy = GameContract::LevelFacadePrx::uncheckedCast(
        m_instance->getExternalLevelAdapter()->createProxy(identity(GameContract::LevelFacadeName)));
    // Has to precede the launched call, after which the client may use the facade proxy at once.
    m_servantLocator->add(m_connection, GameContract::LevelFacadeName, facade->createServant());
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_launched(
            facadeProxy, GameContract::newCallback_LobbyObserver_launched(failure, &ObserverFailure::exception));
    });
    // Reached even if launched could not be sent: toObserver has then marked the session as
    // failed, and checkState will say so.
    m_player->setInLevel();
    if (m_bridge)
        m_bridge->begin_enterLevel();
}

// Returns true when the session should be ended; it ends nothing itself. Both time limits count
// from the last ping and the comparison is strict: with no connection and a last ping at second
// 100, second 130 still passes and anything later fails.
bool LevelSessionImpl::checkState(const IceUtil::Time& now) {
    // No report is made here, because the failure was logged when the flag was set.
    if (m_failed)
        return true;
    if (!m_connection) {
        if (now - m_lastPing > CONNECT_TIMEOUT) {
            reportFailure("level session not connected after 30 seconds");
            return true;
        }
    } else if (now - m_lastPing > m_refreshTimeout) {
        reportFailure("level session refresh timeout");
        return true;
    } else if (m_facade && m_facade->isSubscriptionLost()) {
        reportFailure("level session facade check state failed");
        return true;
    }
    return false;
}

// Records the reason without setting m_failed, so calling checkState again before the session ends
// reports the same reason again.
void LevelSessionImpl::reportFailure(const std::string& reason) {
    if (m_metrics)
        m_metrics->failed(reason);
    logOutput(getUserId() + ": " + reason);
}

// Moves the start of both timeouts to now and passes the sign of life on to the facade. An ended
// session ignores it, so a late ping can't touch a facade or clock that no longer matters.
void LevelSessionImpl::ping() {
    if (m_destroyed)
        return;
    ENG_LOG_DEBUG(lobbyLogger, "%s: ping: playerId=`%s'", m_lobby->getLobbyId(), getUserId());
    m_lastPing = m_queue->clock()->now();
    if (m_facade)
        m_facade->ping();
}

// Queue entry for the keep-alive. A cancelled task or a closed lobby must not count as a sign of
// life.
void LevelSessionImpl::pinged(bool cancelled) {
    if (cancelled || m_lobby->isClosed() || m_destroyed)
        return;
    ping();
}

// Runs one step of destroy and swallows whatever it throws, including things not derived from
// std::exception, so that one failing step can't keep the later ones from running.
template <class Step>
void LevelSessionImpl::endStep(const char* what, const Step& step) {
    try {
        step();
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(lobbyLogger, "%s: %s failed as the session of playerId=`%s' ended: %s", m_lobby->getLobbyId(),
                      what, getUserId(), e.what());
    } catch (...) {
        ENG_LOG_ERROR(lobbyLogger, "%s: %s failed as the session of playerId=`%s' ended", m_lobby->getLobbyId(), what,
                      getUserId());
    }
}

// Ends the session once; with keep set, the player's stored place in the level is left for a
// return. The order matters: the place is cleared and the level left before the record is turned
// into JSON, so what the session service receives contains both changes.
void LevelSessionImpl::destroy(bool keep) {
    if (m_destroyed)
        return;
    // Set before any step runs, so a step that calls back into destroy returns at once, and pings
    // or observer failures still queued are ignored.
    m_destroyed = true;
    const std::string lobbyId = m_lobby->getLobbyId();
    ENG_LOG_DEBUG(lobbyLogger, "%s: destroy session playerId=`%s'", lobbyId, getUserId());
    if (m_facade) {
        // The member is cleared before the teardown, so code called back from destroyFacade finds
        // no facade and can't destroy it twice. The local handle keeps it alive meanwhile. The
        // metrics below are handled the same way.
        const eng::Handle<SessionFacade> facade = m_facade;
        m_facade = nullptr;
        endStep("the level facade's teardown", [&] { facade->destroyFacade(); });
    }
    if (m_metrics) {
        const Ice::Instrumentation::ObserverPtr metrics = m_metrics;
        m_metrics = nullptr;
        endStep("the metrics' detach", [&] { metrics->detach(); });
    }
    // Sent directly instead of through toObserver, so the client is told even when an earlier call
    // has set m_failed. No failure callback is passed, as nothing would act on it any more.
    if (m_observer) {
        try {
            m_observer->begin_destroyed();
        } catch (const Ice::LocalException& e) {
            ENG_LOG_DEBUG(lobbyLogger, "error calling destroyed. playerId='%s'. exception\n%s", getUserId(), e.what());
        }
    }
    if (!keep)
        endStep("forgetting the player's place",
                [&] { m_player->setCurrentLevel("", "", GameServer::LevelManagerPrx()); });
    if (m_level) {
        // Failing here does not stop the hand-back below, because each has its own endStep.
        endStep("the level's leave", [&] { m_level->leave(m_player, keep); });
        // Whatever the level did, the session service gets the record as it stands.
        if (m_bridge)
            endStep("handing the record back", [&] {
                m_sessionBridge->leaveLevel(lobbyId, m_player->toJSON(), m_level->isEnding());
            });
    }
    // The level takes out the records of the players in it; a player who never got that far
    // must not stay in the batch, where a later write of this copy could overwrite the record
    // of the player's next session.
    if (m_instance->getDatabaseBatch())
        endStep("leaving the database batch", [&] {
            m_instance->getDatabaseBatch()->remove(std::vector<eng::Handle<Database::Object> >(1, m_player), nullptr);
        });
    withdrawServants();
}

// Lets the lobby carry out the end and then arranges the answer. Exceptions are caught so that the
// code still reaches whenSettled; whenSettled returns false when the answer has to wait.
void LevelSessionImpl::requestEnd(bool cancelled, const std::shared_ptr<LevelSessionEndAnswer>& answer, bool keep) {
    try {
        m_lobby->requestDestroy(cancelled, this, keep);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(lobbyLogger, "%s: the end of the session of playerId=`%s' failed: %s", m_lobby->getLobbyId(),
                      getUserId(), e.what());
    } catch (...) {
        ENG_LOG_ERROR(lobbyLogger, "%s: the end of the session of playerId=`%s' failed", m_lobby->getLobbyId(),
                      getUserId());
    }
    // Once the session service has what the level sent it for this player, the end is answered:
    // whoever waits for it reads the player's records after it.
    if (!m_sessionBridge->whenSettled([answer] { answer->give(); }))
        ENG_LOG_DEBUG(lobbyLogger, "%s: the end of the session of playerId=`%s' is answered once the session service "
                      "has answered the level's calls under way", m_lobby->getLobbyId(), getUserId());
}

void LevelSessionImpl::withdrawServants() {
    const Ice::ObjectAdapterPtr adapter = m_instance->getPrivateAdapter();
    // A session whose client never connected has nothing in the locator. NotRegisteredException is
    // ignored because a missing servant is already the wanted result.
    try {
        if (m_connection)
            m_servantLocator->remove(m_connection);
    } catch (const Ice::ObjectAdapterDeactivatedException&) {
        // The server is shutting down: its adapters let go of every servant.
    } catch (const Ice::NotRegisteredException&) {
    }
    // The session service may end this session after the level did (QUIT LEVEL, the lobby's
    // maintenance), while calls that change the player's records are still on their way to it. An
    // end that found no servant would be taken for one with nothing left to hand back, and those
    // calls would reach an ended session: so the servant stays until they are answered, and the
    // end that comes meanwhile is answered after them.
    const Ice::Identity id = m_selfId;
    // The lambda may run long after this call, so it holds copies of the adapter and the identity
    // and does not depend on this.
    m_sessionBridge->whenSettled([adapter, id] {
        try {
            adapter->remove(id);
        } catch (const Ice::LocalException&) {
            // Deactivated (the server is shutting down) or gone already.
        }
    });
}

// Drops the facade without calling destroyFacade, unlike dropFacade, so a destroy that follows
// finds no facade to tear down. The false tells the lobby not to keep the player's place.
void LevelSessionImpl::leave() {
    m_facade = nullptr;
    m_lobby->sessionDestroyed(this, false);
}

// Ends the facade while the session and its connection stay, so enterLevel can give the player a
// new one later.
void LevelSessionImpl::dropFacade() {
    if (!m_facade)
        return;
    m_facade->destroyFacade();
    m_facade = nullptr;
}

// Both lists are replaced as a whole, so an id missing from the new lists is no longer blocked.
void LevelSessionImpl::updateBlocked(bool, const Ice::StringSeq& first, const Ice::StringSeq& second) {
    m_blockListA = first;
    m_blockListB = second;
}

// Being on either list is enough, and ids have to match exactly.
bool LevelSessionImpl::isBlocked(const std::string& playerId) const {
    return std::find(m_blockListA.begin(), m_blockListA.end(), playerId) != m_blockListA.end() ||
           std::find(m_blockListB.begin(), m_blockListB.end(), playerId) != m_blockListB.end();
}

// Works on a copy of the character list, then stores it and tells the facade. The answer carries
// the player's record only if a dead character was found; an unknown id is treated like a living
// one and logged.
void LevelSessionImpl::reviveCharacter(bool, const GameServer::AMD_LevelSession_reviveCharacterPtr& callback,
                                       const std::string& characterId) {
    try {
        std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
        auto found = std::find_if(characters.begin(), characters.end(),
                                  [&characterId](const Database::PlayerCharacter& c) { return c.sgoId == characterId; });
        bool revived = false;
        if (found != characters.end() && found->dead) {
            found->dead = false;
            revived = true;
        } else {
            logOutput(eng::formatString("%s: Attempt to revive a live character: %s", getUserId(), quoted(characterId)));
        }
        // Stored before toJSON is called below, so the record in the answer already shows the
        // character alive.
        m_player->setCharacters(characters);
        if (m_facade)
            m_facade->reviveCharacter(characterId);
        callback->ice_response(revived ? m_player->toJSON() : std::string());
    } catch (const std::exception& e) {
        // The session service waits for the answer.
        ENG_LOG_ERROR(lobbyLogger, "%s: revive failed for playerId=`%s': %s", m_lobby->getLobbyId(), getUserId(),
                      e.what());
        callback->ice_exception(e);
    }
}

// Gives all of an admin's characters the same health and attack upgrade; other players' requests
// are silently ignored.
void LevelSessionImpl::setLevel(bool, int level) {
    if (!m_player->isAdmin())
        return;
    // Out-of-range input is clamped, not refused: -3 becomes 0, and anything above MAX_STAT_LEVEL
    // becomes that maximum.
    const int n = std::max(0, std::min(level, MAX_STAT_LEVEL));
    std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
    for (Database::PlayerCharacter& character : characters) {
        character.healthUpgrade = n;
        character.attackUpgrade = n;
    }
    m_player->setCharacters(characters);
}

// The unnamed flag says that the task was cancelled. It is ignored here, so the waiting caller
// gets the record in that case too.
void LevelSessionImpl::getPlayerEncoding(bool, const GameServer::AMD_LevelSession_getPlayerEncodingPtr& callback) {
    callback->ice_response(m_player->toJSON());
}

// Parses into the existing player object, which the batch and the facade were given as well, so
// they go on working with the same object.
void LevelSessionImpl::setPlayerEncoding(bool, const std::string& encoding) { m_player->parse(encoding); }

// Only marks the session; it is not ended here, so callers can go on safely with whatever loop
// over members they are in.
void LevelSessionImpl::observerFailed(const std::string& what) {
    ENG_LOG_DEBUG(lobbyLogger, "%s: error. playerId='%s'. exception\n%s", m_lobby->getLobbyId(), getUserId(), what);
    m_failed = true;
}

// Arrives by way of the queue, possibly well after the call it concerns, so a failure that turns
// up after destroy is dropped.
void LevelSessionImpl::observerCallFailed(bool cancelled, std::string what) {
    if (cancelled || m_destroyed)
        return;
    observerFailed(what);
}

void LevelSessionImpl::initTimer(int seconds) {
    // Capturing by reference works because toObserver runs the lambda before it returns, and Ice
    // marshals the arguments within the begin call. The other senders below rely on the same
    // thing.
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_initTimer(
            seconds, GameContract::newCallback_LobbyObserver_initTimer(failure, &ObserverFailure::exception));
    });
}

// The block is applied on the receiving side: this player doesn't get the text, and the sender is
// not told.
void LevelSessionImpl::message(const std::string& senderId, const std::string& text) {
    if (isBlocked(senderId))
        return;
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_message(senderId, text,
                                  GameContract::newCallback_LobbyObserver_message(failure, &ObserverFailure::exception));
    });
}

void LevelSessionImpl::infoChanged(const GameContract::PlayerInfo& info) {
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_infoChanged(
            info, GameContract::newCallback_LobbyObserver_infoChanged(failure, &ObserverFailure::exception));
    });
}

void LevelSessionImpl::add(const GameContract::PlayerInfo& info) {
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_add(info, GameContract::newCallback_LobbyObserver_add(failure, &ObserverFailure::exception));
    });
}

void LevelSessionImpl::remove(const std::string& playerId) {
    toObserver([&](const ObserverFailurePtr& failure) {
        m_observer->begin_remove(playerId,
                                 GameContract::newCallback_LobbyObserver_remove(failure, &ObserverFailure::exception));
    });
}

// Goes past toObserver and passes no failure callback, so a voice packet that fails after sending
// does not mark the session as failed.
void LevelSessionImpl::voip(const std::string& senderId, const Ice::ByteSeq& data) {
    if (m_observer)
        m_observer->begin_voip(senderId, data);
}

} // namespace LevelServer
