// The three ways the server takes a being out of its ordinary movement: death (a short chain of FX
// controllers that ends in the death animation and, for beings other than characters, the node's
// removal, with a safety timer for a death that never completes), knockback (an entity effect that
// immobilizes the being while it runs) and teleport (fade out, move, fade in).
#include "scene/node/BeingNode.h"
#include "scene/SceneLoggers.h"

#include "cgo/Animation.h"
#include "cgo/AnimationVariant.h"
#include "client/CameraControl.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KnockBackFXController.h"
#include "fx/SimpleTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/AbstractSpatialController.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger& beingDeathLogger = beingNodeLogger; // the class's one logger

// A death that never completes ends this long after the spawn-out animation would have.
const float DEATH_SAFETY_MARGIN = 10.0f;
const char* const SPAWN_OUT_NAMES[] = {"spawn.out", "spawnout", "spawn.spawnout"};
// A teleport fades over this long at each end; what is left of its duration it holds hidden.
const float TELEPORT_FADE_LIMIT = 2.0f;
const float TELEPORT_ALPHA_FADE = 0.25f;
// Play mode Play of the animation controller.
const int32_t TELEPORT_PLAY_MODE = 1;
// The death animation holds its last frame.
const int32_t DEATH_WRAP_MODE = 2;

// Plays the being's death animation; its end (or its stop) finishes the death. The being is held
// by the animation FX's own counted node handle; a being destroyed meanwhile hears nothing more.
class DeathAnimationFXController : public AnimationFXController {
public:
    DeathAnimationFXController(BeingNode* being, const eng::Handle<Animation>& animation,
                               const eng::Handle<FXContext>& context, float extra)
        : AnimationFXController(eng::Handle<SceneSpatial>(being), "death",
                                animation ? animation->createVariant(eng::Handle<BeingNode>(being))
                                          : eng::Handle<AnimationVariant>(),
                                AttachmentType::DEFAULT, context, extra),
          being(being), started(false), finished(false) {
        setWrapMode(DEATH_WRAP_MODE, true);
        initPendingKeyframes();
    }

    void keyframeHit(const std::string& keyframe) override {
        ENG_LOG_DEBUG(beingDeathLogger, "%s: DeathAnimationFXController: keyframeHit %s", getName(), keyframe);
        AnimationFXController::keyframeHit(keyframe);
        if (keyframe != "end" && keyframe != "finish") return;
        if (being->isDestroyed()) return;
        finishOnce();
        setTimeToLive(std::max(being->getRemainingTime(), getTimeToLive()));
        if (being->isCharacter()) return;
        withdrawBeingFX();
    }

    void deployCallback() override {
        started = true;
        AnimationFXController::deployCallback();
    }

    void withdrawCallback() override {
        AnimationFXController::withdrawCallback();
        if (started && !being->isDestroyed()) setTimeToLive(std::max(being->getRemainingTime(), getTimeToLive()));
    }

    // A death animation replaced before it played (a second death) neither ends the death nor
    // removes the being: the one that replaced it does.
    void destroyCallback() override {
        AnimationFXController::destroyCallback();
        if (started && !being->isCharacter() && !being->isDestroyed()) being->SceneSpatial::destroyLater();
    }

protected:
    void stopIfPlaying() override {
        ENG_LOG_DEBUG(beingDeathLogger, "%s: DeathAnimationFXController: finish", getName());
        if (!started) return;
        if (!being->isDestroyed()) finishOnce();
        // A dead hero keeps its last frame.
        if (being->isCharacter()) return;
        AnimationFXController::stopIfPlaying();
        withdrawBeingFX();
    }

private:
    void finishOnce() {
        if (finished) return;
        finished = true;
        being->finishDeath();
    }
    void withdrawBeingFX() {
        if (being->isDestroyed()) return;
        if (const eng::Handle<KeyframeFXManager>& manager = being->getKeyframeFXManager()) manager->withdrawAll(false);
        being->fireKeyframe(SceneSpatial::KEYFRAME_WITHDRAW);
    }

    BeingNode* being;
    // Deployed: the death animation was handed to the being's animations.
    bool started;
    bool finished;
};

// Hands the death animation to the being when deployed, and ends at once. The death it carries is
// never lost: the being was marked dead when this was made, and it refuses every move from then
// on. Destroyed without having been deployed (the hit whose keyframe carried it was cancelled or
// withdrawn before the keyframe came), it hands the animation over all the same, unless the being
// has gone or lives again, or the level is closing.
class DeathFXController : public FXController {
public:
    DeathFXController(const eng::Handle<LevelScene>& scene, BeingNode* being,
                      const eng::Handle<FXController>& deathAnimation)
        : FXController(scene, std::string(), WithdrawType::self()), being(being), deathAnimation(deathAnimation),
          handedOver(false) {}

    void deployCallback() override {
        handOver();
        setTimeToLive(0.0f);
    }

