// One running server at a time over a player database folder.
//
// Two servers over one folder each keep the records they read in memory and write them back
// later, so whichever writes last undoes what the other saved. The server that starts first
// holds an exclusive lock on the file ".lock" inside the folder until it lets go (or its
// process ends: the operating system drops the lock of a process that dies, so a crash never
// leaves the folder held). The file's name begins with '.', so it is never taken for a record
// nor removed as a temporary file; it stays in the folder, empty.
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

class FolderLock {
public:
    // Takes the lock of `folder` (which must exist) without waiting. FolderInUseException
    // "the player database FOLDER is in use by another process" when it is held. When the lock
    // file cannot be opened or locked at all (a read-only folder, a file system without locks),
    // no server could take it either: the lock is logged at Warn and not held (isHeld false),
    // so that such a folder still serves what it can.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();

    bool isHeld() const { return m_fd >= 0; }

    // The lock file of `folder`.
    static std::string lockPath(const std::string& folder);

private:
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int m_fd;
};

} // namespace Database

#endif
