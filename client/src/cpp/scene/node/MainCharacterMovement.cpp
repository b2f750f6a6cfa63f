// The main character moves itself: the server never moves it. The player control asks for walk
// steps and dashes, and runs the per-frame player update, which also regenerates health and
// energy, lets the gamepad rumble after a hit, keeps the hero on the navigation grid and sends the
// stop request. An ability may schedule a move to a point after a delay.
#include "scene/node/MainCharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "fx/KnockBackFXController.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/BeingAnimationController.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"

#include <eng/BoundingSphere>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/InputWrappers>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/EngMath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace GameClient {

namespace {

// onHit sets the rumble to 1, so at this rate it has faded out a quarter of a second after the
// last hit.
const float HERO_RUMBLE_DECAY_PER_SECOND = 4.0f;
const float HERO_HEALTH_REGEN_INTERVAL = 1.0f;
// A walk step asks for this much path; the player control asks again each frame.
const float HERO_WALK_STEP_DISTANCE = 5.0f;
const float HERO_DEFAULT_BASE_SPEED = 5.0f;
const float HERO_DEFAULT_DODGE_DISTANCE = 6.0f;
const float HERO_DEFAULT_DODGE_TIME = 0.5f;
const int32_t HERO_DASH_MOVE_MODE = 2;
// moveTo raises the hero's own speed to at least this value, so a scheduled move of 10 units takes
// about 0.01 seconds and looks like a jump rather than a walk.
const float HERO_SCHEDULED_MOVE_MIN_SPEED = 1000.0f;
const float HERO_SCHEDULED_MOVE_MIN_DISTANCE = 0.1f;
// Off the navigation grid the hero goes this far inside the nearest edge.
const float HERO_NAV_GRID_INSET = 0.25f;
// The edge point is taken a little toward the triangle's centre, so that the ray finds it.
const float HERO_NAV_GRID_CENTROID_PULL = 0.001f;
const float HERO_NAV_GRID_RAY_HEIGHT = 1000.0f;
const float HERO_NAV_GRID_MAX_RADIUS = 1024.0f;
// Starting value of the nearest-edge search. It lies above the largest search radius, so an edge
// point found within that radius replaces it.
const float HERO_NAV_GRID_NO_EDGE = 2048.0f;

// True when mode 0 or 1 is among the control's movement input modes. Without a control the answer
// is false, so callers can pass playerControl unchecked.
bool mainCharacterDirectInput(const PlayerControl* control) {
    if (!control) return false;
    for (int32_t mode : control->movementInputModes)
        if (mode == 0 || mode == 1) return true;
    return false;
}

float mainCharacterBaseSpeed(const BeingCGO* being) { return being ? being->speed : HERO_DEFAULT_BASE_SPEED; }

// The corners of a picked navigation triangle in world space.
bool mainCharacterNavTriangle(const eng::PickRecord& record, glm::vec3& a, glm::vec3& b, glm::vec3& c) {
    // A pick whose target is not a mesh, or whose mesh has no data, gives false. The caller must
    // then skip the record, because the corners hold nothing usable.
    const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(record.target.get());
    if (!mesh || !mesh->getMeshData()) return false;
    if (!mesh->getMeshData()->getTriangleVertices(record.primitiveIndex, a, b, c)) return false;
    // The corners come in the mesh's own space, while the hero's position is a world position.
    // Both must be in the same space before distances between them mean anything.
    const eng::EngTransform& world = mesh->getWorldTransform();
    a = world.transformPoint(a);
    b = world.transformPoint(b);
    c = world.transformPoint(c);
    return true;
}

} // namespace

// --- the player update ---

