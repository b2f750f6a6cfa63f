/*
 * Covers the server's small helpers: name and id conversions, headings, Base64, tables of expiry
 * times, XML lookups and asset loading. Most tests feed rows of input to one function and label a
 * failure with the row. Expiry tests pass a pinned clock, so their times can be compared exactly.
 * Asset tests register a locator of in-memory sources in the process-wide registry, run the loader
 * against it and then look at the bytes, the names asked for and the captured log; the fixture's
 * destructor takes the locator out again.
 */
#include <util/Base64.h>
#include <util/ExpiryTable.h>
#include <util/Utils.h>
#include <util/XmlUtility.h>

#include <support/CaptureAppender.h>

#include <GameContract/Asset.h>

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Random>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace utilstest {

namespace {

using IceUtil::Time;
using LevelServer::ExpiryMap;

const float PI = 3.14159265358979f;

TEST(UtilsTest, NameConversions) {
    struct AssetTypeCase {
        const char* name;
        int type;
    };
    // Exact names give their number; anything else, "" and other letter cases included, gives MODEL.
    for (const AssetTypeCase& c : {AssetTypeCase{"MODEL", 0}, {"SGO", 12}, {"PATHFINDING_PREPROCESS", 7},
                                   {"SERVER_LEVEL", 24}, {"DEPENDENCY", 27}, {"model", 0}, {"", 0}, {"SGO ", 0},
                                   {"ANIMATION_KEYFRAME", 0}}) {
        EXPECT_EQ(c.type, LevelServer::parseAssetType(c.name)) << c.name;
    }
    // Numbers without a name, whether gaps such as 9 to 11 or values outside the range such as 28
    // and -1, give an empty string.
    for (const AssetTypeCase& c : {AssetTypeCase{"MODEL", 0}, {"TEXTURE", 1}, {"UNKNOWN", 8}, {"", 9}, {"", 10},
                                   {"", 11}, {"SGO", 12}, {"DEPENDENCY", 27}, {"", 28}, {"", -1}}) {
        EXPECT_EQ(c.name, LevelServer::serverAssetTypeName(c.type)) << c.type;
    }
    // An unknown name gives 0, the same as WALK, so a caller cannot tell the two apart from the
    // result.
    for (const AssetTypeCase& c : {AssetTypeCase{"WALK", 0}, {"DASH", 2}, {"CHARGE", 4}, {"BACKUP", 6}, {"RUN", 0},
                                   {"LEAP", 0}, {"walk", 0}, {"", 0}}) {
        EXPECT_EQ(c.type, LevelServer::parseMovementType(c.name)) << c.name;
    }

    GameContract::AssetId id = LevelServer::makeAssetId("foo", 24);
    EXPECT_EQ("foo", id.name);
    EXPECT_EQ(GameContract::SERVER_LEVEL, id.type);
    EXPECT_EQ("foo/SERVER_LEVEL", LevelServer::describeAssetId(id));
    EXPECT_EQ("bar/MODEL", LevelServer::describeAssetId(LevelServer::makeAssetId("bar", 0)));
}

TEST(UtilsTest, IdsCountInBase62) {
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    LevelServer::IdGenerator ids;
    for (char digit : digits) EXPECT_EQ(std::string(1, digit), ids.next());
    EXPECT_EQ("10", ids.next());
    EXPECT_EQ("11", ids.next());
    // 64 ids, 0 to 63, are used up by now. The loop takes 64 to 3842, which leaves 3843 = 61 * 62
    // + 61 as the last id of two digits.
    for (int n = 64; n < 3843; ++n) ids.next();
    EXPECT_EQ("ZZ", ids.next());  // 3843
    EXPECT_EQ("100", ids.next()); // 3844

    LevelServer::IdGenerator other; // each level counts on its own
    EXPECT_EQ("0", other.next());
}

TEST(UtilsTest, HeadingAngle) {
    struct Case {
        glm::vec3 to;
        float expected;
    };
    const glm::vec3 origin(0.0f, 0.0f, 0.0f);
    // Angles start at +z and grow towards +x, and negative ones are moved up by a full turn, so
    // (-1, 1) in (x, z) gives 7pi/4. The last row lies straight above the origin: its height makes
    // the points far enough apart to pass the distance check, so the result is 0 and not the
    // fallback of -1.
    for (const Case& c : {Case{{0, 0, 1}, 0.0f}, Case{{1, 0, 0}, PI / 2}, Case{{0, 0, -1}, PI},
                          Case{{-1, 0, 0}, 3 * PI / 2}, Case{{-1, 5, 1}, 7 * PI / 4}, Case{{0, 3, 0}, 0.0f}}) {
        EXPECT_NEAR(c.expected, LevelServer::headingAngle(origin, c.to, -1.0f), 1e-6f)
            << c.to.x << " " << c.to.y << " " << c.to.z;
    }
    // Squared distance below 2^-52 (points about 1.5e-8 apart) keeps the fallback.
    const glm::vec3 from(1.0f / 1024, 0.0f, 0.0f);
    EXPECT_EQ(42.0f, LevelServer::headingAngle(from, from, 42.0f));
    // 1.4e-8 squared is 1.96e-16, below 2^-52 = 2.22e-16; 1.6e-8 squared is 2.56e-16, just above
    // it.
    EXPECT_EQ(42.0f, LevelServer::headingAngle(origin, glm::vec3(1.4e-8f, 0, 0), 42.0f));
    EXPECT_NEAR(PI / 2, LevelServer::headingAngle(origin, glm::vec3(1.6e-8f, 0, 0), 42.0f), 1e-6f);
    // Far away from the origin the result still lies in [0, 2pi].
    float far = LevelServer::headingAngle(glm::vec3(1000, 0, 1000), glm::vec3(999, 0, 1000.001f), 0);
    EXPECT_GE(far, 0.0f);
    EXPECT_LE(far, 6.2831855f);
}

TEST(UtilsTest, IsLaterLevelId) {
    struct Case {
        const char* current;
        const char* candidate;
        bool later;
    };
    // An id needs exactly 17 characters with t, p, q and the dots in their places, so "1" and
    // "011" as the last part are too short and too long. The other characters are free, as the row
    // of question marks shows. Among well-formed ids the greater one is later, an equal one is
    // not, and any of them is later than an empty current id.
    for (const Case& c : {Case{"", "level.t1.p1.q1.01", true}, Case{"level.t1.p2.q1.01", "level.t1.p1.q1.01", false},
                          Case{"", "level.t1.p1.q1.1", false}, Case{"level.t1.p1.q1.01", "level.t1.p1.q1.02", true},
                          Case{"level.t1.p1.q1.01", "level.t1.p1.q1.01", false},
                          Case{"", "level.x1.p1.q1.01", false}, Case{"", "level.t1.p1.q1.011", false},
                          Case{"", "??????t?.p?.q?.??", true}}) {
        EXPECT_EQ(c.later, LevelServer::isLaterLevelId(c.current, c.candidate)) << c.current << " " << c.candidate;
    }
}

TEST(UtilsTest, Base64) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last row gives its length because the string starts with a zero byte, where a plain
    // literal would end. Its bytes 00 ff fe split into the 6-bit values 0, 15, 63 and 62, which
    // brings in both '/' and '+'.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{std::string("\0\xff\xfe", 3), "AP/+"}}) {
        EXPECT_EQ(c.text, LevelServer::encodeBase64(c.bytes)) << c.bytes;
    }

    // 114 bytes are two full lines: 57 bytes make 57 / 3 * 4 = 76 characters. As 57 divides by
    // three, no padding is needed.
    std::vector<unsigned char> bytes(114);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    const std::string full = LevelServer::encodeBase64(bytes);
    ASSERT_EQ(76u + 2 + 76, full.size());
    EXPECT_EQ("\r\n", full.substr(76, 2));
    EXPECT_EQ(std::string::npos, full.find('='));

    // 57 bytes fill exactly one line, with no break after it.
    const std::string one = LevelServer::encodeBase64(bytes.data(), 57);
    EXPECT_EQ(full.substr(0, 76), one);
    // One byte more starts a second line of one group, filled up.
    const std::string two = LevelServer::encodeBase64(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 58));
    ASSERT_EQ(76u + 2 + 4, two.size());
    EXPECT_EQ(full.substr(0, 78), two.substr(0, 78));
    // Offset 80 is the 76 characters of the first line, 2 for the break and 2 that carry the 58th
    // byte.
    EXPECT_EQ("==", two.substr(80));
}

