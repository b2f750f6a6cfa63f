// The platform service's readers of outside bytes: user ids, its text files, peer datagrams,
// avatar images; and its atomic write.
#include "platform/PlatformFiles.h"

#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <filesystem>

namespace platformfilestest {

namespace files = Platform::files;

// An id is 1 to 20 decimal digits with a value from 1 to 2^64 - 1. Leading zeros count as digits:
// 7 written with 20 digits passes, with 21 it is refused although the value is the same. Signs,
// blanks and trailing letters are refused rather than skipped.
TEST(PlatformFiles, UserIds) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t id;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"00000000000000000007", true, 7},
        {"18446744073709551616", false, 0},
        {"000000000000000000007", false, 0}, // 21 digits
        {"0", false, 0},
        {"", false, 0},
        {"12ab", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is the expected id of no row, so a refusal can be seen to leave the caller's variable
        // untouched.
        Platform::UserId id = 99;
        EXPECT_EQ(c.valid, files::parseUserId(c.text, id));
        EXPECT_EQ(c.valid ? c.id : 99u, id);
    }
}

TEST(PlatformFiles, FriendsAndPresenceSkipWhatIsMalformed) {
    files::Problems problems;
    const std::vector<files::FriendRecord> friends = files::parseFriends(
        "11\t3\t1\tAnna\n"
        "12\t7\t1\tBad relationship\n"
        "13\t3\t1\t\n"
        "14\t3\t1\tTab\tin name\n"
        "11\t3\t0\tAnna again\n"
        "0\t3\t1\tNobody\n"
        "15\t3\t6\tEd\r\n"
        "\n# comment\n",
        problems);
    ASSERT_EQ(2u, friends.size());
    EXPECT_EQ("Anna", friends[0].name);
    EXPECT_EQ(15u, friends[1].id);
    EXPECT_EQ(Platform::PersonaState::LookingToPlay, friends[1].state);
    EXPECT_EQ("Ed", friends[1].name);
    ASSERT_EQ(5u, problems.size());
    // Problems keep the order of the lines, and lines are counted from 1.
    EXPECT_EQ(0u, problems[0].find("line 2:"));
    // What the formatter writes reads back the same.
    files::Problems none;
    const std::vector<files::FriendRecord> again = files::parseFriends(files::formatFriends(friends), none);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ("Ed", again[1].name);

    problems.clear();
    files::PresenceTable presence;
    presence[7]["status"] = "In lobby for the forest";
    presence[7]["level"] = "forest";
    // Three rows are added to the good ones, but only two are problems: the empty key and the id
    // "x". The row with an empty value is left out silently, so the table still equals what was
    // written.
    const files::PresenceTable read =
        files::parsePresence(files::formatPresence(presence) + "7\tconnect\t\n8\t\tvalue\nx\tkey\tvalue\n", problems);
    EXPECT_EQ(presence, read);
    EXPECT_EQ(2u, problems.size());
}

TEST(PlatformFiles, DatagramsRoundTripAndRefuseWhatIsNotOne) {
    files::Datagram datagram;
    // Each byte of the id differs, so a wrong byte order would show in the encoded header.
    datagram.to = 0x0102030405060708ull;
    datagram.from = 42;
    datagram.channel = -1;
    datagram.payload = {9, 8, 7};
    const std::vector<uint8_t> bytes = files::encodeDatagram(datagram);
    ASSERT_EQ(files::DATAGRAM_HEADER_SIZE + 3, bytes.size());
    // The header opens with the four magic bytes and then the receiver's id, lowest byte first.
    EXPECT_EQ((std::vector<uint8_t>{'T', 'Q', 'P', '1', 8, 7, 6, 5, 4, 3, 2, 1}),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    files::Datagram decoded;
    ASSERT_TRUE(files::decodeDatagram(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(datagram.to, decoded.to);
    EXPECT_EQ(datagram.from, decoded.from);
    EXPECT_EQ(-1, decoded.channel);
    EXPECT_EQ(datagram.payload, decoded.payload);

    // One byte short of a header, the smallest cut that has to be refused.
    EXPECT_FALSE(files::decodeDatagram(bytes.data(), files::DATAGRAM_HEADER_SIZE - 1, decoded));
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[3] = '2';
    EXPECT_FALSE(files::decodeDatagram(wrongMagic.data(), wrongMagic.size(), decoded));
    std::vector<uint8_t> tooLong = bytes;
    // The header stays intact and the payload is one byte over the limit, so size alone decides.
    tooLong.resize(files::DATAGRAM_HEADER_SIZE + Platform::MAX_PACKET_SIZE + 1);
    EXPECT_FALSE(files::decodeDatagram(tooLong.data(), tooLong.size(), decoded));
}

TEST(PlatformFiles, AvatarsOfEveryLayoutBecomeRgba) {
    struct Case {
        const char* what;
        int colourType;
        int bitDepth;
        std::vector<unsigned char> pixel;
        std::vector<uint8_t> rgba;
    };
    // Grey is copied into all three colours, a missing alpha becomes 255, and 16-bit samples keep
    // their high byte: 1,2 3,4 5,6 gives 1, 3, 5.
    const Case cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {90}, {90, 90, 90, 255}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 10}, {90, 90, 90, 10}},
        {"RGB at 16 bits", PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 255}},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> png = testsupport::encodePng(1, 1, c.colourType, c.bitDepth, c.pixel);
        files::RgbaImage image;
        std::string problem;
        ASSERT_TRUE(files::decodeAvatar(std::string(png.begin(), png.end()), image, problem)) << problem;
        EXPECT_EQ(1u, image.width);
        EXPECT_EQ(c.rgba, image.pixels);
    }

    // Too large a side is refused from the header, before any row is decoded.
    const std::vector<unsigned char> large =
        testsupport::encodePng(257, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<unsigned char>(257));
    files::RgbaImage image;
    std::string problem;
    EXPECT_FALSE(files::decodeAvatar(std::string(large.begin(), large.end()), image, problem));
    EXPECT_EQ("larger than 256 × 256", problem);
    // Half of the eight-byte PNG signature: input that ends too early has to come back as false.
    EXPECT_FALSE(files::decodeAvatar("\x89PNG", image, problem));
}

TEST(PlatformFiles, AFailedWriteLeavesWhatWasThereAndNoTemporaryFile) {
    testsupport::TempDir dir;
    const std::string path = dir.write("tqv.properties", "old\n");
    files::writeFileAtomically(path, "new\n");
    EXPECT_EQ("new\n", dir.read("tqv.properties"));

    // A folder in the file's place cannot be renamed over, whatever the process's rights.
    dir.write("taken/inside", "kept\n");
    // The failure is reported by an exception, and the folder and its contents have to survive it.
    EXPECT_THROW(files::writeFileAtomically(dir.file("taken"), "lost\n"), eng::IOException);
    EXPECT_EQ("kept\n", dir.read("taken/inside"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // The iterator gives names in no fixed order. Comparing the whole sorted list is what shows
    // that neither the write that worked nor the one that failed left a temporary file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"taken", "tqv.properties"}), names);
}

} // namespace platformfilestest
