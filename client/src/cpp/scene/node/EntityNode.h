// The scene node of anything the server knows as an entity: characters, monsters, props and scene
// objects. On top of the scene node it carries a display name, health with listeners and a heal
// display, the attachment at which effects aimed at the entity appear, the queue of abilities the
// server reports the entity performing (each an EntityAbility, played one after the other), the
// server's action results, and the moving scene object (train) the entity rides. It takes the FX
// controllers built at its keyframes through its own addFXController, so that a being can refuse
// them.
//
// The level observer calls actionPerformed, updateAbility, endOngoingAbility and the health
// operations; the level scene calls updateTime once a frame. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_ENTITYNODE_H
#define GAMECLIENT_SCENE_NODE_ENTITYNODE_H

#include "cgo/EntityCGO.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/StatListener.h"

#include <eng/PickResults>
#include <eng/Spatial>

#include <glm/vec3.hpp>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class AbilityTarget;
class ActionResultI;
// As contract/ActionResultI.h has them (that header reaches the scene through the level).
typedef eng::Handle<ActionResultI> ActionResultIPtr;
typedef std::vector<ActionResultIPtr> ActionResultIList;
class AttackAbilityCGO;
class EntityAbility;

class EntityNode : public SceneSpatial {
public:
    // The definition's attachment becomes the target attachment; without a definition (nodes made
    // in code) effects aim at the root.
    EntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
               const std::string& displayName, const std::string& shortName,
               const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
               const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    // Takes the train listener off the train, should the node go without destroy.
    ~EntityNode() override;

