#include <eng/Logger>

#include <eng/Exception>
#include <eng/Handle>
#include <eng/StringUtil>

#include "LogAppenders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace eng {

namespace {

typedef std::vector<std::shared_ptr<Appender>> AppenderList;

// Process-wide logging state. It is allocated once and never freed: static
// loggers of other units register before main and unregister during static
// destruction, in an order nobody controls. shutdownLogging empties it.
struct LoggingState {
    // Guards the registry, the levels and the appender configuration.
    std::mutex registryMutex;
    // Several loggers may share a name (a duplicate is reported, but it still
    // follows configuration); each is removed by its own destructor.
    std::multimap<std::string, Logger*> registry;
    std::map<std::string, int> levels; // "" is the root
    std::map<std::string, AppenderEntry> appenderConfig;

    // Guards the appender lists and the snapshot pointer only; appenders are
    // called outside it, on a snapshot that keeps them alive.
    std::mutex appenderMutex;
    AppenderList configured;
    AppenderList added;
    std::shared_ptr<const AppenderList> snapshot;

    // Serialises whole configuration passes (configureLogging, createAppenders,
    // destroyAppenders, shutdownLogging) against each other.
    std::mutex configureMutex;
};

LoggingState& state() {
    static LoggingState* s = new LoggingState;
    return *s;
}

// --- thresholds (registryMutex held) ---

int rootLevel(const LoggingState& s) {
    auto it = s.levels.find(std::string());
    return it == s.levels.end() ? LEVEL_ERROR : it->second;
}

// The threshold a logger of this name inherits: the level of the nearest
// ancestor name that was configured or, failing that, the threshold of the
// nearest registered ancestor logger, else the root's. Ancestor names sort
// before their descendants, so walking the registry in name order updates
// every ancestor before it is read here.
int inheritedLevel(const LoggingState& s, std::string name) {
    for (;;) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos) return rootLevel(s);
        name.resize(dot);
        auto level = s.levels.find(name);
        if (level != s.levels.end()) return level->second;
        auto logger = s.registry.find(name);
        if (logger != s.registry.end()) return logger->second->threshold();
    }
}

void applyLevel(const LoggingState& s, Logger& logger) {
    auto level = s.levels.find(logger.name());
    if (level != s.levels.end()) {
        logger.setInherits(false);
        logger.setThreshold(level->second);
    } else {
        logger.setInherits(true);
        logger.setThreshold(inheritedLevel(s, logger.name()));
    }
}

// Re-applies the levels to the named logger and every registered logger below
// it ("" for all), in name order so that parents are settled first.
void propagateLevel(LoggingState& s, const std::string& name) {
    auto it = name.empty() ? s.registry.begin() : s.registry.lower_bound(name);
    for (; it != s.registry.end() && startsWith(it->first, name); ++it) {
        const std::string& n = it->first;
        if (!name.empty() && n.size() > name.size() && n[name.size()] != '.') continue; // "a.bc" is not under "a.b"
        applyLevel(s, *it->second);
    }
}

// --- appenders ---

// Rebuilds the list that log calls read (appenderMutex held).
void publishAppenders(LoggingState& s) {
    auto list = std::make_shared<AppenderList>(s.configured);
    list->insert(list->end(), s.added.begin(), s.added.end());
    s.snapshot = std::move(list);
}

std::shared_ptr<const AppenderList> appenderSnapshot() {
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.appenderMutex);
    return s.snapshot;
}

// Builds the appenders of a configuration; failing entries are reported and skipped.
AppenderList buildAppenders(const std::map<std::string, AppenderEntry>& config) {
    AppenderList list;
    for (const auto& entry : config) {
        try {
            std::unique_ptr<Appender> appender = makeAppender(entry.second);
            if (appender) list.push_back(std::shared_ptr<Appender>(std::move(appender)));
        } catch (const Exception& e) {
            std::ostringstream text;
            text << "Error creating appender:\n";
            e.print(text);
            text << '\n';
            logSystemMessage(text.str());
        }
    }
    return list;
}

