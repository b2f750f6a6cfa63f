// The first request of a session: the protocol check, the merge of what the client brings from
// its own storage, the client's callback and the callback bridge, and the answer with the
// player's whole state, which waits for the level manager when the player may rejoin a lobby.
#include "session/SessionI.h"
#include "session/SessionLog.h"

#include "session/PlayerBounds.h"
#include "session/PlayerMerge.h"
#include "session/SessionCallbackBridgeI.h"

#include "server/SSInstance.h"
#include "util/ClientFailure.h"
#include "util/ClientInput.h"
#include "util/ExpiryTable.h"

#include <eng/Exception>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <algorithm>
#include <unordered_set>

static eng::Logger& sessionInitializeLogger = SessionServer::sessionLogger();

namespace SessionServer {

namespace {

struct InitialState {
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq characters;
    Ice::Int coins = 0;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    GameContract::StringSeq unlockedRelics;
    GameContract::StringSeq relics;
    GameContract::StringSeq achievements;
    GameContract::IPadVariables variables;

    // For the login's time line: whose answer, and when its session's create began.
    std::string userId;
    IceUtil::Time createStarted;

    // The session's notice for the player, sent on the client's callback after the answer, so that
    // the client has its menus when the notice comes.
    std::string notice;
    GameContract::SessionCallbackPrx callback;

    void answer(const GameContract::AMD_Session_initializePtr& cb, const GameContract::RejoinableLevel& rejoin) const {
        // How long the server took over a login, from the create request to this answer; a
        // client's own time from the player's press to its menu is measured against it. Logged
        // before the answer goes, so that the line is there once the client has the answer.
        const IceUtil::Time taken = IceUtil::Time::now(IceUtil::Time::Monotonic) - createStarted;
        ENG_LOG_INFO(sessionInitializeLogger, "%s: initialize answered %.1f ms after the session's create", userId,
                     static_cast<double>(taken.toMicroSeconds()) / 1000.0);
        cb->ice_response(profile, characters, coins, levels, goals, unlockedRelics, relics, rejoin, achievements,
                         variables);
        if (notice.empty() || !callback) return;
        try {
            // One-way and asynchronous: the answer never waits for the client.
            callback->begin_globalChat(GameContract::ServerNoticeChannel, std::string(), notice);
            ENG_LOG_INFO(sessionInitializeLogger, "%s: the player is told: %s", userId, notice);
        } catch (const Ice::Exception& e) {
            ENG_LOG_WARN(sessionInitializeLogger, "%s: the player could not be told: %s\n%s", userId, notice, e.what());
        }
    }
};

// Appends the entries of `other` that `mine` lacks, in their order, each once.
void appendMissing(Database::StringList& mine, const Database::StringList& other) {
    std::unordered_set<std::string> held(mine.begin(), mine.end());
    for (const std::string& id : other)
        if (held.insert(id).second) mine.push_back(id);
}

class RejoinableCallback : public IceUtil::Shared {
public:
    RejoinableCallback(const SessionIPtr& session, const GameContract::AMD_Session_initializePtr& cb,
                       const std::string& levelName, const std::string& lobbyId,
                       const GameServer::LevelManagerPrx& levelManager, const InitialState& state)
        : m_session(session), m_cb(cb), m_levelName(levelName), m_lobbyId(lobbyId), m_levelManager(levelManager),
          m_state(state) {}

