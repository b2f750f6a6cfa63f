/*
 * Resolves a definition's animation name to a playable variant by asking the scene node's
 * animation controller, and layers the reference's own FX on top. createVariant only widens the
 * node's type and hands over to resolveVariant, which changes neither the reference nor the
 * variant it finds.
 */
#include "cgo/Animation.h"

#include "cgo/FXCGO.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/BeingNode.h"
#include "util/Utils.h"

namespace GameClient {

Animation::Animation() : duration(0.0f) {}

Animation::Animation(const std::string& name) : name(name), duration(0.0f) {}

Animation::Animation(const std::string& name, const KeyframeFXTable& fxs, const KeyframeDefinitionList& extraKeyframes)
    : name(toLower(name)), duration(0.0f), fxs(fxs), extraKeyframes(extraKeyframes) {}

Animation::~Animation() {}

void Animation::read(LuaInputCapsule& capsule) {
    if (capsule.readString("name", name)) name = toLower(name);
    capsule.readFloat("duration", duration, 0.0f);
    capsule.readMultimap("keyframes", fxs);
}

AnimationVariantPtr Animation::createVariant(const eng::Handle<BeingNode>& node) const {
    return resolveVariant(eng::Handle<SceneSpatial>(node.get()));
}

AnimationVariantPtr Animation::resolveVariant(const eng::Handle<SceneSpatial>& node) const {
    if (name.empty() || !node) return AnimationVariantPtr();
    const eng::Handle<AnimationController>& controller = node->getAnimationController();
    if (!controller) return AnimationVariantPtr();
    const AnimationVariantPtr chosen = controller->findAnimation(name, true);
    // The FX go into a new variant over the same state. Inserting them into the chosen one would
    // leave them there for whoever else holds it.
    if (chosen && !fxs.empty()) return AnimationVariantPtr(new AnimationVariant(chosen, fxs));
    return chosen;
}

} // namespace GameClient
