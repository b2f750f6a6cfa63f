// The content packer: what goes into the server's archive, in which form and
// order, that the same sources give the same bytes, and the faults it refuses.
#include <assetc/AssetWriter.h>

#include <eng/IOWriter>

#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>

namespace contentpacktest {

namespace {

// The tests expect a model's description as the bare bytes of encodeAsset, but elevation data and
// animations in the form writeAssetContainer gives. Each expected text therefore has to go through
// the helper that matches its folder.
const char* const CRATE = R"({"type": "Node", "name": "crate"})";
const char* const ELEVATION = R"({"type": "ElevationData", "heights": [1, 2], "originX": 0, "maxZ": 0})";

// Runs the tool; its exit code, with its error output in `errors`.
int pack(const testsupport::TempDir& dir, const std::string& source, const std::string& archive,
         std::string* errors = nullptr) {
    // The source stands between single quotes, and some tests close that quote inside `source` to
    // add arguments: "a' 'b" reaches the tool as the two folders a and b. Changing the quoting
    // here breaks those tests.
    const std::string command =
        std::string(CONTENTPACK_PATH) + " '" + source + "' '" + archive + "' 2>'" + dir.file("errors") + "'";
    const int status = std::system(command.c_str());
    // Each run truncates the errors file, so it is read before another run can replace it,
    // whatever the exit code was.
    if (errors) *errors = dir.read("errors");
    // A tool ended by a signal has no exit code; -1 then differs from the 0, 1 and 2 that the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string payloadText(const char* json) {
    const std::vector<unsigned char> bytes = eng::encodeAsset(assetc::assetFromJsonText(json));
    return std::string(bytes.begin(), bytes.end());
}

std::string containerText(const char* json) {
    const std::vector<unsigned char> bytes = eng::writeAssetContainer(assetc::assetFromJsonText(json));
    return std::string(bytes.begin(), bytes.end());
}

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string,
// so two missing files would compare equal; callers first check that the pack succeeded or that
// the text is not empty.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GoogleTest builds a new fixture for every test, so each one starts with its own folder. Archives
// are written beside "content", not inside it, and so never become sources themselves.
class ContentPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Of the eleven files written here, eight belong in the archive. The README at the top,
        // the hidden file and the file in a hidden folder must stay out.
        dir.write("content/README.md", "not packed");
        dir.write("content/scripts/ai/brain.lua", "return 'brain'");
        dir.write("content/scripts/level/a.lua", "return 'a'");
        dir.write("content/scripts/.hidden.lua.swp", "not packed");
        dir.write("content/scripts/.git/x", "not packed");
        dir.write("content/sgo/character.knight", "knight = {}");
        // The suffix ".json" alone does not make a file a description: under "sgo" it keeps both
        // its name and its text.
        dir.write("content/sgo/notes.json", "{\"kept\": \"as it is\"}");
        dir.write("content/model/crate.json", CRATE);
        dir.write("content/pathfinding_preprocess/level.a.afe.json", ELEVATION);
        // The explicit length is needed because the literal holds a zero byte: without it the
        // string would end after four of its six bytes. The bytes are no complete picture, so this
        // also shows that a ready-made ".ppp" is packed unread.
        dir.write("content/pathfinding_preprocess/level.a.ppp", std::string("\x89PNG\0\1", 6));
        dir.write("content/server_level/level.a", "<level/>");
    }

    testsupport::TempDir dir;
};

