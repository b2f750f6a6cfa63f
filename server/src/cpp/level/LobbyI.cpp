/*
 * Runs one lobby from its making to its end. A client's request arrives at its LobbyTie, becomes a
 * task on the level's queue and runs there as a LobbyImpl method, which passes changes on to the
 * members through their level sessions. m_mutex guards the members, the places and the level,
 * which other threads may read. A player without a session can hold a reservation, a returning
 * place or a rejoinable place, and join uses it up. Both destroy and abandon set m_closed first,
 * and the lobby's queued tasks check it before they do their work.
 */
#include "level/LobbyI.h"

#include "database/Player.h"
#include "level/LevelBuilder.h"
#include "level/LobbyLog.h"
#include "scripting/AbstractGOLoader.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "listeners/Views.h"
#include "server/LSInstance.h"
#include "util/ClientFailure.h"
#include "util/ClientInput.h"

#include <GameContract/Failure.h>

#include <eng/Exception>
#include <eng/Format>

#include <Ice/LocalException.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <cstdint>
#include <limits>

namespace LevelServer {

eng::Logger lobbyLogger("com.corvane.server.lobby.LobbyI", "server/src/cpp/level/LobbyI");

namespace {

// The task ticks every 5 s, but a pass needs more than 60 s since the last one. On exact ticks
// passes are therefore 65 s apart: the tick at 60 s does not count yet.
const IceUtil::Time MAINTENANCE_PERIOD = IceUtil::Time::seconds(5);
// The maintenance does its work once more than this has passed since its last pass.
const IceUtil::Time MAINTENANCE_PASS = IceUtil::Time::seconds(60);
// Ages are compared only in a maintenance pass, so this is the least a reservation lasts, not the
// most: one made 20 s before a pass survives it and goes at the next, about 85 s old.
const IceUtil::Time RESERVATION_LIFETIME = IceUtil::Time::seconds(30);
// Applies to both returning and rejoinable places.
const IceUtil::Time PLACE_LIFETIME = IceUtil::Time::seconds(300);
// An open lobby's wait for players before its level starts.
const int COUNTDOWN_SECONDS = 60;
const IceUtil::Time COUNTDOWN = IceUtil::Time::seconds(COUNTDOWN_SECONDS);
const char* const UPGRADE_COSTS = "config.upgrades";


GameContract::InvitationFailedException invitationFailed(const std::string& reason) {
    GameContract::InvitationFailedException e;
    e.reason = reason;
    return e;
}

// The cast to unsigned char is needed because std::tolower is undefined for a negative value,
// which a plain char holding a non-ASCII byte can be.
std::string toLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The servant of one member's lobby: every request becomes one task on the level's queue, with
// the member's level session as the sender.
class LobbyTie : public GameContract::Lobby {
public:
    LobbyTie(const eng::Handle<GameTaskQueue>& queue, const eng::Handle<LobbyImpl>& lobby,
             const eng::Handle<LevelSessionImpl>& session)
        : m_queue(queue), m_lobby(lobby), m_session(session) {}

    // The callback travels with the task, so the dispatch ends here and the client gets its answer
    // when LobbyImpl::invite runs. setRelics, setSkin and upgradeStat work the same way.
    void invite_async(const GameContract::AMD_Lobby_invitePtr& cb, const std::string& playerId,
                      const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::invite, cb, m_session, playerId));
    }
    // The contract declares no exception for a selection: the task refuses one the member may not
    // make, and the member's client hears of the selection that stands (LobbyImpl::select).
    void selectCharacter(const std::string& characterId, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::selectCharacter, m_session, characterId));
    }
    void selectAlternateCharacter(const std::string& characterId, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::selectAlternateCharacter, m_session, characterId));
    }
    void swapCharacters(const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::swapCharacters, m_session));
    }
    void message(const std::string& text, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::message, m_session, text));
    }
    void voip(const std::string& playerId, const std::pair<const Ice::Byte*, const Ice::Byte*>& data,
              const Ice::Current&) override {
        // The pair points into the request's buffer, which Ice keeps only for the length of the
        // dispatch. The bytes are copied into the task because it runs later.
        m_queue->execute(
            makeGameTask(m_lobby, &LobbyImpl::voip, m_session, playerId, Ice::ByteSeq(data.first, data.second)));
    }
    void setReady(const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::setReady, m_session));
    }
    void launch(const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::launch, m_session));
    }
    void destroy(const Ice::Current&) override {
        // The false says that the player leaves by choice: sessionDestroyed then keeps at most a
        // returning place, not a rejoinable one that the others would see as disconnected.
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::requestDestroy, m_session, false));
    }
    void setRelics_async(const GameContract::AMD_Lobby_setRelicsPtr& cb, const Ice::StringSeq& relics,
                         const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::setRelics, m_session, cb, relics));
    }
    void setSkin_async(const GameContract::AMD_Lobby_setSkinPtr& cb, const std::string& characterId,
                       const std::string& skin, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_lobby, &LobbyImpl::setSkin, m_session, cb, characterId, skin));
    }
    void upgradeStat_async(const GameContract::AMD_Lobby_upgradeStatPtr& cb, const std::string& characterId,
                           const std::string& stat, Ice::Int amount, Ice::Int cost, const Ice::Current&) override {
        m_queue->execute(
            makeGameTask(m_lobby, &LobbyImpl::upgradeStat, m_session, cb, characterId, stat, amount, cost));
    }
    void setLevel(Ice::Int level, const Ice::Current&) override {
        m_queue->execute(makeGameTask(m_session, &LevelSessionImpl::setLevel, level));
    }

private:
    eng::Handle<GameTaskQueue> m_queue;
    eng::Handle<LobbyImpl> m_lobby;
    // The sender of each request. The client's calls carry no sender, so a servant must be made
    // for each member and not shared.
    eng::Handle<LevelSessionImpl> m_session;
};

// What each asynchronous lobby operation answers for a failure of the server's own: the
// refusal it declares, or Ice's unknown exception when it declares none (see util/ClientFailure.h).
GameContract::InvitationFailedException plainRefusal(const GameContract::AMD_Lobby_invitePtr&) {
    return invitationFailed(UNEXPECTED_FAILURE);
}
// The overload is picked by the callback's type when answered is compiled, so a further
// asynchronous operation needs its own plainRefusal before it can use answered.
GameContract::FailureException plainRefusal(const GameContract::AMD_Lobby_setSkinPtr&) {
    return contractFailure(UNEXPECTED_FAILURE);
}
GameContract::FailureException plainRefusal(const GameContract::AMD_Lobby_upgradeStatPtr&) {
    return contractFailure(UNEXPECTED_FAILURE);
}
Ice::UnknownException plainRefusal(const GameContract::AMD_Lobby_setRelicsPtr&) { return unexpectedFailure(); }

