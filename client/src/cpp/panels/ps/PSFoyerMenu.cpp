#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psFoyerMenuLogger("com.corvane.client.panels.ps.PSFoyerMenu", __FILE__);

} // namespace
