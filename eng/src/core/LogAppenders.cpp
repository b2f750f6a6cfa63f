#include "LogAppenders.h"

#include <eng/Exception>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace eng {

namespace {

// Enough for any sane rotation, and bounds the loop against a mistyped value.
const int kMaxBackupIndexLimit = 1000;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int parseBackupIndex(const std::map<std::string, std::string>& properties) {
    auto it = properties.find("MaxBackupIndex");
    if (it == properties.end()) return 0;
    const long n = std::strtol(it->second.c_str(), nullptr, 10);
    if (n <= 0) return 0;
    return n > kMaxBackupIndexLimit ? kMaxBackupIndexLimit : static_cast<int>(n);
}

void rotateBackups(const std::string& path, int maxBackupIndex) {
    // path.(n-1) -> path.n from the oldest down, so path itself ends as path.1.
    // Missing files are the normal case on a first run; errors are ignored.
    for (int n = maxBackupIndex; n >= 1; --n) {
        const std::string target = path + "." + std::to_string(n);
        const std::string source = n == 1 ? path : path + "." + std::to_string(n - 1);
        std::remove(target.c_str());
        std::rename(source.c_str(), target.c_str());
    }
}

} // namespace

std::string logTimeStamp() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    localtime_r(&ts.tv_sec, &local);
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, "%x %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ts.tv_nsec / 1000000));
    return text;
}

std::string formatLogLine(int level, const std::string& loggerShortName, const std::string& sourcePath,
                          const std::string& message) {
    std::string line = logTimeStamp();
    line.reserve(line.size() + loggerShortName.size() + sourcePath.size() + message.size() + 16);
    line += ": ";
    line += loggerShortName;
    line += ": ";
    if (!sourcePath.empty()) {
        line += sourcePath;
        line += ": ";
    }
    if (level != LEVEL_OUTPUT) {
        line += levelName(level);
        line += ": ";
    }
    line += message;
    line += '\n';
    return line;
}

void logSystemMessage(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void ConsoleAppender::append(int level, const std::string& loggerShortName, const std::string&, int,
                             const std::string& message) {
    // The console line is the file line without the source path.
    const std::string line = formatLogLine(level, loggerShortName, std::string(), message);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

FileAppender::FileAppender(const std::string& path, Mode mode, int maxBackupIndex)
    : m_fd(-1), m_path(path), m_failing(false) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == MODE_APPEND) {
        flags |= O_APPEND;
    } else {
        if (mode == MODE_ROTATE && maxBackupIndex > 0) rotateBackups(path, maxBackupIndex);
        flags |= O_TRUNC;
    }
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        const int error = errno;
        throw Exception(__FILE__, __LINE__,
                        formatString("FileAppender: failed to open file `%s': error: `%s'", path, std::strerror(error)));
    }
}

FileAppender::~FileAppender() {
    if (m_fd >= 0) ::close(m_fd);
}

void FileAppender::append(int level, const std::string& loggerShortName, const std::string& sourcePath, int,
                          const std::string& message) {
    // Formatted before the lock so that threads only queue for the write.
    const std::string line = formatLogLine(level, loggerShortName, sourcePath, message);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (writeAll(m_fd, line.data(), line.size())) {
        m_failing = false;
        return;
    }
    const int error = errno;
    // A full disk fails every line; one report per streak of failures is enough.
    if (!m_failing) {
        m_failing = true;
        logSystemMessage(formatString("fwrite failed: `%s'\n", std::strerror(error)));
    }
}

void DebugAppender::append(int level, const std::string& loggerShortName, const std::string& sourcePath, int,
                           const std::string& message) {
    // One fwrite: stdio locks the stream per call, so lines stay whole.
    logSystemMessage(formatLogLine(level, loggerShortName, sourcePath, message));
}

std::string expandLogPath(const std::string& path) {
    const std::size_t first = path.find('%');
    if (first == std::string::npos) return path;
    const std::size_t second = path.find('%', first + 1);
    if (second == std::string::npos || second == first + 1) return path;
    const std::string name = path.substr(first + 1, second - first - 1);
    const char* value = std::getenv(name.c_str());
    if (!value) return path;
    return path.substr(0, first) + value + path.substr(second + 1);
}

std::unique_ptr<Appender> makeAppender(const AppenderEntry& entry) {
    if (entry.kind == "ConsoleAppender") return std::unique_ptr<Appender>(new ConsoleAppender);
    if (entry.kind == "DebugAppender") return std::unique_ptr<Appender>(new DebugAppender);
    if (entry.kind == "FileAppender") {
        const auto& props = entry.properties;
        auto file = props.find("File");
        const std::string path = expandLogPath(file == props.end() ? std::string("client.log") : file->second);
        auto append = props.find("Append");
        FileAppender::Mode mode = FileAppender::MODE_ROTATE;
        if (append != props.end()) mode = append->second == "true" ? FileAppender::MODE_APPEND : FileAppender::MODE_TRUNCATE;
        return std::unique_ptr<Appender>(new FileAppender(path, mode, parseBackupIndex(props)));
    }
    logSystemMessage(formatString("unknown appender: `%s'\n", entry.kind));
    return nullptr;
}

} // namespace eng
