/*
 * Reads a being's stats and model settings, then fetches its animated rendering type and applies
 * the bound settings to it. read can only store those settings, because the rendering type is not
 * there until loadDependencies requests it by name. finishLoading comes last and prepares the
 * type. Each step runs the entity's own part first.
 */
#include "cgo/BeingCGO.h"

#include "cgo/AnimationSpecification.h"
#include "lua/LuaInputCapsule.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger beingCGOLogger("com.corvane.client.cgo.BeingCGO", __FILE__);

// The one definition known to come without a model; its missing rendering type is no news.
const char* const MODEL_LESS_CHARACTER = "character.survivor.male";

} // namespace

// The values for health, speed, size and collisionSize appear again as fallback arguments in read;
// keep the two places in step. allowKnockbackStyleDeath is not touched by read here and stays true
// unless other code sets it.
BeingCGO::BeingCGO()
    : health(100), speed(5.0f), size(0.5f), collisionSize(0.35f), lockOrientation(false), projectileImmunity(false),
      allowKnockbackStyleDeath(true), treadMovementRules(false), autoUpdate(false), boundsScale(1.0f),
      boundsPadding(0.0f), boundsUpdate(BoundsUpdateBones) {}

BeingCGO::~BeingCGO() {}

void BeingCGO::read(LuaInputCapsule& capsule) {
    EntityCGO::read(capsule);
    LuaState& state = capsule.getState();
    capsule.readBool("autoUpdate", autoUpdate);
    readBoundsUpdate(capsule, boundsUpdate);
    state.getVec3("boundsScale", boundsScale);
    state.getVec3("boundsPadding", boundsPadding);
    capsule.readInt("health", health, 100);
    capsule.readFloat("speed", speed, 5.0f);
    capsule.readString("renderingTypeName", renderingTypeName);
    capsule.readFloat("size", size, 0.5f);
    capsule.readFloat("collisionSize", collisionSize, 0.35f);
    capsule.readBool("lockOrientation", lockOrientation);
    capsule.readBool("treadMovementRules", treadMovementRules);
    capsule.readBool("projectileImmunity", projectileImmunity);
    capsule.readMultimap("emotefxs", emoteFXs);
}

void BeingCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    EntityCGO::loadDependencies(bucket);
    renderingType = bucket->requestAnimatedRenderingType(renderingTypeName);
    if (!renderingType) {
        if (name != MODEL_LESS_CHARACTER)
            ENG_LOG_WARN(beingCGOLogger, "%s: cannot load rendering type `%s'", name, renderingTypeName);
        // The definition stays usable without a model: renderingType remains null, and the getters
        // return that null to their callers.
        return;
    }
    SetBoundsUpdateVisitor visitor(autoUpdate, boundsScale, boundsPadding, boundsUpdate);
    applyBoundsUpdate(renderingType.get(), visitor);
}

void BeingCGO::finishLoading(GameWindow* window) {
    EntityCGO::finishLoading(window);
    prepareRenderingType();
}

eng::Handle<RenderingType> BeingCGO::getRenderingType() const { return renderingType; }

float BeingCGO::getBaseMovementSpeed(const std::string& animationName) const {
    const AnimationSpecificationMap::const_iterator found = animations.find(animationName);
    // An entry may exist with a null specification, so both are tested. A result of 0 can also
    // come from a specification whose speed is 0, so callers cannot tell the cases apart and must
    // not divide by it unchecked.
    return found != animations.end() && found->second ? found->second->baseMovementSpeed : 0.0f;
}

} // namespace GameClient
