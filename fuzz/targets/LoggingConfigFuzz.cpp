// The logging configuration as the client reads it from its properties file: levels by logger
// name, appenders and their properties, then lines logged through loggers of the configured names.
//
// Input: properties text, one "key=value" per line. The run stays inside a scratch folder that is
// its working directory: a "File" property must be a relative name below it ("%THQ_FUZZ_LOGS%"
// stands for its "logs" folder), and any other is replaced before the configuration is applied,
// since the fuzzer would otherwise write files anywhere. Files are removed after each input.
#include "FuzzSupport.h"

#include <eng/File>
#include <eng/Logger>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kLogsVariable[] = "%THQ_FUZZ_LOGS%";
std::string sandbox;

void removeFilesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "logs") names.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& path : names) ::unlink(path.c_str());
}

void removeSandbox() {
    if (sandbox.empty()) return;
    const std::string command = "rm -rf '" + sandbox + "'";
    (void)!std::system(command.c_str());
}

// True when the appender's file stays inside the sandbox once the logging code has expanded it.
bool containedLogPath(const std::string& value) {
    std::string expanded;
    for (std::size_t i = 0; i < value.size();) {
        if (value.compare(i, sizeof kLogsVariable - 1, kLogsVariable) == 0) {
            expanded += "logs";
            i += sizeof kLogsVariable - 1;
        } else if (value[i] == '%') {
            return false; // another variable could name any place
        } else {
            expanded += value[i++];
        }
    }
    return eng::isSafeRelativePath(expanded);
}

std::map<std::string, std::string> parseProperties(const std::string& text) {
    std::map<std::string, std::string> properties;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) properties[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return properties;
}

bool isFileProperty(const std::string& key) {
    static const std::string prefix = "log4j.appender.";
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    const std::size_t dot = key.find('.', prefix.size());
    return dot != std::string::npos && key.compare(dot + 1, std::string::npos, "File") == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    const char* tmp = std::getenv("TMPDIR");
    sandbox = std::string(tmp && *tmp ? tmp : "/tmp") + "/thq-fuzz-logging-" + std::to_string(::getpid());
    eng::createDirectories(sandbox + "/logs");
    if (::chdir(sandbox.c_str()) != 0) fuzzsupport::fail("cannot enter " + sandbox);
    ::setenv("THQ_FUZZ_LOGS", "logs", 1);
    std::atexit(removeSandbox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> properties =
        parseProperties(std::string(reinterpret_cast<const char*>(data), size));
    for (auto& p : properties) {
        if (isFileProperty(p.first) && !containedLogPath(p.second)) p.second = "replaced.log";
    }

    // Loggers of the configured names (a few), registered while the configuration applies.
    std::vector<std::unique_ptr<eng::Logger> > loggers;
    static const std::string loggerPrefix = "log4j.logger.";
    for (const auto& p : properties) {
        if (loggers.size() < 8 && p.first.compare(0, loggerPrefix.size(), loggerPrefix) == 0) {
            const std::string name = p.first.substr(loggerPrefix.size());
            loggers.emplace_back(new eng::Logger(name, p.second));
            (void)eng::parentLoggerName(name);
            (void)eng::configuredLoggerLevel(name);
        }
        (void)eng::shortLoggerName(p.first);
        (void)eng::shortSourcePath(p.second);
        (void)eng::parseLevelName(p.second);
    }
    loggers.emplace_back(new eng::Logger("com.corvane.client.FuzzTarget", "client/src/cpp/FuzzTarget.cpp"));

    eng::configureLogging(properties);
    for (const auto& logger : loggers) {
        ENG_LOG_DEBUG(*logger, "debug line %d", 1);
        ENG_LOG_WARN(*logger, "warning about `%s'", logger->name());
        ENG_LOG_OUTPUT(*logger, "%s", "output line");
    }

    // The same appenders configured property by property.
    static const std::string appenderPrefix = "log4j.appender.";
    for (const auto& p : properties) {
        if (p.first.compare(0, appenderPrefix.size(), appenderPrefix) == 0)
            eng::setAppenderProperty(p.first.substr(appenderPrefix.size()), p.second);
    }
    eng::createAppenders();
    ENG_LOG_ERROR(*loggers.back(), "after createAppenders: %zu properties", properties.size());

    eng::destroyAppenders();
    eng::configureLogging(std::map<std::string, std::string>());
    loggers.clear();
    removeFilesIn(sandbox + "/logs");
    removeFilesIn(sandbox);
    return 0;
}
