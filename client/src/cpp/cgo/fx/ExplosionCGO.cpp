/*
 * Takes the meshes of the parent's model and gives each its own controller, all gathered under one
 * composite. When a piece is deployed it attaches itself, draws its direction, speed and gravity
 * at random and joins the manager's timed list. From then on each update computes its place from
 * the launch values and the elapsed time, until its time to live ends or the last draw found it
 * out of view.
 */
#include "cgo/fx/ExplosionCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/CompositeFXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Camera>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/SceneHints>
#include <eng/Spatial>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger explosionCGOLogger("com.corvane.client.cgo.fx.ExplosionCGO", __FILE__);

CGOFactory<ExplosionCGO> explosionCGOFactory("cgo/fx/explosion");

// Up to 9 degrees of spread each way for a piece thrown at the camera.
const float CAMERA_SPREAD = 0.15707964f;

const FXFieldTable<ExplosionCGO>& explosionFields() {
    static const FXFieldTable<ExplosionCGO> table =
        FXFieldTable<ExplosionCGO>()
            .add("speed", &ExplosionCGO::speed)
            .add("gravity", &ExplosionCGO::gravity)
            .add("maxAngleFromNormal", &ExplosionCGO::maxAngleFromNormal)
            .add("probabilityOfCameraHit", &ExplosionCGO::probabilityOfCameraHit);
    return table;
}

// Narrowing to float can round the highest draws up to exactly 1, so both ends of the range can
// occur.
float roll() { return static_cast<float>(FXRandom::unit64()); }

// True when the last draw left the spatial out: it or an ancestor was outside the view, or is
// never drawn.
bool wasCulled(const eng::Spatial& spatial) {
    // A spatial under a hidden ancestor may not have been tested against the view, so the cull
    // hints up to the root are checked as well.
    if (spatial.effectiveFrustumIntersect() == eng::FrustumIntersect::Outside) return true;
    for (const eng::Spatial* s = &spatial; s; s = s->getParent())
        if (s->getSceneHints()->cullHint == eng::CullHint::Always) return true;
    return false;
}

// One mesh of the exploding model, flying on its own ballistic path until it leaves the view.
class ExplosionController : public FXKindController<FXNodeController> {
public:
    ExplosionController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& piece,
                        const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                        const ExplosionCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXKindController<FXNodeController>(definition->name, piece, parent, attachment, FXNodeCGOPtr(definition),
                                             context),
          m_levelScene(levelScene), m_parent(parent), m_explosion(definition) {}