// Makes `list` the configured appenders, or adds it to them; when nothing at
// all would be live, logging falls back to one DebugAppender.
void installAppenders(AppenderList list, bool replace) {
    LoggingState& s = state();
    AppenderList old;
    {
        std::lock_guard<std::mutex> lock(s.appenderMutex);
        if (replace) {
            old.swap(s.configured);
            s.configured.swap(list);
        } else {
            s.configured.insert(s.configured.end(), list.begin(), list.end());
        }
        if (s.configured.empty() && s.added.empty()) s.configured.push_back(std::make_shared<DebugAppender>());
        publishAppenders(s);
    }
    // `old` closes its files here, outside the lock, unless a log call on
    // another thread still holds a snapshot with them.
}

void applyAppenderProperty(std::map<std::string, AppenderEntry>& config, const std::string& key,
                           const std::string& value) {
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos)
        config[key].kind = value;
    else
        config[key.substr(0, dot)].properties[key.substr(dot + 1)] = value;
}

std::string toLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The project's source root, from this file's own path at build time
// (".../eng/src/core/Logger.cpp"); empty when the build named it otherwise.
const std::string& projectRoot() {
    static const std::string root = [] {
        const std::string self = __FILE__;
        const std::string tail = "eng/src/core/Logger.cpp";
        if (self.size() > tail.size() && endsWith(self, tail) && self[self.size() - tail.size() - 1] == '/')
            return self.substr(0, self.size() - tail.size());
        return std::string();
    }();
    return root;
}

// Cuts `path` after the first "<marker>" that starts it or follows a "/".
bool cutAfterMarker(std::string& path, const std::string& marker) {
    if (startsWith(path, marker)) {
        path.erase(0, marker.size());
        return true;
    }
    const std::size_t at = path.find("/" + marker);
    if (at == std::string::npos) return false;
    path.erase(0, at + 1 + marker.size());
    return true;
}

} // namespace

const char* levelName(int level) {
    switch (level) {
    case LEVEL_UNSET: return "UNSET";
    case LEVEL_ALL: return "ALL";
    case LEVEL_TRACE: return "Trace";
    case LEVEL_DEBUG: return "Debug";
    case LEVEL_INFO: return "Info";
    case LEVEL_WARN: return "Warn";
    case LEVEL_ERROR: return "Error";
    case LEVEL_FATAL: return "Fatal";
    case LEVEL_OUTPUT: return "Output";
    case LEVEL_OFF: return "Off";
    default: return "UNKNOWN";
    }
}

int parseLevelName(const std::string& name) {
    // "output" is deliberately absent: that level is for lines that are always wanted.
    static const struct {
        const char* name;
        int level;
    } kLevels[] = {{"all", LEVEL_ALL},     {"trace", LEVEL_TRACE}, {"debug", LEVEL_DEBUG}, {"info", LEVEL_INFO},
                   {"warn", LEVEL_WARN},   {"error", LEVEL_ERROR}, {"fatal", LEVEL_FATAL}, {"off", LEVEL_OFF}};
    const std::string lower = toLower(name);
    for (const auto& l : kLevels)
        if (lower == l.name) return l.level;
    return LEVEL_UNSET;
}

std::string shortLoggerName(const std::string& name) {
    static const char* const kPrefixes[] = {"com.corvane.client.", "com.corvane.eng.", "com.corvane.server."};
    for (const char* prefix : kPrefixes)
        if (startsWith(name, prefix)) return name.substr(std::strlen(prefix));
    return name;
}

