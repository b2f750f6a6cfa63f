/*
 * Reads the base FX fields, then two fade times, each defaulting to its current value.
 */
#include "cgo/SpatialFXCGO.h"

#include "lua/LuaInputCapsule.h"

namespace GameClient {

void SpatialFXCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readFloat("fadeInTime", fadeInTime, fadeInTime);
    capsule.readFloat("fadeOutTime", fadeOutTime, fadeOutTime);
}

} // namespace GameClient
