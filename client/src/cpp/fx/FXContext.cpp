#include "fx/FXContext.h"

#include "scene/node/SceneSpatial.h"

namespace GameClient {

FXContext::FXContext(const eng::Handle<SceneSpatial>& spatial) : spatial(spatial) {}

FXContext::~FXContext() {}

std::string FXContext::format(const std::string& text) const {
    return text;
}

glm::vec3 FXContext::getDirection() const {
    return glm::vec3(0.0f);
}

const eng::Handle<SceneSpatial>& FXContext::getSpatial() const {
    return spatial;
}

eng::Handle<FXContext> FXContext::clone() const {
    eng::Handle<FXContext> copy(new FXContext(spatial));
    copy->setNetworkObject(networkObject);
    return copy;
}

bool FXContext::isStatic() const {
    return false;
}

void FXContext::setNetworkObject(const Ice::ObjectPtr& object) {
    networkObject = object;
}

} // namespace GameClient
