#include "scene/node/controllers/PropAnimationController.h"

#include <eng/AnimationManager>
#include <eng/AnimationState>

namespace GameClient {

PropAnimationController::PropAnimationController(SceneSpatial* node,
                                                 const eng::Handle<AnimationControllerBuilder>& builder)
    : AnimationController(node, builder) {
    // The first rule that matches wins: an idle hit stays an idle.
    for (const auto& entry : animationManager->getStates()) {
        eng::AnimationState& state = *entry.second;
        if (state.name.find("idle") != std::string::npos) state.layer = 0;
        else if (state.name.find("hit") != std::string::npos) state.layer = 2;
        else state.layer = 1;
    }
}

} // namespace GameClient
