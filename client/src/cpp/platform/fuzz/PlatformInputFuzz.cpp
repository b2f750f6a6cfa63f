// The platform service's readers of outside bytes: peer datagrams (from any local process), the
// friends, presence and achievements files and the stored user id (from the player's folder),
// and avatar images. The first byte chooses the reader:
//   0 datagram  1 friends  2 presence  3 achievements  4 user id  5 avatar PNG
// Besides memory faults, a finding is a datagram that does not encode back to its own bytes, a
// record that breaks the reader's own rules or does not survive its writer, a user id that is
// not the number its digits say, or an avatar whose pixels do not match its sides.
#include "FuzzSupport.h"

#include "platform/PlatformFiles.h"

#include <cstring>

namespace {

namespace files = Platform::files;

void checkDatagram(const std::string& bytes) {
    files::Datagram datagram;
    if (!files::decodeDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), datagram)) return;
    const std::vector<uint8_t> again = files::encodeDatagram(datagram);
    if (again.size() != bytes.size() || std::memcmp(again.data(), bytes.data(), bytes.size()) != 0)
        fuzzsupport::fail("a datagram does not encode back to its bytes");
}

bool hasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

void checkFriends(const std::string& text) {
    files::Problems problems;
    const std::vector<files::FriendRecord> friends = files::parseFriends(text, problems);
    for (const files::FriendRecord& record : friends)
        if (record.id == 0 || record.name.empty() || record.name.size() > files::MAX_NAME_SIZE ||
            hasControl(record.name) || static_cast<int>(record.relationship) > 6 ||
            static_cast<int>(record.state) > 6)
            fuzzsupport::fail("a friend record breaks the reader's rules");
    files::Problems none;
    const std::vector<files::FriendRecord> again = files::parseFriends(files::formatFriends(friends), none);
    if (!none.empty() || again.size() != friends.size())
        fuzzsupport::fail("friends do not survive their writer");
    for (size_t i = 0; i < friends.size(); ++i)
        if (again[i].id != friends[i].id || again[i].name != friends[i].name ||
            again[i].relationship != friends[i].relationship || again[i].state != friends[i].state)
            fuzzsupport::fail("a friend changes through the writer");
}

void checkPresence(const std::string& text) {
    files::Problems problems;
    const files::PresenceTable table = files::parsePresence(text, problems);
    for (const auto& user : table) {
        if (user.first == 0 || user.second.empty() || user.second.size() > files::MAX_PRESENCE_KEYS)
            fuzzsupport::fail("a presence entry breaks the reader's rules");
        for (const auto& entry : user.second)
            if (!files::isValidPresenceKey(entry.first) || entry.second.empty() ||
                !files::isValidPresenceValue(entry.second))
                fuzzsupport::fail("a presence value breaks the reader's rules");
    }
    files::Problems none;
    if (files::parsePresence(files::formatPresence(table), none) != table || !none.empty())
        fuzzsupport::fail("presence does not survive its writer");
}

void checkAchievements(const std::string& text) {
    files::Problems problems;
    const std::set<std::string> names = files::parseAchievements(text, problems);
    for (const std::string& name : names)
        if (!files::isValidAchievementName(name)) fuzzsupport::fail("an achievement name breaks the reader's rules");
    files::Problems none;
    if (files::parseAchievements(files::formatAchievements(names), none) != names || !none.empty())
        fuzzsupport::fail("achievements do not survive their writer");
}

void checkUserId(const std::string& text) {
    Platform::UserId id = 0;
    if (!files::parseUserId(text, id)) return;
    std::string digits = text.substr(text.find_first_not_of('0'));
    if (id == 0 || std::to_string(id) != digits) fuzzsupport::fail("a user id is not the number of its digits");
}

void checkAvatar(const std::string& bytes) {
    files::RgbaImage image;
    std::string problem;
    if (!files::decodeAvatar(bytes, image, problem)) return;
    if (image.width < 1 || image.height < 1 || image.width > files::MAX_AVATAR_SIDE ||
        image.height > files::MAX_AVATAR_SIDE ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        fuzzsupport::fail("avatar pixels do not match its sides");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InputReader input(data, size);
    const uint8_t selector = input.byte();
    const std::string rest = input.rest();
    switch (selector % 6) {
    case 0: checkDatagram(rest); break;
    case 1: checkFriends(rest); break;
    case 2: checkPresence(rest); break;
    case 3: checkAchievements(rest); break;
    case 4: checkUserId(rest); break;
    default: checkAvatar(rest); break;
    }
    return 0;
}
