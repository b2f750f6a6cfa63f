#include "LogAppenders.h"

#include <eng/Exception>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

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

typedef std::pair<dev_t, ino_t> FileKey;

bool fileKeyOf(int fd, FileKey& key) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    key = FileKey(st.st_dev, st.st_ino);
    return true;
}

int lockWithoutWaiting(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The log files this process holds. The lock belongs to a descriptor of the
// registry's own (a duplicate of the first appender's), so that it stays
// while any appender of this process writes the file, whichever closes
// first; the last one's release drops it. A process that ends drops its
// locks with it, so a crash never leaves a log held.
class HeldLogFiles {
public:
    enum Outcome { HELD, HELD_ELSEWHERE };

    // Counts the caller among the holders of the file `fd` is open on.
    // HELD_ELSEWHERE when another process holds it. A file system without
    // locks holds nothing and answers HELD, so logging goes on as before.
    Outcome hold(int fd, FileKey& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!fileKeyOf(fd, key)) return HELD;
        auto own = m_files.find(key);
        if (own != m_files.end()) {
            ++own->second.users;
            return HELD;
        }
        const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd < 0) return HELD;
        if (lockWithoutWaiting(lockFd, LOCK_EX) != 0) {
            const int error = errno;
            ::close(lockFd);
            return error == EWOULDBLOCK ? HELD_ELSEWHERE : HELD;
        }
        m_files[key] = Entry{lockFd, 1};
        return HELD;
    }

    void release(const FileKey& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_files.find(key);
        if (it == m_files.end() || --it->second.users > 0) return;
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        m_files.erase(it);
    }

    // Whether another process holds the file at `path`; a missing file is
    // held by nobody.
    bool heldElsewhere(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        FileKey key;
        bool elsewhere = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (fileKeyOf(fd, key) && !m_files.count(key))
                elsewhere = lockWithoutWaiting(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
        }
        ::close(fd); // drops the shared lock when it was taken
        return elsewhere;
    }

private:
    struct Entry {
        int fd;
        int users;
    };
    std::mutex m_mutex;
    std::map<FileKey, Entry> m_files;
};

HeldLogFiles& heldLogFiles() {
    // Never freed: appenders may be released during static destruction.
    static HeldLogFiles* files = new HeldLogFiles;
    return *files;
}

// Whether `fd` is still open on the file that `path` names: a copy that was
// rotating the backups may have renamed it between the open and the lock.
bool stillNamedBy(int fd, const std::string& path) {
    struct stat named;
    FileKey key;
    return fileKeyOf(fd, key) && ::stat(path.c_str(), &named) == 0 && key == FileKey(named.st_dev, named.st_ino);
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

namespace {

// Opens `path` for writing, created unless `flags` leave O_CREAT out; -1
// when it is missing then.
int openLogFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 && !(errno == ENOENT && !(flags & O_CREAT))) {
        const int error = errno;
        throw Exception(__FILE__, __LINE__,
                        formatString("FileAppender: failed to open file `%s': error: `%s'", path, std::strerror(error)));
    }
    return fd;
}

// An open descriptor of `path` with this process among the file's holders
// (-1 when `flags` do not create it and it is missing). Throws
// LogFileInUseException when another process holds it.
int openHeld(const std::string& path, int flags, FileKey& key) {
    // A copy rotating the backups renames the file it held: the name then
    // stands for a new file, which is opened anew.
    for (int attempt = 0;; ++attempt) {
        const int fd = openLogFile(path, flags);
        if (fd < 0) return fd;
        if (heldLogFiles().hold(fd, key) == HeldLogFiles::HELD_ELSEWHERE) {
            ::close(fd);
            throw LogFileInUseException(__FILE__, __LINE__,
                                        formatString("the log file `%s' is in use by another running process", path));
        }
        if (stillNamedBy(fd, path) || attempt == 3) return fd;
        heldLogFiles().release(key);
        ::close(fd);
    }
}

