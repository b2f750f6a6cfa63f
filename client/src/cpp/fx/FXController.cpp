/*
 * Runs the life of an effect as a small state machine held in the flag bits. Construction
 * registers the controller with the level's manager, deploy starts it and its marked children, and
 * withdraw undoes it. The manager's per-frame update counts the time to live down, and its result
 * leads back into withdraw or destroy. Both of those end in destroyNow, which settles the children
 * and the parent link before the last callback.
 */
#include "fx/FXController.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "fx/FXControllerManager.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace GameClient {

namespace {

eng::Logger fxControllerLogger("com.corvane.client.fx.FXController", __FILE__);

// Runs one of the controller's callbacks; what it throws is logged under the operation's name and
// the operation goes on as if the callback had returned.
template <class Callback>
void guarded(const char* operation, Callback callback) {
    // Exceptions of other types are not caught here and pass on to the caller.
    try {
        callback();
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(fxControllerLogger, "FXController::%s: Exception\n%s", operation, e);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(fxControllerLogger, "FXController::%s: std::exception: `%s'", operation, e.what());
    }
}

// The most-derived class's name as the source spells it.
std::string className(const std::type_info& type) {
    int status = 0;
    // The demangler returns a buffer from malloc, hence free as the deleter. On failure the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

FXControllerManager* managerOf(const eng::Handle<LevelScene>& scene) {
    // A scene of no level has no manager, and a controller cannot live without one.
    FXControllerManager* manager = scene->getFXControllerManager();
    if (!manager) eng::throwNullHandleException(__LINE__);
    return manager;
}

} // namespace

FXController::FXController(const eng::Handle<LevelScene>& scene, const std::string& name,
                           const eng::Handle<WithdrawType>& withdrawType)
    : parent(nullptr), deployWithParent(false), manager(managerOf(scene)), name(name), withdrawType(withdrawType),
      timeToLive(-1.0f), flags(0) {
    // The manager takes its strong handle here and sets managerEntry and timedIndex, which the
    // initializers leave out. The time to live starts at -1, meaning none.
    manager->addController(this);
}

FXController::~FXController() {}

eng::Handle<FXCGO> FXController::getCGO() const {
    return eng::Handle<FXCGO>();
}

void FXController::callDeployCallback() {
    guarded("deploy", [this] { deployCallback(); });
}

void FXController::callResetCallback() {
    guarded("reset", [this] { resetCallback(); });
}

void FXController::callRedeployCallback() {
    guarded("redeploy", [this] { redeployCallback(); });
}

void FXController::callWithdrawCallback() {
    guarded("withdraw", [this] { withdrawCallback(); });
}

void FXController::callDestroyCallback() {
    guarded("destroy", [this] { destroyCallback(); });
}

bool FXController::deploy() {
    // On a first deploy Deployed is still clear, so this destroy runs destroyCallback without
    // withdrawCallback.
    if (hasFlag(HintMustAutowithdraw) && !isSelfWithdrawing()) {
        ENG_LOG_ERROR(fxControllerLogger, "FXController::deploy - reject deploy due to HintMustAutowithdraw");
        destroy();
        return false;
    }
    if (flags & (DestroyPending | Destroyed)) return false;
    if (hasFlag(Deployed)) {
        callResetCallback();
        return false;
    }
    // Callbacks may end this controller; keep it alive to the end of the call.
    eng::Handle<FXController> self(this);
    // Set before any callback runs, so a nested deploy ends in resetCallback instead of recursing,
    // and a child added by deployCallback is deployed at once by addChild.
    flags |= Deployed;
    // A child's deploy may change the set (it may end and leave it).
    std::vector<eng::Handle<FXController>> withParent;
    for (const auto& child : children)
        if (child->deployWithParent) withParent.push_back(child);
    for (const auto& child : withParent) child->deploy();
    callDeployCallback();
    // Comes after the callback, so for a Time type this value replaces whatever time the callback
    // set.
    if (withdrawType->kind == WithdrawType::Time) setTimeToLive(withdrawType->time);
    // A controller withdrawn without being destroyed can be deployed again; withdraw skips its
    // callback while this bit is set, so it has to be cleared.
    flags &= ~Withdrawn;
    return true;
}

void FXController::redeploy() {
    if (!hasFlag(Deployed)) return;
    eng::Handle<FXController> self(this);
    callRedeployCallback();
    // A copy, because a redeploy callback may add or remove children.
    std::vector<eng::Handle<FXController>> all(children.begin(), children.end());
    for (const auto& child : all) child->redeploy();
}

bool FXController::withdraw(bool immediate) {
    if (hasFlag(Destroyed)) return false;
    eng::Handle<FXController> self(this);
    if (hasFlag(Deployed)) {
        if (!hasFlag(Withdrawn)) {
            // Collected first, because an immediate withdraw can destroy a child, which then
            // erases itself from the set being walked.
            std::vector<eng::Handle<FXController>> ending;
            for (const auto& child : children)
                if (!child->isSelfWithdrawing()) ending.push_back(child);
            for (const auto& child : ending) child->withdraw(immediate);
            // Set before the callback, so a withdraw called from inside it does not run the undo
            // twice.
            flags |= Withdrawn;
            if (immediate) {
                flags |= DestroyPending;
                // Clearing the old time means that a positive value after the callback was set
                // during it. With 5 seconds left and a callback that sets 1.5, the controller
                // stays destroy pending for 1.5 seconds; if the callback sets nothing, it is
                // destroyed below.
                timeToLive = 0.0f;
            }
            callWithdrawCallback();
        }
        flags &= ~Deployed;
    }
    if (immediate && timeToLive <= 0.0f) destroyNow();
    return true;
}

void FXController::destroy() {
    eng::Handle<FXController> self(this);
    // This may already reach destroyNow, whose second call then returns at once. If the callback
    // asked for a fade-out instead, destroy does not wait for it.
    if (hasFlag(Deployed)) withdraw(true);
    destroyNow();
}

void FXController::destroyNow() {
    if (hasFlag(Destroyed)) return;
    eng::Handle<FXController> self(this);
    if (manager) {
        manager->controllerDestroyed(this);
    } else {
        // The level has gone: end the family here, as the manager would have.
        std::vector<eng::Handle<FXController>> ending;
        for (const auto& child : children) {
            // A child with no flag set has never been deployed, so it ends with the parent even if
            // its type would end by itself.
            if (child->getFlags() != 0 && child->isSelfWithdrawing()) {
                child->parent = nullptr;
            } else {
                ending.push_back(child);
            }
        }
        // Emptied before the children are destroyed, and their parent pointers are nulled, so
        // their own destroyNow does not touch this set.
        children.clear();
        for (const auto& child : ending) {
            child->parent = nullptr;
            child->destroy();
        }
        if (parent) {
            // The parent's set may hold the last other handle; self keeps this object alive for
            // the lines below.
            parent->children.erase(self);
            parent = nullptr;
        }
    }
    // Set before the callback, so setTimeToLive and addChild called from it have no effect.
    flags |= Destroyed;
    callDestroyCallback();
}

float FXController::getRemainingTime() const {
    // No time to live counts as 0. With 1 second of its own, a child with 2.5 and a
    // self-withdrawing child with 9, the answer is 2.5.
    float remaining = timeToLive > 0.0f ? timeToLive : 0.0f;
    for (const auto& child : children) {
        if (child->isSelfWithdrawing()) continue;
        float own = child->getRemainingTime();
        if (own > remaining) remaining = own;
    }
    return remaining;
}

bool FXController::isDeployed() const {
    return hasFlag(Deployed);
}

bool FXController::isSelfWithdrawing() const {
    return withdrawType->isSelfWithdrawing();
}

void FXController::setWithdrawType(const eng::Handle<WithdrawType>& type) {
    withdrawType = type;
}

const eng::Handle<WithdrawType>& FXController::getWithdrawType() const {
    return withdrawType;
}

void FXController::setTimeToLive(float seconds) {
    if (hasFlag(Destroyed)) return;
    timeToLive = seconds;
    // Any value, even a negative one, puts the controller on the timed list; asking again while on
    // it changes nothing.
    if (manager) manager->addTimed(this);
}

bool FXController::countDownTimeToLive(float dt, FXUpdateResult& result) {
    if (!(flags & (Deployed | DestroyPending))) return false;
    // A negative time to live is none: a controller on the timed list for its own per-frame work
    // has not asked to end.
    if (timeToLive < 0.0f) return false;
    // With 0.05 left and steps of 0.02, the third call runs out.
    timeToLive -= dt;
    // A NaN time to live never ends.
    if (!(timeToLive <= 0.0f)) return false;
    // A deployed controller still needs its undo, so it is withdrawn; one that is only destroy
    // pending has had it and is finishing its fade-out.
    result = hasFlag(Deployed) ? FXUpdateResult::Withdraw : FXUpdateResult::Destroy;
    return true;
}

FXUpdateResult FXController::updateTime(float dt) {
    // Keep stands unless the countdown runs out, since countDownTimeToLive writes the result only
    // then.
    FXUpdateResult result = FXUpdateResult::Keep;
    countDownTimeToLive(dt, result);
    return result;
}

void FXController::addChild(const eng::Handle<FXController>& child, bool deployNow) {
    if (!child) return;
    if (hasFlag(Destroyed)) {
        ENG_LOG_WARN(fxControllerLogger, "%p: addChild: %p: failed", static_cast<const void*>(this),
                     static_cast<const void*>(child.get()));
        return;
    }
    child->deployWithParent = deployNow;
    child->parent = this;
    children.insert(child);
    // The parent's own deploy has already passed its children by now, so a late child must be
    // started here.
    if (deployNow && isDeployed()) child->deploy();
}

void FXController::print(std::ostream& os) const {
    os << eng::formatString("%p", static_cast<const void*>(this)) << ' ' << className(typeid(*this)) << ": state=`";
    if (flags & Deployed) os << "deployed ";
    if (flags & Withdrawn) os << "withdrawn ";
    if (flags & Destroyed) os << "destroyed ";
    if (flags & DestroyPending) os << "destroy pending ";
    os << "' id=`" << name << "' ";
    // A negative time to live means none and is left out.
    if (timeToLive >= 0.0f) os << "ttl=" << timeToLive << ' ';
}

} // namespace GameClient