TEST_F(ContentPackTest, PacksEachFolderWithDescriptionsDecoded) {
    ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("00000000")));
    const std::vector<testsupport::ZipEntryContent> entries = testsupport::readZip(dir.file("00000000"));

    // The entries are compared by index, so this list also fixes the order: sorted by packed name,
    // not by order of creation. Decoded descriptions lose their ".json", as "model/crate.json"
    // becomes "model/crate".
    const std::vector<std::pair<std::string, std::string> > expected = {
        {"model/crate", payloadText(CRATE)},
        {"pathfinding_preprocess/level.a.afe", containerText(ELEVATION)},
        {"pathfinding_preprocess/level.a.ppp", std::string("\x89PNG\0\1", 6)},
        {"scripts/ai/brain.lua", "return 'brain'"},
        {"scripts/level/a.lua", "return 'a'"},
        {"server_level/level.a", "<level/>"},
        {"sgo/character.knight", "knight = {}"},
        {"sgo/notes.json", "{\"kept\": \"as it is\"}"}};
    // This has to be fatal, since the loop indexes `entries` by the length of `expected`.
    ASSERT_EQ(expected.size(), entries.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(expected[i].first, entries[i].name);
        EXPECT_EQ(expected[i].second, entries[i].data);
        // Method 8 is deflate in the ZIP format; even the shortest entries are expected to use it.
        EXPECT_EQ(8, entries[i].method);
        EXPECT_EQ(entries[0].mtime, entries[i].mtime);
    }
}

// The pixels of an 8-bit RGBA PNG, row by row; empty when it is no such PNG.
std::vector<unsigned char> rgbaPixels(const std::string& png, unsigned& width, unsigned& height) {
    png_image image = {};
    // libpng's simplified reader requires the version to be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    width = image.width;
    height = image.height;
    // The file's own format is noted before the next line overwrites it with the format wanted for
    // the output. Otherwise libpng would convert, say, a grey picture to RGBA and the difference
    // would go unseen.
    const bool rgba = image.format == PNG_FORMAT_RGBA;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // The read comes first in the condition so that libpng finishes with the image even when its
    // format is then rejected. A row stride of 0 means tightly packed rows, which the caller's
    // index arithmetic relies on.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) || !rgba) return {};
    return pixels;
}

TEST_F(ContentPackTest, ObstructionMapsBecomeImagesOfTwoByTwoPixelsACell) {
    // Three cells by two lines must give 6 by 4 pixels. The first line ends in CR LF and the
    // second in LF alone, so a carriage return counted as a cell would make the picture wider.
    dir.write("content/pathfinding_preprocess/level.b.ppp.txt", "#.c\r\n...\n");
    ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("00000000")));
    std::string png;
    for (const testsupport::ZipEntryContent& entry : testsupport::readZip(dir.file("00000000")))
        if (entry.name == "pathfinding_preprocess/level.b.ppp") png = entry.data;
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> pixels = rgbaPixels(png, width, height);
    ASSERT_EQ(6u, width);
    ASSERT_EQ(4u, height);
    const unsigned char black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255}, blue[4] = {0, 0, 255, 255};
    // '#' is black, '.' white and 'c' blue. Halving the pixel's coordinates finds its cell: pixel
    // (5, 1) falls in cells[0][2], the blue one, and its bytes start at (1 * 6 + 5) * 4 = 44.
    const unsigned char* const cells[2][3] = {{black, white, blue}, {white, white, white}};
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* expected = cells[y / 2][x / 2];
            EXPECT_TRUE(std::equal(expected, expected + 4, &pixels[(y * width + x) * 4])) << x << "," << y;
        }
    }

    const struct {
        const char* map;
        const char* fault;
    } refused[] = {{"..\n.\n", "line 2 of the obstruction map has 1 cells, not 2"},
                   {".x\n", "`x' is no cell"},
                   {"\n", "at least one line"}};
    // Every round overwrites the same map, so only one fault is present at a time. The message
    // must name the source file, with its ".txt", as well as the fault.
    for (const auto& r : refused) {
        dir.write("content/pathfinding_preprocess/level.b.ppp.txt", r.map);
        std::string errors;
        EXPECT_EQ(1, pack(dir, dir.file("content"), dir.file("refused"), &errors)) << r.map;
        EXPECT_NE(std::string::npos, errors.find(r.fault)) << errors;
        EXPECT_NE(std::string::npos, errors.find("level.b.ppp.txt")) << errors;
    }
}