    // Leaves the train, cancels the current ability and then every queued one, oldest first, then
    // the scene node's destroy.
    void destroy() override;
    // The keyframe's controllers go through this node's addFXController.
    void fireKeyframe(const std::string& name, const AttachmentType& attachment,
                      const eng::Handle<FXContext>& context) override;
    using SceneSpatial::fireKeyframe;
    // The keyframe listeners hear it (unless destroyed); an animation keyframe (kind 1) also
    // strikes a waiting hit of the current ability, destroyed or not.
    void forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) override;
    // The target attachment's point when it resolves, else the model's world translation: the
    // point other entities aim at.
    glm::vec3 getWorldTranslation() const override;
    // A "Target" node point answers the target attachment (with the request's offset).
    bool getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const override;
    // A local "Target" node point on the Target parent attaches at the target attachment instead.
    bool attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                const eng::Handle<SpatialFXController>& fxController) override;
    bool detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                const eng::Handle<SpatialFXController>& fxController) override;

    // The per-frame update the level scene runs for every entity node: the immobilisation of the
    // current ability runs out, a finished ability is cleared, the next queued one starts, and
    // the move toward the ability's origin begins when its countdown runs out.
    virtual void updateTime(float seconds);
    // More results of the running ability; without one their damage shows at once (Warn).
    virtual void updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                               const eng::Handle<AbilityTarget>& abilityTarget, const ActionResultIList& results);
    // The server reports a use of an ability: a dead entity only shows the results; otherwise the
    // current ability is ended and a new one queued, at the last target point when the ability
    // happens at its target, else at `position`. `destroyActor` removes the entity once it ends.
    virtual void actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                 const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                                 const glm::vec3& position, const eng::Handle<EntityNode>& target,
                                 const ActionResultIList& results, bool destroyActor);
    virtual void endOngoingAbility();
    // Ends the current ability's controller, when there is one.
    virtual void endAbility();
    // Beings move; other entities stay where they are.
    virtual void moveFromTo(const glm::vec3& from, const glm::vec3& to, float speed, int32_t kind,
                            bool faceMovement, bool force) {
        (void)from, (void)to, (void)speed, (void)kind, (void)faceMovement, (void)force;
    }
    virtual bool ignoresAbilityImmobilize() const { return false; }
    // A hit shown on the entity (the damage FX of a landed hit); the player's own character reacts.
    virtual void onHit() {}
    // Whether the colour picker draws the entity; monsters, props and scene objects answer.
    virtual bool isPickable() const { return false; }
    virtual bool isProjectileImmune() const { return false; }
    virtual float getSize() const { return 0.0f; }
    // Props and scene objects switch the collision of their obstruction.
    virtual void setPassable(bool passable) { (void)passable; }
    virtual bool ownsObstruction(const eng::Handle<eng::Spatial>& spatial) const {
        (void)spatial;
        return false;
    }
    virtual void incImmobilize(bool stopMovement) { (void)stopMovement; }
    virtual void decImmobilize() {}
    virtual bool isImmobilized() const { return false; }
    virtual bool hasActiveAbility() const { return bool(currentAbility); }
    // The ability of the 1-based index in the entity definition's list, looked up as an attack
    // ability; empty (with a Warn) for an index outside the list, and empty without a definition.
    virtual eng::Handle<AttackAbilityCGO> getAbilityCGO(uint8_t index) const;
    virtual void markDead() {}
    // Listeners of the health: a new one hears every value at once (notifyHealthListener), then
    // statChanged for every change of the health.
    virtual void addHealthListener(const StatListenerPtr& listener);
    virtual void removeHealthListener(const StatListenerPtr& listener);
    // statsChanged (maximum, health, 0, 0).
    virtual void notifyHealthListener(const StatListenerPtr& listener);
    virtual float getHealth() const { return health; }
    // Adds delta clamped to [0, maximum]; a dead entity's health becomes 0. True when the health
    // changed (the listeners heard it). The second argument has no effect.
    virtual bool changeHealth(float delta, bool healing);
    // The same with the value; with showHeal a change shows its difference above the entity.
    virtual void setHealth(float value, bool showHeal);
    virtual void onHealthChanged() {}
    // While true a queued ability waits (characters swapping, the main character).
    virtual bool isAbilityStartBlocked() const { return false; }

    // --- plain operations ---

    // Rides `node`'s model (a moving scene object), or nothing for an empty node: the entity
    // follows the train's translation, never its turn.
    void setTrain(const eng::Handle<SceneSpatial>& node);
    // The node under the entity on the navigation grid becomes the train (nothing on a miss).
    void updateTrain();
    // The train's id; empty without one.
    std::string getTrainId() const;
    // "+<delta>" rising above the entity in green.
    void showHealText(float delta);
    // A dead entity's results: their damage shows at once, and a hit on the main character that
    // waits for a confirmation is answered as missed.
    void showResultsWithoutAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO, const ActionResultIList& results);

    const std::string& getDisplayName() const { return displayName; }
    const std::string& getShortName() const { return shortName; }
    bool isAliveFlagSet() const { return alive; }
    float getMaxHealth() const { return maxHealth; }
    const eng::Handle<EntityCGO>& getEntityCGO() const { return entityCGO; }
    const eng::Handle<EntityAbility>& getCurrentAbility() const { return currentAbility; }
    const std::list<eng::Handle<EntityAbility> >& getAbilityQueue() const { return abilityQueue; }
    const eng::Handle<SceneSpatial>& getTrain() const { return train; }

    // Keeps the rider at the train's translation: each change of the train's world translation
    // moves the rider's model by the same amount. The rider is not counted (it owns the
    // listener), and a rider that is destroyed no longer moves.
    class TrainListener : public eng::TransformListener {
    public:
        TrainListener(EntityNode* rider, const eng::Handle<SceneSpatial>& train) : rider(rider), train(train) {}
        // Records the train's transform.
        void transformInitialized(const eng::EngTransform& world) override { last = world; }
        // Moves the rider by the change of translation, then records the transform.
        void transformUpdated(const eng::EngTransform& world) override;

        EntityNode* rider;
        eng::Handle<SceneSpatial> train;
        eng::EngTransform last;
    };

    std::string displayName;
    std::string shortName;
    // Seconds left of the immobilisation the current ability started; 0 when none.
    float immobilizeTimer = 0.0f;
    // Abilities announced but not started, oldest first.
    std::list<eng::Handle<EntityAbility> > abilityQueue;
    eng::Handle<EntityAbility> currentAbility;
    eng::Handle<SceneSpatial> train;
    eng::Handle<TrainListener> trainListener;
    // Scratch results of updateTrain's pick.
    eng::PickResults pickResults;
    // Set at creation; cleared when the being dies, set again on resurrection.
    bool alive;
    bool destroyPending;
    float maxHealth;
    float health;
    std::set<StatListenerPtr> healthListeners;
    // Where effects that aim at the target attach on this entity.
    AttachmentType targetAttachment;
    // The entity's definition; may be empty.
    eng::Handle<EntityCGO> entityCGO;
    // The way the entity faces, as an ability turned it (from its origin toward its aim);
    // (0, 0, 0) until one did.
    glm::vec3 facingDirection = glm::vec3(0.0f);

protected:
    // statChanged (kind, value) on every health listener.
    void notifyHealthListeners(int32_t kind, float value);
    // The new health (0 while dead), the listeners and onHealthChanged; true when it changed.
    bool applyHealth(float value);
    // Takes the listener off the train and lets go of both.
    void leaveTrain();
};
typedef eng::Handle<EntityNode> EntityNodePtr;

} // namespace GameClient

#endif
