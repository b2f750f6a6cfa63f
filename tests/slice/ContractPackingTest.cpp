/*
 * Checks the lossy number packing used for positions, angles and rates, and the text form and
 * ordering of asset ids. The packing tests run tables of floats through the pack functions, with
 * out-of-range and non-finite input among them, then read some packed values back to pin the step
 * size. The asset tests cover kind names in both directions, the printed path and the sort order.
 * The tests share only constants and small helpers, so they can run in any order.
 */
#include <GameContract/AssetPath.h>
#include <GameContract/Packing.h>

#include <eng/Format>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace GameContract;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.1415927f;

struct PackCase {
    float value;
    int packed;
};

// Ice::Short is signed, so a packed 32768 is held as -32768 and would not equal the table's int
// without this conversion.
std::uint16_t bits(Ice::Short s) { return static_cast<std::uint16_t>(s); }

} // namespace

TEST(ContractPacking, CoordinatesPackTruncatedAndClamped) {
    // A step is 1/32 and the offset of 1024 is added before truncating: 1.5 gives 1025.5 * 32 =
    // 32816, and -0.01 gives 32767.68, cut to 32767.
    const PackCase cases[] = {
        {-1024.0f, 0},       {0.0f, 32768},      {1023.96875f, 65535}, {-0.01f, 32767}, {1.5f, 32816},
        {-1023.99f, 0},      {1024.0f, 65535},   {5000.0f, 65535},     {-2000.0f, 0},   {kNaN, 0},
        {kInf, 65535},       {-kInf, 0},
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(c.packed, bits(packCoordinate(c.value))) << "coordinate " << c.value;
}

TEST(ContractPacking, CoordinatesReadBackAsUnsigned) {
    EXPECT_EQ(-1024.0f, unpackCoordinate(0));
    EXPECT_EQ(0.0f, unpackCoordinate(static_cast<Ice::Short>(32768)));
    EXPECT_EQ(1023.96875f, unpackCoordinate(static_cast<Ice::Short>(65535)));
    EXPECT_EQ(-0.03125f, unpackCoordinate(packCoordinate(-0.01f)));

    // Each component lies exactly on the 1/32 grid, so the round trip can be compared without a
    // tolerance.
    const glm::vec3 p(-1024.0f, 0.0f, 1023.96875f);
    const Vector v = packPosition(p);
    EXPECT_EQ(0, bits(v.x));
    EXPECT_EQ(32768, bits(v.y));
    EXPECT_EQ(65535, bits(v.z));
    EXPECT_EQ(p, unpackPosition(v));
}

TEST(ContractPacking, AnglesWrapIntoOneTurn) {
    // A turn spans 255 steps: -kPi / 2 wraps to three quarters, 191.25, cut to 191. A full turn
    // stays 255 instead of wrapping to 0.
    const PackCase cases[] = {
        {0.0f, 0},           {-kPi / 2, 191},       {kTwoPi, 255},    {kPi / 2, 63},
        {kTwoPi + kPi / 2, 63}, {-3 * kTwoPi - kPi / 2, 191},          {kNaN, 0},
        {kInf, 0},           {-kInf, 0},
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(c.packed, packAngle(c.value)) << "angle " << c.value;

    EXPECT_NEAR(4.71f, unpackAngle(packAngle(-kPi / 2)), 0.01f);
    EXPECT_EQ(kTwoPi, unpackAngle(255));
    // A far-out angle still packs, and does not spin for ever turn by turn.
    EXPECT_LE(packAngle(1e30f), 255);
}

TEST(ContractPacking, RatesAreCappedAtThirty) {
    // One unit is 255 / 30 = 8.5 steps, so 15 gives 127.5, cut to 127.
    const PackCase cases[] = {
        {45.0f, 255}, {30.0f, 255}, {15.0f, 127}, {0.0f, 0}, {-3.0f, 0}, {kNaN, 0}, {kInf, 255}, {0.5f, 4},
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(c.packed, packRate(c.value)) << "rate " << c.value;

    EXPECT_EQ(30.0f, unpackRate(packRate(45.0f)));
    EXPECT_EQ(0.0f, unpackRate(0));
}

TEST(ContractAssetPath, NamesKindsAndPrintsIdsAsPaths) {
    EXPECT_EQ("MODEL", assetTypeName(MODEL));
    EXPECT_EQ("CLIENT_LEVEL", assetTypeName(CLIENT_LEVEL));
    EXPECT_EQ("DEPENDENCY", assetTypeName(27));
    EXPECT_EQ("", assetTypeName(28));
    EXPECT_EQ("", assetTypeName(-1));

    AssetId id;
    id.name = "level.a";
    id.type = LEVEL;
    EXPECT_EQ("level.a/LEVEL", makeAssetPath(id));
    EXPECT_EQ("missing `level.a/LEVEL'", eng::formatString("missing `%s'", id));

    AssetType type = MODEL;
    EXPECT_TRUE(parseAssetType("SERVER_LEVEL", type));
    EXPECT_EQ(SERVER_LEVEL, type);
    EXPECT_FALSE(parseAssetType("server_level", type));
    EXPECT_FALSE(parseAssetType("", type));
    // Both failed parses must leave the earlier result in place.
    EXPECT_EQ(SERVER_LEVEL, type);
}

TEST(ContractAssetPath, IdsOrderByNameThenKind) {
    AssetId a0 = {"a", MODEL};
    AssetId a27 = {"a", DEPENDENCY};
    AssetId ab = {"ab", MODEL};
    EXPECT_TRUE(a0 < a27);
    EXPECT_FALSE(a27 < a0);
    // The name decides first, so the higher kind of "a" does not move it past "ab".
    EXPECT_TRUE(a27 < ab);
    EXPECT_FALSE(a0 == a27);
}