// Holds the file that `path` names after this process renamed the previous
// one to a backup. Another copy starting at this moment may have the new
// file held for an instant: it finds the backup held by this process and
// lets go at once, so a short wait settles it.
int openHeldAfterRotation(const std::string& path, FileKey& key) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        try {
            return openHeld(path, O_CREAT, key);
        } catch (const LogFileInUseException&) {
            if (std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void releaseAndClose(int fd, const FileKey& key) {
    if (fd < 0) return;
    heldLogFiles().release(key);
    ::close(fd);
}

} // namespace

std::string LogFileInUseException::typeName() const {
    return "eng::LogFileInUseException";
}

FileAppender::FileAppender(const std::string& path, Mode mode, int maxBackupIndex)
    : m_fd(-1), m_path(path), m_failing(false), m_held(false) {
    FileKey key;
    if (mode == MODE_APPEND) {
        m_fd = openLogFile(path, O_CREAT | O_APPEND);
        m_held = heldLogFiles().hold(m_fd, key) == HeldLogFiles::HELD;
        return;
    }
    int fd = -1;
    if (mode == MODE_ROTATE && maxBackupIndex > 0) {
        // The last run's log (none at a first start) is held while it
        // becomes the first backup, and until the new log is held.
        FileKey previousKey;
        const int previous = openHeld(path, 0, previousKey);
        // A backup held by another process is the file that process is
        // rotating right now: the log is that process's to write.
        if (heldLogFiles().heldElsewhere(path + ".1")) {
            releaseAndClose(previous, previousKey);
            throw LogFileInUseException(
                __FILE__, __LINE__, formatString("the log file `%s' is being rotated by another running process", path));
        }
        rotateBackups(path, maxBackupIndex);
        try {
            fd = openHeldAfterRotation(path, key);
        } catch (...) {
            releaseAndClose(previous, previousKey);
            throw;
        }
        releaseAndClose(previous, previousKey);
    } else {
        fd = openHeld(path, O_CREAT, key);
    }
    struct stat st;
    // Devices and pipes have nothing to truncate.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        releaseAndClose(fd, key);
        throw Exception(__FILE__, __LINE__,
                        formatString("FileAppender: failed to open file `%s': error: `%s'", path, std::strerror(error)));
    }
    m_fd = fd;
    m_held = true;
}

FileAppender::~FileAppender() {
    if (m_fd < 0) return;
    FileKey key;
    if (m_held && fileKeyOf(m_fd, key)) heldLogFiles().release(key);
    ::close(m_fd);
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

std::string anotherCopysLogPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A name's leading dot starts no extension.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-another-copy" + path.substr(dot);
}

std::string holdOwnLogFile(const std::string& path) {
    for (const std::string& candidate : {path, anotherCopysLogPath(path)}) {
        try {
            FileKey key;
            // The registry keeps a descriptor of its own for the lock; the hold is never
            // released, so the file stays this process's until it ends.
            const int fd = openHeld(candidate, O_CREAT, key);
            ::close(fd);
            return candidate;
        } catch (const LogFileInUseException&) {
        } catch (const Exception&) {
            return std::string();
        }
    }
    return std::string();
}

namespace {

// The appender of a copy whose log another running copy holds.
std::unique_ptr<Appender> makeAnotherCopysAppender(const std::string& path) {
    const std::string other = anotherCopysLogPath(path);
    std::unique_ptr<FileAppender> appender;
    try {
        appender.reset(new FileAppender(other, FileAppender::MODE_TRUNCATE, 0));
    } catch (const LogFileInUseException&) {
        logSystemMessage(formatString("the log files `%s' and `%s' are in use by other running copies: "
                                      "this copy writes no log file\n",
                                      path, other));
        return nullptr;
    }
    appender->append(LEVEL_INFO, "Logger", std::string(), 0,
                     formatString("`%s' is written by another running copy over the same folder: "
                                  "this copy logs here and leaves that file as it is",
                                  path));
    return std::unique_ptr<Appender>(appender.release());
}

} // namespace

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
        try {
            return std::unique_ptr<Appender>(new FileAppender(path, mode, parseBackupIndex(props)));
        } catch (const LogFileInUseException&) {
            return makeAnotherCopysAppender(path);
        }
    }
    logSystemMessage(formatString("unknown appender: `%s'\n", entry.kind));
    return nullptr;
}

} // namespace eng
