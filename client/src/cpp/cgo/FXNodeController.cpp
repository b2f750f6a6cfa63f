#include "cgo/FXNodeController.h"

#include "fx/KeyframeFXManager.h"
#include "scene/node/SceneSpatial.h"

namespace GameClient {

FXNodeController::FXNodeController(const std::string& name, const eng::Handle<SceneSpatial>& node,
                                   const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                                   const FXNodeCGOPtr& definition, const eng::Handle<FXContext>& context)
    : SpatialFXController(name, node, parent, attachment, definition, context) {
    // The node starts each child when its animation (or its own lifecycle) reaches the child's keyframe.
    m_keyframeFXManager->addKeyframeFXMap(definition->children);
}

} // namespace GameClient