class ExpiryTableTest : public ::testing::Test {
protected:
    // A pinned wall clock: 2024-03-01 12:00:00 UTC.
    ExpiryTableTest() : wall(new eng::ManualClock(Time::seconds(1709294400))) {}
    // The clock stands still during a test, so at(0) is exactly the "now" that the functions under
    // test see.
    Time at(int64_t secondsFromNow) const { return wall->now() + Time::seconds(secondsFromNow); }

    eng::Handle<eng::ManualClock> wall;
};

TEST_F(ExpiryTableTest, RemoveExpiredTakesOnlyTimesStrictlyBeforeNow) {
    ExpiryMap table{{"b", at(-1)}, {"a", at(-100)}, {"now", at(0)}, {"later", at(60)}};
    std::vector<std::string> expired;
    EXPECT_TRUE(LevelServer::removeExpired(table, expired, wall));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), expired);
    EXPECT_EQ((ExpiryMap{{"now", at(0)}, {"later", at(60)}}), table);

    // Cleared by hand so that the emptiness check below speaks for the second call alone.
    expired.clear();
    EXPECT_FALSE(LevelServer::removeExpired(table, expired, wall)); // all still to come
    EXPECT_TRUE(expired.empty());
    EXPECT_EQ(2u, table.size());
}

// An entry that ends exactly now is not listed, although removeExpired would leave it in the
// table. The list follows the names and not the times: "day" comes before "soon".
TEST_F(ExpiryTableTest, ListUnexpiredGivesWholeSecondsStillToRun) {
    ExpiryMap table{{"gone", at(-5)},
                    {"now", at(0)},
                    {"soon", wall->now() + Time::milliSeconds(90900)},
                    {"blink", wall->now() + Time::milliSeconds(500)},
                    {"day", at(86400)}};
    GameContract::ConsumableTimeSeq list = LevelServer::listUnexpired(table, wall);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("blink", list[0].consumable);
    EXPECT_EQ(0, list[0].expiry); // truncated, yet still listed
    EXPECT_EQ("day", list[1].consumable);
    EXPECT_EQ(86400, list[1].expiry);
    EXPECT_EQ("soon", list[2].consumable);
    EXPECT_EQ(90, list[2].expiry);
}

