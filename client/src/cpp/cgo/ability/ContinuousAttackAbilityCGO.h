// "cgo/ability/continuousAttack": an attack ability whose hits arrive as a stream while the actor
// keeps performing it. Its perform animation follows the actor's own movement (standing, moving,
// moving backwards) by switching between the perform animation's movement variants, and its
// emission queues the damage presentations of the server's results and releases them one at a
// time at a fixed pace over the perform duration, each with the ability's "hitTarget" FX.
#ifndef GAMECLIENT_CGO_ABILITY_CONTINUOUSATTACKABILITYCGO_H
#define GAMECLIENT_CGO_ABILITY_CONTINUOUSATTACKABILITYCGO_H

#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AttackAbilityCGO.h"

#include <list>

namespace GameClient {

class ContinuousAttackAbilityCGO : public AttackAbilityCGO {
public:
    // "queueTime" defaults to 0: a stream is not queued behind the ability before it.
    void read(LuaInputCapsule& capsule) override;

    eng::Handle<AnimationFXController> createAnimationController(
        const eng::Handle<SceneSpatial>& actor, const std::string& animationName,
        const eng::Handle<AnimationVariant>& animationVariant,
        const eng::Handle<AbilityFXContext>& context) const override;
    eng::Handle<EmissionController> createEmissionController(const eng::Handle<AnimationVariant>& animationVariant,
                                                             const std::string& keyframe,
                                                             const eng::Handle<AbilityFXContext>& context) const override;
    const ContinuousAttackAbilityCGO* asContinuousAttackAbility() const override { return this; }
};
typedef eng::Handle<ContinuousAttackAbilityCGO> ContinuousAttackAbilityCGOPtr;

// Releases the queued damage presentations one per interval (performDuration / maxTargets, else
// 0.1 s) while deployed; a result after withdrawal is shown at once, and whatever is still queued
// at destroy is shown then, so that no hit the server dealt goes unseen. Ends when the ability
// controller withdraws it (External).
class ContinuousEmissionController : public EmissionController {
public:
    ContinuousEmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<AbilityFXContext>& context,
                                 const eng::Handle<DamageCGO>& damage,
                                 const eng::Handle<ContinuousAttackAbilityCGO>& ability);

    void withdrawCallback() override;
    void deployCallback() override;
    void destroyCallback() override;
    FXUpdateResult updateTime(float dt) override;
    void addActionResult(const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& resultFX) override;
    void addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback,
                           const eng::Handle<FXController>& resultFX) override;
    bool hasPendingKeyframe() const override { return false; }
    void keyframeHit(const eng::Handle<SceneSpatial>&, const eng::Handle<FXController>&) override {}

    float getInterval() const { return interval; }
    float getCountdown() const { return countdown; }
    size_t getQueueLength() const { return queue.size(); }

private:
    void release(const eng::Handle<FXController>& damageFX);
    void playHitFX();

    eng::Handle<LevelScene> scene;
    eng::Handle<AbilityFXContext> context;
    eng::Handle<DamageCGO> damage;
    eng::Handle<ContinuousAttackAbilityCGO> ability;
    std::list<eng::Handle<FXController> > queue;
    float interval;
    float countdown;
};

} // namespace GameClient

#endif
