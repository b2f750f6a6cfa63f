/*
 * Builds and copies the context of an FX that keeps a builder next to the spatial held by the base
 * context.
 */
#include "fx/StaticFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/builder/StaticFXBuilder.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger staticFXContextLogger("com.corvane.client.fx.StaticFXContext", __FILE__);

} // namespace

StaticFXContext::StaticFXContext(const eng::Handle<SceneSpatial>& spatial, const eng::Handle<StaticFXBuilder>& builder)
    : FXContext(spatial), builder(builder) {}

StaticFXContext::~StaticFXContext() {}

eng::Handle<FXContext> StaticFXContext::clone() const {
    eng::Handle<FXContext> copy(new StaticFXContext(spatial, builder));
    // The constructor takes just the spatial and the builder, so the network object is carried
    // over separately; the clone would otherwise not get it.
    copy->setNetworkObject(networkObject);
    return copy;
}

} // namespace GameClient