    void destroyCallback() override {
        if (handedOver) return;
        const FXControllerManager* manager = getManager();
        if (!manager || manager->isShuttingDown() || being->isDestroyed() || being->isAlive()) return;
        ENG_LOG_DEBUG(beingDeathLogger, "%s: the death's carrier ended before it came", being->getName());
        handOver();
    }

private:
    void handOver() {
        handedOver = true;
        ENG_LOG_DEBUG(beingDeathLogger, "%s: startDeath", being->getName());
        if (!being->isDestroyed()) being->setDeathAnimationController(deathAnimation);
    }

    BeingNode* being;
    eng::Handle<FXController> deathAnimation;
    bool handedOver;
};

// Fades the being out, moves it and fades it in, one stage each time its timer runs out.
class TeleportController : public AbstractSpatialController {
public:
    TeleportController(LevelScene* scene, BeingNode* being, const glm::vec3& destination, float duration, bool quiet)
        : AbstractSpatialController(being), scene(scene), being(being), state(0), timeLeft(0.0f),
          destination(destination), duration(duration), holdTime(std::max(duration - TELEPORT_FADE_LIMIT, 0.0f)),
          fadeTime((duration - holdTime) * 0.5f), quiet(quiet), immobilized(false) {
        if (duration > 0.0f && being->isActive()) {
            being->incImmobilize(true);
            immobilized = true;
            playOnBeing("spawn.spawnout");
            timeLeft = fadeTime;
        }
        if (!quiet) being->fireKeyframe("teleportOut");
    }

    void update(float elapsed, const eng::Handle<eng::Spatial>& caller) override {
        if (!checkRegistered(elapsed, caller)) return;
        // The node was destroyed under the controller: nothing more reaches it.
        if (!node || being->isDestroyed()) return;
        timeLeft -= elapsed;
        while (timeLeft <= 0.0f && state != 3) {
            switch (state) {
            case 0: hide(); break;
            case 1: arrive(); break;
            default: show(); return;
            }
        }
    }

private:
    void playOnBeing(const char* animation) {
        const eng::Handle<AnimationController>& controller = being->getAnimationController();
        if (controller) controller->playAnimation(animation, TELEPORT_PLAY_MODE, fadeTime);
    }

    CameraControl* mainCameraControl() const {
        if (!being->isMainCharacter() || !scene || !scene->getLevel()) return nullptr;
        CameraControl* camera = scene->getLevel()->cameraControl.get();
        return camera && camera->activePans == 0 ? camera : nullptr;
    }

    void hide() {
        state = 1;
        if (duration > 0.0f) {
            being->setAlpha(TELEPORT_ALPHA_FADE, 1.0f, 0.0f);
            being->fireKeyframe(SceneSpatial::KEYFRAME_HIDE);
        }
        timeLeft = holdTime;
        if (CameraControl* camera = mainCameraControl()) camera->frozen = true;
    }

    void arrive() {
        state = 2;
        if (CameraControl* camera = mainCameraControl()) {
            camera->frozen = false;
            camera->updateCamera(true);
        }
        being->stopMovement();
        being->getMovementController()->setPosition(destination);
        if (duration > 0.0f) {
            timeLeft = fadeTime;
            playOnBeing("spawn.spawnin");
        }
        if (!quiet) being->fireKeyframe("teleportIn");
    }

    void show() {
        state = 3;
        if (duration > 0.0f) {
            being->setAlpha(TELEPORT_ALPHA_FADE, 0.01f, 1.0f);
            being->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
            if (immobilized) being->decImmobilize();
        }
        being->teleporting = false;
        // Stopping lets the node release this controller: keep it until the request is sent.
        const eng::Handle<eng::SpatialController> self(this);
        stop();
        if (scene && scene->levelFacade) scene->levelFacade->teleportCompleted();
    }

    LevelScene* scene;
    BeingNode* being;
    int32_t state;
    float timeLeft;
    glm::vec3 destination;
    float duration;
    float holdTime;
    float fadeTime;
    bool quiet;
    // The construction took an immobilisation, which the end gives back.
    bool immobilized;
};

} // namespace

float BeingNode::spawnOutDuration(const eng::Handle<AnimationController>& controller) {
    if (!controller) return DEATH_SAFETY_MARGIN;
    for (const char* name : SPAWN_OUT_NAMES) {
        const float length = controller->getLongestDuration(name);
        if (length >= 0.0f) return length + DEATH_SAFETY_MARGIN;
    }
    return DEATH_SAFETY_MARGIN;
}

// --- death ---

eng::Handle<FXController> BeingNode::createDeathController(const eng::Handle<Animation>& animation,
                                                           const eng::Handle<FXContext>& context, float extra) {
    if (!alive || isDestroyed()) return eng::Handle<FXController>();
    ENG_LOG_DEBUG(beingDeathLogger, "%s: createDeathController", getName());
    alive = false;
    markedDeadDelay = spawnOutDuration(SceneSpatial::animationController);
    aggroRetargetTime = 0.0f;
    return createDeathStart(eng::Handle<FXController>(new DeathAnimationFXController(this, animation, context, extra)));
}

