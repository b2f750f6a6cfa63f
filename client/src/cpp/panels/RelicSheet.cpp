#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger relicSheetLogger("com.corvane.client.panels.RelicScrollControl", "..\\src\\cpp\\panels\\RelicSheet.cpp");

} // namespace