// The same for the lobby's servant, whose only failures of its own are those of a queue that is
// already gone.
void refuseLobbyRequest(const std::string& operation) {
    // Only operations that declare an exception of their own are named here. For another name the
    // function returns without throwing and leaves the reply to GuardedServant.
    if (operation == "invite") throw invitationFailed(UNEXPECTED_FAILURE);
    if (operation == "setSkin" || operation == "upgradeStat") throw contractFailure(UNEXPECTED_FAILURE);
}

// Runs the work of an asynchronous request so that the request is answered whatever happens: an
// unexpected exception (a record member of the wrong kind, say) is logged and answered with the
// operation's plain refusal.
template <class Callback, class Work>
void answered(const Callback& callback, const std::string& lobbyId, const Work& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // The work may have answered before it failed, as setSkin does when storing the characters
        // throws after its ice_response. Ice refuses a second answer with ResponseSentException,
        // which is dropped because the client already has its reply.
        try {
            answerFailure(callback, e, plainRefusal(callback), lobbyLogger, lobbyId + ": request");
        } catch (const Ice::ResponseSentException&) {
            // Answered before the failure.
        }
    }
}

// Serves the lists whose entries carry playerId, m_returning and m_reservations. A Rejoinable
// keeps the id in info.userId and needs its own search. A player not in the list changes nothing.
template <class List>
void erasePlayer(List& list, const std::string& playerId) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&playerId](const typename List::value_type& place) {
                                  return place.playerId == playerId;
                              }),
               list.end());
}

} // namespace

// A lobby made without a level starts as not public, because m_public is read from the level here.
// m_level and m_queue must be set before the body runs, since the body asks the queue for the time
// and schedules tasks on it.
LobbyImpl::LobbyImpl(const LobbyParameters& parameters, const eng::Handle<SessionFacadeFactory>& facades)
    : m_instance(parameters.instance), m_servantLocator(parameters.servantLocator),
      m_levelManager(parameters.manager), m_id(parameters.lobbyId), m_levelName(parameters.levelName),
      m_production(parameters.production), m_level(parameters.level), m_queue(parameters.taskQueue),
      m_hardcore(parameters.hardcore), m_public(parameters.level && parameters.level->isPublic()),
      m_open(parameters.open), m_prepared(parameters.prepared), m_text(parameters.lobbyText), m_closed(false),
      m_capacity(4), m_launched(false), m_countdownStarted(false), m_scriptingManager(parameters.scriptingManager),
      m_facades(facades) {
    if (m_level)
        m_levelInfo = m_level->getInfo();
    if (m_instance && m_instance->getPlatformKind() == LSInstance::PLATFORM_IOS)
        m_capacity = 3;
    m_createdAt = now();
    ENG_LOG_DEBUG(lobbyLogger, "%s: lobby created. level=`%s' production=%d", m_id, m_levelName,
                  m_production ? 1 : 0);
    if (m_level) {
        m_level->setLobby(this);
        // An open lobby's level waits for its players: the countdown opens it.
        if (!m_open)
            unlockLevel();
    }
    m_maintenanceTask = makeGameTask(this, &LobbyImpl::maintain);
    scheduleOwnTask(m_maintenanceTask, MAINTENANCE_PERIOD, true);
    // Counting from the creation gives a new lobby a full interval before its first maintenance
    // pass.
    m_lastMaintenance = m_createdAt;
    // A prepared lobby waits for its players to say they go on (setReady).
    if (m_open && !m_prepared)
        startCountdown();
}

LobbyImpl::~LobbyImpl() {}

// Takes the task by reference so that a refusal can clear the lobby's own member, not a copy of
// it.
void LobbyImpl::scheduleOwnTask(GameTaskPtr& task, const IceUtil::Time& delay, bool repeated) {
    // A fresh task with a fixed delay is refused only by a destroyed queue: the server stops while
    // the lobby is being made (a level's end prepares the next one as the player quits). The lobby
    // goes on without the task, and the level manager's shutdown abandons it. Were the refusal
    // to leave the constructor, the level would keep a handle to a lobby already freed.
    try {
        if (repeated)
            m_queue->scheduleRepeated(task, delay);
        else
            m_queue->schedule(task, delay);
    } catch (const IceUtil::IllegalArgumentException& e) {
        ENG_LOG_DEBUG(lobbyLogger, "%s: the queue refuses the lobby's task (%s)", m_id, e.reason());
        // A null task stands for nothing scheduled: memberActivated and destroy test for it before
        // they cancel, and maintain does no work without one.
        task = nullptr;
    }
}

// Time on the queue's clock, by which the lobby measures its waits and the age of places.
// m_startTime comes from the wall clock instead, so the two must not be subtracted from each
// other.
IceUtil::Time LobbyImpl::now() const { return m_queue->clock()->now(); }

eng::Handle<ScriptingManager> LobbyImpl::getScriptingManager() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_scriptingManager;
}

LevelInfo LobbyImpl::getLevelInfo() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_levelInfo;
}

bool LobbyImpl::isClosed() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_closed;
}

bool LobbyImpl::isStarted() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_launched;
}

IceUtil::Time LobbyImpl::getGameStartTime() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_launchTime;
}

Ice::Long LobbyImpl::getStartTimeSeconds() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return m_startTime.toSeconds();
}

// Returning players are left out: they are remembered, but no seat is held for them. Reservations
// and rejoinable players do hold one.
int LobbyImpl::getTakenPlaces() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    return static_cast<int>(m_members.size() + m_reservations.size() + m_rejoinables.size());
}

// With a capacity of 4, two members and one reservation, three places are taken: hasSpace(1)
// compares 4 >= 4 and holds, hasSpace(2) compares 4 >= 5 and does not.
bool LobbyImpl::hasSpace(int extra) const { return m_capacity >= getTakenPlaces() + extra; }

// Looks for a held seat, so a member or a returning player gives false. The id is the user id, not
// the record id that keys m_members.
bool LobbyImpl::hasPlace(const std::string& playerId) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    for (const Place& place : m_reservations)
        if (place.playerId == playerId)
            return true;
    for (const Rejoinable& place : m_rejoinables)
        if (place.info.userId == playerId)
            return true;
    return false;
}

// Wider than hasPlace by the returning players. The nested call locks m_mutex again, which works
// because the mutex is recursive.
bool LobbyImpl::knowsPlayer(const std::string& userId) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    for (const Place& place : m_returning)
        if (place.playerId == userId)
            return true;
    return hasPlace(userId);
}

// A prepared lobby stays hidden until its countdown has begun. No lock is taken here: isJoinable
// and describeForListing hold it when they ask.
bool LobbyImpl::isOffered() const {
    // Only a game its creator made public is offered to strangers.
    return m_open && m_public && (!m_prepared || m_countdownStarted);
}

