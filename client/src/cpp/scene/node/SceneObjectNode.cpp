/*
 * Turns the state names and flags the server gives into keyframes, running effects and collision
 * meshes for one placed object. The constructors gather the definition, meshes and animation
 * controller, and initSceneObject wires the listeners. After that setVisualState is the centre: it
 * deploys the state's FX, an animation among them is put to acceptAnimation, and the collision
 * swap follows either at once or when UpdateBoundsListener sees the swap keyframe. The field
 * dynamicEnabled links these steps and changes meaning on the way: inside setVisualState it says
 * that a swap is due, afterwards which mesh is wanted. Detaching ends the effects but keeps
 * currentState, from which the next attach rebuilds them.
 */
#include "scene/node/SceneObjectNode.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelInstance.h"
#include "fx/AnimationFXController.h"
#include "fx/FXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/MovementController.h"
#include "ui/InteractOverlay.h"
#include "ui/UIManager.h"
#include "util/SpatialUtil.h"

#include <eng/Logger>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/SceneHints>

namespace GameClient {

namespace {

eng::Logger sceneObjectNodeLogger("com.corvane.client.scene.node.SceneObjectNode", __FILE__);

// Swaps the collision meshes at the swap keyframe, and refits the skinned bounds once per
// animation when it ends. The node is not counted: its keyframe FX manager holds the listener.
class UpdateBoundsListener : public KeyframeListener {
public:
    UpdateBoundsListener(const std::string& name, const eng::Handle<eng::Spatial>& spatial, SceneObjectNode* node)
        : name(name), spatial(spatial), node(node) {}

