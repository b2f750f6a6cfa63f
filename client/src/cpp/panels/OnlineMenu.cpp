#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger onlineMenuLogger("com.corvane.client.panels.OnlineMenu", "..\\src\\cpp\\panels\\OnlineMenu.cpp");

} // namespace
