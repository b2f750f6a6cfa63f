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
// The connection takes no lock: different files may be read and written at
// once; callers write one record from one thread at a time. That only one
// server runs over a folder is its host's to hold (database/FolderLock.h).
#ifndef SERVER_DATABASE_CONNECTION_H
#define SERVER_DATABASE_CONNECTION_H

#include "database/Object.h"

#include <eng/Handle>

#include <Ice/PropertiesF.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Database {

class Account;
class Player;

class Connection : public virtual EngObject {
public:
    // Normalises the folder and creates it (one level, mode 0777) when missing;
    // eng::IOException "cannot create directory `FOLDER':\n..." when that fails.
    // eng::IllegalArgumentException for a key that is not 140 letters and digits.
    // Then removes the temporary files left by interrupted writes (see above).
    explicit Connection(const std::string& folder, const std::string& key = defaultKey());

    // Writes the record's file. False, with the reason logged at Error, when the
    // record's user id or file name is refused or the file cannot be written
    // whole; the old file then stays as it was. Does not look at the dirty flag.
    bool write(const eng::Handle<Object>& record);

    // The record of the user, or null when the user has no file yet. Throws
    // eng::IllegalArgumentException for a user id that names no file (see
    // RecordFile.h), eng::IOException when the file cannot be read and
    // eng::ReadException when it holds no record.
    eng::Handle<Account> readAccount(const std::string& userId);
    eng::Handle<Player> readPlayer(const std::string& userId);
    // The unscrambled text of the user's record file of `kind` ('a' account, 'p'
    // player), whatever it holds: for what can still be read of a file that makes
    // no record. False when there is no file; exceptions as for the reads.
    bool readText(char kind, const std::string& userId, std::string& text);

    // Renames the user's record file of `kind` ('a' account, 'p' player), for a
    // file that cannot be read, so that a fresh record can take its place while
    // the old bytes stay for whoever wants to look at them. Every copy set aside
    // keeps a name of its own: the file's name + ".damaged", or when that is
    // taken ".damaged.2", ".damaged.3" and so on up to MAX_DAMAGED_COPIES; a
    // rename never replaces an existing file. The path the file now has; empty,
    // logged at Error, when it cannot be renamed (no free name among those, or
    // the system refuses); eng::IllegalArgumentException as for the reads.
    std::string setAside(char kind, const std::string& userId);
    static constexpr int MAX_DAMAGED_COPIES = 1000;

    // The folder as it was given.
    const std::string& getFolder() const { return m_folder; }
    // Folder (normalised) + "/" + name, for a name that isSafeRecordName accepts.
    std::string pathOf(const std::string& fileName) const;

    static const std::string& defaultKey();

private:
    void removeStaleTemporaryFiles() const;
    bool readFile(const std::string& fileName, std::vector<uint8_t>& bytes) const;

    std::string m_folder;
    std::string m_key;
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
