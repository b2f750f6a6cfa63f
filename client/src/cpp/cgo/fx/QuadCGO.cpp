/*
 * Builds textured quads and keeps them visible when the camera looks along their plane.
 * loadDependencies() bakes the scales and orientation from read() into a prototype mesh, so it
 * must follow read(). buildImpl() wraps a spatial from initializeSpatial() in a scene node and
 * gives it to a controller that attaches it, fades it in and, if the definition asks for it, joins
 * the timed list. From then on each update restores the quad's own rotation, measures how it faces
 * the camera and tilts it when needed. The render settings helper is static because rays use it
 * too.
 */
#include "cgo/fx/QuadCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/TileProjection.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/BoundingBox>
#include <eng/Camera>
#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger quadCGOLogger("com.corvane.client.cgo.fx.QuadCGO", __FILE__);

CGOFactory<QuadCGO> quadFactory("cgo/fx/quad");

// Below this cosine between the quad's normal and the way to the camera the quad is too thin to
// see and gets tilted.
const float MIN_FACING = 0.15f;

// A static FX (level decoration) draws before the dynamic FX of its bucket.
class TweakSortHint : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        // Meshes without a material or current technique are passed over, since there is no sort
        // hint to lower. A hint of 5 becomes -9995, ahead of dynamic FX with hints near zero.
        const eng::Handle<eng::Material>& material = mesh->getMaterial();
        if (material && material->currentTechnique) material->currentTechnique->renderSettings->sortHint -= 10000;
    }
};

class QuadFXController : public FXNodeController {
public:
    QuadFXController(const MaterialCGOPtr& material, const eng::Handle<SceneSpatial>& node,
                     const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                     const QuadCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, node, parent, attachment, definition, context), material(material),
          savedRotation(1.0f, 0.0f, 0.0f, 0.0f), definition(definition), skipNextUpdate(true), rotationSaved(false) {}

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Only a time to live that was set runs out: these controllers are on the timed list for
        // their own per-frame work, with none when they end from outside.
        if (countDownTimeToLive(dt, result)) return result;
        if (!definition->reorientOutOfCameraPlane) return FXUpdateResult::Keep;
        if (skipNextUpdate) {
            // The first frame only lets the node's world transform settle.
            skipNextUpdate = false;
            return FXUpdateResult::Keep;
        }
        eng::Spatial& spatial = *m_node->getSpatial();
        // Taken once, after the settling frame, and then the base of each later update. A rotation
        // that other code gives the spatial afterwards is overwritten by this one on the next
        // update.
        if (!rotationSaved) {
            savedRotation = spatial.getRotation();
            rotationSaved = true;
        }
        // The last frame's tilt is undone before measuring; otherwise tilts would add up from
        // frame to frame. The world transform must be refreshed too, as the normal and the
        // position below are read from it.
        spatial.setRotation(savedRotation);
        spatial.updateWorldTransform(false);
        const eng::Handle<eng::Camera>& camera = m_node->getLevelScene()->getCamera();
        if (!camera) return FXUpdateResult::Keep;
        const glm::vec3 toCamera = glm::normalize(camera->location - spatial.getWorldTranslation());
        const glm::vec3 normal = spatial.getWorldRotation() * QuadCGO::normalAxis(definition->orient);
        const float angle = quadTiltAngle(normal, toCamera);
        // Zero means no tilt is needed. The quad already has its own rotation back, so nothing is
        // left to do.
        if (angle == 0.0f) return FXUpdateResult::Keep;
        // The axis in the node's own frame, so that the tilt is applied before its own rotation.
        eng::EngTransform frame;
        frame.rotation = spatial.getWorldRotation();
        // Only frame's rotation is set from the quad, so this turns the world axis into the quad's
        // local one. The cross product is not normalized: a tilt happens only while the cosine is
        // below 0.15, where its length lies between about 0.989 and 1, near enough to a unit axis
        // for the quaternion.
        const glm::vec3 axis = frame.inverseTransformPoint(glm::cross(toCamera, normal));
        const float half = angle * 0.5f;
        const glm::vec3 v = axis * std::sin(half);
        const glm::quat tilt(std::cos(half), v.x, v.y, v.z);
        spatial.setRotation(savedRotation * tilt);
        spatial.updateWorldTransform(false);
        return FXUpdateResult::Keep;
    }