void MainCharacterNode::updatePlayer(float seconds) {
    // The clamp ends the fade at exactly 0, which the equality test on the next line relies on.
    if (hitRumble > 0.0f) hitRumble = std::max(hitRumble - HERO_RUMBLE_DECAY_PER_SECOND * seconds, 0.0f);
    // At 0 the vibration is written whatever device is in use, so the motors stop even if the
    // player has just left the gamepad. A value above 0 is written only while the gamepad is in
    // use.
    if (hitRumble == 0.0f || (playerControl && playerControl->gamepadInUse)) {
        eng::ExternalGamepadWrapper pad;
        pad.setVibration(hitRumble, hitRumble);
    }
    if (swapCooldown > 0.0f) swapCooldown -= seconds;

    // While at least one suspension is counted, nothing below runs: the hero's energy and health
    // and those of the swapped-out heroes all stand still, and so do their timers.
    if (!(regenSuspendCount > 0)) {
        const CharacterCGO* character = characterCGO.get();
        // This is a delay and not an interval: once it has run out it stays at or below 0 and
        // energy flows in every frame, until resumeRegeneration or a swap sets it again.
        if (energyRegenTimer > 0.0f) energyRegenTimer -= seconds;
        if (character && energyRegenTimer <= 0.0f && character->energyConfig.energyRegenAmount != 0) {
            // A rate of 0 or below would divide by nothing: such a hero regenerates no energy.
            const float rate = character->energyConfig.energyRegenRate;
            if (rate > 0.0f) {
                // An amount of 10 at a rate of 2 gives 0.5 for a frame of 0.1 seconds, and a bonus
                // of 0.2 adds another 0.1. The absolute value makes the bonus count upward even
                // when the configured amount is negative.
                const float gain = seconds / rate * static_cast<float>(character->energyConfig.energyRegenAmount);
                setEnergy(energy + gain + std::fabs(energyRegenBonus * gain));
            }
        }
        if (healthRegenRate != 0.0f) {
            // Health comes in steps, unlike energy. Adding the interval instead of assigning it
            // keeps the overshoot: a timer at 0.01 after a frame of 0.03 is at -0.02 and restarts
            // at 0.98, so the steps don't drift with the frame rate. A single call gives one step
            // at most.
            if (healthRegenTimer > 0.0f) healthRegenTimer -= seconds;
            if (healthRegenTimer <= 0.0f) {
                changeHealth(healthRegenRate, false);
                healthRegenTimer += HERO_HEALTH_REGEN_INTERVAL;
            }
        }
        const std::string partner = getPartnerCharacterId();
        for (auto& entry : savedCharacters) {
            SavedCharacterState& saved = entry.second;
            // Saved heroes regenerate at their own rate, stored when they left. Their timer runs
            // down even at full health and then rests at or below 0.
            if (saved.healthRegenRate == 0.0f) continue;
            if (saved.healthRegenTimer > 0.0f) saved.healthRegenTimer -= seconds;
            // A swapped-out hero at 0 is dead: regeneration never revives it.
            if (saved.healthRegenTimer <= 0.0f && saved.health > 0.0f && saved.health < saved.maxHealth) {
                saved.health = std::min(std::max(saved.health + saved.healthRegenRate, 0.0f), saved.maxHealth);
                saved.healthRegenTimer += HERO_HEALTH_REGEN_INTERVAL;
                // Listeners show the partner only, so the steps of other saved heroes are not
                // reported.
                if (entry.first == partner) {
                    // The loop walks a copy, which keeps the iteration valid if a listener
                    // registers or unregisters from within statChanged.
                    const std::set<StatListener*> listeners = swapStatListeners;
                    for (StatListener* listener : listeners) listener->statChanged(StatListener::HEALTH, saved.health);
                }
            }
        }
    }

    // A knockback may carry the hero off the grid, and ghost mode leaves it free to go there, so
    // neither is corrected. The correction comes before the controllers, which then start this
    // frame from the corrected place.
    if (!knockbackController && !(levelScene && levelScene->ghostMode)) keepOnNavGrid();
    if (animationController) animationController->setReady(mainCharacterDirectInput(playerControl));
    if (orientationController) orientationController->advance(seconds);
    // The controllers move the hero for this frame, and the geometric update then brings the world
    // transforms up to date. It gets 0 seconds because the frame's time has been spent on the
    // controllers already.
    spatialControllers->update(seconds);
    spatial->updateGeometricState(0.0f, true);
    // The stop is left until the end of the frame so that the server gets the position after this
    // frame's movement. Clearing the flag makes each request go out once.
    if (stopRequested) {
        stopPlayerMovement();
        if (levelScene && levelScene->levelFacade) levelScene->levelFacade->stop(getWorldPosition());
        stopRequested = false;
    }
}

