#include "client/FogController.h"

namespace GameClient {

FogController::FogController(Level* level) : level(level), color(0.0f, 0.0f, 0.0f, 1.0f), start(1000.0f), end(1001.0f) {}

} // namespace GameClient
