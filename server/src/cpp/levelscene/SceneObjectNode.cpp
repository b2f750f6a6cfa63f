#include "levelscene/SceneObjectNode.h"

#include "level/Entity.h"
#include "levelscene/ServerBIHTree.h"

#include <eng/Spatial>

namespace LevelServer {

SceneObjectNode::SceneObjectNode(const std::string& id, const eng::Handle<eng::Spatial>& node,
                                 const eng::Handle<ServerBIHTree>& dynamicTree,
                                 const eng::Handle<ServerBIHTree>& alternateTree, const PartList& otherParts)
    : EntityNode(nullptr, id, node), m_dynamicTree(dynamicTree), m_alternateTree(alternateTree),
      m_otherParts(otherParts), m_hasDynamicObstruction(static_cast<bool>(dynamicTree)),
      m_lastObstructionState(false), m_obstructionStateApplied(false) {}

SceneObjectNode::~SceneObjectNode() {}

eng::Handle<Entity> SceneObjectNode::getEntity() const { return m_sceneObject; }

eng::Handle<Scriptable> SceneObjectNode::getScriptable() const { return eng::Handle<Scriptable>(m_sceneObject); }

void SceneObjectNode::setSceneObject(Scene* scene, const eng::Handle<Entity>& sceneObject) {
    setScene(scene);
    m_sceneObject = sceneObject;
}

} // namespace LevelServer
