#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger lobbyMenuLogger("com.corvane.client.panels.LobbyMenu", "..\\src\\cpp\\panels\\LobbyMenu.cpp");

} // namespace
