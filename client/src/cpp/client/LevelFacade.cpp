#include "client/LevelFacade.h"

#include "client/ClientConstants.h"

#include <eng/Format>
#include <eng/Logger>

#include <GameContract/Packing.h>

#include <Ice/Exception.h>

namespace GameClient {

namespace {
eng::Logger levelFacadeLogger(LoggerNames::LevelFacade, __FILE__);
}

// No callback is attached: an answer that fails later is dropped by the runtime, and a request
// that cannot even start (communicator gone, connection refused at once) is logged here.
void LevelFacade::publishHealth(int32_t health, const std::string& sourceId) {
    if (!proxy) return;
    try {
        proxy->begin_publishHealth(health, sourceId);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "publishHealth: %s", e.what());
    }
}

void LevelFacade::confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: confirmResultHit, id=%s, hit=%d, currentHealth=%i", proxy ? proxy->ice_toString() : "",
                  resultId, hit, currentHealth);
    if (!proxy) return;
    try {
        proxy->begin_confirmResultHit(resultId, hit, currentHealth);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "confirmResultHit: %s", e.what());
    }
}

void LevelFacade::startResurrect(const std::string& targetId) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: startResurrect, id=%s", proxy ? proxy->ice_toString() : "", targetId);
    if (!proxy) return;
    try {
        proxy->begin_startResurrect(targetId);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "startResurrect: %s", e.what());
    }
}

void LevelFacade::resurrectFinished() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: resurrectFinished", proxy ? proxy->ice_toString() : "");
    if (!proxy) return;
    try {
        proxy->begin_resurrectFinished();
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "resurrectFinished: %s", e.what());
    }
}

void LevelFacade::teleportCompleted() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: teleportCompleted", proxy ? proxy->ice_toString() : "");
    if (!proxy) return;
    try {
        proxy->begin_teleportCompleted();
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "teleportCompleted: %s", e.what());
    }
}

void LevelFacade::swap(const glm::vec3& position, int32_t health, int32_t expectedHealth) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: swap", proxy ? proxy->ice_toString() : "");
    if (!proxy) return;
    try {
        proxy->begin_swap(GameContract::packPosition(position), health, expectedHealth);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "swap: %s", e.what());
    }
}

void LevelFacade::stop(const glm::vec3& position) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: stop", proxy ? proxy->ice_toString() : "");
    if (!proxy) return;
    try {
        proxy->begin_stop(GameContract::packPosition(position));
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "stop: %s", e.what());
    }
}

void LevelFacade::endOngoingAbility(Ice::Byte abilityIndex) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: endOngoingAbility", proxy ? proxy->ice_toString() : "");
    if (!proxy) return;
    try {
        proxy->begin_endOngoingAbility(abilityIndex);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "endOngoingAbility: %s", e.what());
    }
}

void LevelFacade::interact(const std::string& entityId) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: interact, id=%s", proxy ? proxy->ice_toString() : "", entityId);
    if (!proxy) return;
    try {
        proxy->begin_interact(entityId);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "interact: %s", e.what());
    }
}

void LevelFacade::pickup(const std::string& entityId) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: pickup, id=%s", proxy ? proxy->ice_toString() : "", entityId);
    if (!proxy) return;
    try {
        proxy->begin_pickup(entityId);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "pickup: %s", e.what());
    }
}

namespace {

std::string formatPoint(const glm::vec3& p) { return eng::formatString("%.2f %.2f %.2f", p.x, p.y, p.z); }

std::string formatPoints(const std::vector<glm::vec3>& points) {
    std::string text = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) text += ", ";
        text += formatPoint(points[i]);
    }
    return text + "]";
}

std::string formatTargets(const GameContract::HitInfoSeq& targets) {
    std::string text = "(";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i) text += ",";
        text += "'" + targets[i].id + "'";
    }
    return text + ")";
}

} // namespace

void LevelFacade::performAbility(Ice::Byte index, const std::string& variation,
                                 const std::vector<glm::vec3>& pickPositions, const glm::vec3& actorPosition,
                                 const GameContract::HitInfoSeq& targets, bool synchronizePositionPostPerform) {
    ENG_LOG_DEBUG(levelFacadeLogger,
                  "performAbility: index=%d variation=%s pickPosition=%s actorPos=%s targets=%s "
                  "synchronizePositionPostPerform=%s",
                  static_cast<int>(index), variation, formatPoints(pickPositions), formatPoint(actorPosition),
                  formatTargets(targets), synchronizePositionPostPerform ? "true" : "false");
    if (!proxy) return;
    GameContract::VectorSeq picks;
    picks.reserve(pickPositions.size());
    for (const glm::vec3& p : pickPositions) picks.push_back(GameContract::packPosition(p));
    try {
        proxy->begin_perform(index, variation, targets, GameContract::packPosition(actorPosition), picks,
                             synchronizePositionPostPerform);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "performAbility: %s", e.what());
    }
}

void LevelFacade::updateOngoingAbility(Ice::Byte index, const glm::vec3& pickPosition,
                                       const GameContract::HitInfoSeq& targets) {
    ENG_LOG_DEBUG(levelFacadeLogger, "updateOngoingAbility: index=%d pickPosition=%s targets.size()=%d", static_cast<int>(index),
                  formatPoint(pickPosition), static_cast<int>(targets.size()));
    if (!proxy) return;
    try {
        proxy->begin_updateOngoingAbility(index, targets, GameContract::packPosition(pickPosition));
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "updateOngoingAbility: %s", e.what());
    }
}

void LevelFacade::setAbilityMode(Ice::Byte index, const glm::vec3& actorPosition, bool state) {
    ENG_LOG_DEBUG(levelFacadeLogger, "setAbilityMode: index=%d actorPos=%s state=%s", static_cast<int>(index),
                  formatPoint(actorPosition), state ? "true" : "false");
    if (!proxy) return;
    try {
        proxy->begin_setAbilityMode(index, GameContract::packPosition(actorPosition), state);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(levelFacadeLogger, "setAbilityMode: %s", e.what());
    }
}

} // namespace GameClient
