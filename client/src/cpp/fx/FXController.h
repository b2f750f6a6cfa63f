// One running effect of a level: a model, a light, a sound, a camera shake, a message, a change of
// a being. A controller is made for a level scene, deployed, and later withdrawn or destroyed, or
// ends by itself as its withdraw type says. Every controller registers with its level's manager at
// construction; the manager's strong handle keeps it alive until it has been destroyed and erased.
//
// A parent holds its children by strong handle, a child its parent by raw pointer. Destroying a
// parent destroys the children that do not end by themselves and releases those that do, which
// then play on to their own end.
//
// Subclasses change the scene in deployCallback and put it back in withdrawCallback; every
// callback runs guarded (an exception is logged and the operation goes on), and a destroyed
// controller has always been withdrawn first, so the undo runs. Main thread only.
#ifndef GAMECLIENT_FX_FXCONTROLLER_H
#define GAMECLIENT_FX_FXCONTROLLER_H

#include "fx/FXUpdateResult.h"
#include "fx/WithdrawType.h"

#include <eng/Handle>

#include <cstdint>
#include <list>
#include <ostream>
#include <set>
#include <string>

namespace GameClient {

class FXCGO;
class FXControllerManager;
class LevelScene;

class FXController : public virtual EngObject {
public:
    enum Flag : uint8_t {
        Deployed = 1 << 0,
        Withdrawn = 1 << 1,
        DestroyPending = 1 << 2,
        Destroyed = 1 << 3,
        // Set by a caller that deploys the controller and keeps no handle to end it: such a
        // controller must end by itself, else deploy destroys it.
        HintMustAutowithdraw = 1 << 4
    };

    // Registers with the manager of the scene's level; a null scene throws NullHandleException.
    FXController(const eng::Handle<LevelScene>& scene, const std::string& name,
                 const eng::Handle<WithdrawType>& withdrawType);
    ~FXController() override;

    FXController(const FXController&) = delete;
    FXController& operator=(const FXController&) = delete;

    // The definition that built the controller; empty for controllers made without one.
    virtual eng::Handle<FXCGO> getCGO() const;
    // True when this call deployed it. A second deploy runs resetCallback and answers false; a
    // controller with destroy pending or destroyed answers false.
    virtual bool deploy();
    // Restarts an FX that is already showing: redeployCallback, then every child's redeploy.
    virtual void redeploy();
    // Withdraws the children that do not end by themselves, then this one. Immediate also
    // destroys it, at once unless withdrawCallback gave it a positive time to live (a fade-out).
    // False only for a destroyed controller.
    virtual bool withdraw(bool immediate);
    // withdraw(true) first when deployed; then destroyed (destroyCallback runs once).
    virtual void destroy();
    // The longer of its own time to live and the remaining time of the children that do not end
    // by themselves.
    virtual float getRemainingTime() const;
    virtual bool isDeployed() const;
    // Self and Time end by themselves.
    virtual bool isSelfWithdrawing() const;
    virtual void setWithdrawType(const eng::Handle<WithdrawType>& type);
    virtual const eng::Handle<WithdrawType>& getWithdrawType() const;
    // Ignored when destroyed; otherwise the manager updates the controller every frame from now on.
    virtual void setTimeToLive(float seconds);

    virtual void withdrawCallback() {}
    virtual void redeployCallback() {}
    virtual void deployCallback() {}
    // A deploy while deployed.
    virtual void resetCallback() {}
    virtual void destroyCallback() {}

    // Per frame while on the manager's timed list. The base counts the time to live down while
    // deployed or destroy pending and at 0 answers Withdraw (deployed) or Destroy.
    virtual FXUpdateResult updateTime(float dt);

    // Adopts the child; deployNow: this controller's deploy deploys it, and it is deployed at once
    // when this one is deployed. A destroyed controller adopts nothing (logged).
    void addChild(const eng::Handle<FXController>& child, bool deployNow);

    // "<address> <class>: state=`deployed ' id=`<name>' ttl=<ttl> "
    void print(std::ostream& os) const override;

    uint8_t getFlags() const { return flags; }
    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }
    // The hint is the one flag callers set; the others are the lifecycle's own.
    void setHintMustAutowithdraw() { flags |= HintMustAutowithdraw; }
    bool isWithdrawn() const { return hasFlag(Withdrawn); }
    bool isDestroyPending() const { return hasFlag(DestroyPending); }
    bool isDestroyed() const { return hasFlag(Destroyed); }

    const std::string& getName() const { return name; }
    float getTimeToLive() const { return timeToLive; }
    // Null once the manager has gone.
    FXControllerManager* getManager() const { return manager; }
    FXController* getParent() const { return parent; }
    const std::set<eng::Handle<FXController>>& getChildren() const { return children; }

protected:
    // Guarded calls of the callbacks, for subclasses that run them on other occasions.
    void callDeployCallback();
    void callResetCallback();
    void callRedeployCallback();
    void callWithdrawCallback();
    void callDestroyCallback();

    // The shared rule at the start of every updateTime: counts a set time to live (0 or more) down
    // while deployed or destroy pending; true and `result` set when it has run out.
    bool countDownTimeToLive(float dt, FXUpdateResult& result);

private:
    friend class FXControllerManager;

    // The shared end of withdraw and destroy.
    void destroyNow();

    FXController* parent;
    bool deployWithParent;
    std::list<eng::Handle<FXController>>::iterator managerEntry;
    // The controller's slot in the manager's timed array, or NotTimed.
    size_t timedIndex;
    std::set<eng::Handle<FXController>> children;
    FXControllerManager* manager;
    std::string name;
    eng::Handle<WithdrawType> withdrawType;
    float timeToLive;
    uint8_t flags;
};
typedef eng::Handle<FXController> FXControllerPtr;

} // namespace GameClient

#endif
