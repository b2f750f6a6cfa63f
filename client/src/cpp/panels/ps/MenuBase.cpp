#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger menuBaseLogger("com.corvane.client.panels.ps.MenuBase", __FILE__);

} // namespace
