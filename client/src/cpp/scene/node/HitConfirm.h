// A hit on a player's character that the server waits to have confirmed: the client that owns the
// character decides whether it lands (the main character's confirmations) and answers the server
// with confirmResultHit; the other clients wait for the server's notice, which the level scene
// passes on to apply. Each confirmation holds the damage presentation prepared for the hit, which
// is shown only when the hit lands. Registered with LevelScene::addHitConfirm under the result id.
//
// Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_HITCONFIRM_H
#define GAMECLIENT_SCENE_NODE_HITCONFIRM_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class AbilityController;
class ActionResultI;
class AttackAbilityCGO;
class BeingNode;
class EntityNode;
class FXController;
class HitResultI;

class HitConfirm : public virtual EngObject {
public:
    virtual const std::string& getResultId() const = 0;
    // The server's verdict.
    virtual void apply(bool hit, int health) = 0;
    // Drops the pending hit: the damage presentation is destroyed (and, in the kinds that hold
    // one, the ability controller is cancelled).
    virtual void cancel();
    // The damage presentation prepared for the hit; may be empty.
    const eng::Handle<FXController>& getDamageEffect() const { return damageEffect; }

protected:
    // Sends confirmResultHit (result id, hit, health truncated) unless the level scene is being torn
    // down; `what` starts the debug line.
    static void answer(const eng::Handle<BeingNode>& target, const std::string& resultId, bool hit);

    eng::Handle<FXController> damageEffect;
};
typedef eng::Handle<HitConfirm> HitConfirmPtr;

// A delayed damage that names a being: the main character's client decides whether the being
// stands within the radius of the point.
class DelayedHitConfirm : public HitConfirm {
public:
    DelayedHitConfirm(const std::string& resultId, const eng::Handle<BeingNode>& target,
                      const eng::Handle<HitResultI>& result, const eng::Handle<FXController>& damageEffect,
                      const glm::vec3& point, float radius);

    const std::string& getResultId() const override { return resultId; }
    void apply(bool hit, int health) override;
    // Hit when the target stands strictly inside the radius (horizontally) and there is a damage
    // presentation; deploys it on a hit, destroys it otherwise, and answers the server.
    void strike();

private:
    std::string resultId;
    eng::Handle<BeingNode> target;
    eng::Handle<HitResultI> result;
    glm::vec3 point;
    float radius;
};

// A hit of the local player's own ability: decided by the main character when the hit is on
// itself (flush), else by the server's notice.
class SelfHitConfirm : public HitConfirm {
public:
    SelfHitConfirm(const std::string& resultId, const eng::Handle<BeingNode>& target,
                   const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& damageEffect,
                   const std::string& keyframe, const eng::Handle<AbilityController>& controller);

    const std::string& getResultId() const override { return resultId; }
    // Other targets take the server's health and, on a hit, the controller shows the result.
    void apply(bool hit, int health) override;
    void cancel() override;
    // The controller shows the result whatever the outcome; hit unless the target may not start
    // an ability (a swap waits or runs); answers the server.
    void flush();
    const std::string& getKeyframe() const { return keyframe; }
    const eng::Handle<AbilityController>& getController() const { return controller; }

private:
    std::string resultId;
    eng::Handle<BeingNode> target;
    eng::Handle<ActionResultI> result;
    std::string keyframe;
    eng::Handle<AbilityController> controller;
};

// A hit on the local player's own character by another entity's ability or effect.
class MainCharacterHitConfirm : public HitConfirm {
public:
    MainCharacterHitConfirm(const eng::Handle<HitResultI>& result, const eng::Handle<FXController>& damageEffect,
                            const eng::Handle<EntityNode>& source, const eng::Handle<BeingNode>& target,
                            const eng::Handle<AttackAbilityCGO>& ability);

    const std::string& getResultId() const override;
    // The own client has answered already; the scene only drops the entry.
    void apply(bool, int) override {}
    void cancel() override;
    // Decides the hit (never on a hero that is swapping, resurrecting, teleporting, airlocked or
    // protected, nor after the attacker's controller ended), shows or drops the damage, lets an
    // interrupting hit end the player's ability, and answers the server.
    void strike();
    void sendHitConfirmation(bool hit);
    // Where and when the attacker strikes (the entity ability's set-up): the controller is
    // replaced only when it differs.
    void setStrike(const eng::Handle<AbilityController>& abilityController, const glm::vec3& point,
                   const glm::vec3& attackDirection, const std::string& strikeKeyframe, bool pendingKeyframes);
    const eng::Handle<HitResultI>& getResult() const { return result; }
    const eng::Handle<BeingNode>& getTarget() const { return target; }
    const std::string& getKeyframe() const { return keyframe; }
    bool isPending() const { return pending; }
    const eng::Handle<AbilityController>& getController() const { return controller; }
    const glm::vec3& getEmissionPoint() const { return emissionPoint; }
    const glm::vec3& getDirection() const { return direction; }

private:
    eng::Handle<HitResultI> result;
    eng::Handle<EntityNode> source;
    eng::Handle<BeingNode> target;
    eng::Handle<AttackAbilityCGO> ability;
    glm::vec3 emissionPoint = glm::vec3(0.0f);
    glm::vec3 direction = glm::vec3(0.0f);
    std::string keyframe;
    bool pending = false;
    eng::Handle<AbilityController> controller;
};

// A hit on another player's character: waits for the server's notice.
class CharacterHitConfirm : public HitConfirm {
public:
    CharacterHitConfirm(const eng::Handle<HitResultI>& result, const eng::Handle<FXController>& damageEffect,
                        const eng::Handle<EntityNode>& source, const eng::Handle<BeingNode>& target,
                        const eng::Handle<AttackAbilityCGO>& ability);

    const std::string& getResultId() const override;
    // Sets the target's health; on a hit the damage shows (through the attacker's controller when
    // there is one), on a miss it is destroyed.
    void apply(bool hit, int health) override;
    void cancel() override;
    // The attacker's ability controller, once the entity ability has one.
    void setController(const eng::Handle<AbilityController>& abilityController);
    const eng::Handle<AbilityController>& getController() const { return controller; }

private:
    eng::Handle<HitResultI> result;
    eng::Handle<EntityNode> source;
    eng::Handle<BeingNode> target;
    eng::Handle<AttackAbilityCGO> ability;
    eng::Handle<AbilityController> controller;
};

} // namespace GameClient

#endif
