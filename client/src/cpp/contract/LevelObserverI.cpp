#include "contract/LevelObserverI.h"

#include "scene/node/LevelScene.h"

#include <eng/Logger>

#include <GameContract/StateUpdateBatch.h>

#include <Ice/Communicator.h>
#include <Ice/ObjectAdapter.h>

#include <exception>
#include <vector>

namespace GameClient {

namespace {

eng::Logger levelObserverILogger("com.corvane.client.contract.LevelObserverI", __FILE__);

const char* const kStateActionNames[] = {
    "ADD_CHARACTER", "RESURRECT_CHARACTER", "REMOVE_CHARACTER", "SWAP_CHARACTER", "REMOVE_PLAYER",
    "SET_RELICS", "ADD_MONSTER", "REMOVE_MONSTER", "ADD_PROP", "REMOVE_PROP", "UPDATE_PROP",
    "SET_VULNERABLE", "SET_ALIGNMENT", "SET_AGGRO_TARGET", "SET_CURRENT_HEALTH", "SET_HEALTH",
    "SHOW_HEALTH_BAR", "MOVED", "DASHED", "MONSTER_MOVED", "MONSTER_MOVED_DIRECT", "SCENEOBJECT_MOVED",
    "SET_ORIENTATION", "TELEPORT", "EMOTE", "ACTION_PERFORMED", "ABILITY_UPDATED", "ABILITY_ENDED",
    "ADD_LEVEL_EFFECTS", "ADD_ENTITY_EFFECTS", "UPDATE_EFFECTS", "REMOVE_EFFECTS", "NOTIFY_HIT_CONFIRM",
    "STATUS", "MESSAGE", "SERVER_MESSAGE", "BROADCAST", "SCENE_OBJECT_STATE_CHANGE", "LEVEL_TIMER",
    "SET_CAMERA_ZOOM", "START_CAMERA_PAN", "STOP_CAMERA_PAN", "END_LEVEL", "ADD_POLYGON_AURA",
    "ADD_ENTITY_AURA", "REMOVE_AURA", "FORCE_TO_AURA", "DISPLAY_GOAL", "FAIL_LEVEL", "FULL_RESTORE",
    "UNLOCK_LEVEL", "REMOVE_CONSUMABLE"};
const int kNamedCodes = static_cast<int>(sizeof(kStateActionNames) / sizeof(kStateActionNames[0]));

// The entries of one batch per kind, folded into the observer's statistics when the batch is done
// (or fails): one map update per kind seen instead of one per entry.
class BatchCounts {
public:
    explicit BatchCounts(UpdateStatistics& statistics) : statistics(statistics), seen(0) {}
    ~BatchCounts() {
        for (std::size_t i = 0; i < seen; ++i) {
            std::pair<uint32_t, uint32_t>& kind = statistics.perKind[order[i]];
            kind.first += counts[order[i]].first;
            kind.second += counts[order[i]].second;
        }
    }
    void add(int code, uint32_t payloadBytes) {
        std::pair<uint32_t, uint32_t>& kind = counts[code];
        if (kind.first == 0) order[seen++] = code;
        kind.first += 1;
        kind.second += payloadBytes;
    }

private:
    static const int kCodes = GameContract::kMaxStateActionCode + 1;
    UpdateStatistics& statistics;
    std::pair<uint32_t, uint32_t> counts[kCodes] = {};
    int order[kCodes];
    std::size_t seen;
};

} // namespace

const char* stateActionName(int code) {
    return code >= 0 && code < kNamedCodes ? kStateActionNames[code] : "<UNKNOWN>";
}

UpdateStatistics::~UpdateStatistics() {
    if (!levelObserverILogger.isEnabled(eng::LEVEL_DEBUG)) return;
    ENG_LOG_DEBUG(levelObserverILogger, "u calls: %lu bytes: %lu", static_cast<unsigned long>(calls), static_cast<unsigned long>(bytes));
    for (const auto& entry : perKind)
        ENG_LOG_DEBUG(levelObserverILogger, "%s: calls: %lu bytes: %lu", stateActionName(entry.first),
                      static_cast<unsigned long>(entry.second.first), static_cast<unsigned long>(entry.second.second));
}

void UpdateStatistics::record(int code, uint32_t payloadBytes) {
    std::pair<uint32_t, uint32_t>& kind = perKind[code];
    kind.first += 1;
    kind.second += payloadBytes;
}

LevelObserverI::LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId)
    : LevelObserverI(resourceManager, scene, playerId, std::unique_ptr<LevelObserverImpl>()) {}

