// The static scene node of a scene object: one per scripted model of the level description,
// made by the scene builder with the model's collision data before the scene exists. The scene
// files it with the scene objects; the scene object itself joins it when the level builds it.
//
// The model can obstruct lines of sight in two states: its dynamic tree while the scene object's
// obstruction is on, its alternate tree (possibly none) while it is off.
#ifndef LEVELSERVER_LEVELSCENE_SCENEOBJECTNODE_H
#define LEVELSERVER_LEVELSCENE_SCENEOBJECTNODE_H

#include "levelscene/SceneNode.h"

#include <vector>

namespace LevelServer {

class LuaBatchRequest;
class SceneObject;
class ServerBIHTree;

class SceneObjectNode : public EntityNode {
public:
    typedef std::vector<eng::Handle<eng::Spatial> > PartList;

    // Made without a scene. Either tree may be empty; the node has a dynamic obstruction when
    // the dynamic tree is set. The other parts (the model's named child nodes) are copied.
    SceneObjectNode(const std::string& id, const eng::Handle<eng::Spatial>& node,
                    const eng::Handle<ServerBIHTree>& dynamicTree, const eng::Handle<ServerBIHTree>& alternateTree,
                    const PartList& otherParts);
    ~SceneObjectNode() override;

    void getType(int32_t& type) const override { type = TYPE_SCENE_OBJECT; }
    // The scene object, once built; empty before.
    eng::Handle<Entity> getEntity() const override;
    eng::Handle<Scriptable> getScriptable() const override;

    // Joins the node to its scene and its scene object, which the scene object's builder does
    // when it builds the object.
    void setSceneObject(Scene* scene, const eng::Handle<SceneObject>& sceneObject);
    const eng::Handle<SceneObject>& getSceneObject() const { return m_sceneObject; }

    // Once per update pass of the scene, `dt` the seconds since the previous one: runs the scene
    // object's own update and follows it when it moves. At the first update, and whenever the
    // object's obstruction state has changed since, hands the scene the collision tree of the
    // new state (dynamic while obstructing, else alternate; possibly none) under the object's
    // id. Nothing before the scene object is built.
    void update(float dt, const eng::Handle<LuaBatchRequest>& batch);

    const eng::Handle<ServerBIHTree>& getDynamicTree() const { return m_dynamicTree; }
    const eng::Handle<ServerBIHTree>& getAlternateTree() const { return m_alternateTree; }
    const PartList& getOtherParts() const { return m_otherParts; }
    bool hasDynamicObstruction() const { return m_hasDynamicObstruction; }

private:
    eng::Handle<ServerBIHTree> m_dynamicTree;
    eng::Handle<ServerBIHTree> m_alternateTree;
    PartList m_otherParts;
    eng::Handle<SceneObject> m_sceneObject;
    bool m_hasDynamicObstruction;
    // The obstruction state last handed to the scene, valid once applied.
    bool m_lastObstructionState;
    bool m_obstructionStateApplied;
};

} // namespace LevelServer

#endif
