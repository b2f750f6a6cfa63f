/*
 * Runs one level's scene on the server: it files nodes by id and by kind, drives their timed
 * updates and tells the listeners what changed. Nodes enter through the constructor or the add
 * methods; changes collect in pending lists that the next update pass hands to the listener
 * manager, whose events leave in one script batch. The id map stores each entity node's place in
 * its kind list, so the two have to change together. setLevel has to come before start, and stop
 * before shutdown. The last part exposes the scene to Lua through small adapters.
 */
#include "levelscene/Scene.h"

#include "level/Character.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/ListenerManager.h"
#include "levelscene/LuaBatchRequest.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"

#include <eng/EngMath>
#include <eng/Logger>
#include <eng/Spatial>

#include <sstream>

namespace LevelServer {

namespace {

eng::Logger sceneLogger("com.corvane.server.levelScene.Scene", __FILE__);

const uint8_t ENTITY_KINDS[] = {Scene::KIND_CHARACTER, Scene::KIND_MONSTER, Scene::KIND_SCENE_OBJECT,
                                Scene::KIND_PROP};

const IceUtil::Time TICK_INTERVAL = IceUtil::Time::milliSeconds(50);
// The two longer intervals are tested only inside a tick, so they are minimums: with ticks at 60,
// 120, 180, 240 and 300 ms, the first update pass comes at 300 and the flushes at 120 and 240.
const IceUtil::Time UPDATE_INTERVAL = IceUtil::Time::milliSeconds(250);
const IceUtil::Time PUBLISH_INTERVAL = IceUtil::Time::milliSeconds(100);

// Per-kind containers hold the four kinds from the start, so that readers never meet a missing one.
void resetKinds(Scene::NodePointersByKind& byKind) {
    byKind.clear();
    for (uint8_t kind : ENTITY_KINDS)
        byKind[kind];
}

} // namespace

// Each type list gets one element: in (1, code) the 1 is the count. The builder's nodes do not
// enter the pending lists, so the listener manager meets scene objects through their kind list and
// not as added.
Scene::Scene(const eng::Handle<LSInstance>& levelServer, const eng::Handle<GameTaskQueue>& taskQueue,
             lua_State* luaState, const std::string& levelName, const eng::Handle<ServerBIHTree>& levelTree,
             const NodeMap& nodes)
    : m_levelServer(levelServer), m_taskQueue(taskQueue), m_levelName(levelName), m_levelTree(levelTree),
      m_listenerManager(new ListenerManager()), m_luaState(luaState), m_anyTypes(1, SceneNode::TYPE_ANY), m_beingTypes(1, SceneNode::TYPE_BEING),
      m_monsterTypes(1, SceneNode::TYPE_MONSTER), m_characterTypes(1, SceneNode::TYPE_CHARACTER),
      m_propTypes(1, SceneNode::TYPE_PROP) {
    // The first tick measures from here.
    const IceUtil::Time now = m_taskQueue->clock()->now();
    m_lastTickTime = now;
    m_lastUpdateTime = now;
    m_lastPublishTime = now;

    for (uint8_t kind : ENTITY_KINDS)
        m_entitiesByKind[kind];
    resetKinds(m_addedOrChanged);
    resetKinds(m_removed);

    for (const NodeMap::value_type& item : nodes) {
        const eng::Handle<SceneNode>& node = item.second;
        // An empty handle gives a null pointer, and a cast of null stays null, so it falls through
        // both tests to the warning.
        if (SceneObjectNode* sceneObject = dynamic_cast<SceneObjectNode*>(node.get())) {
            EntityList& list = m_entitiesByKind[KIND_SCENE_OBJECT];
            const EntityList::iterator position =
                list.insert(list.end(), eng::Handle<EntityNode>(sceneObject));
            // List iterators stay valid while other elements come and go, so removeNode can erase
            // at this place without a search.
            NodeEntry entry = {node, KIND_SCENE_OBJECT, position};
            m_nodesByName.emplace(item.first, entry);
            continue;
        }
        if (!dynamic_cast<ScriptNode*>(node.get())) {
            std::ostringstream printed;
            eng::printObject(printed, node.get());
            ENG_LOG_WARN(sceneLogger, "unknown scene node `%s'\n%s", item.first, printed.str());
            // Nothing could use an empty entry, and every reader of the map would have to skip it.
            if (!node) continue;
        }
        // The default iterator points nowhere, so the kind has to be checked before the position
        // is used, as removeNode does.
        NodeEntry entry = {node, KIND_NONE, EntityList::iterator()};
        m_nodesByName.emplace(item.first, entry);
    }
}

Scene::~Scene() {}

void Scene::setLevel(const eng::Handle<LevelI>& level) {
    m_level = level;
    LevelScriptedObject* script = m_level->getScriptedObject();
    m_luaBatch = new LuaBatchRequest(m_luaState.getState(), script ? script->getScript() : eng::Handle<LuaValueProxy>());
}

void Scene::start() {
    // A second start would leave the first task ticking, unstoppable.
    if (m_tickTask) return;
    eng::Handle<GameTask> task = makeGameTask(this, &Scene::tick);
    m_taskQueue->scheduleRepeated(task, TICK_INTERVAL);
    m_tickTask = task;
}

void Scene::stop() {
    if (!m_tickTask) return;
    m_taskQueue->cancel(m_tickTask);
    // Clearing the handle ends the mutual hold of scene and task, and makes a run that still
    // arrives return at once.
    m_tickTask = nullptr;
}

void Scene::tick(bool cancelled) {
    if (cancelled || !m_tickTask) return;
    // The task may be the last holder of the scene once the level has let it go.
    eng::Handle<Scene> self(this);

    const IceUtil::Time now = m_taskQueue->clock()->now();
    const IceUtil::Time elapsed = now - m_lastTickTime;
    // Stored before the script runs, so that an exception there does not make the next tick count
    // the same time twice.
    m_lastTickTime = now;
    const eng::Handle<LevelScriptedObject> script(m_level->getScriptedObject());
    script->tick(static_cast<int>(elapsed.toMilliSeconds()));

    if (now - m_lastUpdateTime >= UPDATE_INTERVAL) {
        // The real time since the last pass, not the nominal interval: a pass after 300 ms gets
        // 0.3. The surplus of 50 ms is not carried over, since the next interval starts from now.
        const float dt = static_cast<float>((now - m_lastUpdateTime).toSecondsDouble());
        m_lastUpdateTime = now;
        updatePass(dt);
    }

    if (now - m_lastPublishTime >= PUBLISH_INTERVAL) {
        m_lastPublishTime = now;
        m_level->flushTopic();
    }
}

// Updates scene objects, then beings, then runs the listeners over what has collected. Whatever
// scripts add or remove during the node updates is still reported in this pass; what they change
// while the listeners run waits for the next.
void Scene::updatePass(float dt) {
    // The local handle keeps this batch for the whole pass, even if m_luaBatch is replaced or
    // cleared meanwhile.
    const eng::Handle<LuaBatchRequest> batch = m_luaBatch;

    // Node updates run scripts, which may add or remove nodes of the very list being walked:
    // walk copies, and leave out what was removed meanwhile.
    const std::vector<eng::Handle<EntityNode> > sceneObjects(m_entitiesByKind[KIND_SCENE_OBJECT].begin(),
                                                            m_entitiesByKind[KIND_SCENE_OBJECT].end());
    // The cast holds because only the constructor adds to this list, after its dynamic_cast has
    // succeeded.
    for (const eng::Handle<EntityNode>& node : sceneObjects)
        if (!node->isRemoved()) static_cast<SceneObjectNode&>(*node).update(dt, batch);

    NodePointersByKind moved;
    resetKinds(moved);
    for (uint8_t kind : {KIND_CHARACTER, KIND_MONSTER}) {
        const std::vector<eng::Handle<EntityNode> > nodes(m_entitiesByKind[kind].begin(),
                                                         m_entitiesByKind[kind].end());
        for (const eng::Handle<EntityNode>& node : nodes) {
            if (node->isRemoved()) continue;
            BeingNode& being = static_cast<BeingNode&>(*node);
            being.update(batch, dt);
            // A being enters at most one of the two lists here: while it moves, its alive state is
            // not looked at. A later update may remove a being already put in moved; removeNode
            // then keeps its handle in m_removedNodes, so the raw pointer lives through the
            // listener pass.
            if (being.getMoveState() != BeingNode::STILL)
                moved[kind].push_back(&being);
            else if (being.hasAliveChanged())
                m_addedOrChanged[kind].push_back(&being);
        }
    }

    NodePointersByKind addedOrChanged;
    NodePointersByKind removed;
    std::vector<eng::Handle<SceneNode> > removedNodes;
    // Swapping empties the members before the listeners run, so later additions and removals
    // cannot change the vectors being read. The locals die with the function, which is how a
    // failed pass drops what it had taken.
    addedOrChanged.swap(m_addedOrChanged);
    removed.swap(m_removed);
    removedNodes.swap(m_removedNodes);
    resetKinds(m_addedOrChanged);
    resetKinds(m_removed);

    try {
        m_listenerManager->update(m_nodesByName, m_entitiesByKind, addedOrChanged, moved, removed, batch);
        batch->flush();
    } catch (...) {
        // Records of a failed pass must not reach the script with the next pass's.
        try {
            // An exception from discard is swallowed, so that the throw below passes on the
            // original one.
            if (batch) batch->discard();
        } catch (...) {
        }
        throw;
    }
    // The removed nodes go with removedNodes, after the pass that reported them.
}

// The old node has to go before the new one is filed: removeNode works by id and would otherwise
// take out the new entry, while emplace in the callers keeps an existing entry instead of
// replacing it.
Scene::EntityList::iterator Scene::appendToKind(const eng::Handle<EntityNode>& node, uint8_t kind, bool warn) {
    const std::string& id = node->getId();
    if (m_nodesByName.count(id)) {
        if (warn) ENG_LOG_WARN(sceneLogger, "replacing the scene node of `%s'", id);
        removeNode(id);
    }
    EntityList& list = m_entitiesByKind[kind];
    return list.insert(list.end(), node);
}

// Expects the position that appendToKind returned for the same kind: removeNode later erases at
// that place in that kind's list.
eng::Handle<EntityNode> Scene::registerEntityNode(const eng::Handle<EntityNode>& node, uint8_t kind,
                                                  EntityList::iterator position) {
    NodeEntry entry = {node, kind, position};
    m_nodesByName.emplace(node->getId(), entry);
    m_addedOrChanged[kind].push_back(node.get());
    return node;
}

eng::Handle<CharacterNode> Scene::addCharacterNode(const eng::Handle<Character>& character) {
    // The character's id is read before the node exists, so that the old node is gone first.
    if (m_nodesByName.count(character->getId())) removeNode(character->getId());
    eng::Handle<CharacterNode> node(new CharacterNode(this, eng::Handle<eng::Spatial>(), character));
    registerEntityNode(node, KIND_CHARACTER, appendToKind(node, KIND_CHARACTER, false));
    return node;
}

eng::Handle<MonsterNode> Scene::addMonsterNode(const eng::Handle<Monster>& monster) {
    eng::Handle<MonsterNode> node(new MonsterNode(this, eng::Handle<eng::Spatial>(), monster));
    registerEntityNode(node, KIND_MONSTER, appendToKind(node, KIND_MONSTER, true));
    return node;
}

eng::Handle<PropNode> Scene::addPropNode(const eng::Handle<Prop>& prop) {
    eng::Handle<PropNode> node(new PropNode(this, eng::Handle<eng::Spatial>(), prop));
    const EntityList::iterator position = appendToKind(node, KIND_PROP, true);
    // Props never wait in addedOrChanged: listeners meet them through the kind list.
    NodeEntry entry = {node, KIND_PROP, position};
    m_nodesByName.emplace(node->getId(), entry);
    return node;
}

void Scene::removeNode(const std::string& id) {
    const NodesByName::iterator found = m_nodesByName.find(id);
    if (found == m_nodesByName.end()) return;
    // Copied before the erase destroys the entry. The handle also keeps the node, and an id that
    // refers into it, valid to the end of the function.
    const eng::Handle<SceneNode> node = found->second.node;
    const uint8_t kind = found->second.kind;
    const EntityList::iterator position = found->second.position;
    m_nodesByName.erase(found);
    if (kind != KIND_NONE) {
        m_entitiesByKind[kind].erase(position);
        // A node added and removed between two passes can stand in both pending lists; the handle
        // stored next keeps both pointers valid until the pass is over.
        m_removed[kind].push_back(node.get());
        m_removedNodes.push_back(node);
    }
    // This flag stops updatePass from updating a node that its copied list still holds.
    node->markRemoved();
    // The id is gone, so the node's own listeners go too; no filter may keep the node once it
    // has been reported.
    m_listenerManager->removeAllListeners(id);
    m_listenerManager->forgetNode(node.get());
}

SceneNode* Scene::findNode(const std::string& id) const {
    const NodesByName::const_iterator found = m_nodesByName.find(id);
    return found == m_nodesByName.end() ? nullptr : found->second.node.get();
}

void Scene::setObstructionTree(const std::string& id, const eng::Handle<ServerBIHTree>& tree) {
    if (tree)
        m_obstructionTrees[id] = tree;
    else
        m_obstructionTrees.erase(id);
}

bool Scene::isLineBlocked(const glm::vec3& point, const SceneNode& target) const {
    const glm::vec3 eye = target.getEyePoint();
    const glm::vec3 offset = eye - point;
    // The test that follows is negated so that a NaN distance also returns before the division.
    const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Nothing lies between a point and itself (and it has no direction to cast along).
    if (!(distanceSquared > 0.0f)) return false;
    // For an offset of (3, 0, 4) the direction is (0.6, 0, 0.8), and the trees get the limit as
    // the squared distance, 25.
    const eng::Ray ray(point, offset / std::sqrt(distanceSquared));
    if (m_levelTree && m_levelTree->intersects(ray, distanceSquared, false)) return true;
    for (const std::map<std::string, eng::Handle<ServerBIHTree> >::value_type& item : m_obstructionTrees) {
        if (item.first == target.getId()) continue;
        if (item.second->intersects(ray, distanceSquared, true)) return true;
    }
    return false;
}

// Only `to` is passed as the target, so an obstruction tree filed under the id of `from` still
// counts, and swapping the two nodes can change the answer.
bool Scene::hasLineOfSight(const SceneNode* from, const SceneNode* to) const {
    if (!from || !to) return false;
    return !isLineBlocked(from->getEyePoint(), *to);
}

// Has to follow stop, since a later tick would find no level and fail. Unlike removeNode, this
// drops the nodes without marking them removed or reporting them.
void Scene::shutdown() {
    m_levelServer->getStaticSceneManager()->release(m_levelName);
    m_nodesByName.clear();
    m_removedNodes.clear();
    // The kind lists hold the nodes too; the pending pointers would outlive them.
    for (EntitiesByKind::value_type& item : m_entitiesByKind)
        item.second.clear();
    resetKinds(m_addedOrChanged);
    resetKinds(m_removed);
    m_luaBatch = nullptr;
    m_level = nullptr;
}

namespace {

// A 16-bit script argument: a number read by integer conversion, its low 16 bits kept.
struct LuaShort {
    int16_t value;
    operator int16_t() const { return value; }
};

} // namespace

// A specialisation has to stand in the template's own namespace, hence the break between the
// unnamed ones, and ahead of the first use of a LuaShort argument.
template <>
struct LuaValue<LuaShort> {
    static void get(LuaState& state, int index, LuaShort& out) {
        int value = 0;
        state.get(index, value);
        // Going through unsigned treats negative and large numbers alike: 65537 becomes 1, 65535
        // becomes -1 and 40000 becomes -25536.
        out.value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xffffu));
    }
};

