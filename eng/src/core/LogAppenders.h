// The appenders that the logging configuration can name, and the parts of a
// log line they share. Private to the logging system.
#ifndef ENG_SRC_LOGAPPENDERS_H
#define ENG_SRC_LOGAPPENDERS_H

#include <eng/Logger>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace eng {

struct AppenderEntry {
    std::string kind;
    std::map<std::string, std::string> properties;
};

// Local date and time with milliseconds: "%x %H:%M:%S.mmm".
std::string logTimeStamp();

// "<time>: <logger>: [<path>: ][<Level>: ]<message>\n"; no level name for
// LEVEL_OUTPUT, no path when it is empty.
std::string formatLogLine(int level, const std::string& loggerShortName, const std::string& sourcePath,
                          const std::string& message);

// Writes a complaint of the logging system to standard error in one call, so
// it never interleaves with another thread's line.
void logSystemMessage(const std::string& text);

// Standard output: "<time>: <logger>: [<Level>: ]<message>", flushed per line.
class ConsoleAppender : public Appender {
public:
    void append(int level, const std::string& loggerShortName, const std::string& sourcePath, int line,
                const std::string& message) override;

private:
    std::mutex m_mutex;
};

// A log file, written one whole line per write call. Opening rotates the
// backups first unless the file is opened for appending.
class FileAppender : public Appender {
public:
    enum Mode { MODE_ROTATE, MODE_APPEND, MODE_TRUNCATE };

    // Throws eng::Exception when the file cannot be opened.
    FileAppender(const std::string& path, Mode mode, int maxBackupIndex);
    ~FileAppender() override;
    FileAppender(const FileAppender&) = delete;
    FileAppender& operator=(const FileAppender&) = delete;

    void append(int level, const std::string& loggerShortName, const std::string& sourcePath, int line,
                const std::string& message) override;

    const std::string& path() const { return m_path; }

private:
    std::mutex m_mutex;
    int m_fd;
    std::string m_path;
    bool m_failing; // a write failed and has been reported; quiet until one succeeds
};

// Stands in for the debugger output: the file appender's line on standard error.
class DebugAppender : public Appender {
public:
    void append(int level, const std::string& loggerShortName, const std::string& sourcePath, int line,
                const std::string& message) override;
};

// The first "%VAR%" of `path` replaced by the value of VAR when it is set.
std::string expandLogPath(const std::string& path);

// Builds the appender an entry describes. Returns null for an unknown kind
// (after reporting it); throws eng::Exception when a file cannot be opened.
std::unique_ptr<Appender> makeAppender(const AppenderEntry& entry);

} // namespace eng

#endif
