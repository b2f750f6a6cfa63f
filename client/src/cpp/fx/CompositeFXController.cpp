#include "fx/CompositeFXController.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/FXControllerManager.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger compositeFXControllerLogger("com.corvane.client.fx.CompositeFXController", __FILE__);

} // namespace

CompositeFXController::CompositeFXController(const eng::Handle<LevelScene>& scene,
                                             const eng::Handle<SceneSpatial>& spatial, const std::string& name,
                                             const eng::Handle<CompositeFXCGO>& definition,
                                             const eng::Handle<WithdrawType>& withdrawType, float delay)
    : FXController(scene, name, withdrawType), delayRemaining(delay), delay(delay), spatial(spatial),
      definition(definition) {}

CompositeFXController::~CompositeFXController() {}

eng::Handle<FXCGO> CompositeFXController::getCGO() const {
    return definition;
}

void CompositeFXController::addWithdrawFX(const eng::Handle<FXController>& controller) {
    if (!controller) return;
    controller->setHintMustAutowithdraw();
    withdrawFX.push_back(controller);
}

void CompositeFXController::deployChildren(bool selfWithdrawingOnly) {
    // A child's deploy may end it and take it out of the set.
    std::vector<eng::Handle<FXController>> deploying;
    for (const auto& child : getChildren())
        if (!selfWithdrawingOnly || child->isSelfWithdrawing()) deploying.push_back(child);
    for (const auto& child : deploying) child->deploy();
}

void CompositeFXController::deployCallback() {
    if (getWithdrawType()->kind == WithdrawType::External) {
        bool allSelf = true;
        for (const auto& child : getChildren()) allSelf = allSelf && child->isSelfWithdrawing();
        // Nothing here needs ending from outside, so the composite ends itself.
        if (allSelf) setWithdrawType(WithdrawType::self());
    }
    if (delayRemaining > 0.0f) {
        if (getManager()) getManager()->addTimed(this);
        return;
    }
    deployChildren(false);
    if (getWithdrawType()->kind == WithdrawType::Self) setTimeToLive(0.0f);
}

FXUpdateResult CompositeFXController::updateTime(float dt) {
    FXUpdateResult result = FXUpdateResult::Keep;
    // A negative time to live (none) is never counted down here. A running time to live does not
    // hold the delay up: a Time composite counts both, else its sub-FX would never play.
    if (countDownTimeToLive(dt, result)) return result;
    if (isDeployed() && delayRemaining > 0.0f) {
        delayRemaining -= dt;
        if (delayRemaining <= 0.0f) {
            deployChildren(false);
            switch (getWithdrawType()->kind) {
            case WithdrawType::Self: return FXUpdateResult::Withdraw;
            case WithdrawType::Time: return FXUpdateResult::Keep;
            default: return FXUpdateResult::Stop;
            }
        }
    }
    return FXUpdateResult::Keep;
}

void CompositeFXController::resetCallback() {
    if (delayRemaining <= 0.0f) deployChildren(false);
}

void CompositeFXController::withdrawCallback() {
    FXControllerManager* manager = getManager();
    if (!manager || !manager->isShuttingDown()) {
        // Sub-FX that were never deployed and end by themselves still play once.
        if (delayRemaining > 0.0f && !definition->forceWithdraw) deployChildren(true);
        std::vector<eng::Handle<FXController>> ending(withdrawFX);
        for (const auto& controller : ending) controller->deploy();
    }
    if (isDestroyPending()) {
        setTimeToLive(getRemainingTime());
    } else {
        delayRemaining = delay;
    }
}

void CompositeFXController::destroyCallback() {
    spatial = nullptr;
}

} // namespace GameClient
