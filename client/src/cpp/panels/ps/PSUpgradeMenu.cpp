#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psUpgradeMenuLogger("com.corvane.client.panels.ps.PSUpgradeMenu", __FILE__);

} // namespace
