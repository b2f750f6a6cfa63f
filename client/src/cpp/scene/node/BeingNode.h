// The scene node of a being: a dynamic entity that walks, turns, plays a body of animations and can
// die (every character, the player's own among them, and every monster). On top of an entity that
// performs abilities it has a movement controller and a being animation controller, a count of
// immobilisations with a saved movement replayed when the being may move again, the incapacitating
// effects that hold it, an aggro target it keeps facing, one running vocalization, FX begun and
// ended by key, emotes, and turning toward the target of an ability. Death, knockback and teleport
// (BeingDeath.cpp) take it out of its ordinary movement.
//
// The level scene calls updateTime once a frame; the level observer drives movement, orientation,
// aggro, death, knockback and teleport from the server's updates. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_BEINGNODE_H
#define GAMECLIENT_SCENE_NODE_BEINGNODE_H

#include "fx/FXController.h"
#include "scene/node/DynamicEntityNode.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"

#include <eng/AnimationEvent>

#include <glm/vec3.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GameClient {

class Animation;
class AnimationFXController;
class AnimationVariant;
class AttackAbilityCGO;
class BeingAnimationController;
class BeingBuilder;
class BeingCGO;
class FXContext;

// A movement that arrived while the being could not move, replayed when it can.
class SavedMovement : public virtual EngObject {
public:
    virtual void apply(MovementController& controller) = 0;
};
typedef eng::Handle<SavedMovement> SavedMovementPtr;

// A path from the server; it replays with facing 0.
class PathInfoSavedMovement : public SavedMovement {
public:
    PathInfoSavedMovement(const PathInfo& path, int32_t kind, bool faceMovement, bool hasFacing)
        : path(path), kind(kind), faceMovement(faceMovement), hasFacing(hasFacing) {}
    void apply(MovementController& controller) override {
        controller.moveInDirection(0.0f, path, kind, faceMovement, hasFacing);
    }
    PathInfo path;
    int32_t kind;
    bool faceMovement;
    bool hasFacing;
};

class FromToSavedMovement : public SavedMovement {
public:
    FromToSavedMovement(const glm::vec3& from, const glm::vec3& to, float speed, int32_t kind, bool faceMovement)
        : from(from), to(to), speed(speed), kind(kind), faceMovement(faceMovement) {}
    void apply(MovementController& controller) override {
        controller.moveTo(speed, from, to, kind, faceMovement, true);
    }
    glm::vec3 from;
    glm::vec3 to;
    float speed;
    int32_t kind;
    bool faceMovement;
};

