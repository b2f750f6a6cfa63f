/*
 * Moves a being along a parabola to a landing point while a second clock steps it through falling,
 * lying and rising. deployCallback fixes the landing point, the stage lengths and the flight
 * constants. updateTime then counts airRemaining for the movement and phaseTimer for the stages,
 * separately, so the fall can begin while the being is still in the air. withdrawCallback stops
 * the stage's animation, puts the being on the target and settles the pose of a dead one; resweep
 * and relocate may move the landing point during the flight.
 */
#include "fx/KnockBackFXController.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/Animation.h"
#include "cgo/AnimationVariant.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/entityfx/KnockbackCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/AnimationState>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>

#include <cmath>
#include <limits>

namespace GameClient {

namespace {
eng::Logger knockBackFXControllerLogger("com.corvane.client.fx.KnockBackFXController", __FILE__);

const float Pi = 3.14159274f;
// Stands for the length of a missing down or rise clip.
const float MissingClipLength = 0.001f;

// Used in the constructor's initialiser list, where the base class needs the node's level scene
// before the constructor body could test the node.
const eng::Handle<BeingNode>& checked(const eng::Handle<BeingNode>& node) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return node;
}

// A missing or nameless animation gives a null variant rather than an error, so the stage still
// takes place and keeps its timing.
eng::Handle<AnimationVariant> resolve(const eng::Handle<Animation>& animation, const eng::Handle<BeingNode>& node) {
    if (!animation || animation->name.empty()) return eng::Handle<AnimationVariant>();
    return animation->createVariant(node);
}

// A missing clip must not count as 0: updateTime only steps a stage whose timer is above zero, so
// a stage of length 0 would never hand on to the next.
float clipLength(const eng::Handle<AnimationVariant>& variant) {
    if (!variant || !variant->state) return MissingClipLength;
    return variant->state->length;
}

std::string vectorText(const glm::vec3& v) { return eng::formatString("%.2f %.2f %.2f", v.x, v.y, v.z); }
} // namespace

KnockBackFXController::KnockBackFXController(const eng::Handle<BeingNode>& node, const KnockbackDescription& info,
                                             const eng::Handle<KnockBackCGO>& definition,
                                             const AttachmentType& attachment, const eng::Handle<FXContext>& context)
    : FXController(checked(node)->getLevelScene(), "Knockback", WithdrawType::self()), info(info),
      definition(definition), node(node), context(context), attachment(attachment), groundTime(0.0f),
      downLength(0.0f), riseLength(0.0f), phase(DOWN), start(0.0f), target(0.0f), current(0.0f), direction(0.0f),
      climb(0.0f), airRemaining(0.0f), airElapsed(0.0f), speed(0.0f), phaseTimer(0.0f), started(false) {
    // Has to precede the resolve calls, the first to read through the definition.
    if (!definition) throw eng::NullHandleException(__FILE__, __LINE__);
    flightVariant = resolve(definition->loopAnimation, node);
    downVariant = resolve(definition->downAnimation, node);
    proneVariant = resolve(definition->proneAnimation, node);
    riseVariant = resolve(definition->riseAnimation, node);
    dragVariant = resolve(definition->dragAnimation, node);
    ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p(%s): KnockBackFXController", this, node->getName());
}

KnockBackFXController::~KnockBackFXController() {
    ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p(%s): ~KnockBackFXController", this, node ? node->getName() : std::string());
}

void KnockBackFXController::playStage(const eng::Handle<Animation>& animationDefinition,
                                      const eng::Handle<AnimationVariant>& variant, float duration) {
    // With no definition the name is empty, yet an animation controller is still made. The prone
    // stage relies on this when it calls setWrapMode on the animation right after playStage.
    const std::string name = animationDefinition ? animationDefinition->name : std::string();
    animation = eng::Handle<AnimationFXController>(
        new AnimationFXController(node, name, variant, attachment, context, duration));
    animation->deploy();
}

