/*
 * Shows an upright square that turns to the camera. Loading prepares a prototype holding a named
 * quad, a build wraps a spatial in a scene node of its own, and the controller finds the quad
 * there by that name. On its timed updates the controller lifts the quad onto the node's origin
 * and turns it by the angle pennantAngle computes from the node's world rotation and the camera's
 * direction.
 */
#include "cgo/fx/PennantCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/BoundingBox>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger pennantLogger("com.corvane.client.cgo.fx.PennantCGO", __FILE__);

CGOFactory<PennantCGO> pennantFactory("cgo/fx/pennant");

// Links the mesh made in loadDependencies to the lookup in the controller; if the two differed,
// the quad would not be found or turned.
const char* const PENNANT_QUAD_NAME = "FXPennantQuad";
// 2^-52: a shorter way to the camera across the up axis has no direction.
const float PENNANT_EPSILON = 2.220446e-16f;

class PennantController : public FXNodeController {
public:
    PennantController(LevelScene* levelScene, const eng::Handle<SceneSpatial>& node,
                      const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                      const PennantCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, node, parent, attachment, definition, context), levelScene(levelScene),
          definition(definition) {
        // Stays null when the node has no such child; updateTime then only counts down the time to
        // live.
        if (node->getNode()) quad = node->getNode()->findChild(PENNANT_QUAD_NAME);
    }

    // A failed attach sets a zero time to live and still registers for updates, since updateTime
    // is where that time is handled.
    void deployCallback() override {
        if (!attachAndShowImpl()) setTimeToLive(0.0f);
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (countDownTimeToLive(dt, result)) return result;
        // For a scale of 0.75 the quad is raised by 0.375, half its side.
        if (!quad) return FXUpdateResult::Keep;
        // The square stands on the node's origin.
        quad->setTranslation(glm::vec3(0.0f, 0.5f * definition->scale, 0.0f));
        const eng::Handle<eng::Camera>& camera = levelScene->getCamera();
        float angle = 0.0f;
        // Without a camera, or when no angle can be found, the quad keeps its last rotation.
        if (camera && pennantAngle(m_node->getSpatial()->getWorldRotation(), camera->direction, angle))
            quad->setRotation(glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)));
        return FXUpdateResult::Keep;
    }

    const eng::Handle<eng::Spatial>& getQuad() const { return quad; }

private:
    // Not owned: the scene must outlive this controller, which asks it for the camera during
    // updates.
    LevelScene* levelScene;
    PennantCGOPtr definition;
    eng::Handle<eng::Spatial> quad;
};

} // namespace

bool pennantAngle(const glm::quat& r, const glm::vec3& viewDirection, float& angle) {
    const float x = r.x, y = r.y, z = r.z, w = r.w;
    // The second and third columns of the rotation matrix, written out; this holds for a unit
    // quaternion.
    const glm::vec3 up(2.0f * x * y - 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * w * x);
    glm::vec3 forward(2.0f * x * z + 2.0f * w * y, 2.0f * y * z - 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y);
    const glm::vec3 toCamera = -viewDirection;
    // Removes the part of the way to the camera that lies along the up axis. With no rotation and
    // a view direction of (-1, 0, 0) this gives (1, 0, 0), the cosine below is 0 and the angle a
    // quarter turn.
    const glm::vec3 across = glm::cross(up, glm::cross(toCamera, up));
    // Squared lengths are tested before normalizing, which would divide by zero for a vector
    // without length.
    if (glm::dot(across, across) < PENNANT_EPSILON || glm::dot(forward, forward) < PENNANT_EPSILON) return false;
    const glm::vec3 p = glm::normalize(across);
    forward = glm::normalize(forward);
    float d = glm::dot(forward, p);
    if (glm::cross(p, forward).y * up.y >= 0.0f) d = -d;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN.
    angle = std::acos(std::min(1.0f, std::max(-1.0f, d)));
    return true;
}

PennantCGO::PennantCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void PennantCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readFloat("scale", scale, scale);
}

void PennantCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    if (!bucket) return;
    eng::Handle<eng::Mesh> mesh(new eng::Mesh(PENNANT_QUAD_NAME));
    // The scale is built into the geometry here, so it must have been read before. The bound is
    // computed afterwards, from this mesh data.
    mesh->setMeshData(bucket->requestQuad(scale, scale, 0, 0));
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->updateModelBound();
    eng::Handle<eng::Node> node(new eng::Node);
    node->attachChild(mesh);
    prototype = node;
}

eng::Handle<FXController> PennantCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                               const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                               const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The node passed in is the parent to attach to; the pennant gets a separate scene node.
    eng::Handle<SceneSpatial> pennantNode(new SceneSpatial(levelScene, initializeSpatial()));
    return eng::Handle<FXController>(new PennantController(levelScene.get(), pennantNode, node, attachment,
                                                          PennantCGOPtr(this), context));
}

void PennantCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
    settings.alphaMode = 5;
}

} // namespace GameClient
