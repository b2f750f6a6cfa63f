// The session's state, its queries, the keep-alive and the end of a session. Lobby joining,
// purchases and initialisation live in the files beside this one.
#include "session/SessionI.h"

#include "session/SessionCallbackBridgeI.h"
#include "session/SessionLog.h"

#include "server/SSInstance.h"
#include "util/ClientFailure.h"
#include "util/Utils.h"

#include <eng/Format>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <algorithm>

namespace SessionServer {
// The logger is a function-local static, so it is built on the first call. Code that runs during
// static initialisation can therefore ask for it without depending on the order in which source
// files are initialised.
eng::Logger& sessionLogger() {
    static eng::Logger sessionILogger("com.corvane.server.session.SessionI", "server/src/cpp/session/SessionI");
    return sessionILogger;
}
} // namespace SessionServer

// Gives the rest of this source file, the helper classes in unnamed namespaces included, the
// shared logger under a short name. The reference is bound through sessionLogger(), so the logger
// exists by then.
static eng::Logger& sessionILogger = SessionServer::sessionLogger();

namespace SessionServer {

namespace {

// Upper bound on the entries in one answer to getActiveLevels. It cuts the list after sorting, not
// while the answers come in.
const size_t maxListedLevels = 50;

} // namespace

// m_lastActivity starts as a copy of m_creationTime, so a session that has not been pinged yet
// counts as active since its creation. Members are initialised in the order of their declaration,
// so m_creationTime has to stay declared before m_lastActivity. m_createStarted is read from the
// monotonic clock and cannot be compared with the times taken from m_clock.
SessionI::SessionI(const eng::Handle<SSInstance>& instance, const Ice::IPConnectionInfoPtr& connectionInfo,
                   const Glacier2::IdentitySetPrx& identitySet, const Database::PlayerHandle& player,
                   const Ice::ObjectPrx& self, const Metrics::SessionObserverPtr& observer,
                   const Database::StringList& friends, const GameContract::PlayerIdentitySeq& friendRequests,
                   const GameContract::PlayerIdentitySeq& friendInvites,
                   const GameContract::PlayerIdentitySeq& blocked, const Database::StringList& blockedBy,
                   const Database::AccountHandle& account, const eng::Handle<eng::Clock>& clock)
    : m_instance(instance), m_connectionInfo(connectionInfo), m_self(self), m_identitySet(identitySet),
      m_clock(clock), m_creationTime(clock->now()),
      m_createStarted(IceUtil::Time::now(IceUtil::Time::Monotonic)), m_observer(observer), m_friends(friends),
      m_friendRequests(friendRequests), m_friendInvites(friendInvites), m_blocked(blocked), m_blockedBy(blockedBy),
      m_player(player), m_account(account), m_lastActivity(m_creationTime), m_bridge(0), m_destroyed(false) {
    // Paired with the detach in end, which runs on the first end only, so the observer sees one
    // attach and at most one detach.
    if (m_observer) m_observer->attach();
}

SessionI::~SessionI() {}

// Gives an empty string while there is no player record. Many log calls use it while m_mutex is
// already held by the same thread, so that mutex has to be recursive.
std::string SessionI::who() const {
    Lock lock(m_mutex);
    return m_player ? m_player->getUserId() : std::string();
}

Database::PlayerHandle SessionI::getPlayer() const {
    // initialize may replace the record on a device's server.
    Lock lock(m_mutex);
    // The handle is copied under the lock. A caller keeps the record it got even if the session
    // switches to another one afterwards.
    return m_player;
}

bool SessionI::isIos() const { return m_instance->getServerKind() == LevelServer::IosServer; }

// ---- operations without logic of their own --------------------------------------------

bool SessionI::synchronize(const GameContract::IPadVariables&, GameContract::GameInfo&, GameContract::GameInfo&,
                           const Ice::Current&) {
    // Both GameInfo arguments stay as they were passed in; false is the whole answer.
    return false;
}

void SessionI::remoteInitialize_async(const GameContract::AMD_Session_remoteInitializePtr& cb, Ice::Int,
                                      const std::string&, bool, const Ice::Current&) {
    // Only a device's own server initialises remotely; here the answer is the empty state.
    cb->ice_response(GameContract::IPadVariables());
}

// An asynchronously dispatched request stays open until its callback is used. This operation and
// the ones below that have nothing to do therefore still answer at once, or the client would wait
// for a reply.
void SessionI::getFriends_async(const GameContract::AMD_Session_getFriendsPtr& cb, const Ice::Current&) {
    cb->ice_response(GameContract::FriendInfoSeq());
}

void SessionI::setFriends_async(const GameContract::AMD_Session_setFriendsPtr& cb, const GameContract::StringSeq&,
                                const Ice::Current&) {
    // Acknowledged without keeping the list, so a client that sends its friends carries on as
    // usual.
    cb->ice_response();
}

GameContract::PlayerIdentitySeq SessionI::getFriendRequests(const Ice::Current&) {
    // Fixed at login: no lock needed.
    return m_friendRequests;
}

void SessionI::addFriend_async(const GameContract::AMD_Session_addFriendPtr& cb, const std::string&,
                               const Ice::Current&) {
    // Unlike setFriends or groupInvite, which succeed without effect, this request is refused with
    // a message, so the client learns that no friend was added.
    cb->ice_exception(GameContract::FailureException("Friends are not available in local play"));
}

GameContract::PlayerIdentitySeq SessionI::getBlockedList(const Ice::Current&) {
    return GameContract::PlayerIdentitySeq();
}

void SessionI::getJoinableLevels_async(const GameContract::AMD_Session_getJoinableLevelsPtr& cb,
                                       const Ice::Current&) {
    cb->ice_response(GameContract::StringSeq());
}

void SessionI::groupInvite_async(const GameContract::AMD_Session_groupInvitePtr& cb, const std::string&,
                                 const std::string&, const Ice::Current&) {
    cb->ice_response();
}

void SessionI::groupJoin_async(const GameContract::AMD_Session_groupJoinPtr& cb, const std::string&,
                               const Ice::Current&) {
    cb->ice_response();
}

void SessionI::friendChat_async(const GameContract::AMD_Session_friendChatPtr& cb, const std::string&,
                                const std::string&, const Ice::Current&) {
    cb->ice_response();
}

// ---- queries ---------------------------------------------------------------------------

GameContract::ActivePlayerSeq SessionI::getActivePlayers(const Ice::Current&) {
    // Compared by user id below, not by session, so a second session of the same player is left
    // out of the list as well.
    const std::string self = getPlayer()->getUserId();
    // One reading serves the whole list, so the elapsed times in it refer to the same moment. It
    // has to come from the wall clock because setLevelStarted stamps the start with that clock.
    const IceUtil::Time now = LevelServer::wallClock()->now();
    GameContract::ActivePlayerSeq players;
    // Each session is read under its own mutex, one at a time, so two sessions listing each
    // other never wait for each other.
    const std::set<SessionIPtr> sessions = m_instance->getSessions();
    for (std::set<SessionIPtr>::const_iterator it = sessions.begin(); it != sessions.end(); ++it) {
        const SessionIPtr& other = *it;
        const Database::PlayerHandle player = other->getPlayer();
        if (!player || player->getUserId() == self) continue;
        // A copy taken under the other session's mutex, so name, flags and start time belong
        // together. The player was read in a separate step just before, so the two may stem from
        // slightly different moments.
        const LobbyState lobby = other->getLobbyState();
        GameContract::ActivePlayer active;
        active.userId = player->getUserId();
        active.userName = player->getUserName();
        active.avatar = player->getAvatar();
        active.location = lobby.levelName;
        // An empty level name means that the player is in no lobby, since leaveLobby clears it.
        // Such a player is listed as playing, without a location or an elapsed time.
        if (lobby.levelName.empty()) {
            active.status = GameContract::PlayerStatusPlaying;
        } else {
            active.status = lobby.inLevel ? GameContract::PlayerStatusInGame : GameContract::PlayerStatusInLobby;
            // Whole seconds since the start: a level started at 12:00:00 and asked about at
            // 12:01:30 gives 90. Before the start the field is left alone, as levelStartTime means
            // nothing then.
            if (lobby.levelStarted) active.elapsedSeconds = static_cast<Ice::Int>((now - lobby.levelStartTime).toSeconds());
        }
        players.push_back(active);
    }
    return players;
}

// Takes no lock itself, so the caller has to hold m_mutex, as getCharacterList does. List and
// coins then come from the same state of the record.
GameContract::CharacterDescSeq SessionI::characterList(Ice::Int& coins) const {
    GameContract::CharacterDescSeq list;
    const std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
    for (std::vector<Database::PlayerCharacter>::const_iterator it = characters.begin(); it != characters.end();
         ++it) {
        GameContract::CharacterDesc desc;
        desc.sgoId = it->sgoId;
        desc.skin = it->skin;
        desc.healthUpgrade = it->healthUpgrade;
        desc.attackUpgrade = it->attackUpgrade;
        desc.dead = it->dead;
        list.push_back(desc);
    }
    coins = m_player->getCurrencyCurrent();
    return list;
}

void SessionI::getCharacterList(GameContract::CharacterDescSeq& characters, Ice::Int& coins, const Ice::Current&) {
    Lock lock(m_mutex);
    characters = characterList(coins);
}

// Expects m_mutex to be held. Superuser status goes into the level query here, whereas
// getActiveLevels_async and furthestLevel pass false and so work from the unlocks alone.
GameContract::UnlockedLevels SessionI::unlockedLevels() const {
    GameContract::UnlockedLevels levels;
    levels.levels = m_instance->getMetadata()->getLevels(m_player->isSuperuser(), m_player->getUnlocks());
    levels.hardcore = m_player->isHardcore();
    return levels;
}

GameContract::UnlockedLevels SessionI::getLevels(const Ice::Current&) {
    Lock lock(m_mutex);
    return unlockedLevels();
}

// Reads m_player without locking, so the caller must hold m_mutex.
GameContract::StringSeq SessionI::unlockedRelics() const {
    GameContract::StringSeq relics;
    const Database::StringList unlocks = m_player->getUnlocks();
    for (Database::StringList::const_iterator it = unlocks.begin(); it != unlocks.end(); ++it) {
        // Two tests have to pass: the prefix, and the metadata knowing the id. An unlock that the
        // metadata no longer lists as a relic stays in the record but is not reported. For an id
        // shorter than five characters compare looks at what is there and reports a difference, so
        // short ids need no check of their own.
        if (it->compare(0, 5, "relic") == 0 && m_instance->getMetadata()->hasRelic(*it)) relics.push_back(*it);
    }
    return relics;
}

GameContract::StringSeq SessionI::getUnlockedRelics(const Ice::Current&) {
    Lock lock(m_mutex);
    return unlockedRelics();
}

GameContract::CompletedGoals SessionI::getCompletedGoals(const Ice::Current&) {
    Lock lock(m_mutex);
    return m_player->getGoals();
}

std::vector<Ice::Int> SessionI::getUpgradeCostList() const {
    Lock lock(m_mutex);
    const std::vector<int32_t> costs = m_instance->getMetadata()->getUpgradeCosts();
    // Copied element by element because the stored costs and the Ice sequence are declared with
    // different integer types.
    return std::vector<Ice::Int>(costs.begin(), costs.end());
}

// The current level is looked up in the player's record, not in m_lobby, so this also works for a
// session that has not entered a lobby itself.
void SessionI::clearRejoinableLevel(const Ice::Current&) {
    Lock lock(m_mutex);
    std::string levelName;
    std::string lobbyId;
    GameServer::LevelManagerPrx levelManager;
    m_player->getCurrentLevel(m_instance->getAdapter()->getCommunicator(), levelName, lobbyId, levelManager);
    // A null proxy means the lookup gave no level manager, and then there is nothing to clear. The
    // call is started without a callback, so the client's request returns without waiting for the
    // manager, and a late failure is not reported.
    if (levelManager) levelManager->begin_clearRejoinable(m_player->getUserId(), lobbyId);
}

// ---- active levels ---------------------------------------------------------------------

namespace {

// Collects the answers of every level manager and answers the request once the last one has
// reported. Its own mutex serialises the completions; the session mutex is taken inside it
// only to read the current lobby and to exchange the listed lobbies.
class GetLevelsCallback : public IceUtil::Shared {
public:
    // The expected count is fixed at construction and has to be at least one. With zero, counted
    // would not run and the client would get no answer, which is why getActiveLevels_async answers
    // an empty manager list itself.
    GetLevelsCallback(const SessionIPtr& session, const GameContract::AMD_Session_getActiveLevelsPtr& cb,
                      size_t expected)
        : m_session(session), m_cb(cb), m_expected(expected), m_received(0) {}

