#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psLevelInfoPaneLogger("com.corvane.client.panels.ps.PSLevelInfoPane", __FILE__);

} // namespace
