// The animation controller of a being (character or monster). It plays the movement animation
// that fits a movement kind and speed and drives the FX bound to the keyframes of the movement
// animations: one keyframe FX controller of the being's node, deployed when a movement animation
// starts, withdrawn when it finishes, destroyed when it is cancelled, that hears every keyframe of
// it and swaps its keyframe FX when the movement variant changes.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_BEINGANIMATIONCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_BEINGANIMATIONCONTROLLER_H

#include "scene/node/controllers/AnimationController.h"

#include <eng/AnimationEvent>

#include <set>
#include <string>
#include <vector>

namespace GameClient {

class BeingCGO;
class FXController;
class KeyframeFXController;

// Told when the being's movement animations start and stop.
class BeingMovementAnimationListener : public virtual EngObject {
public:
    virtual void movementStopped() = 0;
    virtual void movementStarted() = 0;
};

// Passes each animation event on to every listener of its set, in set order.
class ProxyAnimationEventListener : public eng::AnimationEventListener {
public:
    void animationStarted(const eng::Handle<eng::AnimationState>& state) override;
    void animationFinished(const eng::Handle<eng::AnimationState>& state) override;
    void animationCanceled(const eng::Handle<eng::AnimationState>& state) override;
    void keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& name) override;

    std::set<eng::Handle<eng::AnimationEventListener> > listeners;
};

class BeingAnimationController : public AnimationController {
public:
    // Makes the movement keyframe FX controller for the node (default attachment, no context,
    // External) and the listener of the movement animations, then sorts every state onto its layer.
    BeingAnimationController(SceneSpatial* node, const eng::Handle<AnimationControllerBuilder>& builder,
                             const eng::Handle<BeingCGO>& beingDefinition);
    ~BeingAnimationController() override;

    // Destroys the movement keyframe FX controller, then disables the animation.
    void onNodeDestroyed() override;

    // Plays the movement animation of the kind (0 "move.slow", 1, 3, 5 "move", 2 "leap.forward",
    // 4 "ability.charge", 6 "move.backwards") at `speed`; a new variant swaps the keyframe FX.
    void move(int32_t kind, float speed);
    // Full-body weights for the primary idle again, fades out the movement layer and tells the
    // movement listeners.
    void stopMove();
    // Fades out what death cuts short (layers 5 and up, except the knockback's 7), then deploys
    // the death FX, which plays the death animation.
    void death(const eng::Handle<FXController>& deathFX);
    // Fades out what a resurrection cuts short (layer 5).
    void resurrect();
    // With true cross-fades to "ready.01" once; with false fades the ready layer out.
    void setReady(bool value);
    bool isReady() const { return ready; }

    void addMovementListener(const eng::Handle<BeingMovementAnimationListener>& listener);
    void removeMovementListener(const eng::Handle<BeingMovementAnimationListener>& listener);

    const eng::Handle<KeyframeFXController>& getKeyframeFX() const { return keyframeFX; }
    const eng::Handle<AnimationVariant>& getCurrentMovementVariant() const { return currentMovementVariant; }
    const eng::Handle<ProxyAnimationEventListener>& getMovementListener() const { return movementListener; }
    const std::vector<float>& getPartialJointWeights() const { return partialJointWeights; }
    const std::vector<eng::AnimationState*>& getPrimaryIdleStates() const { return primaryIdleStates; }

    // The layer of an animation by the prefix of its name; 5 when no prefix names it.
    static int32_t layerOf(const std::string& stateName);

protected:
    eng::Handle<BeingCGO> beingDefinition;
    eng::Handle<KeyframeFXController> keyframeFX;
    eng::Handle<ProxyAnimationEventListener> movementListener;
    eng::Handle<AnimationVariant> currentMovementVariant;
    bool ready;
    std::set<eng::Handle<BeingMovementAnimationListener> > movementListeners;
    // 1 for the designated joint and every joint below it; empty unless a hero's model names one.
    std::vector<float> partialJointWeights;
    // The states named "ability.primary.idle..." of a hero (the manager owns them).
    std::vector<eng::AnimationState*> primaryIdleStates;

private:
    // Fades out every playing state whose layer the predicate accepts, logging each.
    template <typename Accept> void fadeOutLayers(Accept accept, const char* message);
};
typedef eng::Handle<BeingAnimationController> BeingAnimationControllerPtr;

} // namespace GameClient

#endif
