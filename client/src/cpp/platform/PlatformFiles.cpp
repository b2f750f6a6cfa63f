/*
 * Turns the client's platform data into bytes and back, and settles at start which player this is.
 * The parse functions work on text already in memory: forEachLine splits it, each visitor checks
 * its fields, and a bad line is added to the problems while the rest is still read. The datagram
 * and avatar functions likewise check their input before they fill the result. File access goes
 * through readFile and writeFileAtomically, which throw eng::IOException when a read or write
 * fails. loadIdentity combines these with the properties file and the record files, and reports
 * what it cannot resolve as a StartException.
 */
#include "platform/PlatformFiles.h"
#include "platform/QuietIceLogger.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/ImageUtils>
#include <eng/InputStream>

#include <Ice/Ice.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace files {

namespace {

// No terminating zero, so sizeof gives exactly the four bytes that encodeDatagram writes and
// decodeDatagram compares.
const char DATAGRAM_MAGIC[4] = {'T', 'Q', 'P', '1'};
// Avatars are small; a larger file is refused before it is read.
const size_t MAX_AVATAR_FILE_SIZE = 1 << 20;

// Copies the message into a string at once, since a later strerror call may overwrite the C
// library's buffer.
std::string systemError(int error) {
    return std::strerror(error);
}

// Tab and line break count as control characters, so text that passes cannot split a field or a
// line of the files below. The bytes are read as unsigned: UTF-8 bytes from 0x80 up would
// otherwise be negative where char is signed, and fail the test.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Calls visit(lineNumber, fields) for every line that is neither empty nor a comment, with the
// line split at its first `fieldCount - 1` tabs (the last field keeps any further tab). A line
// end of "\r\n" counts as "\n".
template <typename Visit> void forEachLine(const std::string& text, size_t fieldCount, Visit visit) {
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // One past the break. For a last line without a break this exceeds the size and ends the
        // loop; a break at the very end adds no empty line.
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number matches the line in
        // the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t from = 0;
        // With a fieldCount of 4, "5<tab>3<tab>1<tab>a<tab>b" gives "5", "3", "1" and "a<tab>b". A
        // line with too few tabs gives fewer fields, so a visitor must check the count before it
        // indexes; with a fieldCount of 1 the whole line is the one field.
        while (fields.size() + 1 < fieldCount) {
            size_t tab = line.find('\t', from);
            if (tab == std::string::npos) break;
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.push_back(line.substr(from));
        visit(lineNumber, fields);
    }
}

// Accepts exactly one digit from 0 to 6, so "", "7" and "03" are refused; value is left alone on
// failure.
bool parseSmallEnum(const std::string& text, int& value) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '6') return false;
    value = text[0] - '0';
    return true;
}

// Appends the lowest `bytes` bytes, least significant first: 0x1234 in 4 bytes becomes 34 12 00
// 00.
void putLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The inverse of putLittle: it starts at the last, most significant byte and shifts the earlier
// ones in below it. The result holds at most 8 bytes.
uint64_t getLittle(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// PNG stores its sizes most significant byte first. The casts come before the shifts because a
// plain byte is promoted to int, where 0x80 or more shifted by 24 does not fit.
uint32_t getBig32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Lets the PNG reader read from a string. Only a reference is kept, so the string must outlive the
// stream and stay unchanged while it is read.
class MemoryStream : public eng::InputStream {
public:
    explicit MemoryStream(const std::string& bytes) : m_bytes(bytes), m_position(0) {}
    int32_t read(void* destination, int32_t count) override {
        if (count <= 0) return 0;
        // The position never passes the size, so the subtraction cannot wrap. At the end n is 0,
        // nothing is copied and the caller gets 0.
        const size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - m_position);
        if (n) std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    int32_t size() override { return static_cast<int32_t>(m_bytes.size()); }

private:
    const std::string& m_bytes;
    size_t m_position;
};

// Draws a random 64-bit id. Nothing is checked against existing ids; a clash is merely very
// unlikely.
UserId newUserId() {
    UserId id = 0;
    // 0 is no user; a draw of 0 is drawn again.
    while (id == 0) {
        unsigned char bytes[8];
        // RAND_bytes returns 1 only on success; otherwise the bytes must not be used, so the start
        // fails instead.
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw StartException(__FILE__, __LINE__, "cannot make a user id: the random generator failed");
        id = getLittle(bytes, 8);
    }
    return id;
}

} // namespace

