#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psLoginMenuLogger("com.corvane.client.panels.ps.PSLoginMenu", __FILE__);

} // namespace
