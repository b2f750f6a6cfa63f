// One use of an ability: the perform animation, an optional lock-on phase and one emission
// controller per emission keyframe of the animation. It ties the server's results for the use to
// the keyframes at which they show, so that a hit shows when the weapon reaches its target in
// the animation whether the server's answer came before that keyframe or after it.
//
// Made by AttackAbilityCGO::createController; the scene node that holds it starts it, hands it the
// results as they arrive, polls isDone and calls end or cancel. Main thread.
#ifndef GAMECLIENT_CGO_ABILITY_ABILITYCONTROLLER_H
#define GAMECLIENT_CGO_ABILITY_ABILITYCONTROLLER_H

#include "fx/AnimationFXController.h"
#include "fx/FXController.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <list>
#include <map>
#include <string>

class LockOnController;

namespace GameClient {

class AbilityFXContext;
class ActionResultI;
class AnimationFXController;
class AnimationVariant;
class AttackAbilityCGO;
class DamageCGO;
class FeedbackResultI;
class EntityNode;
class SceneSpatial;

// An emission of one use at one keyframe: what shows the results that belong to it.
class EmissionController : public FXController {
public:
    EmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<WithdrawType>& withdrawType);

    virtual void addActionResult(const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& resultFX) = 0;
    virtual void addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback,
                                   const eng::Handle<FXController>& resultFX) = 0;
    virtual bool hasPendingKeyframe() const = 0;
    virtual void keyframeHit(const eng::Handle<SceneSpatial>& entity, const eng::Handle<FXController>& controller) = 0;
};
typedef eng::Handle<EmissionController> EmissionControllerPtr;

// The emissions that play FX for an obstruction, a hit or a miss, and keep the feedback FX until
// they are withdrawn.
class AbstractEmissionController : public EmissionController {
public:
    AbstractEmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<WithdrawType>& withdrawType,
                               const eng::Handle<DamageCGO>& damage, const eng::Handle<DamageCGO>& splashDamage,
                               const eng::Handle<AbilityFXContext>& context);
    ~AbstractEmissionController() override;

    float getRemainingTime() const override;
    // Deploys the feedback FX; the miss-target FX when nothing played; an immediate withdrawal
    // lives on until its FX have finished.
    void withdrawCallback() override;
    void deployCallback() override;

    void addActionResult(const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& resultFX) override;
    void addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback,
                           const eng::Handle<FXController>& resultFX) override;

    virtual void replaceHeldFX(const eng::Handle<FXController>& fx);
    virtual void playObstructionFX();
    virtual void playHitTargetFX();
    virtual void playMissTargetFX();
    virtual void addObstructionFX(const eng::Handle<FXController>& fx);
    virtual void addHitTargetFX(const eng::Handle<FXController>& fx);
    virtual void addMissTargetFX(const eng::Handle<FXController>& fx);
    virtual void addDamageController(const eng::Handle<ActionResultI>& result,
                                     const eng::Handle<FXController>& resultFX) = 0;
    virtual void flushResultFX() = 0;

    bool wasPlayed() const { return played; }
    bool areResultsPending() const { return resultsPending; }
    const std::list<eng::Handle<FXController> >& getHitTargetFX() const { return hitTargetFX; }
    const std::list<eng::Handle<FXController> >& getMissTargetFX() const { return missTargetFX; }
    const std::list<eng::Handle<FXController> >& getObstructionFX() const { return obstructionFX; }

protected:
    void playList(std::list<eng::Handle<FXController> >& list);

    eng::Handle<FXController> heldFX;
    std::list<eng::Handle<FXController> > obstructionFX;
    std::list<eng::Handle<FXController> > hitTargetFX;
    std::list<eng::Handle<FXController> > missTargetFX;
    bool resultsPending = false;
    eng::Handle<DamageCGO> damage, splashDamage;
    eng::Handle<AbilityFXContext> context;
    bool played = false;
    std::map<eng::Handle<FeedbackResultI>, eng::Handle<FXController> > feedbackFX;
};

// The emission of the melee and plain attacks: results that arrive before its keyframe wait for
// it; it ends only when withdrawn.
class DefaultEmissionController : public AbstractEmissionController {
public:
    DefaultEmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<DamageCGO>& damage,
                              const eng::Handle<DamageCGO>& splashDamage, const eng::Handle<AbilityFXContext>& context);

    void deployCallback() override;
    void destroyCallback() override;
    bool hasPendingKeyframe() const override { return false; }
    void keyframeHit(const eng::Handle<SceneSpatial>&, const eng::Handle<FXController>&) override {}
    void addDamageController(const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& resultFX) override;
    // Deploys the waiting result FX and the hit-target FX; the miss-target FX when none waits.
    void flushResultFX() override;

    const std::list<eng::Handle<FXController> >& getPendingResultFX() const { return pendingResultFX; }