TEST_F(ExpiryTableTest, ToExpiryMapCountsFromNowAndKeepsTheFirstOfARepeatedName) {
    GameContract::ConsumableTimeSeq list;
    for (auto p : std::vector<std::pair<std::string, Ice::Long> >{{"x", 30}, {"y", -3}, {"x", 99}, {"z", 0}}) {
        GameContract::ConsumableTime t;
        t.consumable = p.first;
        t.expiry = p.second;
        list.push_back(t);
    }
    EXPECT_EQ((ExpiryMap{{"x", at(30)}, {"y", at(-3)}, {"z", at(0)}}), LevelServer::toExpiryMap(list, wall));

    // A count no clock can hold is kept within the time range instead of overflowing.
    list.assign(1, GameContract::ConsumableTime());
    list[0].consumable = "huge";
    // Ice keeps times as 64-bit microseconds, so turning this many seconds into them would
    // overflow.
    list[0].expiry = 9000000000000000000LL;
    ExpiryMap huge = LevelServer::toExpiryMap(list, wall);
    // Had the entry been missing, operator[] would add one with time zero, and the check would
    // fail as it should.
    EXPECT_GT(huge["huge"], at(86400LL * 365 * 1000));
}

TEST(UtilsTest, WallClockIsTheRealtimeClock) {
    // Taken before the clock under test is read, so it cannot be the later of the two; the minute
    // allowed below leaves room for a slow machine.
    const Time before = Time::now(Time::Realtime);
    const Time now = LevelServer::wallClock()->now();
    EXPECT_LE(before, now);
    EXPECT_LT(now - before, Time::seconds(60));
    EXPECT_TRUE(LevelServer::wallClock()->followsRealTime());
}

TEST(UtilsTest, SharedRandomIsOneReseedableGenerator) {
    eng::RandomGen& random = LevelServer::sharedRandom();
    EXPECT_EQ(&random, &LevelServer::sharedRandom());
    random.setSeed(20240301);
    const uint32_t first = random.nextInt();
    const uint64_t wide = random.nextLong();
    // Reseeding through a second call must restart the sequence that the first reference drew
    // from. The draws have to come in the same order, nextInt and then nextLong, to be comparable.
    LevelServer::sharedRandom().setSeed(20240301);
    EXPECT_EQ(first, LevelServer::sharedRandom().nextInt());
    EXPECT_EQ(wide, LevelServer::sharedRandom().nextLong());
}

