/*
 * Applies a linear alpha fade to the node frame by frame: the constructor sets the first value and
 * registers, update moves it on and unregisters at the end.
 */
#include "scene/node/controllers/AlphaController.h"

#include "scene/node/SceneSpatial.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger alphaControllerLogger("com.corvane.client.scene.node.controllers.AlphaController", __FILE__);

} // namespace

AlphaController::AlphaController(SceneSpatial* node, float duration, float fromAlpha, float toAlpha)
    : AbstractSpatialController(node), fromAlpha(fromAlpha), toAlpha(toAlpha), duration(duration),
      remaining(duration), currentAlpha(fromAlpha) {
    if (duration > 0.0f) {
        node->applyAlpha(fromAlpha);
        currentAlpha = fromAlpha;
        start();
    } else {
        node->applyAlpha(toAlpha);
        currentAlpha = toAlpha;
        remaining = -1.0f;
        stop();
    }
}

void AlphaController::update(float elapsed, const eng::Handle<eng::Spatial>& spatial) {
    if (!checkRegistered(elapsed, spatial)) return;
    remaining -= elapsed;
    // A frame longer than the time left is cut to 0 and so takes the final branch below.
    if (remaining < 0.0f) remaining = 0.0f;
    if (remaining > 0.0f) {
        // t falls from 1 to 0: fading from 1 to 0 over 2 seconds with 0.5 left gives t = 0.25 and
        // alpha 0.25.
        const float t = remaining / duration;
        // Equal ends skip the arithmetic, so rounding cannot shift a constant alpha.
        const float alpha = fromAlpha == toAlpha ? toAlpha : (1.0f - t) * toAlpha + t * fromAlpha;
        currentAlpha = alpha;
        node->applyAlpha(alpha);
        return;
    }
    // Hold a reference: stop may drop the node's last one.
    const eng::Handle<AlphaController> self(this);
    currentAlpha = toAlpha;
    node->applyAlpha(toAlpha);
    remaining = -1.0f;
    stop();
}

} // namespace GameClient
