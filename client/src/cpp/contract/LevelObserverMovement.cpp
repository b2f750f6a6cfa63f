// The level observer's updates that move, turn and teleport beings and scene objects, and set
// the status the server decides for them (aggro targets, vulnerability, alignment, the target
// health bar, status texts, scene objects' visual states).
#include "contract/LevelObserverImpl.h"

#include "client/LevelInstance.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/controllers/MovementController.h"
#include "ui/TargetHealth.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>
#include <eng/StringUtil>

#include <cmath>

namespace GameClient {

namespace {

// Below this a distance or speed counts as none: the being is placed and stands.
const float kMoveEpsilon = 1e-4f;
// Moves along a heading carry no distance of their own.
const float kHeadingMoveDistance = 5.0f;

// Decodes a packed x and z into a world point, with the height put at 0.
glm::vec3 groundPoint(Ice::Short x, Ice::Short z) {
    return glm::vec3(GameContract::unpackCoordinate(x), 0.0f, GameContract::unpackCoordinate(z));
}

// The ride object of a being: the scene object of that id, or none.
void setRideObject(LevelScene& scene, BeingNode& being, const std::string& rideObjectId) {
    // An empty id skips the lookup, and an id the scene does not know gives null too. Both hand
    // the being an empty handle, so a move that names no ride object also takes the being off the
    // one an earlier move gave it.
    SceneObjectNode* ride = rideObjectId.empty() ? nullptr : scene.findSceneObject(rideObjectId);
    being.setTrain(eng::Handle<SceneSpatial>(ride));
}

// Shared end of the heading moves. Distance and speed must both be above the epsilon for the being
// to count as moving: a speed of 0 with a distance of 5 gives `moving` false, and so does a dash
// of no length at any speed. The path is passed on in either case, so its start point still
// reaches the being.
void moveAlongHeading(BeingNode& being, const PathInfo& path, int32_t kind) {
    const bool moving = path.distance > kMoveEpsilon && path.speed > kMoveEpsilon;
    being.moveAlongPath(path, 0.0f, kind, moving, false);
}

} // namespace

// Starts or stops a move along a heading. The record gives a start, a direction and a speed but no
// end point, so the being keeps going that way until a later update changes it or the fixed path
// distance runs out.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAMoved> >& change) {
    const GameContract::SAMoved& action = change->action;
    // Without a scene the being is null as well, so one test covers both cases, and past it
    // `scene` can be dereferenced. The other handlers here rely on the same pattern.
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "moved: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    // Set before the local player's early return below, so the ride object the server names
    // reaches the player's own character even though the movement does not.
    setRideObject(*scene, *being, action.rideObjectId);
    // The distance is the constant, well above the epsilon, so for this update the speed alone
    // decides whether the being moves or stands.
    const PathInfo path(groundPoint(action.x, action.z), GameContract::unpackAngle(action.direction),
                        GameContract::unpackRate(action.speed), kHeadingMoveDistance);
    ENG_LOG_TRACE(levelObserverLogger(), "%s: move: start=%s direction=%.2f maxDistance=%.2f speed=%.2f type=%s",
                  action.id, path.position, path.heading, path.distance, path.speed,
                  movementKindName(static_cast<int>(action.type)));
    // The local player's own movement is the client's, not the server's.
    if (being->isMainCharacter()) return;
    moveAlongHeading(*being, path, static_cast<int32_t>(action.type));
}

// A dash comes as two end points, from which heading and distance are worked out so that it can
// take the same route as a heading move.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SADashed> >& change) {
    const GameContract::SADashed& action = change->action;
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "dashed: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    setRideObject(*scene, *being, action.rideObjectId);
    const glm::vec3 start = groundPoint(action.fromX, action.fromZ);
    const glm::vec3 end = groundPoint(action.toX, action.toZ);
    const float dx = end.x - start.x;
    const float dz = end.z - start.z;
    // With dx as the first argument the heading is measured from +z towards +x: an offset of (0,
    // 1) in x and z gives 0, and (1, 0) gives about 1.57. An offset of (3, 4) gives a distance of
    // 5. Equal end points give heading 0 and distance 0, which makes the being stand.
    const PathInfo path(start, std::atan2(dx, dz), GameContract::unpackRate(action.speed), std::sqrt(dx * dx + dz * dz));
    ENG_LOG_TRACE(levelObserverLogger(), "%s: dash: start=%s, end=%s, direction=%.2f maxDistance=%.2f speed=%.2f",
                  action.id, start, end, path.heading, path.distance, path.speed);
    // The same split as for `SAMoved`: the local player has taken the ride object by now, and the
    // server's path is dropped.
    if (being->isMainCharacter()) return;
    // The kind is fixed here, not read from the record as in the other moves.
    moveAlongHeading(*being, path, static_cast<int32_t>(GameContract::DASH));
}

