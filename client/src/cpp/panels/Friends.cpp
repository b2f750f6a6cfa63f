#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger friendsLogger("com.corvane.client.panels.FriendsFrame", "..\\src\\cpp\\panels\\Friends.cpp");

} // namespace
