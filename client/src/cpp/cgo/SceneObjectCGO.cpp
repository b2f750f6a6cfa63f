/*
 * Fills a scene object's fields from its Lua definition, with the base class reading its keys
 * first. Nested parts have readers of their own: ActionInfo for the prompts, and DestructionInfo,
 * which turns the "canAttack" name into a number through ATTACKER_KINDS. Last, the animations are
 * read into a local map and copied under lower-case names, so a lookup in animationsByLowerName
 * needs a lower-case key.
 */
#include "cgo/SceneObjectCGO.h"

#include "cgo/AnimationSpecification.h"
#include "lua/LuaInputCapsule.h"
#include "resource/RenderingType.h"
#include "util/Utils.h"

namespace GameClient {

namespace {

// Names, values and the count 4 go together by index and have to agree with AttackerKind in the
// header.
const char* const ATTACKER_NAMES[] = {"Both", "Characters", "Monsters", "None"};
const int ATTACKER_VALUES[] = {0, 1, 2, 3};
const LuaEnumTable ATTACKER_KINDS = {ATTACKER_NAMES, ATTACKER_VALUES, 4};

CGOFactory<SceneObjectCGO> sceneObjectFactory("cgo/sceneobject");

} // namespace

void ActionInfo::read(LuaInputCapsule& capsule) { capsule.readString("description", description); }

void DestructionInfo::read(LuaInputCapsule& capsule) {
    capsule.readEnum("canAttack", canAttack, ATTACKER_KINDS);
    capsule.readString("stateOnDestruction", stateOnDestruction);
    capsule.readFloat("health", health, 50.0f);
}

// The float values given here are repeated as defaults in read(); change both, or an object built
// in code differs from one read without the key.
SceneObjectCGO::SceneObjectCGO()
    : isClickable(false), showHealthBar(false), interactionRadius(3.0f), interactionTimeout(0.5f),
      interactionIconOffset(0.0f), size(1.5f), isTrain(false), highlight(false), invisible(false),
      highlightEdgeIcons(false), allowStateRepeat(false), swapObstructionKeyframe("swapObstruction") {}

SceneObjectCGO::~SceneObjectCGO() {}

void SceneObjectCGO::read(LuaInputCapsule& capsule) {
    EntityCGO::read(capsule);
    capsule.readMap("actionInfos", actionInfos);
    capsule.readMultimap("fxs", fxs);
    capsule.readMultimap("fxStateTable", fxStateTable);
    capsule.readBool("isClickable", isClickable);
    capsule.readBool("showHealthBar", showHealthBar);
    capsule.readFloat("interactionRadius", interactionRadius, 3.0f);
    capsule.readFloat("interactionTimeout", interactionTimeout, 0.5f);
    capsule.readFloat("interactionIconOffset", interactionIconOffset, 0.0f);
    capsule.readFloat("size", size, 1.5f);
    capsule.readNested("destruction", destruction);
    capsule.readBool("isTrain", isTrain);
    capsule.readBool("highlight", highlight);
    capsule.readBool("invisible", invisible);
    capsule.readBool("highlightEdgeIcons", highlightEdgeIcons);
    capsule.readBool("allowStateRepeat", allowStateRepeat);
    capsule.readString("invulnerableAfterState", invulnerableAfterState);
    capsule.readString("swapObstructionKeyframe", swapObstructionKeyframe);

    // The states are looked up by lower-case name; of two names equal in lower case the first
    // in name order stays.
    AnimationSpecificationMap byName;
    capsule.readMap("animations", byName);
    // insert() leaves an existing key alone, so with "Open" and "open", where the capital sorts
    // first, the specification of "Open" stays.
    for (const AnimationSpecificationMap::value_type& entry : byName)
        animationsByLowerName.insert(std::make_pair(toLower(entry.first), entry.second));
}

eng::Handle<RenderingType> SceneObjectCGO::getRenderingType() const { return eng::Handle<RenderingType>(); }

} // namespace GameClient
