/*
 * Fills a keyframe's name and time from the capsule's current Lua table.
 */
#include "cgo/KeyframeDefinition.h"

#include "lua/LuaInputCapsule.h"

namespace GameClient {

void KeyframeDefinition::read(LuaInputCapsule& capsule) {
    capsule.readString("name", name);
    capsule.readFloat("time", time, 0.0f);
}

} // namespace GameClient