bool LobbyImpl::isJoinable(const std::string& levelName, int groupSize, bool hardcore) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    if (m_closed || !isOffered() || levelName != m_levelName || hardcore != m_hardcore)
        return false;
    // Held places alone do not make a lobby joinable: at least one member must be present, and the
    // whole group must fit.
    if (m_members.empty() || !hasSpace(groupSize))
        return false;
    return m_level && m_level->isJoinable();
}

// Gives false before it writes to the description when the lobby is closed, not offered or full.
// Only present members are listed, not the players who may still rejoin.
bool LobbyImpl::describeForListing(GameContract::ActiveLevel& description) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    if (m_closed || !isOffered() || !hasSpace(1))
        return false;
    description.levelName = m_levelName;
    description.hardcore = m_hardcore;
    description.lobbyId = m_id;
    description.elapsedSeconds = 0;
    // A zero m_startTime means startLevel has not run yet, and the elapsed time stays 0.
    if (m_startTime != IceUtil::Time()) {
        const IceUtil::Time now = m_instance ? m_instance->getWallClock()->now() : IceUtil::Time::now();
        const Ice::Long seconds = (now - m_startTime).toSeconds();
        const Ice::Long most = std::numeric_limits<Ice::Int>::max();
        // Kept within 0 and the largest Int: a wall clock set back by 5 s after the start gives 0
        // instead of -5, and a difference too large for the contract's type is held at the
        // maximum.
        description.elapsedSeconds = static_cast<Ice::Int>(std::max<Ice::Long>(0, std::min(seconds, most)));
    }
    description.players.clear();
    for (const auto& entry : m_members) {
        GameContract::PlayerName name;
        name.userId = entry.second->getUserId();
        name.userName = entry.second->getUserName();
        description.players.push_back(name);
    }
    return true;
}

// Returns a copy, so callers can walk it without the lock while sessionDestroyed erases from
// m_members. The handles keep a session alive even when it leaves the lobby during the walk.
std::vector<eng::Handle<LevelSessionImpl> > LobbyImpl::getMembers() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    std::vector<eng::Handle<LevelSessionImpl> > members;
    for (const auto& entry : m_members)
        members.push_back(entry.second);
    return members;
}

// m_members is keyed by record id, so a user id has to be searched for. Null means that no present
// member has it.
eng::Handle<LevelSessionImpl> LobbyImpl::findMember(const std::string& userId) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    for (const auto& entry : m_members)
        if (entry.second->getUserId() == userId)
            return entry.second;
    return nullptr;
}

// The quiet unlock for a level that nobody watches yet. Unlike openLevel it does not test m_level,
// so the caller must have one, and a failure reaches the caller.
void LobbyImpl::unlockLevel() {
    // The level script's unlock; nothing is published, nobody is subscribed yet.
    if (!m_level->isUnlocked())
        m_level->unlock(false);
}

// Reached from the end of the countdown and from the last member's activation. The isUnlocked
// check makes whichever comes second do nothing.
void LobbyImpl::openLevel() {
    if (!m_level || m_level->isUnlocked() || m_level->isDestroyed())
        return;
    ENG_LOG_DEBUG(lobbyLogger, "%s: level unlocked", m_id);
    try {
        m_level->unlock(true);
    } catch (const std::exception& e) {
        // The level's script or its view failed; the level goes on.
        ENG_LOG_ERROR(lobbyLogger, "%s: unlocking the level failed: %s", m_id, e.what());
    }
}

// One start time serves both m_countdownStart, from which countdownSeconds reckons, and the end
// given to the level, so a lobby's timer and the level's agree.
void LobbyImpl::startCountdown() {
    const IceUtil::Time start = now();
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        m_countdownStarted = true;
        m_countdownStart = start;
    }
    ENG_LOG_DEBUG(lobbyLogger, "%s: countdown started", m_id);
    m_countdownTask = makeGameTask(this, &LobbyImpl::countdownEnded);
    scheduleOwnTask(m_countdownTask, COUNTDOWN, false);
    // The level tells the players who subscribe meanwhile how long they wait.
    if (m_level)
        m_level->setCountdownEnd(start + COUNTDOWN);
}

void LobbyImpl::countdownEnded(bool cancelled) {
    if (cancelled || isClosed())
        return;
    // The task has run its course; cleared, it is not cancelled again by memberActivated or
    // destroy.
    m_countdownTask = nullptr;
    openLevel();
}

// The session passed in is not needed, because every member is checked each time. In a lobby for
// 4, three activated members still wait for the countdown; the fourth activation opens the level
// early.
void LobbyImpl::memberActivated(const eng::Handle<LevelSessionImpl>&) {
    if (!m_open || isClosed() || !m_level || m_level->isUnlocked())
        return;
    const std::vector<eng::Handle<LevelSessionImpl> > members = getMembers();
    if (static_cast<int>(members.size()) < m_capacity)
        return;
    for (const eng::Handle<LevelSessionImpl>& member : members)
        if (!member->isActivated())
            return;
    // Nobody else can come: there is no one left to wait for.
    if (m_countdownTask) {
        m_queue->cancel(m_countdownTask);
        m_countdownTask = nullptr;
    }
    openLevel();
}

// Gives -1 for a prepared lobby whose countdown has not begun, and 0 when there is nothing left to
// wait for. Otherwise it is the rest of the 60 s.
int LobbyImpl::countdownSeconds() const {
    if (m_level && m_level->isUnlocked())
        return 0;
    if (!m_countdownStarted)
        return m_prepared ? -1 : 0;
    const IceUtil::Time left = m_countdownStart + COUNTDOWN - now();
    // Whole seconds only, with the fraction dropped: 12.7 s left is told as 12, and less than a
    // second as 0.
    return left > IceUtil::Time() ? static_cast<int>(left.toSeconds()) : 0;
}

void LobbyImpl::removeFromView(const std::string& playerId) {
    if (m_level && m_level->getView())
        m_level->getView()->removePlayer(playerId);
}

GameContract::LobbyInfo LobbyImpl::getInfo() const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    GameContract::LobbyInfo info;
    info.id = m_id;
    info.level = m_levelName;
    info.production = m_production;
    info.hasTimer = m_open;
    info.hardcore = m_hardcore;
    for (const auto& entry : m_members)
        info.players.push_back(entry.second->getPlayerInfo());
    // Rejoinable players stay in the list with the disconnected state that sessionDestroyed
    // stored, so a client that enters now sees the same players as those already there.
    for (const Rejoinable& place : m_rejoinables)
        info.players.push_back(place.info);
    info.timer = m_open ? countdownSeconds() : 0;
    info.note = m_text;
    return info;
}

