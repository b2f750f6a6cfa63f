// A reference to a named animation of a being, as ability, damage, entity-effect and FX
// definitions carry it (for example "performAnimation" or "damageAnimation"), with FX of its own to
// add at the animation's keyframes. Given a being's scene node it yields the variant that the
// node's animation controller chooses for the name.
#ifndef GAMECLIENT_CGO_ANIMATION_H
#define GAMECLIENT_CGO_ANIMATION_H

#include "cgo/AnimationVariant.h"
#include "cgo/KeyframeDefinition.h"
#include "cgo/FXCGO.h"
#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class BeingNode;
class SceneSpatial;

class Animation : public LuaReadable {
public:
    Animation();
    // Keeps the name as it is given.
    explicit Animation(const std::string& name);
    // Lower-cases the name.
    Animation(const std::string& name, const KeyframeFXTable& fxs, const KeyframeDefinitionList& extraKeyframes);
    ~Animation() override;

    // "name" (lower-cased), "duration", "keyframes" (FX by keyframe).
    void read(LuaInputCapsule& capsule) override;

    // The variant that the node's animation controller chooses for the name, carrying this
    // reference's FX as well (over the same state) when it has any. Null for an empty name, a node
    // without animation controller, or a name the controller cannot play.
    AnimationVariantPtr createVariant(const eng::Handle<BeingNode>& node) const;
    // The same for any scene node with an animation controller (an animated FX model's).
    AnimationVariantPtr resolveVariant(const eng::Handle<SceneSpatial>& node) const;

    std::string name;
    float duration; // seconds, for the holders' use
    KeyframeFXTable fxs;
    KeyframeDefinitionList extraKeyframes;
};
typedef eng::Handle<Animation> AnimationPtr;

} // namespace GameClient

#endif
