/*
 * Makes the controls waver by installing the controller itself as the player control's effect and
 * writing two angles on each apply call. buildImpl yields a controller only when there is a living
 * targeted hero and a player control to act on. Deploy installs the effect, withdraw may grant it
 * a last second to fade, and destroy removes it and zeroes the angles.
 */
#include "cgo/fx/StaggerCGO.h"

#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/PlayerControlEffect.h"
#include "fx/FXController.h"
#include "fx/TargetFXContext.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Exception>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

CGOFactory<StaggerCGO> staggerFactory("cgo/fx/stagger");

// The two wavering amplitudes, radians.
const float FIRST_AMPLITUDE = 1.5707964f;
// The second angle swings a third as far as the first: about 30 degrees against 90.
const float SECOND_AMPLITUDE = 0.5235988f;

class StaggerFXController : public FXController, public PlayerControlEffect {
public:
    StaggerFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<PlayerControl>& control,
                        const std::string& name, const eng::Handle<WithdrawType>& withdrawType)
        : FXController(scene, name, withdrawType), control(control), startTime(0.0f) {}

    void deployCallback() override { control->setEffect(PlayerControlEffectPtr(this)); }

    bool apply(float time) override {
        // Zero means not started yet, so the first call fixes the start. If that call comes at
        // 12.0, then at 12.25 elapsed is 0.25 and the swing has a quarter of its full width.
        if (startTime <= 0.0f) startTime = time;
        const float elapsed = time - startTime;
        float amplitude = 1.0f;
        if (elapsed < 1.0f) {
            amplitude = std::min(std::max(elapsed, 0.0f), 1.0f);
        } else if (isWithdrawn()) {
            // Ramping out over the time to live an immediate withdraw gave; at once otherwise.
            amplitude = std::min(std::max(getTimeToLive(), 0.0f), 1.0f);
        }
        // The phase follows the absolute time, not elapsed. The amplitude is 0 on the first call,
        // so the angles still start from zero wherever the wave happens to be.
        control->staggerAngles[0] = std::cos(time) * FIRST_AMPLITUDE * amplitude;
        control->staggerAngles[1] = std::sin(time) * SECOND_AMPLITUDE * amplitude;
        return false;
    }

    void withdrawCallback() override {
        // Supplies the countdown that apply reads as its amplitude: with 0.4 seconds left, the
        // swing is at 40 percent.
        if (isDestroyPending()) setTimeToLive(1.0f);
    }

    void destroyCallback() override {
        // Another effect may have taken over the control since the deploy; its registration and
        // its angles must then be left alone.
        if (control->getEffect().get() != static_cast<PlayerControlEffect*>(this)) return;
        control->clearEffect();
        control->staggerAngles[0] = 0.0f;
        control->staggerAngles[1] = 0.0f;
    }

private:
    eng::Handle<PlayerControl> control;
    float startTime;
};

} // namespace

StaggerCGO::StaggerCGO() { withdrawType = WithdrawType::external(); }

eng::Handle<FXController> StaggerCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<SceneSpatial>&, const AttachmentType&,
                                                const eng::Handle<FXContext>& context) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<MainCharacterNode> hero = targetedLivingHero(levelScene, context);
    if (!hero) return eng::Handle<FXController>();
    // The level and its player control can both be absent, and the controller dereferences its
    // control without checking, so both are tested here.
    Level* level = levelScene->getLevel();
    if (!level || !level->playerControl) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new StaggerFXController(levelScene, level->playerControl, name, withdrawType));
}

} // namespace GameClient
