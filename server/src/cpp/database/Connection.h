// The player database: a folder of record files, one per account ("a" + user
// id) and per player ("p" + user id), each holding the record's scrambled JSON
// text (see RecordFile.h).
//
// Server settings (Ice properties) read by the ConnectionManager:
//   VQM.ServerDB    the database folder. The connection creates its last level
//                   when missing; the parents must exist.
//   VQM.RecordKey   the scramble key of the record files: exactly 140 ASCII
//                   letters and digits. Unset, it is the built-in key, which
//                   every stored file so far was written with; a key of another
//                   length or alphabet is refused at start. Never logged.
//
// A write goes to a temporary file in the same folder ("." + the record's file
// name + "." + six characters), which is flushed, synced and renamed over the
// record's file, so a reader or a crash sees either the old record or the new
// one, never a mix; write reports whether that succeeded. A crash can leave the
// temporary file behind: the connection removes those older than their record
// when it starts (an Info line each).
//
// A write that fails for want of room or of permission (or any other reason of
// the file system) is not the end of that record: the connection keeps the
// record, by file name, and writes it again at every retryUnsaved (the database
// batch's periodic task calls it), until it is on disk. Only the newest record
// given for a file is kept, so a retry never puts back an older copy over one
// written since. Which copy is newest: of two copies of one player (the
// session's and the one a level built from its text), the one changed last
// (Object::getRevision), whatever the order in which they reach the connection;
// an older copy is passed over, on disk as among the kept writes. Otherwise the
// last record given. A read of a file whose write is kept reads the kept record,
// not the file, which still holds what the write is to replace. The
// connection's save observer hears of the first failure of each cause, and of
// the moment every kept record is on disk again.
//
// Writes also wait outside the connection: the database batch holds a level's
// copy of a player, changed, for up to 5 s after the level let it go (60 s while
// the level still holds it). The batch registers with the connection as a source
// of such copies (WaitingCopies), and a read of a file reads the newest of the
// waiting copies, the kept record and the file: a waiting copy wins unless a
// copy changed after it (by revision) was given to the connection since. So a
// login right after a level reads the level's progress, and the record it builds
// (newer than the level's copy) is written with that progress, never over it.
//
// Reads, writes, retries and the list of records to retry are serialised by the
// connection's write lock. A read asks the sources before it takes that lock, as
// a source's lock comes before the connection's; the list of sources has a lock
// of its own, held while they are asked. That only one server runs over a folder
// is its host's to hold (database/FolderLock.h); a server that started over a
// folder it could not write hands its lock to the connection, which takes it
// before it writes (setFolderLock).
#ifndef SERVER_DATABASE_CONNECTION_H
#define SERVER_DATABASE_CONNECTION_H

#include "database/Object.h"

#include <eng/Exception>
#include <eng/Handle>

#include <Ice/PropertiesF.h>
#include <IceUtil/Mutex.h>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Database {

class Account;
class FolderLock;
class Player;

// Why a record could not be written, as far as the player can do something about it.
enum class SaveFailure {
    DiskFull,    // ENOSPC, EDQUOT
    NotWritable, // EROFS, EACCES, EPERM
    InUse,       // EWOULDBLOCK: another server holds the folder's lock
    Other,
};
SaveFailure saveFailureOf(int error);

// Hears how the connection's writes fare. Called on the writing thread with the
// connection's write lock held (and maybe the batch's or a session's lock): an
// observer passes the news on without waiting for anything and never writes.
class SaveObserver : public virtual EngObject {
public:
    // A write failed, for a cause not told since every record was last on disk:
    // `error` is the system's error number, `folder` the database folder.
    virtual void savingFailed(SaveFailure failure, int error, const std::string& folder) = 0;
    // Every record whose write had failed is on disk now.
    virtual void savingResumed() = 0;
    // A folder stood where the record file `path` goes: it was set aside as
    // `aside`, and the record was written in its place.
    virtual void folderSetAside(const std::string& path, const std::string& aside) = 0;
};

