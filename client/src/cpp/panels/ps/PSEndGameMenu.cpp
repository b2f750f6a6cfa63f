#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psEndGameMenuLogger("com.corvane.client.panels.ps.PSEndGameMenu", __FILE__);

} // namespace
