#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psCharacterSelectMenuLogger("com.corvane.client.panels.ps.PSCharacterSelectMenu", __FILE__);

} // namespace