// Ends both the control's wish to move and the movement itself. With only the movement stopped, a
// click target still set could start the hero walking again.
void MainCharacterNode::stopPlayerMovement() {
    if (playerControl) {
        if (playerControl->clickMovement) {
            playerControl->clickMovement = false;
            playerControl->clickMovementState[0] = 1;
            playerControl->clickMovementState[1] = 1;
        }
        playerControl->movementTarget = false;
    }
    if (movementController) stopMovement();
}

void MainCharacterNode::onHit() {
    // Every hit restarts the full rumble and the health delay, so regeneration waits for
    // healthRegenDelay seconds counted from the latest hit.
    hitRumble = 1.0f;
    healthRegenTimer = characterCGO ? characterCGO->healthRegenDelay : 0.0f;
}

void MainCharacterNode::resumeRegeneration() {
    abilityInUse = false;
    // The clamp keeps an unpaired call from driving the count negative. With two suspensions the
    // first call leaves 1 and the timer untouched; the second reaches 0 and starts the energy
    // delay.
    regenSuspendCount = std::max(regenSuspendCount - 1, 0);
    if (regenSuspendCount == 0) energyRegenTimer = characterCGO ? characterCGO->energyConfig.energyRegenDelay : 0.0f;
}

// --- speed and steps ---

float MainCharacterNode::getMovementSpeed(float baseSpeed) const {
    // A fixed speed overrides everything. Otherwise the multipliers apply to the base speed alone
    // and the bonuses are added unscaled: base 5 with multipliers 0.5 and 1.2, a movement bonus of
    // 1 and a speed bonus of 0.5 gives 3 + 1 + 0.5 = 4.5.
    if (fixedSpeed != 0.0f) return fixedSpeed;
    float multiplier = 1.0f;
    for (float m : speedMultipliers) multiplier *= m;
    float speed = multiplier * baseSpeed + movementSpeedBonus;
    for (float a : speedBonuses) speed += a;
    return speed;
}

float MainCharacterNode::getMoveSpeed(bool forMovement) const {
    if (fixedSpeed != 0.0f) return fixedSpeed;
    float speed = getMovementSpeed(mainCharacterBaseSpeed(getBeingCGO())) + speedAddend;
    // Only a walk is scaled by how far the input is pushed. Callers that need the hero's plain
    // speed, such as the dash ratio, pass false.
    if (forMovement && playerControl &&
        (playerControl->swapHoldValue != 0.0f || mainCharacterDirectInput(playerControl))) {
        const float m = playerControl->movementInputMagnitude;
        // An input of 0.5 with a busy bonus of 0.2 walks at 0.7 of the speed, and 0.9 is capped at
        // 1. At 0 the bonus is left out, because it would otherwise set a hero walking whose
        // player gives no input.
        speed *= m > 0.0f ? std::min(std::max(m + busySpeedBonus, 0.0f), 1.0f) : m;
    }
    return speed;
}

void MainCharacterNode::moveInDirection(float heading, float start, int32_t mode) {
    float distance = HERO_WALK_STEP_DISTANCE;
    float speed;
    if (mode == HERO_DASH_MOVE_MODE) {
        const CharacterCGO* character = characterCGO.get();
        // The dash time is fixed and the speed follows from it: 6 units in 0.5 seconds is a speed
        // of 12. A larger dashScale therefore makes the dash longer and faster, but not slower to
        // finish.
        distance = (character ? character->dodgeDistance : HERO_DEFAULT_DODGE_DISTANCE) * dashScale;
        speed = distance / (character ? character->dodgeTime : HERO_DEFAULT_DODGE_TIME);
        const float baseSpeed = mainCharacterBaseSpeed(getBeingCGO());
        // A speed of 3 over a base of 5 gives 0.6, so a dash of 6 units at 12 becomes 3.6 units at
        // 7.2 and still takes 0.5 seconds. Ratios above 1 change nothing, and a base speed of 0
        // counts as 1 to avoid the division.
        const float ratio = baseSpeed != 0.0f ? getMoveSpeed(false) / baseSpeed : 1.0f;
        // A slowed hero dashes shorter and slower.
        if (ratio < 1.0f) {
            distance *= ratio;
            speed *= ratio;
        }
    } else {
        speed = getMoveSpeed(true);
    }
    const PathInfo path(getWorldPosition(), heading, speed, distance);
    BeingNode::moveAlongPath(path, start, mode, true, mainCharacterDirectInput(playerControl));
}

