/*
 * Turns user ids into record file names and converts records to and from the scrambled bytes of
 * their files. recordFileName builds a name only from an id that isValidUserId accepts, while
 * isSafeRecordName judges a name that already exists. The decode functions unscramble the bytes
 * and hand the text to the record's constructor; encodeRecord does the scrambling for the way
 * back, so both directions need the same key.
 */
#include "database/RecordFile.h"

#include "database/Account.h"
#include "database/Player.h"

#include <eng/Exception>
#include <eng/File>

namespace Database {

namespace {

const size_t MAX_USER_ID_DIGITS = 20;

std::string lowerCase(const std::string& text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace

bool isValidUserId(const std::string& userId) {
    std::string id = lowerCase(userId);
    // The two extra characters are the "s:" prefix, so lengths 3 to 22 pass. Testing the length
    // first also makes the reads of id[0] and id[1] valid.
    if (id.size() < 3 || id.size() > 2 + MAX_USER_ID_DIGITS) return false;
    if (id[0] != 's' || id[1] != ':') return false;
    for (size_t i = 2; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}

std::string recordFileName(char kind, const std::string& userId) {
    if (!isValidUserId(userId)) {
        // Quote the id only when it cannot carry anything odd into a log line.
        bool quotable = userId.size() <= 40;
        for (char c : userId)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) quotable = false;
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            quotable ? "invalid user id `" + userId + "'" : "invalid user id");
    }
    std::string name(1, kind);
    std::string id = lowerCase(userId);
    for (char c : id)
        if (c != ':') name += c;
    return name;
}

bool isSafeRecordName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return eng::isSafeRelativePath(name);
}

eng::Handle<Player> decodePlayerRecord(const std::vector<uint8_t>& bytes, const std::string& key) {
    return new Player(unscrambleText(bytes, key));
}

eng::Handle<Account> decodeAccountRecord(const std::vector<uint8_t>& bytes, const std::string& key) {
    return new Account(unscrambleText(bytes, key));
}

std::vector<uint8_t> encodeRecord(const std::string& text, const std::string& key) {
    std::vector<uint8_t> bytes;
    scrambleText(text, bytes, key);
    return bytes;
}

} // namespace Database