    void keyframeReached(int sourceKind, const std::string& animation, const std::string& keyframe) override {
        (void)sourceKind;
        if (keyframe == node->getSceneObjectCGO()->swapObstructionKeyframe) {
            ENG_LOG_DEBUG(sceneObjectNodeLogger, "%s, keyframeHit (swapObstruction): %s", name, keyframe);
            // Once setVisualState has returned, dynamicEnabled holds the flag of the latest state,
            // so a late keyframe swaps in the mesh wanted now, not the one wanted when the
            // animation started.
            node->swapObstruction(node->dynamicEnabled);
        } else if (keyframe == "end") {
            // Only the previous name is remembered: the ends "open", "open", "close" refit the
            // bounds twice, while "open", "close", "open" refit them three times.
            if (animation != lastAnimation) {
                ENG_LOG_DEBUG(sceneObjectNodeLogger, "%s: keyframeHit: %s (transition and update bound)", name,
                              animation);
                lastAnimation = animation;
                SpatialUtil::UpdateSkinnedModelBoundVisitor bounds;
                spatial->acceptVisitor(bounds, true);
            } else {
                ENG_LOG_DEBUG(sceneObjectNodeLogger, "%s: keyframeHit: %s (ignore)", name, animation);
            }
        }
    }

private:
    std::string name;
    eng::Handle<eng::Spatial> spatial;
    std::string lastAnimation;
    SceneObjectNode* node;
};

// A collision or navigation instance of the object, placed where the builder puts the object.
eng::Handle<eng::Spatial> sceneObjectInstance(const eng::Handle<RenderingType>& type, const eng::EngTransform& at) {
    const eng::Handle<eng::Spatial> instance = type->createInstance();
    if (!instance) eng::throwNullHandleException(__LINE__);
    instance->setRotation(at.rotation);
    instance->setTranslation(at.translation);
    instance->setScale(at.scale);
    // The new transform is marked and worked out on the instance itself, because it is hung under
    // the grid only later, by swapObstruction or attachedToScene.
    instance->propagateDirtyDown(3);
    if (instance->getParent()) instance->propagateDirtyUp(2);
    instance->updateGeometricState(0.0f, true);
    return instance;
}

// A mesh that is a node owns its descendants; a plain spatial only itself.
bool sceneObjectOwns(const eng::Handle<eng::Spatial>& owner, const eng::Handle<eng::Spatial>& spatial) {
    // An empty owner must be turned away before it is dereferenced below. It owns nothing, so
    // callers may pass a mesh that was never made.
    if (!owner) return false;
    if (const eng::Node* node = owner->asNode()) return node->hasChild(spatial.get());
    return owner.get() == spatial.get();
}

// The model definition when it is an entity's; else the scene object's own, whose keyframe FX
// and abilities the node then answers.
eng::Handle<EntityCGO> sceneObjectEntityDefinition(const SceneObjectBuilder& builder) {
    const eng::Handle<EntityCGO> entity = eng::dynamicHandleCast<EntityCGO>(builder.getModel());
    return entity ? entity : eng::Handle<EntityCGO>(builder.getSceneObjectCGO().get());
}

} // namespace

// The base is built from the builder first, so a missing definition is noticed only in the body,
// where it throws before anything reads it.
SceneObjectNode::SceneObjectNode(const eng::Handle<SceneObjectBuilder>& builder,
                                 const eng::Handle<LevelScene>& levelScene)
    : EntityNode(levelScene, eng::Handle<eng::Spatial>(builder->getNode().get()), "<UNKNOWN>", "<UNKNOWN>",
                 sceneObjectEntityDefinition(*builder)),
      sceneObjectCGO(builder->getSceneObjectCGO()) {
    // The listeners made below hold counted handles to this node.
    setNoDelete(true);
    // While the node is being built, a temporary handle could take its count from one back to zero
    // and delete it half made. The flag prevents that, so both ways out, the normal one and the
    // throwing one, have to clear it.
    try {
        if (!sceneObjectCGO) eng::throwNullHandleException(__LINE__);
        obstructionNode = builder->getObstructionNode(false);
        dynamicObstructionType = builder->getDynamicObstructionType();
        alternateObstructionType = builder->getAlternateObstructionType();
        navMeshType = builder->getNavMeshType();

        const eng::Handle<AbstractModelCGO>& model = builder->getModel();
        AnimationSpecificationMap animations = sceneObjectCGO->animationsByLowerName;
        if (!animations.empty()) {
            const eng::Handle<AnimatedRenderingType> animated =
                eng::dynamicHandleCast<AnimatedRenderingType>(model->getRenderingType());
            // The variants are built before createAnimationController is given the map. A model
            // whose rendering type isn't animated only causes a logged error: construction goes on
            // with the specifications as they are.
            if (animated) {
                for (const auto& entry : animations)
                    if (entry.second) entry.second->buildVariants(getName() + "/" + entry.first, animated);
            } else {
                ENG_LOG_ERROR(sceneObjectNodeLogger, "%s: failed creation of animated sceneobject from %s", getName(),
                              model->name);
            }
        }
        const eng::Handle<AnimationControllerBuilder> animationBuilder = model->createAnimationController(
            levelScene->getAnimationEventManager(), builder->getNode(), animations);
        if (animationBuilder) animationBuilder->defaultPlayMode = AnimationController::Play;

        // All three instances start from the builder's transform; later moves of the model reach
        // them through the MovementListener.
        const eng::EngTransform& at = builder->transform;
        if (dynamicObstructionType) dynamicObstruction = sceneObjectInstance(dynamicObstructionType, at);
        if (alternateObstructionType) alternateObstruction = sceneObjectInstance(alternateObstructionType, at);
        if (navMeshType) {
            // Only the navigation mesh is tagged with this node. The cast fixes which base pointer
            // is stored, so whoever reads the tag must take it as a SceneSpatial.
            navMesh = sceneObjectInstance(navMeshType, at);
            SpatialUtil::SetUserData userData(true, static_cast<SceneSpatial*>(this));
            navMesh->acceptVisitor(userData, true);
        }
        // Has to follow the assignments above, since initSceneObject looks at the three rendering
        // types to decide whether a movement listener is needed.
        initSceneObject(animationBuilder);
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

// An object made this way has no collision or navigation types, so it gets no movement listener,
// and swapObstruction finds nothing to exchange and returns early.
SceneObjectNode::SceneObjectNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                 const std::string& displayName, const std::string& shortName,
                                 const eng::Handle<SceneObjectCGO>& cgo,
                                 const eng::Handle<AnimationControllerBuilder>& builder)
    : EntityNode(levelScene, model, displayName, shortName, cgo), sceneObjectCGO(cgo) {
    if (!sceneObjectCGO) eng::throwNullHandleException(__LINE__);
    setNoDelete(true);
    try {
        initSceneObject(builder);
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

void SceneObjectNode::initSceneObject(const eng::Handle<AnimationControllerBuilder>& builder) {
    // The scene node base's animation controller is this one: every request passes acceptAnimation.
    if (builder) {
        sceneObjectAnimationController = new SceneObjectAnimationController(this, builder);
        animationController = sceneObjectAnimationController;
    }
    // One listener serves all three meshes, and an object without them adds no listener to its
    // model.
    if (dynamicObstructionType || alternateObstructionType || navMeshType) {
        movementListener = new MovementListener(eng::Handle<SceneObjectNode>(this));
        spatial->addTransformListener(movementListener);
    }
    keyframeFXManager->addKeyframeFXMap(sceneObjectCGO->fxs);
    if (animationController)
        keyframeFXManager->addListener(new UpdateBoundsListener(getName(), spatial, this));
    // The definition's health is taken over only when characters may attack; otherwise maxHealth
    // stays as the entity base left it.
    const AttackerKind attackers = sceneObjectCGO->destruction.canAttack;
    attackable = attackers == AttackerKind::Both || attackers == AttackerKind::Characters;
    if (attackable) maxHealth = sceneObjectCGO->destruction.health;
    SpatialUtil::SetEntityFactor factor(1.0f);
    spatial->acceptVisitor(factor, true);
}

SceneObjectNode::~SceneObjectNode() {}

// The mesh that is out of the grid is moved too, so it is already in place when a swap brings it
// in. Meshes the object doesn't have are skipped, and after destroy the empty node makes the call
// do nothing.
void SceneObjectNode::MovementListener::applyTransform(const eng::EngTransform& world) {
    if (!node) return;
    const eng::Handle<eng::Spatial>* meshes[] = {&node->dynamicObstruction, &node->alternateObstruction,
                                                 &node->navMesh};
    for (const eng::Handle<eng::Spatial>* mesh : meshes)
        if (*mesh) (*mesh)->setTransform(world);
}

// The list is emptied before the first controller is withdrawn, so anything that reaches stateFX
// during the loop finds it empty and can't disturb the iteration.
void SceneObjectNode::withdrawStateFX() {
    std::vector<eng::Handle<FXController> > running;
    running.swap(stateFX);
    for (const auto& controller : running) {
        ENG_LOG_DEBUG(sceneObjectNodeLogger, "%s: withdrawing controller `%s'", getName(), controller);
        controller->withdraw(true);
    }
}

void SceneObjectNode::destroy() {
    if (isDestroyed()) return;
    EntityNode::destroy();
    if (movementListener) {
        spatial->removeTransformListener(movementListener);
        // Clearing the node as well as unregistering makes a call that still reaches the listener
        // harmless. This may release the last counted handle to the node, so the caller should
        // hold one of its own while destroy runs.
        movementListener->node = eng::Handle<SceneObjectNode>();
        movementListener = eng::Handle<MovementListener>();
    }
    withdrawStateFX();
}

int32_t SceneObjectNode::pushHighlight() {
    if (highlighted) return 0;
    highlighted = true;
    fireKeyframe("enableHighlight");
    return EntityNode::pushHighlight();
}

// Unlike pushHighlight this has no guard: the keyframe fires and the id goes to the base even when
// nothing was highlighted.
void SceneObjectNode::popHighlight(int32_t id) {
    highlighted = false;
    fireKeyframe("disableHighlight");
    EntityNode::popHighlight(id);
}

void SceneObjectNode::attachedToScene() {
    EntityNode::attachedToScene();
    GridNode* grid = levelScene ? levelScene->getGridNode().get() : nullptr;
    // A grid is required only for an object with a navigation mesh; without one, a missing grid
    // passes unnoticed here.
    if (navMesh) {
        if (!grid) eng::throwNullHandleException(__LINE__);
        grid->getNavGridNode()->attachChild(navMesh);
    }
    if (reattachPending) {
        // The flag alone tells what was wanted, the parent tells what really hangs in the grid. A
        // dynamic mesh still waiting for its swap keyframe has no parent and so counts as not
        // enabled.
        const bool dynamic = dynamicEnabled && dynamicObstruction && dynamicObstruction->getParent();
        // With inScene clear, setVisualState treats the unchanged state as new for the collision
        // swap, starts animations at their end and drops one-shot effects. The forced flag makes
        // it rebuild the FX although the name is the same.
        inScene = false;
        setVisualState(currentState, interactionEnabled, dynamic, locked, true);
        inScene = true;
        reattachPending = false;
    }
}

void SceneObjectNode::detachedFromScene() {
    EntityNode::detachedFromScene();
    // A level scene that is being destroyed is left alone, and the navigation mesh is then not
    // detached one by one.
    if (navMesh && levelScene && !levelScene->isDestroying() && levelScene->getGridNode())
        levelScene->getGridNode()->getNavGridNode()->detachChild(navMesh);
    // The effects are withdrawn below while currentState stays, so the next attach has to build
    // them again from that name.
    reattachPending = true;
    highlighted = false;
    fireKeyframe("disableHighlight");
    withdrawStateFX();
}

// The order matters: flags and keyframes come first, then the old effects go and the new ones are
// deployed, and only then is the collision swapped, because deploying may postpone that swap.
void SceneObjectNode::setVisualState(const std::string& state, bool canInteract, bool dynamic, bool lock, bool force) {
    ENG_LOG_DEBUG(sceneObjectNodeLogger,
                  "SceneObject %s changing state : flag = %s, dynamicEnabled = %s, newState = %s, "
                  "currentHighlighting : %s",
                  eng::Handle<SceneObjectNode>(this), canInteract, dynamic, state, highlighted);
    if (canInteract != interactionEnabled) {
        interactionEnabled = canInteract;
        fireKeyframe(canInteract ? "enabled" : "disabled");
        if (!interactionEnabled) {
            fireKeyframe("disableHighlight");
        } else if (dynamic) {
            highlighted = true;
            fireKeyframe("enableHighlight");
        }
    }
    const bool wasLocked = locked;
    // Stored before the overlay is refreshed, because getIconKind and getPrompt answer from this
    // field.
    locked = lock;
    if (wasLocked != lock) {
        UIManager* ui = levelScene ? levelScene->uiManager.get() : nullptr;
        if (ui && ui->getInteractOverlay()) ui->getInteractOverlay()->refreshInteractive(InteractivePtr(this));
    }
    // The first state has nothing to leave, so it fires no exit. A repeated state does: "closed"
    // given twice fires "closed.exit" and "closed.enter" again, even if its FX are left running.
    if (!currentState.empty()) fireKeyframe(currentState + ".exit");
    fireKeyframe(state + ".enter");
    const std::string& invulnerableState = sceneObjectCGO->invulnerableAfterState;
    // Lifted before the new effects are deployed, since acceptAnimation would otherwise refuse the
    // very animation that leads out of the invulnerable state.
    if (!invulnerableState.empty() && invulnerableState == currentState) invulnerable = false;
    // From here until the end of the method the field means that a swap is due. Repeating the
    // current state in an active scene gives false, so the meshes stay as they are.
    dynamicEnabled = state != currentState || !inScene;

    if (state != currentState || sceneObjectCGO->allowStateRepeat || force) {
        withdrawStateFX();
        currentState = state;
        // A state may list several effects or none; each match is built and deployed on its own.
        const auto range = sceneObjectCGO->fxStateTable.equal_range(state);
        for (auto it = range.first; it != range.second; ++it) {
            if (!it->second) continue;
            eng::Handle<FXController> controller;
            try {
                controller = it->second->build(levelScene, eng::Handle<SceneSpatial>(this), AttachmentType(),
                                               eng::Handle<FXContext>());
            } catch (const BuilderFailure& failure) {
                // A failed build costs only this one effect; the rest of the state's list is still
                // deployed.
                ENG_LOG_WARN(sceneObjectNodeLogger, "error building effect\n%s", failure);
                continue;
            }
            if (!controller) continue;
            AnimationFXController* animation = dynamic_cast<AnimationFXController*>(controller.get());
            const bool selfWithdrawing = controller->isSelfWithdrawing();
            // In a silent change an effect that ends by itself belongs to a moment already past,
            // so it is discarded undeployed. An animation is kept, because its last frame shows
            // how the object looks in this state.
            if (!inScene && selfWithdrawing && !animation) {
                controller->destroy();
                continue;
            }
            ENG_LOG_DEBUG(sceneObjectNodeLogger, "%s: deploying controller `%s'", getName(), controller);
            // Must be set before deploy, as acceptAnimation reads it to choose between an
            // immediate and a deferred swap.
            if (animation) animation->playFromEnd = !inScene;
            controller->deploy();
            // Effects that end by themselves are not tracked; the others, and animations of either
            // kind, are kept so that withdrawStateFX can end them at the next change.
            if (!selfWithdrawing || animation) stateFX.push_back(controller);
        }
    }
    // Set only after the deployment, so the state's own animation is still accepted and later
    // requests are refused. It also needs interaction to be off.
    if (!invulnerableState.empty() && invulnerableState == state && !interactionEnabled) invulnerable = true;
    // Example: "closed" changes to "open" with dynamic false and a swap keyframe at 0.8 seconds.
    // The field starts true, acceptAnimation clears it, this line does nothing, the next stores
    // false, and the keyframe then calls swapObstruction(false), which brings in the alternate
    // mesh.
    if (dynamicEnabled) swapObstruction(dynamic);
    // The field now takes its second meaning, the wanted mesh, for the keyframe listener and for
    // attachedToScene.
    dynamicEnabled = dynamic;
    // Reaching the destruction state ends attackability for good as far as state changes go: no
    // later state sets the flag again.
    if (attackable && currentState == sceneObjectCGO->destruction.stateOnDestruction) attackable = false;
}

bool SceneObjectNode::acceptAnimation(const eng::Handle<AnimationFXController>& request) {
    const eng::Handle<AnimationVariant>& variant = request->getVariant();
    if (variant) {
        const std::string& swap = sceneObjectCGO->swapObstructionKeyframe;
        // A variant without the keyframe answers the default of 0, so a missing keyframe and one
        // at time 0 both leave the swap to setVisualState. An animation started at its end doesn't
        // defer either, because it begins beyond the keyframe.
        const float time = variant->getKeyframeTime(swap, 0.0f);
        if (time > 0.0f) {
            ENG_LOG_DEBUG(sceneObjectNodeLogger, "Swap Obstruction %s found at %s", swap, time);
            // The collision swaps at the keyframe, not when the state is applied.
            if (!request->playFromEnd) dynamicEnabled = false;
        }
    }
    return !invulnerable;
}

void SceneObjectNode::swapObstruction(bool enable) {
    ENG_LOG_DEBUG(sceneObjectNodeLogger, "swapObstruction: %s - dynamicEnabled(%s)",
                  eng::Handle<SceneObjectNode>(this), enable);
    const eng::Handle<eng::Spatial>& remove = enable ? alternateObstruction : dynamicObstruction;
    const eng::Handle<eng::Spatial>& show = enable ? dynamicObstruction : alternateObstruction;
    // Taking out a mesh that isn't in the grid is normal here, for instance at the first state,
    // when neither mesh has been attached yet.
    if (remove) remove->removeFromParent();
    if (show) {
        GridNode* grid = levelScene ? levelScene->getGridNode().get() : nullptr;
        if (!grid) eng::throwNullHandleException(__LINE__);
        grid->getObstructionGridNode()->attachChild(show);
    }
    // Without either mesh the collision can't have changed, so the main character's move needs no
    // new check. Otherwise the check must come after both grid changes, to see the final
    // collision.
    if (!remove && !show) return;
    if (levelScene && levelScene->getMainCharacter()) levelScene->getMainCharacter()->revalidateScheduledMove();
}

void SceneObjectNode::moveTo(float speed, const glm::vec3& from, const glm::vec3& to) {
    // The controller is made at the first move and reused afterwards, so an object that never
    // moves carries none.
    if (!movementController)
        movementController = new MovementController(levelScene.get(), this, nullptr, eng::Handle<OrientationController>(),
                                                    false);
    movementController->setPosition(from);
    movementController->moveTo(speed, from, to, 5, false, false);
}

void SceneObjectNode::updateTime(float seconds) {
    EntityNode::updateTime(seconds);
    // The last step may overshoot: 0.5 seconds left minus a frame of 0.75 gives -0.25. Readers
    // therefore have to test for zero or less, as canInteract does.
    if (interactionCooldown > 0.0f) interactionCooldown -= seconds;
}

void SceneObjectNode::actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                      const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                                      const glm::vec3& position, const eng::Handle<EntityNode>& target,
                                      const ActionResultIList& results, bool destroyActor) {
    if (destroyActor) ENG_LOG_WARN(sceneObjectNodeLogger, "actionPerformed: ignoring destroyActor flag");
    EntityNode::actionPerformed(abilityCGO, abilityTarget, variant, position, target, results, false);
}

// Both collision meshes are marked, including the one outside the grid, so a later swap doesn't
// bring back the old blocking behaviour.
void SceneObjectNode::setPassable(bool passable) {
    const auto collide = [passable](const eng::Handle<eng::Spatial>& spatial) {
        if (!spatial) return;
        if (eng::SceneHints* hints = spatial->getSceneHints()) hints->collidable = !passable;
    };
    if (obstructionNode) collide(eng::Handle<eng::Spatial>(obstructionNode.get()));
    if (dynamicObstructionType) collide(dynamicObstruction);
    if (alternateObstructionType) collide(alternateObstruction);
}

// The answer doesn't depend on which collision mesh is in the grid at the moment; the navigation
// mesh doesn't count as an obstruction.
bool SceneObjectNode::ownsObstruction(const eng::Handle<eng::Spatial>& candidate) const {
    if (obstructionNode && sceneObjectOwns(eng::Handle<eng::Spatial>(obstructionNode.get()), candidate)) return true;
    if (dynamicObstructionType && sceneObjectOwns(dynamicObstruction, candidate)) return true;
    return alternateObstructionType && sceneObjectOwns(alternateObstruction, candidate);
}

eng::Handle<AttackAbilityCGO> SceneObjectNode::getAbilityCGO(uint8_t index) const {
    const std::vector<std::string>& abilities = sceneObjectCGO->getAbilities();
    // Indices start at 1: with two abilities, 1 and 2 give the entries 0 and 1 of the list, while
    // 0 and 3 give an empty handle.
    if (index < 1 || index > abilities.size()) return eng::Handle<AttackAbilityCGO>();
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    if (!level || !level->resourceManager) return eng::Handle<AttackAbilityCGO>();
    return level->resourceManager->getCGO<AttackAbilityCGO>(abilities[index - 1]);
}

void SceneObjectNode::interact() {
    Interactive::interact();
    // Each use starts the full timeout again, whatever was left of it. This method doesn't test
    // the cooldown, so a caller that cares asks canInteract(true) first.
    interactionCooldown = sceneObjectCGO->interactionTimeout;
}

bool SceneObjectNode::canInteract(bool strict) const {
    // With a timeout of 2 seconds, half a second after a use the strict question answers false and
    // the loose one still true.
    if (strict) return interactionEnabled && interactionCooldown <= 0.0f;
    return interactionEnabled;
}

std::string SceneObjectNode::getPrompt() const { return locked ? std::string() : std::string("Press 'E'"); }

eng::Handle<SceneSpatial> SceneObjectNode::getNode() const {
    return eng::Handle<SceneSpatial>(const_cast<SceneObjectNode*>(this));
}

} // namespace GameClient
