// How one named animation of a model definition is played: which clips of the model's animated
// rendering type can play it, how likely each is, which extra keyframes they carry and which FX
// fire at their keyframes.
//
// A model definition reads its specifications from its "animations" map and, once its animated
// rendering type is loaded, has each build its variants (buildVariants). Every scene node's
// animation controller plays its own copy (clone), with the variants' states registered with the
// node's animation manager, and asks it for a variant whenever the animation is played (choose).
//
// Read and built while the holding definition loads; cloned, registered and chosen from on the
// main thread. Outside buildVariants nothing here changes; no locks.
#ifndef GAMECLIENT_CGO_ANIMATIONSPECIFICATION_H
#define GAMECLIENT_CGO_ANIMATIONSPECIFICATION_H

#include "cgo/AnimationVariant.h"
#include "cgo/KeyframeDefinition.h"
#include "cgo/FXCGO.h"
#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace eng {
class AnimationManager;
} // namespace eng

namespace GameClient {

class AnimatedRenderingType;

// One way of playing the animation. Its name is its key in the specification's variations map.
class VariationSpecification : public LuaReadable {
public:
    VariationSpecification() : weight(0.0f) {}

    // "clipName", "weight", "additionalKeyframes", "variationFXs"; missing keys keep the defaults.
    void read(LuaInputCapsule& capsule) override;

    // Builds `variant` for the variation keyed `key`: named clipName.key (just key when the clip
    // name is empty or the key itself), playing the type's clip of that name (none for an
    // unknown one), with the variation's own keyframes and FX, else the given defaults. A null
    // type throws eng::NullHandleException.
    void buildVariant(const std::string& key, const eng::Handle<AnimatedRenderingType>& type,
                      const KeyframeFXTable& defaultFXs, const KeyframeDefinitionList& defaultKeyframes);

    // All fields, with a copy of the variant (none without one).
    eng::Handle<VariationSpecification> clone() const;

    // Adds the variant's state to the manager (replacing one of the same name); nothing without a
    // variant.
    void registerState(const eng::Handle<eng::AnimationManager>& manager) const;

    // "<type>: <address> [name = <state name or <unset>>, clipName = <clipName>]"
    void print(std::ostream& os) const override;

    std::string clipName;
    float weight; // share of the random choice; 0: a share of what the weighted ones leave
    KeyframeDefinitionList additionalKeyframes;
    KeyframeFXTable variationFXs;
    AnimationVariantPtr variant; // set by buildVariant
};
typedef eng::Handle<VariationSpecification> VariationSpecificationPtr;

class AnimationSpecification : public LuaReadable {
public:
    typedef std::map<std::string, VariationSpecificationPtr> VariationMap;
    typedef std::vector<VariationSpecificationPtr> VariationList;
    // What choose draws from: a value from 0 to 32767 per call.
    typedef std::function<int()> RandomSource;

    AnimationSpecification() : baseMovementSpeed(0.0f) {}

    // "animationName" (lower-cased), "variations" (a map keyed by "name"), "baseMovementSpeed",
    // "defaultAdditionalKeyframes", "defaultFXs"; missing keys keep the defaults.
    void read(LuaInputCapsule& capsule) override;

    // Stores `label` as the name, adds a weight-0 variation for every clip numbered under
    // animationName that no variation names, builds every variation's variant, settles the weights
    // so that they add up to 1 (warning when they added up to more), orders the usable variations
    // by ascending weight, and falls back to a variant of the clip animationName when there is
    // none. Each run rebuilds from the variations map. A null type throws eng::NullHandleException.
    void buildVariants(const std::string& label, const eng::Handle<AnimatedRenderingType>& type);

    // A variant drawn by weight; the default variant when there are no variations (null when
    // there is none either).
    AnimationVariantPtr choose() const;
    // The variant of the named variation; the only variation's when the name is unknown and there
    // is exactly one; else null.
    AnimationVariantPtr getVariant(const std::string& variationName) const;
    // Adds the state of every variant, then of the default variant, to the manager.
    void registerStates(const eng::Handle<eng::AnimationManager>& manager) const;
    // A deep copy for one scene node: the map and the list hold separate copies of each variation.
    eng::Handle<AnimationSpecification> clone() const;

    // "<type>: <address> <name> [animationName = <animationName>, #variations = <n>]"
    void print(std::ostream& os) const override;

    // The draws of every choose: the C library's rand(), scaled to 0..32767, unless a test sets
    // another source; an empty source restores rand(). Main thread only.
    static void setRandomSource(const RandomSource& source);

    std::string name; // label set by buildVariants, for messages
    std::string animationName;
    float baseMovementSpeed; // the movement speed at which the animation plays at its natural rate
    VariationMap variations;
    VariationList variants; // usable variations by ascending weight, built by buildVariants
    KeyframeDefinitionList defaultAdditionalKeyframes;
    KeyframeFXTable defaultFXs;
    AnimationVariantPtr defaultVariant; // only when variants is empty and animationName is not
};
typedef eng::Handle<AnimationSpecification> AnimationSpecificationPtr;

} // namespace GameClient

#endif