// A record file is there but the system would not open or read it (errorNumber: EMFILE, EIO,
// EACCES, ...). Nothing is known of its bytes, which may well be whole: it is no damaged record,
// and a read once the cause is gone may read it. `path` is the file's.
class UnreadableRecordException : public eng::IOException {
public:
    UnreadableRecordException(const char* sourceFile, int line, const std::string& path, int errorNumber);
    std::string typeName() const override;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Something other than a file (a folder, say) stands where a record file goes: it holds no record,
// and no record can be renamed over it. As damaged as a file whose bytes make no record, hence a
// ReadException.
class NotARecordFileException : public eng::ReadException {
public:
    NotARecordFileException(const char* sourceFile, int line, const std::string& path);
    std::string typeName() const override;
};

// Holds records whose writes wait to be given to the connection (the database
// batch's dirty records).
class WaitingCopies {
public:
    // The waiting copy of the record file `fileName` changed last (Object::getRevision),
    // or null when none waits. Called without the connection's write lock held; may
    // take the source's own lock and a record's, never the connection's.
    virtual eng::Handle<Object> waitingCopy(const std::string& fileName) = 0;

protected:
    ~WaitingCopies() = default;
};

class Connection : public virtual EngObject {
public:
    // Normalises the folder and creates it (one level, mode 0777) when missing;
    // eng::IOException "cannot create directory `FOLDER':\n..." when that fails.
    // eng::IllegalArgumentException for a key that is not 140 letters and digits.
    // Then removes the temporary files left by interrupted writes (see above).
    explicit Connection(const std::string& folder, const std::string& key = defaultKey());

    // Writes the record's file. False, with the reason logged, when the record's
    // user id or file name is refused or the file cannot be written whole; the
    // old file then stays as it was. A file that cannot be written is tried
    // again by retryUnsaved (a refused name is not: no retry can mend it). The
    // first failure of a file is logged at Error; its repeats, until the file is
    // written, at Debug: every write of it meanwhile (a retry, a newer copy, the
    // next save), and one the caller marks `repeat` (its own earlier write of the
    // record failed, which a connection opened since cannot know).
    // A folder in the record file's place is set aside (setAside) and the record
    // written. A record older than one given before for its file is passed over:
    // true, nothing written. Does not look at the dirty flag.
    bool write(const eng::Handle<Object>& record, bool repeat = false);

    // Writes every kept record again, in the order in which their files' writes
    // first failed (so a player goes before the account written after it); their
    // failures are repeats (see write). Returns how many are still not on disk.
    size_t retryUnsaved();
    // How many records wait for a retry.
    size_t unsavedCount() const;

    // A source of waiting copies that every read asks from now on, until it is
    // removed. Not held: a source removes itself before it goes, holding none of
    // its own locks (removing waits for a read that is asking it).
    void addWaitingCopies(WaitingCopies* source);
    void removeWaitingCopies(WaitingCopies* source);

    // The one observer of the writes; null for none.
    void setSaveObserver(const eng::Handle<SaveObserver>& observer);
    eng::Handle<SaveObserver> getSaveObserver() const;

    // The record of the user, or null when the user has no file yet; while a
    // write of the file waits (a source's copy, or a write kept for a retry), a
    // copy of the newest record waiting (see above). Throws
    // eng::IllegalArgumentException for a user id that names no file (see
    // RecordFile.h); UnreadableRecordException when the file cannot be opened
    // or read whole (a passing fault, maybe: not damage); eng::ReadException
    // when the file holds no record: its bytes, read whole, make none, or
    // NotARecordFileException, something other than a file stands in its place.
    eng::Handle<Account> readAccount(const std::string& userId);
    eng::Handle<Player> readPlayer(const std::string& userId);
    // The unscrambled text of the user's record file of `kind` ('a' account, 'p'
    // player), whatever it holds (a waiting record's, as for the reads): for what
    // can still be read of a file that makes no record. False when there is no
    // file; exceptions as for the reads.
    bool readText(char kind, const std::string& userId, std::string& text);

