// The base of FX definitions placed in space: their node fades in when deployed and out when
// withdrawn, over these times (Spatial FX controller).
#ifndef GAMECLIENT_CGO_SPATIALFXCGO_H
#define GAMECLIENT_CGO_SPATIALFXCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class SpatialFXCGO : public FXCGO {
public:
    // The FX fields, then "fadeInTime" and "fadeOutTime" (seconds; a missing key keeps the value).
    void read(LuaInputCapsule& capsule) override;

    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
};
typedef eng::Handle<SpatialFXCGO> SpatialFXCGOPtr;

} // namespace GameClient

#endif