// Works in two steps: under the lock the player's place is used up or the player is refused, then
// the session is made and added. A refusal is thrown before anything about the lobby has changed.
LobbyImpl::Joined LobbyImpl::join(const Ice::ByteSeq& token, int sessionTimeout,
                                  const eng::Handle<Database::Player>& player,
                                  const GameServer::SessionCallbackBridgePrx& bridge) {
    const std::string userId = player->getUserId();
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        if (m_closed)
            throw contractFailure("The lobby no longer exists");
        // The place is used up here, even by a player who turns out to be a member already.
        auto returning = std::find_if(m_returning.begin(), m_returning.end(),
                                      [&userId](const Place& place) { return place.playerId == userId; });
        auto reserved = std::find_if(m_reservations.begin(), m_reservations.end(),
                                     [&userId](const Place& place) { return place.playerId == userId; });
        auto rejoining = std::find_if(m_rejoinables.begin(), m_rejoinables.end(),
                                      [&userId](const Rejoinable& place) { return place.info.userId == userId; });
        // One place at most is used up, the first found in this order. In a lobby that is not
        // open, a player who holds none is refused, even one who is already a member; in an open
        // lobby a member passes on to the check for an existing session.
        if (returning != m_returning.end()) {
            m_returning.erase(returning);
        } else if (reserved != m_reservations.end()) {
            m_reservations.erase(reserved);
        } else if (rejoining != m_rejoinables.end()) {
            // A rejoinable place that is used up here, or dropped by clearRejoinable or the
            // maintenance, takes the player out of the level's view as well.
            removeFromView(userId);
            m_rejoinables.erase(rejoining);
        } else if (!m_open) {
            throw contractFailure("You are no longer invited to this lobby");
        } else if (m_members.find(player->getId()) == m_members.end() && !hasSpace(1)) {
            // An open lobby takes a player without a place only into a free one.
            throw contractFailure("There is no space available in this lobby");
        }
    }

    Joined joined;
    const std::map<std::string, eng::Handle<LevelSessionImpl> >::const_iterator existing =
        m_members.find(player->getId());
    if (existing != m_members.end()) {
        lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__,
                        eng::formatString("%s: Attempt to enter lobby twice, ignoring", userId));
        // The session already there stands: the token, timeout and bridge given with this call are
        // not used.
        joined.proxy = existing->second->getProxy();
        joined.session = existing->second;
        return joined;
    }

    Ice::Instrumentation::ObserverPtr observer;
    // Without a metrics factory the observer stays null, which the session accepts.
    if (m_levelManager && m_levelManager->getMetricsObserverFactory())
        observer = m_levelManager->getMetricsObserverFactory()->observeLevelSession(player, m_levelInfo);
    const eng::Handle<LevelSessionImpl> session(new LevelSessionImpl(this, m_instance, m_servantLocator, m_level,
                                                                     m_queue, token, sessionTimeout, player, bridge,
                                                                     observer));
    const GameContract::PlayerInfo info = session->getPlayerInfo();
    // The others are told before the newcomer is in m_members, so it gets no announcement of
    // itself. It receives the lobby's whole state when it connects.
    for (const auto& entry : m_members)
        entry.second->add(info);
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        m_members[player->getId()] = session;
    }
    // Writes into the player's record which lobby and level manager to return to. Ending the
    // session without keep clears this again.
    player->setCurrentLevel(m_levelName, m_id,
                            m_instance ? m_instance->getLevelManagerProxy() : GameServer::LevelManagerPrx());
    joined.proxy = session->getProxy();
    joined.session = session;
    return joined;
}

// An earlier reservation is replaced, so a player holds one seat at most this way, and its 30 s
// begin anew.
void LobbyImpl::reservePlace(const std::string& playerId) {
    IceUtil::RecMutex::Lock lock(m_mutex);
    erasePlayer(m_reservations, playerId);
    m_reservations.push_back(Place{playerId, now()});
}

// Lets a player follow a friend in. The friend must be a member now, while a player who already
// holds a seat is accepted without a new reservation, so the age of the old one runs on.
void LobbyImpl::joinPlayer(const std::string& friendId, const std::string& joiningId) {
    if (findMember(joiningId))
        throw contractFailure("You are already in this lobby.");
    if (!findMember(friendId))
        throw contractFailure("The player has left the lobby");
    if (hasPlace(joiningId))
        return;
    if (!hasSpace(1))
        throw contractFailure("There is no space available in this lobby");
    reservePlace(joiningId);
}

bool LobbyImpl::isRejoinable(const std::string& playerId) const {
    IceUtil::RecMutex::Lock lock(m_mutex);
    if (m_closed)
        return false;
    // A rejoinable player's seat is already counted in getTakenPlaces, so no free one is needed. A
    // returning player has none held: when four others fill a lobby for four, the answer is false.
    for (const Rejoinable& place : m_rejoinables)
        if (place.info.userId == playerId)
            return true;
    for (const Place& place : m_returning)
        if (place.playerId == playerId)
            return hasSpace(1);
    return false;
}

// Gives up the player's claim to the lobby. A rejoinable player is dropped and the members are
// told; a present member's session is ended without a rejoinable place; for anybody else only the
// check for an empty lobby remains.
void LobbyImpl::clearRejoinable(const std::string& playerId) {
    bool wasRejoinable = false;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        auto found = std::find_if(m_rejoinables.begin(), m_rejoinables.end(),
                                  [&playerId](const Rejoinable& place) { return place.info.userId == playerId; });
        if (found != m_rejoinables.end()) {
            removeFromView(playerId);
            m_rejoinables.erase(found);
            wasRejoinable = true;
        }
    }
    if (wasRejoinable) {
        for (const eng::Handle<LevelSessionImpl>& member : getMembers())
            member->remove(playerId);
    } else if (const eng::Handle<LevelSessionImpl> member = findMember(playerId)) {
        sessionDestroyed(member, false);
    }
    // Not under the lobby's lock: destroy tells the level manager, whose lock comes first.
    bool abandoned = false;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        // sessionDestroyed may have closed the lobby already, hence the test of m_closed.
        // Reservations do not hold the lobby open here, as they do in maintenancePass.
        abandoned = !m_closed && m_members.empty() && m_rejoinables.empty();
    }
    if (abandoned)
        destroy();
}

std::vector<GameServer::SessionCallbackBridgePrx> LobbyImpl::getMemberBridges() {
    std::vector<GameServer::SessionCallbackBridgePrx> bridges;
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        bridges.push_back(member->getBridge());
    return bridges;
}