    void response(bool rejoinable) {
        try {
            GameContract::RejoinableLevel rejoin;
            if (rejoinable) {
                m_session->rememberLobby(m_lobbyId, m_levelManager);
                rejoin.level = m_levelName;
                rejoin.lobby = m_lobbyId;
            }
            m_state.answer(m_cb, rejoin);
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

    void exception(const Ice::Exception&) {
        try {
            m_state.answer(m_cb, GameContract::RejoinableLevel());
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

private:
    void failed(const std::exception& ex) {
        LevelServer::logUnexpected(sessionInitializeLogger, "RejoinableCallback", ex);
        m_cb->ice_exception(LevelServer::unexpectedFailure());
    }

    const SessionIPtr m_session;
    const GameContract::AMD_Session_initializePtr m_cb;
    const std::string m_levelName;
    const std::string m_lobbyId;
    const GameServer::LevelManagerPrx m_levelManager;
    const InitialState m_state;
};

} // namespace

void SessionI::setLoginNotice(const std::string& notice) {
    Lock lock(m_mutex);
    m_loginNotice = notice;
}

void SessionI::mergeOfflinePlayer(const std::string& document) {
    RecordBounds bounds(*m_instance->getMetadata());
    if (!mergePlayerDocument(*m_player, document, m_instance->getServerKind() != LevelServer::PS4Server, bounds)) {
        // The stored record stands; the client's copy is not taken over.
        ENG_LOG_WARN(sessionInitializeLogger, "%s: ignoring the client's player document, which is no readable player record", who());
        return;
    }
    if (bounds.dropped() != 0)
        ENG_LOG_WARN(sessionInitializeLogger, "%s: the client's player document held %d entries beyond what the game holds (first: `%s'); "
                     "they were not taken", who(), bounds.dropped(), bounds.firstDropped());
    if (bounds.clamped() != 0)
        ENG_LOG_WARN(sessionInitializeLogger, "%s: the client's player document held %d values out of their range (first: %s); "
                     "they were held to it", who(), bounds.clamped(), bounds.firstClamped());
    savePlayer();
}

void SessionI::applyPurchases() {
    std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
    const Database::StringList purchased = m_account->getPurchasedCharacters();
    for (Database::StringList::const_iterator it = purchased.begin(); it != purchased.end(); ++it) {
        bool owned = false;
        for (size_t i = 0; i < characters.size() && !owned; ++i) owned = characters[i].sgoId == *it;
        if (owned) continue;
        Database::PlayerCharacter character;
        character.sgoId = *it;
        characters.push_back(character);
    }
    m_player->setCharacters(characters);
    Database::StringList unlocks = m_player->getUnlocks();
    appendMissing(unlocks, m_account->getPurchasedRelics());
    m_player->setUnlocks(unlocks);
    m_player->setConsumables(m_account->getPurchasedConsumables());
}

void SessionI::initialize_async(const GameContract::AMD_Session_initializePtr& cb, Ice::Int protocolVersion,
                                const GameContract::SessionCallbackPrx& callback, const std::string& userName, bool,
                                const GameContract::IPadVariables& variables,
                                const GameContract::StringSeq& achievements, const Ice::Current& current) {
    Lock lock(m_mutex);
    if (m_destroyed) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__, current.id, current.facet, current.operation));
        return;
    }
    if (protocolVersion != GameContract::ProtocolVersion) {
        cb->ice_exception(GameContract::IncompatibleVersionException());
        return;
    }
    const LevelServer::ServerKind kind = m_instance->getServerKind();
    m_player->setIos(false);
    if (kind == LevelServer::IosServer) {
        Json::Value& account = m_account->document();
        Database::PlayerHandle device;
        if (!variables.playerData.empty()) {
            try {
                device = new Database::Player(variables.playerData);
            } catch (const eng::ReadException&) {
                ENG_LOG_WARN(sessionInitializeLogger, "%s: ignoring the device's player document, which is no player record", who());
            }
        }
        if (device) {
            m_player = device;
            m_player->setConsumables(LevelServer::toExpiryMap(variables.consumables));
            Database::setMemberInt(account, "coins", std::max(0, variables.coins));
            Database::setMemberInt(account, "lives", std::max(0, variables.lives));
            Database::setMemberInt(account, "rewardedCoins", 0);
            m_account->setPurchasedRelics(variables.purchasedRelics);
            m_account->setPurchasedCharacters(variables.purchasedCharacters);
            m_account->setPurchasedConsumables(LevelServer::toExpiryMap(variables.consumables));
            if (variables.tutorialCompleted) Database::setMemberBool(account, "tutorialCompleted", true);
        }
        // The device's document is the record, kept to the bounds like a stored one.
        const std::string trimmed = trimOversizedRecord(*m_player, *m_instance->getMetadata());
        if (!trimmed.empty()) ENG_LOG_WARN(sessionInitializeLogger, "%s: %s", who(), trimmed);
        m_player->setOfflinePlay();
        if (!userName.empty() && userName.size() <= LevelServer::MAX_NAME_BYTES && userName != m_player->getUserName())
            m_player->setUserName(userName);
        applyPurchases();
        savePlayer();
        saveAccount();
    } else {
        if (kind == LevelServer::PS4Server) m_player->setAchievements(achievements);
        if (kind == LevelServer::SteamServer) {
            // A name no record keeps leaves the stored one as it is.
            if (userName.size() <= LevelServer::MAX_NAME_BYTES && LevelServer::isValidUtf8(userName))
                m_player->setUserName(userName);
            else
                ENG_LOG_WARN(sessionInitializeLogger, "%s: keeping the stored user name instead of one of %d bytes that no record keeps",
                             who(), userName.size());
        }
        if (!variables.playerData.empty()) mergeOfflinePlayer(variables.playerData);
    }

