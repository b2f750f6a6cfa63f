#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger relicsPageLogger("com.corvane.client.panels.RelicsPage", "..\\src\\cpp\\panels\\RelicsPage.cpp");

} // namespace