void LobbyImpl::startLevel() {
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        // The wall clock, because describeForListing subtracts this from the wall clock and
        // getStartTimeSeconds hands it out as a time of day.
        m_startTime = m_instance ? m_instance->getWallClock()->now() : IceUtil::Time::now();
    }
    // The begin_ form sends the call without waiting for the reply, so one slow bridge does not
    // hold up the others or the queue.
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        if (member->getBridge())
            member->getBridge()->begin_startLevel();
}

void LobbyImpl::disband() {
    {
        // sessionDestroyed below may still add returning places, since it is called without
        // rejoin. These do not matter: only rejoinable places keep a lobby that has lost its last
        // member.
        IceUtil::RecMutex::Lock lock(m_mutex);
        m_returning.clear();
        m_rejoinables.clear();
        m_reservations.clear();
    }
    // Without places left, the last member out destroys the lobby.
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        sessionDestroyed(member, false);
}

void LobbyImpl::broadcastInfoChanged(const GameContract::PlayerInfo& info) {
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        member->infoChanged(info);
}

// The others see only a player's two selected characters, so a change to a character that is
// neither is not sent.
void LobbyImpl::broadcastIfSelected(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId) {
    const eng::Handle<Database::Player>& player = session->getPlayer();
    if (characterId == player->getLastCharacterId() || characterId == player->getLastAlternativeCharacterId())
        broadcastInfoChanged(session->getPlayerInfo());
}

// The way out for a single member. It decides what is kept for the player, stores the place, ends
// the session, takes it out of m_members and tells the rest; when nobody is left it ends the lobby
// or sends the level back to its checkpoint.
void LobbyImpl::sessionDestroyed(const eng::Handle<LevelSessionImpl>& session, bool rejoin) {
    // destroy and abandon set m_closed before they end the sessions, so a session ended by them
    // does not run through here and remove itself a second time.
    if (isClosed() || session->isDestroyed())
        return;
    const std::string key = session->getRecordId();
    const std::string userId = session->getUserId();
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        if (m_members.find(key) == m_members.end()) {
            ENG_LOG_DEBUG(lobbyLogger, "%s: sessionDestroyed: missing session playerId=`%s'", m_id, userId);
            return;
        }
    }

    // Decides two things at once: whether the lobby stores a place, and, through session->destroy,
    // whether the player's record remembers the lobby.
    bool keep = true;
    if (m_level && m_level->isEnding()) {
        keep = false;
    } else if (m_open && m_level && m_level->isJoinable()) {
        // Anybody may take the place of a player who left a level that still takes newcomers.
        keep = false;
    } else if (m_members.size() == 1) {
        // The last member leaves. At checkpoint 0, with nobody rejoinable, there is no progress to
        // return to and nothing is kept. At checkpoint 1 a lost connection leaves a rejoinable
        // place and the lobby waits; a player who quits leaves only a returning place, and the
        // lobby is destroyed below.
        if (m_instance && m_instance->getPlatformKind() == LSInstance::PLATFORM_PS4)
            keep = false;
        else if (m_rejoinables.empty() && m_level && m_level->getCheckpoint() == 0)
            keep = false;
    }

    GameContract::PlayerInfo info = session->getPlayerInfo();
    if (keep) {
        IceUtil::RecMutex::Lock lock(m_mutex);
        if (rejoin) {
            // An older entry for the same user goes first, so one player never counts for two
            // seats, and the 300 s run from this departure.
            m_rejoinables.erase(std::remove_if(m_rejoinables.begin(), m_rejoinables.end(),
                                               [&userId](const Rejoinable& place) {
                                                   return place.info.userId == userId;
                                               }),
                                m_rejoinables.end());
            info.state = GameContract::LobbyPlayerStateDisconnected;
            m_rejoinables.push_back(Rejoinable{info, now()});
        } else {
            erasePlayer(m_returning, userId);
            m_returning.push_back(Place{userId, now()});
        }
    }

    session->destroy(keep);
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        m_members.erase(key);
    }
    // The others see a disconnected player only where a rejoinable seat was stored. With a
    // returning place, or none, the player simply disappears from their list.
    for (const eng::Handle<LevelSessionImpl>& member : getMembers()) {
        if (rejoin && keep)
            member->infoChanged(info);
        else
            member->remove(userId);
    }

    bool empty = false;
    bool noRejoinables = false;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        empty = m_members.empty();
        noRejoinables = m_rejoinables.empty();
    }
    if (!empty)
        return;
    if (noRejoinables) {
        // Reached without the lobby's lock, as destroy requires. With rejoinable players left the
        // lobby lives on, and the level is put back to its checkpoint unless it is ending or was
        // already asked to restore.
        destroy();
    } else if (m_level && !m_level->isEnding() && !m_level->isRestoreRequested()) {
        // The level waits at its last checkpoint for the players who lost their sessions.
        if (LevelScriptedObject* script = m_level->getScriptedObject())
            script->restoreFromCheckpoint(m_level->getCheckpoint());
    }
}

void LobbyImpl::requestDestroy(bool cancelled, eng::Handle<LevelSessionImpl> session, bool rejoin) {
    if (cancelled || isClosed() || session->isDestroyed())
        return;
    sessionDestroyed(session, rejoin);
}

void LobbyImpl::maintain(bool cancelled) {
    if (cancelled || isClosed() || !m_maintenanceTask)
        return;
    const IceUtil::Time time = now();
    if (time - m_lastMaintenance <= MAINTENANCE_PASS)
        return;
    maintenancePass(time);
}

// Works in a fixed order: old places expire, then members in a bad state are dropped, then an
// empty lobby is ended. Places that expire in this pass thus already count as gone in the last
// check.
void LobbyImpl::maintenancePass(const IceUtil::Time& time) {
    if (isClosed())
        return;
    m_lastMaintenance = time;

    std::vector<std::string> expired;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        for (auto it = m_returning.begin(); it != m_returning.end();) {
            // The comparison is strict: a place exactly 300 s old stays until the next pass. The
            // since field is on the queue's clock, as is the time passed in.
            if (time - it->since > PLACE_LIFETIME) {
                lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__,
                                eng::formatString("%s: removing pending invitation for playerId=`%s'", m_id,
                                                  it->playerId));
                it = m_returning.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_reservations.begin(); it != m_reservations.end();) {
            if (time - it->since > RESERVATION_LIFETIME) {
                lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__,
                                eng::formatString("%s: removing reserved pending invitation for playerId=`%s'", m_id,
                                                  it->playerId));
                it = m_reservations.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_rejoinables.begin(); it != m_rejoinables.end();) {
            if (time - it->since > PLACE_LIFETIME) {
                lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__,
                                eng::formatString("%s: removing pending invitation for playerId=`%s'", m_id,
                                                  it->info.userId));
                removeFromView(it->info.userId);
                it = m_rejoinables.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<eng::Handle<LevelSessionImpl> > dropped;
    for (const eng::Handle<LevelSessionImpl>& member : getMembers()) {
        if (!member->checkState(time))
            continue;
        lobbyLogger.log(eng::LEVEL_OUTPUT, lobbyLogger.sourcePath(), __LINE__,
                        eng::formatString("%s: timeout/error for playerId=`%s'", m_id, member->getRecordId()));
        // A token never redeemed must not let a late client in.
        if (!member->isConnected() && m_levelManager)
            m_levelManager->removeToken(member->getToken());
        // Gathered first and ended afterwards, because ending the last member can destroy the
        // lobby: every member is checked while the lobby is still whole.
        dropped.push_back(member);
    }
    // True, because these players did not choose to leave: where sessionDestroyed keeps anything
    // for them, it is a rejoinable place.
    for (const eng::Handle<LevelSessionImpl>& member : dropped)
        sessionDestroyed(member, true);

    bool abandoned = false;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        // A reservation holds an otherwise empty lobby open, so that an expected player still
        // finds it. The test of m_closed covers a lobby that the loop above has already ended.
        abandoned = !m_closed && m_members.empty() && m_rejoinables.empty() && m_reservations.empty();
    }
    if (abandoned)
        destroy();
}