TEST_F(ContentPackTest, SameSourcesGiveTheSameBytes) {
    ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("first")));
    // Other file times, another time zone, and another order of creation.
    {
        // ZIP entries carry local times, so a time taken from the files or the clock would show up
        // as different bytes here. The zone is confined to this block.
        testsupport::ScopedEnv zone("TZ", "America/New_York");
        dir.write("content/sgo/character.knight", "knight = {}");
        ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("second")));
    }
    EXPECT_EQ(fileText(dir.file("first")), fileText(dir.file("second")));

    // A changed source changes the archive.
    dir.write("content/sgo/character.knight", "knight = {1}");
    // The archive "second" already exists, so this also requires a successful run to replace an
    // older archive.
    ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("second")));
    EXPECT_NE(fileText(dir.file("first")), fileText(dir.file("second")));
}

// The build adds files it makes to the folder it packs: several folders pack as one, and a name
// that two of them hold is refused.
TEST_F(ContentPackTest, FurtherFoldersJoinTheArchiveWithoutHidingANameTwice) {
    dir.write("made/sgo/config.upgrades", "costs");
    // With the quotes closed and reopened, the tool receives three arguments: content, made and
    // the archive.
    ASSERT_EQ(0, pack(dir, dir.file("content") + "' '" + dir.file("made"), dir.file("00000000")));
    std::vector<std::string> names;
    for (const testsupport::ZipEntryContent& entry : testsupport::readZip(dir.file("00000000"))) {
        names.push_back(entry.name);
        // This check is skipped when the entry is absent; the search for its name after the loop
        // covers that case.
        if (entry.name == "sgo/config.upgrades") { EXPECT_EQ("costs", entry.data); }
    }
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "sgo/config.upgrades"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "sgo/character.knight"));

    // The fixture already holds this name in "content", so the two folders now collide although
    // their contents differ.
    dir.write("made/sgo/character.knight", "another knight");
    std::string errors;
    EXPECT_EQ(1, pack(dir, dir.file("content") + "' '" + dir.file("made"), dir.file("other"), &errors));
    EXPECT_NE(std::string::npos, errors.find("sgo/character.knight")) << errors;
}

