// Checkpoints, the level timer and the end of a level: what the level script asks of its level
// to restart at a checkpoint, show the timer, fail, open or close the level to joiners and end
// it; and the end-of-level task, which hands the results to the players' sessions, tears the
// level and its lobby down and moves the players on to the next level's lobby.
#include "scripting/LevelI.h"

#include "database/DatabaseBatch.h"
#include "database/Player.h"
#include "level/Character.h"
#include "level/LevelILog.h"
#include "level/Lobby.h"
#include "level/PrepareCallback.h"
#include "listeners/LevelTopic.h"
#include "listeners/PublisherUpdate.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <eng/Logger>

#include <sstream>

namespace LevelServer {

namespace {

eng::Logger& levelCheckpointsLogger = levelILogger;

const int COMPLETIONS = 2;

} // namespace

// What luaEndLevel hands to the end-of-level task. `result` and `values` are carried along and
// not read.
struct LevelI::EndLevelRequest {
    std::string nextLevel;
    int result = 0;
    GameContract::LevelStatsPtr stats;
    GameContract::RewardInfoSeq rewards;
    GameContract::LevelGoals goals;
    std::map<std::string, std::vector<float> > values;
};

PrepareCallback::PrepareCallback(const std::vector<GameServer::SessionCallbackBridgePrx>& bridges,
                                 const GameServer::LevelManagerPrx& levelManager)
    : m_bridges(bridges), m_levelManager(levelManager), m_count(0) {}

void PrepareCallback::prepared(const std::string& lobbyId) { completed(&lobbyId); }

void PrepareCallback::prepareFailed(const Ice::Exception& exception) {
    std::ostringstream printed;
    printed << exception;
    ENG_LOG_WARN(levelCheckpointsLogger, "prepare generated exception\n%s", printed.str());
}

void PrepareCallback::confirm() { completed(nullptr); }

void PrepareCallback::completed(const std::string* lobbyId) {
    std::string target;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        if (lobbyId)
            m_lobbyId = *lobbyId;
        ++m_count;
        if (m_count != COMPLETIONS)
            return;
        target = m_lobbyId;
    }
    // Only the completion that made the count 2 gets here, and it does once.
    for (const GameServer::SessionCallbackBridgePrx& bridge : m_bridges)
        bridge->begin_moveToLobby(target, m_levelManager);
}

int PrepareCallback::getCount() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_count;
}

eng::Handle<Database::ConfirmRemoveCallback> PrepareCallback::databaseConfirmation() {
    return new Database::ConfirmRemoveCallbackImpl<PrepareCallback, PrepareCallback>(this, &PrepareCallback::confirm);
}

GameServer::Callback_LevelManager_preparePtr PrepareCallback::prepareCallback() {
    return GameServer::newCallback_LevelManager_prepare(PrepareCallbackPtr(this), &PrepareCallback::prepared,
                                                        &PrepareCallback::prepareFailed);
}

void LevelI::restoreFromCheckpoint(int c, bool timerRunning, int elapsedTime, const std::string& saveState) {
    if ((m_levelServer && m_levelServer->getPlatformKind() == LSInstance::PLATFORM_IOS) || m_restoreRequested)
        return;
    if (c == -1)
        c = m_checkpoint;
    m_restoreRequested = true;
    // The level manager builds the new instance and has the lobby tear this one down; nothing
    // here waits for it.
    const GameServer::LevelManagerPrx manager = m_levelServer->getLevelManagerProxy();
    if (!manager)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    manager->begin_checkpoint(m_info.lobbyId, c, timerRunning, elapsedTime, saveState);
}

void LevelI::setLevelTimer(bool running, int seconds) {
    GameContract::SASetLevelTimer action;
    action.running = running;
    action.value = seconds;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::failLevel(const std::string& messageCgo) {
    GameContract::SAFailLevel action;
    action.messageCgo = messageCgo;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::setLevelStats(int index, const GameContract::LevelStatsPtr& stats) {
    m_statsIndex = index;
    m_stats = stats;
}

void LevelI::setJoinable(bool joinable) {
    if (!m_lobby)
        throw eng::NullHandleException(__FILE__, __LINE__);
    m_lobby->startLevel();
    m_joinable = joinable;
}

void LevelI::setLobby(const eng::Handle<Lobby>& lobby) { m_lobby = lobby; }

void LevelI::luaEndLevel(const std::string& nextLevel, int result, const GameContract::LevelStatsPtr& stats,
                         const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                         const std::map<std::string, std::vector<float> >& values) {
    EndLevelRequest request;
    request.nextLevel = nextLevel;
    request.result = result;
    request.stats = stats;
    request.rewards = rewards;
    request.goals = goals;
    request.values = values;
    // The end tears the level down and closes the Lua state that is calling: it runs after this
    // call has returned.
    getTaskQueue()->execute(makeGameTask(this, &LevelI::runEndLevel, request));
}

void LevelI::runEndLevel(bool cancelled, EndLevelRequest request) {
    if (cancelled)
        return;
    endLevel(request);
}

void LevelI::endLevel(const EndLevelRequest& request) {
    m_ending = true;
    std::vector<eng::Handle<Database::Object> > records;
    std::vector<std::string> ids;
    for (const auto& entry : m_players) {
        const eng::Handle<Database::Player>& record = entry.second->getPlayerRecord();
        record->setCurrentLevel("", "", GameServer::LevelManagerPrx());
        record->setTutorialCoinsAwarded();
        records.push_back(record);
        ids.push_back(entry.second->getUserId());
    }
    // A second end finds no lobby any more and stops here (the null-handle failure).
    if (!m_lobby)
        throw eng::NullHandleException(__FILE__, __LINE__);
    const std::vector<GameServer::SessionCallbackBridgePrx> bridges = m_lobby->getMemberBridges();
    const GameServer::LevelManagerPrx manager =
        m_levelServer ? m_levelServer->getLevelManagerProxy() : GameServer::LevelManagerPrx();
    const PrepareCallbackPtr moves = new PrepareCallback(bridges, manager);

    const eng::Handle<Database::DatabaseBatch> batch = m_levelServer ? m_levelServer->getDatabaseBatch() : nullptr;
    // Without a batch there is nothing left to write.
    if (!batch || batch->remove(records, moves->databaseConfirmation()))
        moves->confirm();

    for (const GameServer::SessionCallbackBridgePrx& bridge : bridges)
        bridge->begin_endLevel(request.nextLevel, request.stats, request.rewards, request.goals);

    const eng::Handle<Lobby> lobby = m_lobby;
    destroy();
    lobby->disband();

    if (!request.nextLevel.empty()) {
        if (!manager)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        manager->begin_prepare(ids, request.nextLevel, m_info.production, m_publicFlag, m_hardcore,
                               lobby->getLobbyText(), moves->prepareCallback());
    }
}

} // namespace LevelServer
