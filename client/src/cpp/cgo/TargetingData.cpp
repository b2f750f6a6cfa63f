/*
 * Reads the rules by which an ability picks targets, among them an area whose class is chosen by
 * name. The four area kinds enter their registry during static initialisation;
 * TargetingData::read() then asks LuaState::getTargetArea() for the area, which goes through
 * readNamedKind(), and takes a default wedge when that returns false.
 */
#include "cgo/TargetingData.h"

#include "lua/LuaInputCapsule.h"
#include "lua/LuaNamedKinds.h"
#include "lua/LuaState.h"

namespace GameClient {

namespace {

// Target areas register before main.
NamedKindRegistration<TargetArea, AngleTargetArea> angleArea("angle");
NamedKindRegistration<TargetArea, AreaTargetArea> areaArea("area");
NamedKindRegistration<TargetArea, WedgeTargetArea> wedgeArea("wedge");
NamedKindRegistration<TargetArea, DirectTargetArea> directArea("direct");

const char* const selectionNames[] = {"CLOSEST", "FARTHEST", "RANDOM", "THREATS"};
const int selectionValues[] = {0, 1, 2, 3};
const char* const originNames[] = {"ORIGIN_PERFORMER", "ORIGIN_TARGET"};
const int originValues[] = {0, 1};

// Makes a new wedge on each call, so each default is an object of its own.
TargetAreaPtr defaultWedge() {
    eng::Handle<WedgeTargetArea> wedge(new WedgeTargetArea());
    return TargetAreaPtr(wedge);
}

} // namespace

// A table without "angle" gives 360, a full circle, whereas an AngleTargetArea that was never read
// holds 0.
void AngleTargetArea::read(LuaInputCapsule& capsule) { capsule.readFloat("angle", angle, 360.0f); }

void AreaTargetArea::read(LuaInputCapsule& capsule) { capsule.readFloat("radius", radius, 5.0f); }

void WedgeTargetArea::read(LuaInputCapsule& capsule) {
    capsule.readFloat("startWidth", startWidth, 1.0f);
    capsule.readFloat("endWidth", endWidth, 1.0f);
    capsule.readFloat("offset", offset, 0.0f);
}

const LuaEnumTable& TargetingData::selectionTypes() {
    static const LuaEnumTable table{selectionNames, selectionValues, 4};
    return table;
}

const LuaEnumTable& TargetingData::targetingOrigins() {
    static const LuaEnumTable table{originNames, originValues, 2};
    return table;
}

TargetingData::TargetingData()
    : allowRepeatTargets(false), maxTargets(1), selectionType(CLOSEST), targetArea(defaultWedge()) {}

void TargetingData::read(LuaInputCapsule& capsule) {
    // Reset first, so that an earlier true cannot survive a read() without the key.
    allowRepeatTargets = false;
    capsule.readBool("allowRepeatTargets", allowRepeatTargets);
    capsule.readInt("maxTargets", maxTargets, 1);
    capsule.readEnum("selectionType", selectionType, selectionTypes());
    if (!capsule.getState().getTargetArea(targetArea)) targetArea = defaultWedge();
}

// Defined here, with the kinds it makes, so that the definition reader needs no definitions.
bool LuaState::getTargetArea(eng::Handle<TargetArea>& out) {
    return readNamedKind(*this, "targetArea", out, NamedKindShape::Strict, "target area type invalid");
}

} // namespace GameClient