LevelObserverI::LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId,
                               std::unique_ptr<LevelObserverImpl> givenImpl)
    : resourceManager(resourceManager),
      playerId(playerId),
      scene(scene),
      // The main thread's queue comes with the level's life on the client; nothing here posts to it.
      taskQueue(nullptr),
      impl(std::move(givenImpl)),
      statistics(new UpdateStatistics) {
    if (!impl) impl.reset(new LevelObserverImpl(playerId, scene, taskQueue, resourceManager));
}

LevelObserverI::~LevelObserverI() {
    ENG_LOG_TRACE(levelObserverILogger, "%p: destructor called", static_cast<const void*>(this));
}

void LevelObserverI::init(const GameContract::LevelPlayerInfoSeq&, const GameContract::MonsterInfoSeq&,
                          const GameContract::SceneObjectInfoSeq&, const GameContract::PropInfoSeq&,
                          const Ice::StringSeq&, const GameContract::LevelEffectSeq&,
                          const GameContract::EntityEffectInfoSeq&, Ice::Float, const GameContract::SAStartCameraPanSeq&,
                          const GameContract::SAAddPolygonAuraSeq&, const GameContract::SAAddEntityAuraSeq&, Ice::Int,
                          bool, const Ice::Current&) {}

void LevelObserverI::u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current& current) {
    // Counted before anything is decoded: a batch that fails is still a call.
    statistics->calls += 1;
    statistics->bytes += static_cast<uint32_t>(data.second - data.first);

    if (!current.adapter) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    // Declared before the reader: Ice patches a class reference into its record as late as the
    // reader's end of the batch, so every record must outlive the reader, whatever it throws.
    std::vector<AbstractStateChangePtr> records;
    // Counted per batch and folded into the statistics once per kind, also when the batch fails.
    BatchCounts counts(*statistics);
    GameContract::StateUpdateBatchReader reader(current.adapter->getCommunicator(), data);
    // The reader has refused a count that the bytes cannot hold, so this reservation is bounded.
    records.reserve(static_cast<std::size_t>(reader.count()));
    GameContract::StateActionCode code;
    while (reader.next(code)) {
        const std::size_t start = reader.position();
        const bool known = GameContract::visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            StateChange<T>* record = new StateChange<T>;
            records.emplace_back(record);
            reader.read(record->action);
        });
        if (!known) ENG_LOG_WARN(levelObserverILogger, "unknown state update type: %d", static_cast<int>(code));
        counts.add(static_cast<int>(code), static_cast<uint32_t>(reader.position() - start));
    }

    for (const AbstractStateChangePtr& record : records) {
        try {
            record->execute(*impl);
        } catch (const std::exception& e) {
            ENG_LOG_WARN(levelObserverILogger, "execute\n%s", e.what());
        } catch (...) {
            ENG_LOG_WARN(levelObserverILogger, "unexpected exception");
        }
    }
}

void LevelObserverI::destroy(const Ice::Current&) {}

LevelObserverImpl::LevelObserverImpl(const std::string& playerId, LevelScene* scene, GameTaskQueue* taskQueue,
                                     ResourceManager* resourceManager)
    : playerId(playerId), scene(scene), taskQueue(taskQueue), resourceManager(resourceManager) {}

LevelObserverImpl::~LevelObserverImpl() {}

// The handlers of the kinds are the level's life on the client; until they come, a record changes
// nothing.
#define GAMECLIENT_STATE_CHANGE_UPDATE(code, T) \
    void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::T> >&) {}
GAMECONTRACT_STATE_ACTIONS(GAMECLIENT_STATE_CHANGE_UPDATE)
#undef GAMECLIENT_STATE_CHANGE_UPDATE

template <>
void StateChange<GameContract::SANotifyHitConfirm>::execute(LevelObserverImpl& impl) {
    const eng::Handle<StateChange<GameContract::SANotifyHitConfirm> > self(this);
    LevelScene* scene = impl.getLevelScene();
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);
    scene->hitConfirm(action.id, action.hit, action.currentHealth);
}

template <>
void StateChange<GameContract::SABroadcast>::execute(LevelObserverImpl&) {
    const eng::Handle<StateChange<GameContract::SABroadcast> > self(this);
}

template <>
void StateChange<GameContract::SASetLevelTimer>::execute(LevelObserverImpl&) {
    const eng::Handle<StateChange<GameContract::SASetLevelTimer> > self(this);
}

} // namespace GameClient
