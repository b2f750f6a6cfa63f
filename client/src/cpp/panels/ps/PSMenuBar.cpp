#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psMenuBarLogger("com.corvane.client.panels.ps.PSMenuBar", __FILE__);

} // namespace
