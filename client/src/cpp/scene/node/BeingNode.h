// The entity node of a being (character or monster): alive while its flag is set and it is not
// destroyed, it refuses FX controllers once dead or destroyed, counts its roots, and has a
// marked-dead delay while it is dead but not yet gone.
//
// So far what the FX framework and the definitions call (its vocalizations among them); movement,
// knockback and death animations join with the client scene.
#ifndef GAMECLIENT_SCENE_NODE_BEINGNODE_H
#define GAMECLIENT_SCENE_NODE_BEINGNODE_H

#include "fx/FXController.h"
#include "scene/node/EntityNode.h"

#include <eng/AnimationEvent>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace GameClient {

class Animation;
class AnimationFXController;
class FXContext;

class BeingNode : public EntityNode {
public:
    BeingNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
              const std::string& displayName, const std::string& shortName,
              const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
              const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    // Out of line: the death animation's controller is only declared here.
    ~BeingNode() override;

    // A being that is not alive, or is destroyed, refuses every controller.
    bool addFXController(const eng::Handle<FXController>& controller,
                         const eng::Handle<WithdrawType>& withdrawType) override;
    // Marks the being dead at once and starts its marked-dead delay when none runs.
    void markDead() override;
    // One point of a path a being moves along: where to, the heading there, the point's value
    // (a move's speed or time) and the distance to it.
    struct PathPoint {
        glm::vec3 position;
        float heading;
        float value;
        float distance;
    };
    // Starts a move along the path with the movement type (0 to 6); `flag` as the mover's. The
    // being's movement joins with the client scene; until then the node stays where it is.
    virtual void move(const std::vector<PathPoint>& path, float heading, int32_t movementType, bool flag,
                      int32_t extra) {
        (void)path;
        (void)heading;
        (void)movementType;
        (void)flag;
        (void)extra;
    }
    // Counts one root; with true also stops the being's current movement.
    void incImmobilize(bool stopMovement) override;
    void decImmobilize() override;
    bool isImmobilized() const override { return immobilizeCount > 0; }
    float getSize() const override { return size; }

    // The alive flag is set and the node is not destroyed.
    bool isAlive() const { return alive && !isDestroyed(); }
    // The being's death FX controller, or empty once it is no longer alive; clears the alive flag.
    virtual eng::Handle<FXController> createDeathController(const eng::Handle<Animation>& animation,
                                                            const eng::Handle<FXContext>& context, float time) {
        (void)animation;
        (void)context;
        (void)time;
        alive = false;
        return eng::Handle<FXController>();
    }

    // Seconds left of the delay after which a dead being goes; 0 when none runs.
    float markedDeadDelay;
    // While a teleport moves the being.
    bool teleporting = false;
    int32_t immobilizeCount;
    float size;

    // --- what the entity effects call ---