protected:
    // Replaces the base's: the node's own keyframe FX are not deployed here.
    bool attachAndShowImpl() override {
        if (!m_attached) {
            // On failure nothing is shown and the caller gets false; the fade, the keyframe and
            // the timed list are reached only by an attached quad.
            const eng::Handle<SpatialFXController> self(this);
            if (!m_attachment.attach(m_anchor, m_node, m_context, self)) {
                ENG_LOG_WARN(quadCGOLogger, "cannot attach `%s'", this);
                return false;
            }
        }
        m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        if (material && !material->ignoresProjection()) applyTileProjection(m_node, material);
        // A quad that never reorients has no per-frame work in updateTime(), so it is not put on
        // the timed list here.
        if (definition->reorientOutOfCameraPlane && getManager()) getManager()->addTimed(this);
        return true;
    }

private:
    MaterialCGOPtr material;
    glm::quat savedRotation;
    QuadCGOPtr definition;
    bool skipNextUpdate;
    bool rotationSaved;
};

} // namespace

// Set in the constructor, before read() can bring in the definition's own depth style.
QuadCGO::QuadCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void QuadCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readFloat("scaleX", scaleX, scaleX);
    capsule.readFloat("scaleZ", scaleZ, scaleZ);
    std::string orientName;
    // Parsed only when the field is present; otherwise the orientation stays YZ, whose normal is
    // the x axis.
    if (capsule.readString("orient", orientName)) orient = eng::Quad::parseOrientation(orientName);
    capsule.readBool("offsetBase", offsetBase);
    capsule.readBool("reorientOutOfCameraPlane", reorientOutOfCameraPlane);
}

void QuadCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    eng::Handle<eng::Mesh> mesh(new eng::Mesh("FXQuad"));
    // The geometry has to be in place before updateModelBound(), which fits the box to it.
    mesh->setMeshData(bucket->requestQuad(scaleX, scaleZ, static_cast<int32_t>(orient), offsetBase ? 1 : 0));
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->updateModelBound();
    prototype = mesh;
}

// A plane and its reversed forms share one axis, so the result tells the plane and not which side
// is the front. Culling is off for quads, so both sides are drawn. The YZ family falls to the
// default, x.
glm::vec3 QuadCGO::normalAxis(eng::QuadOrientation orientation) {
    switch (orientation) {
    case eng::QuadOrientation::XY:
    case eng::QuadOrientation::XY_Rev:
    case eng::QuadOrientation::YX:
    case eng::QuadOrientation::YX_Rev: return glm::vec3(0.0f, 0.0f, 1.0f);
    case eng::QuadOrientation::XZ:
    case eng::QuadOrientation::XZ_Rev:
    case eng::QuadOrientation::ZX:
    case eng::QuadOrientation::ZX_Rev: return glm::vec3(0.0f, 1.0f, 0.0f);
    default: return glm::vec3(1.0f, 0.0f, 0.0f);
    }
}

// The dot product is the sine of the camera's height above the quad's plane. For 0.05 the missing
// part is 0.10, so the result is -asin(0.10), about -0.1 radians; turning by that about toCamera x
// normal brings the normal towards the camera and the cosine to about 0.15. At exactly 0 the sign
// is 0, and so is the angle.
float quadTiltAngle(const glm::vec3& normal, const glm::vec3& toCamera) {
    const float d = glm::dot(normal, toCamera);
    if (std::fabs(d) >= MIN_FACING) return 0.0f;
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    return -std::asin(sign * (MIN_FACING - d));
}

eng::Handle<FXController> QuadCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                             const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                             const eng::Handle<FXContext>& context) {
    // A controller registers with the level's manager as it is made: no parent, no controller.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    eng::Handle<SceneSpatial> quadNode(new SceneSpatial(levelScene, spatial));
    // The context may be null, in which case the FX counts as dynamic and its sort hints stay as
    // they are.
    if (context && context->isStatic()) {
        TweakSortHint tweak;
        spatial->acceptVisitor(tweak, true);
    }
    return eng::Handle<FXController>(
        new QuadFXController(material, quadNode, node, attachment, QuadCGOPtr(this), context));
}

void QuadCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) {
    adjustQuadSettings(settings, spatial);
}

void QuadCGO::adjustQuadSettings(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) {
    // Without culling a quad seen from behind still draws.
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
    SpatialUtil::GatherMeshes meshes;
    spatial->acceptVisitor(meshes, true);
    bool additive = false;
    // The first mesh found decides for the whole spatial. With no mesh, material or technique the
    // quad counts as not additive and gets 2.
    if (!meshes.meshes.empty()) {
        const eng::Handle<eng::Material>& first = meshes.meshes.front()->getMaterial();
        additive = first && first->currentTechnique &&
                   first->currentTechnique->renderSettings->destinationRGB == eng::BlendDestinationFactor::One;
    }
    settings.alphaMode = additive ? 6 : 2;
}

} // namespace GameClient
