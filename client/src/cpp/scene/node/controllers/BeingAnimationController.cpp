/*
 * Gives each of a being's animation states a layer at construction, then drives movement, death
 * and readiness by starting states and fading out whole layers. move picks a variant, fits its
 * playback speed to the being's speed and plays it with movementListener, through which the
 * engine's events reach keyframeFX. stopMove, death, resurrect and setReady rely on the layer
 * numbers written by the constructor, so a change to the table also changes what they stop.
 * Teardown first cuts the listener and the keyframe FX, then lets the base class disable the
 * manager.
 */
#include "scene/node/controllers/BeingAnimationController.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "cgo/BeingCGO.h"
#include "cgo/CharacterCGO.h"
#include "fx/FXController.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXController.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Skeleton>
#include <eng/Random>

#include <vector>

namespace GameClient {

namespace {

eng::Logger beingAnimationControllerLogger("com.corvane.client.scene.node.controllers.BeingAnimationController", __FILE__);

// Name prefix to layer, tried in this order.
const struct {
    const char* prefix;
    int32_t layer;
} LAYERS[] = {{"idle", 0},           {"idle.can", 3},           {"emote", 1},
              {"state.onfire", 2},   {"move", 3},               {"ability.charge", 3},
              {"ready", 4},          {"knockback", 7},          {"revive.attempt", 5},
              {"revive.success", 1}, {"death", 6},              {"death.getup", 6},
              {"hit", 8},            {"state.electrocuted", 8}, {"state.electrified", 8},
              {"state.defensive.01", 3}};

// The layer of the animations no prefix names (abilities among them).
const int32_t DEFAULT_LAYER = 5;

// These two repeat the table's layers for "ready" and "knockback" and must change together with
// those rows, or setReady and death pick the wrong states.
const int32_t READY_LAYER = 4;
const int32_t KNOCKBACK_LAYER = 7;
const char* const PRIMARY_IDLE = "ability.primary.idle";
// The name begins with "ready", so the table puts the state on READY_LAYER; that is how setReady
// finds it again to fade it out.
const char* const READY_STATE = "ready.01";
const float JOINT_WEIGHT_BLEND_TIME = 0.2f;

// A text shorter than the prefix compares unequal and gives false; an empty prefix matches any
// text.
bool beginsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Follows the being's movement animations: the keyframe FX play while one runs and hear its
// keyframes, which the node forwards to its keyframe listeners first.
class MovementAnimationEventListener : public eng::AnimationEventListener {
public:
    MovementAnimationEventListener(SceneSpatial* node, const eng::Handle<KeyframeFXController>& keyframeFX)
        : node(node), keyframeFX(keyframeFX) {}

    void animationStarted(const eng::Handle<eng::AnimationState>&) override { keyframeFX->deploy(); }
    void animationFinished(const eng::Handle<eng::AnimationState>&) override { keyframeFX->withdraw(false); }
    void animationCanceled(const eng::Handle<eng::AnimationState>&) override { keyframeFX->destroy(); }
    void keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& keyframe) override {
        // The state may be empty; the node then gets an empty state name.
        node->forwardKeyframe(1, state ? state->name : std::string(), keyframe);
        keyframeFX->keyframeHit(keyframe);
    }

private:
    SceneSpatial* node;
    eng::Handle<KeyframeFXController> keyframeFX;
};

} // namespace

// Loops over a copy, as the other three events do, so that a callback may add or remove listeners
// without breaking the iteration. A listener removed meanwhile still hears the current event.
void ProxyAnimationEventListener::animationStarted(const eng::Handle<eng::AnimationState>& state) {
    const auto snapshot = listeners;
    for (const auto& listener : snapshot) listener->animationStarted(state);
}

void ProxyAnimationEventListener::animationFinished(const eng::Handle<eng::AnimationState>& state) {
    const auto snapshot = listeners;
    for (const auto& listener : snapshot) listener->animationFinished(state);
}

void ProxyAnimationEventListener::animationCanceled(const eng::Handle<eng::AnimationState>& state) {
    const auto snapshot = listeners;
    for (const auto& listener : snapshot) listener->animationCanceled(state);
}