// Decimal digits only, without sign or blanks; 20 is the length of the largest 64-bit value.
// Leading zeros are accepted ("007" is 7), 0 is refused, and id is written only on success.
bool parseUserId(const std::string& text, UserId& id) {
    if (text.empty() || text.size() > 20) return false;
    UserId value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161 a further digit 5
        // just fits, as (UINT64_MAX - 5) / 10 equals value; for a digit 6 the limit is one lower
        // and the text is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (value == 0) return false;
    id = value;
    return true;
}

// Keeps the order of the text. When a user is listed twice the first valid line wins and the later
// one is reported.
std::vector<FriendRecord> parseFriends(const std::string& text, Problems& problems) {
    std::vector<FriendRecord> friends;
    std::set<UserId> seen;
    forEachLine(text, 4, [&](int lineNumber, const std::vector<std::string>& fields) {
        FriendRecord record;
        int relationship = 0;
        int state = 0;
        // The field count must be tested first: the later conditions index fields that a short
        // line does not have.
        if (fields.size() != 4 || !parseUserId(fields[0], record.id) || !parseSmallEnum(fields[1], relationship) ||
            !parseSmallEnum(fields[2], state)) {
            problems.push_back(eng::formatString("line %d: not <user id> <relationship 0-6> <state 0-6> <name>",
                                                 lineNumber));
            return;
        }
        if (fields[3].empty() || fields[3].size() > MAX_NAME_SIZE || hasControlCharacter(fields[3])) {
            problems.push_back(eng::formatString("line %d: a name is 1 to %d bytes without control characters",
                                                 lineNumber, MAX_NAME_SIZE));
            return;
        }
        // Comes after the other checks, so a refused line does not claim the id and a later
        // correct line for the same user still counts.
        if (!seen.insert(record.id).second) {
            problems.push_back(eng::formatString("line %d: user %llu is listed already", lineNumber, record.id));
            return;
        }
        record.relationship = static_cast<Relationship>(relationship);
        record.state = static_cast<PersonaState>(state);
        record.name = fields[3];
        friends.push_back(record);
    });
    return friends;
}

// Writes the lines parseFriends reads. Names are not checked here: one that is empty, too long or
// holds a control character would not be read back.
std::string formatFriends(const std::vector<FriendRecord>& friends) {
    std::string text;
    for (const FriendRecord& record : friends)
        text += eng::formatString("%llu\t%d\t%d\t%s\n", record.id, static_cast<int>(record.relationship),
                                  static_cast<int>(record.state), record.name);
    return text;
}

// The limit is in bytes, not characters. An empty key is refused, while an empty value passes
// isValidPresenceValue and means that the key is not set.
bool isValidPresenceKey(const std::string& key) {
    return !key.empty() && key.size() <= MAX_PRESENCE_KEY_SIZE && !hasControlCharacter(key);
}

bool isValidPresenceValue(const std::string& value) {
    return value.size() <= MAX_PRESENCE_VALUE_SIZE && !hasControlCharacter(value);
}

