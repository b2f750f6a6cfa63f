// PROVISIONAL: registry-less loggers writing to standard error, until the full
// logging system (registry, thresholds, appenders) replaces this file.
#include <eng/Logger>

#include <iostream>
#include <mutex>

namespace eng {

const char* levelName(int level) {
    switch (level) {
    case -1: return "UNSET";
    case 0: return "ALL";
    case 1: return "Trace";
    case 2: return "Debug";
    case 3: return "Info";
    case 4: return "Warn";
    case 5: return "Error";
    case 6: return "Fatal";
    case 7: return "Output";
    case 8: return "Off";
    default: return "UNKNOWN";
    }
}

Logger::Logger(const std::string& name, const std::string& sourcePath)
    : m_inherits(true), m_threshold(LEVEL_ERROR), m_name(name), m_shortName(name), m_sourcePath(sourcePath),
      m_registered(false) {}
Logger::Logger(const std::string& name) : Logger(name, std::string()) {}
// Threshold and inheritance are read through the accessors of the source, but the registered state
// is not taken over: a copy starts unregistered.
Logger::Logger(const Logger& o)
    : m_inherits(o.inherits()), m_threshold(o.threshold()), m_name(o.m_name), m_shortName(o.m_shortName),
      m_sourcePath(o.m_sourcePath), m_registered(false) {}
Logger::~Logger() {}

// Writes whatever level it is given; filtering is left to the callers. The mutex is one for all
// loggers, so their lines do not mix, and being local it exists even when a static logger writes
// during start-up. The line number is accepted but not printed.
void Logger::log(int level, const std::string& sourcePath, int, const std::string& message) const {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::cerr << m_shortName << ": " << sourcePath << ": " << levelName(level) << ": " << message << std::endl;
}
// Goes straight to log without asking isEnabled, with -1 as there is no line number to pass.
void Logger::logUnfiltered(int level, const std::string& message) const { log(level, m_sourcePath, -1, message); }
void Logger::debug(int line, const std::string& m) const { if (isEnabled(LEVEL_DEBUG)) log(LEVEL_DEBUG, m_sourcePath, line, m); }
void Logger::warn(int line, const std::string& m) const { if (isEnabled(LEVEL_WARN)) log(LEVEL_WARN, m_sourcePath, line, m); }
void Logger::error(int line, const std::string& m) const { if (isEnabled(LEVEL_ERROR)) log(LEVEL_ERROR, m_sourcePath, line, m); }

void setLoggerLevel(const std::string&, int) {}
void setAppenderProperty(const std::string&, const std::string&) {}
void createAppenders() {}
void destroyAppenders() {}
void shutdownLogging() {}
// Takes ownership and deletes the appender at once, so the caller must not use the pointer
// afterwards; null is harmless. removeAppender never touches its argument, so a pointer already
// deleted here does no damage there.
void addAppender(Appender* a) { delete a; }
void removeAppender(Appender*) {}

} // namespace eng
