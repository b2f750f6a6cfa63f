#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psOptionsMenuLogger("com.corvane.client.panels.ps.PSOptionsMenu", __FILE__);

} // namespace