void ProxyAnimationEventListener::keyframeReached(const eng::Handle<eng::AnimationState>& state,
                                                  const std::string& name) {
    const auto snapshot = listeners;
    for (const auto& listener : snapshot) listener->keyframeReached(state, name);
}

// The map is sorted by string, so a short prefix comes before a longer one that extends it, and
// the shorter wins. "idle" would thus take "idle.can" states to layer 0, hence the separate test
// at the top. "ability.charge.x" gives 3, while "ability.primary" matches no key and gives
// DEFAULT_LAYER.
int32_t BeingAnimationController::layerOf(const std::string& stateName) {
    if (beginsWith(stateName, "idle.can")) return 3;
    // The first key in string order that is a prefix of the name.
    std::map<std::string, int32_t> layerMap;
    for (const auto& entry : LAYERS) layerMap.insert(std::make_pair(std::string(entry.prefix), entry.layer));
    for (const auto& key : layerMap)
        if (beginsWith(stateName, key.first)) return key.second;
    return DEFAULT_LAYER;
}

// Works in three passes: it builds the movement listener around the keyframe FX, extends the
// prefix table by the specifications, then writes a layer into each state of the manager. The
// states must therefore already be registered, which the builder's constructor sees to.
BeingAnimationController::BeingAnimationController(SceneSpatial* node,
                                                   const eng::Handle<AnimationControllerBuilder>& builder,
                                                   const eng::Handle<BeingCGO>& beingDefinition)
    : AnimationController(node, builder), beingDefinition(beingDefinition), ready(false) {
    keyframeFX = new KeyframeFXController(node->getLevelScene(), eng::Handle<SceneSpatial>(node), AttachmentType::NONE,
                                          eng::Handle<FXContext>());
    movementListener = new ProxyAnimationEventListener;
    movementListener->listeners.insert(
        eng::Handle<eng::AnimationEventListener>(new MovementAnimationEventListener(node, keyframeFX)));

    // Specifications named after a table prefix put the states of their animation on its layer.
    std::map<std::string, int32_t> layerMap;
    // The table goes in first, and insert keeps an existing key, so a specification cannot move a
    // prefix that the table already names.
    for (const auto& entry : LAYERS) layerMap.insert(std::make_pair(std::string(entry.prefix), entry.layer));
    for (const auto& entry : specifications) {
        if (!entry.second || entry.second->animationName.empty()) continue;
        // The first matching row counts: a specification "hit.heavy" whose animation is called
        // "stagger" puts states beginning with "stagger" on layer 8.
        for (const auto& row : LAYERS) {
            if (!beginsWith(entry.first, row.prefix)) continue;
            layerMap.insert(std::make_pair(entry.second->animationName, row.layer));
            break;
        }
    }
    // A hero whose model designates an upper-body joint blends its primary idle over that joint
    // alone while it moves.
    const bool character = dynamic_cast<const CharacterCGO*>(beingDefinition.get()) != nullptr;
    eng::Handle<AnimatedRenderingType> animated = beingDefinition ? beingDefinition->getAnimatedRenderingType()
                                                                  : eng::Handle<AnimatedRenderingType>();
    // Without a being definition, or when it has no animated type, the model's own rendering type
    // supplies the skeleton.
    if (!animated) animated = renderingType;
    // A joint of -1 means that none is designated; partialJointWeights is then not filled.
    if (character && animated && animated->getDesignatedJoint() != -1 && animated->getSkeleton())
        animated->getSkeleton()->markSubtree(animated->getDesignatedJoint(), partialJointWeights);

    for (const auto& entry : animationManager->getStates()) {
        eng::AnimationState& state = *entry.second;
        // Handled ahead of the map for the same reason as in layerOf: "idle" sorts first and would
        // claim these states.
        if (beginsWith(state.name, "idle.can")) {
            state.layer = 3;
            continue;
        }
        // Plain pointers, kept for stopMove; they are valid only as long as the manager keeps its
        // states.
        if (character && beginsWith(state.name, PRIMARY_IDLE)) primaryIdleStates.push_back(entry.second.get());
        state.layer = DEFAULT_LAYER;
        for (const auto& key : layerMap) {
            if (!beginsWith(state.name, key.first)) continue;
            state.layer = key.second;
            break;
        }
    }
}

