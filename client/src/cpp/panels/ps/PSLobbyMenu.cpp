#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psLobbyMenuLogger("com.corvane.client.panels.ps.PSLobbyMenu", __FILE__);

} // namespace
