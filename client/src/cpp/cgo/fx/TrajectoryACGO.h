// "cgo/fx/trajectoryA": flies the node it is built for on an arc from the point its attachment
// names to the point "endAttachmentType" names, at "speed" along the straight line, the arc's drop
// set by "gravity"; the FX ends when the node arrives. Only the FX fields are read besides these
// three, and the controller always ends by itself.
#ifndef GAMECLIENT_CGO_FX_TRAJECTORYACGO_H
#define GAMECLIENT_CGO_FX_TRAJECTORYACGO_H

#include "cgo/FXNodeCGO.h"

namespace GameClient {

class TrajectoryACGO : public FXNodeCGO {
public:
    // The FX fields (not the node's), then "speed", "gravity", "endAttachmentType" (taken when it
    // names a kind).
    void read(LuaInputCapsule& capsule) override;

    float speed = 5.0f;
    float gravity = 10.0f;
    AttachmentType endAttachmentType;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<TrajectoryACGO> TrajectoryACGOPtr;

} // namespace GameClient

#endif