// The normal end. Setting m_closed under the lock makes a second call return at once, and turns
// back calls that come in while the members and the level are torn down. Must be called without
// m_mutex held.
void LobbyImpl::destroy() {
    std::vector<eng::Handle<LevelSessionImpl> > members;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        if (m_closed)
            return;
        ENG_LOG_DEBUG(lobbyLogger, "%s: lobby destroyed", m_id);
        m_closed = true;
        members = getMembers();
    }
    // The tasks hold the lobby and the lobby holds the tasks. Cancelling and clearing them breaks
    // that circle, without which the lobby would never be freed.
    for (GameTaskPtr* task : {&m_maintenanceTask, &m_countdownTask}) {
        if (*task) {
            m_queue->cancel(*task);
            *task = nullptr;
        }
    }
    // The lobby is gone for good, so each record forgets it and no player is sent back to it.
    for (const eng::Handle<LevelSessionImpl>& member : members)
        member->destroy(false);
    // The level and the lobby hold each other: the level's teardown lets go of its lobby.
    eng::Handle<LevelI> level;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        m_members.clear();
        m_returning.clear();
        // Taken out under the lock but destroyed outside it, so that the level's teardown does not
        // run while other threads wait for the lobby.
        level = m_level;
        m_level = nullptr;
    }
    if (level)
        level->destroy();
    if (m_levelManager)
        m_levelManager->lobbyDestroyed(m_id);
}

// The end for a server that stops. Unlike destroy it cancels nothing on the queue and does not
// call the level manager.
void LobbyImpl::abandon() {
    std::vector<eng::Handle<LevelSessionImpl> > members;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        members = getMembers();
        m_members.clear();
        m_returning.clear();
        m_reservations.clear();
        m_rejoinables.clear();
    }
    // The queue is gone with its schedule; the tasks the lobby keeps still hold the lobby.
    m_maintenanceTask = nullptr;
    m_countdownTask = nullptr;
    // Keeps each player's whereabouts in the record, where destroy would clear them.
    for (const eng::Handle<LevelSessionImpl>& member : members)
        member->destroy(true);
    eng::Handle<LevelI> level;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        level = m_level;
        m_level = nullptr;
    }
    if (level)
        level->destroy();
}

// An invitation drops a returning place or reservation of the invited player and then only
// answers: no seat is reserved here. A rejoinable place stays, and the invitation is refused
// because that player's seat is still held.
void LobbyImpl::invite(bool cancelled, GameContract::AMD_Lobby_invitePtr callback,
                       eng::Handle<LevelSessionImpl> session, std::string playerId) {
    answered(callback, m_id, [&] {
        if (cancelled || isClosed()) {
            // The client waits for an answer: the lobby it asked is gone.
            callback->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
            return;
        }
        ENG_LOG_DEBUG(lobbyLogger, "%s: issue invitation to playerId='%s'", m_id, quoted(playerId));
        if (findMember(playerId)) {
            callback->ice_exception(invitationFailed("Player is already in lobby"));
            return;
        }
        bool rejoining = false;
        {
            IceUtil::RecMutex::Lock lock(m_mutex);
            erasePlayer(m_returning, playerId);
            erasePlayer(m_reservations, playerId);
            for (const Rejoinable& place : m_rejoinables)
                rejoining = rejoining || place.info.userId == playerId;
        }
        if (rejoining)
            callback->ice_exception(invitationFailed("player disconnected, waiting for rejoin"));
        else
            callback->ice_response();
    });
}

// A character can be selected if the player's record has it or the catalogue offers it as a
// starting character. Without a scripting manager only the record counts.
bool LobbyImpl::isSelectable(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId) const {
    // The length first: nothing is looked up for a text no id has.
    if (characterId.empty() || characterId.size() > MAX_NAME_BYTES)
        return false;
    for (const Database::PlayerCharacter& character : session->getPlayer()->getCharacters())
        if (character.sgoId == characterId)
            return true;
    const eng::Handle<ScriptingManager> scripting = getScriptingManager();
    return scripting && scripting->isStartingCharacter(characterId);
}

bool LobbyImpl::select(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId,
                       bool alternative) {
    // A stored id that no level can enter would fail every later lobby of the player: nothing is
    // stored, and the member alone is sent its info as it stands, so that its client shows the
    // selection that holds.
    if (!isSelectable(session, characterId)) {
        ENG_LOG_WARN(lobbyLogger, "%s: refusing the selection of `%s' by playerId=`%s'", m_id, quoted(characterId),
                     session->getUserId());
        session->infoChanged(session->getPlayerInfo());
        return false;
    }
    const eng::Handle<Database::Player>& player = session->getPlayer();
    std::vector<Database::PlayerCharacter> characters = player->getCharacters();
    const bool owned = std::any_of(characters.begin(), characters.end(), [&characterId](const Database::PlayerCharacter& c) {
        return c.sgoId == characterId;
    });
    // A starting character chosen for the first time is added to the record with default values,
    // so setSkin and upgradeStat, which search the record, can find it from now on.
    if (!owned) {
        Database::PlayerCharacter character;
        character.sgoId = characterId;
        characters.push_back(character);
        player->setCharacters(characters);
    }
    if (alternative)
        player->setLastAlternativeCharacterId(characterId);
    else
        player->setLastCharacterId(characterId);
    return true;
}

