#ifndef GAMECLIENT_CGO_ENTITYFX_DELAYEDDAMAGECGO_H
#define GAMECLIENT_CGO_ENTITYFX_DELAYEDDAMAGECGO_H

#include "cgo/FXCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class DamageCGO;

// "cgo/entityfx/delayedDamage": marks a place where damage lands later. The first update that
// brings results plays the area FX once and the hits; the local player's own hits are decided on
// this client at once. Needs an id and a delayed damage effect in the context.
class DelayedDamageCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    eng::Handle<DamageCGO> damage; // "damage"
    KeyframeFXTable subFXs;        // "subFXs"
    KeyframeFXTable aoeFXs;        // "aoeFXs": every entry, whatever its keyframe, once
};
typedef eng::Handle<DelayedDamageCGO> DelayedDamageCGOPtr;

} // namespace GameClient

#endif