void KnockBackFXController::deployCallback() {
    // A being that is no longer alive is still thrown as long as its markedDeadDelay is above
    // zero.
    if (node->isDestroyed() || (!node->isAlive() && node->markedDeadDelay <= 0.0f)) {
        setTimeToLive(0.0f);
        return;
    }
    start = current = node->getWorldPosition();
    if (info.inPlace) {
        target = start;
    } else {
        // Only x and z come from the description; the height is found by the picks below.
        target.x = info.position[0];
        target.z = info.position[2];
        // The landing height: the highest of four vertical picks around the destination, so that a
        // being thrown at a step lands on it; without ground under it, the starting height.
        static const float offsets[4][2] = {{0.125f, -0.125f}, {0.125f, 0.125f}, {-0.125f, -0.125f}, {-0.125f, 0.125f}};
        // Minus infinity lets the first hit win and afterwards tells that no pick hit. Hits at
        // 2.0, 2.0, 2.3 and 2.3 give a landing height of 2.3.
        float height = -std::numeric_limits<float>::infinity();
        for (const auto& o : offsets) {
            eng::Ray ray(glm::vec3(target.x + o[0], 1000.0f, target.z + o[1]), glm::vec3(0.0f, -1.0f, 0.0f));
            glm::vec3 hit(0.0f);
            if (node->getLevelScene()->pickNavGrid(ray, hit) && hit.y > height) height = hit.y;
        }
        target.y = std::isinf(height) ? start.y : height;
        // The sweep has to come before the distance, speed and climb are worked out, since they
        // must fit the point where the being really lands.
        if (node->isKnockbackSwept() && info.collides) {
            if (CharacterNode* character = dynamic_cast<CharacterNode*>(node.get()))
                target = character->sweepMove(start, target);
        }
    }
    ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p(%s): deploy begin=%s end=%s", this, node->getName(), vectorText(start),
                  vectorText(target));
    const double dx = static_cast<double>(target.x) - start.x;
    const double dz = static_cast<double>(target.z) - start.z;
    // Only the horizontal distance counts, so a purely vertical change is no flight. The two
    // limits also keep distance and airTime, both divisors below, away from zero.
    const bool noMove = std::sqrt(dx * dx + dz * dz) < 0.01 || static_cast<double>(info.travelTime) < 0.01;
    // Registered only once the being is known to be fit for a knockback; `started` remembers it,
    // so that withdrawCallback clears only what was set here.
    node->setKnockback(eng::Handle<FXController>(this));
    started = true;
    if (noMove && info.duration <= 0.0f) {
        setTimeToLive(0.0f);
        return;
    }
    // The duration covers fall, ground and rise, not the flight. With a duration of 3.0, a fall of
    // 0.8 and a rise of 1.0, 1.2 is left for the ground. With a duration of 1.0, a fall of 0.8 and
    // a rise of 1.2, the ground gets 0 and both clips are halved, to 0.4 and 0.6.
    if (info.duration > 0.0f) {
        downLength = clipLength(downVariant);
        riseLength = clipLength(riseVariant);
        groundTime = std::max(info.duration - downLength - riseLength, 0.0f);
        if (downLength + riseLength > info.duration) {
            const float scale = info.duration / (downLength + riseLength);
            downLength *= scale;
            riseLength *= scale;
        }
    }
    if (noMove) {
        ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: duration=%.2f ground=%.2f rise=%.2f down=%.2f", this, info.duration, groundTime,
                      riseLength, downLength);
        // airRemaining stays 0 here, so updateTime runs the stages without moving the being.
        phase = DOWN;
        playStage(definition->downAnimation, downVariant, downLength);
        phaseTimer = downLength;
        ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: DOWN: transition in %.2f", this, phaseTimer);
    } else {
        phase = INAIR;
        const float gravity = definition->gravity;
        const float airTime = info.travelTime;
        const float distance = glm::length(target - start);
        direction = (target - start) / distance;
        airRemaining = airTime;
        speed = distance / airTime;
        // Chosen so that the curve in updateTime ends at the target's height. For a rise of 1,
        // gravity 10, airTime 0.5 and distance 4, climb is (1 + 2.5) / 4 = 0.875; at landing that
        // gives 0.875 * 4 - 10 * 0.25 = 1.
        climb = ((target.y - start.y) + gravity * airTime * airTime) / distance;
        // The angle points from the landing point back to the start, so a throw straight along +z
        // gives Pi; a dragged being is turned half a circle further.
        float yaw = std::atan2(start.x - target.x, start.z - target.z);
        if (info.dragged) yaw += Pi;
        node->setFacing(yaw);
        bool stageStarted = false;
        if (info.duration > 0.0f) {
            ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: duration=%.2f air=%.2f ground=%.2f rise=%.2f down=%.2f", this, info.duration,
                          airTime, groundTime, riseLength, downLength);
            if (downLength >= airTime) {
                // The fall outlasts the flight: it starts at once and the ground phase makes up the rest.
                phase = DOWN;
                phaseTimer = downLength;
                groundTime += downLength - airTime;
                ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: DOWN: transition in %.2f (adjust ground=%.2f)", this, phaseTimer,
                              groundTime);
                playStage(definition->downAnimation, downVariant, downLength);
                stageStarted = true;
            } else {
                // The fall starts that long before landing; the ground phase gives it back.
                phaseTimer = airTime - downLength;
                groundTime += downLength;
                ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: INAIR: transition in %.2f (adjust ground=%.2f)", this, phaseTimer,
                              groundTime);
            }
        } else {
            // Without a duration the flight is the only stage, and updateTime withdraws when this
            // timer runs out.
            phaseTimer = airTime;
            ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: INAIR: transition in %.2f", this, phaseTimer);
        }
        if (!stageStarted) {
            if (info.dragged)
                playStage(definition->dragAnimation, dragVariant, airTime);
            else
                playStage(definition->loopAnimation, flightVariant, airTime);
        }
    }
    if (FXControllerManager* manager = getManager()) manager->addTimed(this);
    node->beginFX(info.kind);
}