std::string shortSourcePath(const std::string& path) {
    if (startsWith(path, "..\\src\\cpp\\")) return path.substr(11);
    if (startsWith(path, "..\\")) return path.substr(3);
    for (const char* marker : {"levelserver\\src\\cpp\\", "client\\src\\cpp\\"}) {
        const std::size_t at = path.find(marker);
        if (at != std::string::npos) return path.substr(at + std::strlen(marker));
    }

    // "/" paths come from __FILE__ and are absolute: show them relative to
    // the source root of their area, else to the project.
    std::string rest = path;
    const std::string& root = projectRoot();
    const bool inProject = !root.empty() && startsWith(path, root);
    if (inProject) rest.erase(0, root.size());
    for (const char* marker : {"client/src/cpp/", "server/src/cpp/", "eng/src/"})
        if (cutAfterMarker(rest, marker)) return rest;
    return inProject ? rest : path;
}

Logger::Logger(const std::string& name, const std::string& sourcePath)
    : m_inherits(true),
      m_threshold(LEVEL_UNSET),
      m_name(name),
      m_shortName(shortLoggerName(name)),
      m_sourcePath(shortSourcePath(sourcePath)),
      m_registered(true) {
    LoggingState& s = state();
    bool duplicate;
    {
        std::lock_guard<std::mutex> lock(s.registryMutex);
        duplicate = s.registry.count(name) != 0;
        s.registry.emplace(name, this);
        // Settles this logger and re-parents the registered loggers below it.
        propagateLevel(s, name);
    }
    if (duplicate) logSystemMessage("duplicate logger: " + name + "\n");
}

Logger::Logger(const std::string& name) : Logger(name, std::string()) {}

Logger::Logger(const Logger& other)
    : m_inherits(other.inherits()),
      m_threshold(other.threshold()),
      m_name(other.m_name),
      m_shortName(other.m_shortName),
      m_sourcePath(other.m_sourcePath),
      m_registered(false) {}

Logger::~Logger() {
    if (!m_registered) return;
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.registryMutex);
    auto range = s.registry.equal_range(m_name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            s.registry.erase(it);
            propagateLevel(s, m_name);
            break;
        }
    }
}

void Logger::log(int level, const std::string& sourcePath, int line, const std::string& message) const {
    const std::shared_ptr<const AppenderList> appenders = appenderSnapshot();
    if (!appenders) return;
    for (const auto& appender : *appenders) {
        try {
            appender->append(level, m_shortName, sourcePath, line, message);
        } catch (...) {
            // A log call must never fail its caller (it runs in destructors
            // and error paths); a failing appender loses this line only.
        }
    }
}

void Logger::logUnfiltered(int level, const std::string& message) const { log(level, m_sourcePath, -1, message); }

void Logger::debug(int line, const std::string& message) const {
    if (isEnabled(LEVEL_DEBUG)) log(LEVEL_DEBUG, m_sourcePath, line, message);
}

void Logger::warn(int line, const std::string& message) const {
    if (isEnabled(LEVEL_WARN)) log(LEVEL_WARN, m_sourcePath, line, message);
}

void Logger::error(int line, const std::string& message) const {
    if (isEnabled(LEVEL_ERROR)) log(LEVEL_ERROR, m_sourcePath, line, message);
}

void setLoggerLevel(const std::string& name, int level) {
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.registryMutex);
    if (level == LEVEL_UNSET)
        s.levels.erase(name);
    else
        s.levels[name] = level;
    propagateLevel(s, name);
}

int configuredLoggerLevel(const std::string& name) {
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.registryMutex);
    auto it = s.levels.find(name);
    return it == s.levels.end() ? LEVEL_UNSET : it->second;
}

std::string parentLoggerName(const std::string& name) {
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.registryMutex);
    std::string n = name;
    for (;;) {
        const std::size_t dot = n.rfind('.');
        if (dot == std::string::npos) return std::string();
        n.resize(dot);
        if (s.registry.count(n)) return n;
    }
}

void setAppenderProperty(const std::string& key, const std::string& value) {
    LoggingState& s = state();
    std::lock_guard<std::mutex> lock(s.registryMutex);
    applyAppenderProperty(s.appenderConfig, key, value);
}

