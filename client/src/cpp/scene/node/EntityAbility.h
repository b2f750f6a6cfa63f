// One use of an ability by an entity, as the server reported it in an action: it plays the
// ability on the actor's node (animation, emissions, damage), moves the actor to the place where
// the ability happens so that it arrives at the strike, and turns the server's results into
// damage effects and hit confirmations on the entities that were hit. The entity node makes one
// in actionPerformed, keeps it in its ability queue and drives it from updateTime. Every entity
// but the local player's character uses it.
//
// Only the entity node and the strike controllers (which answer a hit on the main character at
// the keyframe where it lands) hold it. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_ENTITYABILITY_H
#define GAMECLIENT_SCENE_NODE_ENTITYABILITY_H

#include "scene/node/EntityNode.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GameClient {

class AbilityController;
class AbilityTarget;
class AnimationVariant;
class AttackAbilityCGO;
class CharacterHitConfirm;
class FXController;
class LevelScene;
class MainCharacterHitConfirm;

class EntityAbility : public EngObject {
public:
    // Takes the results in: hits name their beings as targets; a hit that waits for a
    // confirmation gets its damage prepared and a confirmation registered with the scene; the
    // damage of any other result waits for the controller.
    EntityAbility(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& actor,
                  const eng::Handle<EntityNode>& target, const eng::Handle<AttackAbilityCGO>& abilityCGO,
                  const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant, const glm::vec3& origin,
                  const ActionResultIList& results, bool destroyActor);
    ~EntityAbility() override;

    // Chooses the animation, makes the controller (a build failure is logged at Warn and leaves
    // none), hands it the results, and reads the strike and move-start times.
    void build();
    // Turns the actor toward the last target point and starts the lock-on or the animation.
    // Without a controller, or with a last target point on the origin, the facing stays.
    void deploy();
    // Starts the move to the origin now, or after the move-start time; true when the actor
    // already stands there (horizontally).
    bool beginMove();
    // Moves the actor to the origin so that it arrives at the strike (speed 10 without a strike
    // time, 1000 for an ability that happens at its target).
    void moveToOrigin();
    // Further results of the running ability.
    void addResults(const ActionResultIList& results);
    // Strikes the first waiting main-character hit of that keyframe whose controller has no
    // pending keyframes; at most one.
    void strikeAtKeyframe(const std::string& keyframe);
    // Answers the waiting main-character hit of that result id, if any.
    void confirmHit(const std::string& resultId, bool hit);
    // Ends the controller's use; nothing without a controller.
    void end();
    // Destroys the controller and what of the ability has not played: waiting main-character
    // hits without pending keyframes are answered as missed, prepared damage is destroyed.
    void cancel();

    const eng::Handle<AbilityController>& getController() const { return controller; }
    const eng::Handle<AttackAbilityCGO>& getAbilityCGO() const { return abilityCGO; }
    const eng::Handle<EntityNode>& getActor() const { return actor; }
    const glm::vec3& getOrigin() const { return origin; }
    float getStrikeTime() const { return strikeTime; }
    float getMoveStartTime() const { return moveStartTime; }
    const std::map<std::string, eng::Handle<MainCharacterHitConfirm> >& getPendingConfirmations() const {
        return pendingConfirmations;
    }

    eng::Handle<LevelScene> levelScene;
    eng::Handle<EntityNode> actor;
    eng::Handle<EntityNode> target;
    eng::Handle<AttackAbilityCGO> abilityCGO;
    eng::Handle<AbilityTarget> abilityTarget;
    glm::vec3 origin;
    std::string variant;
    // Remove the actor when this ability finishes.
    bool destroyActor;
    eng::Handle<AbilityController> controller;
    std::map<std::string, eng::Handle<MainCharacterHitConfirm> > pendingConfirmations;
    float strikeTime = 0.0f;
    float moveStartTime = 0.0f;
    // Seconds until the actor starts moving to the origin.
    float moveCountdown = 0.0f;
    std::vector<std::pair<ActionResultIPtr, eng::Handle<FXController> > > pendingDamage;
    std::vector<eng::Handle<MainCharacterHitConfirm> > mainCharacterConfirms;
    std::vector<eng::Handle<CharacterHitConfirm> > characterConfirms;

private:
    // The animation the actor plays; `fallback` allows the plain look-up after a failed variant
    // look-up (build does, addResults does not).
    eng::Handle<AnimationVariant> chooseAnimation(bool fallback, bool stopActor);
    // Where the hit leaves the actor, seen from the origin toward the last target point.
    void setUpStrike(const eng::Handle<MainCharacterHitConfirm>& confirm, const eng::Handle<AnimationVariant>& animation,
                     bool pending);

    eng::Handle<AnimationVariant> animation;
};
typedef eng::Handle<EntityAbility> EntityAbilityPtr;

} // namespace GameClient

#endif
