/*
 * Turns a definition's weighted variations into playable variants and draws one of them at random
 * on request. Variants come into being in buildVariants, so it has to run after read and before
 * anything is chosen, looked up or registered. The map finds a variation by name, while the list
 * holds the usable ones in the order the draw walks them. After buildVariants both point to the
 * same objects, so a weight settled through the list also shows in the map. The draw source is one
 * static shared by all specifications.
 */
#include "cgo/AnimationSpecification.h"

#include "cgo/FXCGO.h"
#include "lua/LuaInputCapsule.h"
#include "resource/AnimatedRenderingType.h"
#include "util/Utils.h"

#include <eng/AnimationManager>
#include <eng/Logger>

#include <algorithm>
#include <cstdlib>
#include <ostream>

static eng::Logger animationSpecificationLogger("com.corvane.client.cgo.AnimationSpecification", __FILE__);

namespace GameClient {

namespace {

// Weights may add up to a little more than 1 from rounding in the definitions.
const float kWeightTolerance = 1.0003f;

// The variations are drawn with a value from 0 to 32767, the range of the C library's rand() on
// the platform the definitions were tuned for; glibc's rand() reaches RAND_MAX = 2^31 - 1, so it
// is scaled down. Never seeded: the choices repeat from run to run.
int cLibraryDraw() {
    // The arithmetic is 64-bit because both the product and RAND_MAX + 1 would overflow a 32-bit
    // int. With RAND_MAX = 2^31 - 1, a rand() of 2^30 gives 16384, and RAND_MAX itself gives
    // 32767, so the result stays in range.
    return static_cast<int>(static_cast<long long>(std::rand()) * 32768LL / (static_cast<long long>(RAND_MAX) + 1LL));
}

AnimationSpecification::RandomSource& randomSource() {
    // Created on first use and returned by reference, so that setRandomSource can assign to the
    // very object choose reads.
    static AnimationSpecification::RandomSource source;
    return source;
}

} // namespace

// ---- VariationSpecification

void VariationSpecification::read(LuaInputCapsule& capsule) {
    capsule.readString("clipName", clipName);
    capsule.readFloat("weight", weight, 0.0f);
    capsule.readList("additionalKeyframes", additionalKeyframes);
    capsule.readMultimap("variationFXs", variationFXs);
}

void VariationSpecification::buildVariant(const std::string& key, const eng::Handle<AnimatedRenderingType>& type,
                                          const KeyframeFXTable& defaultFXs,
                                          const KeyframeDefinitionList& defaultKeyframes) {
    // Clip "attack.01" under the key "heavy" becomes "attack.01.heavy". Two variations of one clip
    // thus get different state names, which matters because the animation manager replaces a state
    // of the same name.
    const std::string variantName = !clipName.empty() && clipName != key ? clipName + "." + key : key;
    // The variation's own FX replace the defaults as a whole; the two tables are not merged. The
    // keyframes below follow the same rule.
    const KeyframeFXTable& fx = variationFXs.empty() ? defaultFXs : variationFXs;
    const KeyframeDefinitionList& keyframes = additionalKeyframes.empty() ? defaultKeyframes : additionalKeyframes;
    eng::Handle<eng::AnimationState> prototype;
    if (!clipName.empty()) prototype = type->findAnimation(clipName);
    variant = new AnimationVariant(variantName, prototype, keyframes, fx);
}

VariationSpecificationPtr VariationSpecification::clone() const {
    VariationSpecificationPtr copy(new VariationSpecification());
    copy->clipName = clipName;
    copy->weight = weight;
    copy->additionalKeyframes = additionalKeyframes;
    copy->variationFXs = variationFXs;
    // The variant is copied too, since its state carries the playing time and must not be shared
    // between nodes.
    if (variant) copy->variant = variant->clone();
    return copy;
}

void VariationSpecification::registerState(const eng::Handle<eng::AnimationManager>& manager) const {
    // A variation filed under an empty name stays without a variant, because buildVariants skips
    // it.
    if (!variant) return;
    ENG_LOG_DEBUG(animationSpecificationLogger, "variant: %s", variant->state->name);
    manager->addState(variant->state);
}

void VariationSpecification::print(std::ostream& os) const {
    EngObject::print(os);
    os << " [name = " << (variant && variant->state ? variant->state->name : std::string("<unset>"))
       << ", clipName = " << clipName << "]";
}

// ---- AnimationSpecification

void AnimationSpecification::read(LuaInputCapsule& capsule) {
    if (capsule.readString("animationName", animationName)) animationName = toLower(animationName);
    capsule.readMap("variations", variations);
    capsule.readFloat("baseMovementSpeed", baseMovementSpeed, 0.0f);
    capsule.readList("defaultAdditionalKeyframes", defaultAdditionalKeyframes);
    capsule.readMultimap("defaultFXs", defaultFXs);
}

void AnimationSpecification::buildVariants(const std::string& label, const eng::Handle<AnimatedRenderingType>& type) {
    name = label;
    AnimatedRenderingType& rendering = *type; // a null type ends here, before anything changes

    // Clips numbered under the animation's name (attack.01, attack.02 for "attack") that no
    // variation names play it too, with an equal share of what the weighted ones leave.
    if (const AnimatedRenderingType::StateList* group = rendering.findAnimationGroup(animationName)) {
        for (const eng::Handle<eng::AnimationState>& clip : *group) {
            // The test goes by the map's keys, not by clipName: a clip that is played only under a
            // different key still gets an automatic entry. A second run finds the entries of the
            // first and adds none twice.
            if (clip->name == animationName || variations.count(clip->name)) continue;
            VariationSpecificationPtr automatic(new VariationSpecification());
            automatic->clipName = clip->name;
            variations.insert(std::make_pair(clip->name, automatic));
        }
    }

    variants.clear();
    float sum = 0.0f;
    int unweighted = 0;
    for (VariationMap::value_type& entry : variations) {
        VariationSpecification& variation = *entry.second;
        if (entry.first.empty()) {
            ENG_LOG_WARN(animationSpecificationLogger, "%s: empty variation name, variation skipped", this);
            continue;
        }
        variation.buildVariant(entry.first, type, defaultFXs, defaultAdditionalKeyframes);
        // Exactly 0 marks a variation without a weight of its own; these are counted here to
        // divide the remainder below.
        if (variation.weight == 0.0f)
            ++unweighted;
        else
            sum += variation.weight;
        variants.push_back(entry.second);
    }

    if (sum > kWeightTolerance) {
        ENG_LOG_WARN(animationSpecificationLogger, "%s: the weight specified for all the variations is superior to 1.0f",
                     this);
        // Weights of 0.8 and 1.2 add up to 2 and become 0.4 and 0.6. Unweighted variations stay at
        // 0 here, so the draw passes over them.
        for (const VariationSpecificationPtr& variation : variants) variation->weight /= sum;
    } else if (sum < 1.0f && unweighted > 0) {
        // With weights 0.5, 0 and 0, the two unweighted variations get 0.25 each. The share is
        // stored in the variation itself, so a later run reads it as an explicit weight.
        const float share = (1.0f - sum) / static_cast<float>(unweighted);
        for (const VariationSpecificationPtr& variation : variants) {
            if (variation->weight == 0.0f) variation->weight = share;
        }
    } else if (sum < 1.0f && sum > 0.0f) {
        // Every variation is weighted but the sum falls short, so all are scaled up: 0.2 and 0.6
        // become 0.25 and 0.75. Sums from 1 up to the tolerance are left as they are.
        for (const VariationSpecificationPtr& variation : variants) variation->weight /= sum;
    }

    // Equal weights keep the map's key order, so the same sequence of draws picks the same
    // variants. The heaviest variation ends up last, where choose finds its fallback.
    std::stable_sort(variants.begin(), variants.end(),
                     [](const VariationSpecificationPtr& a, const VariationSpecificationPtr& b) {
                         return a->weight < b->weight;
                     });

    // If the type has no clip of this name either, the variant still gets a state, one without a
    // clip.
    if (variants.empty() && !animationName.empty()) {
        defaultVariant = new AnimationVariant(animationName, rendering.findAnimation(animationName),
                                              defaultAdditionalKeyframes, defaultFXs);
    }
}

AnimationVariantPtr AnimationSpecification::choose() const {
    if (variants.empty()) return defaultVariant;
    const RandomSource& source = randomSource();
    const int draw = source ? source() : cLibraryDraw();
    const float r = static_cast<float>(draw) / 32767.0f;
    float running = 0.0f;
    for (const VariationSpecificationPtr& variation : variants) {
        running += variation->weight;
        // With weights 0.25 and 0.75, a draw of 8191 (r just under 0.25) takes the first and 8192
        // (just over) the second. The strict comparison keeps a weight of 0 from being picked when
        // r is 0.
        if (running > r) return variation->variant;
    }
    // Weights that add up to a little less than the draw, or a draw of exactly 1.
    return variants.back()->variant;
}

AnimationVariantPtr AnimationSpecification::getVariant(const std::string& variationName) const {
    VariationMap::const_iterator found = variations.find(variationName);
    if (found == variations.end()) {
        // The count includes the clips buildVariants added by itself, so a definition with a
        // single written variation may still have several here.
        if (variations.size() != 1) return AnimationVariantPtr();
        found = variations.begin();
    }
    return found->second->variant;
}

void AnimationSpecification::registerStates(const eng::Handle<eng::AnimationManager>& manager) const {
    for (const VariationMap::value_type& entry : variations) entry.second->registerState(manager);
    if (defaultVariant) manager->addState(defaultVariant->state);
}

AnimationSpecificationPtr AnimationSpecification::clone() const {
    AnimationSpecificationPtr copy(new AnimationSpecification());
    copy->name = name;
    copy->animationName = animationName;
    copy->baseMovementSpeed = baseMovementSpeed;
    copy->defaultFXs = defaultFXs;
    copy->defaultAdditionalKeyframes = defaultAdditionalKeyframes;
    if (defaultVariant) copy->defaultVariant = defaultVariant->clone();
    for (const VariationMap::value_type& entry : variations)
        copy->variations.insert(std::make_pair(entry.first, entry.second->clone()));
    // Copied in the order already settled, so the copy needs no sorting and no buildVariants of
    // its own.
    for (const VariationSpecificationPtr& variation : variants) copy->variants.push_back(variation->clone());
    return copy;
}

void AnimationSpecification::print(std::ostream& os) const {
    EngObject::print(os);
    os << " " << name << " [animationName = " << animationName << ", #variations = " << variations.size() << "]";
}

void AnimationSpecification::setRandomSource(const RandomSource& source) {
    randomSource() = source;
}

} // namespace GameClient