BeingAnimationController::~BeingAnimationController() {}

void BeingAnimationController::onNodeDestroyed() {
    // The movement listener points back at the node without counting it: events the engine still
    // delivers after this are dropped.
    if (movementListener) movementListener->listeners.clear();
    if (keyframeFX) {
        // The member is emptied before destroy runs, so code reached from there finds no keyframe
        // FX, and the local handle keeps the object until the call returns.
        const eng::Handle<KeyframeFXController> fx = keyframeFX;
        keyframeFX = nullptr;
        fx->destroy();
    }
    AnimationController::onNodeDestroyed();
}

// Starts or adjusts the movement animation. Calling it again while the looping state already plays
// changes only the speed and does not restart the clip. If no variant or state is found it returns
// early, and the movement listeners hear nothing.
void BeingAnimationController::move(int32_t kind, float speed) {
    std::string name;
    switch (kind) {
    case 0: name = "move.slow"; break;
    case 1:
    case 3:
    case 5: name = "move"; break;
    case 2: name = "leap.forward"; break;
    case 4: name = "ability.charge"; break;
    case 6: name = "move.backwards"; break;
    default: break;
    }
    eng::Handle<AnimationVariant> variant = findAnimation(name, true);
    // A missing or zero-length slow or backward walk borrows the "move" animation. The name stays
    // as it was, so the reference speed below is still that of the original kind.
    if ((!variant || variant->state->length <= 0.0f) && (name == "move.slow" || name == "move.backwards"))
        variant = findAnimation("move", true);
    if (!variant) return;

    // The constructor accepts an empty definition, but the reference speed cannot be worked out
    // without one.
    if (!beingDefinition) throw eng::NullHandleException(__FILE__, __LINE__);
    const float referenceSpeed = beingDefinition->getBaseMovementSpeed(name);
    eng::AnimationState* state = animationManager->getState(variant->state->name);
    if (!state) return;
    // The feet keep pace with the ground: moving at 6 with a reference of 4 plays at 1.5. A leap,
    // or a reference of 0 or less, plays at 1.
    state->speed = referenceSpeed > 0.0f && kind != 2 ? speed / referenceSpeed : 1.0f;
    // While a hero moves, its primary idle pose acts only on the upper body.
    if (node && node->isCharacter() && !isDisabled())
        animationManager->setJointWeights(PRIMARY_IDLE, partialJointWeights, JOINT_WEIGHT_BLEND_TIME);

    // Only a state that is both playing and looping is left to run on; one that has stopped or
    // plays in another wrap mode is started afresh.
    if (!(state->playing && state->wrapMode == eng::AnimationState::Loop)) {
        const float clipLength = state->clip ? state->length : 0.0f;
        if (kind == 2) {
            // A leap begins at its first frame, and gets "start" and "end" events at its two edges
            // if the clip lacks them. The tests keep a repeated leap from adding them twice.
            state->setCurrentTime(0.0f);
            if (!state->hasEvent("start")) state->addEvent(0.0f, "start");
            if (!state->hasEvent("end")) state->addEvent(clipLength, "end");
        } else {
            const uint32_t draw = eng::globalThreadSafeRandom().nextInt();
            // A random phase, so that beings set moving in the same frame need not step in unison.
            state->setCurrentTime(static_cast<float>(draw * (1.0 / 4294967296.0)) * clipLength);
        }
        ENG_LOG_DEBUG(beingAnimationControllerLogger, "requestMove: spatial=`%s' speed=%.2f state=`%s'", node ? node->getName() : std::string(),
                      state->speed, state->name);
        const eng::Handle<eng::AnimationEventListener> listener(movementListener.get());
        if (!isDisabled()) {
            // A state that is already playing is started again directly; one that is not is faded
            // in.
            if (state->playing) animationManager->play(state->name, listener, 0);
            else animationManager->crossFade(state->name, listener, -1.0f, 0);
        }

        // The keyframe FX follow the movement variant.
        if (keyframeFX) {
            // Takes out the old variant's effects before the new ones go in. An unchanged variant
            // is left alone, so its effects are not added a second time.
            if (currentMovementVariant && currentMovementVariant != variant)
                keyframeFX->removeKeyframeFX(currentMovementVariant->fxs);
            if (currentMovementVariant != variant) {
                currentMovementVariant = variant;
                keyframeFX->addKeyframeFX(variant->fxs);
            }
        }
    }
    // Reached by repeated calls too, so a listener can hear movementStarted several times before
    // one movementStopped. The copy lets it remove itself meanwhile.
    const auto snapshot = movementListeners;
    for (const auto& listener : snapshot) listener->movementStarted();
}