// Differs from `SAMoved` in that the distance comes with the record, unpacked like the speed, so a
// distance of 0 makes the being stand. The lookup goes over beings, not just monsters, and the
// local player is not left out.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAMonsterMoved> >& change) {
    const GameContract::SAMonsterMoved& action = change->action;
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "moved: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    setRideObject(*scene, *being, action.rideObjectId);
    const PathInfo path(groundPoint(action.x, action.z), GameContract::unpackAngle(action.direction),
                        GameContract::unpackRate(action.speed), GameContract::unpackRate(action.maxDistance));
    moveAlongHeading(*being, path, static_cast<int32_t>(action.type));
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAMonsterMovedDirect> >& change) {
    const GameContract::SAMonsterMovedDirect& action = change->action;
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "moved: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    // This update names no ride object, so one set by an earlier move is cleared before the being
    // gets its new end points.
    being->setTrain(eng::Handle<SceneSpatial>());
    const glm::vec3 from = groundPoint(action.fromX, action.fromZ);
    const glm::vec3 to = groundPoint(action.toX, action.toZ);
    const float speed = GameContract::unpackRate(action.speed);
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    // The same two thresholds as in `moveAlongHeading`, tested here because the end points go to
    // `moveFromTo` as they are, with no heading or path made from them. Points 0.5 apart with a
    // speed of 2 count as moving; equal points do not, whatever the speed.
    const bool moving = std::sqrt(dx * dx + dz * dz) > kMoveEpsilon && speed > kMoveEpsilon;
    being->moveFromTo(from, to, speed, static_cast<int32_t>(action.type), moving, false);
}

// Both ends go through `unpackPosition` instead of `groundPoint`, so the zero height of the being
// moves does not apply to scene objects. No threshold is tested before the call either.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASceneObjectMoved> >& change) {
    const GameContract::SASceneObjectMoved& action = change->action;
    SceneObjectNode* object = scene ? scene->findSceneObject(action.id) : nullptr;
    if (!object) {
        ENG_LOG_WARN(levelObserverLogger(), "scene object moved: unknown object `%s'", eng::quoted(action.id));
        return;
    }
    // The byte is the speed of the move in units a second (0 stands at `from`).
    object->moveTo(GameContract::unpackRate(action.speed), GameContract::unpackPosition(action.from),
                   GameContract::unpackPosition(action.to));
}

// Unlike the moves, this has no exception for the local player: an orientation set by the server
// also places and turns the player's own character.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetOrientation> >& change) {
    const GameContract::SASetOrientation& action = change->action;
    const float angle = GameContract::unpackAngle(action.orientation);
    ENG_LOG_TRACE(levelObserverLogger(), "%s : setOrientation orientation=`%.2f'", action.id, angle);
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "setOrientation: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    // Placed at the point, standing, then turned.
    being->moveAlongPath(PathInfo(groundPoint(action.x, action.z), angle, 0.0f, 0.0f), 0.0f,
                         static_cast<int32_t>(GameContract::WALK), false, false);
    being->setFacing(angle);
}

