#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger narrativePanelLogger("com.corvane.client.panels.NarrativePanel", "..\\src\\cpp\\panels\\NarrativePanel.cpp");

} // namespace