    // Keeps the user's record file of `kind` ('a' account, 'p' player), for a
    // file that cannot be read, under a name of its own, so that the old bytes
    // stay for whoever wants to look at them: the file's name + ".damaged", or
    // when that is taken ".damaged.2", ".damaged.3" and so on up to
    // MAX_DAMAGED_COPIES; no existing file is ever replaced. A file gets that
    // name beside its own (a hard link, or a copy where there are none), and
    // keeps its place until a fresh record is written over it: if that write
    // never reaches the disk, the next read meets the damaged file again. Such
    // a file already kept (one of those names is a second name of it, or a
    // copy of the same bytes) is not kept again: that name is the path given,
    // so one damaged file keeps one copy, however often its replacement fails
    // and across restarts. A folder in the record's place is renamed. The path
    // of the copy; empty, logged at Error, when none can be made (no free name
    // among those, or the system refuses); eng::IllegalArgumentException as for
    // the reads.
    std::string setAside(char kind, const std::string& userId);
    static constexpr int MAX_DAMAGED_COPIES = 1000;
    // Undoes a setAside of this connection whose record is to stay as it was after all: the
    // second name `aside` of a file that kept its own goes, and a folder moved to `aside` moves
    // back. Only the copy made by the latest setAside of the record's file (the attempt under way
    // on it) is undone: one that a setAside found kept already, one that an earlier attempt made
    // and kept (a later setAside of the file followed), and a folder a write set aside, all stay.
    // Logged at Error when the system refuses.
    void takeBack(char kind, const std::string& userId, const std::string& aside);

    // The lock of the folder, for a server that could not take it when it
    // started (the folder could not be written): every write first has it take
    // the lock (FolderLock::takeBeforeWrite), and fails while another server
    // holds it (SaveFailure::InUse) or it cannot be taken, kept for a retry.
    // Null for none.
    void setFolderLock(const std::shared_ptr<FolderLock>& lock);

    // The folder as it was given.
    const std::string& getFolder() const { return m_folder; }
    // Folder (normalised) + "/" + name, for a name that isSafeRecordName accepts.
    std::string pathOf(const std::string& fileName) const;

    static const std::string& defaultKey();

private:
    struct Unsaved {
        eng::Handle<Object> record;
        uint64_t attempt; // the number of the file's first failed attempt, for the order of retries
    };

    void removeStaleTemporaryFiles() const;
    bool readFile(const std::string& fileName, std::vector<uint8_t>& bytes) const;
    // The newest waiting record's bytes (a source's copy, or the kept record), or else readFile's.
    bool readRecordBytes(const std::string& fileName, std::vector<uint8_t>& bytes);
    // The sources' waiting copy of the file changed last, or null.
    eng::Handle<Object> waitingCopy(const std::string& fileName);
    // setAside; the caller holds m_writeMutex. `made`: whether the copy was made now, not found
    // kept already.
    std::string setAsideLocked(char kind, const std::string& userId, bool& made);
    // The path of the copy already kept of the damaged record file `fileName` (`file` its lstat):
    // one of its names for copies that is a second name of the very file, or a copy of the same
    // bytes. Empty for none.
    std::string keptCopyOf(const std::string& fileName, const struct stat& file) const;
    // The write of a named record; the caller holds m_writeMutex.
    // `repeat`: the caller's earlier write of the record failed (see write).
    bool writeLocked(const eng::Handle<Object>& record, const std::string& fileName, bool repeat);
    // The record's bytes written to `path`: 0, or the system's error number (logged).
    int writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool quiet);

    std::string m_folder;
    std::string m_key;

    mutable IceUtil::Mutex m_writeMutex;
    std::map<std::string, Unsaved> m_unsaved; // by file name
    std::map<std::string, uint64_t> m_newestRevisions; // by file name: the newest revision given
    uint64_t m_attempts = 0;
    std::set<int> m_toldCauses; // causeOf of the failures told since all was last on disk
    // By record file name: the copy that the file's latest setAside made and gave out once, which
    // takeBack may undo.
    std::map<std::string, std::string> m_undoableCopies;
    eng::Handle<SaveObserver> m_observer;
    std::shared_ptr<FolderLock> m_folderLock;

    // Held while the sources are asked, so that none goes meanwhile: taken before a
    // source's lock, never while m_writeMutex is held.
    IceUtil::Mutex m_sourcesMutex;
    std::vector<WaitingCopies*> m_sources;
};

class ConnectionManager : public virtual EngObject {
public:
    // Reads "VQM.ServerDB" and "VQM.RecordKey" (see above) and builds the one
    // connection; a null properties handle raises IceUtil::NullHandleException,
    // and the connection's errors pass through.
    explicit ConnectionManager(const Ice::PropertiesPtr& properties);

    const eng::Handle<Connection>& getConnection() const { return m_connection; }

private:
    eng::Handle<Connection> m_connection;
};

} // namespace Database

#endif
