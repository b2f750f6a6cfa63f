/*
 * Runs one level instance: builds its entities and scripts from builders, keeps them in maps by
 * id, and sends changes to the subscribed clients. activate() queues runActivation(), which loads
 * scripts, builds entities, starts the scene and activates the scripts in one batch; a failure
 * there leads to destroy(). Effects, auras, camera zoom and camera pans are recorded as well as
 * sent, so that describeState() can give a later subscriber what is already in force. Messages
 * leave through the level view or directly through the topic, and view() and topic() throw once
 * teardown() has let go of them. destroy() does its work once and continues past an exception from
 * teardown().
 */
#include "scripting/LevelI.h"

#include "level/Character.h"
#include "level/LevelBuilder.h"
#include "level/LevelILog.h"
#include "level/Lobby.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "level/MonsterBuilder.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "level/Script.h"
#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "listeners/PublisherUpdate.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/ScriptableTraits.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/AnimationDurations.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"

#include <GameContract/AssetPath.h>
#include <GameContract/Failure.h>
#include <GameContract/Packing.h>
#include <GameServer/ContentDB.h>
#include <GameServer/Level.h>
#include <GameServer/Metrics.h>

#include <eng/File>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>

#include <Ice/ObjectAdapter.h>
#include <Ice/Proxy.h>

#include <lua.hpp>

#include <cstdio>
#include <exception>

