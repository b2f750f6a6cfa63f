// The node of a scene object: a door, a lever, a crate or a train that the level description
// places and whose visual state the server drives. It is an entity node and an interactive. So far
// what the level scene, the animation controller and the player control call: the in-scene flag,
// whether it accepts an animation, its interactive answers, its pick and its use cooldown.
//
// Its engine node is SceneSpatial::getNode(); getNode() here is the interactive's answer, the node
// itself.
#ifndef GAMECLIENT_SCENE_NODE_SCENEOBJECTNODE_H
#define GAMECLIENT_SCENE_NODE_SCENEOBJECTNODE_H

#include "cgo/SceneObjectCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/controllers/SceneObjectAnimationController.h"

#include <cstdint>
#include <string>

namespace GameClient {

class AnimationFXController;

class SceneObjectNode : public EntityNode, public Interactive {
public:
    // With a builder the node's animation controller is a scene object animation controller. The
    // definition is expected: the answers below read it.
    SceneObjectNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                    const std::string& displayName, const std::string& shortName,
                    const eng::Handle<SceneObjectCGO>& sceneObjectCGO,
                    const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    ~SceneObjectNode() override;

    int32_t getEntityKind() const override { return 5; }
    bool isTargetable() const override { return inScene && interactionEnabled; }
    bool isPickable() const override { return attackable; }
    float getSize() const override { return sceneObjectCGO->size; }
    // The entity's update, then the use cooldown runs down.
    void updateTime(float seconds) override;

    // Asked by the animation controller before it plays any request: false while invulnerable. An
    // animation that carries the definition's swap keyframe defers the collision swap to it.
    bool acceptAnimation(const eng::Handle<AnimationFXController>& request);

    // --- the interactive's answers ---

    // Sends interact with the node's id, then the use cooldown starts.
    void interact() override;
    float getInteractRange() const override { return sceneObjectCGO->interactionRadius; }
    // Strict: enabled and no cooldown left; otherwise enabled.
    bool canInteract(bool strict) const override;
    float getIconOffset() const override { return sceneObjectCGO->interactionIconOffset; }
    // "Press 'E'", or nothing while locked.
    std::string getPrompt() const override;
    eng::Handle<SceneSpatial> getNode() const override;
    int32_t getMarkerMode() const override { return sceneObjectCGO->highlightEdgeIcons ? 2 : 1; }
    int32_t getIconKind() const override { return locked ? 2 : 1; }

    const eng::Handle<SceneObjectCGO>& getSceneObjectCGO() const { return sceneObjectCGO; }
    const eng::Handle<SceneObjectAnimationController>& getSceneObjectAnimationController() const {
        return sceneObjectAnimationController;
    }

    // Set for every scene object by the level scene's activate; while clear a state change plays
    // its effects silently.
    bool inScene = false;
    // The server's can-interact flag as last given.
    bool interactionEnabled = false;
    // The definition lets attackers destroy it, and it is not destroyed yet.
    bool attackable = false;
    // Whether the collision swap is still due (see acceptAnimation).
    bool dynamicEnabled = false;
    // While set every animation request is refused.
    bool invulnerable = false;
    bool locked = false;
    // Seconds until the object may be used again.
    float interactionCooldown = 0.0f;
    std::string currentState;

    // The server moves the object from `from` to `to` at `speed` units a second; 0 stands at
    // `from`. So far the object is placed at `from` and the move kept; the movement controller
    // joins with the scene objects.
    virtual void moveTo(float speed, const glm::vec3& from, const glm::vec3& to) {
        setPosition(from);
        moveSpeed = speed;
        moveFrom = from;
        moveDestination = to;
    }
    float moveSpeed = 0.0f;
    glm::vec3 moveFrom = glm::vec3(0.0f);
    glm::vec3 moveDestination = glm::vec3(0.0f);
    // The server's visual state and flags; the state FX join with the scene objects.
    virtual void setVisualState(const std::string& state, bool canInteract, bool dynamic, bool isLocked) {
        currentState = state;
        interactionEnabled = canInteract;
        dynamicEnabled = dynamic;
        locked = isLocked;
    }

private:
    eng::Handle<SceneObjectCGO> sceneObjectCGO;
    eng::Handle<SceneObjectAnimationController> sceneObjectAnimationController;
};
typedef eng::Handle<SceneObjectNode> SceneObjectNodePtr;

} // namespace GameClient

#endif
