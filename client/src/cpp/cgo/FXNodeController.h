// The controller of FX node definitions: a spatial FX controller whose node also carries the
// definition's child FX, each filed under its keyframe name on the node so that it starts when the
// node reaches that keyframe.
#ifndef GAMECLIENT_CGO_FXNODECONTROLLER_H
#define GAMECLIENT_CGO_FXNODECONTROLLER_H

#include "cgo/FXNodeCGO.h"
#include "fx/SpatialFXController.h"

namespace GameClient {

class FXNodeController : public SpatialFXController {
public:
    FXNodeController(const std::string& name, const eng::Handle<SceneSpatial>& node,
                     const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                     const FXNodeCGOPtr& definition, const eng::Handle<FXContext>& context);
};
typedef eng::Handle<FXNodeController> FXNodeControllerPtr;

} // namespace GameClient

#endif
