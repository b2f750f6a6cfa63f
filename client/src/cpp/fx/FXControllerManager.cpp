#include "fx/FXControllerManager.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger fxControllerManagerLogger("com.corvane.client.fx.FXControllerManager", __FILE__);

} // namespace

FXControllerManager::FXControllerManager() : timedCount(0), shuttingDown(false) {}

FXControllerManager::~FXControllerManager() {
    // Only controllers held elsewhere outlive this; they must not reach a manager that is gone.
    for (const auto& controller : controllers) controller->manager = nullptr;
    for (const auto& controller : pendingErase) controller->manager = nullptr;
}

void FXControllerManager::addController(FXController* controller) {
    controller->managerEntry = controllers.insert(controllers.end(), eng::Handle<FXController>(controller));
    controller->timedIndex = NotTimed;
}

void FXControllerManager::addTimed(FXController* controller) {
    if (controller->timedIndex != NotTimed) return;
    controller->timedIndex = timed.size();
    timed.push_back(controller);
    ++timedCount;
}

void FXControllerManager::removeTimed(FXController* controller) {
    if (controller->timedIndex == NotTimed) return;
    timed[controller->timedIndex] = nullptr;
    controller->timedIndex = NotTimed;
    --timedCount;
}

void FXControllerManager::controllerDestroyed(FXController* controller) {
    eng::Handle<FXController> self(controller);
    // Children that end by themselves and have been used play on without their parent; the rest
    // end with it. Their destroy changes the set, so they are ended after the walk.
    std::vector<eng::Handle<FXController>> ending;
    for (const auto& child : controller->children) {
        if (child->flags != 0 && child->isSelfWithdrawing()) {
            child->parent = nullptr;
        } else {
            ending.push_back(child);
        }
    }
    for (const auto& child : ending) child->destroy();
    // The children left play on by themselves: the parent holds them no longer.
    controller->children.clear();
    if (controller->parent) {
        FXController* parent = controller->parent;
        controller->parent = nullptr;
        parent->children.erase(self);
    }
    pendingErase.push_back(self);
}

void FXControllerManager::erasePending(bool log) {
    // Releasing a controller may free it, and its destructor may end others: they join the next
    // round, not this one.
    std::vector<eng::Handle<FXController>> erasing;
    erasing.swap(pendingErase);
    for (const auto& controller : erasing) {
        if (log) ENG_LOG_DEBUG(fxControllerManagerLogger, "Erasing %p", static_cast<const void*>(controller.get()));
        removeTimed(controller.get());
        if (controller->managerEntry != controllers.end()) {
            std::list<eng::Handle<FXController>>::iterator entry = controller->managerEntry;
            controller->managerEntry = controllers.end();
            controllers.erase(entry);
        }
    }
}

void FXControllerManager::updateTime(float dt) {
    if (!pendingErase.empty()) erasePending(true);
    // Kept controllers move down over the holes as the walk goes; controllers added meanwhile are
    // appended and visited in this walk.
    size_t kept = 0;
    for (size_t i = 0; i < timed.size(); ++i) {
        FXController* controller = timed[i];
        if (!controller) continue;
        FXUpdateResult result;
        try {
            result = controller->updateTime(dt);
        } catch (const eng::Exception& e) {
            ENG_LOG_ERROR(fxControllerManagerLogger, "updateTime: Exception\n%s", e);
            result = FXUpdateResult::Withdraw;
        } catch (const std::exception& e) {
            ENG_LOG_ERROR(fxControllerManagerLogger, "updateTime: std::exception: `%s'", e.what());
            result = FXUpdateResult::Withdraw;
        }
        if (result == FXUpdateResult::Keep) {
            if (kept != i) {
                timed[kept] = controller;
                timed[i] = nullptr;
                controller->timedIndex = kept;
            }
            ++kept;
            continue;
        }
        // Off the list before withdraw or destroy run, so that what they do sees it gone; what they
        // add to the list is appended and visited in this walk.
        removeTimed(controller);
        if (result == FXUpdateResult::Withdraw) {
            controller->withdraw(true);
        } else if (result == FXUpdateResult::Destroy) {
            controller->destroy();
        }
    }
    timed.resize(kept);
}

void FXControllerManager::destroyAll() {
    shuttingDown = true;
    while (!controllers.empty()) {
        eng::Handle<FXController> first(controllers.front());
        first->destroy();
        erasePending(false);
        // A controller destroyed earlier but still listed (it cannot be erased twice) is dropped
        // here, so the loop always makes progress.
        if (!controllers.empty() && controllers.front().get() == first.get()) {
            removeTimed(first.get());
            first->managerEntry = controllers.end();
            controllers.pop_front();
        }
    }
    pendingErase.clear();
    timed.clear();
}

} // namespace GameClient