FXUpdateResult KnockBackFXController::updateTime(float dt) {
    FXUpdateResult result = FXUpdateResult::Keep;
    // A time to live set by an early return in deployCallback is handled before any movement or
    // stage.
    if (countDownTimeToLive(dt, result)) return result;

    if (airRemaining > 0.0f) {
        airElapsed += dt;
        airRemaining -= dt;
        if (airRemaining <= 0.0f) {
            // The last step goes straight to the target, so a dt that overshoots the flight does
            // not carry the being past it.
            node->setPosition(target);
        } else {
            current += direction * speed * dt;
            // s is the path flown along the straight line from start to target, and t the time
            // flown. In the example at climb, with speed 8, t = 0.25 gives s = 2 and a height of
            // 1.75 - 0.625 = 1.125 above the start.
            const float s = airElapsed * speed;
            const float t = s / speed;
            current.y = start.y + climb * s - definition->gravity * t * t;
            node->setPosition(current);
        }
    }

    if (phaseTimer > 0.0f) {
        // At most one new stage starts per update, and it gets its full length: time left over
        // from a long dt is not carried on.
        phaseTimer -= dt;
        if (phaseTimer <= 0.0f) {
            // A being that died while down stays down.
            if ((phase == DOWN || phase == ONGROUND) && (!node->isAlive() || node->markedDeadDelay > 0.0f))
                return FXUpdateResult::Withdraw;
            switch (phase) {
            case INAIR:
                if (info.duration <= 0.0f) return FXUpdateResult::Withdraw;
                phase = DOWN;
                phaseTimer = downLength;
                ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: INAIR: transition to DOWN. transition in %.2f", this, phaseTimer);
                playStage(definition->downAnimation, downVariant, downLength);
                break;
            case DOWN:
                // The time on the ground comes from groundTime alone; the length of the prone clip
                // plays no part.
                if (groundTime > 0.0f) {
                    phaseTimer = groundTime;
                    playStage(definition->proneAnimation, proneVariant, 0.0f);
                    animation->setWrapMode(1, true);
                    animation->setWithdrawType(WithdrawType::self());
                    phase = ONGROUND;
                    break;
                }
                [[fallthrough]]; // no time on the ground
            case ONGROUND:
                phase = UP;
                playStage(definition->riseAnimation, resolve(definition->riseAnimation, node), riseLength);
                phaseTimer = riseLength;
                ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: ONGROUND: transition to UP. transition in %.2f", this, phaseTimer);
                break;
            case UP:
                ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p(%s): Up: done", this, node->getName());
                return FXUpdateResult::Withdraw;
            }
        }
    }
    return FXUpdateResult::Keep;
}

