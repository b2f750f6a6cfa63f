#include "database/Connection.h"

#include "database/Account.h"
#include "database/FolderLock.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include <Ice/Properties.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace Database {

namespace {

eng::Logger connectionLogger("com.corvane.server.database.Connection", __FILE__);

const char* const FOLDER_PROPERTY = "VQM.ServerDB";
const char* const KEY_PROPERTY = "VQM.RecordKey";

std::string systemError(int error) {
    return std::strerror(error);
}

// Makes a rename inside the folder durable; a folder that cannot be opened or
// synced counts as a failed write, so the record is written again later.
bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

// The length of mkstemp's unique part ("XXXXXX").
const size_t TEMP_SUFFIX_LENGTH = 6;

// The record a temporary file of write was to replace: "." + record name + "." + six
// characters, for an account or player record name; empty for any other name.
std::string recordOfTemporary(const std::string& name) {
    if (name.size() < 3 + TEMP_SUFFIX_LENGTH || name[0] != '.' || (name[1] != 'a' && name[1] != 'p')) return "";
    const size_t dot = name.size() - TEMP_SUFFIX_LENGTH - 1;
    if (name[dot] != '.') return "";
    const std::string record = name.substr(1, dot - 1);
    return isSafeRecordName(record) ? record : "";
}

// Renames `from` to `to` unless `to` exists: 0, or the errno (EEXIST when `to` exists). An earlier
// copy set aside must never be replaced by a later one.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second name, which cannot replace
    // either, then the first name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

// A copy of the regular file `path` under a temporary name of the folder's own kind (see
// recordOfTemporary), synced: its path, or empty with the error number in `error`.
std::string copyToTemporary(const std::string& path, int& error) {
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in) {
        error = errno;
        return std::string();
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = errno;
        return std::string();
    }
    const std::string pattern = eng::dirName(path) + "/." + eng::baseName(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = errno;
        return std::string();
    }
    error = 0;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0)
            done += static_cast<size_t>(n);
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(name.data());
        return std::string();
    }
    return name.data();
}

// The name of the n-th copy of the record file `path` set aside, the first being n = 1.
std::string damagedCopyName(const std::string& path, int n) {
    return path + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
}

bool olderThan(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// One key per cause the player is told of: the two named causes whatever their error number,
// any other failure by its own.
int causeOf(int error) {
    switch (saveFailureOf(error)) {
    case SaveFailure::DiskFull: return ENOSPC;
    case SaveFailure::NotWritable: return EROFS;
    case SaveFailure::InUse: return EWOULDBLOCK;
    case SaveFailure::Other: break;
    }
    return error;
}

// The user id a record file is named after ("ps12" -> "s:12"), for setAside.
std::string userIdOfRecordFile(const std::string& fileName) {
    return fileName.size() > 2 && fileName[1] == 's' ? "s:" + fileName.substr(2) : std::string();
}

} // namespace

SaveFailure saveFailureOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return SaveFailure::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM: return SaveFailure::NotWritable;
    // The folder's lock (Connection::setFolderLock); a write of a regular file never meets it.
    case EWOULDBLOCK: return SaveFailure::InUse;
    default: return SaveFailure::Other;
    }
}

Connection::Connection(const std::string& folder, const std::string& key) : m_folder(folder), m_key(key) {
    if (!isValidScrambleKey(m_key))
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            std::string(KEY_PROPERTY) + " must be 140 ASCII letters and digits");
    std::string path = eng::simplifyPath(m_folder);
    // Only the last level: a missing parent means a wrong setting, not a new database.
    if (!eng::directoryExists(path)) eng::createDirectory(path);
    removeStaleTemporaryFiles();
}

void Connection::removeStaleTemporaryFiles() const {
    const std::string folder = eng::simplifyPath(m_folder);
    std::vector<std::string> entries;
    try {
        entries = eng::listDirectory(folder);
    } catch (const eng::IOException& e) {
        // Left for the next start; reading and writing records does not depend on it.
        ENG_LOG_WARN(connectionLogger, "Could not look for temporary files: %s", e.message());
        return;
    }
    for (const std::string& path : entries) {
        const std::string record = recordOfTemporary(eng::baseName(path));
        if (record.empty()) continue;
        // A temporary file newer than its record may belong to a write under way (another
        // connection over this folder), and so may one whose record does not exist yet: only
        // one older than the record it was to replace is surely left over.
        struct stat temporary;
        struct stat current;
        if (::lstat(path.c_str(), &temporary) != 0 || !S_ISREG(temporary.st_mode)) continue;
        if (::stat(pathOf(record).c_str(), &current) != 0 || !olderThan(temporary, current)) continue;
        if (::unlink(path.c_str()) == 0)
            ENG_LOG_INFO(connectionLogger, "Removed the temporary file of an interrupted write: %s", path);
        else
            ENG_LOG_WARN(connectionLogger, "Could not remove the temporary file of an interrupted write: %s\n%s", path,
                         systemError(errno));
    }
}

