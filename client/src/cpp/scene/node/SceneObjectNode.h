// The node of a scene object: a door, a lever, a crate or a train that the level description
// places and whose visual state the server drives. It is an entity node and an interactive.
//
// A state change fires the old state's name + ".exit" and the new one's + ".enter" (and "enabled",
// "disabled", "enableHighlight", "disableHighlight" as the flags change), deploys the FX that the
// definition lists for the state, refreshes its HUD icon when the lock changes, and swaps between
// its two collision meshes in the grid: the dynamic one while the server enables the dynamic
// obstruction, the alternate one otherwise. An animation that carries the swap keyframe defers
// the swap to that keyframe. Its collision and navigation meshes hang under the grid node and
// follow the model through a transform listener.
//
// Its engine node is SceneSpatial::getNode(); getNode() here is the interactive's answer, the node
// itself.
#ifndef GAMECLIENT_SCENE_NODE_SCENEOBJECTNODE_H
#define GAMECLIENT_SCENE_NODE_SCENEOBJECTNODE_H

#include "cgo/SceneObjectCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/controllers/SceneObjectAnimationController.h"

#include <eng/Spatial>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class AnimationFXController;
class FXController;
class MovementController;
class RenderingType;
class SceneObjectBuilder;

class SceneObjectNode : public EntityNode, public Interactive {
public:
    // From the builder: its model, definition, obstruction node and the three rendering types
    // of which the node makes its own collision and navigation instances.
    SceneObjectNode(const eng::Handle<SceneObjectBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // With an animation controller builder the node's animation controller is a scene object
    // animation controller. The definition is expected: the answers below read it.
    SceneObjectNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                    const std::string& displayName, const std::string& shortName,
                    const eng::Handle<SceneObjectCGO>& sceneObjectCGO,
                    const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    ~SceneObjectNode() override;

    // --- overrides ---

    // The entity's destroy; the movement listener and the state FX go.
    void destroy() override;
    // Answers 0 and does nothing while highlighted; else fires "enableHighlight" first.
    int32_t pushHighlight() override;
    void popHighlight(int32_t id) override;
    using EntityNode::pushHighlight;
    bool isHighlighted() const override { return highlighted; }
    // The navigation mesh joins the grid; after a detach the state is applied again silently.
    void attachedToScene() override;
    // The navigation mesh leaves the grid, the state FX end; the next attach rebuilds them.
    void detachedFromScene() override;
    // The destroy-actor flag is ignored (Warn): an object's own ability never destroys it.
    void actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO, const eng::Handle<AbilityTarget>& abilityTarget,
                         const std::string& variant, const glm::vec3& position, const eng::Handle<EntityNode>& target,
                         const ActionResultIList& results, bool destroyActor) override;
    void setPassable(bool passable) override;
    bool ownsObstruction(const eng::Handle<eng::Spatial>& spatial) const override;
    eng::Handle<AttackAbilityCGO> getAbilityCGO(uint8_t index) const override;
    int32_t getEntityKind() const override { return 5; }
    bool isTargetable() const override { return inScene && interactionEnabled; }
    bool isPickable() const override { return attackable; }
    float getSize() const override { return sceneObjectCGO->size; }
    // The entity's update, then the use cooldown runs down.
    void updateTime(float seconds) override;

    // Asked by the animation controller before it plays any request: false while invulnerable. An
    // animation that carries the definition's swap keyframe defers the collision swap to it.
    bool acceptAnimation(const eng::Handle<AnimationFXController>& request);

    // --- added operations ---

    // The server's state: keyframes, the state's FX, the HUD icon when the lock changes, the
    // obstruction swap. Before the level is active (inScene clear) the effects play silently.
    void setVisualState(const std::string& state, bool canInteract, bool dynamicEnabled, bool locked, bool force);
    // Moves the object from one point to another at that speed (0 stands at `from`).
    void moveTo(float speed, const glm::vec3& from, const glm::vec3& to);
    // Puts the dynamic (enable) or the alternate collision mesh into the grid and takes the other
    // out; the main character re-checks its scheduled move when anything changed.
    void swapObstruction(bool enable);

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
    const eng::Handle<eng::Spatial>& getDynamicObstruction() const { return dynamicObstruction; }
    const eng::Handle<eng::Spatial>& getAlternateObstruction() const { return alternateObstruction; }
    const eng::Handle<eng::Spatial>& getNavMesh() const { return navMesh; }
    const eng::Handle<eng::Node>& getObstructionNode() const { return obstructionNode; }
    const eng::Handle<MovementController>& getMovementController() const { return movementController; }
    const std::vector<eng::Handle<FXController> >& getStateFX() const { return stateFX; }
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
    // Set by a detach; the next attach applies the state again.
    bool reattachPending = false;
    bool highlighted = false;
    // Whether the collision swap is still due (see acceptAnimation).
    bool dynamicEnabled = false;
    // While set every animation request is refused.
    bool invulnerable = false;
    bool locked = false;
    // Seconds until the object may be used again.
    float interactionCooldown = 0.0f;
    std::string currentState;

    // Keeps the collision and navigation meshes, which hang under the grid node, at the model's
    // world transform.
    class MovementListener : public eng::TransformListener {
    public:
        explicit MovementListener(const eng::Handle<SceneObjectNode>& node) : node(node) {}
        void transformInitialized(const eng::EngTransform& world) override { applyTransform(world); }
        void transformUpdated(const eng::EngTransform& world) override { applyTransform(world); }
        void applyTransform(const eng::EngTransform& world);

        // The node and the listener hold each other; destroy breaks the cycle.
        eng::Handle<SceneObjectNode> node;
    };

private:
    void initSceneObject(const eng::Handle<AnimationControllerBuilder>& builder);
    void withdrawStateFX();

    eng::Handle<SceneObjectCGO> sceneObjectCGO;
    eng::Handle<SceneObjectAnimationController> sceneObjectAnimationController;
    eng::Handle<eng::Node> obstructionNode;
    eng::Handle<RenderingType> dynamicObstructionType;
    eng::Handle<eng::Spatial> dynamicObstruction;
    eng::Handle<RenderingType> alternateObstructionType;
    eng::Handle<eng::Spatial> alternateObstruction;
    eng::Handle<RenderingType> navMeshType;
    eng::Handle<eng::Spatial> navMesh;
    eng::Handle<MovementController> movementController;
    std::vector<eng::Handle<FXController> > stateFX;
    eng::Handle<MovementListener> movementListener;
};
typedef eng::Handle<SceneObjectNode> SceneObjectNodePtr;

} // namespace GameClient

#endif
