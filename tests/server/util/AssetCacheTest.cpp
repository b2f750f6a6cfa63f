// The zip asset cache on archives built in the test: lookups by folder and
// letter case, listings, whole and streamed reads, refused names, damaged and
// lying archives, a missing archive, and what outlives the cache.
#include "util/AssetCache.h"
#include "util/Utils.h"
#include "util/ZipArchive.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace assetcachetest {

using namespace LevelServer;
using eng::Handle;
using eng::ResourceSource;
using eng::ResourceLocatorTool::locate;

namespace {

// Numbered lines make each stretch of the text different, so a piece that is lost, repeated or out
// of order shows in a comparison. The last line is cut to reach exactly the given size.
std::string pattern(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) text += eng::formatString("line %d of the script\n", i);
    text.resize(size);
    return text;
}

const std::string BRAIN = "return 'brain'";
const std::string BIG = pattern(5 * 1024);

// The order of the entries matters: listings follow it, and sources compare by it. A new entry
// directly in sgo/ also changes the listing that the prefix test expects.
testsupport::ZipBuilder contentArchive() {
    testsupport::ZipBuilder zip;
    // Stored in mixed case while the tests ask in lower case, and present again under
    // client_scripts/, so a lookup shows both that case is ignored and which folder is asked
    // first.
    zip.add("Scripts/AI/Brain.LUA", BRAIN)
        .add("client_scripts/ai/brain.lua", "-- shadowed by scripts/")
        .add("server_scripts/only.lua", "return 'server'")
        .add("scripts/level/a.lua", "return 'a'")
        .add("scripts/level/ground.png", "png")
        // Entries that unchecked names would reach.
        .add("scripts/../sgo/secret", "secret")
        .add("scripts//abs", "absolute")
        .add("scripts/C:x", "drive")
        .addFolder("sgo/")
        .add("sgo/character.a", "a")
        .add("sgo/monster.b", "b")
        .add("sgo/sub/character.c", "c")
        .addFolder("sgo/character.dir")
        .add("sgo/ten", "0123456789")
        .add("cgo/x", "cgo")
        .add("server_level/x", "server_level")
        .add("model/x", "model")
        .add("obstruction/x", "obstruction")
        .add("pathfinding_preprocess/x", "pathfinding_preprocess")
        .add("animation/x", "animation")
        .addDeflated("model/big", BIG);
    return zip;
}

// Relies on readAll to throw when an entry cannot be read, so a returned string is a complete
// entry.
std::string text(const Handle<ResourceSource>& source, bool terminate = false) {
    eng::ByteBufferHandle bytes = source->readAll(terminate);
    return std::string(bytes->begin(), bytes->end());
}

// Reads a stream to its end in pieces of `piece` bytes; -1 on a failed read.
std::string streamText(const Handle<eng::InputStream>& stream, int32_t piece, bool* failed = nullptr) {
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
        const int32_t n = stream->read(buffer.data(), piece);
        // A negative count is a failure and zero is the end; both stop the loop. The flag is only
        // ever set, so the caller starts it at false, and the bytes read before a failure are
        // still returned.
        if (n < 0 && failed) *failed = true;
        if (n <= 0) break;
        out.append(buffer.data(), n);
    }
    return out;
}

// Constructing an AssetCache registers its locators with the global ResourceLocatorTool, and
// releasing it removes them. That is why the tests hold a cache handle they hardly use and look
// resources up through locate: without the handle nothing would be found.
class AssetCacheTest : public ::testing::Test {
protected:
    void SetUp() override { path = contentArchive().write(dir.file("00000000")); }

    // Keeps messages below warning level from this logger out of the captured lines, which one
    // test counts exactly.
    testsupport::ScopedLogLevel logLevel{"com.corvane.server.util.AssetCache", eng::LEVEL_WARN};
    testsupport::TempDir dir;
    std::string path;
};

TEST_F(AssetCacheTest, LooksUpWithoutRegardToCaseAndAsksScriptFoldersInOrder) {
    Handle<AssetCache> cache(new AssetCache(path));

    Handle<ResourceSource> brain = locate(RESOURCE_SCRIPTS, "ai/brain.lua");
    ASSERT_TRUE(brain);
    EXPECT_EQ("scripts/ai/brain.lua", brain->getName()); // the name asked for
    EXPECT_EQ(BRAIN, text(brain));                        // the entry Scripts/AI/Brain.LUA

    // Missing from scripts/ but present in server_scripts/, so the search goes on to the later
    // folder, and the name tells which folder answered.
    Handle<ResourceSource> only = locate(RESOURCE_SCRIPTS, "only.lua");
    ASSERT_TRUE(only);
    EXPECT_EQ("server_scripts/only.lua", only->getName());
    EXPECT_FALSE(locate(RESOURCE_SCRIPTS, "nothing.lua"));
}

