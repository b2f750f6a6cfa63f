#ifndef GAMECLIENT_CGO_ENTITYFX_BUFFCGO_H
#define GAMECLIENT_CGO_ENTITYFX_BUFFCGO_H

#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class DamageCGO;
class FXCGO;

// "cgo/entityfx/buff": an FX shown while the buff lasts and, on a character, a damage definition
// that replaces the one of the abilities it uses (the hits it deals look different while buffed).
class BuffCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    eng::Handle<FXCGO> cgo;          // "cgo"
    eng::Handle<DamageCGO> damageCgo; // "damageCgo"
};
typedef eng::Handle<BuffCGO> BuffCGOPtr;

} // namespace GameClient

#endif
