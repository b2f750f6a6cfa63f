/*
 * Builds a plain node FX for a parent that is a being and yields no controller for any other
 * parent. The check comes first, so no spatial is prepared for a parent that cannot show it; after
 * it, the spatial, its scene node and the controller are made in turn.
 */
#include "cgo/fx/RageFullCGO.h"

#include "cgo/FXNodeController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

namespace GameClient {

namespace {

CGOFactory<RageFullCGO> rageFullCGOFactory("cgo/fx/rageFull");

} // namespace

RageFullCGO::RageFullCGO() { withdrawType = WithdrawType::createTime(1.0f); }

eng::Handle<FXController> RageFullCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                 const eng::Handle<SceneSpatial>& node,
                                                 const AttachmentType& attachment,
                                                 const eng::Handle<FXContext>& context) {
    // Rage belongs to beings; on anything else there is nothing to show.
    if (!eng::dynamicHandleCast<BeingNode>(node)) return eng::Handle<FXController>();
    eng::Handle<eng::Spatial> spatial = initializeSpatial();
    // Unlike a parent of the wrong kind, which is an ordinary case, a missing spatial is an error
    // and throws.
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(
        new FXNodeController(name, fxNode, node, attachment, FXNodeCGOPtr(this), context));
}

} // namespace GameClient
