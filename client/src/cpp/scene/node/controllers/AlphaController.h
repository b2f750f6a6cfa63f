// Fades a scene node's alpha from one value to another over a time. A node keeps at most one and
// rewrites its fields in place for the next fade (SceneSpatial::setAlpha); it stops itself when
// its fade ends and is not destroyed then.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_ALPHACONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_ALPHACONTROLLER_H

#include "scene/node/controllers/AbstractSpatialController.h"

namespace GameClient {

class AlphaController : public AbstractSpatialController {
public:
    // With a duration above 0 applies fromAlpha and starts; otherwise applies toAlpha at once,
    // remaining -1, and stays stopped.
    AlphaController(SceneSpatial* node, float duration, float fromAlpha, float toAlpha);

    // Linear from fromAlpha to toAlpha; the last frame applies exactly toAlpha and stops.
    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override;

    // The time the fade still runs; 0 once it ended.
    float getRemainingTime() const { return remaining > 0.0f ? remaining : 0.0f; }

    float fromAlpha;
    float toAlpha;
    float duration;
    // Seconds left; -1 once the fade has ended.
    float remaining;
    float currentAlpha;
};
typedef eng::Handle<AlphaController> AlphaControllerPtr;

} // namespace GameClient

#endif
