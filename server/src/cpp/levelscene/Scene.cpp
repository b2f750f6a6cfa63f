#include "levelscene/Scene.h"

#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include <eng/Logger>

#include <sstream>

namespace LevelServer {

namespace {

eng::Logger logger("com.corvane.server.levelScene.Scene", __FILE__);

const uint8_t ENTITY_KINDS[] = {Scene::KIND_CHARACTER, Scene::KIND_MONSTER, Scene::KIND_SCENE_OBJECT,
                                Scene::KIND_PROP};

} // namespace

Scene::Scene(const eng::Handle<LSInstance>& levelServer, const eng::Handle<GameTaskQueue>& taskQueue,
             lua_State* luaState, const std::string& levelName, const eng::Handle<ServerBIHTree>& levelTree,
             const NodeMap& nodes)
    : m_levelServer(levelServer), m_taskQueue(taskQueue), m_levelName(levelName), m_levelTree(levelTree),
      m_luaState(luaState), m_anyTypes(1, SceneNode::TYPE_ANY), m_beingTypes(1, SceneNode::TYPE_BEING),
      m_monsterTypes(1, SceneNode::TYPE_MONSTER), m_characterTypes(1, SceneNode::TYPE_CHARACTER),
      m_propTypes(1, SceneNode::TYPE_PROP) {
    // The first tick measures from here.
    const IceUtil::Time now = m_taskQueue->clock()->now();
    m_lastTickTime = now;
    m_lastUpdateTime = now;
    m_lastPublishTime = now;

    for (uint8_t kind : ENTITY_KINDS) {
        m_entitiesByKind[kind];
        m_addedOrChanged[kind];
        m_removed[kind];
    }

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

SceneNode* Scene::findNode(const std::string& id) const {
    const NodesByName::const_iterator found = m_nodesByName.find(id);
    return found == m_nodesByName.end() ? nullptr : found->second.node.get();
}

void Scene::shutdown() {
    m_levelServer->getStaticSceneManager()->release(m_levelName);
    m_nodesByName.clear();
    m_removedNodes.clear();
}

} // namespace LevelServer
