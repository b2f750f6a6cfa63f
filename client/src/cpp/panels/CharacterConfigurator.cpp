#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger characterConfiguratorLogger("com.corvane.client.panels.CharacterConfigurator", "..\\src\\cpp\\panels\\CharacterConfigurator.cpp");

} // namespace
