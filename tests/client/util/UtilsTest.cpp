// The client's shared helpers: text and name functions as one table, packed points, the fixed
// camera's rotations, the folders, the stopwatch and the placeholder image.
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/File>
#include <eng/Random>

#include <GameContract/Asset.h>
#include <GameContract/LevelTypes.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace utilstest {

using namespace GameClient;

// One row of the table below. Every helper is wrapped to take and return a string, so that
// functions with different signatures fit one loop; the function name serves only the failure
// message.
struct TextCase {
    const char* function;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

// trim changes its argument in place, while the table needs a function that returns its result.
// Taking the text by value gives it a copy to work on.
std::string trimmed(std::string text) {
    trim(text);
    return text;
}

GameContract::AssetId assetId(const std::string& name, GameContract::AssetType type) {
    GameContract::AssetId id;
    id.name = name;
    id.type = type;
    return id;
}

TEST(Utils, TextAndNameFunctions) {
    const auto strip = [](const std::string& s) { return stripNumberSuffix(s); };
    const auto image = [](const std::string& s) { return stripImageExtension(s); };
    const auto base = [](const std::string& s) { return baseCharacterId(s); };
    // The number is written as text in the table and converted here. It must fit an int, since
    // std::stoi throws beyond that, so 2147483647 is the largest input a row can use.
    const auto number = [](const std::string& s) { return formatNumber(std::stoi(s)); };
    const auto xp = [](const std::string& s) { return formatNumber(std::stoi(s), "XP "); };
    // Many rows pin down what must stay unchanged. A number suffix goes only when it is a dot and
    // two digits with text before it: "monster.a.02" loses it, "monster.a.2" and ".02" don't.
    // Image extensions and the character form names match by case, and ".png" alone is kept.
    // Movement kinds have names from 0 to 6 and put any other number into the text; asset types
    // have names from 0 to 27 and give an empty string otherwise.
    const TextCase cases[] = {
        {"stripNumberSuffix", strip, "monster.a.02", "monster.a"},
        {"stripNumberSuffix", strip, "monster.a.2", "monster.a.2"},
        {"stripNumberSuffix", strip, ".02", ".02"},
        {"stripNumberSuffix", strip, "a.0x", "a.0x"},
        {"stripImageExtension", image, "x.png", "x"},
        {"stripImageExtension", image, "x.dds", "x"},
        {"stripImageExtension", image, "a/b.gnf", "a/b"},
        {"stripImageExtension", image, "x.pvr", "x"},
        {"stripImageExtension", image, ".png", ".png"},
        {"stripImageExtension", image, "x.PNG", "x.PNG"},
        {"stripImageExtension", image, "x.jpg", "x.jpg"},
        {"baseCharacterId", base, "character.ostrelleFlying.01", "character.ostrelle"},
        {"baseCharacterId", base, "character.tavemontTornado", "character.tavemont"},
        {"baseCharacterId", base, "character.varossaWrath.03", "character.varossa"},
        {"baseCharacterId", base, "character.haskorinFlying.02", "character.haskorin"},
        {"baseCharacterId", base, "character.knight.01", "character.knight"},
        {"baseCharacterId", base, "character.ostrelleflying", "character.ostrelleflying"},
        {"formatNumber", number, "999", "999"},
        {"formatNumber", number, "1000", "1,000"},
        {"formatNumber", number, "0", "0"},
        {"formatNumber", number, "2147483647", "2,147,483,647"},
        {"formatNumber", xp, "1234567", "XP 1,234,567"},
        {"trim", trimmed, " \t\n", ""},
        {"trim", trimmed, "\r\f a b\v ", "a b"},
        {"trim", trimmed, "", ""},
        {"toLower", toLower, "Level.A_1", "level.a_1"},
        {"toUpper", toUpper, "Level.a_1", "LEVEL.A_1"},
        {"movementKindName", [](const std::string& s) { return movementKindName(std::stoi(s)); }, "0", "WALK"},
        {"movementKindName", [](const std::string& s) { return movementKindName(std::stoi(s)); }, "3", "LEAP"},
        {"movementKindName", [](const std::string& s) { return movementKindName(std::stoi(s)); }, "6", "BACKUP"},
        {"movementKindName", [](const std::string& s) { return movementKindName(std::stoi(s)); }, "7",
         "unknown value: 7"},
        {"movementKindName", [](const std::string& s) { return movementKindName(std::stoi(s)); }, "-1",
         "unknown value: -1"},
        {"assetTypeName", [](const std::string& s) { return assetTypeName(std::stoi(s)); }, "0", "MODEL"},
        {"assetTypeName", [](const std::string& s) { return assetTypeName(std::stoi(s)); }, "27", "DEPENDENCY"},
        {"assetTypeName", [](const std::string& s) { return assetTypeName(std::stoi(s)); }, "28", ""},
        {"assetTypeName", [](const std::string& s) { return assetTypeName(std::stoi(s)); }, "-1", ""},
        {"makeAssetPath", [](const std::string& s) { return makeAssetPath(assetId(s, GameContract::LEVEL)); },
         "level.a", "level.a/LEVEL"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.expected, c.apply(c.input)) << c.function << "(\"" << c.input << "\")";
}

TEST(Utils, TargetKindsAreExactNames) {
    // Text that isn't an exact name gives 0, the same as NONE, so a caller can't tell a misspelt
    // kind from none at all. Case, a plural and a trailing space each count as a mismatch.
    const struct {
        const char* text;
        int kind;
    } cases[] = {{"NONE", 0},    {"POSITION", 1},    {"CHARACTER", 2}, {"MONSTER", 3},  {"PROP", 4},
                 {"SCENEOBJECT", 5}, {"AREA", 6},    {"DIRECTION", 7}, {"direction", 0}, {"", 0},
                 {"PROPS", 0},   {"AREA ", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, parseTargetKind(c.text)) << c.text;
}

TEST(Utils, PackedPointsRoundTripAndClampOutsideTheRange) {
    GameContract::Vector v;
    v.x = 0;
    // Ice::Short is signed, so 32768 is held as -32768 and 65535 as -1. Decoding must read the
    // bits as unsigned and then take value / 32 - 1024: 0 gives -1024, 32768 gives 0 and 65535
    // gives 1023.96875.
    v.y = static_cast<Ice::Short>(32768);
    v.z = static_cast<Ice::Short>(65535);
    const std::vector<glm::vec3> points = decodePackedPoints({v});
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(glm::vec3(-1024.0f, 0.0f, 1023.96875f), points[0]);
    const std::vector<GameContract::Vector> packed = encodePackedPoints(points);
    ASSERT_EQ(1u, packed.size());
    EXPECT_EQ(v, packed[0]);

    // Truncated toward -1024; beyond the range and not a number: the nearest end, never a wrap.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.04 is (1024 + 0.04) * 32 = 32769.28, cut to 32769, which reads back as 0.03125. 1024 would
    // need 65536, one more than 16 bits hold; it must stop at 65535, as wrapping to 0 would send
    // the point to the opposite edge. Not a number ends at the low edge.
    const std::vector<GameContract::Vector> edges =
        encodePackedPoints({glm::vec3(0.04f, 5000.0f, -5000.0f), glm::vec3(nan, 1024.0f, -1024.0f)});
    const std::vector<glm::vec3> back = decodePackedPoints(edges);
    EXPECT_EQ(glm::vec3(0.03125f, 1023.96875f, -1024.0f), back[0]);
    EXPECT_EQ(glm::vec3(-1024.0f, 1023.96875f, -1024.0f), back[1]);
    EXPECT_TRUE(decodePackedPoints({}).empty());
}

TEST(Utils, FixedCameraRotationsUseTheParabolicSine) {
    // A parabola through the sine's zeros and peak gives 0.75 at 45 degrees, where the true sine
    // is about 0.7071. The rotated vector is therefore about 1.06 times as long as the input, and
    // an exact sine would fail these checks.
    const glm::vec2 world = rotateInputToWorld2D(1.0f, 0.0f);
    EXPECT_NEAR(-0.75f, world.x, 1e-6f);
    EXPECT_NEAR(0.75f, world.y, 1e-6f);
    const glm::vec2 up = rotateInputToWorld2D(0.0f, 1.0f);
    EXPECT_NEAR(-0.75f, up.x, 1e-6f);
    EXPECT_NEAR(-0.75f, up.y, 1e-6f);
    // Back again, (0.75(b - a), -0.75(a + b)).
    const glm::vec2 input = rotateWorldToInput2D(1.0f, 0.0f);
    // The way back uses the same 0.75, so a round trip doesn't restore the length: (1, 0) goes to
    // (-0.75, 0.75) and returns as (1.125, 0).
    EXPECT_NEAR(-0.75f, input.x, 1e-6f);
    EXPECT_NEAR(-0.75f, input.y, 1e-6f);
    // The ground version swaps the flat one's components: its x is the flat y, 0.75(a - b), and
    // its z is the flat x, -0.75(a + b). For (1, 2) that makes -0.75 and -2.25, with the height
    // left at 0.
    const glm::vec3 ground = rotateInputToWorld(1.0f, 2.0f);
    EXPECT_NEAR(0.75f * (1.0f - 2.0f), ground.x, 1e-5f);
    EXPECT_EQ(0.0f, ground.y);
    EXPECT_NEAR(-0.75f * 3.0f, ground.z, 1e-5f);
}

TEST(Utils, WrapAngle) {
    // One full turn is taken off or added: 7 - 6.2831853 = 0.7168147. An angle already within half
    // a turn, such as 3, comes back exactly.
    EXPECT_NEAR(0.7168147f, wrapAngle(7.0f), 1e-5f);
    EXPECT_NEAR(-0.7168147f, wrapAngle(-7.0f), 1e-5f);
    EXPECT_EQ(3.0f, wrapAngle(3.0f));
    EXPECT_EQ(0.0f, wrapAngle(std::numeric_limits<float>::quiet_NaN()));
    // Would step forever.
    EXPECT_EQ(0.0f, wrapAngle(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0.0f, wrapAngle(-std::numeric_limits<float>::infinity()));
    // At this size neighbouring floats lie much further apart than one turn, so subtracting a turn
    // would leave the value unchanged and a loop doing so would never end. Only the range is
    // checked, as the angle itself has no useful precision left.
    const float far = wrapAngle(1e30f);
    EXPECT_TRUE(far >= -3.1415927f && far <= 3.1415927f) << far;
}

TEST(Utils, RandomVariationStaysWithinTheSpread) {
    // The variation draws from the generator shared by the process; a fixed seed makes a failure
    // repeatable, and the seed is printed with it.
    eng::globalThreadSafeRandom().setSeed(7);
    float low = 100.0f, high = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float v = randomVariation(10.0f, 0.5f);
        ASSERT_TRUE(v >= 5.0f && v < 15.0f) << v << " seed 7";
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Staying in range isn't enough, since a constant 10 would do that too. The draws must also
    // come close to both ends, 10 * (1 - 0.5) = 5 and 10 * (1 + 0.5) = 15.
    EXPECT_LT(low, 5.1f);
    EXPECT_GT(high, 14.9f);
    EXPECT_EQ(10.0f, randomVariation(10.0f, 0.0f));
}

TEST(Utils, UserDataPathFollowsTheEnvironmentAndIsCreated) {
    testsupport::TempDir dir;
    {
        testsupport::ScopedEnv local("LOCALAPPDATA", dir.file("local"));
        const std::string path = getUserDataPath();
        EXPECT_EQ(dir.file("local") + "/Brindlemoor/Thornquill", path);
        EXPECT_TRUE(eng::directoryExists(path));
    }
    // These are out of the way from here to the end of the test, so that values set on the machine
    // running it can't decide the path.
    testsupport::ScopedEnv noLocal("LOCALAPPDATA");
    testsupport::ScopedEnv noXdg("XDG_DATA_HOME");
    {
        // Never the file-system root: an APPDATA of "/" is passed over.
        testsupport::ScopedEnv app("APPDATA", "/");
        testsupport::ScopedEnv home("HOME", dir.path());
        EXPECT_EQ(dir.file(".local/share/Brindlemoor/Thornquill"), getUserDataPath());
    }
    // The temporary home ended with the block above. With none of the four variables left to build
    // on, the call must throw and not settle for a folder of its own choosing.
    testsupport::ScopedEnv noApp("APPDATA");
    testsupport::ScopedEnv noHome("HOME");
    EXPECT_THROW(getUserDataPath(), eng::IOException);
}

TEST(Utils, ResourcesPathCanPointAtATestTree) {
    EXPECT_EQ("resources", getResourcesPath());
    testsupport::TempDir dir;
    dir.write("resources/texture/a.png", "png");
    // The trailing slash is dropped, so paths joined to the folder later don't get a double one.
    setResourcesPath(dir.file("resources") + "/");
    EXPECT_EQ(dir.file("resources"), getResourcesPath());
    eng::Handle<eng::ResourceLocator> texture = createResourceLocator("texture");
    EXPECT_TRUE(texture->locateResource("a.png"));
    // The name resolves to the very file found above, yet it is refused: a locator doesn't follow
    // a path that climbs out of its folder, even if it comes back in.
    EXPECT_FALSE(texture->locateResource("../texture/a.png"));
    // The empty folder is the resources folder itself.
    EXPECT_TRUE(createResourceLocator("")->locateResource("texture/a.png"));
    // The path is shared by the whole process. It goes back to the default here, or later tests
    // would look in a temporary folder that is gone.
    setResourcesPath("");
    EXPECT_EQ("resources", getResourcesPath());
}

TEST(Utils, StopwatchRunsOnItsClock) {
    eng::Handle<eng::ManualClock> clock(new eng::ManualClock(IceUtil::Time::seconds(5)));
    Stopwatch stopwatch(IceUtil::Time::seconds(2), clock);
    // The deadline is the time at construction plus the duration, 5 + 2 = 7. The manual clock
    // moves only when told to, so the numbers here are exact.
    EXPECT_EQ(IceUtil::Time::seconds(7), stopwatch.deadline());
    clock->advance(IceUtil::Time::seconds(3));
    EXPECT_GT(stopwatch.now(), stopwatch.deadline());
    // A reset counts from the present and not from the old deadline: 8 + 2 = 10, where adding to
    // the deadline would give 9.
    stopwatch.reset();
    EXPECT_EQ(IceUtil::Time::seconds(10), stopwatch.deadline());

    // The default clock counts from start-up.
    Stopwatch real(IceUtil::Time::milliSeconds(1));
    EXPECT_LT(real.now(), eng::monotonicClock()->now());
    EXPECT_LE(real.now(), real.deadline());
}

TEST(Utils, ColorImageIsOneGreyPixel) {
    ColorImage image;
    EXPECT_EQ(1, image.getWidth());
    EXPECT_EQ(1, image.getHeight());
    EXPECT_EQ(eng::ImageDataFormat::RGBA, image.getDataFormat());
    EXPECT_EQ(eng::ImageDataType::UnsignedByte, image.getDataType());
    // Four bytes are one RGBA pixel. This must hold before the pixel is copied below, because the
    // copy reads four bytes unconditionally.
    ASSERT_EQ(4u, image.getDataSize(0));
    const unsigned char* pixel = image.getData(0);
    ASSERT_NE(nullptr, pixel);
    EXPECT_EQ(std::vector<unsigned char>({127, 127, 127, 255}), std::vector<unsigned char>(pixel, pixel + 4));
    // The pixel pointer taken above must not be used after this call; the comparison has to come
    // first.
    image.releaseData();
    EXPECT_EQ(0u, image.getDataSize(0));
    EXPECT_EQ(nullptr, image.getData(0));
}

} // namespace utilstest
