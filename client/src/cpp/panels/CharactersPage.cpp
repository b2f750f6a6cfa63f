#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger charactersPageLogger("com.corvane.client.panels.CharactersPage", "..\\src\\cpp\\panels\\CharactersPage.cpp");

} // namespace
