#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger inviteMenuLogger("com.corvane.client.panels.InviteMenu", "..\\src\\cpp\\panels\\InviteMenu.cpp");

} // namespace