namespace {

// A scene method whose script arguments differ from its C++ ones: the body reads its arguments in
// order and pushes its result.
class SceneInvocation : public LuaInvocation {
public:
    typedef int (*Body)(Scene& scene, LuaState& state);
    SceneInvocation(const char* name, Body body) : m_name(name), m_body(body) {}
    const char* name() const override { return m_name; }
    int invoke(const LuaObjectRef& ref, LuaState& state) override { return m_body(*self<Scene>(ref), state); }

private:
    const char* m_name;
    Body m_body;
};

// T() starts numbers at 0, flags at false and handles empty, so the result is defined even if get
// leaves the value alone.
template <class T>
T argument(LuaState& state, int index) {
    T value = T();
    state.get(index, value);
    return value;
}

int pushFilter(LuaState& state, const eng::Handle<ListenerFilter>& filter) {
    state.push(filter);
    return 1;
}

// Used as a template argument, so that each instance is a plain function that fits Body:
// beingInRangeFilter is rangeFilterOf over getBeingTypes.
typedef const std::vector<int32_t>& (Scene::*TypeList)() const;

// The factories over one of the scene's type lists.
template <TypeList types>
int rangeFilterOf(Scene& scene, LuaState& state) {
    const float range = argument<float>(state, 1);
    const float angle = argument<float>(state, 2);
    const bool flag = argument<bool>(state, 3);
    return pushFilter(state, scene.inRangeFilter((scene.*types)(), range, angle, flag));
}

template <TypeList types>
int losFilterOf(Scene& scene, LuaState& state) {
    // Scripts pass only the range here and the flag is fixed at false; entitiesInLosFilter lets
    // them choose it.
    const float range = argument<float>(state, 1);
    return pushFilter(state, scene.inLosFilter((scene.*types)(), range, false));
}

template <TypeList types>
int polygonFilterOf(Scene& scene, LuaState& state) {
    const eng::Handle<Polygon> polygon = argument<eng::Handle<Polygon> >(state, 1);
    return pushFilter(state, scene.inPolygonFilter((scene.*types)(), polygon));
}

template <TypeList types>
int crossedLineFilterOf(Scene& scene, LuaState& state) {
    const eng::Handle<LineSegment> line = argument<eng::Handle<LineSegment> >(state, 1);
    return pushFilter(state, scene.crossedLineFilter((scene.*types)(), line));
}

// The factories over the type list of a kind mask, the first argument.
int entitiesInPolygonFilter(Scene& scene, LuaState& state) {
    // A mask of 3 asks for characters and monsters (1 | 2). It takes index 1, so the other
    // arguments sit one place later than in the factories above.
    const int16_t mask = argument<LuaShort>(state, 1);
    const eng::Handle<Polygon> polygon = argument<eng::Handle<Polygon> >(state, 2);
    return pushFilter(state, scene.inPolygonFilter(Scene::entityTypesFromMask(mask), polygon));
}

int entitiesInRangeFilter(Scene& scene, LuaState& state) {
    const int16_t mask = argument<LuaShort>(state, 1);
    const float range = argument<float>(state, 2);
    const float angle = argument<float>(state, 3);
    const bool flag = argument<bool>(state, 4);
    return pushFilter(state, scene.inRangeFilter(Scene::entityTypesFromMask(mask), range, angle, flag));
}

int entitiesInLosFilter(Scene& scene, LuaState& state) {
    const int16_t mask = argument<LuaShort>(state, 1);
    const float range = argument<float>(state, 2);
    const bool flag = argument<bool>(state, 3);
    return pushFilter(state, scene.inLosFilter(Scene::entityTypesFromMask(mask), range, flag));
}

typedef std::vector<eng::Handle<Entity> > EntityHandles;

} // namespace

