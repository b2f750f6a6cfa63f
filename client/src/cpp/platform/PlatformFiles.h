// The local platform service's formats: its text files, the identity keys of the properties file,
// the peer datagram and avatar images. Private to the service (and its tests and fuzz target).
// Every reader takes outside bytes: it checks before it indexes and reports what it skips.
#ifndef PLATFORM_PLATFORMFILES_H
#define PLATFORM_PLATFORMFILES_H

#include "platform/PlatformService.h"

#include <eng/Image>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Platform {
namespace files {

// Problems found while reading, "line N: why", for the warning hook.
typedef std::vector<std::string> Problems;

const char* const PROPERTIES_FILE = "tqv.properties";
const char* const USER_ID_KEY = "platform.userId";
const char* const PERSONA_NAME_KEY = "platform.personaName";
const char* const DEFAULT_PERSONA_NAME = "Player";

const size_t MAX_NAME_SIZE = 128;
const size_t MAX_PRESENCE_KEY_SIZE = 64;
const size_t MAX_PRESENCE_VALUE_SIZE = 256;
const size_t MAX_PRESENCE_KEYS = 20;
const uint32_t MAX_AVATAR_SIDE = 256;

// 1 to 20 decimal digits, not 0, within 64 bits.
bool parseUserId(const std::string& text, UserId& id);

struct FriendRecord {
    UserId id = 0;
    Relationship relationship = Relationship::None;
    PersonaState state = PersonaState::Offline;
    std::string name;
};
// In file order; a repeated id keeps its first line.
std::vector<FriendRecord> parseFriends(const std::string& text, Problems& problems);
std::string formatFriends(const std::vector<FriendRecord>& friends);

typedef std::map<UserId, std::map<std::string, std::string>> PresenceTable;
PresenceTable parsePresence(const std::string& text, Problems& problems);
std::string formatPresence(const PresenceTable& table);
bool isValidPresenceKey(const std::string& key);
bool isValidPresenceValue(const std::string& value);

// Printable ASCII without spaces, 1 to 128 bytes.
bool isValidAchievementName(const std::string& name);
std::set<std::string> parseAchievements(const std::string& text, Problems& problems);
std::string formatAchievements(const std::set<std::string>& names);

// One peer packet on the wire (integers little-endian):
//   0  4  magic "TQP1"
//   4  8  addressee's user id
//  12  8  sender's user id
//  20  4  channel (signed)
//  24  n  payload, n at most MAX_PACKET_SIZE
struct Datagram {
    UserId to = 0;
    UserId from = 0;
    int32_t channel = 0;
    std::vector<uint8_t> payload;
};
const size_t DATAGRAM_HEADER_SIZE = 24;
std::vector<uint8_t> encodeDatagram(const Datagram& datagram);
// False for a wrong magic, a short header or a payload beyond MAX_PACKET_SIZE.
bool decodeDatagram(const uint8_t* bytes, size_t size, Datagram& datagram);

// A user's file in the ticket folder: the SHA-256 of each ticket the service issued and did not
// revoke, one line of 64 lower-case hexadecimal digits each, at most MAX_TICKET_FILE bytes.
typedef std::array<uint8_t, TICKET_SIZE> TicketHash;
const size_t MAX_TICKET_FILE = 64 * 1024;
std::string formatTicketHashes(const std::vector<TicketHash>& hashes);
// Whether the file lists `hash`. A file of another size or form than formatTicketHashes writes
// lists nothing. Every line is compared in constant time, whatever matched before.
bool ticketHashListed(const std::string& text, const TicketHash& hash);

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width × height × 4
};
// 8-bit RGBA of a decoded image in any of the PNG reader's layouts; false for another layout or a
// side beyond MAX_AVATAR_SIDE.
bool toRgba(const eng::Image& image, RgbaImage& rgba);
// PNG bytes as RGBA; sides beyond MAX_AVATAR_SIDE are refused before the image is decoded.
bool decodeAvatar(const std::string& bytes, RgbaImage& rgba, std::string& problem);
// The PNG at path as RGBA; false with a problem when it cannot be read or converted.
bool readAvatar(const std::string& path, RgbaImage& rgba, Problems& problems);

// The whole file; false when it does not exist. eng::IOException when it exists but cannot be read.
bool readFile(const std::string& path, std::string& contents);
// Writes a temporary file beside path, flushes it and renames it over path, keeping the old
// file's permissions. eng::IOException on failure; the old file is then untouched.
void writeFileAtomically(const std::string& path, const std::string& contents);

// The players whose records the in-process server keeps in `folder`: the ids of the files named
// "as<digits>" (an account) or "ps<digits>" (a player), the server's names for user
// "s:<digits>", ascending and each once. Set-aside copies ("<name>.damaged"), temporary files
// (a leading '.') and digits that are no user id, or not as an id is written (a leading zero),
// are no records. Empty when the folder does not exist; eng::IOException when it cannot be read.
std::vector<UserId> recordedUsers(const std::string& folder);

struct Identity {
    UserId userId = 0;
    std::string personaName;
    // Said in the log when the id was damaged or lost and taken back from the records; empty
    // otherwise.
    std::string recovery;
};
// Reads the two keys from the properties file at path (with the syntax of the client's
// configuration) and adds the absent ones: the default persona name and, on a first start, a
// new random id. Every other line stays as it was.
//
// A new id is a new player, so it is made only when the file has no id line at all and
// `recordsFolder` holds no player's records. An id line that gives no id (no '=', an empty
// value, not 1 to 20 digits or 0) is damage, and a missing line with records on disk is the same
// damage: when the records are of exactly one player, that player's id is written in place of
// the damaged line (`recovery` says so); otherwise the file is left as it is and the start stops.
//
// StartException, with a reason a player can act on, when the file cannot be read or written,
// the id cannot be taken back, or no random bytes could be had.
Identity loadIdentity(const std::string& path, const std::string& recordsFolder = std::string());

} // namespace files
} // namespace Platform

#endif