PresenceTable parsePresence(const std::string& text, Problems& problems) {
    PresenceTable table;
    forEachLine(text, 3, [&](int lineNumber, const std::vector<std::string>& fields) {
        UserId id = 0;
        if (fields.size() != 3 || !parseUserId(fields[0], id) || !isValidPresenceKey(fields[1]) ||
            !isValidPresenceValue(fields[2])) {
            problems.push_back(eng::formatString("line %d: not <user id> <key> <value>", lineNumber));
            return;
        }
        // An empty value is no value, as when it is set.
        if (fields[2].empty()) return;
        // Reached only with a value to store, so a user whose lines all have empty values gets no
        // entry in the table.
        std::map<std::string, std::string>& keys = table[id];
        // A user at the limit can still have an existing key replaced; only a new key is refused.
        // For a repeated key the later line wins, unlike in parseFriends.
        if (keys.size() >= MAX_PRESENCE_KEYS && keys.find(fields[1]) == keys.end()) {
            problems.push_back(eng::formatString("line %d: more than %d keys for user %llu", lineNumber,
                                                 MAX_PRESENCE_KEYS, id));
            return;
        }
        keys[fields[1]] = fields[2];
    });
    return table;
}

// A user without keys leaves no line, so such an entry is not there after reading the text back.
std::string formatPresence(const PresenceTable& table) {
    std::string text;
    for (const auto& user : table)
        for (const auto& entry : user.second)
            text += eng::formatString("%llu\t%s\t%s\n", user.first, entry.first, entry.second);
    return text;
}

// Printable ASCII without blanks. Through the unsigned byte everything from 0x7f up is refused, so
// UTF-8 letters are not allowed here, unlike in a friend's name.
bool isValidAchievementName(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_SIZE) return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// Splits nothing: a tab stays in the single field and makes the name invalid. A repeated name is
// dropped without a problem, since the result is a set.
std::set<std::string> parseAchievements(const std::string& text, Problems& problems) {
    std::set<std::string> names;
    forEachLine(text, 1, [&](int lineNumber, const std::vector<std::string>& fields) {
        if (!isValidAchievementName(fields[0])) {
            problems.push_back(eng::formatString("line %d: not an achievement name", lineNumber));
            return;
        }
        names.insert(fields[0]);
    });
    return names;
}

