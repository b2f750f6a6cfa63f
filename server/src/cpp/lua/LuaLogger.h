// The Lua class "LuaLogger": server scripts write to the program's log through named engine
// loggers.
//
//     local log = LuaLogger("level/boss")      -- or LuaLogger:new("level/boss")
//     log:info("the boss wakes up")            -- logger "scripts.level.boss"
//
// A script's name becomes a logger name under "scripts.": a leading "/" is dropped, every "/"
// becomes ".", and "scripts." is put in front unless the name already begins with it. Loggers
// of one name share one engine logger, made on first use and kept until exit; its threshold
// comes from the logging configuration like any other logger's. Lines carry no source file
// and the line -1.
#ifndef LEVELSERVER_LUA_LUALOGGER_H
#define LEVELSERVER_LUA_LUALOGGER_H

#include <eng/Handle>

#include <string>

namespace eng {
class Logger;
}

namespace LevelServer {

class LuaInvocation;

class LuaLogger : public eng::EngObject {
public:
    // `name` is the script's name for the logger (see loggerName).
    explicit LuaLogger(const std::string& name);

    void trace(const std::string& message);
    void debug(const std::string& message);
    void info(const std::string& message);
    void warn(const std::string& message);
    void error(const std::string& message);
    void fatal(const std::string& message);

    const eng::Logger& logger() const { return *m_logger; }

    // The full logger name of a script's name: "level/boss", "/level/boss" and
    // "scripts.level.boss" all give "scripts.level.boss"; "scripts" gives "scripts.scripts".
    static std::string loggerName(const std::string& name);

    static LuaInvocation* luaMethods[];

private:
    void write(int level, const std::string& message);

    // Belongs to the process-wide table of script loggers, which outlives every LuaLogger.
    eng::Logger* m_logger;
};

// The class registers itself with the Lua binding during static initialisation. Code that opens
// scripting states calls this once so that the registration is linked into the program: an
// object file of a static library that nothing refers to is left out of the link.
void linkLuaLogger();

} // namespace LevelServer

#endif
