/*
 * Turns a scene node by a start angle and then optionally spins it, one controller per use. The
 * definition is filled from Lua through a field table, and its build step draws the start angle
 * and hands it to the controller. Deploying registers the controller for timed updates and runs
 * one step at once; later updates go through the same step, which applies the start turn, waits
 * for the start time, may redraw the axis and then applies the spin. The elapsed clock is the
 * shared state that ties these together: exactly zero means the start turn is still due.
 */
#include "cgo/fx/OrientationCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger orientationCGOLogger("com.corvane.client.cgo.fx.OrientationCGO", __FILE__);

CGOFactory<OrientationCGO> orientationFactory("cgo/fx/orientation");

void readAxis(LuaInputCapsule& capsule, OrientationCGO& definition) {
    capsule.getState().getVec3("startRotationAxis", definition.startRotationAxis);
}

const FXFieldTable<OrientationCGO>& orientationFields() {
    // Built on the first call and shared by all later reads. The start axis goes in as a function
    // because it is fetched through the capsule's Lua state instead of by member pointer.
    static const FXFieldTable<OrientationCGO> table =
        FXFieldTable<OrientationCGO>()
            .add("startRotationRandom", &OrientationCGO::startRotationRandom)
            .add("startRotation", &OrientationCGO::startRotation)
            .add("startRotationRange", &OrientationCGO::startRotationRange)
            .add([](LuaInputCapsule& capsule, OrientationCGO& d) { readAxis(capsule, d); })
            .add("rate", &OrientationCGO::rate)
            .add("rateAcceleration", &OrientationCGO::rateAcceleration)
            .add("startTime", &OrientationCGO::startTime)
            .add("samplePeriod", &OrientationCGO::samplePeriod)
            .add("randomAxisPeriod", &OrientationCGO::randomAxisPeriod)
            .add("stopTime", &OrientationCGO::stopTime);
    return table;
}

// Degrees to the half angle of a quaternion.
const float HALF_RADIANS_PER_DEGREE = 6.2831855f / 360.0f * 0.5f;
// A frame of no time still moves the clock.
const float MIN_STEP = 0.00001f;

// Builds the quaternion from the half angle, w first as glm's constructor takes it. For 90 degrees
// h is about 0.785, so w and the length of v are both about 0.707. The axis must have unit length,
// or the result is not a unit quaternion.
glm::quat turn(const glm::vec3& axis, float degrees) {
    const float h = degrees * HALF_RADIANS_PER_DEGREE;
    const glm::vec3 v = axis * std::sin(h);
    return glm::quat(std::cos(h), v.x, v.y, v.z);
}

// The start angle is fixed at construction, so a repeated deploy reuses the same angle. The axis
// timer starts at a full period, so a random axis is due as soon as the spin begins and not one
// period later.
class OrientationCGOController : public FXKindController<FXController> {
public:
    OrientationCGOController(const eng::Handle<LevelScene>& scene, const eng::Handle<OrientationCGO>& definition,
                             const eng::Handle<SceneSpatial>& node, float startAngle)
        : FXKindController<FXController>(scene, definition->name, withdrawTypeOf(*definition)), node(node),
          definition(definition), elapsed(0.0f), axisTimer(definition->randomAxisPeriod), sampled(0.0f),
          startAngle(startAngle), currentRate(definition->rate), axis(definition->startRotationAxis) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        currentRate = definition->rate;
        elapsed = 0.0f;
        // Without a manager no timed updates are requested, but the start turn below is still
        // applied.
        if (getManager()) getManager()->addTimed(this);
        step(0.0f);
    }

    // A second deploy applies the start rotation again at the next step.
    void resetCallback() override {
        currentRate = definition->rate;
        elapsed = 0.0f;
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // The lifetime is checked first, so the update that ends it adds no further turn.
        if (timeToLiveEnded(dt, result)) return result;
        step(dt);
        return FXUpdateResult::Keep;
    }

private:
    // A spin without a stop time lasts until withdrawn; anything else ends after "stopTime".
    static eng::Handle<WithdrawType> withdrawTypeOf(const OrientationCGO& definition) {
        if ((definition.rate != 0.0f || definition.rateAcceleration != 0.0f) && definition.getStopTime() == 0.0f)
            return WithdrawType::external();
        return WithdrawType::createTime(definition.getStopTime());
    }

    void step(float dt) {
        if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
        const float d = std::max(dt, MIN_STEP);
        // Multiplying on the right turns the node in its own frame, while the spin below
        // multiplies on the left and turns it in the parent's frame. The clock then grows by at
        // least the minimum step, so this runs once per deploy.
        if (elapsed == 0.0f) setOrientation(orientation() * turn(axis, startAngle));
        elapsed += d;
        // While waiting, neither the axis timer nor the sample time nor the acceleration advances.
        if (elapsed < definition->startTime) return;
        axisTimer += d;
        if (definition->randomAxisPeriod > 0.0f && axisTimer > definition->randomAxisPeriod) {
            const float x = static_cast<float>(2.0 * FXRandom::unit64() - 1.0);
            const float y = static_cast<float>(2.0 * FXRandom::unit64() - 1.0);
            const float z = static_cast<float>(2.0 * FXRandom::unit64() - 1.0);
            axis = glm::vec3(x, y, z);
            // A zero vector cannot be normalized, so the vertical axis takes its place.
            if (axis == glm::vec3(0.0f)) axis = glm::vec3(0.0f, 1.0f, 0.0f);
            axis = glm::normalize(axis);
            axisTimer = 0.0f;
        }
        sampled += d;
        currentRate += definition->rateAcceleration * d;
        if (sampled < definition->samplePeriod) return;
        // The whole sampled time is turned at the rate reached by now. With rate 90, no
        // acceleration, a sample period of 0.1 and frames of 0.04, nothing happens at 0.04 and
        // 0.08, and at 0.12 the turn is -10.8 degrees.
        const float angle = -(sampled * currentRate);
        if (std::fabs(angle) > 2.220446e-16f) setOrientation(turn(axis, angle) * orientation());
        sampled = 0.0f;
    }

    glm::quat orientation() const { return node->getSpatial()->getRotation(); }
    void setOrientation(const glm::quat& rotation) { node->setOrientation(rotation); }

    eng::Handle<SceneSpatial> node;
    eng::Handle<OrientationCGO> definition;
    float elapsed;
    float axisTimer;
    float sampled;
    float startAngle;
    float currentRate;
    glm::vec3 axis;
};

} // namespace

void OrientationCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    orientationFields().read(capsule, *this);
}

eng::Handle<FXController> OrientationCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                    const eng::Handle<FXContext>&) {
    // One draw serves both cases. With startRotation 30, startRotationRange 10 and u = 0.75, the
    // fixed case gives 0.5 * 10 - 30 = -25 degrees.
    const double u = FXRandom::unit64();
    const double angle = startRotationRandom ? u * 360.0
                                             : (2.0 * u - 1.0) * static_cast<double>(startRotationRange) -
                                                   static_cast<double>(startRotation);
    return eng::Handle<FXController>(new OrientationCGOController(levelScene, eng::Handle<OrientationCGO>(this), node,
                                                                  static_cast<float>(angle)));
}

} // namespace GameClient
