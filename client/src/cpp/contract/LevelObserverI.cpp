/*
 * Receives a level's state through remote calls and applies it to the scene. init() sets up the
 * whole starting state in a fixed order: camera and auras, then characters, monsters and props,
 * then the effects attached to them, then the state of scene objects. After that u() takes packed
 * batches of changes, decodes a whole batch into records and only then executes them one by one
 * against the shared LevelObserverImpl, which holds the scene, the task queue and the resource
 * manager. Calls, bytes and entries per kind are counted on the way and logged when the statistics
 * are destroyed.
 */
#include "contract/LevelObserverI.h"

#include "client/AuraController.h"
#include "client/CameraControl.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SessionClient.h"
#include "client/SessionInstance.h"
#include "contract/EntityEffectBuilder.h"
#include "fx/FXController.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>
#include <eng/StringUtil>

#include <IceUtil/Time.h>

#include <GameContract/StateUpdateBatch.h>

#include <Ice/Communicator.h>
#include <Ice/ObjectAdapter.h>

#include <exception>
#include <sstream>
#include <vector>

namespace GameClient {

namespace {

eng::Logger levelObserverILogger("com.corvane.client.contract.LevelObserverI", __FILE__);

// The position in this table is the code that stateActionName() looks up: 0 is ADD_CHARACTER and 7
// is REMOVE_MONSTER. A name inserted in the middle would shift the names of all codes after it.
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
// Derived from the table, so the range check in stateActionName() follows when a name is appended.
const int kNamedCodes = static_cast<int>(sizeof(kStateActionNames) / sizeof(kStateActionNames[0]));

// The entries of one batch per kind, folded into the observer's statistics when the batch is done
// (or fails): one map update per kind seen instead of one per entry.
class BatchCounts {
public:
    explicit BatchCounts(UpdateStatistics& statistics) : statistics(statistics), seen(0) {}
    // Runs on normal exit and while an exception unwinds u(), so the entries decoded before a
    // failure are counted too. Only the first `seen` slots of `order` are read, since the rest
    // were never set.
    ~BatchCounts() {
        for (std::size_t i = 0; i < seen; ++i) {
            std::pair<uint32_t, uint32_t>& kind = statistics.perKind[order[i]];
            kind.first += counts[order[i]].first;
            kind.second += counts[order[i]].second;
        }
    }
    // Notes one entry of a kind. The code is used as an array index as it stands, so it must lie
    // between 0 and kMaxStateActionCode.
    void add(int code, uint32_t payloadBytes) {
        std::pair<uint32_t, uint32_t>& kind = counts[code];
        // A count of 0 means that the kind is new in this batch. The codes 7, 17, 7 leave `order`
        // as 7, 17 with `seen` at 2, and a count of 2 for code 7.
        if (kind.first == 0) order[seen++] = code;
        kind.first += 1;
        kind.second += payloadBytes;
    }

private:
    // One slot for each code from 0 up to and including the highest, hence the 1 added.
    static const int kCodes = GameContract::kMaxStateActionCode + 1;
    // Held by reference and written in the destructor, so the statistics must outlive this object.
    UpdateStatistics& statistics;
    std::pair<uint32_t, uint32_t> counts[kCodes] = {};
    int order[kCodes];
    std::size_t seen;
};

// The client's main-thread queue, reached through the scene's level and session; null where any link
// of that chain is missing (tests).
GameTaskQueue* mainQueueOf(LevelScene* scene) {
    Level* level = scene ? scene->getLevel() : nullptr;
    SessionClient* client = level && level->session ? level->session->getClient() : nullptr;
    // A pointer to the handle lets null stand for a missing client; the next line tests both that
    // and an empty window handle.
    const eng::Handle<GameWindow>* window = client ? &client->getWindow() : nullptr;
    return window && *window ? (*window)->getMainQueue().get() : nullptr;
}

} // namespace

// Lends this file's logger to the update handlers in other files, so that they all log under one
// category.
eng::Logger& levelObserverLogger() { return levelObserverILogger; }

// Never returns null: a negative code or one beyond the table gives the placeholder text, so the
// result can go straight into a log format.
const char* stateActionName(int code) {
    return code >= 0 && code < kNamedCodes ? kStateActionNames[code] : "<UNKNOWN>";
}

// The totals are written once, at the end of the observer's life. The level is tested first so
// that the map is not walked for nothing.
UpdateStatistics::~UpdateStatistics() {
    if (!levelObserverILogger.isEnabled(eng::LEVEL_DEBUG)) return;
    ENG_LOG_DEBUG(levelObserverILogger, "u calls: %lu bytes: %lu", static_cast<unsigned long>(calls), static_cast<unsigned long>(bytes));
    for (const auto& entry : perKind)
        ENG_LOG_DEBUG(levelObserverILogger, "%s: calls: %lu bytes: %lu", stateActionName(entry.first),
                      static_cast<unsigned long>(entry.second.first), static_cast<unsigned long>(entry.second.second));
}

// Counts a single entry directly. The first use of a code creates its pair with both numbers at 0,
// so no kind has to be registered beforehand.
void UpdateStatistics::record(int code, uint32_t payloadBytes) {
    std::pair<uint32_t, uint32_t>& kind = perKind[code];
    kind.first += 1;
    kind.second += payloadBytes;
}

// Passes an empty implementation, which makes the other constructor create the standard one.
LevelObserverI::LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId)
    : LevelObserverI(resourceManager, scene, playerId, std::unique_ptr<LevelObserverImpl>()) {}

