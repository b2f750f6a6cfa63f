#include "levelscene/Scene.h"

#include "level/Character.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerManager.h"
#include "levelscene/LuaBatchRequest.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include <eng/EngMath>
#include <eng/Logger>
#include <eng/Spatial>

#include <sstream>

namespace LevelServer {

namespace {

eng::Logger logger("com.corvane.server.levelScene.Scene", __FILE__);

const uint8_t ENTITY_KINDS[] = {Scene::KIND_CHARACTER, Scene::KIND_MONSTER, Scene::KIND_SCENE_OBJECT,
                                Scene::KIND_PROP};

const IceUtil::Time TICK_INTERVAL = IceUtil::Time::milliSeconds(50);
const IceUtil::Time UPDATE_INTERVAL = IceUtil::Time::milliSeconds(250);
const IceUtil::Time PUBLISH_INTERVAL = IceUtil::Time::milliSeconds(100);

// Per-kind containers hold the four kinds from the start, so that readers never meet a missing one.
void resetKinds(Scene::NodePointersByKind& byKind) {
    byKind.clear();
    for (uint8_t kind : ENTITY_KINDS)
        byKind[kind];
}

} // namespace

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
        if (SceneObjectNode* sceneObject = dynamic_cast<SceneObjectNode*>(node.get())) {
            EntityList& list = m_entitiesByKind[KIND_SCENE_OBJECT];
            const EntityList::iterator position =
                list.insert(list.end(), eng::Handle<EntityNode>(sceneObject));
            NodeEntry entry = {node, KIND_SCENE_OBJECT, position};
            m_nodesByName.emplace(item.first, entry);
            continue;
        }
        if (!dynamic_cast<ScriptNode*>(node.get())) {
            std::ostringstream printed;
            eng::printObject(printed, node.get());
            ENG_LOG_WARN(logger, "unknown scene node `%s'\n%s", item.first, printed.str());
            // Nothing could use an empty entry, and every reader of the map would have to skip it.
            if (!node) continue;
        }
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
    m_tickTask = nullptr;
}

void Scene::tick(bool cancelled) {
    if (cancelled || !m_tickTask) return;
    // The task may be the last holder of the scene once the level has let it go.
    eng::Handle<Scene> self(this);

    const IceUtil::Time now = m_taskQueue->clock()->now();
    const IceUtil::Time elapsed = now - m_lastTickTime;
    m_lastTickTime = now;
    const eng::Handle<LevelScriptedObject> script(m_level->getScriptedObject());
    script->tick(static_cast<int>(elapsed.toMilliSeconds()));

    if (now - m_lastUpdateTime >= UPDATE_INTERVAL) {
        const float dt = static_cast<float>((now - m_lastUpdateTime).toSecondsDouble());
        m_lastUpdateTime = now;
        updatePass(dt);
    }

    if (now - m_lastPublishTime >= PUBLISH_INTERVAL) {
        m_lastPublishTime = now;
        m_level->flushTopic();
    }
}

void Scene::updatePass(float dt) {
    const eng::Handle<LuaBatchRequest> batch = m_luaBatch;

    // Node updates run scripts, which may add or remove nodes of the very list being walked:
    // walk copies, and leave out what was removed meanwhile.
    const std::vector<eng::Handle<EntityNode> > sceneObjects(m_entitiesByKind[KIND_SCENE_OBJECT].begin(),
                                                            m_entitiesByKind[KIND_SCENE_OBJECT].end());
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
            if (being.getMoveState() != BeingNode::STILL)
                moved[kind].push_back(&being);
            else if (being.hasAliveChanged())
                m_addedOrChanged[kind].push_back(&being);
        }
    }

    NodePointersByKind addedOrChanged;
    NodePointersByKind removed;
    std::vector<eng::Handle<SceneNode> > removedNodes;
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
            if (batch) batch->discard();
        } catch (...) {
        }
        throw;
    }
    // The removed nodes go with removedNodes, after the pass that reported them.
}

Scene::EntityList::iterator Scene::appendToKind(const eng::Handle<EntityNode>& node, uint8_t kind, bool warn) {
    const std::string& id = node->getId();
    if (m_nodesByName.count(id)) {
        if (warn) ENG_LOG_WARN(logger, "replacing the scene node of `%s'", id);
        removeNode(id);
    }
    EntityList& list = m_entitiesByKind[kind];
    return list.insert(list.end(), node);
}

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
    const eng::Handle<SceneNode> node = found->second.node;
    const uint8_t kind = found->second.kind;
    const EntityList::iterator position = found->second.position;
    m_nodesByName.erase(found);
    if (kind != KIND_NONE) {
        m_entitiesByKind[kind].erase(position);
        m_removed[kind].push_back(node.get());
        m_removedNodes.push_back(node);
    }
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
    const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Nothing lies between a point and itself (and it has no direction to cast along).
    if (!(distanceSquared > 0.0f)) return false;
    const eng::Ray ray(point, offset / std::sqrt(distanceSquared));
    if (m_levelTree && m_levelTree->intersects(ray, distanceSquared, false)) return true;
    for (const std::map<std::string, eng::Handle<ServerBIHTree> >::value_type& item : m_obstructionTrees) {
        if (item.first == target.getId()) continue;
        if (item.second->intersects(ray, distanceSquared, true)) return true;
    }
    return false;
}

bool Scene::hasLineOfSight(const SceneNode* from, const SceneNode* to) const {
    if (!from || !to) return false;
    return !isLineBlocked(from->getEyePoint(), *to);
}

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

} // namespace LevelServer
