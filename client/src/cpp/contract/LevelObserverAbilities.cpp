// The level observer's ability updates: an entity performs an action at a target, its ongoing
// ability gets a new aim and results, or the ongoing ability ends. For an ongoing ability the
// client aims itself: from the update's target point over the ground under it, stopped by the
// obstructions on the way.
#include "contract/LevelObserverImpl.h"

#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelInstance.h"
#include "contract/AbilityTarget.h"
#include "contract/ActionResultI.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

#include <GameContract/Packing.h>

#include <eng/EngMath>
#include <eng/Logger>
#include <eng/StringUtil>

#include <glm/geometric.hpp>

namespace GameClient {

namespace {

// Height runs along y, so the ground plane is x and z.
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);
const glm::vec3 kDown(0.0f, -1.0f, 0.0f);
// Aim rays start this high above their point.
const float kAimHeight = 1.5f;

// The action results of an update wrapped for the level, each with its resources requested.
ActionResultIList prepareAbilityResults(Level* level, ResourceManager* resources,
                                        const GameContract::ActionResultSeq& effects) {
    // Works in two passes: the actions are wrapped first, then the resources of those that
    // survived are requested through one shared bucket. Without a resource manager the results are
    // still returned, just with nothing requested. An empty list returns before a bucket is made.
    ActionResultIList results;
    if (effects.empty()) return results;
    const ResourceLoaderBucketPtr bucket = resources ? resources->createBucket() : ResourceLoaderBucketPtr();
    for (const GameContract::ActionResultPtr& effect : effects) {
        // An action that create cannot wrap is left out, so the answer may be shorter than
        // `effects` and its indices need not match the server's.
        const ActionResultIPtr result = ActionResultI::create(effect, LevelPtr(level));
        if (!result) {
            ENG_LOG_WARN(levelObserverLogger(), "an action result without a client form is skipped");
            continue;
        }
        results.push_back(result);
    }
    if (bucket)
        for (const ActionResultIPtr& result : results) result->loadResources(bucket);
    return results;
}

} // namespace

// Plays one action of an actor exactly where the server placed it. An actor that is not in the
// scene ends the update quietly, while an ability index the actor does not have is logged as an
// error; both are settled before resources are requested.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAActionPerformed> >& change) {
    const GameContract::SAActionPerformed& action = change->action;
    EntityNode* actor = scene ? scene->findEntity(action.actorId) : nullptr;
    if (!actor) return;
    const eng::Handle<AttackAbilityCGO> definition = actor->getAbilityCGO(action.abilityIndex);
    if (!definition) {
        ENG_LOG_ERROR(levelObserverLogger(), "couldn't find abilityCGO `%d' to perform action for `%s'",
                      static_cast<int>(action.abilityIndex), eng::quoted(action.actorId));
        return;
    }
    const glm::vec3 position = GameContract::unpackPosition(action.position);
    // Prepared before the log lines, since these print the wrapped results and not the raw
    // contract records.
    const ActionResultIList results = prepareAbilityResults(getLevel(), levelResourceManager(), action.effects);
    if (results.empty())
        ENG_LOG_DEBUG(levelObserverLogger(),
                      "actionPerformed actorId=%s abilityIndex=%d abilityCGO=%s destroyActor=%s position=%s effects=<empty>",
                      action.actorId, static_cast<int>(action.abilityIndex), definition->name,
                      action.destroyActor ? "true" : "false", position);
    else
        ENG_LOG_DEBUG(levelObserverLogger(),
                      "actionPerformed actorId=%s abilityIndex=%d abilityCGO=%s destroyActor=%s position=%s effects=%s",
                      action.actorId, static_cast<int>(action.abilityIndex), definition->name,
                      action.destroyActor ? "true" : "false", position, formatActionResults(results));
    // The server's target point is taken as it is, and the last argument marks it as not blocked;
    // no ray is cast here, unlike in the update of an ongoing ability.
    const eng::Handle<AbilityTarget> target(
        new AbilityTarget(GameContract::unpackPosition(action.targetPosition), true, false));
    // An empty id and an id that is not in the scene both give a null node, leaving the action
    // with its target point alone. `scene` is not null here, because the actor was found in it.
    EntityNode* targetNode = action.targetId.empty() ? nullptr : scene->findEntity(action.targetId);
    actor->actionPerformed(definition, target, action.variation, position, eng::Handle<EntityNode>(targetNode),
                           results, action.destroyActor);
}