LevelObserverI::LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId,
                               std::unique_ptr<LevelObserverImpl> givenImpl)
    : resourceManager(resourceManager),
      playerId(playerId),
      scene(scene),
      taskQueue(mainQueueOf(scene)),
      impl(std::move(givenImpl)),
      statistics(new UpdateStatistics) {
    // A given implementation is kept as it is. The standard one is created in the body because it
    // needs the member `taskQueue`, which the initializer list has set by now.
    if (!impl) impl.reset(new LevelObserverImpl(playerId, scene, taskQueue, resourceManager));
}

LevelObserverI::~LevelObserverI() {
    ENG_LOG_TRACE(levelObserverILogger, "%p: destructor called", static_cast<const void*>(this));
}

// Builds the level's starting state. A missing scene, level, camera control or needed aura
// controller throws to the caller before any entity is built. Later failures are logged instead,
// and the level goes on with whatever was built up to then.
void LevelObserverI::init(const GameContract::LevelPlayerInfoSeq& characters, const GameContract::MonsterInfoSeq& monsters,
                          const GameContract::SceneObjectInfoSeq& sceneObjects, const GameContract::PropInfoSeq& props,
                          const Ice::StringSeq& destroyedProps, const GameContract::LevelEffectSeq& levelEffects,
                          const GameContract::EntityEffectInfoSeq& entityEffects, Ice::Float cameraZoom,
                          const GameContract::SAStartCameraPanSeq& cameraPans,
                          const GameContract::SAAddPolygonAuraSeq& polygonAuras,
                          const GameContract::SAAddEntityAuraSeq& entityAuras, Ice::Int startCountdown, bool,
                          const Ice::Current&) {
    ENG_LOG_DEBUG(levelObserverILogger, "init");
    const IceUtil::Time start = IceUtil::Time::now(IceUtil::Time::Monotonic);
    Level* level = impl->getLevel();
    if (!scene || !level) throw eng::NullHandleException(__FILE__, __LINE__);

    // Camera and auras as the updates would set them; a level without them cannot be entered.
    if (!level->cameraControl) throw eng::NullHandleException(__FILE__, __LINE__);
    // A level that sets no zoom sends 0: the camera keeps its default distance.
    if (cameraZoom > 0.0f) level->cameraControl->maxDistance = cameraZoom;
    // Each pan is wrapped in the same kind of record that u() decodes, so a pan already running at
    // the start takes the same path as one that arrives later.
    for (const GameContract::SAStartCameraPan& pan : cameraPans) {
        const eng::Handle<StateChange<GameContract::SAStartCameraPan> > record(
            new StateChange<GameContract::SAStartCameraPan>(pan));
        record->execute(*impl);
    }
    // Checked once for both loops below. A level that sends no auras can do without the
    // controller.
    if ((!polygonAuras.empty() || !entityAuras.empty()) && !scene->getAuraController())
        throw eng::NullHandleException(__FILE__, __LINE__);
    for (const GameContract::SAAddPolygonAura& aura : polygonAuras)
        scene->getAuraController()->addPolygonAura(aura.id, aura.entityId, decodePackedPoints(aura.points));
    for (const GameContract::SAAddEntityAura& aura : entityAuras)
        scene->getAuraController()->addEntityAura(aura.id, aura.entityId, aura.radius, aura.angle);
    // Props that were already destroyed when the player joins are taken out of the scene. An id
    // the scene does not have needs no work.
    for (const std::string& id : destroyedProps) {
        ENG_LOG_TRACE(levelObserverILogger, "int: destroyedProp: '%s", id);
        if (PropNode* prop = scene->findProp(id)) scene->destroyLater(eng::Handle<SceneSpatial>(prop));
    }

    // Collects the builders of characters, monsters and props. Their resources are requested
    // first, and finish() is called on all of them together later.
    std::vector<eng::Handle<DynamicEntityBuilder> > builders;
    try {
        ResourceManager* resources = impl->levelResourceManager();
        // This throw is inside the try, so it is caught and logged below, while those above reach
        // the caller.
        if (!resources) throw eng::NullHandleException(__FILE__, __LINE__);
        // One bucket for everything: a resource several entities need is requested once. The
        // bucket is open and this is the main thread, so every initializer runs at once.
        ResourceLoaderBucketPtr bucket = resources->createBucket();

        for (const GameContract::LevelPlayerInfo& info : characters) {
            ENG_LOG_TRACE(levelObserverILogger, "init: addCharacter: `%s'", info.characterId);
            // The name is registered before the builder is made, so the player is known by name
            // even if the character cannot be built.
            if (PersonaRegistry* names = PersonaRegistry::instance()) names->setName(info.playerId, info.playerName);
            // The second argument is true only for the entry whose player id equals this
            // observer's own, which marks the local player's character.
            const eng::Handle<DynamicEntityBuilder> builder =
                impl->makeCharacterBuilder(info, info.playerId == playerId, false);
            if (!builder) continue;
            // A BuilderFailure costs only this one entity. The builder joins the list after its
            // resources were requested without a failure, so finish() is never called on one that
            // failed here. Monsters and props follow the same pattern.
            try {
                builder->loadResources(*bucket);
                builders.push_back(builder);
            } catch (const BuilderFailure& failure) {
                ENG_LOG_WARN(levelObserverILogger, "couldn't build character `%s': %s", eng::quoted(info.characterId), failure);
            }
        }
        for (const GameContract::MonsterInfo& info : monsters) {
            ENG_LOG_TRACE(levelObserverILogger, "init: addMonster: `%s'", info.id);
            // Monsters already in the level appear without a spawn animation.
            const eng::Handle<DynamicEntityBuilder> builder = impl->makeMonsterBuilder(info, std::string(), 0.0f);
            if (!builder) continue;
            try {
                builder->loadResources(*bucket);
                builders.push_back(builder);
            } catch (const BuilderFailure& failure) {
                ENG_LOG_WARN(levelObserverILogger, "couldn't build monster `%s': %s", eng::quoted(info.id), failure);
            }
        }
        for (const GameContract::PropInfo& info : props) {
            ENG_LOG_TRACE(levelObserverILogger, "init: addProp: `%s'", info.id);
            // No parent id is passed, unlike for a prop added later: a prop that is already there
            // springs from no entity.
            const eng::Handle<DynamicEntityBuilder> builder(new PropBuilder(scene, info));
            try {
                builder->loadResources(*bucket);
                builders.push_back(builder);
            } catch (const BuilderFailure& failure) {
                ENG_LOG_WARN(levelObserverILogger, "couldn't build level prop `%s': %s", eng::quoted(info.id), failure);
            }
        }
        for (const GameContract::LevelEffectPtr& effect : levelEffects) {
            ENG_LOG_TRACE(levelObserverILogger, "init: addLevelEffect `%s'", effect ? effect->id : std::string());
            // The cast also gives null for an empty handle, so a missing effect ends in the same
            // warning as one of the wrong type.
            LevelEffectBuilder* builder = dynamic_cast<LevelEffectBuilder*>(effect.get());
            if (!builder) {
                ENG_LOG_WARN(levelObserverILogger, "received an level effect which has no LevelEffectBuilder");
                continue;
            }
            builder->loadResources(bucket);
            // Level effects are built and deployed at once, before the collected entities are
            // finished. One that cannot be built is logged and the next one follows.
            try {
                builder->buildAndDeploy();
            } catch (const BuilderFailure& failure) {
                ENG_LOG_WARN(levelObserverILogger, "error building effect: %s\n%s", static_cast<const void*>(effect.get()),
                             failure);
            }
        }
        // Every entity exists before the first entity effect looks for it.
        for (const eng::Handle<DynamicEntityBuilder>& builder : builders) builder->finish();

        for (const GameContract::EntityEffectInfoPtr& info : entityEffects) {
            if (!info) {
                ENG_LOG_WARN(levelObserverILogger, "init: an entity effect without a record is skipped");
                continue;
            }
            ENG_LOG_TRACE(levelObserverILogger, "init: addEntityEffect `%s'", info->effect ? info->effect->id : std::string());
            // An effect whose entity does not exist, for example because its builder failed above,
            // is dropped without a log line.
            EntityNode* entity = scene->findEntity(info->entityId);
            if (!entity) continue;
            EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(info->effect.get());
            if (!builder) {
                ENG_LOG_WARN(levelObserverILogger, "received an entity effect which has no EntityEffectBuilder");
                continue;
            }
            builder->loadResources(bucket);
            const eng::Handle<SimpleEntityTargetFXContext> context(
                new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(), eng::Handle<EntityNode>(entity)));
            context->setNetworkObject(info->effect);
            try {
                const eng::Handle<FXController> controller = builder->build(AttachmentType::DEFAULT, context);
                // The controller is handed to its entity before it is deployed. If build() returns
                // none, there is nothing to add and the loop goes on.
                if (controller) {
                    entity->addFXController(controller, WithdrawType::external());
                    controller->deploy();
                }
            } catch (const BuilderFailure& failure) {
                ENG_LOG_WARN(levelObserverILogger, "failed to build\n%s", failure);
            }
        }

        // Scene objects are not built here: they are looked up in the scene and only brought to
        // their current state. An unknown id is skipped.
        for (const GameContract::SceneObjectInfo& info : sceneObjects) {
            SceneObjectNode* object = scene->findSceneObject(info.id);
            if (!object) continue;
            // The state is set for every object found; one that is in motion then also gets its
            // move.
            object->setVisualState(info.state, info.canInteract, info.dynamicEnabled, info.locked, false);
            // The byte is the move's speed; `from` is where the object stands now.
            if (info.moving)
                object->moveTo(GameContract::unpackRate(info.speed), GameContract::unpackPosition(info.from),
                               GameContract::unpackPosition(info.to));
        }

        // Reached only if nothing above threw out of the try, so a failed start does not
        // subscribe.
        level->subscribeCompleted();
        bucket = ResourceLoaderBucketPtr();
    } catch (const std::exception& e) {
        // The exception ends here and is not passed to the caller; the countdown below is still
        // set up.
        ENG_LOG_WARN(levelObserverILogger, "init failed with an unknown exception\n%s", e.what());
    } catch (...) {
        ENG_LOG_WARN(levelObserverILogger, "init failed with an unknown exception");
    }
    // Releases the builders on both paths, after success as well as after a failure in the middle
    // of the setup.
    builders.clear();

    // The lobby's countdown goes on in the level: the start timer shows what is left of it.
    if (level->session) level->session->setLobbyTimer(static_cast<float>(startCountdown));
    // A countdown of 12 sets the lobby timer to 12.0 and starts the display. With 0 or less the
    // timer value is still set, but nothing is started and no UI is needed.
    if (startCountdown > 0) {
        if (!level->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
        level->uiManager->getStartGameTimer()->start();
    }
    ENG_LOG_DEBUG(levelObserverILogger, "Init: %.2f seconds",
                  (IceUtil::Time::now(IceUtil::Time::Monotonic) - start).toSecondsDouble());
}

