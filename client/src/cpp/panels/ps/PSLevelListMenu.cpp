#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psLevelListMenuLogger("com.corvane.client.panels.ps.PSLevelListMenu", __FILE__);

} // namespace