void KnockBackFXController::withdrawCallback() {
    ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: withdraw", this);
    node->endFX(info.kind);
    if (animation) {
        animation->stop();
        animation->withdraw(true);
        animation = eng::Handle<AnimationFXController>();
    }
    FXControllerManager* manager = getManager();
    // On shutdown the node is left where it is: no landing, no death pose and no clearKnockback.
    if (manager && manager->isShuttingDown()) return;
    // A knockback cut short lands the being at once.
    node->setPosition(target);
    if (!node->isDestroyed() && !node->isAlive()) {
        // The cast gives null when no death animation is pending or it is of another type, hence
        // the tests below.
        AnimationFXController* death = dynamic_cast<AnimationFXController*>(node->pendingDeathAnimation.get());
        switch (phase) {
        case INAIR:
        case DOWN: {
            ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: target is dead (IN_AIR or DOWN)", this);
            // The being lies down for good: a held prone pose kept until the being goes.
            eng::Handle<AnimationFXController> prone(new AnimationFXController(
                node, definition->proneAnimation->name, proneVariant, attachment, context, 0.0f));
            // This pose is not stored in `animation`; the node keeps it through keepFX, so it
            // outlasts this controller.
            prone->setWrapMode(2, true);
            prone->deploy();
            node->keepFX(prone);
            if (death) death->startAtEnd = true;
            break;
        }
        case ONGROUND:
            ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: target is dead (ON_GROUND)", this);
            if (death) death->startAtEnd = true;
            break;
        case UP:
            ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: target is dead (UP)", this);
            // A being that was getting up is no longer lying, so its death animation is not
            // started at its end as in the other phases.
            if (death) death->startAtEnd = false;
            break;
        }
    }
    if (started) node->clearKnockback(eng::Handle<FXController>(this));
}

void KnockBackFXController::destroyCallback() { ENG_LOG_DEBUG(knockBackFXControllerLogger, "%p: destroy", this); }

void KnockBackFXController::resweep() {
    if (!node->isKnockbackSwept() || !info.collides) return;
    // Sweeps from the start of the knockback, not from where the being is now.
    if (CharacterNode* character = dynamic_cast<CharacterNode*>(node.get())) target = character->sweepMove(start, target);
    if (airRemaining > 0.0f) {
        const float dxT = target.x - start.x, dzT = target.z - start.z;
        const float dxC = current.x - start.x, dzC = current.z - start.z;
        // Squared horizontal distances are compared. If the new landing point is 3 from the start
        // and the being has already flown 4, then 9 < 16 ends the flight and the being is put on
        // the target below. Otherwise the time left is worked out anew at the unchanged speed.
        if (dxT * dxT + dzT * dzT < dxC * dxC + dzC * dzC)
            airRemaining = 0.0f;
        else
            airRemaining = glm::length(target - current) / speed;
    }
    if (airRemaining <= 0.0f) node->setPosition(target);
}

void KnockBackFXController::relocate(bool startStillValid, const glm::vec3& position) {
    if (!node->isKnockbackSwept() || !info.collides) return;
    // The start must be replaced before resweep, which sweeps from it.
    if (!startStillValid) start = position;
    resweep();
}

void KnockBackFXController::cancelAt(const glm::vec3& position) {
    // Destroyed first, so that the position set afterwards is the one that lasts. The node is read
    // after destroy(), so this controller has to outlive that call.
    destroy();
    node->setPosition(position);
}

} // namespace GameClient