private:
    std::list<eng::Handle<FXController> > pendingResultFX;
};

class AbilityController : public virtual EngObject {
public:
    AbilityController(const eng::Handle<AttackAbilityCGO>& ability, const std::string& animationName,
                      const eng::Handle<AnimationVariant>& animationVariant, const eng::Handle<AbilityFXContext>& context);
    ~AbilityController() override;

    // Deploys the lock-on controller when there is one, else the perform controller.
    void start();
    // Told by the lock-on controller when it is withdrawn: the perform phase when it locked, else
    // the end of the use.
    void lockOnFinished(bool lockedOn);
    // Shows the result's FX at its emission's keyframe (at once when that has passed, the use is
    // done, or no emission takes it).
    void addActionResult(const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& resultFX);
    void addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback, const eng::Handle<FXController>& resultFX);
    void keyframeHit(const eng::Handle<SceneSpatial>& entity, const eng::Handle<FXController>& controller);
    bool hasPendingKeyframes() const;
    bool isDone() const;
    // Whether end has run.
    bool isEnded() const { return ended; }
    void end();
    void cancel();

    const eng::Handle<AttackAbilityCGO>& getAbility() const { return ability; }
    const std::string& getAnimationName() const { return animationName; }
    const eng::Handle<SceneSpatial>& getActor() const { return actor; }
    const eng::Handle<AnimationFXController>& getPerformController() const { return performController; }
    const eng::Handle<LockOnController>& getLockOnController() const { return lockOnController; }
    const std::multimap<std::string, eng::Handle<EmissionController> >& getEmissions() const { return emissions; }

private:
    template <class R, class Add>
    void addResult(const eng::Handle<R>& result, const eng::Handle<FXController>& resultFX, const char* label,
                   Add add);

    eng::Handle<AttackAbilityCGO> ability;
    std::string animationName;
    eng::Handle<SceneSpatial> actor;
    eng::Handle<AnimationFXController> performController;
    eng::Handle<LockOnController> lockOnController;
    eng::Handle<AnimationVariant> animationVariant;
    std::multimap<std::string, eng::Handle<EmissionController> > emissions;
    bool ended = false;
};
typedef eng::Handle<AbilityController> AbilityControllerPtr;

} // namespace GameClient

// The lock-on phase of a use: loops its animation while the actor turns toward the target; once
// the target has stayed in the wedge for the initial duration the lock holds, "lockedOn" fires,
// and after the lock duration the controller withdraws and tells its owner. It withdraws by itself
// after the time-out when the lock never holds.
class LockOnController : public GameClient::AnimationFXController {
public:
    LockOnController(GameClient::AbilityController* owner, const eng::Handle<GameClient::EntityNode>& actor,
                     const std::string& name, const eng::Handle<GameClient::AnimationVariant>& variant,
                     const GameClient::AttachmentType& attachment,
                     const eng::Handle<GameClient::AbilityFXContext>& context,
                     const GameClient::AttackAbilityCGO& ability);
    ~LockOnController() override;

    GameClient::FXUpdateResult updateTime(float dt) override;
    // Turns the actor toward the target at the turning speed and acceleration of the lock.
    void turnTowardTarget(float dt);
    // The target lies in the wedge ahead of the actor and nothing hides it.
    bool isTargetInWindow() const;

    bool isLockedOn() const { return lockedOn; }
    float getAngularSpeed() const { return angularSpeed; }
    float getTimeInWindow() const { return timeInWindow; }

protected:
    void deployCallback() override;
    void withdrawCallback() override;

private:
    friend class GameClient::AbilityController;

    GameClient::AbilityController* owner;
    eng::Handle<GameClient::EntityNode> actor;
    eng::Handle<GameClient::SceneSpatial> target;
    GameClient::AttachmentType lockAttachment;
    float initialDuration;
    float lockDuration;
    float timeout;
    bool cancelOnDash;
    float maxAngularSpeed;
    float angularAcceleration;
    float width;
    float range;
    bool lockedOn = false;
    float timeInWindow = 0.0f;
    float angularSpeed = 0.0f;
};

#endif
