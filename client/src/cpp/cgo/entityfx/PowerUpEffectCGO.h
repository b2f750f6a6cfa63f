#ifndef GAMECLIENT_CGO_ENTITYFX_POWERUPEFFECTCGO_H
#define GAMECLIENT_CGO_ENTITYFX_POWERUPEFFECTCGO_H

#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class FXCGO;

// "cgo/entityfx/powerupEffect": an FX every player sees, and one more that only the player who
// carries the effect sees on their own character.
class PowerUpEffectCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    eng::Handle<FXCGO> fx;     // "fx"
    eng::Handle<FXCGO> userFx; // "userFx"
};
typedef eng::Handle<PowerUpEffectCGO> PowerUpEffectCGOPtr;

} // namespace GameClient

#endif