// Applies one batch in two passes: all entries are decoded first, then executed. If decoding
// throws, the second pass is never reached, so a broken batch changes nothing in the scene.
void LevelObserverI::u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current& current) {
    // Counted before anything is decoded: a batch that fails is still a call.
    statistics->calls += 1;
    statistics->bytes += static_cast<uint32_t>(data.second - data.first);

    // The reader needs the communicator, which is reached only through the adapter of the current
    // call.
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
        // Taken after next() has read the code, so only the payload is measured: an entry read
        // from position 40 to 52 counts 12 bytes.
        const std::size_t start = reader.position();
        const bool known = GameContract::visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            // The record is stored before it is read, so it has an owner if reading throws. It
            // lives on the heap, so its address stays the same for references that are patched in
            // later.
            StateChange<T>* record = new StateChange<T>;
            records.emplace_back(record);
            reader.read(record->action);
        });
        // An unknown code makes no record, so it is logged and counted but nothing is executed for
        // it.
        if (!known) ENG_LOG_WARN(levelObserverILogger, "unknown state update type: %d", static_cast<int>(code));
        counts.add(static_cast<int>(code), static_cast<uint32_t>(reader.position() - start));
    }

    // Records run in the order of the batch. An exception from one is logged, and the records
    // after it still run.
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