void LobbyImpl::selectCharacter(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string characterId) {
    if (cancelled || isClosed())
        return;
    // Everybody is told only of a selection that was stored. After a refusal select has already
    // written to the sender alone.
    if (select(session, characterId, false))
        broadcastInfoChanged(session->getPlayerInfo());
}

void LobbyImpl::selectAlternateCharacter(bool cancelled, eng::Handle<LevelSessionImpl> session,
                                         std::string characterId) {
    if (cancelled || isClosed())
        return;
    if (select(session, characterId, true))
        broadcastInfoChanged(session->getPlayerInfo());
}

// Both ids come from the record itself, so neither is checked against the catalogue again.
void LobbyImpl::swapCharacters(bool cancelled, eng::Handle<LevelSessionImpl> session) {
    if (cancelled || isClosed())
        return;
    const eng::Handle<Database::Player>& player = session->getPlayer();
    const std::string main = player->getLastCharacterId();
    const std::string alternative = player->getLastAlternativeCharacterId();
    player->setLastCharacterId(alternative);
    player->setLastAlternativeCharacterId(main);
    broadcastInfoChanged(session->getPlayerInfo());
}

// Goes to every member, the sender included. Blocking is left to each receiving session, which
// drops a text from a player it has blocked.
void LobbyImpl::message(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string text) {
    if (cancelled || isClosed() || session->isDestroyed())
        return;
    const std::string senderId = session->getUserId();
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        member->message(senderId, text);
}

// Goes to the one member named and not to the whole lobby; an id that no member has drops the data
// without an answer.
void LobbyImpl::voip(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string playerId,
                     Ice::ByteSeq data) {
    if (cancelled || isClosed() || session->isDestroyed())
        return;
    if (const eng::Handle<LevelSessionImpl> receiver = findMember(playerId))
        receiver->voip(session->getUserId(), data);
}

void LobbyImpl::setReady(bool cancelled, eng::Handle<LevelSessionImpl> session) {
    if (cancelled || isClosed())
        return;
    ENG_LOG_DEBUG(lobbyLogger, "%s: ready. playerId=`%s'", m_id, session->getUserId());
    // The first ready member of a prepared open lobby starts the countdown for all. A later one
    // finds m_countdownStarted set, so the 60 s are not begun again.
    if (!m_open || !m_prepared || !m_level || m_level->isUnlocked() || m_countdownStarted)
        return;
    startCountdown();
    for (const eng::Handle<LevelSessionImpl>& member : getMembers())
        member->initTimer(COUNTDOWN_SECONDS);
}

// Each member launches alone; m_launchTime records only the first launch. When the level is just
// being replaced there is none to enter, and setLevel brings the member in once the new one
// arrives.
void LobbyImpl::launch(bool cancelled, eng::Handle<LevelSessionImpl> session) {
    if (cancelled || isClosed())
        return;
    ENG_LOG_DEBUG(lobbyLogger, "%s: launch for %d players", m_id, static_cast<int>(getMembers().size()));
    session->setState(GameContract::LobbyPlayerStateLaunched);
    broadcastInfoChanged(session->getPlayerInfo());
    if (m_level)
        session->enterLevel();
    IceUtil::RecMutex::Lock lock(m_mutex);
    if (!m_launched) {
        m_launched = true;
        m_launchTime = now();
    }
}

void LobbyImpl::setRelics(bool cancelled, eng::Handle<LevelSessionImpl> session,
                          GameContract::AMD_Lobby_setRelicsPtr callback, Ice::StringSeq relics) {
    answered(callback, m_id, [&] {
        if (cancelled || isClosed()) {
            callback->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
            return;
        }
        // A hero has RELIC_SLOTS slots: further ones are not kept. Only relics the player has
        // unlocked are kept; any other slot is left empty. One pass over the unlocks, one look-up
        // per slot, each measured first.
        if (relics.size() > RELIC_SLOTS) {
            ENG_LOG_WARN(lobbyLogger, "%s: keeping %d of %d relic slots of playerId=`%s'", m_id,
                         static_cast<int>(RELIC_SLOTS), relics.size(), session->getUserId());
            relics.resize(RELIC_SLOTS);
        }
        const eng::Handle<Database::Player>& player = session->getPlayer();
        const Database::StringList unlockList = player->getUnlocks();
        const std::unordered_set<std::string> unlocks(unlockList.begin(), unlockList.end());
        // A refused relic leaves its slot empty instead of closing the gap, so the others keep
        // their positions: of A, X, B with X not unlocked, A stays in the first slot and B in the
        // third.
        for (std::string& relic : relics)
            if (relic.size() > MAX_NAME_BYTES || unlocks.count(relic) == 0)
                relic.clear();
        player->setRelics(Database::StringList(relics.begin(), relics.end()));
        // The answer carries the list as it was stored, with its emptied slots, not the one the
        // client sent.
        callback->ice_response(relics);
        broadcastInfoChanged(session->getPlayerInfo());
    });
}

void LobbyImpl::setSkin(bool cancelled, eng::Handle<LevelSessionImpl> session,
                        GameContract::AMD_Lobby_setSkinPtr callback, std::string characterId, std::string skin) {
    answered(callback, m_id, [&] {
        if (cancelled || isClosed()) {
            callback->ice_exception(contractFailure("The lobby no longer exists"));
            return;
        }
        // A skin is a name the client later turns into a resource path.
        if (!skin.empty() && !isStorableName(skin)) {
            // An empty skin passes the test above and is stored as such; only a name that is
            // present must be storable.
            ENG_LOG_WARN(lobbyLogger, "%s: refusing the skin `%s' of playerId=`%s'", m_id, quoted(skin),
                         session->getUserId());
            callback->ice_exception(contractFailure("The skin name is not valid"));
            return;
        }
        const eng::Handle<Database::Player>& player = session->getPlayer();
        std::vector<Database::PlayerCharacter> characters = player->getCharacters();
        // An id over the length limit counts as not found without being compared with anything.
        auto found = characterId.size() > MAX_NAME_BYTES
                         ? characters.end()
                         : std::find_if(characters.begin(), characters.end(), [&characterId](const Database::PlayerCharacter& c) {
                               return c.sgoId == characterId;
                           });
        if (found == characters.end()) {
            callback->ice_exception(contractFailure("No such character available"));
        } else {
            found->skin = skin;
            callback->ice_response(characterId, skin);
            // The edit above was made to a copy of the list, so it reaches the record only with
            // this call.
            player->setCharacters(characters);
        }
        broadcastIfSelected(session, characterId);
    });
}