    InitialState state;
    state.userId = m_player->getUserId();
    state.createStarted = m_createStarted;
    state.profile.userName = m_player->getUserName();
    state.profile.avatar = m_player->getAvatar();
    state.profile.admin = m_player->isAdmin();
    state.characters = characterList(state.coins);
    state.levels = unlockedLevels();
    state.goals = m_player->getGoals();
    state.unlockedRelics = unlockedRelics();
    state.relics = m_player->getRelics();
    state.achievements = m_player->getAchievements();
    state.variables.playerData = m_player->toJSON();
    if (kind == LevelServer::IosServer) {
        const Json::Value& account = m_account->document();
        state.variables.lives = account.get("lives", 0).asInt();
        state.variables.coins = account.get("coins", 0).asInt();
        state.variables.restoreLevel = furthestLevel();
        state.variables.consumables = LevelServer::listUnexpired(m_account->getPurchasedConsumables());
        state.variables.tutorialCoinsPending =
            m_player->getTutorialCoinsAwarded() && !account.get("tutorialCompleted", false).asBool();
    } else if (m_localPlay) {
        // Local play revives with this account's lives (reviveCharacter): the client counts them
        // from here, so that REVIVE offers the lives the player has.
        state.variables.lives = m_account->document().get("lives", 0).asInt();
    }

    checkContract(callback, current, "session callback is null");

    // A second initialize replaces the callback and the bridge: the earlier ones leave their
    // adapters first, so that nothing keeps reaching this session through them.
    removeForwarder(Ice::ObjectAdapterPtr());
    removeBridge();

    Ice::ObjectPrx callbackTarget = callback;
    if (!m_identitySet && current.con && current.adapter) {
        // A client without the router serves its callback on the connection it opened.
        const Ice::ObjectPrx direct = current.con->createProxy(callback->ice_getIdentity());
        callbackTarget = current.adapter->addWithUUID(new CallbackForwarder(direct));
        m_forwarderId = callbackTarget->ice_getIdentity();
        m_forwarderAdapter = current.adapter;
        m_clientCallback = GameContract::SessionCallbackPrx::uncheckedCast(direct->ice_oneway());
        m_callbackConnection = current.con;
    } else {
        m_clientCallback = GameContract::SessionCallbackPrx::uncheckedCast(callback->ice_oneway());
        m_callbackConnection = 0;
    }
    m_callback = GameContract::SessionCallbackPrx::uncheckedCast(callbackTarget->ice_oneway()->ice_collocationOptimized(false));

    SessionCallbackBridgeI* bridge = new SessionCallbackBridgeI(this, m_callback);
    const Ice::ObjectPtr bridgeServant(bridge);
    // The bridge's adapter has no endpoints: its proxy reaches it only within the process.
    m_bridgeProxy = GameServer::SessionCallbackBridgePrx::uncheckedCast(
        m_instance->getBridgeAdapter()->addWithUUID(bridgeServant));
    m_bridge = bridge;

    // Told once: a second initialize of the session has nothing more to tell.
    state.notice.swap(m_loginNotice);
    state.callback = m_callback;
    // Saves that fail are told to the session's callback from now on; a failure already told
    // to the others (the login's own writes, say) is told with the answer.
    const std::string saveWarning = m_instance->getSaveNotices()->listen(this, m_callback);
    if (!saveWarning.empty()) state.notice += (state.notice.empty() ? "" : " ") + saveWarning;

    if (kind == LevelServer::PS4Server) {
        clearRejoinableLevel(current);
        state.answer(cb, GameContract::RejoinableLevel());
        return;
    }
    std::string levelName;
    std::string lobbyId;
    GameServer::LevelManagerPrx levelManager;
    m_player->getCurrentLevel(m_instance->getAdapter()->getCommunicator(), levelName, lobbyId, levelManager);
    if (!levelManager) {
        state.answer(cb, GameContract::RejoinableLevel());
        return;
    }
    const IceUtil::Handle<RejoinableCallback> rejoin =
        new RejoinableCallback(this, cb, levelName, lobbyId, levelManager, state);
    try {
        levelManager->begin_isRejoinable(m_player->getUserId(), lobbyId,
                                         GameServer::newCallback_LevelManager_isRejoinable(
                                             rejoin, &RejoinableCallback::response, &RejoinableCallback::exception));
    } catch (const Ice::Exception& ex) {
        rejoin->exception(ex);
    }
}

} // namespace SessionServer
