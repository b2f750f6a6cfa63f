/*
 * Turns the movement input into motion and facing of the main character and reports both walking
 * and dashing to the level facade. setMoveInput stores the ground vector that update plays on the
 * character each frame, while a send timer paces the move and stop messages. A dash takes two
 * steps: startDash puts a request in the owner's slot, and dash, called for that slot, picks the
 * way, starts the motion and sends it. The owner's clock, performEnd and run-and-gun state are
 * shared with the abilities, so canMove and canDash read them before either kind of motion.
 */
#include "client/PlayerMovement.h"

#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"
#include "ui/GaldimarMiniGame.h"
#include "util/Utils.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace GameClient {

namespace {

// A dash or walk as the character node's movement takes it.
const int32_t playerMovementWalkMode = 1;
const int32_t playerMovementDashMode = 2;
const float playerMovementSendPeriod = 0.25f;

// Angle zero lies along +z and grows toward +x, so (1, 0) gives pi/2. The vec2 holds the ground z
// in its y.
float playerMovementAngle(const glm::vec2& xz) { return std::atan2(xz.x, xz.y); }
float playerMovementAngle(const glm::vec3& v) { return std::atan2(v.x, v.z); }

// The character's heading as a ground direction in the 0.75-scaled input convention.
glm::vec3 playerMovementHeadingDirection(const MainCharacterNode& character) {
    const eng::Handle<OrientationController>& orientation = character.getOrientationController();
    const float heading = orientation ? orientation->getAngle() : 0.0f;
    // The factor is about 1.06, the length of a full single-axis input: straight up maps to
    // (-0.75, 0, -0.75). A heading of 0 gives (0, 0, 1.06).
    return glm::vec3(std::sin(heading), 0.0f, std::cos(heading)) * (0.75f * std::sqrt(2.0f));
}

LevelFacade* playerMovementFacade(const PlayerControl& owner) {
    return owner.level ? owner.level->getLevelFacade() : nullptr;
}

} // namespace

void PlayerMovement::reset() {
    input = glm::vec2(0.0f);
    dashDirection = glm::vec2(0.0f);
    moving = false;
    dashRequested = false;
    // With moving false, this makes the next update outside a dash stop the character.
    inputChanged = true;
    direction = owner->mainCharacter ? playerMovementHeadingDirection(*owner->mainCharacter) : glm::vec3(0.0f);
}

bool PlayerMovement::canMove() const {
    // canDash dereferences the main character once this passes, so canAct has to refuse when there
    // is none.
    if (!owner->canAct() || dashing || stateBusy) return false;
    // A nonzero performEnd means an ability or dash is still being performed; only run-and-gun
    // lets the character walk meanwhile.
    if (owner->performEnd != 0.0f && !owner->runAndGun) return false;
    return !owner->resurrectState;
}

bool PlayerMovement::canDash() const {
    if (!canMove()) return false;
    const MainCharacterNode& character = *owner->mainCharacter;
    const eng::Handle<CharacterCGO>& definition = character.getCharacterCGO();
    if (definition) {
        if (definition->isAltCharacter) return false;
        // A slowed character cannot dash: a speed of 4 against a defined 5 is refused, while 5 or
        // more passes.
        if (character.getMoveSpeed(false) < definition->speed) return false;
    }
    if (owner->inputStateResult != 0) return false;
    if (owner->activeAbility && owner->performEnd != 0.0f && !owner->runAndGun) {
        const eng::Handle<AttackAbilityCGO> active = owner->getActiveDefinition();
        if (owner->clock < owner->performEnd - (active ? active->queueTime : 0.0f)) return false;
    }
    return true;
}

void PlayerMovement::setMoveInput(float a, float b) {
    if (!canMove()) {
        // Refused input counts as a stop: update halts the character, and moveSent makes sendMove
        // report the stop even if the position has not changed.
        inputChanged = true;
        moveSent = true;
        moving = false;
        return;
    }
    // On the camera's ground plane, as the aim and the camera take it: the 2-D rotation would
    // mirror left and right (the D key walked the hero to the left of the screen).
    const glm::vec3 ground = rotateInputToWorld(a, b);
    input = glm::vec2(ground.x, ground.z);
    const eng::Handle<AttackAbilityCGO> active = owner->getActiveDefinition();
    const bool held = active && owner->ongoing;
    // Only an idle gamepad player with the aim stick centred faces where he walks. Otherwise
    // direction is left alone, so walking does not turn the aim.
    if (owner->performEnd == 0.0f && owner->usingGamepad && owner->aimStick == glm::vec2(0.0f) && !held &&
        owner->mainCharacter) {
        direction = rotateInputToWorld(a, b);
        aimPoint = owner->mainCharacter->getWorldPosition() + direction;
    }
    inputChanged = true;
    moving = true;
}

void PlayerMovement::stopInput() {
    // The check keeps repeated calls while standing from causing a stop message each time.
    if (moving) {
        inputChanged = true;
        moveSent = true;
        moving = false;
    }
}

void PlayerMovement::startDash() {
    if (!canDash()) return;
    // update calls this with dashRequested still set, which skips the reset; it clears the flag
    // only afterwards.
    if (!dashRequested) owner->resetAbilityState(false);
    owner->requestedSlot = 2;
}