// Gives an ongoing ability its new results and an aim worked out on the client in three steps: a
// flat direction from actor to target, a tilt upward where the ground rises, then a ray that stops
// at an obstruction or runs out to the ability's range.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAbilityUpdated> >& change) {
    const GameContract::SAAbilityUpdated& action = change->action;
    EntityNode* actor = scene ? scene->findEntity(action.actorId) : nullptr;
    if (!actor) return;
    const eng::Handle<AttackAbilityCGO> definition = actor->getAbilityCGO(action.abilityIndex);
    if (!definition) {
        ENG_LOG_ERROR(levelObserverLogger(), "couldn't find abilityCGO `%d' to perform action for `%s'",
                      static_cast<int>(action.abilityIndex), eng::quoted(action.actorId));
        return;
    }
    const ActionResultIList results = prepareAbilityResults(getLevel(), levelResourceManager(), action.effects);
    if (!results.empty())
        ENG_LOG_DEBUG(levelObserverLogger(), "updateAbility: actorId=%s abilityIndex=%d effects=%s",
                      action.actorId, static_cast<int>(action.abilityIndex), formatActionResults(results));

    // The aim, from the actor's own position (the update's position is not used).
    const glm::vec3 targetPoint = GameContract::unpackPosition(action.targetPosition);
    const glm::vec3 actorPoint = actor->getWorldPosition();
    // Height is left out so that the aim starts level: from (0, 2, 0) to (3, 5, 4) the direction
    // is (3, 0, 4), which normalizes to (0.6, 0, 0.8).
    glm::vec3 direction(targetPoint.x - actorPoint.x, 0.0f, targetPoint.z - actorPoint.z);
    // An actor standing right on the target point has no direction, and normalizing a zero vector
    // would divide by zero.
    if (glm::dot(direction, direction) > 0.0f) direction = glm::normalize(direction);

    // The aim follows the ground upward where it rises toward the target.
    const glm::vec3 probe = targetPoint + kAimHeight * kUp;
    glm::vec3 groundA;
    // First the ground below the target point; when the grid has none there, the aim stays level.
    if (scene->pickNavGrid(eng::Ray(probe, kDown), groundA)) {
        glm::vec3 groundB;
        // The second probe starts 2 further along the direction and 2 higher, so it can find
        // ground above the first. For a target at (10, 0, 0) and direction (1, 0, 0), it drops
        // from (12, 3.5, 0); ground at height 1 there gives (2, 1, 0), normalized to about (0.89,
        // 0.45, 0). Level or falling ground keeps the flat direction. The rise also means that the
        // difference is never zero when it is normalized.
        if (scene->pickNavGrid(eng::Ray(probe + 2.0f * (direction + kUp), kDown), groundB) && groundB.y > groundA.y)
            direction = glm::normalize(groundB - groundA);
    }

    // Raised above the actor's position so that the ray does not start at ground level.
    const glm::vec3 origin = actorPoint + kAimHeight * kUp;
    glm::vec3 hit;
    glm::vec3 aim;
    bool blocked = false;
    if (scene->pickObstructions(eng::Ray(origin, direction), hit, false, false) &&
        glm::distance(hit, targetPoint) <= definition->range) {
        aim = hit;
        blocked = true;
    } else {
        // Nothing stops the aim, so it ends at full range: with a range of 10 and direction (0.6,
        // 0, 0.8), that is 6 along x and 8 along z from the origin.
        aim = origin + definition->range * direction;
    }
    // `blocked` tells the ability whether the aim ended on an obstruction or in the open.
    const eng::Handle<AbilityTarget> target(new AbilityTarget(aim, true, blocked));
    actor->updateAbility(definition, target, results);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAbilityEnded> >& change) {
    const GameContract::SAAbilityEnded& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "abilityEnded: actorId=%s abilityIndex=%d", action.actorId,
                  static_cast<int>(action.abilityIndex));
    // The end names an ability index, but the actor is told only to end its ongoing ability; the
    // index serves the log. An unknown actor is ignored.
    if (EntityNode* actor = scene ? scene->findEntity(action.actorId) : nullptr) actor->endOngoingAbility();
}

} // namespace GameClient