TEST_F(AssetCacheTest, EachAssetTypeReadsItsOwnFolder) {
    Handle<AssetCache> cache(new AssetCache(path));
    // A null folder means that the lookup has to find nothing, either because the folder has no
    // entry "x" or because no locator answers for the type.
    const struct {
        int resourceType;
        const char* folder;
    } cases[] = {{RESOURCE_CGO, "cgo"},
                 {RESOURCE_SGO, nullptr}, // sgo has no entry "x"
                 {RESOURCE_SERVER_LEVEL, "server_level"},
                 {RESOURCE_MODEL, "model"},
                 {RESOURCE_OBSTRUCTION, "obstruction"},
                 {RESOURCE_PATHFINDING_PREPROCESS, "pathfinding_preprocess"},
                 {RESOURCE_ANIMATION, "animation"},
                 {105, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resourceType);
        Handle<ResourceSource> source = locate(c.resourceType, "x");
        if (!c.folder) {
            EXPECT_FALSE(source);
            continue;
        }
        ASSERT_TRUE(source);
        EXPECT_EQ(std::string(c.folder) + "/x", source->getName());
        EXPECT_EQ(c.folder, text(source));
    }
    // Shows that the sgo type does have a working locator, so the miss in the table comes from the
    // absent entry.
    EXPECT_EQ("a", text(locate(RESOURCE_SGO, "character.a")));
}

