// One running server at a time over a player database folder.
//
// Two servers over one folder each keep the records they read in memory and write them back
// later, so whichever writes last undoes what the other saved. The server that starts first
// holds an exclusive lock on the file ".lock" inside the folder until it lets go (or its
// process ends: the operating system drops the lock of a process that dies, so a crash never
// leaves the folder held). The file's name begins with '.', so it is never taken for a record
// nor removed as a temporary file; it stays in the folder, empty.
//
// Only a folder that cannot be written (a read-only file system or folder, a full disk before
// the lock file was ever made, a folder not there yet) is served without the lock: no server
// writes it then. Its connection takes the lock before its first write, once the folder takes
// files (Connection::setFolderLock), and writes nothing while another server holds it. Any other
// reason the lock cannot be taken (a network folder whose lock service is down, a lock file of
// another user, no descriptor left) refuses the folder like a held lock: two servers could
// otherwise run over it unlocked.
//
// Readers and writers of single records outside a server (a client copying its own record in
// or out) take no lock.
#ifndef SERVER_DATABASE_FOLDERLOCK_H
#define SERVER_DATABASE_FOLDERLOCK_H

#include <eng/Exception>

#include <string>

namespace Database {

// Another process (or another lock in this one) holds the folder.
class FolderInUseException : public eng::IOException {
public:
    FolderInUseException(const char* sourceFile, int line, const std::string& message)
        : eng::IOException(sourceFile, line, message) {}
    std::string typeName() const override;
};

// The lock of a folder that can be written cannot be taken, for the system's reason
// (errorNumber); lockFile is the lock file's path.
class FolderLockFailedException : public eng::IOException {
public:
    FolderLockFailedException(const char* sourceFile, int line, const std::string& message, int errorNumber,
                              const std::string& lockFile)
        : eng::IOException(sourceFile, line, message, errorNumber), m_lockFile(lockFile) {}
    std::string typeName() const override;
    const std::string& lockFile() const { return m_lockFile; }

private:
    std::string m_lockFile;
};

class FolderLock {
public:
    // Takes the lock of `folder` without waiting. FolderInUseException "the player database
    // FOLDER is in use by another process" when it is held; FolderLockFailedException "the player
    // database FOLDER cannot be locked: REASON" when it cannot be taken although the folder can be
    // written. A folder that cannot be written is served unlocked (isHeld false), with a Warn.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();

    bool isHeld() const { return m_fd >= 0; }

    // Before a write into the folder: takes the lock if it is not held yet. 0 when the lock is
    // held now, or when the folder still cannot be written (the write then fails on its own);
    // otherwise the error number that keeps the lock from being taken, EWOULDBLOCK while another
    // process holds it: nothing may be written then. Not thread-safe: the connection calls it
    // under its write lock.
    int takeBeforeWrite();

    // The lock file of `folder`.
    static std::string lockPath(const std::string& folder);

private:
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    std::string m_folder; // normalised
    int m_fd;
};

} // namespace Database

#endif
