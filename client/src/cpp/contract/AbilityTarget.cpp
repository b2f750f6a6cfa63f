/*
 * Holds what an ability was aimed at, either points and entities or the on/off state of a mode,
 * and reports it to the level's facade. send picks one of three calls: setting a mode, updating an
 * ongoing use or performing the ability. For the last two it first turns each entity into a hit
 * record with a delay packed into one byte.
 */
#include "contract/AbilityTarget.h"

#include "client/LevelFacade.h"
#include "client/LevelInstance.h"

#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {
eng::Logger abilityTargetLogger("com.corvane.client.contract.AbilityTarget", __FILE__);
}

// Maps 0 to 30 seconds onto 0 to 255 and cuts off fractions: 2 seconds give 2 * 255 / 30 = 17, and
// 30 or more give 255. Clamping first keeps the result within a byte.
Ice::Byte encodeHitDelay(float seconds) {
    const float clamped = std::max(0.0f, std::min(seconds, 30.0f));
    return static_cast<Ice::Byte>(static_cast<int>(clamped * 255.0f / 30.0f));
}

// Makes the mode form, for which send passes on only the state and ignores points and entities.
AbilityTarget::AbilityTarget(bool state) : AbilityTarget() {
    nearestIndex = 0;
    farthestIndex = 0;
    modeForm = true;
    modeState = state;
}

AbilityTarget::AbilityTarget(const glm::vec3& position, bool untargeted, bool second)
    : AbilityTarget(std::vector<glm::vec3>(1, position), untargeted, second) {}

AbilityTarget::AbilityTarget(const std::vector<glm::vec3>& positions, bool untargeted, bool second)
    : points(positions), nearestIndex(0), farthestIndex(0), pointOnly(untargeted), obstructed(false),
      secondFlag(second) {}

eng::Handle<AbilityTarget> AbilityTarget::clone() const {
    eng::Handle<AbilityTarget> copy(new AbilityTarget(points, pointOnly, secondFlag));
    copy->secondaryTargets = secondaryTargets;
    copy->entities = entities;
    // A copy without entities has only its points to go by, so it is marked as such whatever the
    // original said.
    if (entities.empty()) copy->pointOnly = true;
    copy->nearestIndex = nearestIndex;
    copy->farthestIndex = farthestIndex;
    return copy;
}

void AbilityTarget::send(const eng::Handle<Level>& level, Ice::Byte abilityIndex, const std::string& variation,
                         const glm::vec3& actorPosition, bool ongoing, float speed, float defaultDelay,
                         bool synchronizePositionPostPerform) const {
    // Null handles throw here and in the loops below. The records are complete before the facade
    // is called, so a null entity means nothing is sent.
    if (!level) throw eng::NullHandleException(__FILE__, __LINE__);
    LevelFacade* facade = level->getLevelFacade();
    if (!facade) throw eng::NullHandleException(__FILE__, __LINE__);
    if (modeForm) {
        facade->setAbilityMode(abilityIndex, actorPosition, modeState);
        return;
    }

    GameContract::HitInfoSeq records;
    records.reserve(entities.size());
    for (const eng::Handle<EntityNode>& target : entities) {
        if (!target) throw eng::NullHandleException(__FILE__, __LINE__);
        const glm::vec3 d = target->getWorldPosition() - actorPosition;
        // Travel time at the given speed, or the default delay when the speed is not positive. A
        // target 20 units away at speed 10 gets 2 seconds, sent as 17.
        const float delay = speed > 0.0f ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / speed : defaultDelay;
        GameContract::HitInfo record;
        record.id = target->getName();
        record.timeToHit = encodeHitDelay(delay);
        // Secondary targets are stored under the name of the main target they belong to; a target
        // without an entry is sent with no splash targets.
        const auto secondary = secondaryTargets.find(record.id);
        if (secondary != secondaryTargets.end()) {
            for (const eng::Handle<EntityNode>& node : secondary->second) {
                if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
                record.splashTargets.push_back(node->getName());
            }
        }
        records.push_back(record);
    }

    if (ongoing) {
        // The aim of an ongoing use is its last point; without one there is nothing to report.
        if (points.empty()) {
            ENG_LOG_WARN(abilityTargetLogger, "send: ongoing ability %d without a pick position; nothing sent",
                         static_cast<int>(abilityIndex));
            return;
        }
        facade->updateOngoingAbility(abilityIndex, points.back(), records);
        return;
    }
    facade->performAbility(abilityIndex, variation, points, actorPosition, records, synchronizePositionPostPerform);
}

} // namespace GameClient
