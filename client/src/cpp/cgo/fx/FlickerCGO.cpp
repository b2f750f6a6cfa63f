/*
 * Turns a definition read from Lua into a controller that rewrites the alpha of one scene node
 * while it is deployed. read() fills the definition through a field table, and buildImpl() hands
 * the definition and the node to a new controller. Deploying puts that controller on the manager's
 * timed list, and each update turns a phase or a random number into a weight between the two
 * alphas. The controller reads the definition on every update, so a changed field shows in
 * flickers that already run.
 */
#include "cgo/fx/FlickerCGO.h"

#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

#include <cmath>

namespace GameClient {

namespace {

CGOFactory<FlickerCGO> flickerCGOFactory("cgo/fx/flicker");

const FXFieldTable<FlickerCGO>& flickerFields() {
    static const FXFieldTable<FlickerCGO> table = FXFieldTable<FlickerCGO>()
                                                      .add("minAlpha", &FlickerCGO::minAlpha)
                                                      .add("maxAlpha", &FlickerCGO::maxAlpha)
                                                      .add("period", &FlickerCGO::period)
                                                      .add("form", &FlickerCGO::form, readFXForm)
                                                      .add("speed", &FlickerCGO::speed);
    return table;
}

// Pulses the target's alpha every frame (the periodic forms) or picks a new one every period
// ("Linear"); the target is opaque again once the flicker is withdrawn.
class FlickerController : public FXKindController<FXController> {
public:
    FlickerController(const eng::Handle<LevelScene>& scene, const FlickerCGOPtr& definition,
                      const eng::Handle<SceneSpatial>& target)
        : FXKindController<FXController>(scene, definition->name, definition->withdrawType), m_definition(definition),
          m_target(target) {}

    eng::Handle<FXCGO> getCGO() const override { return m_definition; }

    void deployCallback() override {
        m_phase = 0.0f;
        if (getManager()) getManager()->addTimed(this);
    }

    // The first two arguments match those in updateTime(), so only the alpha differs, and the last
    // flicker value does not stay on the node.
    void withdrawCallback() override { m_target->setAlpha(0.0f, 1.0f, 1.0f); }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // A withdrawn flicker has put its target back to opaque and must leave it so.
        if (!isDeployed()) return FXUpdateResult::Stop;
        const FlickerCGO& d = *m_definition;
        m_phase += d.speed * dt;
        // Only "Linear" ever raises the countdown, so the periodic forms pass this gate on every
        // update. With a period of 1 and updates of 0.3 s, a new pick comes on the fourth update,
        // at 1.2 s; the 0.2 s overshoot is dropped.
        m_countdown -= dt;
        if (m_countdown > 0.0f) return FXUpdateResult::Keep;
        float weight = 0.0f;
        const float fraction = m_phase - std::trunc(m_phase);
        switch (d.form) {
        case FXForm::Linear:
            weight = static_cast<float>(FXRandom::unit64());
            m_countdown = d.period;
            break;
        // A triangle wave: fractions 0.25, 0.5 and 0.75 give weights 0.5, 1 and 0.5.
        case FXForm::Sawtooth: weight = fraction < 0.5f ? 2.0f * fraction : 2.0f * (1.0f - fraction); break;
        case FXForm::Sin: weight = (std::sin(6.2831853f * m_phase) + 1.0f) * 0.5f; break;
        case FXForm::SinSquared: {
            // Squaring holds the weight low for longer: at phase 0 the sine gives 0.5 and this
            // form 0.25, while both peak at 1.
            const float w = (std::sin(6.2831853f * m_phase) + 1.0f) * 0.5f;
            weight = w * w;
            break;
        }
        case FXForm::Step: weight = fraction < 0.5f ? 1.0f : 0.0f; break;
        default: return FXUpdateResult::Keep;
        }
        // With alphas 0.2 and 0.8, a weight of 0.5 gives 0.5.
        m_target->setAlpha(0.0f, 1.0f, d.minAlpha + (d.maxAlpha - d.minAlpha) * weight);
        return FXUpdateResult::Keep;
    }

private:
    FlickerCGOPtr m_definition;
    eng::Handle<SceneSpatial> m_target;
    // Starts at 0 so that "Linear" picks on its first update and does not wait out a period.
    float m_countdown = 0.0f;
    float m_phase = 0.0f;
};

} // namespace

FlickerCGO::FlickerCGO() { withdrawType = WithdrawType::external(); }

void FlickerCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    flickerFields().read(capsule, *this);
}

eng::Handle<FXController> FlickerCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                const eng::Handle<FXContext>&) {
    // The controller uses its target without a check, so a missing node has to fail here.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new FlickerController(levelScene, FlickerCGOPtr(this), node));
}

} // namespace GameClient
