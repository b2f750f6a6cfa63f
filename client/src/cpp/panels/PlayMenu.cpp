#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger playMenuLogger("com.corvane.client.panels.PlayMenu", "..\\src\\cpp\\panels\\PlayMenu.cpp");

} // namespace