UnreadableRecordException::UnreadableRecordException(const char* sourceFile, int line, const std::string& path,
                                                     int errorNumber)
    : eng::IOException(sourceFile, line, "Could not read database file: " + path + "\n" + systemError(errorNumber),
                       errorNumber),
      m_path(path) {}

std::string UnreadableRecordException::typeName() const { return "Database::UnreadableRecordException"; }

NotARecordFileException::NotARecordFileException(const char* sourceFile, int line, const std::string& path)
    : eng::ReadException(sourceFile, line, "Damaged database file: " + path + ": it is not a file") {}

std::string NotARecordFileException::typeName() const { return "Database::NotARecordFileException"; }

const std::string& Connection::defaultKey() {
    return defaultScrambleKey();
}

std::string Connection::pathOf(const std::string& fileName) const {
    return eng::simplifyPath(m_folder) + "/" + fileName;
}

bool Connection::write(const eng::Handle<Object>& record, bool repeat) {
    // A null record is refused before anything is locked (NullHandleException).
    record->getId();
    std::string fileName;
    try {
        fileName = record->getFileName();
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(connectionLogger, "Could not name database file of record `%s': %s", record->getId(), e.message());
        return false;
    }
    if (!isSafeRecordName(fileName)) {
        ENG_LOG_ERROR(connectionLogger, "Refused database file name of record `%s'", record->getId());
        return false;
    }
    IceUtil::Mutex::Lock lock(m_writeMutex);
    return writeLocked(record, fileName, repeat);
}

bool Connection::writeLocked(const eng::Handle<Object>& record, const std::string& fileName, bool repeat) {
    const std::string path = pathOf(fileName);
    // A copy older than one given before for the file (a level's copy of a player, written by the
    // batch after the session wrote its own, newer one) would put back what the newer one
    // replaced, on disk or among the kept writes: it is passed over, and it is not lost, since the
    // newer copy holds its content and more.
    const uint64_t revision = record->getRevision();
    if (revision != 0) {
        uint64_t& newest = m_newestRevisions[fileName];
        if (revision < newest) {
            ENG_LOG_DEBUG(connectionLogger, "Passed over an older copy of database file %s: a newer one was given "
                          "before", path);
            return true;
        }
        newest = revision;
    }
    const uint64_t attempt = ++m_attempts;
    // The text is taken now: a retry writes what the record holds by then.
    const std::vector<uint8_t> bytes = encodeRecord(record->toJSON(), m_key);
    // A file whose write is kept has failed before, and that failure was logged then: whatever
    // writes it next (the retry, or the session's next save of the record) repeats it, until the
    // file is written.
    const std::map<std::string, Unsaved>::iterator kept = m_unsaved.find(fileName);
    const bool quiet = repeat || kept != m_unsaved.end();
    // A server that started over a folder it could not write takes the folder's lock before it
    // writes into it, and writes nothing while another server holds it.
    int error = m_folderLock ? m_folderLock->takeBeforeWrite() : 0;
    if (error != 0)
        ENG_LOG(connectionLogger, quiet ? eng::LEVEL_DEBUG : eng::LEVEL_ERROR,
                "Could not write database file: %s\nthe folder's lock cannot be taken: %s", path,
                error == EWOULDBLOCK ? std::string("another process holds it") : systemError(error));
    else
        error = writeBytes(path, bytes, quiet);

    if (error == EISDIR && eng::directoryExists(path)) {
        // No record can ever be renamed over a folder: it goes aside like a damaged record,
        // and the record takes its place.
        const std::string userId = userIdOfRecordFile(fileName);
        bool made = false;
        const std::string aside = userId.empty() ? std::string() : setAsideLocked(fileName[0], userId, made);
        if (!aside.empty()) {
            ENG_LOG_ERROR(connectionLogger, "A folder stood in place of database file %s; it is kept as %s", path,
                          aside);
            if (m_observer) m_observer->folderSetAside(path, aside);
            error = writeBytes(path, bytes, false);
        }
    }

    if (error == 0) {
        if (kept != m_unsaved.end()) {
            ENG_LOG_INFO(connectionLogger, "Wrote database file %s after an earlier failure", path);
            m_unsaved.erase(kept);
        }
        if (m_unsaved.empty() && !m_toldCauses.empty()) {
            m_toldCauses.clear();
            if (m_observer) m_observer->savingResumed();
        }
        return true;
    }
    // Kept for the next retry; a copy kept before is older and goes, but the file keeps its place
    // in the order of retries, the order in which the writes first failed.
    if (kept != m_unsaved.end())
        kept->second.record = record;
    else
        m_unsaved[fileName] = Unsaved{record, attempt};
    if (m_toldCauses.insert(causeOf(error)).second && m_observer)
        m_observer->savingFailed(saveFailureOf(error), error, eng::simplifyPath(m_folder));
    return false;
}

