/*
 * Builds a beam: a quad that stands along its local y axis, turns about that axis to face the
 * camera each frame and can be cut short by beings in its way. read() must come before
 * loadDependencies(), which bakes width and length into the prototype quad. buildImpl() gives an
 * obstructable beam geometry of its own and creates the controller. That controller turns the quad
 * through rayFacingAngle() and, about four times a second, asks its RayObstruction for the length
 * to show.
 */
#include "cgo/fx/RayCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/QuadCGO.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/BoundingBox>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/SceneHints>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace GameClient {

namespace {

eng::Logger rayCGOLogger("com.corvane.client.cgo.fx.RayCGO", __FILE__);

CGOFactory<RayCGO> rayFactory("cgo/fx/ray");

// Ties each Lua field name to its member. read() goes through this table, so a further field of
// this kind needs only another add(). It is built once, on first use.
const FXFieldTable<RayCGO>& rayFields() {
    static const FXFieldTable<RayCGO> table = FXFieldTable<RayCGO>()
                                                  .add("length", &RayCGO::length)
                                                  .add("width", &RayCGO::width)
                                                  .add("canBeObstructed", &RayCGO::canBeObstructed);
    return table;
}

// The cylinder stands on the being's origin: its centre is this far up.
const float VOLUME_CENTRE_HEIGHT = 1.25f;
// Seconds of deployed time between two obstruction tests.
const float TEST_PERIOD = 0.25f;

// The cylinder's radius and half height.
const float VOLUME_RADIUS = 0.5f;
// This and the radius must agree with the cylinder built in RayObstruction, radius 0.5 and height
// 2.5, or contains() and the pick would judge different shapes. Being equal to the centre height,
// it puts the cylinder's foot at the being's origin.
const float VOLUME_HALF_HEIGHT = 1.25f;

// Tests an upright cylinder: the distance in x and z against the radius, then the height against
// the half height. A point exactly 0.5 out to the side is outside; one exactly 1.25 above the
// centre is still inside.
bool contains(const glm::vec3& centre, const glm::vec3& point) {
    const float dx = point.x - centre.x;
    const float dz = point.z - centre.z;
    return dx * dx + dz * dz < VOLUME_RADIUS * VOLUME_RADIUS && std::fabs(point.y - centre.y) <= VOLUME_HALF_HEIGHT;
}

class RayFXController : public FXKindController<FXNodeController> {
public:
    RayFXController(LevelScene* scene, const eng::Handle<SceneSpatial>& node, const eng::Handle<SceneSpatial>& parent,
                    const AttachmentType& attachment, const RayCGOPtr& definition,
                    const eng::Handle<FXContext>& context)
        : FXKindController<FXNodeController>(definition->name, node, parent, attachment, definition, context),
          scene(scene), definition(definition), quad(eng::dynamicHandleCast<eng::Quad>(node->getSpatial())),
          elapsed(0.0f), nextTest(0.0f), currentLength(definition->length) {
        // Present only for beams that can be cut short; updateTime() uses the pointer itself as
        // the flag.
        if (definition->canBeObstructed) obstruction.reset(new RayObstruction);
    }

    void deployCallback() override {
        // A failed attachment sets the time to live to zero instead of returning, and the
        // controller still joins the timed list, because updateTime() is where that time is
        // checked.
        if (!attachAndShowImpl()) setTimeToLive(0.0f);
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // The cast in the constructor gives null when the spatial is not a quad. Such a beam is
        // neither turned nor tested, but its time to live still counts.
        if (!quad) return FXUpdateResult::Keep;
        face();
        if (obstruction) {
            elapsed += dt;
            // nextTest starts at 0, so the first update with a positive dt tests at once. With
            // frames of 0.1 seconds that is at 0.1, the next test falls due after 0.35 and runs at
            // 0.4.
            if (elapsed > nextTest) {
                nextTest = elapsed + TEST_PERIOD;
                testObstruction();
            }
        }
        return FXUpdateResult::Keep;
    }

private:
    void face() {
        const eng::Handle<eng::Camera>& camera = scene->getCamera();
        if (!camera) throw eng::NullHandleException(__FILE__, __LINE__);
        // A quad that hangs nowhere turns against the world's axes.
        const eng::Node* parent = quad->getParent();
        const glm::quat parentRotation = parent ? parent->getWorldRotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        const float angle = rayFacingAngle(parentRotation, camera->direction);
        // Turns about the beam's own y axis only, so the direction of the beam, which
        // testObstruction() reads, does not change.
        quad->setRotation(glm::quat_cast(eng::Matrix3::fromAngles(0.0f, angle, 0.0f)));
    }

    void testObstruction() {
        eng::SceneHints& hints = *quad->getSceneHints();
        // The engine's hint byte after the sort value is held at 1 for the length of the test.
        hints.collidable = true;
        const eng::Spatial& spatial = *m_node->getSpatial();
        const eng::Ray ray(spatial.getWorldTranslation(),
                           glm::normalize(spatial.getWorldRotation() * glm::vec3(0.0f, 1.0f, 0.0f)));
        // Asks with the full length from the definition, not the current one, so the beam grows
        // back once the being has left its path.
        const float length = obstruction->test(*scene, ray, definition->length);
        // An exact comparison is enough: with nothing in the way test() returns the given length
        // unchanged, so the geometry is rewritten only on a real change.
        if (length != currentLength) {
            currentLength = length;
            quad->resize(definition->width, currentLength);
            quad->updateModelBound();
        }
        hints.collidable = false;
    }