std::string formatAchievements(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

// Layout: the magic at 0, the receiver at 4, the sender at 12, the channel at 20, then the
// payload. decodeDatagram reads the same offsets, so both must change together. The payload's size
// is not checked here, but decodeDatagram refuses one above MAX_PACKET_SIZE.
std::vector<uint8_t> encodeDatagram(const Datagram& datagram) {
    std::vector<uint8_t> bytes(DATAGRAM_MAGIC, DATAGRAM_MAGIC + sizeof DATAGRAM_MAGIC);
    bytes.reserve(DATAGRAM_HEADER_SIZE + datagram.payload.size());
    putLittle(bytes, datagram.to, 8);
    putLittle(bytes, datagram.from, 8);
    // A negative channel travels as its 32-bit pattern: -1 is sent as ff ff ff ff, and the casts
    // in decodeDatagram turn it back into -1.
    putLittle(bytes, static_cast<uint32_t>(datagram.channel), 4);
    bytes.insert(bytes.end(), datagram.payload.begin(), datagram.payload.end());
    return bytes;
}

bool decodeDatagram(const uint8_t* bytes, size_t size, Datagram& datagram) {
    // The first test keeps the subtraction from wrapping for a short packet. A packet of just the
    // header is valid and has an empty payload; datagram is untouched when false is returned.
    if (size < DATAGRAM_HEADER_SIZE || size - DATAGRAM_HEADER_SIZE > MAX_PACKET_SIZE) return false;
    if (std::memcmp(bytes, DATAGRAM_MAGIC, sizeof DATAGRAM_MAGIC) != 0) return false;
    datagram.to = getLittle(bytes + 4, 8);
    datagram.from = getLittle(bytes + 12, 8);
    datagram.channel = static_cast<int32_t>(static_cast<uint32_t>(getLittle(bytes + 20, 4)));
    datagram.payload.assign(bytes + DATAGRAM_HEADER_SIZE, bytes + size);
    return true;
}

// Brings 1 to 4 channels of 8 or 16 bits to four bytes per pixel. Any other layout gives false,
// and rgba is written only after all checks have passed.
bool toRgba(const eng::Image& image, RgbaImage& rgba) {
    size_t channels = 0;
    switch (image.getDataFormat()) {
    case eng::ImageDataFormat::Luminance: channels = 1; break;
    case eng::ImageDataFormat::LuminanceAlpha: channels = 2; break;
    case eng::ImageDataFormat::RGB: channels = 3; break;
    case eng::ImageDataFormat::RGBA: channels = 4; break;
    default: return false;
    }
    size_t sampleSize = 0;
    switch (image.getDataType()) {
    case eng::ImageDataType::UnsignedByte: sampleSize = 1; break;
    case eng::ImageDataType::UnsignedShort: sampleSize = 2; break;
    default: return false;
    }
    // Checked again on the decoded image, whatever its header said. This also rules out zero or
    // negative sides before they are converted to unsigned sizes.
    if (image.getWidth() < 1 || image.getHeight() < 1 || image.getWidth() > static_cast<int32_t>(MAX_AVATAR_SIDE) ||
        image.getHeight() > static_cast<int32_t>(MAX_AVATAR_SIDE))
        return false;
    const size_t pixelCount = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight());
    const unsigned char* data = image.getData(0);
    // The size must match exactly, which means rows without padding. The loop below relies on it
    // to stay inside the data.
    if (!data || image.getDataSize(0) != pixelCount * channels * sampleSize) return false;

    rgba.width = static_cast<uint32_t>(image.getWidth());
    rgba.height = static_cast<uint32_t>(image.getHeight());
    rgba.pixels.resize(pixelCount * 4);
    for (size_t i = 0; i < pixelCount; ++i) {
        // 16-bit samples are stored most significant byte first: that byte is the 8-bit value.
        const unsigned char* pixel = data + i * channels * sampleSize;
        unsigned char sample[4] = {0, 0, 0, 0};
        // Takes the first byte of each sample: in a 16-bit RGB image a pixel has 6 bytes, and blue
        // comes from byte 4.
        for (size_t c = 0; c < channels; ++c) sample[c] = pixel[c * sampleSize];
        uint8_t* out = &rgba.pixels[i * 4];
        // Grey is repeated in red, green and blue; an image without an alpha channel becomes fully
        // opaque (255).
        if (channels <= 2) {
            out[0] = out[1] = out[2] = sample[0];
            out[3] = channels == 2 ? sample[1] : 255;
        } else {
            out[0] = sample[0];
            out[1] = sample[1];
            out[2] = sample[2];
            out[3] = channels == 4 ? sample[3] : 255;
        }
    }
    return true;
}

bool decodeAvatar(const std::string& bytes, RgbaImage& rgba, std::string& problem) {
    // The sides are checked in the header before the decoder allocates rows for them:
    // signature (8), chunk length (4), "IHDR" (4), width (4), height (4), big-endian.
    const uint8_t* header = reinterpret_cast<const uint8_t*>(bytes.data());
    // 24 bytes reach just to the end of the height, so the size must be tested before the header
    // is touched. The signature itself is not compared here; that is left to the PNG reader.
    if (bytes.size() < 24 || std::memcmp(header + 12, "IHDR", 4) != 0) {
        problem = "not a PNG image";
        return false;
    }
    const uint32_t width = getBig32(header + 16);
    const uint32_t height = getBig32(header + 20);
    // Only the upper limit is tested here; a side of 0 that gets past the reader is refused by
    // toRgba.
    if (width > MAX_AVATAR_SIDE || height > MAX_AVATAR_SIDE) {
        problem = eng::formatString("larger than %d × %d", MAX_AVATAR_SIDE, MAX_AVATAR_SIDE);
        return false;
    }
    eng::Handle<eng::RawImage> image;
    try {
        // The stream reads `bytes` in place, which works because the string lives until this
        // function returns.
        image = eng::ImageUtils::readPNG(eng::Handle<eng::InputStream>(new MemoryStream(bytes)), false);
    } catch (const eng::Exception& e) {
        problem = e.message();
        return false;
    }
    if (!image) {
        problem = "not a PNG image";
        return false;
    }
    if (!toRgba(*image, rgba)) {
        problem = "an image layout without an RGBA form";
        return false;
    }
    return true;
}

