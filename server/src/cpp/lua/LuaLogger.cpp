#include "lua/LuaLogger.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"

#include <eng/Logger>

#include <lua.hpp>

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace LevelServer {

namespace {

const char kPrefix[] = "scripts.";
const size_t kPrefixLength = sizeof(kPrefix) - 1;

// Full logger name -> the engine logger that every LuaLogger of that name writes to. Loggers are
// held by value and never removed, so the pointers that LuaLoggers keep stay valid until exit.
struct ScriptLoggerTable {
    // Scripts run on the level server's task-queue thread, but the session service reads its
    // metadata through a Lua state of its own on the thread that starts it.
    std::mutex mutex;
    std::map<std::string, eng::Logger> loggers;
};

ScriptLoggerTable& scriptLoggerTable() {
    static ScriptLoggerTable table;
    return table;
}

eng::Logger* scriptLogger(const std::string& fullName) {
    ScriptLoggerTable& table = scriptLoggerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::map<std::string, eng::Logger>::iterator it = table.loggers.find(fullName);
    if (it == table.loggers.end()) {
        // Built in place: a copied engine logger would not be registered, and so would not
        // follow the logging configuration.
        it = table.loggers
                 .emplace(std::piecewise_construct, std::forward_as_tuple(fullName), std::forward_as_tuple(fullName))
                 .first;
    }
    return &it->second;
}

// Both made before main: the table first, so that it is destroyed after nothing else here.
ScriptLoggerTable& tableAtStartup = scriptLoggerTable();
eng::Logger scriptsLogger("scripts");

// Lua constructor: one name, a string or a number (taken as its text).
eng::Handle<LuaLogger> newLuaLogger(LuaState& state) {
    lua_State* L = state.getState();
    const int type = lua_type(L, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        throw state.typeMismatch(1, "string");
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    return new LuaLogger(std::string(text, length));
}

class LuaLoggerTraits : public LuaEngineObjectTraits {
public:
    typedef LuaLogger Class;
    const char* className() const override { return "LuaLogger"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(LuaLogger::luaMethods); }
};

LuaAdapter<LuaLoggerTraits> luaLoggerAdapter(&newLuaLogger);

} // namespace

LuaInvocation* LuaLogger::luaMethods[] = {luaMethod("trace", &LuaLogger::trace),
                                          luaMethod("debug", &LuaLogger::debug),
                                          luaMethod("info", &LuaLogger::info),
                                          luaMethod("warn", &LuaLogger::warn),
                                          luaMethod("error", &LuaLogger::error),
                                          luaMethod("fatal", &LuaLogger::fatal),
                                          nullptr};

LuaLogger::LuaLogger(const std::string& name) : m_logger(scriptLogger(loggerName(name))) {}

std::string LuaLogger::loggerName(const std::string& name) {
    std::string full = name;
    if (!full.empty() && full[0] == '/')
        full.erase(0, 1);
    for (std::string::iterator c = full.begin(); c != full.end(); ++c) {
        if (*c == '/')
            *c = '.';
    }
    if (full.compare(0, kPrefixLength, kPrefix) != 0)
        full.insert(0, kPrefix);
    return full;
}

void LuaLogger::trace(const std::string& message) { write(eng::LEVEL_TRACE, message); }
void LuaLogger::debug(const std::string& message) { write(eng::LEVEL_DEBUG, message); }
void LuaLogger::info(const std::string& message) { write(eng::LEVEL_INFO, message); }
void LuaLogger::warn(const std::string& message) { write(eng::LEVEL_WARN, message); }
void LuaLogger::error(const std::string& message) { write(eng::LEVEL_ERROR, message); }
void LuaLogger::fatal(const std::string& message) { write(eng::LEVEL_FATAL, message); }

void LuaLogger::write(int level, const std::string& message) {
    // The script's text is the message itself, never a format.
    if (m_logger->isEnabled(level))
        m_logger->logUnfiltered(level, message);
}

void linkLuaLogger() {}

} // namespace LevelServer
