#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger socialMenuLogger("com.corvane.client.panels.SocialMenu", "..\\src\\cpp\\panels\\SocialMenu.cpp");

} // namespace
