#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger mainMenuLogger("com.corvane.client.panels.MainMenu", "..\\src\\cpp\\panels\\MainMenu.cpp");

} // namespace
