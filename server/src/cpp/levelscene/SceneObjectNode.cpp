/*
 * Carries a scene object's state into the scene on each update pass: the object's own update runs
 * first, its position is then copied to the node, and the collision tree for its obstruction state
 * goes to the scene. Until setSceneObject supplies the object, update does nothing.
 */
#include "levelscene/SceneObjectNode.h"

#include "level/SceneObject.h"
#include "levelscene/Scene.h"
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

void SceneObjectNode::setSceneObject(Scene* scene, const eng::Handle<SceneObject>& sceneObject) {
    setScene(scene);
    m_sceneObject = sceneObject;
}

void SceneObjectNode::update(float dt, const eng::Handle<LuaBatchRequest>& batch) {
    if (!m_sceneObject) return;
    // The update may run the object's script, which may let the object go.
    const eng::Handle<SceneObject> sceneObject = m_sceneObject;
    if (sceneObject->update(batch, dt)) setPosition(sceneObject->getPosition());
    const bool obstructing = sceneObject->isObstructionEnabled();
    // The applied flag forces the first hand-over. The last state starts as false, so without the
    // flag an object that is not obstructing at its first update would look unchanged and its
    // alternate tree would not be handed over.
    if (m_obstructionStateApplied && obstructing == m_lastObstructionState) return;
    Scene* scene = getScene();
    // Leaving before the state is recorded keeps the change pending for a later update that has a
    // scene.
    if (!scene) return;
    scene->setObstructionTree(sceneObject->getId(), obstructing ? m_dynamicTree : m_alternateTree);
    m_lastObstructionState = obstructing;
    m_obstructionStateApplied = true;
}

} // namespace LevelServer