// Undoes move: the joint weights are dropped at once rather than blended, then the movement layer
// fades out. Listeners are told even when nothing was moving or the controller is disabled.
void BeingAnimationController::stopMove() {
    for (eng::AnimationState* state : primaryIdleStates) {
        state->jointWeights.clear();
        state->targetJointWeights.clear();
        state->jointWeightFadeTime = 0.0f;
    }
    if (!isDisabled()) {
        std::vector<eng::Handle<eng::AnimationState> > moving;
        // Layer 3 also holds "ability.charge", "idle.can" and "state.defensive.01", so these fade
        // as well. "leap.forward" has no row in the table and is reached only if a specification
        // puts it on this layer.
        for (const auto& entry : animationManager->getStates())
            if (entry.second->layer == 3 && entry.second->playing) moving.push_back(entry.second);
        for (const auto& state : moving) stopFade(state);
    }
    const auto snapshot = movementListeners;
    for (const auto& listener : snapshot) listener->movementStopped();
}

// The playing states are gathered first and faded afterwards, so that fading cannot disturb the
// walk over the manager's states. The message must take exactly one string, the state's name.
template <typename Accept> void BeingAnimationController::fadeOutLayers(Accept accept, const char* message) {
    std::vector<eng::Handle<eng::AnimationState> > playing;
    for (const auto& entry : animationManager->getStates())
        if (entry.second->playing && accept(entry.second->layer)) playing.push_back(entry.second);
    for (const auto& state : playing) {
        ENG_LOG_DEBUG(beingAnimationControllerLogger, message, state->name);
        stopFade(state);
    }
}

// Fades layers 5, 6 and 8 and must do so before the deploy: a death animation belongs to layer 6
// and would be faded itself if it were already playing. deathFX must not be empty.
void BeingAnimationController::death(const eng::Handle<FXController>& deathFX) {
    // The knockback keeps playing under the death, and so do idles, movement and readiness.
    fadeOutLayers([](int32_t layer) { return layer >= 5 && layer != KNOCKBACK_LAYER; },
                  "death: canceling animation `%s'");
    deathFX->deploy();
}

// Clears layer 5, which holds "revive.attempt" and the animations without a prefix. A death or
// "death.getup" state on layer 6 is left playing.
void BeingAnimationController::resurrect() {
    fadeOutLayers([](int32_t layer) { return layer == DEFAULT_LAYER; }, "resurrect: canceling animation `%s'");
}

// Acts only when the value changes, so repeating the same value does not restart the pose. The
// flag follows the value even when the controller is disabled and nothing is played.
void BeingAnimationController::setReady(bool value) {
    if (value && !ready) {
        if (!isDisabled()) animationManager->crossFade(READY_STATE, eng::Handle<eng::AnimationEventListener>(), -1.0f, 0);
        ready = true;
    } else if (!value && ready) {
        if (!isDisabled()) {
            std::vector<eng::Handle<eng::AnimationState> > playing;
            for (const auto& entry : animationManager->getStates())
                if (entry.second->playing && entry.second->layer == READY_LAYER) playing.push_back(entry.second);
            for (const auto& state : playing) stopFade(state);
        }
        ready = false;
    }
}

// May be called from within a movement callback, since move and stopMove loop over copies; the
// change then counts from the next notification.
void BeingAnimationController::addMovementListener(const eng::Handle<BeingMovementAnimationListener>& listener) {
    movementListeners.insert(listener);
}

void BeingAnimationController::removeMovementListener(const eng::Handle<BeingMovementAnimationListener>& listener) {
    movementListeners.erase(listener);
}

} // namespace GameClient
