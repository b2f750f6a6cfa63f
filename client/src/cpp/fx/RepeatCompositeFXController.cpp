/*
 * Drives sets of child controllers from one countdown with two meanings: while pendingFire is true
 * it is the delay before an already built set is deployed, afterwards it is the gap before another
 * set is built. deployCallback resets the count and the timer and registers for timed updates;
 * updateTime then counts down, asks for sets and draws new gaps. The definition consults
 * isReadyToFire, so the timer's value during buildSet decides whether a new set starts at once.
 */
#include "fx/RepeatCompositeFXController.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"

#include <eng/Logger>
#include <eng/Random>

#include <vector>

namespace GameClient {

namespace {

eng::Logger repeatCompositeFXControllerLogger("com.corvane.client.fx.RepeatCompositeFXController", __FILE__);

} // namespace

RepeatCompositeFXController::RepeatCompositeFXController(const eng::Handle<LevelScene>& scene, const std::string& name,
                                                         const eng::Handle<CompositeFXCGO>& definition,
                                                         const eng::Handle<SceneSpatial>& spatial,
                                                         const AttachmentType& attachment,
                                                         const eng::Handle<FXContext>& context, float delay)
    : FXController(scene, name, definition->withdrawType), scene(scene), spatial(spatial), attachment(attachment),
      context(context), definition(definition), timer(delay), initialDelay(delay), pendingFire(true),
      repeatsDone(0) {}

RepeatCompositeFXController::~RepeatCompositeFXController() {}

eng::Handle<FXCGO> RepeatCompositeFXController::getCGO() const {
    return definition;
}

float RepeatCompositeFXController::randomInterval() const {
    // The top 53 bits of a 64-bit draw as a fraction in [0, 1).
    double u = static_cast<double>(eng::globalThreadSafeRandom().nextLong() >> 11) * (1.0 / 9007199254740992.0);
    // The variance is a fraction of the interval, to either side: an interval of 2 with a variance
    // of 0.25 gives 1.5 for u = 0, 2 for u = 0.5 and nearly 2.5 as u nears 1. A variance above 1
    // can give a negative result.
    return static_cast<float>(definition->repeatInterval *
                              (1.0 + definition->repeatIntervalVariance * (2.0 * u - 1.0)));
}

void RepeatCompositeFXController::buildSet() {
    definition->buildRepeatInstances(scene, spatial, attachment, context,
                                     eng::Handle<RepeatCompositeFXController>(this));
}

void RepeatCompositeFXController::fire() {
    pendingFire = false;
    // Deploying a child may change the list of children, so the loop walks a copy, whose handles
    // also keep each child alive.
    std::vector<eng::Handle<FXController>> deploying(getChildren().begin(), getChildren().end());
    for (const auto& child : deploying) child->deploy();
    timer = randomInterval();
}

void RepeatCompositeFXController::deployCallback() {
    repeatsDone = 0;
    timer = initialDelay;
    // A deploy after an earlier firing starts with a fresh set.
    if (!pendingFire) buildSet();
    pendingFire = true;
    if (timer == 0.0f) fire();
    // Needed even when the first set has just fired, because the later sets depend on updateTime
    // being called.
    if (getManager()) getManager()->addTimed(this);
}

FXUpdateResult RepeatCompositeFXController::updateTime(float dt) {
    FXUpdateResult result = FXUpdateResult::Keep;
    // As the composite: a running time to live does not hold the firings up.
    if (countDownTimeToLive(dt, result)) return result;
    // A timer drawn below 0 never fires.
    if (isDeployed() && timer > 0.0f) {
        timer -= dt;
        if (timer <= 0.0f) {
            if (pendingFire) {
                fire();
                return FXUpdateResult::Keep;
            }
            ++repeatsDone;
            // The first firing is not counted in repeatsDone, but the gap after the last set is: a
            // repeatCount of 3 plays three sets and ends when the third gap runs out. A count of 0
            // or less repeats without limit.
            if (definition->repeatCount > 0 && repeatsDone >= definition->repeatCount) {
                // The timer stays at or below 0 from here on, so a controller that is kept builds
                // no further sets and waits for its time to live or a withdrawal.
                return getWithdrawType()->kind == WithdrawType::Time || getTimeToLive() > 0.0f ? FXUpdateResult::Keep
                                                                                               : FXUpdateResult::Stop;
            }
            // Must come before the new draw: the timer is still at or below 0, which makes
            // isReadyToFire true and lets the definition deploy the set immediately.
            buildSet();
            timer = randomInterval();
        }
    }
    return FXUpdateResult::Keep;
}

void RepeatCompositeFXController::withdrawCallback() {
    if (definition->forceWithdraw) {
        std::vector<eng::Handle<FXController>> ending(getChildren().begin(), getChildren().end());
        for (const auto& child : ending) child->withdraw(true);
    }
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
}

} // namespace GameClient
