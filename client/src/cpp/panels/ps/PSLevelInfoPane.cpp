#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger psLevelInfoPaneLogger("com.corvane.client.panels.ps.PSLevelInfoPane", "..\\src\\cpp\\panels\\ps\\PSLevelInfoPane.cpp");

} // namespace
