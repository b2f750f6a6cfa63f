// "cgo/fx/speedMultiplier" and "cgo/fx/speedAdditive": while deployed, the local player's hero
// moves faster or slower (a factor on his speed, or an amount added to it), or not at all (a
// value of 0 or less roots him). Several of them stack.
#ifndef GAMECLIENT_CGO_FX_SPEEDMULTIPLIERCGO_H
#define GAMECLIENT_CGO_FX_SPEEDMULTIPLIERCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class SpeedMultiplierCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    SpeedMultiplierCGO();
    // "speedMultiplier".
    void read(LuaInputCapsule& capsule) override;

    // Factor on the hero's speed; 0 or less roots him.
    float speedMultiplier = 0.0f;

protected:
    // Only for the live local hero's own node; anything else builds nothing.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

class SpeedAdditiveCGO : public FXCGO {
public:
    SpeedAdditiveCGO();
    // "speed".
    void read(LuaInputCapsule& capsule) override;

    // Added to the hero's speed; 0 or less roots him.
    float speed = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