// False has two meanings: a missing file adds no problem, while one that is too large, unreadable
// or not decodable adds a line with its path.
bool readAvatar(const std::string& path, RgbaImage& rgba, Problems& problems) {
    std::string bytes;
    std::string problem;
    try {
        struct stat info;
        // When stat fails, the size is unknown and readFile decides between a missing and an
        // unreadable file.
        if (::stat(path.c_str(), &info) == 0 && info.st_size > static_cast<off_t>(MAX_AVATAR_FILE_SIZE)) {
            problem = eng::formatString("larger than %d bytes", MAX_AVATAR_FILE_SIZE);
        } else if (!readFile(path, bytes)) {
            return false;
        }
    } catch (const eng::Exception& e) {
        problem = e.message();
    }
    // The empty problem is tested first: after a refusal `bytes` was never filled, and decoding it
    // would replace the real reason with "not a PNG image".
    if (problem.empty() && decodeAvatar(bytes, rgba, problem)) return true;
    problems.push_back(eng::formatString("%s: %s", path, problem));
    return false;
}


// Two lowercase digits per byte, the high half first (0x3f gives "3f"), and a line break after
// each hash. ticketHashListed depends on this exact form, as every line must have the same length.
std::string formatTicketHashes(const std::vector<TicketHash>& hashes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const TicketHash& hash : hashes) {
        for (uint8_t b : hash) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        text += '\n';
    }
    return text;
}

// The text must be well formed throughout: a wrong length, a misplaced line break or an uppercase
// digit gives false, even when another line holds the hash. An empty text lists nothing.
bool ticketHashListed(const std::string& text, const TicketHash& hash) {
    const size_t lineSize = 2 * TICKET_SIZE + 1;
    if (text.size() > MAX_TICKET_FILE || text.size() % lineSize != 0) return false;
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Set instead of returning at once, so the lines after a match are still checked and the work
    // does not depend on where the match is. CRYPTO_memcmp likewise takes the same time wherever
    // two hashes differ.
    bool listed = false;
    TicketHash stored;
    for (size_t line = 0; line + lineSize <= text.size(); line += lineSize) {
        if (text[line + 2 * TICKET_SIZE] != '\n') return false;
        for (size_t i = 0; i < TICKET_SIZE; ++i) {
            const int high = hexValue(text[line + 2 * i]);
            const int low = hexValue(text[line + 2 * i + 1]);
            if (high < 0 || low < 0) return false;
            stored[i] = static_cast<uint8_t>(high << 4 | low);
        }
        if (CRYPTO_memcmp(stored.data(), hash.data(), TICKET_SIZE) == 0) listed = true;
    }
    return listed;
}

// A missing file is an ordinary answer, false; a file that exists but cannot be read throws.
// contents changes only once the whole file has been read.
bool readFile(const std::string& path, std::string& contents) {
    if (!eng::fileExists(path)) return false;
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in) {
        // Saved first, because building the message may itself change errno.
        const int error = errno;
        throw eng::IOException(__FILE__, __LINE__, eng::formatString("cannot read %s: %s", path, systemError(error)),
                               error);
    }
    std::ostringstream bytes;
    // An empty file inserts nothing, which sets the fail bit of `bytes` but not the bad bit of
    // `in`, so it is read as an empty string and is no error.
    bytes << in.rdbuf();
    if (in.bad())
        throw eng::IOException(__FILE__, __LINE__, eng::formatString("cannot read %s", path));
    contents = bytes.str();
    return true;
}

void writeFileAtomically(const std::string& path, const std::string& contents) {
    const int error = eng::replaceFileContents(path, contents.data(), contents.size());
    if (error != 0)
        throw eng::IOException(__FILE__, __LINE__, eng::formatString("cannot write %s: %s", path, systemError(error)),
                               error);
}

