#ifndef GAMECLIENT_CGO_ENTITYFX_DAMAGEOVERTIMECGO_H
#define GAMECLIENT_CGO_ENTITYFX_DAMAGEOVERTIMECGO_H

#include "cgo/FXCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class DamageCGO;

// "cgo/entityfx/damageOverTime": an effect that lasts until the server removes it; every pulse the
// server reports plays that pulse's hits and the "pulse" entries of "pulseFXs". Needs an id.
class DamageOverTimeCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    eng::Handle<DamageCGO> damage; // "damage"
    KeyframeFXTable subFXs;        // "subFXs": "start" with the agent, "finish" at its end
    KeyframeFXTable pulseFXs;      // "pulseFXs": "pulse" on every update
};
typedef eng::Handle<DamageOverTimeCGO> DamageOverTimeCGOPtr;

} // namespace GameClient

#endif
