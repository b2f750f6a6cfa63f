#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psRelicSelectMenuLogger("com.corvane.client.panels.ps.PSRelicSelectMenu", __FILE__);

} // namespace
