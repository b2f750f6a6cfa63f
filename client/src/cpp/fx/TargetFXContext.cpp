#include "fx/TargetFXContext.h"

#include "scene/node/SceneSpatial.h"

#include <eng/Spatial>

#include <glm/geometric.hpp>

namespace GameClient {

TargetFXContext::TargetFXContext() : FXContext(nullptr) {}

glm::vec3 TargetFXContext::getDirection() const {
    eng::Handle<SceneSpatial> source = getSource();
    if (!source) return glm::vec3(0.0f);
    eng::Handle<SceneSpatial> target = getTarget();
    glm::vec3 offset = target->getWorldTranslation() - source->getSpatial()->getWorldTranslation();
    float length = glm::length(offset);
    // A target on its source has no direction; answer none rather than divide by zero.
    if (!(length > 0.0f)) return glm::vec3(0.0f);
    return offset / length;
}

bool TargetFXContext::getTargetPosition(glm::vec3& out) const {
    eng::Handle<SceneSpatial> target = getTarget();
    if (!target) return false;
    out = target->getWorldTranslation();
    return true;
}

} // namespace GameClient
