#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger avatarLogger("com.corvane.client.panels.Avatar", "..\\src\\cpp\\panels\\Avatar.cpp");

} // namespace