eng::Handle<FXController> BeingNode::createDeathStart(const eng::Handle<FXController>& deathAnimation) {
    return eng::Handle<FXController>(new DeathFXController(levelScene, this, deathAnimation));
}

void BeingNode::setDeathAnimationController(const eng::Handle<FXController>& controller) {
    if (!isDestroyed()) {
        withdrawKeyframeFX();
        fireKeyframe("startDeath");
        if (movementController) stopMovement();
        if (hasActiveAbility()) endAbility();
        if (levelScene) levelScene->withdrawEffectAgents(eng::Handle<SceneSpatial>(this));
    }
    ENG_LOG_DEBUG(beingDeathLogger, "%s: setting death animation controller", getName());
    if (pendingDeathAnimation) {
        ENG_LOG_DEBUG(beingDeathLogger, "%s: destroying old dac", getName());
        const eng::Handle<FXController> old = pendingDeathAnimation;
        pendingDeathAnimation = eng::Handle<FXController>();
        old->destroy();
    }
    pendingDeathAnimation = controller;
}

void BeingNode::withdrawKeyframeFX() {
    if (keyframeFXManager) keyframeFXManager->withdrawAll(false);
    fireKeyframe(KEYFRAME_WITHDRAW);
}

void BeingNode::updateDeath(float seconds) {
    if (pendingDeathAnimation && !knockbackController && !hasActiveAbility()) {
        ENG_LOG_DEBUG(beingDeathLogger, "%s: deploying death animation controller", getName());
        stopMovement();
        const eng::Handle<FXController> death = pendingDeathAnimation;
        pendingDeathAnimation = eng::Handle<FXController>();
        if (animationController) animationController->death(death);
        else death->deploy();
        deathAnimationDeployed = true;
    }
    if (markedDeadDelay > 0.0f) {
        markedDeadDelay -= seconds;
        if (markedDeadDelay <= 0.0f) {
            markedDeadDelay = 0.0f;
            ENG_LOG_WARN(beingDeathLogger, "%s: markedDeadDelay expired", getName());
            if (!isCharacter()) SceneSpatial::destroyLater();
        }
    }
}

void BeingNode::finishDeath() {
    ENG_LOG_DEBUG(beingDeathLogger, "%s: finishDeath", getName());
    if (alive) {
        ENG_LOG_WARN(beingDeathLogger, "%s: finishDeath called on an alive being", getName());
        return;
    }
    markedDeadDelay = 0.0f;
    deathAnimationDeployed = false;
    fireKeyframe("finishDeath");
    setAggroTarget(eng::Handle<SceneSpatial>());
}

void BeingNode::markDead() {
    ENG_LOG_DEBUG(beingDeathLogger, "%p: markDead: id=`%s'", static_cast<const void*>(this), getName());
    if (markedDeadDelay == 0.0f) markedDeadDelay = spawnOutDuration(SceneSpatial::animationController);
}

// --- knockback ---

bool BeingNode::setKnockback(const eng::Handle<FXController>& controller) {
    ENG_LOG_DEBUG(beingDeathLogger, "%s: setKnockback", getName());
    stopMovement();
    incImmobilize(true);
    addIncapacitation(controller, false);
    bool replaced = false;
    if (knockbackController) {
        // Its withdrawal clears it (clearKnockback) before the new one is stored.
        const eng::Handle<FXController> previous = knockbackController;
        previous->destroy();
        replaced = true;
    }
    knockbackController = controller;
    if (aggroTarget) fireKeyframe("targetRelease");
    return replaced;
}

void BeingNode::clearKnockback(const eng::Handle<FXController>& controller) {
    ENG_LOG_DEBUG(beingDeathLogger, "%s: clearknockback", getName());
    decImmobilize();
    removeIncapacitation(controller);
    if (knockbackController == controller) knockbackController = eng::Handle<FXController>();
    if (aggroTarget)
        fireKeyframe("targetLock", AttachmentType::DEFAULT,
                     eng::Handle<FXContext>(new SimpleTargetFXContext(aggroTarget, eng::Handle<SceneSpatial>(this))));
}

// --- teleport ---

void BeingNode::teleport(float duration, const glm::vec3& destination, bool quiet) {
    airlockPending = false;
    if (teleporting) return;
    stopMovement();
    // The knockback ends itself and puts the being at the destination.
    if (KnockBackFXController* knockback = dynamic_cast<KnockBackFXController*>(knockbackController.get()))
        knockback->cancelAt(destination);
    teleporting = true;
    const eng::Handle<TeleportController> controller(
        new TeleportController(levelScene.get(), this, destination, duration, quiet));
    controller->start();
}

} // namespace GameClient