int Connection::writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool quiet) {
    // The temporary file (".<name>.XXXXXX") begins with '.', so it can never be taken for a
    // record; one left by a crash is removed at the next start.
    bool opened = false;
    const int error = eng::replaceFileContents(path, bytes.data(), bytes.size(), &opened);
    if (error == 0) return 0;
    const eng::LogLevel level = quiet ? eng::LEVEL_DEBUG : eng::LEVEL_ERROR;
    if (!opened)
        ENG_LOG(connectionLogger, level, "Could not open database file: %s\n%s", path, systemError(error));
    else
        ENG_LOG(connectionLogger, level, "Could not write database file: %s\n%s", path, systemError(error));
    return error;
}

size_t Connection::retryUnsaved() {
    IceUtil::Mutex::Lock lock(m_writeMutex);
    std::vector<std::pair<uint64_t, std::string> > order;
    for (const auto& entry : m_unsaved) order.push_back(std::make_pair(entry.second.attempt, entry.first));
    std::sort(order.begin(), order.end());
    for (const auto& next : order) {
        const std::map<std::string, Unsaved>::const_iterator found = m_unsaved.find(next.second);
        if (found == m_unsaved.end()) continue;
        const eng::Handle<Object> record = found->second.record;
        writeLocked(record, next.second, false);
    }
    return m_unsaved.size();
}

size_t Connection::unsavedCount() const {
    IceUtil::Mutex::Lock lock(m_writeMutex);
    return m_unsaved.size();
}

void Connection::setSaveObserver(const eng::Handle<SaveObserver>& observer) {
    IceUtil::Mutex::Lock lock(m_writeMutex);
    m_observer = observer;
}

eng::Handle<SaveObserver> Connection::getSaveObserver() const {
    IceUtil::Mutex::Lock lock(m_writeMutex);
    return m_observer;
}

bool Connection::readFile(const std::string& fileName, std::vector<uint8_t>& bytes) const {
    const std::string path = pathOf(fileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return false;
        throw UnreadableRecordException(__FILE__, __LINE__, path, error);
    }
    // A folder (or anything else) in the record's place holds no record, and no record could
    // ever be written over it: it is as damaged as a file of garbage. Asked before the open, which
    // would wait on a pipe.
    if (!S_ISREG(st.st_mode)) throw NotARecordFileException(__FILE__, __LINE__, path);
    // Only bytes read whole can tell damage: a failure to open or read them (no descriptor left,
    // an I/O error) says nothing of the record, and is told apart from damage by its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return false;
        throw UnreadableRecordException(__FILE__, __LINE__, path, error);
    }
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw NotARecordFileException(__FILE__, __LINE__, path);
    }
    bytes.clear();
    uint8_t buffer[16384];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    if (error != 0) {
        bytes.clear();
        throw UnreadableRecordException(__FILE__, __LINE__, path, error);
    }
    return true;
}

void Connection::addWaitingCopies(WaitingCopies* source) {
    IceUtil::Mutex::Lock lock(m_sourcesMutex);
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) m_sources.push_back(source);
}