// The client's animation descriptions, kept outside the server's folder, join the archive as its
// folder "animation" in the client's form: asset containers.
TEST_F(ContentPackTest, AFolderKeptElsewherePacksAsOneFolderOfTheArchive) {
    const char* const WOLF = R"({"type": "Animation", "states": [{"name": "idle", "clip": {"channels": [{"times": [0, 2]}]}}]})";
    dir.write("client/wolf.json", WOLF);
    dir.write("client/.wolf.json.swp", "not packed");
    // The option takes two values, a folder name in the archive and the directory to read:
    // client/wolf.json becomes "animation/wolf".
    ASSERT_EQ(0, pack(dir, dir.file("content") + "' --folder animation '" + dir.file("client"), dir.file("00000000")));
    const std::vector<testsupport::ZipEntryContent> entries = testsupport::readZip(dir.file("00000000"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ("animation/wolf", entries[0].name);
    EXPECT_EQ(containerText(WOLF), entries[0].data);
    // As names are sorted, a second entry of this folder would directly follow the first, so
    // looking at the next entry is enough.
    EXPECT_EQ(std::string::npos, entries[1].name.find("animation/")) << "the hidden file stays out";

    // Faults in the sources exit with 1, faults in the command line with 2. In the last row
    // `--folder` takes "animation" and then the archive's path as its two values, which leaves no
    // archive to write.
    const struct {
        const char* what;
        std::string arguments;
        int code;
        const char* message;
    } refused[] = {
        {"unknown folder", dir.file("content") + "' --folder animations '" + dir.file("client"), 1,
         "`animations' is no folder of the archive"},
        {"missing folder", dir.file("content") + "' --folder animation '" + dir.file("nothing"), 1, "not a folder"},
        {"no archive after it", dir.file("content") + "' --folder 'animation", 2, "--folder takes"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        std::string errors;
        EXPECT_EQ(r.code, pack(dir, r.arguments, dir.file("refused"), &errors));
        EXPECT_NE(std::string::npos, errors.find(r.message)) << errors;
    }
}

TEST_F(ContentPackTest, EmptySourceGivesAnEmptyArchive) {
    // A README at the top is not packed, so nothing remains; that is still a success and must give
    // an archive that can be read.
    dir.write("empty/README.md", "");
    ASSERT_EQ(0, pack(dir, dir.file("empty"), dir.file("00000000")));
    EXPECT_TRUE(testsupport::readZip(dir.file("00000000")).empty());
}

TEST_F(ContentPackTest, FaultsAreNamedAndLeaveTheArchiveAlone) {
    const struct {
        const char* what;
        const char* file;
        const char* content;
        const char* message;
    } cases[] = {
        {"unknown folder", "content/scirpts/a.lua", "", "`scirpts' is no folder of the archive"},
        {"bad description", "content/model/bad.json", R"({"type": "Teapot"})", "model/bad.json: "},
        {"names that differ in case", "content/scripts/AI/Brain.lua", "", "would hide"},
    };
    // A good archive is made first, and every failing run below aims at the same path, so its
    // bytes show whether a refused pack touched it.
    ASSERT_EQ(0, pack(dir, dir.file("content"), dir.file("00000000")));
    const std::string before = fileText(dir.file("00000000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh copy of the sources, so that faults do not add up. The case pair,
        // scripts/ai/brain.lua and scripts/AI/Brain.lua, needs a file system that tells case
        // apart.
        testsupport::TempDir other;
        std::system(("cp -r '" + dir.file("content") + "' '" + other.path() + "/'").c_str());
        other.write(c.file, c.content);
        std::string errors;
        EXPECT_EQ(1, pack(dir, other.file("content"), dir.file("00000000"), &errors));
        EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
        EXPECT_EQ(before, fileText(dir.file("00000000")));
    }
    std::string errors;
    EXPECT_EQ(1, pack(dir, dir.file("missing"), dir.file("00000000"), &errors));
    EXPECT_NE(std::string::npos, errors.find("not a folder")) << errors;

    const int status = std::system((std::string(CONTENTPACK_PATH) + " 2>/dev/null").c_str());
    // The exit code means something only after a normal exit, hence the order of the two checks.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "usage";
}

// The build packs the project's own content; whatever it holds must pack. The animations of the
// sample's heroes and monster are the very bytes of the client's animation files.
TEST(ContentArchive, TheBuildsArchiveOpens) {
    std::ifstream in(CONTENT_ARCHIVE, std::ios::binary);
    ASSERT_TRUE(in.good()) << CONTENT_ARCHIVE;
    // Keyed by the name without its ten-character prefix: "animation/wolf" is stored as "wolf".
    std::map<std::string, std::string> animations;
    for (const testsupport::ZipEntryContent& entry : testsupport::readZip(CONTENT_ARCHIVE))
        if (entry.name.compare(0, 10, "animation/") == 0) animations[entry.name.substr(10)] = entry.data;
    for (const char* name : {"knight", "squire", "wolf"}) {
        SCOPED_TRACE(name);
        // The count is checked before the lookup below, because operator[] would insert an empty
        // entry for a missing name.
        ASSERT_EQ(1u, animations.count(name));
        const std::string client = fileText(std::string(SAMPLE_CONTENT_DIR) + "/animation/" + name + ".afe");
        // A missing client file reads as empty; without this check it would match an empty entry.
        EXPECT_FALSE(client.empty());
        EXPECT_EQ(client, animations[name]);
    }
}

} // namespace

} // namespace contentpacktest
