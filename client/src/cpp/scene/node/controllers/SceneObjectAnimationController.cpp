/*
 * Sorts an object's animation states onto layers once at construction, then lets the scene object
 * veto each play request before the base controller sees it.
 */
#include "scene/node/controllers/SceneObjectAnimationController.h"

#include "fx/AnimationFXController.h"
#include "scene/node/SceneObjectNode.h"

#include <eng/AnimationManager>
#include <eng/AnimationState>

namespace GameClient {

SceneObjectAnimationController::SceneObjectAnimationController(SceneObjectNode* node,
                                                               const eng::Handle<AnimationControllerBuilder>& builder)
    : AnimationController(node, builder), sceneObject(node) {
    for (const auto& entry : animationManager->getStates()) {
        eng::AnimationState& state = *entry.second;
        // The first match wins: a name holding both "ability" and "hit" goes on layer 1, and a
        // name with neither falls to layer 0.
        if (state.name.find("ability") != std::string::npos) state.layer = 1;
        else if (state.name.find("hit") != std::string::npos) state.layer = 2;
        else state.layer = 0;
        // A visual state holds its last frame.
        if (state.layer == 0 && state.wrapMode == eng::AnimationState::Once) state.wrapMode = eng::AnimationState::Clamp;
    }
}

eng::Handle<eng::AnimationState> SceneObjectAnimationController::play(const eng::Handle<AnimationFXController>& request,
                                                                      int32_t mode, bool randomStart) {
    // This has to come first: once the base has the request, a refusal here could no longer hold
    // it back.
    if (!sceneObject->acceptAnimation(request)) return eng::Handle<eng::AnimationState>();
    return AnimationController::play(request, mode, randomStart);
}

} // namespace GameClient
