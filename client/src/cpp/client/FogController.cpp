#include "client/FogController.h"

namespace GameClient {

FogController::FogController(Level* level) : level(level), start(1000.0f), end(1001.0f) {}

} // namespace GameClient