void MainCharacterNode::stopMoving(bool force) {
    // Without force, a hero that currently ignores immobilizing keeps its movement. A movement
    // that has finished is not stopped a second time.
    if (!force && ignoresAbilityImmobilize()) return;
    if (movementController && !movementController->finished) stopMovement();
}

// --- scheduled moves ---

void MainCharacterNode::scheduleMove(float delay, const glm::vec3& point) {
    // A new schedule replaces the former one, pending or running. The start is taken now and not
    // when the delay ends, because later sweeps check the way from where the move was ordered.
    moveDelay = delay;
    moveTarget = point;
    moveStart = getWorldPosition();
    movePending = true;
    moveRunning = false;
}

void MainCharacterNode::runScheduledMove(float seconds) {
    if (!movePending) return;
    moveDelay -= seconds;
    if (moveDelay > 0.0f) return;
    // The flag is raised before moveTo so that a sweep made during the call already sees the move
    // as running; sweepMove then returns the target unchanged.
    moveRunning = true;
    movePending = false;
    moveTo(moveTarget, HERO_SCHEDULED_MOVE_MIN_SPEED);
}

void MainCharacterNode::moveTo(const glm::vec3& point, float minimumSpeed) {
    const glm::vec3 from = getWorldPosition();
    const float dx = point.x - from.x;
    const float dz = point.z - from.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    // Too short a way has no dependable heading. Written as a negation, the test also turns away a
    // distance that is not a number.
    if (!(distance > HERO_SCHEDULED_MOVE_MIN_DISTANCE)) return;
    const float speed = std::max(getMoveSpeed(true), minimumSpeed);
    // The x difference comes first, so heading 0 points along positive z and a target straight
    // along positive x gives a quarter turn.
    BeingNode::moveAlongPath(PathInfo(from, std::atan2(dx, dz), speed, distance), 0.0f, HERO_DASH_MOVE_MODE, true, false);
}

void MainCharacterNode::applySweptScheduledMove(const glm::vec3& swept) {
    // A move still waiting gets the swept point as its new target. One already running can't be
    // redirected, so the hero is put at the swept point directly.
    if (movePending) moveTarget = swept;
    else if (moveRunning) setPosition(swept);
}

void MainCharacterNode::revalidateScheduledMove() {
    if (KnockBackFXController* knockback = dynamic_cast<KnockBackFXController*>(knockbackController.get()))
        knockback->resweep();
    if (!movePending && !moveRunning) return;
    glm::vec3 swept;
    bool blocked = false;
    // The base class is named on purpose: this class's own sweepMove returns the target unchecked
    // while a move is running, and the revalidation would then find nothing.
    CharacterNode::sweepMove(swept, moveStart, moveTarget, moveTarget, true, &blocked);
    applySweptScheduledMove(swept);
}

void MainCharacterNode::forceToPointImpl(const std::function<bool(const glm::vec3&)>& contains,
                                         const glm::vec3& point) {
    // The knockback is told whether its start lies inside the region, and is handled even when no
    // move is scheduled.
    if (KnockBackFXController* knockback = dynamic_cast<KnockBackFXController*>(knockbackController.get()))
        knockback->relocate(contains(knockback->getStart()), point);
    stopPlayerMovement();
    placeModel(point);
    if (!movePending && !moveRunning) return;
    // A start outside the region would make the sweep cross its border, so the way is then checked
    // from the forced point.
    if (!contains(moveStart)) moveStart = point;
    glm::vec3 swept;
    bool blocked = false;
    CharacterNode::sweepMove(swept, moveStart, moveTarget, moveTarget, true, &blocked);
    applySweptScheduledMove(swept);
}

