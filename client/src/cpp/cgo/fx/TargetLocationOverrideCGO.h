// "cgo/fx/targetLocationOverride": while deployed, a being's target-location attachment (where
// other FX aim at it) is "targetLocationAttachment" instead of its own; the withdraw restores the
// being's own. Built only on beings; ends from outside unless "withdrawType" says otherwise.
#ifndef GAMECLIENT_CGO_FX_TARGETLOCATIONOVERRIDECGO_H
#define GAMECLIENT_CGO_FX_TARGETLOCATIONOVERRIDECGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class TargetLocationOverrideCGO : public FXCGO {
public:
    // Withdraw type External.
    TargetLocationOverrideCGO();

    // The FX fields, then "targetLocationAttachment" (taken when it names a kind).
    void read(LuaInputCapsule& capsule) override;

    AttachmentType targetLocationAttachment;

protected:
    // Nothing (with a warning) for a node that is not a being.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<TargetLocationOverrideCGO> TargetLocationOverrideCGOPtr;

} // namespace GameClient

#endif