namespace {

// A line of the properties file as a message quotes it: one line, control bytes as '?', at most
// 64 bytes.
std::string quotedLine(const std::string& line) {
    const size_t most = 64;
    std::string out;
    for (size_t i = 0; i < line.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    // The dots come on top of the 64 bytes, so a 70-byte line is quoted with 67.
    if (line.size() > most) out += "...";
    return out;
}

// Tells where a key ends: the id's key followed by one of these characters is part of a longer,
// different key, while '=', ':' or a blank ends it.
bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The lines of the properties file that are meant for the id: after any blanks, the key and then
// anything but a further character of a key ("platform.userId 95250" lost its '=').
struct IdLines {
    std::vector<std::pair<size_t, size_t> > spans; // [start, end) of each line, its line break included
    int firstNumber = 0;
    std::string firstText;
};

// Works on the raw text, because loadIdentity has to quote and cut out lines that the properties
// parser may not see as the id at all. A commented-out line starts with '#' and does not match.
IdLines findIdLines(const std::string& text) {
    IdLines found;
    const std::string key = USER_ID_KEY;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The end includes the line break, so cutting a span removes the whole line and leaves no
        // empty one behind.
        end = end == std::string::npos ? text.size() : end + 1;
        ++number;
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, key.size(), key) == 0 &&
            (first + key.size() == line.size() || !isKeyCharacter(line[first + key.size()]))) {
            if (found.spans.empty()) {
                found.firstNumber = number;
                found.firstText = quotedLine(line);
            }
            // The spans are in ascending order and do not overlap; loadIdentity relies on that
            // when it copies the text between them.
            found.spans.push_back(std::make_pair(start, end));
        }
        start = end;
    }
    return found;
}

// Names at most five ids, to keep the message short when a folder holds the records of many
// players.
std::string listedIds(const std::vector<UserId>& ids) {
    const size_t most = 5;
    std::string out;
    for (size_t i = 0; i < ids.size() && i < most; ++i) out += eng::formatString(i ? ", %llu" : "%llu", ids[i]);
    if (ids.size() > most) out += ", ...";
    return out;
}

} // namespace

