/*
 * Declares an entity effect that holds one nested FX definition and builds it on the effect's
 * target.
 */
#ifndef GAMECLIENT_CGO_ENTITYFX_SIMPLECGO_H
#define GAMECLIENT_CGO_ENTITYFX_SIMPLECGO_H

#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class DamageCGO;
class FXCGO;

// "cgo/entityfx/simple": one FX shown while the effect lasts.
class SimpleCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    // May be null: build then logs a warning and passes an empty child on.
    eng::Handle<FXCGO> cgo; // "cgo"
};
typedef eng::Handle<SimpleCGO> SimpleCGOPtr;

} // namespace GameClient

#endif