    // Counts one incapacitation; with `enter` the controller joins the list, whose last entry is
    // the one in charge.
    void addIncapacitation(const eng::Handle<FXController>& controller, bool enter) {
        ++incapacitationCount;
        if (enter) incapacitations.push_back(controller);
    }
    // Counts one down; when the one in charge leaves, the one entered before it plays again.
    void removeIncapacitation(const eng::Handle<FXController>& controller) {
        if (incapacitationCount > 0) --incapacitationCount;
        if (incapacitations.empty()) return;
        const bool wasLast = incapacitations.back() == controller;
        incapacitations.remove(controller);
        if (wasLast && !incapacitations.empty()) {
            eng::Handle<FXController> next = incapacitations.back();
            next->withdraw(false);
            next->deploy();
        }
    }
    // A newer knockback ends the one that runs.
    void setKnockback(const eng::Handle<FXController>& controller) {
        if (knockbackController && knockbackController != controller) {
            eng::Handle<FXController> previous = knockbackController;
            knockbackController = eng::Handle<FXController>();
            previous->destroy();
        }
        knockbackController = controller;
    }
    void clearKnockback(const eng::Handle<FXController>& controller) {
        if (knockbackController == controller) knockbackController = eng::Handle<FXController>();
    }
    // The FX the being plays while a knockback of that kind runs.
    virtual void beginFX(const std::string& key) { activeFXKeys.push_back(key); }
    virtual void endFX(const std::string& key) {
        for (auto it = activeFXKeys.begin(); it != activeFXKeys.end(); ++it)
            if (*it == key) {
                activeFXKeys.erase(it);
                break;
            }
    }
    // Turns the model to the yaw (radians about +Y).
    void setFacing(float yaw) {
        facing = yaw;
        setOrientation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    // Where other FX aim at this being; an FX may put another attachment in its place for a while.
    void setTargetLocationAttachment(const AttachmentType& attachment) { targetLocationAttachment = attachment; }
    // Back to the being's own, from its model definition.
    void resetTargetLocationAttachment() {
        targetLocationAttachment = modelCGO ? modelCGO->getTargetLocation() : AttachmentType::NONE;
    }
    const AttachmentType& getTargetLocationAttachment() const { return targetLocationAttachment; }
    AttachmentType targetLocationAttachment;
    // The facing the turning controller predicts `time` seconds ahead.
    float predictFacing(float time) const { return facing + turnRate * time; }
    // Only the player's own being sweeps its knockback against collision.
    virtual bool isKnockbackSwept() const { return false; }
    // Kept until the being is destroyed (a pose that holds a dead being down).
    void keepFX(const eng::Handle<FXController>& controller) { keptFX.push_back(controller); }
    // Listeners that hear every animation of the being start and finish (its movement among them).
    void addAnimationListener(const eng::Handle<eng::AnimationEventListener>& listener) {
        animationListeners.push_back(listener);
    }
    void removeAnimationListener(const eng::Handle<eng::AnimationEventListener>& listener) {
        animationListeners.remove(listener);
    }
    // Tells the listeners (over a copy: a listener may leave while it hears).
    void fireAnimationStarted(const eng::Handle<eng::AnimationState>& state) {
        std::list<eng::Handle<eng::AnimationEventListener> > copy(animationListeners);
        for (const auto& l : copy) l->animationStarted(state);
    }
    void fireAnimationFinished(const eng::Handle<eng::AnimationState>& state) {
        std::list<eng::Handle<eng::AnimationEventListener> > copy(animationListeners);
        for (const auto& l : copy) l->animationFinished(state);
    }

    int32_t incapacitationCount = 0;
    std::list<eng::Handle<FXController> > incapacitations;
    eng::Handle<FXController> knockbackController;
    std::list<std::string> activeFXKeys;
    float facing = 0.0f;
    // Radians per second; 0 while the being does not turn.
    float turnRate = 0.0f;
    std::list<eng::Handle<FXController> > keptFX;
    std::list<eng::Handle<eng::AnimationEventListener> > animationListeners;
    // The death animation's controller while one plays; its startAtEnd starts it at its last frame.
    eng::Handle<AnimationFXController> deathAnimationController;

    // --- vocalizations: one voice at a time, and the same line not again within its timeout ---

    // Refused while a vocalization plays and this is no override, and while `name` is the last
    // accepted one and its timeout runs; otherwise the name and timeout are kept, the controller
    // held so far is destroyed and `controller` held instead.
    bool beginVocalization(const std::string& name, const eng::Handle<FXController>& controller, bool override,
                           float timeout) {
        if (vocalizationController && !override) return false;
        if (name == vocalizationName && vocalizationTimeout > 0.0f) return false;
        vocalizationName = name;
        vocalizationTimeout = timeout;
        // The old one's withdraw ends its vocalization; it must find itself still held.
        eng::Handle<FXController> previous = vocalizationController;
        if (previous) previous->destroy();
        vocalizationController = controller;
        return true;
    }
    // Lets go of the controller when it is the one held.
    void endVocalization(const eng::Handle<FXController>& controller) {
        if (vocalizationController == controller) vocalizationController = eng::Handle<FXController>();
    }
    // The entity's frame update, then the vocalization's.
    void updateTime(float seconds) override {
        EntityNode::updateTime(seconds);
        updateVocalization(seconds);
    }
    // The frame's part of the being: the timeout runs down, and at 0 the name may be said again.
    void updateVocalization(float dt) {
        if (vocalizationTimeout <= 0.0f) return;
        vocalizationTimeout -= dt;
        if (vocalizationTimeout <= 0.0f) {
            vocalizationTimeout = 0.0f;
            vocalizationName.clear();
        }
    }

    std::string vocalizationName;
    float vocalizationTimeout = 0.0f;
    eng::Handle<FXController> vocalizationController;
};
typedef eng::Handle<BeingNode> BeingNodePtr;

} // namespace GameClient

#endif
