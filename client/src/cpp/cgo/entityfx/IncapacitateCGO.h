#ifndef GAMECLIENT_CGO_ENTITYFX_INCAPACITATECGO_H
#define GAMECLIENT_CGO_ENTITYFX_INCAPACITATECGO_H

#include "cgo/FXCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"

namespace GameClient {

class Animation;

// "cgo/entityfx/incapacitate": holds an animation on a being (stun, freeze, root) and stops its
// movement while the effect lasts; "subFXs" play at its start and end. An effect with an id lasts
// until the server removes it (its duration byte must be 0); one without id lasts its duration.
class IncapacitateCGO : public EntityFXCGO {
public:
    IncapacitateCGO();
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    KeyframeFXTable subFXs;            // "subFXs"
    eng::Handle<Animation> animation;  // "animation"; never null, empty name when missing
    bool stunned = false;              // "stunned": the being's incapacitation list takes it
};
typedef eng::Handle<IncapacitateCGO> IncapacitateCGOPtr;

} // namespace GameClient

#endif