void PlayerMovement::dash() {
    MainCharacterNode* character = owner->mainCharacter.get();
    if (!character) return;
    const eng::Handle<CharacterCGO>& definition = character->getCharacterCGO();
    const float dodgeTime = definition ? definition->dodgeTime : 0.0f;
    const float dodgeCooldown = definition ? definition->dodgeCooldown : 0.0f;
    // The cooldown runs from the end of the dash: with a dodge time of 0.5 and a cooldown of 2, a
    // dash at clock 10 allows the next at 12.5. Dropping dashWaiting keeps a refused request from
    // using up the next one's frame of grace.
    if (owner->clock < lastDashTime + dodgeTime + dodgeCooldown) {
        dashWaiting = false;
        return;
    }
    const float facing = playerMovementAngle(direction);
    glm::vec2 chosen;
    // The limit is on the squared length, so an input shorter than 0.1 counts as none.
    if (glm::dot(input, input) > 0.01f) {
        chosen = input;
    } else if (!dashWaiting) {
        // No direction yet: the request stays for one more frame.
        dashWaiting = true;
        return;
    } else {
        // Second call and still no input: dash along the heading, or against it when walking
        // backwards, so that the dash keeps the way the character was going.
        glm::vec3 heading = playerMovementHeadingDirection(*character);
        const eng::Handle<OrientationController>& orientation = character->getOrientationController();
        if (orientation && orientation->isMovingBackwards()) heading = -heading;
        chosen = glm::vec2(heading.x, heading.z);
    }
    dashDirection = chosen;
    dashWaiting = false;
    character->moveInDirection(playerMovementAngle(dashDirection), facing, playerMovementDashMode);
    lastDashTime = owner->clock;
    // Must come before dashing and performEnd are set: sendDash asks canDash, which refuses once a
    // dash is under way.
    sendDash();
    dashing = true;
    owner->performEnd = owner->clock + dodgeTime;
    // Abilities are ready a quarter second before the dash ends: a 0.6 s dash at clock 10 ends at
    // 10.6 and frees them at 10.35.
    owner->abilityReadyAt = owner->performEnd - 0.25f;
}

void PlayerMovement::sendDash() {
    MainCharacterNode* character = owner->mainCharacter.get();
    LevelFacade* facade = playerMovementFacade(*owner);
    if (!character || !facade || !canDash()) return;
    const eng::Handle<CharacterCGO>& definition = character->getCharacterCGO();
    const float distance = definition ? definition->dodgeDistance : 0.0f;
    const float time = definition ? definition->dodgeTime : 0.0f;
    const glm::vec3 position = character->getWorldPosition();
    glm::vec3 target = position;
    // Normalizing a zero vector would give NaN. The unit vector is needed because input lengths
    // vary, and the distance must not vary with them.
    if (glm::dot(dashDirection, dashDirection) > 0.0f) {
        const glm::vec2 unit = glm::normalize(dashDirection);
        target += glm::vec3(unit.x, 0.0f, unit.y) * (distance * character->dashScale);
    }
    // Covering 6 units in 0.5 s is sent as speed 12; a zero time sends 0 instead of dividing by
    // it.
    facade->dash(time > 0.0f ? distance / time : 0.0f, position, target, character->getTrainId());
    lastSentPosition = position;
}

void PlayerMovement::updateFacing() {
    MainCharacterNode* character = owner->mainCharacter.get();
    if (!character || !character->getOrientationController()) return;
    // Galdimar's wedge lies along the hero's heading: the hero faces the aim while it shows.
    if (dynamic_cast<GaldimarICS*>(owner->inputState.get())) {
        const float aim = playerMovementAngle(direction);
        character->getOrientationController()->orient(aim, aim, 0.1f);
        return;
    }
    if (!owner->activeAbility || !owner->ongoing) return;
    character->getOrientationController()->orient(playerMovementAngle(input), playerMovementAngle(direction), 0.1f);
}

void PlayerMovement::update(float dt) {
    MainCharacterNode* character = owner->mainCharacter.get();
    // During a dash neither walking nor stopping is applied. inputChanged and dashRequested stay
    // set and take effect on the first update after it.
    if (character && !dashing) {
        if (dashRequested) {
            startDash();
            dashRequested = false;
        } else if (moving) {
            character->moveInDirection(playerMovementAngle(input), playerMovementAngle(direction),
                                       playerMovementWalkMode);
        } else if (inputChanged) {
            character->stopMoving(false);
            inputChanged = false;
        }
    }
    sendTimer -= dt;
    // The timer restarts from the full period and drops the overshoot, so sends are never closer
    // than 0.25 s: with frames of 0.1 s they come every 0.3 s.
    if (sendTimer < 0.0f) {
        sendTimer = playerMovementSendPeriod;
        sendMove();
    }
}

void PlayerMovement::sendMove() {
    MainCharacterNode* character = owner->mainCharacter.get();
    LevelFacade* facade = playerMovementFacade(*owner);
    if (!character || !facade) return;
    const glm::vec3 position = character->getWorldPosition();
    if (moving && input != glm::vec2(0.0f) && character->isAlive() && canMove()) {
        facade->move(playerMovementAngle(input), character->getMoveSpeed(true), position, nullptr, character->getTrainId());
        lastSentPosition = position;
        moveSent = true;
        return;
    }
    // After the last move one stop goes out and clears moveSent. From then on a standing character
    // is silent until its position differs from the last one sent.
    if (!moveSent && position == lastSentPosition) return;
    facade->stop(position);
    lastSentPosition = position;
    moveSent = false;
}

} // namespace GameClient