// Sums the catalogue's prices for the steps after from up to and including to. With costs of 100,
// 200 and 400, going from 1 to 3 takes entries 1 and 2: 600. From 2 to 4 would need entry 3, which
// does not exist, so the answer is false. price is written only on success.
bool LobbyImpl::upgradePrice(int from, int to, int& price) {
    // The level's own scripting manager knows the catalogue; a replaced level brings its own.
    const eng::Handle<ScriptingManager> scripting = m_level ? m_level->getScriptingManager() : m_scriptingManager;
    if (!scripting || !scripting->getLoader())
        return false;
    std::vector<int> costs;
    try {
        scripting->getUpgradeCosts(UPGRADE_COSTS, scripting->getLoader()->loadSGO(UPGRADE_COSTS), costs);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(lobbyLogger, "%s: cannot read the upgrade costs: %s", m_id, e.what());
        return false;
    }
    // Entry i is the price of level i + 1.
    int64_t total = 0;
    // The sum is kept in 64 bits, so that a total too large for int is noticed by the check after
    // the loop instead of wrapping round.
    for (int level = from; level < to; ++level) {
        if (level < 0 || level >= static_cast<int>(costs.size()) || costs[level] < 0)
            return false;
        total += costs[level];
    }
    if (total > std::numeric_limits<int>::max())
        return false;
    price = static_cast<int>(total);
    return true;
}

// Checks the character, the stat and the step in turn, and changes the record only at the end.
// Until then the work is done on a copy of the characters, so a refusal leaves the record as it
// was.
void LobbyImpl::upgradeStat(bool cancelled, eng::Handle<LevelSessionImpl> session,
                            GameContract::AMD_Lobby_upgradeStatPtr callback, std::string characterId,
                            std::string stat, int amount, int cost) {
    answered(callback, m_id, [&] {
        if (cancelled || isClosed()) {
            callback->ice_exception(contractFailure("The lobby no longer exists"));
            return;
        }
        const eng::Handle<Database::Player>& player = session->getPlayer();
        std::vector<Database::PlayerCharacter> characters = player->getCharacters();
        auto found = characterId.size() > MAX_NAME_BYTES
                         ? characters.end()
                         : std::find_if(characters.begin(), characters.end(), [&characterId](const Database::PlayerCharacter& c) {
                               return c.sgoId == characterId;
                           });
        if (found == characters.end()) {
            callback->ice_exception(contractFailure("No such character available"));
            broadcastIfSelected(session, characterId);
            return;
        }
        // No stat has a longer name: a client's text is not lower-cased whole.
        const std::string name = stat.size() > MAX_NAME_BYTES ? std::string() : toLower(stat);
        // Points into the local characters vector, which therefore must not grow or be replaced
        // before the new level is written through it.
        int32_t* level = nullptr;
        if (name == "health")
            level = &found->healthUpgrade;
        else if (name == "attack")
            level = &found->attackUpgrade;
        else {
            callback->ice_exception(contractFailure("No such stat"));
            return;
        }
        // The client's price is only a sanity check: the catalogue's price is what is charged. A step
        // down costs and refunds nothing.
        const int64_t target = static_cast<int64_t>(*level) + amount;
        int price = 0;
        // The price is looked up last, and only for a step up, so the catalogue is not loaded for
        // a request that fails on its numbers. For a step down price keeps its 0.
        if (amount == 0 || target < 0 || target > MAX_STAT_LEVEL || cost < 0 ||
            (target > *level && !upgradePrice(*level, static_cast<int>(target), price))) {
            callback->ice_exception(contractFailure("Stat is not upgradable"));
            broadcastIfSelected(session, characterId);
            return;
        }
        int coins = player->getCurrencyCurrent();
        // With 500 coins and a price of 300, 200 remain and the awarded total falls by 300 too.
        // With a price of 600 nothing is changed, yet this is not a refusal: the answer below
        // carries the old level and the old coins.
        if (static_cast<int64_t>(coins) - price >= 0) {
            player->setCurrencyCurrent(coins - price);
            player->setCurrencyAwarded(player->getCurrencyAwarded() - price);
            *level = static_cast<int32_t>(target);
            player->setCharacters(characters);
            coins -= price;
        }
        callback->ice_response(characterId, name, *level, coins);
        broadcastIfSelected(session, characterId);
    });
}

// Takes the level away while the members stay. Their facades go and m_level is null until setLevel
// brings the next level.
void LobbyImpl::destroyLevel() {
    if (isClosed())
        return;
    for (const eng::Handle<LevelSessionImpl>& member : getMembers()) {
        const eng::Handle<SessionFacade> facade = member->getFacade();
        if (!facade)
            continue;
        // A client whose connection has failed must not stop the others from hearing of the
        // checkpoint. Its facade is dropped all the same, because it belongs to the old level.
        try {
            if (const GameContract::LevelCallbackPrx callback = facade->getLevelCallback())
                callback->begin_checkpoint();
        } catch (const Ice::LocalException& e) {
            ENG_LOG_DEBUG(lobbyLogger, "%s: error. playerId='%s'. exception\n%s", m_id, member->getUserId(), e.what());
        }
        member->dropFacade();
    }
    eng::Handle<LevelI> level;
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        level = m_level;
        m_level = nullptr;
    }
    if (level)
        level->destroy();
}

void LobbyImpl::setLevel(const eng::Handle<LevelI>& level) {
    if (isClosed()) {
        // The lobby closed while the level was being made. It will not take the level over, so the
        // level is torn down here.
        level->destroy();
        return;
    }
    {
        IceUtil::RecMutex::Lock lock(m_mutex);
        // The three change together under the lock, so another thread does not read the new
        // level's info beside the old one's scripting manager.
        m_level = level;
        m_levelInfo = level->getInfo();
        m_scriptingManager = level->getScriptingManager();
    }
    level->setLobby(this);
    // A level that replaces another at a checkpoint continues a game under way: its gate opens at
    // once, open lobby or not.
    unlockLevel();
    // Records the start (startLevel to every bridge) and closes the level to joiners.
    level->setJoinable(false);
    for (const eng::Handle<LevelSessionImpl>& member : getMembers()) {
        // Must come before enterLevel, which makes the member's new facade for the level the
        // session holds.
        member->setCurrentLevel(level);
        member->enterLevel();
    }
}

// One servant for each member, since the tie carries that member's session as the sender. The
// guard around it takes refuseLobbyRequest for failures outside the queued work.
Ice::ObjectPtr LobbyImpl::createServant(const eng::Handle<LevelSessionImpl>& session) {
    return new GuardedServant(new LobbyTie(m_queue, this, session), lobbyLogger, refuseLobbyRequest);
}

// Lets a caller make a lobby while knowing only the ManagedLobby interface, without the definition
// of LobbyImpl.
eng::Handle<ManagedLobby> makeLobbyI(const LobbyParameters& parameters,
                                     const eng::Handle<SessionFacadeFactory>& facades) {
    return new LobbyImpl(parameters, facades);
}

} // namespace LevelServer
