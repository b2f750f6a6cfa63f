#include "lua/LuaBoundary.h"

#include <eng/Logger>

namespace LevelServer {
namespace LuaBoundary {

namespace {
eng::Logger logger("com.corvane.server.lua.LuaBoundary", __FILE__);
}

std::string exceptionText(const std::exception* e) {
    if (!e)
        return "unknown exception";
    return e->what();
}

void logDroppedException(const std::exception* e) {
    if (e)
        ENG_LOG_ERROR(logger, "exception dropped in a Lua finalizer: %s", std::string(e->what()));
    else
        ENG_LOG_ERROR(logger, "unknown exception dropped in a Lua finalizer");
}

} // namespace LuaBoundary
} // namespace LevelServer