namespace LevelServer {

eng::Logger levelILogger("com.corvane.server.level.LevelI", "server/src/cpp/level/LevelI");

namespace {

// Lets the Lua adapter expose LevelI. getMethods() appends the level's table to what the base
// class has put in the array, so scripts keep the general scriptable methods too.
class LevelITraits : public ScriptableTraits {
public:
    typedef LevelI Class;
    const char* className() const override { return "LevelI"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        ScriptableTraits::getMethods(arrays);
        arrays.push_back(LevelI::luaMethods); // LevelLua.cpp
    }
};

// Levels are made by the level manager only: scripts cannot construct one.
LuaAdapter<LevelITraits> levelAdapter;

// Makes the level an Ice object under its instance id while it runs; it answers Ice's
// built-in requests only.
class LevelTie : public GameServer::Level {
public:
    explicit LevelTie(const eng::Handle<LevelI>& level) : m_level(level) {}

private:
    // The adapter holds the servant and the servant holds the level, so a registered level stays
    // alive until destroy() removes the identity.
    const eng::Handle<LevelI> m_level;
};

// Brings an angle of 16 bits' range into a short: the low 16 bits, as a signed value.
Ice::Short low16(int value) { return static_cast<Ice::Short>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

const IceUtil::Time METRICS_PERIOD = IceUtil::Time::seconds(5);

} // namespace

// A level made this way has no scene, queue, topic or view: view() and topic() throw, and
// destroy() skips the parts that are absent.
LevelI::LevelI()
    : Scriptable(std::string(), std::string()), m_publicFlag(false), m_hardcore(false), m_checkpoint(0),
      m_restoreRequested(false), m_subscriberInitialised(false), m_cameraZoom(0.0f), m_destroyed(false),
      m_activationFailed(false), m_ending(false), m_scriptsDeactivated(false), m_monsterAiStarted(false),
      m_monsterMovement(true), m_nextEntranceGroup(0), m_statsIndex(0), m_startOrientation(0.0f),
      m_joinable(true), m_unlocked(false) {}

// The scene and the topic are dereferenced here, so neither may be null. The queue is taken from
// the scene and held separately, which keeps it available after destroy() has dropped the scene.
LevelI::LevelI(const LevelBuilder& builder, const eng::Handle<LSInstance>& levelServer,
               const eng::Handle<Scene>& scene, const Ice::ObjectPrx& levelProxy, const LevelInfo& info,
               bool publicFlag, bool hardcore, const eng::Handle<LevelTopic>& topic,
               const eng::Handle<ScriptingManager>& scriptingManager, const Ice::ObjectPrx& assetCache,
               const eng::Handle<PathFinder>& pathFinder, const eng::Handle<AnimationDurations>& animationDurations,
               const std::vector<eng::Handle<AccessPoint> >& startEntrances)
    : Scriptable(builder), m_levelServer(levelServer), m_scene(scene), m_levelProxy(levelProxy), m_info(info),
      m_publicFlag(publicFlag), m_hardcore(hardcore), m_taskQueue(scene->getTaskQueue()),
      m_checkpoint(info.checkpoint), m_restoreRequested(false), m_subscriberInitialised(false), m_topic(topic),
      m_scriptingManager(scriptingManager), m_assetCache(assetCache), m_cameraZoom(0.0f), m_destroyed(false),
      m_activationFailed(false), m_ending(false), m_scriptsDeactivated(false), m_monsterAiStarted(false),
      m_monsterMovement(true), m_pathFinder(pathFinder), m_nextEntranceGroup(0), m_statsIndex(0),
      m_startOrientation(0.0f), m_joinable(true), m_unlocked(false), m_animationDurations(animationDurations) {
    m_eid = builder.getEid();
    m_id = instanceKey(m_info);
    m_assetId.name = m_info.level;
    m_assetId.type = GameContract::CLIENT_LEVEL;
    m_view = topic->createLevelView(*this);
    // At a later checkpoint the level script registers the entrances itself.
    if (m_checkpoint == 0)
        m_entranceGroups[0] = startEntrances;
    ENG_LOG_DEBUG(levelILogger, "%s: created", m_id);
}

LevelI::~LevelI() {}

// Joins content branch, level name, checkpoint and instance. Level "crypt" at checkpoint 2,
// instance "a1", outside production, gives "master/crypt/2/a1". The same string serves as m_id in
// the log and for the metrics observer.
std::string LevelI::instanceKey(const LevelInfo& info) {
    return eng::formatString("%s/%s/%d/%s", info.production ? "production" : "master", info.level, info.checkpoint,
                             info.instance);
}

// Needs the script object that activation() stores, so a call before activation or after the
// teardown throws.
void LevelI::initialize() {
    if (!m_levelScript)
        throw eng::NullHandleException(__FILE__, __LINE__);
    m_levelScript->initialize(this);
}

// Null before activation and after the teardown. The pointer is borrowed: the level's handle is
// what keeps the object for the caller.
LevelScriptedObject* LevelI::getScriptedObject() { return m_levelScript.get(); }

// Refuses at once, on the caller's side, when the level is already gone; otherwise the build runs
// as a task on the level's queue. A failed activation sets both flags, an ordinary destroy() only
// the second.
void LevelI::activate(const eng::Handle<LevelBuilder>& builder) {
    if (m_activationFailed || m_destroyed) {
        GameContract::FailureException failure;
        failure.reason = "The level could not be started";
        throw failure;
    }
    getTaskQueue()->execute(
        new GameTaskImplWithParam1<LevelI, LevelI, eng::Handle<LevelBuilder>, eng::Handle<LevelBuilder> >(
            this, &LevelI::runActivation, builder));
}

void LevelI::runActivation(bool cancelled, eng::Handle<LevelBuilder> builder) {
    // The level may have been destroyed between the request and this task, in which case there is
    // nothing left to build on.
    if (cancelled || m_destroyed)
        return;
    try {
        activation(builder);
    } catch (...) {
        ENG_LOG_ERROR(levelILogger, "Unknown exception loading builders");
        // A half-built level must not go on running: it is torn down once, and later joiners
        // and activations are refused.
        // The teardown deactivates the level itself.
        m_activationFailed = true;
        destroy();
        // Passes on the exception that stopped the build. Exceptions raised inside teardown() are
        // caught in destroy() and do not replace it.
        throw;
    }
}

// Loading, building and activating are separate passes. All scripts are loaded before the first
// entity is built, and the entities are in their maps before the batch at the end activates them,
// so a script that starts there can already find the others by id.
void LevelI::activation(const eng::Handle<LevelBuilder>& builder) {
    // 1-3: the level script, then the level itself.
    m_scriptingManager->buildScriptable(builder);
    m_levelScript = builder->getScriptedObject();
    m_cameraZoom = builder->defaultZoom;
    // The level is here the object being activated, not the owner of one, hence the empty first
    // argument. teardown() deactivates it with the same empty handle.
    m_scriptingManager->activateAll(eng::Handle<LevelI>(), std::vector<eng::Handle<Scriptable> >(1, this));
    // 4: the scene's batch goes to the level script's object.
    m_scene->setLevel(this);

    // 5: load the scripts of every builder; an entity whose script does not load leaves the scene.
    std::vector<eng::Handle<ScriptBuilder> > scriptBuilders;
    for (const eng::Handle<ScriptBuilder>& b : builder->scriptBuilders) {
        // The builder gets its level before its script is loaded, so the level is known to it
        // during the load.
        b->setLevel(this);
        // A script builder that fails to load is simply dropped; unlike the entities below, it has
        // no scene node to take out.
        if (m_scriptingManager->buildScriptable(b))
            scriptBuilders.push_back(b);
    }
    // Empties the list in the caller's LevelBuilder, which would otherwise keep these builders for
    // as long as it is itself held.
    builder->scriptBuilders.clear();
    std::vector<eng::Handle<SceneObjectBuilder> > sceneObjectBuilders;
    for (const eng::Handle<SceneObjectBuilder>& b : builder->sceneObjectBuilders) {
        b->setLevel(this);
        if (m_scriptingManager->buildScriptable(b))
            sceneObjectBuilders.push_back(b);
        else
            m_scene->removeNode(b->getId());
    }
    builder->sceneObjectBuilders.clear();
    std::vector<eng::Handle<MonsterBuilder> > monsterBuilders;
    for (const eng::Handle<MonsterBuilder>& b : builder->monsterBuilders) {
        b->setLevel(this);
        if (m_scriptingManager->buildScriptable(b))
            monsterBuilders.push_back(b);
        else
            m_scene->removeNode(b->getId());
    }
    builder->monsterBuilders.clear();
    std::vector<eng::Handle<PropBuilder> > propBuilders;
    for (const eng::Handle<PropBuilder>& b : builder->propBuilders) {
        b->setLevel(this);
        if (m_scriptingManager->buildScriptable(b))
            propBuilders.push_back(b);
        else
            m_scene->removeNode(b->getId());
    }
    builder->propBuilders.clear();

    // 6-9: build them; the first of equal ids stays.
    for (const eng::Handle<ScriptBuilder>& b : scriptBuilders) {
        const eng::Handle<Script> script = b->build();
        // When an id is already taken, the new object is built but not kept. It is not activated
        // either, because the final batch is gathered from the maps.
        m_scripts.insert(std::make_pair(script->getId(), script));
    }
    for (const std::pair<std::string, eng::Handle<Shape> >& shape : builder->shapes)
        m_shapes.insert(shape);
    for (const std::pair<std::string, std::vector<glm::vec3> >& path : builder->paths)
        m_paths.insert(path);
    for (const eng::Handle<SceneObjectBuilder>& b : sceneObjectBuilders) {
        const eng::Handle<SceneObject> object = b->build();
        m_sceneObjects.insert(std::make_pair(object->getId(), object));
    }
    for (const eng::Handle<MonsterBuilder>& b : monsterBuilders) {
        const eng::Handle<Monster> monster = b->build();
        m_monsters.insert(std::make_pair(monster->getId(), monster));
    }
    for (const eng::Handle<PropBuilder>& b : propBuilders) {
        const eng::Handle<Prop> prop = b->build();
        m_props.insert(std::make_pair(prop->getId(), prop));
    }

    // 10: the achievements known to the server.
    std::vector<eng::Handle<eng::ResourceSource> > sources;
    eng::ResourceLocatorTool::locateAll(RESOURCE_SGO, sources, "achievement.");
    for (const eng::Handle<eng::ResourceSource>& source : sources)
        m_achievements.push_back(eng::baseName(eng::simplifyPath(source->getName())));

    // 11-12: run, and be reachable in the process.
    m_scene->start();
    // Without a server, private adapter or proxy the level still runs, only unreachable through
    // Ice. An identity that is already registered makes add() throw, which fails the activation.
    if (m_levelServer && m_levelServer->getPrivateAdapter() && m_levelProxy)
        m_levelServer->getPrivateAdapter()->add(new LevelTie(this), m_levelProxy->ice_getIdentity());

    // 13: metrics.
    if (builder->metricsObserverFactory) {
        m_metricsObserver = builder->metricsObserverFactory->observeLevel(m_id, m_info);
        // The factory may decline to observe this level; then no task is scheduled and
        // metricsTick() never gets a record to send.
        if (m_metricsObserver) {
            m_metricsObserver->attach();
            const GameTaskPtr task(new GameTaskImpl<LevelI, LevelI>(this, &LevelI::metricsTick));
            // Kept so that teardown() can cancel the repeated task.
            m_metricsTask = task;
            m_taskQueue->scheduleRepeated(task, METRICS_PERIOD);
        }
    }

    // 14: every object's script, in one batch.
    std::vector<eng::Handle<Scriptable> > all;
    // Order within the batch is scripts, scene objects, monsters, props, and by id within each
    // kind, since the maps are sorted.
    for (const auto& entry : m_scripts)
        all.push_back(entry.second);
    for (const auto& entry : m_sceneObjects)
        all.push_back(entry.second);
    for (const auto& entry : m_monsters)
        all.push_back(entry.second);
    for (const auto& entry : m_props)
        all.push_back(entry.second);
    m_scriptingManager->activateAll(this, all);
}

void LevelI::metricsTick(bool cancelled) {
    // A tick can still arrive when the queue is being torn down or after the observer was let go;
    // both cases send nothing.
    if (cancelled || !m_metricsObserver)
        return;
    GameServer::Metrics::LevelPtr record = new GameServer::Metrics::Level();
    record->monsters = static_cast<Ice::Int>(m_monsters.size());
    record->players = static_cast<Ice::Int>(m_players.size());
    record->scripts = static_cast<Ice::Int>(m_scripts.size());
    record->sceneObjects = static_cast<Ice::Int>(m_sceneObjects.size());
    record->shapes = static_cast<Ice::Int>(m_shapes.size());
    record->paths = static_cast<Ice::Int>(m_paths.size());
    record->levelEffects = static_cast<Ice::Int>(m_levelEffects.size());
    record->auras = static_cast<Ice::Int>(m_polygonAuras.size());
    record->entityAuras = static_cast<Ice::Int>(m_entityAuras.size());
    record->entityEffects = static_cast<Ice::Int>(m_entityEffects.size());
    record->props = static_cast<Ice::Int>(m_props.size());
    // Counts the ids noted by removeProp(), which are those of embedded props; other removed props
    // do not show up here.
    record->removedProps = static_cast<Ice::Int>(m_destroyedProps.size());
    m_metricsObserver->update(record);
}

// Repeated calls return at the first test. The order matters: entities and scripts go first, while
// the scene and the scripting manager they rely on still exist, and those two are released last.
void LevelI::destroy() {
    if (m_destroyed)
        return;
    ENG_LOG_DEBUG(levelILogger, "%s: destroyed", m_id);
    // Set before any work, so that a call coming back here during the teardown returns instead of
    // starting a second one.
    m_destroyed = true;
    // The maps may hold the last references to the level's own handles; keep the level alive.
    const eng::Handle<LevelI> self(this);
    // An exception ends teardown() at that point, but the servant, the scene and the scripting
    // manager below are still released.
    try {
        teardown();
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(levelILogger, "Error destroying level: %s", e.what());
    } catch (...) {
        ENG_LOG_ERROR(levelILogger, "Unknown exception destroying level");
    }
    if (m_levelServer && m_levelServer->getPrivateAdapter() && m_levelProxy) {
        try {
            m_levelServer->getPrivateAdapter()->remove(m_levelProxy->ice_getIdentity());
        } catch (const Ice::ObjectAdapterDeactivatedException&) {
        } catch (const Ice::NotRegisteredException&) {
            // Never added: the activation did not get that far.
        }
    }
    if (m_scene) {
        m_scene->shutdown();
        m_scene = nullptr;
    }
    if (m_scriptingManager) {
        m_scriptingManager->close();
        m_scriptingManager = nullptr;
    }
    // Normally cleared by teardown() already; this covers a teardown that was cut short before it
    // got there.
    m_levelScript = nullptr;
}

void LevelI::teardown() {
    // The loop runs over a copy because removing a character may change m_players, which would
    // invalidate the iterator.
    const std::map<std::string, eng::Handle<Character> > players = m_players;
    for (const auto& entry : players)
        entry.second->removeFromLevel(false, false);
    m_players.clear();
    m_resurrections.clear();
    // The lobby holds the level: let go of it to end the cycle.
    m_lobby = nullptr;

    // The level's own script is deactivated while monsters, scripts, props and scene objects are
    // still in their maps.
    if (m_scriptingManager)
        m_scriptingManager->deactivate(eng::Handle<LevelI>(), this);
    m_levelScript = nullptr;

    // Copied for the same reason as the players. The monsters stay findable by id until the last
    // of them has been destroyed.
    const std::map<std::string, eng::Handle<Monster> > monsters = m_monsters;
    for (const auto& entry : monsters)
        entry.second->destroy(false);
    m_monsters.clear();

    for (const auto& entry : m_scripts)
        entry.second->deactivate();
    m_scripts.clear();

    std::map<std::string, eng::Handle<Prop> > props;
    // Swapped out rather than copied: while the props are destroyed m_props is empty, so a
    // removeProp() call from there finds nothing and does not add to m_destroyedProps.
    props.swap(m_props);
    for (const auto& entry : props)
        entry.second->destroy(false);
    props.clear();

    for (const auto& entry : m_sceneObjects)
        entry.second->deactivate();
    m_sceneObjects.clear();

    if (m_scene)
        m_scene->stop();

    // Tells the asset cache that this level is done with, unless content is local. The call is
    // one-way and asynchronous, so the teardown does not wait for the cache, and a local Ice
    // failure is ignored. The argument is the level's content name, not the instance key.
    if (m_levelServer && !m_levelServer->isLocalContent() && m_assetCache) {
        try {
            ContentDB::AssetCachePrx::uncheckedCast(m_assetCache->ice_oneway())
                ->begin_removeLevel(m_info.level);
        } catch (const Ice::LocalException&) {
        }
    }

    if (m_metricsObserver) {
        // The task is cancelled before the observer is detached, so that no further tick is due
        // for a detached observer.
        if (m_metricsTask && m_taskQueue)
            m_taskQueue->cancel(m_metricsTask);
        m_metricsTask = nullptr;
        m_metricsObserver->detach();
        m_metricsObserver = nullptr;
    }

    if (m_view) {
        const eng::Handle<LevelView> view = m_view;
        // The member is cleared before detach(), so code called from there gets an exception from
        // view() rather than a view that is being taken apart. The topic below is handled the same
        // way.
        m_view = nullptr;
        view->detach();
    }
    if (m_topic) {
        const eng::Handle<LevelTopic> topic = m_topic;
        m_topic = nullptr;
        topic->close();
    }
}

// Unlike topic(), this quietly does nothing once the topic is gone, so it may be called at any
// stage of the level's life.
void LevelI::flushTopic() {
    if (m_topic)
        m_topic->flushObservers();
}

// Fills in the state a new subscriber needs to catch up. Effects and auras come out in the order
// of their ids, not in the order they were added.
void LevelI::describeState(SubscriberInitializer& initializer) {
    for (const auto& entry : m_levelEffects)
        initializer.levelEffects.push_back(entry.second);
    for (const auto& entry : m_entityEffects)
        initializer.entityEffects.push_back(entry.second);
    initializer.cameraZoom = m_cameraZoom;
    initializer.cameraPans = m_cameraPans;
    for (const auto& entry : m_polygonAuras)
        initializer.polygonAuras.push_back(entry.second);
    for (const auto& entry : m_entityAuras)
        initializer.entityAuras.push_back(entry.second);
    initializer.destroyedProps = m_destroyedProps;
    initializer.timerSeconds = 0;
    // The countdown is reported only while the level is locked and an end time is set. Whole
    // seconds are sent, the fraction cut off: 9.8 seconds left gives 9, and 0.4 gives 0, the same
    // value as no timer at all.
    if (!m_unlocked && m_countdownEnd != IceUtil::Time()) {
        const eng::Handle<GameTaskQueue> queue = getTaskQueue();
        const IceUtil::Time now = queue ? queue->clock()->now() : IceUtil::Time::now(IceUtil::Time::Monotonic);
        const IceUtil::Time left = m_countdownEnd - now;
        if (left > IceUtil::Time())
            initializer.timerSeconds = static_cast<Ice::Int>(left.toSeconds());
    }
    initializer.joinable = m_joinable;
    // From here on addLevelEffects() also sends what it records. Until the first subscriber has
    // been initialised, recording is enough, because this method delivers the record.
    m_subscriberInitialised = true;
}

bool LevelI::isMonsterMovementEnabled() const { return m_monsterMovement; }

// Compares squares and so needs no root. A player offset by (3, 10, 4) has a squared ground
// distance of 25, the height of 10 being ignored: within 6 is true, within 5 is false because the
// limit itself does not count.
bool LevelI::isAnyPlayerWithin(float distance, const glm::vec3& position) const {
    if (m_players.empty())
        return false;
    // A negative value marks that no player has been measured yet; a sum of squares can't be
    // negative.
    float nearest = -1.0f;
    for (const auto& entry : m_players) {
        // Ranges are measured on the ground plane.
        const glm::vec3 d = entry.second->getPosition() - position;
        const float squared = d.x * d.x + d.z * d.z;
        if (nearest < 0.0f || squared < nearest)
            nearest = squared;
    }
    return nearest < distance * distance;
}

std::string LevelI::generateId() { return m_idGenerator.next(); }

std::string LevelI::getLevelName() const { return m_info.level; }

eng::Handle<ScriptingManager> LevelI::getScriptingManager() const { return m_scriptingManager; }

// Still valid after destroy(), which does not reset this handle.
eng::Handle<GameTaskQueue> LevelI::getTaskQueue() const { return m_taskQueue; }

// Stops the contents of the level without destroying it: monsters are killed through their
// scripts, the rest is deactivated in one batch. The level's own script is not in the batch. It
// needs the scripting manager, so it has to come before destroy().
void LevelI::deactivateScripts() {
    try {
        m_scriptsDeactivated = true;
        // Killing a monster may take it out of m_monsters, so the loop uses a copy.
        const std::map<std::string, eng::Handle<Monster> > monsters = m_monsters;
        for (const auto& entry : monsters) {
            // The cast gives null for a monster without a script object of this kind, and such a
            // monster is passed over.
            if (EntityScriptedObject* script = dynamic_cast<EntityScriptedObject*>(entry.second->getScriptedObject()))
                script->kill(true);
        }
        std::vector<eng::Handle<Scriptable> > all;
        for (const auto& entry : m_scripts)
            all.push_back(entry.second);
        for (const auto& entry : m_sceneObjects)
            all.push_back(entry.second);
        for (const auto& entry : m_props)
            all.push_back(entry.second);
        getScriptingManager()->deactivateBatch(this, all);
    } catch (...) {
        ENG_LOG_ERROR(levelILogger, "Unknown exception deactivating scripts");
        throw;
    }
}

// The result is a snapshot holding its own handles, so a caller may remove players while going
// through it. listMonsters() works the same way.
std::vector<eng::Handle<Character> > LevelI::listPlayers() const {
    std::vector<eng::Handle<Character> > result;
    for (const auto& entry : m_players)
        result.push_back(entry.second);
    return result;
}

std::vector<eng::Handle<Monster> > LevelI::listMonsters() const {
    std::vector<eng::Handle<Monster> > result;
    for (const auto& entry : m_monsters)
        result.push_back(entry.second);
    return result;
}

// An unknown id gives an empty handle, which callers have to test. findProp() does the same.
eng::Handle<Monster> LevelI::findMonster(const std::string& id) const {
    const auto found = m_monsters.find(id);
    return found == m_monsters.end() ? eng::Handle<Monster>() : found->second;
}

eng::Handle<Prop> LevelI::findProp(const std::string& id) const {
    const auto found = m_props.find(id);
    return found == m_props.end() ? eng::Handle<Prop>() : found->second;
}

void LevelI::removeProp(const std::string& id) {
    const auto found = m_props.find(id);
    if (found == m_props.end())
        return;
    // Embedded props are remembered because describeState() has to report them as destroyed to
    // later subscribers. The id is copied before the erase, as the caller's reference might belong
    // to the prop that the erase frees.
    if (found->second->isEmbedded())
        m_destroyedProps.push_back(id);
    m_props.erase(found);
}

// Only the first call counts, including its flag: after unlock(false), a later unlock(true) sends
// nothing. Unlocking also ends the countdown in describeState().
void LevelI::unlock(bool publish) {
    if (m_unlocked)
        return;
    // Set before the script is told, so that a script calling back into unlock() does not loop.
    m_unlocked = true;
    if (m_levelScript)
        m_levelScript->unlock();
    if (publish)
        view().unlockLevel();
}

eng::Handle<PathFinder> LevelI::getPathFinder() const { return m_pathFinder; }

std::map<std::string, float> LevelI::getAnimationDurations(const std::string& name) const {
    if (!m_animationDurations)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return m_animationDurations->getDurations(name);
}

// Groups are numbered from 1 to 4 and stored from index 0, so the start entrances given to the
// constructor are group 1. Numbers such as 0 or 5 give a shared empty list, static so that the
// returned reference stays valid.
const std::vector<eng::Handle<AccessPoint> >& LevelI::getEntranceGroup(int group) const {
    static const std::vector<eng::Handle<AccessPoint> > none;
    return group >= 1 && group <= 4 ? m_entranceGroups[group - 1] : none;
}

LevelView& LevelI::view() const {
    if (!m_view)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return *m_view;
}

LevelTopic& LevelI::topic() const {
    // The view is tested as well because teardown() drops it first: publishing is refused from
    // that moment, even though the topic is still to be closed.
    if (!m_view || !m_topic)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return *m_topic;
}

void LevelI::addLevelEffects(const GameContract::LevelEffectSeq& effects) {
    // Before the first subscriber has been initialised the effects are only recorded;
    // describeState() will hand them over.
    if (m_subscriberInitialised)
        view().addLevelEffects(effects);
    for (const GameContract::LevelEffectPtr& effect : effects) {
        if (!effect)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        // An effect without an id is not recorded, so later subscribers do not get it and
        // removeEffects() can't name it. With equal ids the first one stays.
        if (!effect->id.empty())
            m_levelEffects.insert(std::make_pair(effect->id, effect));
    }
}

// Sends in any case, without the test that level effects have. For equal ids the later effect
// replaces the earlier one in the record.
void LevelI::addEntityEffects(const std::string& entityId, const GameContract::EntityEffectSeq& effects) {
    view().addEntityEffects(entityId, effects);
    for (const GameContract::EntityEffectPtr& effect : effects) {
        if (!effect)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        if (!effect->id.empty())
            m_entityEffects[effect->id] = new GameContract::EntityEffectInfo(entityId, effect);
    }
}

void LevelI::updateEffects(const GameContract::EffectUpdateSeq& updates) {
    GameContract::SAUpdateEffects action;
    action.updates = updates;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::removeEffects(const std::vector<std::string>& ids, bool publish) {
    for (const std::string& id : ids) {
        // erase() returns the number of entries removed, so the entity effects are searched only
        // when no level effect had the id. Unknown ids are harmless, and with publish false only
        // the record changes.
        if (m_levelEffects.erase(id) == 0)
            m_entityEffects.erase(id);
    }
    if (publish)
        view().removeEffects(ids);
}

void LevelI::addPolygonAura(const std::string& id, const std::string& entityId, const eng::Handle<Polygon>& polygon,
                            bool flag) {
    GameContract::SAAddPolygonAura aura;
    aura.id = id;
    aura.entityId = entityId;
    // The vertices are packed once, and the same aura is recorded and published, so present and
    // later subscribers get identical points.
    for (const glm::vec3& vertex : polygon->getVertices())
        aura.points.push_back(GameContract::packPosition(vertex));
    aura.flag = flag;
    m_polygonAuras.insert(std::make_pair(id, aura));
    topic().publish(makePublisherUpdate(aura));
}

void LevelI::addEntityAura(const std::string& id, const std::string& entityId, float radius, int angle) {
    GameContract::SAAddEntityAura aura;
    aura.id = id;
    aura.entityId = entityId;
    aura.radius = radius;
    // The contract carries the angle as a signed 16-bit value: 90 stays 90, 65535 becomes -1 and
    // 70000 wraps to 4464.
    aura.angle = low16(angle);
    m_entityAuras.insert(std::make_pair(id, aura));
    topic().publish(makePublisherUpdate(aura));
}

void LevelI::removeAura(const std::string& id) {
    if (m_polygonAuras.erase(id) == 0)
        m_entityAuras.erase(id);
    // Sent even when neither map had the id.
    view().removeAura(id);
}

void LevelI::forceToPolygonAura(const std::string& id) {
    GameContract::SAForceToAura action;
    action.id = id;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::setCameraZoom(float zoom) {
    // Replaces the builder's default zoom taken over in activation(), so later subscribers start
    // with the current value.
    m_cameraZoom = zoom;
    GameContract::SASetCameraZoom action;
    action.zoom = zoom;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::startCameraPan(const std::string& id, bool flag, const glm::vec3& target, float zoom,
                            bool disableInteractions, bool disableDamage) {
    // Present subscribers get the pan through the view; the copy built below is for those who join
    // before stopCameraPan() removes it.
    view().startCameraPan(id, flag, target, zoom, disableInteractions, disableDamage);
    GameContract::SAStartCameraPan pan;
    pan.id = id;
    pan.flagA = flag;
    pan.target = GameContract::packPosition(target);
    pan.zoom = zoom;
    pan.disableInteractions = disableInteractions;
    pan.disableDamage = disableDamage;
    m_cameraPans.push_back(pan);
    if (disableInteractions) {
        for (const auto& entry : m_players) {
            // The path is stopped first, so that a character already on its way does not go on
            // walking while its movement is locked.
            entry.second->getPath()->stop();
            entry.second->setMovementLocked(true);
        }
    }
}

void LevelI::stopCameraPan(const std::string& id) {
    view().stopCameraPan(id);
    for (auto pan = m_cameraPans.begin(); pan != m_cameraPans.end(); ++pan) {
        if (pan->id == id) {
            m_cameraPans.erase(pan);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    for (const auto& entry : m_players)
        entry.second->setMovementLocked(false);
}

// A passing message: nothing is recorded, so a player who subscribes later does not receive it.
// The same holds for serverMessage(), displayGoal() and notifyHitConfirm().
void LevelI::broadcastMessage(const std::string& first, const std::string& second, const std::string& third) {
    GameContract::SABroadcast action;
    action.textA = first;
    action.textB = second;
    action.textC = third;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::serverMessage(const std::string& message) {
    GameContract::SAServerMessage action;
    action.message = message;
    topic().publish(makePublisherUpdate(action));
}

void LevelI::displayGoal(const std::string& goal) {
    GameContract::SADisplayGoal action;
    action.goalId = goal;
    topic().publish(makePublisherUpdate(action));
}

// Relays the outcome to the subscribers as given; no character's health is changed here.
void LevelI::notifyHitConfirm(const std::string& resultId, bool hit, int health) {
    GameContract::SANotifyHitConfirm action;
    action.id = resultId;
    action.hit = hit;
    action.currentHealth = health;
    topic().publish(makePublisherUpdate(action));
}

} // namespace LevelServer
