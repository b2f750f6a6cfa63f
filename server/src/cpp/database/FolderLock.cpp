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

} // namespace

std::string FolderInUseException::typeName() const {
    return "Database::FolderInUseException";
}

std::string FolderLock::lockPath(const std::string& folder) {
    return eng::simplifyPath(folder) + "/" + LOCK_FILE_NAME;
}

FolderLock::FolderLock(const std::string& folder) : m_fd(-1) {
    const std::string path = lockPath(folder);
    // flock belongs to the open file description: it is dropped when the last descriptor of it
    // closes, at the latest when the process ends, and a second open of the file (in this
    // process or another) cannot take it meanwhile. Close-on-exec: a program this process starts
    // must not keep the folder held after it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        ENG_LOG_WARN(folderLockLogger, "The player database %s cannot be locked (%s): another server over it "
                     "would not be stopped", eng::simplifyPath(folder), std::strerror(errno));
        return;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        throw FolderInUseException(__FILE__, __LINE__,
                                   "the player database " + eng::simplifyPath(folder) + " is in use by another process");
    ENG_LOG_WARN(folderLockLogger, "The player database %s cannot be locked (%s): another server over it would not "
                 "be stopped", eng::simplifyPath(folder), std::strerror(error));
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace Database
