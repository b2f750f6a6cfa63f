#include "database/FolderLock.h"

#include <eng/File>
#include <eng/Logger>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Database {

namespace {

eng::Logger folderLockLogger("com.corvane.server.database.FolderLock", __FILE__);

const char* const LOCK_FILE_NAME = ".lock";

// Opens the lock file and locks it without waiting: 0 with the descriptor in `fd`, or the error
// number (EWOULDBLOCK while another holds it).
int lockFile(const std::string& path, int& fd) {
    // flock belongs to the open file description: it is dropped when the last descriptor of it
    // closes, at the latest when the process ends, and a second open of the file (in this
    // process or another) cannot take it meanwhile. Close-on-exec: a program this process starts
    // must not keep the folder held after it.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0) return errno;
    int result;
    do {
        result = ::flock(opened, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

// Whether the lock's failure comes from a folder that takes no files now, so that no server
// could write a record into it either: a read-only file system or folder, no room for the lock
// file, or no folder yet.
bool folderTakesNoFiles(const std::string& folder, int error) {
    if (error == EROFS || error == ENOSPC || error == EDQUOT) return true;
    return ::access(folder.c_str(), W_OK) != 0;
}

} // namespace

std::string FolderInUseException::typeName() const {
    return "Database::FolderInUseException";
}

std::string FolderLockFailedException::typeName() const {
    return "Database::FolderLockFailedException";
}

std::string FolderLock::lockPath(const std::string& folder) {
    return eng::simplifyPath(folder) + "/" + LOCK_FILE_NAME;
}

FolderLock::FolderLock(const std::string& folder) : m_folder(eng::simplifyPath(folder)), m_fd(-1) {
    const int error = lockFile(lockPath(m_folder), m_fd);
    if (error == 0) return;
    const std::string database = "the player database " + m_folder;
    if (error == EWOULDBLOCK)
        throw FolderInUseException(__FILE__, __LINE__, database + " is in use by another process");
    if (!folderTakesNoFiles(m_folder, error))
        throw FolderLockFailedException(__FILE__, __LINE__, database + " cannot be locked: " + std::strerror(error),
                                        error, lockPath(m_folder));
    ENG_LOG_WARN(folderLockLogger, "The player database %s cannot be written, so it cannot be locked (%s): it is "
                 "served as it is, and locked before its first write", m_folder, std::strerror(error));
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);
}

int FolderLock::takeBeforeWrite() {
    if (m_fd >= 0) return 0;
    const int error = lockFile(lockPath(m_folder), m_fd);
    if (error == 0) {
        ENG_LOG_INFO(folderLockLogger, "The player database %s can be written now; it is locked", m_folder);
        return 0;
    }
    if (error != EWOULDBLOCK && folderTakesNoFiles(m_folder, error)) return 0;
    return error;
}

} // namespace Database
