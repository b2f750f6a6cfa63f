/*
 * Runs a light's attenuation curve in two halves. The definition reads its fields through one
 * shared table and holds the pure curve in valuesAt; a controller built for each use owns the
 * clock and writes to the light. Once deployed, the controller sits on the manager's timed list,
 * and each update advances the clock, tests the start and the end, asks the definition for values
 * and stores them. The controller reads the definition through a handle at every update, so the
 * two share those fields rather than a copy.
 */
#include "cgo/fx/AttenuationCGO.h"

#include "cgo/fx/PointLightCGO.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Light>
#include <eng/Logger>

#include <glm/gtc/constants.hpp>

namespace GameClient {

namespace {

eng::Logger attenuationCGOLogger("com.corvane.client.cgo.fx.AttenuationFXController", __FILE__);

CGOFactory<AttenuationCGO> attenuationFactory("cgo/fx/attenuation");

// The table is built on the first call and reused by every definition after that; it holds member
// pointers, not values. A new field has to be added here or read will not fill it.
const FXFieldTable<AttenuationCGO>& attenuationFields() {
    static const FXFieldTable<AttenuationCGO> table = FXFieldTable<AttenuationCGO>()
                                                          .add("form", &AttenuationCGO::form, readFXForm)
                                                          .add("startTime", &AttenuationCGO::startTime)
                                                          .add("stopTime", &AttenuationCGO::stopTime)
                                                          .add("speed", &AttenuationCGO::speed)
                                                          .add("intensityMin", &AttenuationCGO::intensityMin)
                                                          .add("intensityMax", &AttenuationCGO::intensityMax)
                                                          .add("rangeMin", &AttenuationCGO::rangeMin)
                                                          .add("rangeMax", &AttenuationCGO::rangeMax);
    return table;
}

// Equal ends return the value untouched, so a constant intensity or range picks up no rounding
// from the two products.
float lerp(float from, float to, float x) { return from == to ? from : (1.0f - x) * from + x * to; }

class AttenuationFXController : public FXController {
public:
    // The time to live is fixed here from "stopTime", in real seconds, while the other fields are
    // read again at each update. A "stopTime" of 0 leaves the end to an outside withdraw.
    AttenuationFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<AttenuationCGO>& definition,
                            const eng::Handle<eng::Light>& light)
        : FXController(scene, definition->name,
                       definition->stopTime != 0.0f ? WithdrawType::createTime(definition->stopTime)
                                                    : WithdrawType::external()),
          definition(definition), light(light), t(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Only a time to live that was set runs out: these controllers are on the timed list for
        // their own per-frame work, with none when they end from outside.
        if (countDownTimeToLive(dt, result)) return result;
        const AttenuationCGO& d = *definition;
        // The start is measured on the scaled clock: with speed 2 and "startTime" 1 the light is
        // first touched after half a second.
        t += d.speed * dt;
        if (t < d.startTime) return FXUpdateResult::Keep;
        // Multiplying by speed turns the seconds of "stopTime" into scaled time. With speed 2 and
        // "stopTime" 3 the limit is 6, which the clock reaches after 3 seconds.
        if (d.stopTime != 0.0f && t > d.speed * d.stopTime) return FXUpdateResult::Withdraw;
        float intensity = 0.0f;
        float range = 0.0f;
        if (!d.valuesAt(t, intensity, range)) return FXUpdateResult::Keep;
        // Checked only once there are values to write, so a missing light throws neither before
        // "startTime" nor for a form without a curve.
        if (!light) throw eng::NullHandleException(__FILE__, __LINE__);
        // The light has no range of its own here; the range takes effect as a quadratic falloff
        // term.
        light->quadratic = quadraticAttenuationForRange(range);
        light->intensity = intensity;
        return FXUpdateResult::Keep;
    }

private:
    eng::Handle<AttenuationCGO> definition;
    eng::Handle<eng::Light> light;
    // The scaled clock.
    float t;
};

} // namespace

void AttenuationCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    attenuationFields().read(capsule, *this);
}

bool AttenuationCGO::valuesAt(float t, float& intensity, float& range) const {
    if (form == FXForm::Linear) {
        // A change that begins and ends at once is at its end values.
        const float x = stopTime == startTime ? 1.0f : (t - startTime) / (stopTime - startTime);
        // With "startTime" 1, "stopTime" 3 and a range from 2 to 10, t = 2 gives x = 0.5 and a
        // range of 6.
        range = lerp(rangeMin, rangeMax, x);
        intensity = lerp(intensityMin, intensityMax, x);
        return true;
    }
    if (form == FXForm::Sin) {
        // One full swing per unit of the scaled clock, moved from -1..1 to 0..1: t = 0.25 gives
        // the maximum, t = 0.75 the minimum. The start time does not shift the phase.
        const float g = (fastSin(glm::two_pi<float>() * t) + 1.0f) * 0.5f;
        range = (rangeMax - rangeMin) * g + rangeMin;
        intensity = (intensityMax - intensityMin) * g + intensityMin;
        return true;
    }
    return false;
}

eng::Handle<FXController> AttenuationCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                    const eng::Handle<FXContext>&) {
    // A missing node and a node that is no light both end up as an empty handle, which the
    // controller accepts.
    const eng::Handle<eng::Light> light =
        node ? eng::dynamicHandleCast<eng::Light>(node->getSpatial()) : eng::Handle<eng::Light>();
    return eng::Handle<FXController>(
        new AttenuationFXController(levelScene, eng::Handle<AttenuationCGO>(this), light));
}

} // namespace GameClient