Level* LevelObserverImpl::getLevel() const { return scene ? scene->getLevel() : nullptr; }

// The level's own resource manager comes first, then the one given at construction. Both may be
// missing, so callers must be ready for null: init() throws, while the resurrect handler skips the
// loading.
ResourceManager* LevelObserverImpl::levelResourceManager() const {
    Level* level = getLevel();
    return level && level->resourceManager ? level->resourceManager : resourceManager;
}

// These kinds have an execute of their own and reach no handler.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SANotifyHitConfirm> >&) {}
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SABroadcast> >&) {}
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetLevelTimer> >&) {}

// Passes the confirmation straight to the scene. Without a scene it throws; when u() runs the
// record, that is logged and the batch goes on.
template <>
void StateChange<GameContract::SANotifyHitConfirm>::execute(LevelObserverImpl& impl) {
    // Keeps the record alive for the whole call, whatever the callee does to other handles on it.
    const eng::Handle<StateChange<GameContract::SANotifyHitConfirm> > self(this);
    LevelScene* scene = impl.getLevelScene();
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);
    scene->hitConfirm(action.id, action.hit, action.currentHealth);
}

// A broadcast is decoded and counted like any other entry, but executing it changes nothing.
template <>
void StateChange<GameContract::SABroadcast>::execute(LevelObserverImpl&) {
    const eng::Handle<StateChange<GameContract::SABroadcast> > self(this);
}

// The same holds for the level timer: the entry is read so that the batch stays in step, and then
// has no effect.
template <>
void StateChange<GameContract::SASetLevelTimer>::execute(LevelObserverImpl&) {
    const eng::Handle<StateChange<GameContract::SASetLevelTimer> > self(this);
}

} // namespace GameClient
