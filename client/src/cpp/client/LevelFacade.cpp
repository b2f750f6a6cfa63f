#include "client/LevelFacade.h"

#include "client/ClientConstants.h"

#include <eng/Logger>

#include <Ice/Exception.h>

namespace GameClient {

namespace {
eng::Logger logger(LoggerNames::LevelFacade, __FILE__);
}

// No callback is attached: an answer that fails later is dropped by the runtime, and a request
// that cannot even start (communicator gone, connection refused at once) is logged here.
void LevelFacade::publishHealth(int32_t health, const std::string& sourceId) {
    if (!proxy) return;
    try {
        proxy->begin_publishHealth(health, sourceId);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(logger, "publishHealth: %s", e.what());
    }
}

void LevelFacade::confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth) {
    ENG_LOG_DEBUG(logger, "%s: confirmResultHit, id=%s, hit=%d, currentHealth=%i", proxy ? proxy->ice_toString() : "",
                  resultId, hit, currentHealth);
    if (!proxy) return;
    try {
        proxy->begin_confirmResultHit(resultId, hit, currentHealth);
    } catch (const Ice::Exception& e) {
        ENG_LOG_DEBUG(logger, "confirmResultHit: %s", e.what());
    }
}

} // namespace GameClient
