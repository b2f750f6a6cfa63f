/*
 * Derives the direction and the target position of an effect from the two nodes its subclasses
 * supply through getSource and getTarget.
 */
#include "fx/TargetFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


#include <eng/Spatial>

#include <glm/geometric.hpp>

namespace GameClient {

// No spatial goes to the base, since both nodes come from the virtual getters.
TargetFXContext::TargetFXContext() : FXContext(nullptr) {}

glm::vec3 TargetFXContext::getDirection() const {
    eng::Handle<SceneSpatial> source = getSource();
    if (!source) return glm::vec3(0.0f);
    eng::Handle<SceneSpatial> target = getTarget();
    glm::vec3 offset = target->getWorldTranslation() - source->getSpatial()->getWorldTranslation();
    float length = glm::length(offset);
    // A target on its source has no direction; answer none rather than divide by zero.
    if (!(length > 0.0f)) return glm::vec3(0.0f);
    // Source (1, 0, 0) and target (4, 4, 0) give the offset (3, 4, 0), length 5 and the result
    // (0.6, 0.8, 0).
    return offset / length;
}

bool TargetFXContext::getTargetPosition(glm::vec3& out) const {
    eng::Handle<SceneSpatial> target = getTarget();
    if (!target) return false;
    out = target->getWorldTranslation();
    return true;
}

} // namespace GameClient
