// Creating and joining lobbies: the session asks the level manager to create a lobby or to
// seat the player in one, lets a routed client reach the lobby factory, records the lobby as
// the current one and hands the client the factory and its entry token.
#include "session/SessionI.h"
#include "session/SessionLog.h"

#include "session/PlayerBounds.h"
#include "session/SessionCallbackBridgeI.h"

#include "server/SSInstance.h"
#include "util/ClientFailure.h"
#include "util/ClientInput.h"

#include <eng/Logger>

#include <Ice/Ice.h>

static eng::Logger& sessionJoiningLogger = SessionServer::sessionLogger();

namespace SessionServer {

namespace {

// The level server's refresh timeout of the player's level session, in seconds: the session
// timeout that clients are told.
Ice::Int sessionTimeoutSeconds(const SSInstance& instance) {
    return static_cast<Ice::Int>(instance.getSessionTimeout().toSeconds());
}

// What CreateCallback and JoinCallback share: after the level manager's answer, a routed client
// must be allowed to reach the lobby factory before the lobby is entered and the request answered.
template <class AMD>
class LobbyAnswer : public IceUtil::Shared {
public:
    LobbyAnswer(const SessionIPtr& session, const AMD& cb, const Glacier2::IdentitySetPrx& identitySet,
                const char* name)
        : m_session(session), m_cb(cb), m_identitySet(identitySet), m_name(name) {}

    // A refusal of the level manager reaches the client unchanged; any other failure of the call
    // to it or to the router is logged and answered with a plain sentence.
    void fail(const Ice::Exception& ex) {
        LevelServer::answerFailure(m_cb, ex, GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE), sessionJoiningLogger,
                                   m_name);
    }