class SceneTraits : public LuaEngineObjectTraits {
public:
    typedef Scene Class;
    const char* className() const override { return "Scene"; }
    // Only the start of the table is handed over, so luaMethods has to end in a null entry.
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(Scene::luaMethods); }
};

// Scripts call a method by the name given here. The entries spelled out as LuaMethodInvocation
// list their argument types by hand, which is how their 16-bit parameters are read through
// LuaShort.
LuaInvocation* Scene::luaMethods[] = {
    new LuaMethodInvocation<Scene, decltype(&Scene::addListener), int32_t, std::string, eng::Handle<ListenerFilter>,
                            LuaShort>("addListener", &Scene::addListener),
    luaMethod("removeListeners", &Scene::removeListeners),
    luaMethod("removeAllListeners", &Scene::removeAllListeners),
    new LuaMethodInvocation<Scene, decltype(&Scene::beingsInArea), EntityHandles, LuaShort, eng::Handle<Entity>,
                            glm::vec3, float, float, int, int, bool>("beingsInArea", &Scene::beingsInArea),
    new LuaMethodInvocation<Scene, decltype(&Scene::beingsInWedge), EntityHandles, LuaShort, eng::Handle<Entity>,
                            glm::vec3, float, float, float, float, int, bool>("beingsInWedge", &Scene::beingsInWedge),
    new LuaMethodInvocation<Scene, decltype(&Scene::beingsInPolygon), EntityHandles, LuaShort, eng::Handle<Polygon> >(
        "beingsInPolygon", &Scene::beingsInPolygon),
    new SceneInvocation("beingInPolygonFilter", &polygonFilterOf<&Scene::getBeingTypes>),
    new SceneInvocation("beingInRangeFilter", &rangeFilterOf<&Scene::getBeingTypes>),
    new SceneInvocation("beingInLoSFilter", &losFilterOf<&Scene::getBeingTypes>),
    new SceneInvocation("beingCrossedLineFilter", &crossedLineFilterOf<&Scene::getBeingTypes>),
    new SceneInvocation("propInRangeFilter", &rangeFilterOf<&Scene::getPropTypes>),
    new SceneInvocation("characterCrossedLineFilter", &crossedLineFilterOf<&Scene::getCharacterTypes>),
    new SceneInvocation("characterInLoSFilter", &losFilterOf<&Scene::getCharacterTypes>),
    new SceneInvocation("characterInPolygonFilter", &polygonFilterOf<&Scene::getCharacterTypes>),
    new SceneInvocation("characterInRangeFilter", &rangeFilterOf<&Scene::getCharacterTypes>),
    new SceneInvocation("inLoSFilter", &losFilterOf<&Scene::getAnyTypes>),
    new SceneInvocation("inRangeFilter", &rangeFilterOf<&Scene::getAnyTypes>),
    new SceneInvocation("monsterCrossedLineFilter", &crossedLineFilterOf<&Scene::getMonsterTypes>),
    new SceneInvocation("monsterInLoSFilter", &losFilterOf<&Scene::getMonsterTypes>),
    new SceneInvocation("monsterInPolygonFilter", &polygonFilterOf<&Scene::getMonsterTypes>),
    new SceneInvocation("monsterInRangeFilter", &rangeFilterOf<&Scene::getMonsterTypes>),
    new SceneInvocation("entitiesInPolygonFilter", &entitiesInPolygonFilter),
    new SceneInvocation("entitiesInRangeFilter", &entitiesInRangeFilter),
    new SceneInvocation("entitiesInLosFilter", &entitiesInLosFilter),
    luaMethod("isInRangeOfEntity", &Scene::isInRangeOfEntity),
    luaMethod("isInRangeOfPosition", &Scene::isInRangeOfPosition),
    luaMethod("getPosition", &Scene::getPosition),
    luaMethod("verifyLineOfSight", &Scene::verifyLineOfSight),
    nullptr};

// Scenes are made by the level, never by scripts.
static LuaAdapter<SceneTraits> sceneAdapter;

} // namespace LevelServer
