// Makes the seed inputs of the platform_input fuzz target at build time, with the platform
// service's own writers (and the tests' PNG builder for avatars):
//
//   thq_platform_fuzz_seeds platform-input <out>
//   thq_platform_fuzz_seeds ticket-hashes <out>
//
// Each platform-input seed is one selector byte (PlatformInputFuzz.cpp) followed by the bytes of
// that kind; each ticket-hashes seed is a ticket folder's file as the service writes it.
#include "platform/PlatformFiles.h"

#include <support/PngSupport.h>

#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace files = Platform::files;

bool write(const std::string& out, const std::string& name, char selector, const std::string& bytes) {
    std::ofstream file((out + "/" + name).c_str(), std::ios::binary);
    file << selector << bytes;
    return static_cast<bool>(file);
}

std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int ticketHashes(const std::string& out) {
    bool ok = true;
    std::vector<files::TicketHash> hashes;
    for (int n = 1; n <= 3; ++n) {
        files::TicketHash hash;
        for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(n * 37 + i * 11);
        hashes.push_back(hash);
        std::ofstream file((out + "/tickets-" + std::to_string(n)).c_str(), std::ios::binary);
        file << files::formatTicketHashes(hashes);
        ok &= static_cast<bool>(file);
    }
    // The target asks for the hash of the input's first 32 bytes: a hash of all '3' bytes is
    // spelled "33...", so a file that lists it first is asked for a hash it holds.
    files::TicketHash threes;
    threes.fill('3');
    hashes.insert(hashes.begin(), threes);
    std::ofstream file((out + "/tickets-listed").c_str(), std::ios::binary);
    file << files::formatTicketHashes(hashes);
    ok &= static_cast<bool>(file);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "ticket-hashes") return ticketHashes(argv[2]);
    if (argc != 3 || std::string(argv[1]) != "platform-input") {
        std::fprintf(stderr, "usage: thq_platform_fuzz_seeds platform-input|ticket-hashes <out>\n");
        return 2;
    }
    const std::string out = argv[2];
    bool ok = true;

    files::Datagram datagram;
    datagram.to = 1234567890123ull;
    datagram.from = 42;
    ok &= write(out, "datagram-empty", 0, text(files::encodeDatagram(datagram)));
    // A voice packet as the voice chat sends it: type 0, length, the samples.
    datagram.payload = {0, 0, 0, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    ok &= write(out, "datagram-voice", 0, text(files::encodeDatagram(datagram)));
    datagram.channel = -3;
    datagram.payload.assign(Platform::MAX_PACKET_SIZE, 0x5a);
    ok &= write(out, "datagram-largest", 0, text(files::encodeDatagram(datagram)));

    std::vector<files::FriendRecord> friends(3);
    friends[0].id = 11;
    friends[0].relationship = Platform::Relationship::Friend;
    friends[0].state = Platform::PersonaState::Online;
    friends[0].name = "Anna";
    friends[1].id = 18446744073709551615ull;
    friends[1].relationship = Platform::Relationship::Blocked;
    friends[1].name = "Ben the Bold";
    friends[2].id = 13;
    friends[2].relationship = Platform::Relationship::IgnoredFriend;
    friends[2].state = Platform::PersonaState::LookingToPlay;
    friends[2].name = "C\xc3\xa9line";
    ok &= write(out, "friends", 1, "# id\trelationship\tstate\tname\n" + files::formatFriends(friends));

    files::PresenceTable presence;
    presence[11]["status"] = "In lobby for forest";
    presence[11]["location"] = "lobby";
    presence[11]["level"] = "forest";
    presence[13]["connect"] = "-join=13";
    ok &= write(out, "presence", 2, files::formatPresence(presence));

    ok &= write(out, "achievements", 3, files::formatAchievements({"achievement.first", "achievement.boss.01"}));
    ok &= write(out, "user-id", 4, "18446744073709551615");

    ok &= write(out, "avatar-rgba", 5, text(testsupport::rgbaPng({"#B.", "RGw", " .#"})));
    ok &= write(out, "avatar-grey16", 5,
                text(testsupport::encodePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {1, 2, 3, 4})));
    return ok ? 0 : 1;
}