class XmlUtilityTest : public ::testing::Test {
protected:
    XmlUtilityTest() {
        doc.Parse("<prop name=\"crate\" empty=\"\" count=\" 42abc\" neg=\"-7\" word=\"abc\" big=\"99999999999\">"
                  "<script>crate.lua</script><note/><mixed><b/>text</mixed><script>second.lua</script>"
                  "</prop>");
        element = doc.RootElement();
    }
    // Turns the expected exception into its message and a normal return into "no exception".
    // Exceptions of other types pass through and fail the test.
    static std::string messageOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const eng::IllegalArgumentException& e) {
            return e.message();
        }
        return "no exception";
    }

    TiXmlDocument doc;
    // Points into doc, which owns the element, and is null if the text did not parse; hence the
    // ASSERT_TRUE that opens each test.
    const TiXmlElement* element;
};

TEST_F(XmlUtilityTest, Attributes) {
    ASSERT_TRUE(element);
    using LevelServer::XmlUtility::requireAttribute;
    using LevelServer::XmlUtility::requireIntAttribute;
    EXPECT_EQ("crate", requireAttribute(element, "name"));
    EXPECT_EQ("", requireAttribute(element, "empty"));
    EXPECT_EQ("prop: missing attribute: \"size\"", messageOf([&] { requireAttribute(element, "size"); }));

    struct Case {
        const char* attribute;
        int value;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42. Text without digits gives 0, and a number too large stays at the int
    // maximum. A missing attribute, by contrast, throws.
    for (const Case& c : {Case{"count", 42}, Case{"neg", -7}, Case{"word", 0}, Case{"empty", 0}, Case{"big", 2147483647}}) {
        EXPECT_EQ(c.value, requireIntAttribute(element, c.attribute)) << c.attribute;
    }
    EXPECT_EQ("prop: missing attribute: \"size\"", messageOf([&] { requireIntAttribute(element, "size"); }));
}

TEST_F(XmlUtilityTest, Elements) {
    ASSERT_TRUE(element);
    using LevelServer::XmlUtility::requireElement;
    EXPECT_EQ("crate.lua", requireElement(element, "script")); // the first of that name
    EXPECT_EQ("", requireElement(element, "note"));             // no child
    EXPECT_EQ("", requireElement(element, "mixed"));            // first child is not text
    EXPECT_EQ("prop: missing element: \"model\"", messageOf([&] { requireElement(element, "model"); }));
    EXPECT_EQ("", LevelServer::getNodeText(nullptr));
}

// A source whose stream claims `size` bytes and delivers `bytes`, at most `chunk` per read.
class BytesSource : public eng::ResourceSource {
public:
    // The claimed size is kept apart from the real bytes, so that a test can build a stream that
    // ends too early.
    BytesSource(const std::string& name, const std::string& bytes, int32_t size, int32_t chunk)
        : m_name(name), m_bytes(bytes), m_size(size), m_chunk(chunk) {}

    std::string getName() const override { return m_name; }
    std::string getType() const override { return std::string(); }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    // Each stream starts at the first byte and keeps a reference to this source, so the source
    // must outlive it.
    eng::Handle<eng::InputStream> openStream() const override { return new Stream(*this); }
    // Returns no buffer, so the loader can get at the bytes through openStream alone.
    eng::ByteBufferHandle readAll(bool) const override { return eng::ByteBufferHandle(); }
    int32_t getKind() const override { return KIND_STRING; }
    bool equals(const eng::ResourceSource& other) const override { return &other == this; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    // This text turns up in the loader's error message, as 'bytes:short' in the short-read test.
    void print(std::ostream& os) const override { os << "bytes:" << m_name; }

private:
    class Stream : public eng::InputStream {
    public:
        explicit Stream(const BytesSource& source) : m_source(source), m_position(0) {}
        int32_t read(void* destination, int32_t count) override {
            // Hands out the least of what is asked for, the chunk and what is left, and so 0 at
            // the end. The cast gives all three the one type that std::min needs for a list.
            int32_t n = std::min({count, m_source.m_chunk,
                                  static_cast<int32_t>(m_source.m_bytes.size()) - m_position});
            std::memcpy(destination, m_source.m_bytes.data() + m_position, static_cast<size_t>(n));
            m_position += n;
            return n;
        }
        int32_t size() override { return m_source.m_size; }

    private:
        const BytesSource& m_source;
        int32_t m_position;
    };

    std::string m_name;
    std::string m_bytes;
    int32_t m_size;
    int32_t m_chunk;
};

class SourceLocator : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        // Noted before the lookup, so names that are not found are recorded as well.
        asked.push_back(name);
        auto it = sources.find(name);
        return it == sources.end() ? eng::Handle<eng::ResourceSource>() : it->second;
    }
    std::map<std::string, eng::Handle<eng::ResourceSource> > sources;
    std::vector<std::string> asked;
};