void Connection::removeWaitingCopies(WaitingCopies* source) {
    IceUtil::Mutex::Lock lock(m_sourcesMutex);
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

eng::Handle<Object> Connection::waitingCopy(const std::string& fileName) {
    IceUtil::Mutex::Lock lock(m_sourcesMutex);
    eng::Handle<Object> newest;
    uint64_t newestRevision = 0;
    for (WaitingCopies* source : m_sources) {
        const eng::Handle<Object> copy = source->waitingCopy(fileName);
        if (!copy) continue;
        const uint64_t revision = copy->getRevision();
        if (!newest || revision > newestRevision) {
            newest = copy;
            newestRevision = revision;
        }
    }
    return newest;
}

bool Connection::readRecordBytes(const std::string& fileName, std::vector<uint8_t>& bytes) {
    // Asked first: a source's lock comes before the write lock. A copy it gives that is written
    // before the lock below is taken is then the newest given, and read from the file or the kept
    // record like any other.
    const eng::Handle<Object> waiting = waitingCopy(fileName);
    // Under the write lock: a write of the file under way either succeeds first or is kept first.
    IceUtil::Mutex::Lock lock(m_writeMutex);
    if (waiting) {
        // The level's copy of a player waiting in the batch, and not yet given: the file, and any
        // kept record, hold what its write is to replace, unless a copy changed after it (the
        // session's, which took the level's back) was given since; then its write is to be passed
        // over, and so is it here. A copy without revisions is written after the kept ones.
        const uint64_t revision = waiting->getRevision();
        const std::map<std::string, uint64_t>::const_iterator given = m_newestRevisions.find(fileName);
        if (revision == 0 || given == m_newestRevisions.end() || revision > given->second) {
            bytes = encodeRecord(waiting->toJSON(), m_key);
            return true;
        }
    }
    const std::map<std::string, Unsaved>::const_iterator kept = m_unsaved.find(fileName);
    if (kept == m_unsaved.end()) return readFile(fileName, bytes);
    // The file still holds what the kept write is to replace (the disk was full, say); read from
    // it, a record would be changed and written back over the kept one, which would be lost.
    bytes = encodeRecord(kept->second.record->toJSON(), m_key);
    return true;
}

eng::Handle<Account> Connection::readAccount(const std::string& userId) {
    std::string fileName = recordFileName('a', userId);
    std::vector<uint8_t> bytes;
    if (!readRecordBytes(fileName, bytes)) return nullptr;
    try {
        return decodeAccountRecord(bytes, m_key);
    } catch (const eng::ReadException& e) {
        throw eng::ReadException(__FILE__, __LINE__, "Damaged database file: " + pathOf(fileName) + ": " + e.message());
    }
}

eng::Handle<Player> Connection::readPlayer(const std::string& userId) {
    std::string fileName = recordFileName('p', userId);
    std::vector<uint8_t> bytes;
    if (!readRecordBytes(fileName, bytes)) return nullptr;
    try {
        return decodePlayerRecord(bytes, m_key);
    } catch (const eng::ReadException& e) {
        throw eng::ReadException(__FILE__, __LINE__, "Damaged database file: " + pathOf(fileName) + ": " + e.message());
    }
}

bool Connection::readText(char kind, const std::string& userId, std::string& text) {
    std::vector<uint8_t> bytes;
    if (!readRecordBytes(recordFileName(kind, userId), bytes)) return false;
    text = unscrambleText(bytes, m_key);
    return true;
}

std::string Connection::keptCopyOf(const std::string& fileName, const struct stat& file) const {
    std::vector<uint8_t> bytes;
    bool bytesRead = false;
    // Every name a copy may have: one that was removed leaves a gap, and later ones stay.
    for (int n = 1; n <= MAX_DAMAGED_COPIES; ++n) {
        const std::string aside = damagedCopyName(fileName, n);
        struct stat st;
        if (::lstat(pathOf(aside).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return pathOf(aside);
        // Where the file system has no second names, the copy is one of the bytes.
        if (st.st_size != file.st_size) continue;
        try {
            // The damaged file unread tells nothing: a copy is made as for one never kept.
            if (!bytesRead && !(bytesRead = readFile(fileName, bytes))) return std::string();
        } catch (const eng::Exception&) {
            return std::string();
        }
        std::vector<uint8_t> copied;
        try {
            if (readFile(aside, copied) && copied == bytes) return pathOf(aside);
        } catch (const eng::Exception&) {
            // A name that cannot be read holds no copy of use: the next one is looked at.
        }
    }
    return std::string();
}

std::string Connection::setAside(char kind, const std::string& userId) {
    const std::string fileName = recordFileName(kind, userId);
    IceUtil::Mutex::Lock lock(m_writeMutex);
    // A new attempt over the file: a copy an earlier one made is that attempt's, kept with its
    // records and maybe told of, and no takeBack undoes it any more.
    m_undoableCopies.erase(fileName);
    bool made = false;
    const std::string aside = setAsideLocked(kind, userId, made);
    if (made) m_undoableCopies[fileName] = aside;
    return aside;
}

std::string Connection::setAsideLocked(char kind, const std::string& userId, bool& made) {
    made = false;
    const std::string path = pathOf(recordFileName(kind, userId));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        ENG_LOG_ERROR(connectionLogger, "Could not set aside database file: %s\n%s", path, systemError(errno));
        return std::string();
    }
    // A file keeps its name as well until a record is renamed over it, so that a crash, or a write
    // of its replacement that never gets on disk, leaves it where the next read finds it again:
    // the copy is a second name of it (a copy of its bytes where the file system has no such
    // names), which nothing changes, since record files are only ever replaced by a rename.
    // Anything else in a record's place (a folder) holds no record and takes none: it moves.
    const bool file = S_ISREG(st.st_mode);
    // The damaged file stays in place until the record made anew replaces it, so a write that
    // fails (a full disk) and is tried again, or a game closed before it had room, meets it again:
    // one damaged file keeps one copy, not one more at each attempt.
    if (file) {
        const std::string kept = keptCopyOf(recordFileName(kind, userId), st);
        if (!kept.empty()) {
            ENG_LOG_INFO(connectionLogger, "Database file %s is kept as %s already", path, kept);
            return kept;
        }
    }
    std::string copy;
    int error = EEXIST;
    for (int n = 1; n <= MAX_DAMAGED_COPIES && error == EEXIST; ++n) {
        const std::string aside = damagedCopyName(path, n);
        if (!file) {
            error = renameWithoutReplacing(path, aside);
        } else if (copy.empty()) {
            // A link never replaces an existing name either.
            error = ::link(path.c_str(), aside.c_str()) == 0 ? 0 : errno;
            if (error != 0 && error != EEXIST) {
                copy = copyToTemporary(path, error);
                if (!copy.empty()) error = renameWithoutReplacing(copy, aside);
            }
        } else {
            error = renameWithoutReplacing(copy, aside);
        }
        if (error == 0) {
            syncFolder(eng::simplifyPath(m_folder));
            made = true;
            return aside;
        }
    }
    if (!copy.empty()) ::unlink(copy.c_str());
    if (error == EEXIST)
        ENG_LOG_ERROR(connectionLogger, "Could not set aside database file: %s\nall of its %d names for damaged "
                      "copies are taken", path, MAX_DAMAGED_COPIES);
    else
        ENG_LOG_ERROR(connectionLogger, "Could not set aside database file: %s\n%s", path, systemError(error));
    return std::string();
}

void Connection::takeBack(char kind, const std::string& userId, const std::string& aside) {
    const std::string fileName = recordFileName(kind, userId);
    IceUtil::Mutex::Lock lock(m_writeMutex);
    // A copy kept before (by an earlier attempt, or an earlier run of the server) may have been
    // told of then, and stays: only one that this connection made for this attempt is undone.
    const std::map<std::string, std::string>::iterator made = m_undoableCopies.find(fileName);
    if (made == m_undoableCopies.end() || made->second != aside) return;
    m_undoableCopies.erase(made);
    const std::string path = pathOf(fileName);
    struct stat st;
    // The record's own name still there: the copy is only a second name (or a copy) of it.
    const int error = ::lstat(path.c_str(), &st) == 0 ? (::unlink(aside.c_str()) == 0 ? 0 : errno)
                                                       : renameWithoutReplacing(aside, path);
    if (error != 0)
        ENG_LOG_ERROR(connectionLogger, "Could not take back the copy %s of database file %s\n%s", aside, path,
                      systemError(error));
    else
        syncFolder(eng::simplifyPath(m_folder));
}

void Connection::setFolderLock(const std::shared_ptr<FolderLock>& lock) {
    IceUtil::Mutex::Lock guard(m_writeMutex);
    m_folderLock = lock;
}

ConnectionManager::ConnectionManager(const Ice::PropertiesPtr& properties) {
    std::string folder = properties->getProperty(FOLDER_PROPERTY);
    std::string key = properties->getPropertyWithDefault(KEY_PROPERTY, defaultScrambleKey());
    m_connection = new Connection(folder, key);
}

} // namespace Database