// Applies to the local player too, since the moves that skip the player's own character do not
// cover a jump decided by the server.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SATeleport> >& change) {
    const GameContract::SATeleport& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "%s : teleport", action.id);
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "teleport: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    // An airlock's teleport: the arrival shows on a character.
    if (action.flag && being->isCharacter()) {
        // If the cast gives null, only the effect is left out; the teleport below still happens.
        if (CharacterNode* character = dynamic_cast<CharacterNode*>(being)) character->playStateFX("AirlockComplete");
    }
    // Outside the branch above, so beings that are not characters and teleports without the flag
    // get here as well. The flag is passed on besides choosing the effect.
    being->teleport(GameContract::unpackRate(action.duration), GameContract::unpackPosition(action.position), action.flag);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAEmote> >& change) {
    const GameContract::SAEmote& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: emote: name=`%s'", action.id, action.name);
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "emote: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    being->playEmote(action.name);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetAggroTarget> >& change) {
    const GameContract::SASetAggroTarget& action = change->action;
    // Traced before the lock is looked at: a record with `lockOn` false still shows its target id
    // in the log but changes nothing.
    ENG_LOG_TRACE(levelObserverLogger(), "%s : setAggroTarget targetId='%s', lockOn='%s'", action.id,
                  action.targetId, action.lockOn ? "true" : "false");
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being) {
        ENG_LOG_WARN(levelObserverLogger(), "setAggroTarget: unknown being `%s'", eng::quoted(action.id));
        return;
    }
    // Without the lock the old target stays; an unknown target clears it.
    if (action.lockOn) being->setAggroTarget(eng::Handle<SceneSpatial>(scene->findBeing(action.targetId)));
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetVulnerable> >& change) {
    const GameContract::SASetVulnerable& action = change->action;
    // `findMonster` gives a plain being, so the cast is needed to reach the monster's own members.
    // A missing scene, an unknown id and a node of another type all end in the same warning.
    MonsterNode* monster = scene ? dynamic_cast<MonsterNode*>(scene->findMonster(action.id)) : nullptr;
    if (!monster) {
        ENG_LOG_WARN(levelObserverLogger(), "setVulnerable: unknown monster `%s'", eng::quoted(action.id));
        return;
    }
    monster->vulnerable = action.vulnerable;
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetAlignment> >& change) {
    const GameContract::SASetAlignment& action = change->action;
    MonsterNode* monster = scene ? dynamic_cast<MonsterNode*>(scene->findMonster(action.id)) : nullptr;
    if (!monster) {
        ENG_LOG_WARN(levelObserverLogger(), "setAlignment: unknown monster `%s'", eng::quoted(action.id));
        return;
    }
    monster->setAlignment(action.alignment ? 1 : 0);
}

// Acts only on the monster whose health the target panel is showing at this moment; for others the
// panel is left alone and an error is logged.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAShowHealthBar> >& change) {
    const GameContract::SAShowHealthBar& action = change->action;
    Level* level = getLevel();
    const TargetHealthPtr panel = level && level->uiManager ? level->uiManager->getTargetHealth() : TargetHealthPtr();
    BeingNode* monster = scene ? scene->findMonster(action.id) : nullptr;
    // The order matters: the panel and then its target must be known to exist before the target is
    // compared with the monster.
    const bool shown = monster && panel && panel->getTarget() && panel->getTarget().get() == monster;
    if (!shown) {
        ENG_LOG_ERROR(levelObserverLogger(),
                      "%s : Monster does not exist or does not have the current health meter: showHealthBar, enable='%s'",
                      action.id, action.enable ? "true" : "false");
        return;
    }
    if (action.enable) {
        ENG_LOG_ERROR(levelObserverLogger(), "Unimplimented capability to add back health bar");
        return;
    }
    // The bar is taken away by giving the panel an empty target; the monster itself is not
    // changed.
    panel->setTarget(eng::Handle<EntityNode>());
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAStatus> >& change) {
    const GameContract::SAStatus& action = change->action;
    CharacterNode* character = scene ? scene->findCharacter(action.characterId) : nullptr;
    if (!character) {
        ENG_LOG_WARN(levelObserverLogger(), "SAStatus: unknown character `%s'", eng::quoted(action.characterId));
        return;
    }
    // The status text is shown as a suffix to the character's name and is passed on as sent, empty
    // or not.
    character->setNameSuffix(action.status);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASceneObjectStateChange> >& change) {
    const GameContract::SASceneObjectStateChange& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(),
                  "%s: sceneObjectStateChange: state=`%s' canInteract=%d locked=%d dynamicEnabled=%d", action.id,
                  action.state, static_cast<int>(action.canInteract), static_cast<int>(action.locked),
                  static_cast<int>(action.dynamicEnabled));
    SceneObjectNode* object = scene ? scene->findSceneObject(action.id) : nullptr;
    if (!object) {
        ENG_LOG_WARN(levelObserverLogger(), "sceneObjectStateChange: unknown scene object `%s'", eng::quoted(action.id));
        return;
    }
    // The flags go in the order canInteract, dynamicEnabled, locked, while the trace above prints
    // locked before dynamicEnabled. Flags swapped by mistake would still compile, so check the
    // order when changing either.
    object->setVisualState(action.state, action.canInteract, action.dynamicEnabled, action.locked, false);
}

} // namespace GameClient