class LoadAssetTest : public ::testing::Test {
protected:
    LoadAssetTest() : locator(new SourceLocator), level("com.corvane.server.util", eng::LEVEL_DEBUG) {
        // The registry is shared by the whole process, so the destructor has to remove the locator
        // from the same types, or later tests would still find it.
        for (int type = 100; type <= 110; ++type) eng::ResourceLocatorTool::addLocator(type, locator);
    }
    ~LoadAssetTest() override {
        for (int type = 100; type <= 110; ++type) eng::ResourceLocatorTool::removeLocator(type, locator);
    }
    // The default chunk is larger than any asset used here, so one read delivers everything unless
    // a test asks for less.
    void add(const std::string& name, const std::string& bytes, int32_t size, int32_t chunk = 1 << 20) {
        locator->sources[name] = new BytesSource(name, bytes, size, chunk);
    }

    eng::Handle<SourceLocator> locator;
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
    // Marker content: a load that must not touch its output has to leave exactly these bytes.
    const std::vector<unsigned char> before{9, 9, 9};
};

TEST_F(LoadAssetTest, ReadsTheWholeAssetFromTheLocatorsOfItsType) {
    // Eleven bytes at three per read take four reads, 3, 3, 3 and 2, so a loader that stops after
    // the first one fails. The marker bytes must be replaced, not added to.
    add("lvl", "level bytes", 11, 3); // delivered three bytes per read
    std::vector<unsigned char> bytes = before;
    LevelServer::loadAsset(LevelServer::makeAssetId("lvl", GameContract::SERVER_LEVEL), bytes);
    EXPECT_EQ("level bytes", std::string(bytes.begin(), bytes.end()));

    add("empty", "", 0);
    LevelServer::loadAsset(LevelServer::makeAssetId("empty", GameContract::MODEL), bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(0u, capture.size());
}

TEST_F(LoadAssetTest, TypesLookedUpUnderTheirResourceTypes) {
    struct Case {
        int assetType;
        int resourceType;
    };
    for (const Case& c :
         {Case{0, 107}, Case{4, 108}, Case{7, 109}, Case{12, 104}, Case{21, 103}, Case{24, 106}, Case{20, 110}}) {
        EXPECT_EQ(c.resourceType, LevelServer::assetResourceType(c.assetType)) << c.assetType;
    }
    // -1 means the server does not load the type; numbers outside the asset types give it too.
    for (int type : {1, 2, 3, 8, 19, 23, 27, -1, 28}) EXPECT_EQ(-1, LevelServer::assetResourceType(type)) << type;
}

TEST_F(LoadAssetTest, ATypeTheServerDoesNotLoadIsNeverLookedUp) {
    // The asset is there to be found, so the untouched bytes come from its type and not from a
    // failed search.
    add("tex", "texture", 7);
    std::vector<unsigned char> bytes = before;
    LevelServer::loadAsset(LevelServer::makeAssetId("tex", GameContract::TEXTURE), bytes);
    EXPECT_EQ(before, bytes);
    EXPECT_TRUE(locator->asked.empty());
    EXPECT_EQ(0u, capture.size());
}

TEST_F(LoadAssetTest, AMissingAssetIsLoggedAndLeavesTheBytes) {
    std::vector<unsigned char> bytes = before;
    LevelServer::loadAsset(LevelServer::makeAssetId("foo", GameContract::SERVER_LEVEL), bytes);
    EXPECT_EQ(before, bytes);
    std::vector<testsupport::CapturedLine> lines = capture.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    EXPECT_EQ("Could not load asset: foo/SERVER_LEVEL", lines[0].message);
    EXPECT_EQ("util.Utils", lines[0].logger);
}

TEST_F(LoadAssetTest, AShortReadThrowsAndLeavesTheBytes) {
    // Claims ten bytes but holds four: two reads bring two each, and the third brings none. As the
    // marker bytes must survive, the loader may not write to the caller's vector before it has
    // everything.
    add("short", "four", 10, 2);
    std::vector<unsigned char> bytes = before;
    try {
        LevelServer::loadAsset(LevelServer::makeAssetId("short", GameContract::CGO), bytes);
        FAIL() << "no exception";
    } catch (const eng::IOException& e) {
        EXPECT_EQ("couldn't read '10' bytes from 'bytes:short'", e.message());
    }
    EXPECT_EQ(before, bytes);
}

} // namespace

} // namespace utilstest
