// "cgo/fx/disableCollision": while deployed, the local player's character does not collide.
// Overlapping FX count: the collision comes back when the last of them is withdrawn.
#ifndef GAMECLIENT_CGO_FX_DISABLECOLLISIONCGO_H
#define GAMECLIENT_CGO_FX_DISABLECOLLISIONCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class DisableCollisionCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    DisableCollisionCGO();

protected:
    // No controller unless the node is the level's active local character.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
