#ifndef GAMECLIENT_CGO_ENTITYFX_KNOCKBACKCGO_H
#define GAMECLIENT_CGO_ENTITYFX_KNOCKBACKCGO_H

#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class Animation;
class DamageCGO;

// "cgo/entityfx/knockback": throws, pulls or pushes a being to the destination that the server
// chose (KnockBackFXController plays it) and shows the damage that came with a knockback. No
// effect agent: the knockback ends by itself when its motion is over. build answers the
// controller undeployed; the caller deploys it.
class KnockBackCGO : public EntityFXCGO {
public:
    KnockBackCGO();
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    eng::Handle<DamageCGO> damage;            // "damage"
    // Never null; a missing key (or one that is no table) takes the default name, lower-cased:
    // "knockback.loop", "knockback.down", "knockback.getup", "knockback.onground", "pullin.loop".
    eng::Handle<Animation> loopAnimation;     // "loopAnimation": the flight
    eng::Handle<Animation> downAnimation;     // "downAnimation": landing
    eng::Handle<Animation> riseAnimation;     // "riseAnimation": getting up
    eng::Handle<Animation> proneAnimation;    // "proneAnimation": lying (looped)
    eng::Handle<Animation> dragAnimation;     // "dragAnimation": the flight of a pull-in
    float gravity = 5.0f;                     // "gravity": height of the arc
};
typedef eng::Handle<KnockBackCGO> KnockBackCGOPtr;

} // namespace GameClient

#endif