// Left out are sgo/sub/character.c, which lies one level deeper, and the folder entry
// sgo/character.dir, although its name starts with the prefix.
TEST_F(AssetCacheTest, ListsFilesDirectlyInTheFolderByPrefixInArchiveOrder) {
    Handle<AssetCache> cache(new AssetCache(path));
    const struct {
        const char* prefix;
        std::vector<std::string> names;
    } cases[] = {{"character.", {"sgo/character.a"}},
                 {"", {"sgo/character.a", "sgo/monster.b", "sgo/ten"}},
                 {"none", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::vector<Handle<ResourceSource> > list;
        eng::ResourceLocatorTool::locateAll(RESOURCE_SGO, list, c.prefix);
        std::vector<std::string> names;
        for (const Handle<ResourceSource>& s : list) names.push_back(s->getName());
        EXPECT_EQ(c.names, names);
    }
}

TEST_F(AssetCacheTest, ReadsWholeEntriesWithAndWithoutTerminator) {
    Handle<AssetCache> cache(new AssetCache(path));
    Handle<ResourceSource> ten = locate(RESOURCE_SGO, "ten");
    ASSERT_TRUE(ten);

    eng::ByteBufferHandle plain = ten->readAll(false);
    EXPECT_EQ(10u, plain->limit());
    // The terminator is one zero byte after the content and counts in the limit: ten characters
    // give 11, with the zero at index 10.
    eng::ByteBufferHandle terminated = ten->readAll(true);
    ASSERT_EQ(11u, terminated->limit());
    EXPECT_EQ(0, (*terminated)[10]);
    EXPECT_EQ("0123456789", std::string(terminated->begin(), terminated->begin() + 10));
}

TEST_F(AssetCacheTest, StreamsADeflatedEntryInPieces) {
    // Guards the fixture: a stored entry would pass the rest of this test without any
    // decompression. Method 8 is deflate in the zip format.
    for (const testsupport::ZipEntryContent& entry : testsupport::readZip(path)) {
        if (entry.name == "model/big") {
            EXPECT_EQ(8, entry.method) << "the fixture must be deflated";
        }
    }

    Handle<AssetCache> cache(new AssetCache(path));
    Handle<ResourceSource> big = locate(RESOURCE_MODEL, "big");
    ASSERT_TRUE(big);
    Handle<eng::InputStream> stream = big->openStream();
    // The size is that of the unpacked content, not of the deflated data in the archive.
    EXPECT_EQ(5 * 1024, stream->size());
    // 5120 is a multiple of 1024, so the content ends exactly at the edge of a piece and the end
    // has to show as a read of 0 bytes.
    EXPECT_EQ(BIG, streamText(stream, 1024));
    // A read of no bytes touches no buffer, so a null pointer is accepted and the result is 0, not
    // a failure.
    EXPECT_EQ(0, stream->read(nullptr, 0));
    // The source keeps no read position of its own: after the stream has run to its end, readAll
    // still starts at the first byte.
    EXPECT_EQ(BIG, text(big));
}

TEST_F(AssetCacheTest, SourcesNameCompareAndFindTheirNeighbours) {
    Handle<AssetCache> cache(new AssetCache(path));
    Handle<ResourceSource> a = locate(RESOURCE_SCRIPTS, "level/a.lua");
    Handle<ResourceSource> again = locate(RESOURCE_SCRIPTS, "LEVEL/A.lua");
    Handle<ResourceSource> brain = locate(RESOURCE_SCRIPTS, "ai/brain.lua");
    ASSERT_TRUE(a && again && brain);

    // The type is what follows the last dot, without the dot.
    EXPECT_EQ("lua", a->getType());
    EXPECT_EQ("a", locate(RESOURCE_SGO, "character.a")->getType());
    EXPECT_EQ(ResourceSource::KIND_ARCHIVE, a->getKind());
    EXPECT_EQ(eng::formatString("%s", a), "ZipResourceSource: file: `scripts/level/a.lua'");

    // One entry, however it was named; entries order by their place in the archive.
    EXPECT_TRUE(a == again);
    EXPECT_FALSE(a == brain);
    // Brain.LUA is the first entry of the archive and a.lua the fourth, so the order is not that
    // of the names as text.
    EXPECT_TRUE(brain < a);
    EXPECT_FALSE(a < brain);
    // Two handles to one entry are equal, so neither may be less than the other; ordered
    // containers rely on that.
    EXPECT_FALSE(a < again);
    Handle<ResourceSource> file(new eng::FileResourceSource(path));
    // Sources of different kinds have a fixed order as well, a plain file before an archive entry,
    // so mixed lists can be sorted.
    EXPECT_TRUE(file < a);
    EXPECT_FALSE(a < file);

    // The same entry of another archive is another resource.
    Handle<AssetCache> second(new AssetCache(path));
    std::vector<Handle<ResourceSource> > both;
    eng::ResourceLocatorTool::locateAll(RESOURCE_SGO, both, "character.");
    ASSERT_EQ(2u, both.size());
    EXPECT_FALSE(both[0] == both[1]);
    // Which archive comes first is left open; the check only asks that exactly one of the two
    // directions holds.
    EXPECT_NE(both[0] < both[1], both[1] < both[0]);

    // The new name replaces the last part of the source's own name, so scripts/level/a.lua leads
    // to scripts/level/ground.png.
    Handle<ResourceSource> ground = a->getRelativeSource("ground.png");
    ASSERT_TRUE(ground);
    EXPECT_EQ("scripts/level/ground.png", ground->getName());
    EXPECT_EQ("png", text(ground));
    EXPECT_FALSE(a->getRelativeSource("missing.png"));
}

TEST_F(AssetCacheTest, RefusesNamesThatWouldLeaveTheFolder) {
    Handle<AssetCache> cache(new AssetCache(path));
    testsupport::CaptureAppender capture;
    // Steps up at the start and in the middle, a leading slash, a drive letter and backslashes.
    // The fixture really holds entries such as scripts/../sgo/secret, so without the check some of
    // these lookups would succeed and not merely miss.
    const char* names[] = {"../sgo/secret", "/abs", "C:x", "ai/../../sgo/secret", "..\\sgo\\secret", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the count of three belongs to this name alone.
        capture.clear();
        EXPECT_FALSE(locate(RESOURCE_SCRIPTS, name));
        EXPECT_EQ(3u, capture.count("refusing resource name")); // once per script folder
    }
    Handle<ResourceSource> a = locate(RESOURCE_SCRIPTS, "level/a.lua");
    EXPECT_FALSE(a->getRelativeSource("../../sgo/secret"));
    EXPECT_FALSE(a->getRelativeSource("/abs"));
    // The explicit length of 14 keeps the zero byte and the x behind the 12 characters of the
    // path. A lookup that stopped at the zero would find ai/brain.lua.
    EXPECT_FALSE(locate(RESOURCE_SCRIPTS, std::string("ai/brain.lua\0x", 14)));
}

TEST_F(AssetCacheTest, MissingOrBrokenArchiveLogsOnceAndFindsNothing) {
    testsupport::writeBytes(dir.file("garbage"), std::vector<unsigned char>(100, 'x'));
    // Three ways to fail: no file, a file that is no zip, and a folder in place of a file. The
    // constructor throws for none of them, and the cache then finds nothing.
    for (const std::string& broken : {dir.file("missing"), dir.file("garbage"), dir.path()}) {
        SCOPED_TRACE(broken);
        // Has to exist before the cache, as the message is logged by the constructor.
        testsupport::CaptureAppender capture;
        Handle<AssetCache> cache(new AssetCache(broken));
        // At Error, naming the archive: a server without its content serves no level.
        ASSERT_EQ(1u, capture.count("cannot open zip file `" + eng::simplifyPath(broken) + "': "));
        ASSERT_EQ(1u, capture.lines().size());
        EXPECT_EQ(eng::LEVEL_ERROR, capture.lines()[0].level);
        EXPECT_FALSE(locate(RESOURCE_SCRIPTS, "ai/brain.lua"));
        std::vector<Handle<ResourceSource> > list;
        eng::ResourceLocatorTool::locateAll(RESOURCE_SGO, list, "");
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(AssetCacheTest, ReleaseRemovesEveryLocatorButSourcesAndStreamsStillRead) {
    Handle<AssetCache> cache(new AssetCache(path));
    Handle<ResourceSource> big = locate(RESOURCE_MODEL, "big");
    ASSERT_TRUE(big);
    Handle<eng::InputStream> stream = big->openStream();
    char first[100];
    // Leaves the stream partway through the entry, so the reads after the release have to continue
    // from byte 100.
    ASSERT_EQ(100, stream->read(first, 100));

    // Drops the only handle to the cache, which takes its locators out of the global registry.
    cache = nullptr;
    for (int type = 102; type <= 110; ++type) EXPECT_TRUE(eng::ResourceLocatorTool::getLocators(type).empty()) << type;
    EXPECT_FALSE(locate(RESOURCE_MODEL, "big"));

    // The archive closes with the last of its sources and streams.
    EXPECT_EQ(BIG.substr(100), streamText(stream, 333));
    EXPECT_EQ(BIG, text(big));
    big = nullptr;
    // With the source gone the stream alone keeps the archive open, and reading at its end still
    // gives 0, not a failure.
    EXPECT_EQ(0, stream->read(first, 100));
}

// An archive whose directory lies, or whose data is damaged, fails to read
// and never hands out bytes as if they were the entry.
TEST_F(AssetCacheTest, DamagedOrLyingEntriesFailToRead) {
    testsupport::ZipBuilder zip;
    zip.add("model/stored", "stored entry payload").addDeflated("model/deflated", BIG);

    const struct {
        const char* what;
        std::string entry;
        uint32_t recordedSize; // 0: keep
        bool damageData;
    } cases[] = {{"stored data damaged", "model/stored", 0, true},
                 {"deflated data damaged", "model/deflated", 0, true},
                 {"recorded size too small", "model/stored", 5, false},
                 {"recorded size too large", "model/stored", 50, false},
                 {"deflated recorded size too small", "model/deflated", 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so the damage of one case does not carry over into the next.
        std::vector<unsigned char> bytes = zip.bytes();
        if (c.recordedSize) testsupport::setRecordedSize(bytes, c.entry, c.recordedSize);
        if (c.damageData) {
            const std::string data = c.entry == "model/stored" ? std::string("payload") : std::string();
            if (!data.empty()) {
                // Stored data lies in the archive as plain text, so it can be searched for.
                // Flipping one bit turns the p of "payload" into P: the length stays right, and
                // only the checksum can tell.
                auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
                ASSERT_NE(bytes.end(), at);
                *at ^= 0x20;
            } else {
                // The middle of the deflated data: past the local header and name.
                auto name = std::search(bytes.begin(), bytes.end(), c.entry.begin(), c.entry.end());
                ASSERT_NE(bytes.end(), name);
                // The first match of the name is in the local header, just before the data. The
                // directory at the end of the archive stays intact, so the entry is still found
                // and the fault shows only when its data is read.
                for (int i = 200; i < 240; ++i) *(name + c.entry.size() + i) ^= 0x55;
            }
        }
        testsupport::writeBytes(dir.file("damaged"), bytes);
        Handle<AssetCache> cache(new AssetCache(dir.file("damaged")));
        // Cuts off "model/", six characters, as the locator adds the folder itself.
        const std::string name = c.entry.substr(6);
        Handle<ResourceSource> source = locate(RESOURCE_MODEL, name);
        ASSERT_TRUE(source);

        // The message names the entry, and the error number is 0 because the fault lies in the
        // data and not in a system call.
        try {
            source->readAll(false);
            ADD_FAILURE() << "readAll did not fail";
        } catch (const eng::ReadException& e) {
            EXPECT_EQ(eng::formatString("read failed: `model/%s'", name), e.message());
            EXPECT_EQ(0, e.errorNumber());
        }

        bool failed = false;
        // Opening succeeds even for a damaged entry. Good pieces may come out before the fault is
        // reached, so a caller can trust streamed bytes only once the stream has ended without a
        // -1.
        Handle<eng::InputStream> stream = source->openStream();
        streamText(stream, 64, &failed);
        EXPECT_TRUE(failed);
        char byte;
        // A caller that reads on after a failure must not get more data or a normal end.
        EXPECT_EQ(-1, stream->read(&byte, 1)) << "a failure stays";
    }
}

TEST_F(AssetCacheTest, RefusesEntriesAboveTheLimitBeforeReading) {
    // One byte above the limit, 268435456 + 1. Only the recorded size says so, as the entry holds
    // five bytes, so the refusal has to come from the directory before any buffer of that size is
    // allocated.
    const uint32_t HUGE_SIZE = ZipArchive::MAX_ENTRY_SIZE + 1;
    std::vector<unsigned char> bytes = testsupport::ZipBuilder().add("model/huge", "small").bytes();
    testsupport::setRecordedSize(bytes, "model/huge", HUGE_SIZE);
    testsupport::writeBytes(dir.file("huge"), bytes);
    Handle<AssetCache> cache(new AssetCache(dir.file("huge")));
    // The limit applies to reading: the lookup still returns a source.
    Handle<ResourceSource> huge = locate(RESOURCE_MODEL, "huge");
    ASSERT_TRUE(huge);

    try {
        huge->readAll(true);
        ADD_FAILURE() << "readAll did not fail";
    } catch (const eng::IOException& e) {
        EXPECT_EQ("entry too large: `model/huge' (268435457 bytes)", e.message());
    }
    try {
        // Refused with the same exception type as readAll, but with error number -1.
        huge->openStream();
        ADD_FAILURE() << "openStream did not fail";
    } catch (const eng::IOException& e) {
        EXPECT_EQ("", e.message());
        EXPECT_EQ(-1, e.errorNumber());
    }
}

// Levels are built on Ice threads while the worker reads scripts: every
// libzip call on the one archive is serialised.
TEST_F(AssetCacheTest, ThreadsReadOneArchiveAtOnce) {
    Handle<AssetCache> cache(new AssetCache(path));
    std::atomic<int> good(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it; the rest can be
        // captured by reference because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                Handle<ResourceSource> big = locate(RESOURCE_MODEL, "big");
                Handle<ResourceSource> brain = locate(RESOURCE_SCRIPTS, "ai/brain.lua");
                // Piece sizes from 100 to 107 let the threads' reads interleave differently. Each
                // thread has its own stream, so another thread's reads must not move its position.
                const bool ok = big && brain && streamText(big->openStream(), 100 + t) == BIG &&
                                text(brain) == BRAIN && text(big) == BIG;
                if (ok) ++good;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The threads only count successes, and the check waits for the join: 8 threads with 20 rounds
    // each give 160.
    EXPECT_EQ(8 * 20, good.load());
}

// The archive opens from memory too, as a fuzzer feeds it; bytes that are no
// archive are refused with a message.
TEST(ZipArchiveTest, OpensFromMemoryAndRefusesWhatIsNoArchive) {
    // Declared before the archive and so destroyed after it, which keeps the buffer alive as long
    // as the archive is open.
    const std::vector<unsigned char> bytes = contentArchive().bytes();
    Handle<ZipArchive> archive = ZipArchive::openMemory(bytes.data(), bytes.size());
    const int64_t index = archive->locate("sgo/TEN");
    ASSERT_GE(index, 0);
    ZipArchive::EntryInfo info;
    ASSERT_TRUE(archive->stat(index, info));
    // The lookup ignores case, but stat reports the name as the archive has it.
    EXPECT_EQ("sgo/ten", info.name);
    EXPECT_EQ(10u, info.size);
    // Valid indexes run from 0 to the count less one. Both neighbours of that range give false,
    // not an exception.
    EXPECT_FALSE(archive->stat(archive->entryCount(), info));
    EXPECT_FALSE(archive->stat(-1, info));

    // libzip reads no bytes at all as an empty archive, too.
    const std::vector<unsigned char> empty = testsupport::ZipBuilder().bytes();
    EXPECT_EQ(0, ZipArchive::openMemory(empty.data(), empty.size())->entryCount());
    EXPECT_EQ(0, ZipArchive::openMemory(nullptr, 0)->entryCount());

    // A zip keeps its directory at the end, so the first half of an archive has lost it. The
    // second sample starts like an entry but stops after four bytes.
    const std::vector<std::vector<unsigned char> > refused = {
        std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2), {'P', 'K', 3, 4}};
    for (const std::vector<unsigned char>& b : refused)
        EXPECT_THROW(ZipArchive::openMemory(b.data(), b.size()), eng::IOException) << b.size();
}

} // namespace

} // namespace assetcachetest
