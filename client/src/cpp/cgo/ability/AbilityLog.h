#pragma once

#include <eng/Logger>

namespace GameClient {

// The ability controller and the result playback it drives report under one logger, so that a
// level's ability log reads as one story. Loggers are registered once per name, hence one object.
eng::Logger& abilityControllerLogger();

} // namespace GameClient