void MainCharacterNode::placeModel(const glm::vec3& point) {
    // Moves the model at once, without a movement controller. Marking it dirty downward, and
    // upward if it has a parent, lets the next geometric update carry the change through.
    spatial->setTranslation(point);
    spatial->propagateDirtyDown(3);
    if (spatial->getParent()) spatial->propagateDirtyUp(2);
}

// --- the navigation grid ---

void MainCharacterNode::keepOnNavGrid() {
    if (!levelScene || !levelScene->getGridNode()) return;
    const eng::Handle<eng::Node>& navGrid = levelScene->getNavGridNode();
    if (!navGrid) return;
    const glm::vec3 position = getWorldPosition();
    const glm::vec3 down(0.0f, -1.0f, 0.0f);

    // navPicks is a member reused by each query here, so it has to be emptied first, or the
    // emptiness test would see older hits.
    navPicks.clear();
    navGrid->findPick(eng::Ray(glm::vec3(position.x, HERO_NAV_GRID_RAY_HEIGHT, position.z), down), navPicks);
    if (!navPicks.empty()) return;

    // Off the grid: the triangles within a growing sphere about the hero.
    if (!collisionSphere) collisionSphere = new eng::BoundingSphere;
    // The sphere is a member too, and the search overwrites its radius. The old one is put back
    // before either way out.
    const float ownRadius = collisionSphere->radius;
    const eng::Handle<eng::BoundingVolume> sphere(collisionSphere.get());
    collisionSphere->center = position;
    bool found = false;
    // The radius doubles from 1 to 1024, eleven tries at most, and the first sphere that touches
    // the grid wins. A grid 5 units away is found at radius 8.
    for (float radius = 1.0f; radius <= HERO_NAV_GRID_MAX_RADIUS; radius *= 2.0f) {
        collisionSphere->radius = radius;
        navPicks.clear();
        navGrid->collideWithVolume(sphere, navPicks);
        if (!navPicks.empty()) {
            found = true;
            break;
        }
    }
    collisionSphere->radius = ownRadius;
    if (!found) return;

    const glm::vec2 here(position.x, position.z);
    float best = HERO_NAV_GRID_NO_EDGE;
    glm::vec3 target = position;
    for (const eng::PickRecord& record : navPicks.records) {
        glm::vec3 a, b, c;
        if (!mainCharacterNavTriangle(record, a, b, c)) continue;
        const glm::vec2 edgePoint =
            eng::closestPointOnSegment(here, glm::vec2(a.x, a.z), glm::vec2(b.x, b.z), glm::vec2(c.x, c.z));
        const float distance = glm::length(edgePoint - here);
        // On a tie the first triangle is kept, and a distance that is not a number is skipped.
        if (!(distance < best)) continue;
        best = distance;
        const glm::vec3 centroid = (a + b + c) / 3.0f;
        const glm::vec2 inside = edgePoint + HERO_NAV_GRID_CENTROID_PULL * (glm::vec2(centroid.x, centroid.z) - edgePoint);
        target = glm::vec3(inside.x, centroid.y, inside.y);
    }

    glm::vec3 direction(target.x - position.x, 0.0f, target.z - position.z);
    // Normalizing a zero vector would give components that are not numbers. A hero exactly on the
    // target point keeps a zero direction and gets no inset.
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
    // The direction runs from the hero to the edge, so going on past the edge leads into the grid:
    // with the hero at x 0 and the edge at x 3, the new x is 3.25.
    const glm::vec3 next = target + HERO_NAV_GRID_INSET * direction;
    float height = target.y;
    navPicks.clear();
    navGrid->findPick(eng::Ray(glm::vec3(next.x, HERO_NAV_GRID_RAY_HEIGHT, next.z), down), navPicks);
    // The inset may step beyond a very narrow triangle. When the second ray finds nothing, the
    // height of the chosen triangle's centre is kept.
    if (!navPicks.empty()) height = navPicks.record(0).point.y;
    placeModel(glm::vec3(next.x, height, next.z));
}

} // namespace GameClient
