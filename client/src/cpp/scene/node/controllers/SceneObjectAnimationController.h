// The animation controller of a scene object: its visual states play on layer 0 and hold their
// last frame, abilities on layer 1, hits on layer 2. It plays a request only when the scene object
// accepts it (an invulnerable object refuses every animation; an animation that swaps the
// object's collision defers the swap to its keyframe).
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_SCENEOBJECTANIMATIONCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_SCENEOBJECTANIMATIONCONTROLLER_H

#include "scene/node/controllers/AnimationController.h"

namespace GameClient {

class SceneObjectNode;

class SceneObjectAnimationController : public AnimationController {
public:
    // Assigns the layer of every state of the animation manager by its name.
    SceneObjectAnimationController(SceneObjectNode* node, const eng::Handle<AnimationControllerBuilder>& builder);

    // Empty, without queueing the request, when the scene object does not accept it.
    eng::Handle<eng::AnimationState> play(const eng::Handle<AnimationFXController>& request, int32_t mode,
                                          bool randomStart) override;

private:
    // Not counted, like the base's node.
    SceneObjectNode* sceneObject;
};
typedef eng::Handle<SceneObjectAnimationController> SceneObjectAnimationControllerPtr;

} // namespace GameClient

#endif
