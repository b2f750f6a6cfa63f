#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger endGamePanelLogger("com.corvane.client.panels.EndGamePanel", "..\\src\\cpp\\panels\\EndGamePanel.cpp");

} // namespace