    void deployCallback() override {
        ENG_LOG_DEBUG(explosionCGOLogger, "deploy explosion CGO");
        // After a failed attach the launch values are still set, but the first update ends the
        // piece before it moves.
        if (!attachAndShowImpl()) setTimeToLive(0.0f);
        m_start = m_parent->getSpatial()->getWorldTranslation();
        const ExplosionCGO& d = *m_explosion;
        float azimuth = 0.0f;
        float elevation = 0.0f;
        // One draw picks the branch, then the camera branch takes two more and the other takes
        // four. A scripted generator depends on this number and order. With a probability of 0.1
        // about one piece in ten flies at the camera.
        const float r = roll();
        if (r <= d.probabilityOfCameraHit) {
            const glm::vec3 camera = m_levelScene->getCamera()->location;
            const float dx = camera.x - m_start.x;
            const float dz = camera.z - m_start.z;
            const float r1 = roll();
            const float r2 = roll();
            // The angle is measured from +z towards +x, matching the sine for x and cosine for z
            // in the velocity below.
            azimuth = std::atan2(dx, dz) + (1.0f - 2.0f * r1) * CAMERA_SPREAD;
            elevation = std::atan2(camera.y - m_start.y, std::sqrt(dx * dx + dz * dz)) + (1.0f - 2.0f * r2) * CAMERA_SPREAD;
            // Gravity is subtracted in updateTime, so a negative value bends the path slightly
            // upwards.
            m_gravity = -2.0f;
            // Speed grows with distance, so the piece reaches the camera after about 0.2 of time
            // however far away it is: 10 units away gives a speed of 50.
            m_speed = 5.0f * glm::length(camera - m_start);
        } else {
            const float r1 = roll();
            const float r2 = roll();
            const float r3 = roll();
            const float r4 = roll();
            azimuth = r1 * eng::TWO_PI;
            // Tilts down from straight up by a share of the maximum angle: with 45 degrees and a
            // draw of 0.5 the tilt is 22.5, leaving an elevation of 67.5 degrees.
            elevation = eng::PI / 2.0f - r2 * d.maxAngleFromNormal * eng::TWO_PI / 360.0f;
            // The start moves off the model a little; x and z take cosine and sine of the azimuth
            // the other way round from the velocity.
            m_start.x += 0.2f * fastCos(elevation) * fastCos(azimuth);
            m_start.y += 0.2f * fastSin(elevation);
            m_start.z += 0.2f * fastCos(elevation) * fastSin(azimuth);
            // Spreads the speed from half to one and a half times the field: 5 gives 2.5 to 7.5.
            // Gravity below varies by a tenth either way: 10 gives 9 to 11.
            m_speed = d.speed * (r3 + 0.5f);
            m_gravity = d.gravity * (r4 * 0.2f + 0.9f);
        }
        const float horizontal = m_speed * fastCos(elevation);
        m_velocity = glm::vec3(horizontal * fastSin(azimuth), m_speed * fastSin(elevation), horizontal * fastCos(azimuth));
        m_position = m_start;
        m_node->setPosition(m_start);
        // Comes last, once the launch values that updateTime reads are complete.
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // Tested before the move, since the culling result belongs to the position that was last
        // drawn.
        if (wasCulled(*m_node->getSpatial())) return FXUpdateResult::Withdraw;
        // Positions come from the total time and not from the previous position, so frame length
        // does not change the path. With an upward velocity of 5 and gravity 10, the piece is back
        // at its starting height at 0.5.
        m_time += dt;
        // No one half on the gravity term: the pieces fall as the game has always thrown them.
        m_position = glm::vec3(m_start.x + m_velocity.x * m_time,
                               m_start.y + m_velocity.y * m_time - m_gravity * m_time * m_time,
                               m_start.z + m_velocity.z * m_time);
        m_node->setPosition(m_position);
        return FXUpdateResult::Keep;
    }

    // Ends the piece at its next update.
    void expire() { setTimeToLive(0.0f); }

private:
    eng::Handle<LevelScene> m_levelScene;
    eng::Handle<SceneSpatial> m_parent;
    ExplosionCGOPtr m_explosion;
    // Origin of the path, fixed at deployment; later movement of the parent does not affect it.
    glm::vec3 m_start = glm::vec3(0.0f);
    glm::vec3 m_position = glm::vec3(0.0f);
    glm::vec3 m_velocity = glm::vec3(0.0f);
    float m_gravity = 0.0f;
    float m_speed = 0.0f;
    float m_time = 0.0f;
};

} // namespace

ExplosionCGO::ExplosionCGO() { withdrawType = WithdrawType::self(); }

void ExplosionCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    explosionFields().read(capsule, *this);
}

eng::Handle<FXController> ExplosionCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                  const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                  const eng::Handle<FXContext>& context) {
    ENG_LOG_DEBUG(explosionCGOLogger, "building explosion CGO");
    if (!node || !node->getSpatial()) throw eng::NullHandleException(__FILE__, __LINE__);
    // The composite gets an empty definition handle because this definition is not a composite
    // one.
    eng::Handle<CompositeFXController> composite(
        new CompositeFXController(levelScene, node, name, eng::Handle<CompositeFXCGO>(), WithdrawType::self(), 0.0f));
    SpatialUtil::GatherMeshes meshes;
    node->getSpatial()->acceptVisitor(meshes, true);
    // The meshes are collected before any piece is made. Each piece wraps the model's own mesh,
    // not a copy; a model without meshes yields a composite without children.
    for (const eng::Handle<eng::Mesh>& mesh : meshes.meshes) {
        eng::Handle<SceneSpatial> piece(new SceneSpatial(levelScene, eng::Handle<eng::Spatial>(mesh.get())));
        composite->addChild(eng::Handle<FXController>(new ExplosionController(
                                levelScene, piece, node, AttachmentType::WORLD, ExplosionCGOPtr(this), context)),
                            false);
    }
    return composite;
}

} // namespace GameClient
