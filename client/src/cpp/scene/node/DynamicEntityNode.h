// The common base of the nodes of entities that the server announces while the level runs
// (beings, props): an entity node that owns an orientation controller and keeps an "idle"
// animation running. Its builder (DynamicEntityBuilder) makes it; subclasses add the node to their
// map of the level scene and then call addToScene or swapInScene here, which (re)start the idle
// animation. A text over such an entity follows it (screen texts test for the class).
#ifndef GAMECLIENT_SCENE_NODE_DYNAMICENTITYNODE_H
#define GAMECLIENT_SCENE_NODE_DYNAMICENTITYNODE_H

#include "scene/node/EntityNode.h"
#include "scene/node/controllers/OrientationController.h"

#include <ostream>
#include <string>

namespace GameClient {

class AnimationFXController;
class DynamicEntityBuilder;

class DynamicEntityNode : public EntityNode {
public:
    // From the builder's model, names and definition (its default animations, when animated).
    DynamicEntityNode(const eng::Handle<DynamicEntityBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // The values one by one; the short name defaults to the name.
    DynamicEntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                      const std::string& displayName, const std::string& shortName,
                      const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
                      const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    DynamicEntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                      const std::string& displayName, const eng::Handle<EntityCGO>& cgo);
    ~DynamicEntityNode() override;

    // The entity's destroy, then the orientation controller goes.
    void destroy() override;
    // Turned about the up axis by the yaw of the facing direction, at the model's world
    // translation and scale; the model's world transform without an orientation controller.
    eng::EngTransform getTorsoTransform() const override;
    // The base's, then the idle animation ends.
    void detachedFromScene() override;
    // The node was swapped into the scene in place of another: the idle animation starts anew
    // (and not again when the node is next attached).
    virtual void swapInScene();
    // Subclasses file the node in the scene, then call this: the idle animation starts.
    virtual void addToScene();
    // Prints "<type>: <address> [id = <id>, spatial = <model>, cgoId = <definition>]".
    void print(std::ostream& os) const override;

    // Gives the node the builder's model and definition (a character's swap).
    void replaceModel(const eng::Handle<DynamicEntityBuilder>& builder);
    using SceneSpatial::replaceModel;

    const eng::Handle<OrientationController>& getOrientationController() const { return orientationController; }
    const eng::Handle<AnimationFXController>& getIdleAnimation() const { return idleAnimation; }

    eng::Handle<OrientationController> orientationController;
    // The running "idle" animation; empty when none.
    eng::Handle<AnimationFXController> idleAnimation;

protected:
    // Withdraws the idle animation at once and starts "idle" again, when animated.
    void restartIdle(bool swapping);
};
typedef eng::Handle<DynamicEntityNode> DynamicEntityNodePtr;

} // namespace GameClient

#endif