class BeingNode : public DynamicEntityNode {
public:
    // The node of a built being: health from the builder, the being animation controller over the
    // builder's default controller, the movement controller placed by the builder's path, the
    // train the builder names, the target attachment of the definition.
    BeingNode(const eng::Handle<BeingBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // A being made in code on a model of its own (FX previews, tests): the animation controller is
    // a being animation controller when a builder is given; the movement controller stands still.
    BeingNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
              const std::string& displayName, const std::string& shortName,
              const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
              const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    ~BeingNode() override;

    // Health, animation, movement, train and target attachment from the builder; the character
    // node runs it again when it swaps.
    void initFromBuilder(const eng::Handle<BeingBuilder>& builder);

    // --- overrides ---

    void destroy() override;
    // Refused (false) once the being is not alive or is destroyed.
    bool addFXController(const eng::Handle<FXController>& controller,
                         const eng::Handle<WithdrawType>& withdrawType) override;
    void updateTime(float seconds) override;
    // Both turn toward the ability's target first.
    void updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO, const eng::Handle<AbilityTarget>& abilityTarget,
                       const ActionResultIList& results) override;
    void actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                         const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                         const glm::vec3& position, const eng::Handle<EntityNode>& target,
                         const ActionResultIList& results, bool destroyActor) override;
    // Ignored while dying; saved while immobilized unless forced.
    void moveFromTo(const glm::vec3& from, const glm::vec3& to, float speed, int32_t kind, bool faceMovement,
                    bool force) override;
    // A dash under way goes on through an ability's immobilisation.
    bool ignoresAbilityImmobilize() const override;
    float getSize() const override;
    void incImmobilize(bool stop) override;
    void decImmobilize() override;
    bool isImmobilized() const override { return immobilizeCount > 0; }
    // Starts the death's safety timer when none has run (the monster's death notice).
    void markDead() override;
    // The dynamic entity's, then the immobilisation of a swap ends.
    void swapInScene() override;

    // --- added operations ---

    // Counts an incapacitation; a listed one joins the list whose newest entry shows.
    virtual void addIncapacitation(const eng::Handle<FXController>& controller, bool listed);
    // Counts one down; when the newest leaves, the one before it shows again.
    void removeIncapacitation(const eng::Handle<FXController>& controller);
    // True when an earlier knockback was replaced.
    virtual bool setKnockback(const eng::Handle<FXController>& controller);
    void clearKnockback(const eng::Handle<FXController>& controller);
    // The death's FX controller (empty when the being is not alive or is destroyed); the caller
    // deploys it, and it hands the death animation to the being.
    virtual eng::Handle<FXController> createDeathController(const eng::Handle<Animation>& animation,
                                                            const eng::Handle<FXContext>& context, float extra);
    virtual void setDeathAnimationController(const eng::Handle<FXController>& controller);
    virtual void finishDeath();
    // Fades the being out, moves it and fades it in; a second teleport while one runs is ignored.
    void teleport(float duration, const glm::vec3& destination, bool quiet);
    // The length of the being's spawn-out animation plus 10 seconds (10 without one).
    static float spawnOutDuration(const eng::Handle<AnimationController>& controller);
    virtual void playEmote(const std::string& name);
    // Characters and monsters show it; a being of no kind has nowhere to.
    virtual void showChatMessage(const std::string& text) { (void)text; }
    virtual void setTargetAttachment(const AttachmentType& attachment) { targetAttachment = attachment; }
    virtual void resetTargetAttachment();
    // `facing` is used only with hasFacing; a path saved while immobilized replays with facing 0.
    virtual void moveAlongPath(const PathInfo& path, float facing, int32_t kind, bool faceMovement,
                               bool hasFacing);
    // Turns to the yaw in 0.2 s unless the orientation is locked.
    virtual void setFacing(float yaw);
    virtual void turnForAbility(const eng::Handle<AttackAbilityCGO>& ability, const eng::Handle<AnimationVariant>& variant,
                        const glm::vec3& point);
    virtual bool isResurrectionPending() const { return false; }

    // Halts the movement controller and its movement animation; the path is kept.
    void stopMovement();
    bool isActive() const { return alive && !isDestroyed(); }
    // Alive and not destroyed (the FX framework's name for isActive).
    bool isAlive() const { return isActive(); }
    // Both throw eng::NullHandleException without a movement controller.
    bool isMoving() const;
    bool isWalkingBackwards() const;
    // The movement follows a dash: the server's dash of another being, or the player's own.
    bool isDashing() const;
    void beginFX(const std::string& key);
    void endFX(const std::string& key);
    // False (and nothing changes) while another vocalization runs and this is not forced, and
    // while the name was the last one and its time has not run out.
    bool startVocalization(const std::string& name, const eng::Handle<FXController>& controller, bool force,
                           float duration);
    void endVocalization(const eng::Handle<FXController>& controller);
    void setAggroTarget(const eng::Handle<SceneSpatial>& target);
    // Turns toward the point over `duration` and keeps the angle as the movement's facing.
    void turnToward(float duration, const glm::vec3& point);

    // The being's definition; empty for a being made without one.
    const BeingCGO* getBeingCGO() const;
    const eng::Handle<MovementController>& getMovementController() const { return movementController; }
    const eng::Handle<BeingAnimationController>& getBeingAnimationController() const { return animationController; }
    const eng::Handle<OrientationController>& getOrientationController() const { return orientationController; }
    // What the ranged abilities aim with: the turn in progress and where it will be.
    float getTurnRate() const { return orientationController ? orientationController->turnRate : 0.0f; }
    float predictFacing(float time) const {
        return orientationController ? orientationController->predictAimAngle(time) : 0.0f;
    }
    // Only the player's own being sweeps its knockback against collision.
    virtual bool isKnockbackSwept() const { return false; }
    // Kept until the being is destroyed (a pose that holds a dead being down).
    void keepFX(const eng::Handle<FXController>& controller) { keptFX.push_back(controller); }
    // Listeners that hear the being's ability animations start and finish.
    void addAnimationListener(const eng::Handle<eng::AnimationEventListener>& listener) {
        animationListeners.push_back(listener);
    }
    void removeAnimationListener(const eng::Handle<eng::AnimationEventListener>& listener) {
        animationListeners.remove(listener);
    }
    void fireAnimationStarted(const eng::Handle<eng::AnimationState>& state);
    void fireAnimationFinished(const eng::Handle<eng::AnimationState>& state);

    // --- fields ---

    eng::Handle<MovementController> movementController;
    eng::Handle<BeingAnimationController> animationController;
    eng::Handle<FXController> knockbackController;
    eng::Handle<FXController> pendingDeathAnimation;
    std::vector<eng::Handle<FXController> > knockbackLeftovers;
    bool lockOrientation;
    // The death's safety timer; 0 when not running.
    float markedDeadDelay;
    bool deathAnimationDeployed;
    bool airlockPending;
    bool teleporting;
    int32_t immobilizeCount;
    std::list<eng::Handle<FXController> > incapacitations;
    int32_t incapacitationCount;
    eng::Handle<FXController> vocalization;
    float vocalizationTime;
    std::string vocalizationName;
    float aggroRetargetTime;
    eng::Handle<SceneSpatial> aggroTarget;
    eng::Handle<SavedMovement> savedMovement;
    std::multimap<std::string, std::pair<eng::Handle<FXController>, int32_t> > keyedFX;
    std::list<eng::Handle<FXController> > keptFX;
    std::list<eng::Handle<eng::AnimationEventListener> > animationListeners;

protected:
    // The aim's turn toward the last target point of the ability.
    void faceAbilityTarget(const eng::Handle<AttackAbilityCGO>& ability, const std::string& animationName,
                           const glm::vec3& point);
    // Applies and drops the saved movement.
    void replaySavedMovement();
    // The aggro target re-aims next frame once nothing holds the being.
    void resumeAggro();
    // Withdraws (not immediately) what runs in the keyframe FX manager and fires "withdraw".
    void withdrawKeyframeFX();
    // Builds, hints and deploys each FX of the table under `key`, keeping none.
    void deployUnkept(const KeyframeFXTable& table, const std::string& key);
    // Death steps of the per-frame update.
    void updateDeath(float seconds);
    // The FX that hands `deathAnimation` to the being when deployed (createDeathController's result,
    // which the being has been marked dead for). Destroyed before it was deployed, it hands it over
    // then, unless the being has gone or lives again or the level is closing: a death is never lost
    // with the effect that carried it.
    eng::Handle<FXController> createDeathStart(const eng::Handle<FXController>& deathAnimation);

private:
    void initBeing();
};
typedef eng::Handle<BeingNode> BeingNodePtr;

} // namespace GameClient

#endif
