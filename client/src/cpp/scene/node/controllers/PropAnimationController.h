// The animation controller of a prop: idle animations play on layer 0, hits on layer 2, the rest
// (its abilities, its death) on layer 1, so that a hit plays over whatever else runs.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_PROPANIMATIONCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_PROPANIMATIONCONTROLLER_H

#include "scene/node/controllers/AnimationController.h"

namespace GameClient {

class PropAnimationController : public AnimationController {
public:
    // Assigns the layer of every state of the animation manager by its name.
    PropAnimationController(SceneSpatial* node, const eng::Handle<AnimationControllerBuilder>& builder);
};
typedef eng::Handle<PropAnimationController> PropAnimationControllerPtr;

} // namespace GameClient

#endif