// Collects the ids from file names made of 'a' or 'p', then 's', then the id: "as95250" and
// "ps95250" together give 95250 once. The result is ascending. A missing folder means no players.
std::vector<UserId> recordedUsers(const std::string& folder) {
    std::set<UserId> ids;
    if (!eng::directoryExists(folder)) return std::vector<UserId>();
    for (const std::string& entry : eng::listDirectory(folder)) {
        const size_t slash = entry.rfind('/');
        const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
        // The length is tested before the characters are indexed. A leading zero is refused here
        // because parseUserId would accept it, and "as095250" would then pass for user 95250.
        if (name.size() < 3 || (name[0] != 'a' && name[0] != 'p') || name[1] != 's' || name[2] == '0') continue;
        UserId id = 0;
        // The whole rest of the name must be digits, so "ps95250.tmp" does not count as a record.
        if (!parseUserId(name.substr(2), id)) continue;
        struct stat info;
        if (::stat(entry.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        ids.insert(id);
    }
    return std::vector<UserId>(ids.begin(), ids.end());
}

// A usable stored id is taken as it is. Otherwise the records decide: one recorded player is taken
// back, several stop the start, and with none a new id is made only if the file has no id line. A
// missing persona name gets the default. Whatever was chosen is written to the file before the
// identity is returned.
Identity loadIdentity(const std::string& path, const std::string& recordsFolder) {
    std::string text;
    Ice::PropertiesPtr properties = Ice::createProperties();
    try {
        // A line that is no key=value is named in the log by the settings reader, not here.
        const QuietIceProcessLogger quiet;
        // The file is read in two forms: the raw text for quoting and rewriting lines, the
        // properties for the values. A missing file leaves both empty and is handled like a file
        // without either key.
        if (readFile(path, text)) properties->load(path);
    } catch (const std::exception& e) {
        throw StartException(__FILE__, __LINE__, eng::formatString("cannot read %s: %s", path, e.what()));
    }

    Identity identity;
    std::string appended;
    const std::string storedId = properties->getProperty(USER_ID_KEY);
    const IdLines idLines = findIdLines(text);
    // getProperty gives an empty string for a key that is not set, so an absent id and an unusable
    // one both end up here.
    if (storedId.empty() || !parseUserId(storedId, identity.userId)) {
        identity.userId = 0;
        // Which player this is cannot be read from the file: the records on disk may say.
        std::vector<UserId> recorded;
        std::string unreadable;
        // An empty folder name skips the search and counts as no records.
        if (!recordsFolder.empty()) {
            try {
                recorded = recordedUsers(recordsFolder);
            } catch (const eng::Exception& e) {
                unreadable = e.message();
            }
        }
        // Separates a line that is there but unusable from one that is absent; only the absent one
        // may lead to a new id below.
        const bool damaged = !idLines.spans.empty();
        const std::string damage =
            damaged ? eng::formatString("%s in %s is damaged (line %d: \"%s\")", USER_ID_KEY, path,
                                        idLines.firstNumber, idLines.firstText)
                    : eng::formatString("%s has no %s line", path, USER_ID_KEY);
        // Without this stop a failed search would look like a folder without records, and a player
        // who has some could be given a new id.
        if (!unreadable.empty()) {
            throw StartException(__FILE__, __LINE__,
                                 eng::formatString("%s, and the player records that would tell which player this is "
                                                   "cannot be read: %s",
                                                   damage, unreadable));
        }
        if (recorded.size() == 1) {
            identity.userId = recorded[0];
            // Besides being the message for the caller, a non-empty recovery tells the rewriting
            // below to cut the old id lines.
            identity.recovery = eng::formatString("%s; user %llu, the one player with records in %s, is taken back",
                                                  damage, identity.userId, recordsFolder);
        } else if (!recorded.empty()) {
            throw StartException(__FILE__, __LINE__,
                                 eng::formatString("%s, and %s holds the records of %d players (%s): write the id of "
                                                   "this player there as %s=<digits>",
                                                   damage, recordsFolder, recorded.size(), listedIds(recorded),
                                                   USER_ID_KEY));
        } else if (damaged) {
            // Nothing on disk names the player, but the id may be known elsewhere (online): a
            // new one is made only when the player removes the line.
            throw StartException(__FILE__, __LINE__,
                                 eng::formatString("%s, and no player records name the player: write the player's id "
                                                   "there as %s=<digits>, or remove the line to start as a new "
                                                   "player",
                                                   damage, USER_ID_KEY));
        } else {
            identity.userId = newUserId();
        }
        appended += eng::formatString("%s=%llu\n", USER_ID_KEY, identity.userId);
    }
    identity.personaName = properties->getProperty(PERSONA_NAME_KEY);
    if (identity.personaName.empty()) {
        identity.personaName = DEFAULT_PERSONA_NAME;
        appended += eng::formatString("%s=%s\n", PERSONA_NAME_KEY, identity.personaName);
    }
    // Both values were in the file, so it is not written at all.
    if (appended.empty()) return identity;

    // The damaged id lines go; the new lines are added at the end, so that every line of the
    // client's configuration stays as it is.
    std::string kept;
    // Without a recovery there is no damaged line to cut: either the stored id was usable or the
    // file had no id line, as the remaining case has thrown above.
    if (identity.recovery.empty()) {
        kept = text;
    } else {
        // Copies the text between the spans. With a span of [4, 9) it keeps bytes 0 to 3 and goes
        // on at byte 9. When the id line was merely absent there are no spans and the whole text
        // is kept.
        size_t from = 0;
        for (const auto& span : idLines.spans) {
            kept.append(text, from, span.first - from);
            from = span.second;
        }
        kept.append(text, from, std::string::npos);
    }
    // A last line without a break would otherwise run together with the first appended key.
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    try {
        // A failed write stops the start: a new id that was not stored would be a different one at
        // the next start.
        writeFileAtomically(path, kept + appended);
    } catch (const eng::Exception& e) {
        throw StartException(__FILE__, __LINE__, e.message());
    }
    return identity;
}

} // namespace files
} // namespace Platform
