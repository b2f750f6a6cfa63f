/*
 * Turns exceptions caught by the templates in the header into text for a Lua error or a log line,
 * with null standing for a thrown value that is no std::exception.
 */
#include "lua/LuaBoundary.h"

#include <eng/Exception>
#include <eng/Logger>

namespace LevelServer {
namespace LuaBoundary {

namespace {
eng::Logger luaBoundaryLogger("com.corvane.server.lua.LuaBoundary", __FILE__);
}

std::string exceptionMessage(const std::exception& e) {
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing
    // std::bad_cast.
    const eng::Exception* engineException = dynamic_cast<const eng::Exception*>(&e);
    return engineException ? engineException->message() : std::string(e.what());
}

std::string exceptionText(const std::exception* e) {
    if (!e)
        return "unknown exception";
    return exceptionMessage(*e);
}

void logDroppedException(const std::exception* e) {
    if (e)
        ENG_LOG_ERROR(luaBoundaryLogger, "exception dropped in a Lua finalizer: %s", exceptionMessage(*e));
    else
        ENG_LOG_ERROR(luaBoundaryLogger, "unknown exception dropped in a Lua finalizer");
}

} // namespace LuaBoundary
} // namespace LevelServer