    void routerAdded() {
        try {
            finish();
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

protected:
    // Called with the level manager's answer once the lobby id and level name are known.
    void answered(const GameServer::LevelSessionPrx& levelSession, const GameContract::LobbyFactoryPrx& factory,
                  const Ice::ByteSeq& token) {
        try {
            m_factory = factory;
            m_token = token;
            if (!m_session->setLevelSession(levelSession)) {
                // The session ended while the level manager seated the player.
                m_cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
                return;
            }
            if (m_identitySet) {
                Ice::IdentitySeq ids(1, factory->ice_getIdentity());
                m_identitySet->begin_add(ids, Glacier2::newCallback_IdentitySet_add(
                                                  IceUtil::Handle<LobbyAnswer>(this), &LobbyAnswer::routerAdded,
                                                  &LobbyAnswer::fail));
                return;
            }
            finish();
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

    std::string m_lobbyId;
    std::string m_levelName;

private:
    void finish() {
        m_session->enterLobby(m_levelName, m_lobbyId, IceUtil::Time());
        m_cb->ice_response(m_factory, m_token);
    }

    void failed(const std::exception& ex) {
        LevelServer::logUnexpected(sessionJoiningLogger, m_name, ex);
        m_cb->ice_exception(GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE));
    }

    const SessionIPtr m_session;
    const AMD m_cb;
    const Glacier2::IdentitySetPrx m_identitySet;
    const char* const m_name;
    GameContract::LobbyFactoryPrx m_factory;
    Ice::ByteSeq m_token;
};

template <class AMD>
class CreateCallback : public LobbyAnswer<AMD> {
public:
    CreateCallback(const SessionIPtr& session, const AMD& cb, const Glacier2::IdentitySetPrx& identitySet,
                   const std::string& levelName)
        : LobbyAnswer<AMD>(session, cb, identitySet, "CreateCallback") {
        this->m_levelName = levelName;
    }

    void response(const GameServer::LevelSessionPrx& levelSession, const GameContract::LobbyFactoryPrx& factory,
                  const Ice::ByteSeq& token, const std::string& lobbyId, const GameServer::LevelManagerPrx&) {
        this->m_lobbyId = lobbyId;
        this->answered(levelSession, factory, token);
    }

    void exception(const Ice::Exception& ex) { this->fail(ex); }
};

class JoinCallback : public LobbyAnswer<GameContract::AMD_Session_joinLobbyPtr> {
public:
    JoinCallback(const SessionIPtr& session, const GameContract::AMD_Session_joinLobbyPtr& cb,
                 const Glacier2::IdentitySetPrx& identitySet, const std::string& lobbyId)
        : LobbyAnswer<GameContract::AMD_Session_joinLobbyPtr>(session, cb, identitySet, "JoinCallback") {
        m_lobbyId = lobbyId;
    }

    void response(const GameServer::LevelSessionPrx& levelSession, const GameContract::LobbyFactoryPrx& factory,
                  const Ice::ByteSeq& token, const std::string& levelName) {
        m_levelName = levelName;
        answered(levelSession, factory, token);
    }

    void exception(const Ice::Exception& ex) { fail(ex); }
};

// Takes the player's record back from the level session before the join, so that the new lobby
// gets the player as the level left it; a failed call joins with the record as stored.
class DelayedJoinCallback : public IceUtil::Shared {
public:
    DelayedJoinCallback(const SessionIPtr& session, const GameServer::LevelManagerPrx& levelManager,
                        const std::string& lobbyId, const Ice::StringSeq& players,
                        const GameContract::AMD_Session_joinLobbyPtr& cb)
        : m_session(session), m_levelManager(levelManager), m_lobbyId(lobbyId), m_players(players), m_cb(cb) {}

    void response(const std::string& encoding) {
        try {
            m_session->storePlayerEncoding(encoding);
        } catch (const std::exception& ex) {
            ENG_LOG_ERROR(sessionJoiningLogger, "DelayedJoinCallback: unexpected error\n%s", ex.what());
        }
        accept();
    }

    void exception(const Ice::Exception&) { accept(); }

private:
    void accept() {
        try {
            m_session->startAccept(m_levelManager, m_lobbyId, m_players, m_cb);
        } catch (const std::exception& ex) {
            LevelServer::answerFailure(m_cb, ex, GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE),
                                       sessionJoiningLogger, "DelayedJoinCallback");
        }
    }

    const SessionIPtr m_session;
    const GameServer::LevelManagerPrx m_levelManager;
    const std::string m_lobbyId;
    const Ice::StringSeq m_players;
    const GameContract::AMD_Session_joinLobbyPtr m_cb;
};

// A selected character the record should not hold (content removed since it was chosen, an old
// record) would fail the player's entry into the level: it is replaced before the level manager
// sees the record. Whether the record changed.
bool repairedSelection(Database::Player& player, const GameMetadata& catalogue, const std::string& who) {
    const std::vector<std::string> replaced = repairSelection(player, catalogue);
    for (const std::string& line : replaced)
        ENG_LOG_WARN(sessionJoiningLogger, "%s: %s", who, line);
    return !replaced.empty();
}

} // namespace

template <class AMD>
void SessionI::startCreate(const std::string& levelName, const Ice::StringSeq& players, bool production,
                           bool isPublic, bool hardcore, const AMD& cb) {
    Lock lock(m_mutex);
    if (!m_bridge) {
        cb->ice_exception(GameContract::FailureException("Session has been destroyed"));
        return;
    }
    // The name goes on to the level manager, which looks it up as an asset: a client's text is
    // measured before anything else is done with it.
    if (levelName.size() > LevelServer::MAX_NAME_BYTES) {
        ENG_LOG_WARN(sessionJoiningLogger, "%s: refusing a level name of %d bytes: `%s'", who(), levelName.size(),
                     LevelServer::quoted(levelName));
        cb->ice_exception(GameContract::FailureException("The level name is not valid"));
        return;
    }
    if (repairedSelection(*m_player, *m_instance->getMetadata(), who())) savePlayer();
    m_bridge->setPending();
    const IceUtil::Handle<CreateCallback<AMD> > answer = new CreateCallback<AMD>(this, cb, m_identitySet, levelName);
    const GameServer::LevelManagerPrx& levelManager = m_instance->getLevelManager();
    if (!levelManager) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    levelManager->begin_create(m_player->toJSON(), m_bridgeProxy, players, sessionTimeoutSeconds(*m_instance),
                               levelName, production, isPublic, hardcore, std::string(),
                               GameServer::newCallback_LevelManager_create(answer, &CreateCallback<AMD>::response,
                                                                           &CreateCallback<AMD>::exception));
}

void SessionI::createLobby_async(const GameContract::AMD_Session_createLobbyPtr& cb, const std::string& levelName,
                                 bool production, bool isPublic, bool hardcore, const Ice::Current&) {
    startCreate(levelName, Ice::StringSeq(), production, isPublic, hardcore, cb);
}

void SessionI::joinLevel_async(const GameContract::AMD_Session_joinLevelPtr& cb, const std::string& levelName,
                               bool isPublic, bool hardcore, const std::string&, const Ice::Current&) {
    // Levels asked for this way are never built from the production branch.
    startCreate(levelName, Ice::StringSeq(), false, isPublic, hardcore, cb);
}

void SessionI::joinLobby_async(const GameContract::AMD_Session_joinLobbyPtr& cb, const std::string& lobbyId,
                               const Ice::Current&) {
    Lock lock(m_mutex);
    // No lobby has a longer id: nothing is looked up for one.
    if (lobbyId.size() > LevelServer::MAX_NAME_BYTES) {
        cb->ice_exception(GameContract::FailureException("The lobby no longer exists"));
        return;
    }
    if (lobbyId == m_lobby.lobbyId) {
        cb->ice_exception(GameContract::FailureException("You are already in this lobby"));
        return;
    }
    GameServer::LevelManagerPrx levelManager;
    std::map<std::string, GameServer::LevelManagerPrx>::iterator offered = m_offeredLobbies.find(lobbyId);
    if (offered != m_offeredLobbies.end()) {
        // An offer is good for one join.
        levelManager = offered->second;
        m_offeredLobbies.erase(offered);
    } else {
        std::map<std::string, GameServer::LevelManagerPrx>::const_iterator listed = m_listedLobbies.find(lobbyId);
        if (listed == m_listedLobbies.end()) {
            cb->ice_exception(GameContract::FailureException("The lobby no longer exists"));
            return;
        }
        levelManager = listed->second;
    }
    startJoin(levelManager, lobbyId, Ice::StringSeq(), cb);
}

void SessionI::startJoin(const GameServer::LevelManagerPrx& levelManager, const std::string& lobbyId,
                         const Ice::StringSeq& players, const GameContract::AMD_Session_joinLobbyPtr& cb) {
    Lock lock(m_mutex);
    if (!m_bridge) {
        cb->ice_exception(GameContract::FailureException("Session has been destroyed"));
        return;
    }
    m_bridge->setPending();
    if (!m_levelSession) {
        startAccept(levelManager, lobbyId, players, cb);
        return;
    }
    const IceUtil::Handle<DelayedJoinCallback> delayed =
        new DelayedJoinCallback(this, levelManager, lobbyId, players, cb);
    m_levelSession->begin_getPlayerEncoding(GameServer::newCallback_LevelSession_getPlayerEncoding(
        delayed, &DelayedJoinCallback::response, &DelayedJoinCallback::exception));
}

void SessionI::startAccept(const GameServer::LevelManagerPrx& levelManager, const std::string& lobbyId,
                           const Ice::StringSeq& players, const GameContract::AMD_Session_joinLobbyPtr& cb) {
    Lock lock(m_mutex);
    if (!m_bridge) {
        // Ended while the level session handed the record back.
        cb->ice_exception(GameContract::FailureException("Session has been destroyed"));
        return;
    }
    if (repairedSelection(*m_player, *m_instance->getMetadata(), who())) savePlayer();
    const IceUtil::Handle<JoinCallback> answer = new JoinCallback(this, cb, m_identitySet, lobbyId);
    levelManager->begin_accept(m_player->toJSON(), m_bridgeProxy, players, sessionTimeoutSeconds(*m_instance), lobbyId,
                               GameServer::newCallback_LevelManager_accept(answer, &JoinCallback::response,
                                                                           &JoinCallback::exception));
}

void SessionI::joinPlayer_async(const GameContract::AMD_Session_joinPlayerPtr& cb, const std::string&,
                                const Ice::Current&) {
    cb->ice_response(std::string(), std::string());
}

void SessionI::joinGame_async(const GameContract::AMD_Session_joinGamePtr& cb, const Ice::Current&) {
    // No matchmaking here: nothing to join.
    cb->ice_response(GameContract::LobbyFactoryPrx(), Ice::ByteSeq());
}

void SessionI::groupCreate_async(const GameContract::AMD_Session_groupCreatePtr& cb, const std::string&, bool, bool,
                                 const std::string&, const std::string&, const Ice::Current&) {
    cb->ice_response();
}

} // namespace SessionServer