void createAppenders() {
    LoggingState& s = state();
    std::lock_guard<std::mutex> configure(s.configureMutex);
    std::map<std::string, AppenderEntry> config;
    {
        std::lock_guard<std::mutex> lock(s.registryMutex);
        config = s.appenderConfig;
    }
    installAppenders(buildAppenders(config), false);
}

void destroyAppenders() {
    LoggingState& s = state();
    std::lock_guard<std::mutex> configure(s.configureMutex);
    AppenderList old;
    {
        std::lock_guard<std::mutex> lock(s.appenderMutex);
        old.swap(s.configured);
        publishAppenders(s);
    }
}

void shutdownLogging() {
    LoggingState& s = state();
    std::lock_guard<std::mutex> configure(s.configureMutex);
    {
        std::lock_guard<std::mutex> lock(s.registryMutex);
        s.registry.clear();
        s.levels.clear();
        s.appenderConfig.clear();
    }
    AppenderList configured, added;
    {
        std::lock_guard<std::mutex> lock(s.appenderMutex);
        configured.swap(s.configured);
        added.swap(s.added);
        s.snapshot.reset();
    }
}

void configureLogging(const std::map<std::string, std::string>& properties) {
    LoggingState& s = state();
    std::lock_guard<std::mutex> configure(s.configureMutex);

    auto abortFlag = properties.find("NullHandleAbort");
    if (abortFlag != properties.end()) {
        const std::string& text = abortFlag->second;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || errno != 0 || *end != '\0')
            logSystemMessage(formatString("NullHandleAbort: not an integer: `%s'\n", text));
        else
            setNullHandleAbort(value != 0);
    }

    std::map<std::string, int> levels;
    std::map<std::string, AppenderEntry> appenderConfig;
    static const std::string kLogger = "log4j.logger";
    static const std::string kAppender = "log4j.appender.";
    for (const auto& p : properties) {
        const std::string& key = p.first;
        const std::string& value = p.second;
        if (value.empty()) continue;
        if (key == kLogger || startsWith(key, kLogger + ".")) {
            const std::string name = key.size() > kLogger.size() ? key.substr(kLogger.size() + 1) : std::string();
            const int level = parseLevelName(value);
            // An unknown name leaves the logger inheriting, rather than
            // opening it to every message.
            if (level == LEVEL_UNSET)
                logSystemMessage(formatString("unknown log level `%s' for `%s'\n", value, key));
            else
                levels[name] = level;
        } else if (startsWith(key, kAppender)) {
            applyAppenderProperty(appenderConfig, key.substr(kAppender.size()), value);
        }
    }

    // The new appenders (rolling their files over) are built before anything
    // is swapped, so the old ones keep taking lines until the new ones are live.
    AppenderList appenders = buildAppenders(appenderConfig);
    {
        std::lock_guard<std::mutex> lock(s.registryMutex);
        s.levels.swap(levels);
        s.appenderConfig.swap(appenderConfig);
        propagateLevel(s, std::string());
    }
    installAppenders(std::move(appenders), true);
}

void addAppender(Appender* appender) {
    if (!appender) return;
    LoggingState& s = state();
    std::shared_ptr<Appender> owned(appender);
    std::lock_guard<std::mutex> lock(s.appenderMutex);
    s.added.push_back(std::move(owned));
    publishAppenders(s);
}

void removeAppender(Appender* appender) {
    LoggingState& s = state();
    std::shared_ptr<Appender> removed;
    {
        std::lock_guard<std::mutex> lock(s.appenderMutex);
        for (AppenderList* list : {&s.added, &s.configured}) {
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (it->get() == appender) {
                    removed = *it;
                    list->erase(it);
                    publishAppenders(s);
                    return;
                }
            }
        }
    }
}

} // namespace eng
