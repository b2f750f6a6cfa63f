#include "fx/SimpleTargetFXContext.h"

#include "scene/node/SceneSpatial.h"

namespace GameClient {

SimpleTargetFXContext::SimpleTargetFXContext(const eng::Handle<SceneSpatial>& target,
                                             const eng::Handle<SceneSpatial>& source)
    : target(target), source(source) {}

SimpleTargetFXContext::~SimpleTargetFXContext() {}

eng::Handle<FXContext> SimpleTargetFXContext::clone() const {
    eng::Handle<FXContext> copy(new SimpleTargetFXContext(source, target));
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> SimpleTargetFXContext::getSource() const {
    return source;
}

eng::Handle<SceneSpatial> SimpleTargetFXContext::getTarget() const {
    return target;
}

} // namespace GameClient
