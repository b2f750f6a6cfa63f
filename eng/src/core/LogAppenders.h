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

// The log file is written by another running process (another copy of the
// program over the same folder): it is left as it is.
class LogFileInUseException : public Exception {
public:
    LogFileInUseException(const char* sourceFile, int line, const std::string& message)
        : Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// A log file, written one whole line per write call. Opening rotates the
// backups first unless the file is opened for appending.
//
// The appender holds its file (flock) for as long as it writes it, so that
// another copy of the program started over the same folder neither renames
// it to a backup nor truncates it: that copy finds it held and is refused
// with LogFileInUseException (a file opened for appending is appended to
// all the same, since whole lines of two writers do not harm each other).
// Files this process holds already count as its own: a reconfiguration
// opens the file again while the appender it replaces still writes it.
class FileAppender : public Appender {
public:
    enum Mode { MODE_ROTATE, MODE_APPEND, MODE_TRUNCATE };

    // Throws eng::Exception when the file cannot be opened, and
    // LogFileInUseException when another process holds it (or is rotating
    // its backups) and the mode would rotate or truncate it.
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
    bool m_held;    // this appender counts among the holders of its file
};

// Where a copy of the program logs when `path` is held by another one: the
// same folder, "-another-copy" before the name's extension ("tqv.log" gives
// "tqv-another-copy.log").
std::string anotherCopysLogPath(const std::string& path);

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
// A file that another running process holds gets the appender of
// anotherCopysLogPath instead (truncated, no backups, its first line saying
// why); when that one is held too, the entry is reported in one line on
// standard error and null is returned.
std::unique_ptr<Appender> makeAppender(const AppenderEntry& entry);

} // namespace eng

#endif