    // A plain pointer, not a handle: the controller does not keep the scene alive, so the scene
    // must outlive it.
    LevelScene* scene;
    RayCGOPtr definition;
    eng::Handle<eng::Quad> quad;
    float elapsed;
    float nextTest;
    float currentLength;
    std::unique_ptr<RayObstruction> obstruction;
};

} // namespace

// Uses the camera's viewing direction, not its position. With an unturned parent and a camera
// looking along -x, the way to the camera is +x; its cosine with z is 0 and the cross product's y
// is -1, so the result is a quarter turn, which brings z round to +x. For a camera looking along
// +x the result is also a quarter turn and the quad shows its back, which draws because culling is
// off.
float rayFacingAngle(const glm::quat& parentRotation, const glm::vec3& viewDirection) {
    const glm::vec3 y = parentRotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 z = glm::normalize(parentRotation * glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::vec3 toCamera = -viewDirection;
    // The way to the camera without its part along the beam.
    const glm::vec3 across = glm::cross(y, glm::cross(toCamera, y));
    const float lengthAcross = glm::length(across);
    // Looking straight along the beam: any turn shows it edge-on as much as any other.
    if (!(lengthAcross > 0.0f)) return 0.0f;
    const glm::vec3 f = across / lengthAcross;
    const float d = glm::dot(f, z);
    return glm::cross(f, z).y * y.y < 0.0f ? clampedAcos(d) : clampedAcos(-d);
}

// Each obstructable beam owns a volume, since test() moves it from being to being.
RayObstruction::RayObstruction() : volume(new eng::Cylinder("collision volume", 4, 10, 0.5f, 2.5f, false, true)) {
    // Its axis is z; a quarter turn about x stands it up.
    const float half = 0.70710677f;
    volume->setRotation(glm::quat(half, half, 0.0f, 0.0f));
    volume->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    volume->updateModelBound();
    volume->updateGeometricState(0.0f, true);
}

float RayObstruction::test(LevelScene& scene, const eng::Ray& ray, float length) {
    // Infinity stands for no hit so far.
    float nearest = std::numeric_limits<float>::infinity();
    eng::PickResults results;
    glm::vec3 hitPoint(0.0f);
    const eng::Handle<eng::Spatial> target(volume.get());
    const eng::Handle<eng::Node>* roots[] = {&scene.getMonsterNodeRoot(), &scene.getCharacterNodeRoot()};
    for (const eng::Handle<eng::Node>* root : roots) {
        if (!*root) continue;
        for (const eng::Handle<eng::Spatial>& being : (*root)->getChildren()) {
            const glm::vec3 centre = being->getWorldTranslation() + glm::vec3(0.0f, VOLUME_CENTRE_HEIGHT, 0.0f);
            // A beam that starts inside a being (its own caster) is not in that being's way; the
            // pick is two-sided and would cut it at once.
            if (contains(centre, ray.origin)) continue;
            volume->setTranslation(centre);
            // The transform goes first, because the world bound is computed from it; the pick
            // needs both at the being's place.
            volume->updateWorldTransform(false);
            volume->updateWorldBound(false);
            // The distance runs to the being's centre, not to the hit point, so the beam ends
            // inside the body and not at its surface. The ray itself has no end: for a being 6
            // away, a beam of 10 is cut to 6, while one of 4 keeps its 4 through the final
            // minimum.
            if (scene.pickInto(target, ray, glm::vec3(0.0f), results, hitPoint))
                nearest = std::min(nearest, glm::distance(centre, ray.origin));
            // Emptied after each being so that one being's hits do not count for the next.
            results.clear();
        }
    }
    return std::isfinite(nearest) ? std::min(nearest, length) : length;
}

RayCGO::RayCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void RayCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    rayFields().read(capsule, *this);
}

void RayCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    eng::Handle<eng::Quad> quad(new eng::Quad("RayFXQuad", width, length, eng::QuadOrientation::XY, true));
    quad->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    quad->updateModelBound();
    prototype = quad;
}

eng::Handle<FXController> RayCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                            const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                            const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    // The copy shares the prototype's geometry; a beam that is cut short moves its own corners.
    if (canBeObstructed) {
        // Only obstructable beams are ever resized, so the others can go on sharing the
        // prototype's geometry.
        if (eng::Quad* quad = dynamic_cast<eng::Quad*>(spatial.get()))
            quad->setMeshData(eng::Quad::createMeshData(width, length, eng::QuadOrientation::XY, true));
    }
    eng::Handle<SceneSpatial> rayNode(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(
        new RayFXController(levelScene.get(), rayNode, node, attachment, RayCGOPtr(this), context));
}

void RayCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) {
    // Rays take the quad's settings, above all the disabled culling, since rayFacingAngle() may
    // turn either side to the camera.
    QuadCGO::adjustQuadSettings(settings, spatial);
}

} // namespace GameClient
