// Names and contents of record files.
//
// A record file is named by a kind letter ('a' account, 'p' player) and the
// user id, lower-cased, without its ':' characters: the user id s:12 gives the
// files as12 and ps12. Only user ids of the form s:<1 to 20 decimal digits>
// name files. A file holds exactly the record's styled JSON text, scrambled
// (see scrambleBytes); there is no header, length or check value.
#ifndef SERVER_DATABASE_RECORDFILE_H
#define SERVER_DATABASE_RECORDFILE_H

#include "database/JSONUtil.h"

#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace Database {

class Account;
class Player;

// True for "s:" followed by 1 to 20 decimal digits (after lower-casing).
bool isValidUserId(const std::string& userId);

// kind + the lower-cased user id without ':'. Throws eng::IllegalArgumentException
// ("invalid user id") for a user id that isValidUserId refuses; the message
// quotes the id only when it is short and printable.
std::string recordFileName(char kind, const std::string& userId);

// True for a name that names a file directly inside the database folder: not
// empty, no '/', '\\' or NUL, no "..", and no leading '.' (the folder's
// temporary files begin with one).
bool isSafeRecordName(const std::string& name);

// A record from the bytes of its file. Throws eng::ReadException when the bytes
// do not unscramble to a JSON object that makes a record; never reads outside
// the buffer. These are what the connection uses to read files, and what a
// fuzz target can call directly.
eng::Handle<Player> decodePlayerRecord(const std::vector<uint8_t>& bytes,
                                       const std::string& key = defaultScrambleKey());
eng::Handle<Account> decodeAccountRecord(const std::vector<uint8_t>& bytes,
                                         const std::string& key = defaultScrambleKey());

// The bytes of a record file holding `text`.
std::vector<uint8_t> encodeRecord(const std::string& text, const std::string& key = defaultScrambleKey());

} // namespace Database

#endif