    void response(const GameContract::ActiveLevelSeq& levels, const GameServer::LevelManagerPrx& levelManager) {
        IceUtil::Mutex::Lock lock(m_mutex);
        try {
            // Read for each answer, not once at the start, since the player may enter or leave a
            // lobby while the managers are still replying.
            const std::string current = m_session->getCurrentLobbyId();
            for (GameContract::ActiveLevelSeq::const_iterator it = levels.begin(); it != levels.end(); ++it) {
                // The lobby the player is already in is left out of both the list and the map, so
                // it is not offered for joining again.
                if (it->lobbyId == current) continue;
                m_levels.push_back(*it);
                m_lobbies[it->lobbyId] = levelManager;
            }
            // Inside the try block, because the last answer also sorts, stores and sends the
            // result. An exception from any of that goes to failed and reaches the client as a
            // failure.
            counted();
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

    void exception(const Ice::Exception&, const GameServer::LevelManagerPrx&) {
        // A level manager that cannot answer contributes nothing.
        IceUtil::Mutex::Lock lock(m_mutex);
        try {
            counted();
        } catch (const std::exception& ex) {
            failed(ex);
        }
    }

private:
    // Orders by level name first, then puts the lobbies that have run for the shortest time at the
    // front: the same level at 20 and at 90 seconds is listed as 20, 90.
    static bool byNameThenTime(const GameContract::ActiveLevel& a, const GameContract::ActiveLevel& b) {
        if (a.levelName != b.levelName) return a.levelName < b.levelName;
        return a.elapsedSeconds < b.elapsedSeconds;
    }

    // Runs with m_mutex held, once per manager, whether it answered or failed. With three managers
    // of which one fails, m_received still goes 1, 2, 3, and the third call sends what the other
    // two delivered. A manager counted twice would send the answer too early; one not counted
    // would leave the client waiting.
    void counted() {
        if (++m_received != m_expected) return;
        // Stable, so lobbies with the same name and time keep the order in which they arrived.
        std::stable_sort(m_levels.begin(), m_levels.end(), byNameThenTime);
        // Cuts the list only, not m_lobbies: with 60 lobbies the client is shown 50, while the
        // session knows the managers of all 60.
        if (m_levels.size() > maxListedLevels) m_levels.resize(maxListedLevels);
        // The listing is in place before the client hears of it, so that a join sent right after
        // the answer finds its lobby.
        m_session->setListedLobbies(m_lobbies);
        m_cb->ice_response(m_levels);
    }

    // The details go to the log, and the client gets the general failure in place of a list.
    void failed(const std::exception& ex) {
        LevelServer::logUnexpected(sessionILogger, "GetLevelsCallback", ex);
        m_cb->ice_exception(LevelServer::unexpectedFailure());
    }

    // The handle keeps the session object alive until the last manager has reported, even if the
    // session ends in the meantime.
    const SessionIPtr m_session;
    const GameContract::AMD_Session_getActiveLevelsPtr m_cb;
    IceUtil::Mutex m_mutex;
    GameContract::ActiveLevelSeq m_levels;
    // Maps a lobby id to the manager that reported it. If two managers report the same id, the
    // later answer wins.
    std::map<std::string, GameServer::LevelManagerPrx> m_lobbies;
    const size_t m_expected;
    size_t m_received;
};

// One level manager's answer, passed on to the collector with the manager that gave it.
class GetLevelsReply : public IceUtil::Shared {
public:
    // One is made per manager, because the completion functions receive only the levels or the
    // exception and not the proxy that was called.
    GetLevelsReply(const IceUtil::Handle<GetLevelsCallback>& collector, const GameServer::LevelManagerPrx& levelManager)
        : m_collector(collector), m_levelManager(levelManager) {}

    void response(const GameContract::ActiveLevelSeq& levels) { m_collector->response(levels, m_levelManager); }
    void exception(const Ice::Exception& ex) { m_collector->exception(ex, m_levelManager); }

private:
    const IceUtil::Handle<GetLevelsCallback> m_collector;
    const GameServer::LevelManagerPrx m_levelManager;
};

} // namespace

// Asks every level manager at the same time and returns without waiting; the collector answers the
// client. The session mutex is held only while the filter is worked out, so replies can take it as
// they come in.
void SessionI::getActiveLevels_async(const GameContract::AMD_Session_getActiveLevelsPtr& cb, const Ice::Current&) {
    std::string filter;
    {
        Lock lock(m_mutex);
        const std::vector<std::string> levels = m_instance->getMetadata()->getLevels(false, m_player->getUnlocks());
        // No level unlocked at all: no filter.
        if (!levels.empty()) filter = levels.back();
    }
    const std::vector<GameServer::LevelManagerPrx>& managers = m_instance->getLevelManagers();
    if (managers.empty()) {
        cb->ice_response(GameContract::ActiveLevelSeq());
        return;
    }
    // The full number of managers is set before the first call goes out. A manager that replies
    // while the loop is still starting others therefore cannot complete the collection early.
    const IceUtil::Handle<GetLevelsCallback> collector = new GetLevelsCallback(this, cb, managers.size());
    for (std::vector<GameServer::LevelManagerPrx>::const_iterator it = managers.begin(); it != managers.end(); ++it) {
        const IceUtil::Handle<GetLevelsReply> reply = new GetLevelsReply(collector, *it);
        try {
            (*it)->begin_getActiveLevels(filter, GameServer::newCallback_LevelManager_getActiveLevels(
                                                     reply, &GetLevelsReply::response, &GetLevelsReply::exception));
        } catch (const Ice::Exception& ex) {
            // A call that cannot even be started is counted like a failed answer, as otherwise the
            // collector would wait for a reply that will not come.
            collector->exception(ex, *it);
        }
    }
}

// Replaces the previous listing as a whole, unlike rememberLobby, which adds to its map. After the
// swap the caller's map holds the old listing, so that is released outside the session mutex.
void SessionI::setListedLobbies(std::map<std::string, GameServer::LevelManagerPrx>& lobbies) {
    Lock lock(m_mutex);
    m_listedLobbies.swap(lobbies);
}

// ---- lobby state -----------------------------------------------------------------------

bool SessionI::setLevelSession(const GameServer::LevelSessionPrx& levelSession) {
    // Held across the check of m_destroyed and the assignment. Otherwise the session could end
    // between the two and keep a level session that nobody destroys.
    Lock lock(m_mutex);
    if (m_destroyed) {
        // A lobby answered after the end: the seat is let go as the end lets go of the one held.
        if (levelSession) {
            ENG_LOG_DEBUG(sessionILogger, "%s: a level session came after the session's end; it is destroyed", who());
            try {
                levelSession->begin_destroy(true);
            } catch (const Ice::Exception& ex) {
                ENG_LOG_WARN(sessionILogger, "%s: couldn't destroy level session\n%s", who(), ex.what());
            }
        }
        // Tells the caller that the level session was not taken over because the session has
        // ended.
        return false;
    }
    // A held level session is let go when it is replaced by another or cleared with null. If the
    // same identity is set again it must not be destroyed, as that would end the very session
    // being stored.
    if (m_levelSession && (!levelSession || levelSession->ice_getIdentity() != m_levelSession->ice_getIdentity())) {
        try {
            m_levelSession->begin_destroy(false);
        } catch (const Ice::Exception& ex) {
            ENG_LOG_WARN(sessionILogger, "%s: couldn't destroy level session\n%s", who(), ex.what());
        }
    }
    // Level sessions live on the level server's adapter without endpoints, so they are kept
    // as given: only a collocated call reaches them.
    m_levelSession = levelSession;
    if (levelSession) ENG_LOG_DEBUG(sessionILogger, "%s: Setting LevelSessionPrx `%s'", who(), shortIdentity(levelSession));
    return true;
}

GameServer::LevelSessionPrx SessionI::getLevelSession() const {
    Lock lock(m_mutex);
    return m_levelSession;
}

// Adds to the offers made so far. Remembering a lobby id again replaces its manager.
void SessionI::rememberLobby(const std::string& lobbyId, const GameServer::LevelManagerPrx& levelManager) {
    Lock lock(m_mutex);
    m_offeredLobbies[lobbyId] = levelManager;
}

// A start time of zero stands for a level that has not started. A lobby entered late brings the
// real start time, so the elapsed time in getActivePlayers is right from the beginning.
void SessionI::enterLobby(const std::string& levelName, const std::string& lobbyId, const IceUtil::Time& startTime) {
    Lock lock(m_mutex);
    m_lobby.levelName = levelName;
    m_lobby.lobbyId = lobbyId;
    m_lobby.inLevel = false;
    m_lobby.levelStartTime = startTime;
    m_lobby.levelStarted = startTime.toSeconds() != 0;
}

// Entering the level also withdraws a pending reset, so records that storePlayerEncoding receives
// from then on are saved with their progress.
void SessionI::setInLevel() {
    Lock lock(m_mutex);
    m_lobby.inLevel = true;
    m_lobby.resetPending = false;
}

void SessionI::setLevelStarted() {
    Lock lock(m_mutex);
    m_lobby.levelStarted = true;
    m_lobby.levelStartTime = LevelServer::wallClock()->now();
}

void SessionI::leaveLobby(const std::string& lobbyId, bool completed) {
    Lock lock(m_mutex);
    // Leaving is matched by id. If the player has moved from lobby A to lobby B and the notice for
    // A arrives late, the state of B stays as it is.
    if (lobbyId == m_lobby.lobbyId) {
        m_lobby.lobbyId.clear();
        m_lobby.levelName.clear();
        m_lobby.inLevel = false;
    }
    // The lobby state above is cleared in any case; only the snapshot depends on a completed
    // level, the server kind and a session whose records are still open.
    if (!completed || !isIos() || endedBefore("a completed level's restore snapshot")) return;

    // A device's restore snapshot: the progress up to the furthest completed level.
    Database::StringList completedLevels = m_player->getCompletedLevels();
    // Sorted as strings, so the last element is the highest id in that order. The sorted list is
    // also what gets stored as the snapshot.
    std::sort(completedLevels.begin(), completedLevels.end());
    const std::string candidate = completedLevels.empty() ? std::string() : completedLevels.back();
    const std::string stored = m_player->getRestoreHighestLevel();
    // A snapshot is not replaced by one that reaches less far. The same furthest level does pass,
    // so completing it again still refreshes the goals and unlocks.
    if (candidate != stored && !LevelServer::isLaterLevelId(stored, candidate)) return;
    m_player->setRestoreHighestLevel(candidate);
    m_player->setRestoreCompletedLevels(completedLevels);
    m_player->setRestoreGoals(m_player->getGoals());
    Database::StringList restoreUnlocks;
    const Database::StringList unlocks = m_player->getUnlocks();
    for (Database::StringList::const_iterator it = unlocks.begin(); it != unlocks.end(); ++it) {
        // Only relics and levels go into the snapshot; unlocks with other prefixes remain in the
        // player's record alone.
        if (it->compare(0, 6, "relic.") == 0 || it->compare(0, 6, "level.") == 0) restoreUnlocks.push_back(*it);
    }
    m_player->setRestoreUnlocks(restoreUnlocks);
    savePlayer();
}

SessionI::LobbyState SessionI::getLobbyState() const {
    Lock lock(m_mutex);
    return m_lobby;
}

std::string SessionI::getCurrentLobbyId() const {
    Lock lock(m_mutex);
    return m_lobby.lobbyId;
}

// Returned as a copy, so the caller can search it without the session mutex while rememberLobby
// goes on adding.
std::map<std::string, GameServer::LevelManagerPrx> SessionI::getOfferedLobbies() const {
    Lock lock(m_mutex);
    return m_offeredLobbies;
}

std::map<std::string, GameServer::LevelManagerPrx> SessionI::getListedLobbies() const {
    Lock lock(m_mutex);
    return m_listedLobbies;
}

GameServer::SessionCallbackBridgePrx SessionI::getBridgeProxy() const {
    Lock lock(m_mutex);
    return m_bridgeProxy;
}

GameContract::SessionCallbackPrx SessionI::getCallback() const {
    Lock lock(m_mutex);
    return m_callback;
}

// ---- records ---------------------------------------------------------------------------

void SessionI::storePlayerEncoding(const std::string& encoding) {
    Lock lock(m_mutex);
    // Still open while an ended session hands its player back, since the level delivers its final
    // record then. After that, a late copy is dropped and cannot overwrite what a newer session
    // has saved.
    if (endedBefore("the level server's copy of the player")) return;
    // The level server's copy is the newer one; keep it on disk at once, like every change the
    // session makes to its records.
    if (!m_player->parse(encoding)) return;
    // With a reset pending on a device's server, the record just received still carries the old
    // progress. It is wiped before saving; resetProgress saves the player itself, so savePlayer is
    // needed only in the other case.
    if (isIos() && m_lobby.resetPending)
        resetProgress();
    else
        savePlayer();
}

void SessionI::adjustLives(int change) {
    Lock lock(m_mutex);
    if (endedBefore("a change of lives")) return;
    Json::Value& account = m_account->document();
    // Added in 64 bits so that the sum cannot overflow before it is limited. With 2 lives a change
    // of -5 gives -3 and is stored as 0, and a sum above INT32_MAX is stored as INT32_MAX. A
    // missing entry counts as 0.
    const int64_t lives = static_cast<int64_t>(account.get("lives", 0).asInt()) + change;
    Database::setMemberInt(account, "lives", static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(lives, INT32_MAX))));
    saveAccount();
}

void SessionI::addCoins(int amount) {
    Lock lock(m_mutex);
    if (endedBefore("a coin reward")) return;
    Json::Value& account = m_account->document();
    // The reward goes into two entries: the sum of rewards and the balance. With 10 and 100
    // stored, an amount of 25 gives 35 and 125. A missing entry counts as 0.
    Database::setMemberInt(account, "rewardedCoins", account.get("rewardedCoins", 0).asInt() + amount);
    Database::setMemberInt(account, "coins", account.get("coins", 0).asInt() + amount);
    saveAccount();
}

// Expects m_mutex to be held, as storePlayerEncoding does. Changes both records in memory first
// and then saves both, since lives are kept in the account and the rest in the player.
void SessionI::resetProgress() {
    m_player->setCompletedLevels(Database::StringList());
    m_player->setGoals(Database::StringListMap());
    m_player->setRelics(Database::StringList());
    const Database::StringList purchased = m_account->getPurchasedRelics();
    const Database::StringList unlocks = m_player->getUnlocks();
    Database::StringList kept;
    for (Database::StringList::const_iterator it = unlocks.begin(); it != unlocks.end(); ++it) {
        if (it->compare(0, 6, "level.") == 0) continue;
        // Relics survive only if the account lists them as purchased. From level.a, relic.x and
        // relic.y with only relic.x purchased, relic.x remains. Unlocks with neither prefix are
        // kept.
        if (it->compare(0, 6, "relic.") == 0 && std::find(purchased.begin(), purchased.end(), *it) == purchased.end())
            continue;
        kept.push_back(*it);
    }
    m_player->setUnlocks(kept);
    std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
    // Characters come back to life but keep their skins and upgrades.
    for (std::vector<Database::PlayerCharacter>::iterator it = characters.begin(); it != characters.end(); ++it)
        it->dead = false;
    m_player->setCharacters(characters);
    Database::setMemberInt(m_account->document(), "lives", 3);
    savePlayer();
    saveAccount();
}

// Works from the restore snapshot's unlocks, not the current ones, and needs m_mutex held. The
// highest id is chosen in string order and gets the prefix put back; without any level the result
// is empty.
std::string SessionI::furthestLevel() const {
    const std::vector<std::string> levels = m_instance->getMetadata()->getLevels(false, m_player->getRestoreUnlocks());
    if (levels.empty()) return std::string();
    return "level." + *std::max_element(levels.begin(), levels.end());
}

bool SessionI::saveAccount() {
    // Every change is turned away before it is made once the session has ended; this is the last
    // guard of the records.
    if (endedBefore("a save of the account")) return false;
    ENG_LOG_DEBUG(sessionILogger, "%s: Saving account", who());
    // The result of the write is passed on, so false means either that the session has ended or
    // that the record was not written.
    return m_instance->getConnectionManager()->getConnection()->write(Database::ObjectHandle(m_account.get()));
}

bool SessionI::savePlayer() {
    if (endedBefore("a save of the player")) return false;
    ENG_LOG_DEBUG(sessionILogger, "%s: Saving player", who());
    return m_instance->getConnectionManager()->getConnection()->write(Database::ObjectHandle(m_player.get()));
}

// ---- keep-alive and end ----------------------------------------------------------------

namespace {

// The answer of the level session's end, which an ended session awaits.
class LevelSessionEnd : public IceUtil::Shared {
public:
    explicit LevelSessionEnd(const SessionIPtr& session) : m_session(session) {}
    void response() { m_session->handedBack(); }
    void exception(const Ice::Exception& ex) {
        ENG_LOG_DEBUG(sessionILogger, "the level session of an ended session could not be destroyed\n%s", ex.what());
        m_session->handedBack();
    }

private:
    // Keeps the ended session alive until the level has answered, although the instance may
    // already have dropped it from its sessions.
    const SessionIPtr m_session;
};

class LevelSessionPing : public IceUtil::Shared {
public:
    explicit LevelSessionPing(const SessionIPtr& session) : m_session(session) {}
    void response() {}
    void exception(const Ice::Exception& ex) { m_session->pingFailed(ex); }

private:
    const SessionIPtr m_session;
};

} // namespace

// A client's ping does two things: it renews the activity time and is passed on to the level
// session, so that one is kept alive too. The activity time is set first and so counts even
// without a level session.
void SessionI::ice_ping(const Ice::Current&) const {
    Lock lock(m_mutex);
    m_lastActivity = m_clock->now();
    if (!m_levelSession) return;
    // Ice declares ice_ping const, but a failed ping has to change the session, so the callback
    // needs a non-const pointer.
    SessionI* self = const_cast<SessionI*>(this);
    const IceUtil::Handle<LevelSessionPing> ping = new LevelSessionPing(self);
    try {
        m_levelSession->begin_ice_ping(
            Ice::newCallback_Object_ice_ping(ping, &LevelSessionPing::response, &LevelSessionPing::exception));
    } catch (const Ice::Exception& ex) {
        self->pingFailed(ex);
    }
}

// Reached from the asynchronous answer or directly from ice_ping with the mutex held. Once the
// proxy is dropped, later pings only renew the activity time, and end finds no level session to
// wait for and removes the bridge at once.
void SessionI::pingFailed(const Ice::Exception& ex) {
    Lock lock(m_mutex);
    ENG_LOG_DEBUG(sessionILogger, "%s: LevelSessionPrx ping failure `%s':\n%s", who(), shortIdentity(m_levelSession), ex.what());
    m_levelSession = 0;
    if (m_observer) m_observer->failed("level session ping failure " + ex.ice_id());
}

IceUtil::Time SessionI::getLastActivity() const {
    Lock lock(m_mutex);
    return m_lastActivity;
}

// Without connection information the host is empty and the port 0. The active time is measured in
// microseconds and shown in seconds with two decimals: 1234567 becomes 1.23s.
std::string SessionI::describe() const {
    std::string host;
    int port = 0;
    if (m_connectionInfo) {
        host = m_connectionInfo->remoteAddress;
        port = m_connectionInfo->remotePort;
    }
    const double active = static_cast<double>((m_clock->now() - m_creationTime).toMicroSeconds()) / 1e6;
    return eng::formatString("userId=\"%s\" host=\"%s\" port=%d active=%.2fs", who(), host, port, active);
}

// A broken contract ends the whole session. The observer is told before destroy, because destroy
// detaches it, and the exception then gives the client the same answer as a session that no longer
// exists.
void SessionI::checkContract(bool condition, const Ice::Current& current, const std::string& message) {
    if (condition) return;
    ENG_LOG_INFO(sessionILogger, "in`%s': %s", current.operation, message);
    if (m_observer) m_observer->failed(eng::formatString("contract error in `%s': %s", current.operation, message));
    destroy(current);
    throw Ice::ObjectNotExistException("server/src/cpp/session/SessionI", __LINE__, current.id, current.facet,
                                       current.operation);
}

// The adapter passed in takes precedence; with null the stored one is used. An adapter that is
// shut down or an identity already gone means there is nothing left to remove. Clearing
// m_forwarderAdapter turns a second call into a no-op.
void SessionI::removeForwarder(const Ice::ObjectAdapterPtr& adapter) {
    if (!m_forwarderAdapter) return;
    try {
        (adapter ? adapter : m_forwarderAdapter)->remove(m_forwarderId);
    } catch (const Ice::ObjectAdapterDeactivatedException&) {
    } catch (const Ice::NotRegisteredException&) {
    }
    m_forwarderAdapter = 0;
}

// May be called repeatedly: the proxy is cleared after the first removal. It runs either at the
// end or, when a level still has to hand back the player, from closeHandBack.
void SessionI::removeBridge() {
    if (!m_bridgeProxy) return;
    try {
        m_instance->getBridgeAdapter()->remove(m_bridgeProxy->ice_getIdentity());
    } catch (const Ice::ObjectAdapterDeactivatedException&) {
    } catch (const Ice::NotRegisteredException&) {
    }
    m_bridgeProxy = 0;
    m_bridge = 0;
}

void SessionI::destroy(const Ice::Current& current) {
    Lock lock(m_mutex);
    ENG_LOG_DEBUG(sessionILogger, "%s: %s: destroying session", who(), shortIdentity(current.id));
    end(current.adapter, current.id);
}

void SessionI::endForNewerLogin(bool tellClient) {
    Lock lock(m_mutex);
    // The newer login may meet a session that has already ended; returning here keeps the client
    // from being told about it after the fact.
    if (m_destroyed) return;
    ENG_LOG_DEBUG(sessionILogger, "%s: %s: ending the session for a newer login", who(), shortIdentity(m_self));
    if (tellClient && m_clientCallback) {
        try {
            // One-way, on the client's own connection (or through its router): the notice is on
            // its way before the end takes the forwarder away.
            m_clientCallback->begin_loggedOut();
        } catch (const Ice::Exception& ex) {
            ENG_LOG_DEBUG(sessionILogger, "%s: the client of the ended session could not be told\n%s", who(), ex.what());
        }
    }
    // Without m_self an empty identity is passed, and end then skips the removal from the adapter.
    end(m_instance->getAdapter(), m_self ? m_self->ice_getIdentity() : Ice::Identity());
}

// True only for a client called back directly on this connection. Behind a Glacier2 router the
// callback identity carries the router's category, so an empty category marks a client without
// one.
bool SessionI::callsBackOn(const Ice::ConnectionPtr& connection) const {
    Lock lock(m_mutex);
    return connection && m_callbackConnection == connection && m_clientCallback &&
           m_clientCallback->ice_getIdentity().category.empty();
}

bool SessionI::hasEnded() const {
    Lock lock(m_mutex);
    return m_destroyed;
}

// Guarded by its own mutex, which is taken inside m_mutex by endedBefore and end. The reverse
// order must not occur: code holding m_handBackMutex may not ask for m_mutex.
bool SessionI::isHandingBack() const {
    std::lock_guard<std::mutex> lock(m_handBackMutex);
    return m_handingBack;
}

// Ends the hand-back exactly once, whoever comes first: the level's answer, the timeout in
// awaitHandBack or a call that could not be started. The caller that clears the flag gets true and
// does the cleaning up; later ones get false. The callers hold m_mutex, which protects the bridge
// fields.
bool SessionI::closeHandBack() {
    {
        std::lock_guard<std::mutex> lock(m_handBackMutex);
        if (!m_handingBack) return false;
        m_handingBack = false;
    }
    // Notified after the hand-back mutex is released, so a woken waiter can take it straight away.
    m_handBackOver.notify_all();
    removeBridge();
    m_instance->removeEndingSession(this);
    return true;
}

void SessionI::handedBack() {
    Lock lock(m_mutex);
    // If awaitHandBack has already given up, this finds the flag cleared and does nothing.
    if (closeHandBack()) ENG_LOG_DEBUG(sessionILogger, "%s: the level let go of the ended session's player", who());
}

// Gives true if the level let go of the player in time. The wait holds only m_handBackMutex: the
// level's last records need m_mutex to get in, and holding it here would block the very answer
// being awaited.
bool SessionI::awaitHandBack(const std::chrono::steady_clock::time_point& until) {
    {
        std::unique_lock<std::mutex> lock(m_handBackMutex);
        if (m_handBackOver.wait_until(lock, until, [this] { return !m_handingBack; })) return true;
    }
    Lock lock(m_mutex);
    // The level may have answered since the wait ended.
    return !closeHandBack();
}

// A destroyed session still accepts changes while it is handing back, so being ended and being
// closed for records are two different things. Expects m_mutex to be held; the text passed in
// names the rejected change in the log.
bool SessionI::endedBefore(const char* what) const {
    if (!m_destroyed || isHandingBack()) return false;
    ENG_LOG_DEBUG(sessionILogger, "%s: %s reached the session after its end; nothing is kept", who(), what);
    return true;
}

// Stricter than endedBefore: it refuses as soon as the session is destroyed, hand-back or not. It
// takes no lock, so the caller needs m_mutex for the answer to stay true.
void SessionI::requireLive(const Ice::Current& current) const {
    if (!m_destroyed) return;
    throw Ice::ObjectNotExistException("server/src/cpp/session/SessionI", __LINE__, current.id, current.facet,
                                       current.operation);
}

// Needs m_mutex held and may run twice. The steps that must happen once test m_destroyed, which is
// therefore set only near the bottom. The object leaves the adapter first, so no new client
// request is dispatched to it while the rest is taken down.
void SessionI::end(const Ice::ObjectAdapterPtr& adapter, const Ice::Identity& id) {
    if (adapter && !id.name.empty()) {
        try {
            adapter->remove(id);
        } catch (const Ice::ObjectAdapterDeactivatedException&) {
        } catch (const Ice::NotRegisteredException&) {
            // Destroyed twice: the second request finds nothing to take off.
        }
    }
    removeForwarder(Ice::ObjectAdapterPtr());
    m_instance->getSaveNotices()->stopListening(this);
    if (m_levelSession && !m_destroyed) {
        // The level lets go of the player on its own queue, and hands back the player's record and
        // what it gives the player as it does: the bridge stays for that until the level session's
        // end is answered.
        {
            std::lock_guard<std::mutex> lock(m_handBackMutex);
            // The flag and the entry among the ending sessions have to be in place before the call
            // goes out, because the answer clears both through closeHandBack.
            m_handingBack = true;
        }
        m_instance->addEndingSession(this);
        try {
            const IceUtil::Handle<LevelSessionEnd> ended = new LevelSessionEnd(this);
            m_levelSession->begin_destroy(true, GameServer::newCallback_LevelSession_destroy(
                                                    ended, &LevelSessionEnd::response, &LevelSessionEnd::exception));
        } catch (const Ice::Exception& ex) {
            ENG_LOG_WARN(sessionILogger, "couldn't destroy level session\n%s", ex.what());
            // No answer will come for a call that failed to start, so the hand-back is closed
            // here; otherwise the bridge would stay and awaitHandBack would wait until its
            // deadline.
            closeHandBack();
        }
        m_levelSession = 0;
    }
    // Covers a session without a level session and a hand-back that is already over. While one is
    // running, the bridge is left to closeHandBack.
    if (!isHandingBack()) removeBridge();
    if (m_observer && !m_destroyed) m_observer->detach();
    m_destroyed = true;
    m_instance->removeSession(this);
}

} // namespace SessionServer
