/*
 * Pins down the small conversions between the engine's numeric codes and what drawing needs:
 * primitive counts, GL constants, a random integer scaled to a float, and a test for infinity. The
 * cases go through plain integers as well as enumerators, because codes out of range are part of
 * the contract. That contract differs by function: primitive counts and shader types throw on an
 * unknown code, while primitives and comparison functions fall back to a default.
 */
#include <eng/Exception>
#include <eng/GL>
#include <eng/GraphicsTypes>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct PrimitiveCase {
    int mode;
    unsigned n;
    unsigned primitives;
};

TEST(GraphicsTypes, PrimitiveCountsByIndexMode) {
    const PrimitiveCase cases[] = {
        {0, 9, 3}, {1, 9, 7}, {2, 9, 7}, {3, 9, 4}, {4, 9, 8}, {5, 9, 9}, {6, 9, 9},
        {0, 2, 0}, {3, 1, 0},
        // Too short to form a strip, fan or line strip: no primitive, not a wrapped count.
        {1, 1, 0}, {2, 0, 0}, {4, 0, 0},
    };
    for (const PrimitiveCase& c : cases) {
        EXPECT_EQ(c.primitives, eng::primitiveCount(c.mode, c.n)) << "mode " << c.mode << " n " << c.n;
    }
}

TEST(GraphicsTypes, UnknownIndexModeHasNoPrimitiveCount) {
    // Modes run from 0 to 6, so these are the nearest values on either side.
    for (int mode : {7, -1}) {
        try {
            eng::primitiveCount(mode, 9);
            ADD_FAILURE() << "mode " << mode;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ("unimplemented index mode: " + std::to_string(mode), e.message());
        }
    }
}

TEST(GraphicsTypes, GLValues) {
    EXPECT_EQ(unsigned(GL_TRIANGLES), eng::glPrimitive(0));
    EXPECT_EQ(unsigned(GL_TRIANGLE_STRIP), eng::glPrimitive(1));
    EXPECT_EQ(unsigned(GL_TRIANGLE_FAN), eng::glPrimitive(2));
    EXPECT_EQ(unsigned(GL_LINES), eng::glPrimitive(3));
    EXPECT_EQ(unsigned(GL_LINE_STRIP), eng::glPrimitive(4));
    EXPECT_EQ(unsigned(GL_LINE_LOOP), eng::glPrimitive(5));
    EXPECT_EQ(unsigned(GL_POINTS), eng::glPrimitive(6));
    // Unlike primitiveCount, an unknown mode does not throw here but is drawn as triangles.
    EXPECT_EQ(unsigned(GL_TRIANGLES), eng::glPrimitive(7));
    EXPECT_EQ(unsigned(GL_TRIANGLES), eng::glPrimitive(-1));

    const unsigned functions[] = {GL_NEVER, GL_NEVER,  GL_ALWAYS,  GL_EQUAL, GL_NOTEQUAL,
                                  GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_NEVER};
    // The code is the position in the table; 0 and 9 give GL_NEVER just as 1 does.
    for (int f = 0; f <= 9; ++f) EXPECT_EQ(functions[f], eng::glComparisonFunction(f)) << f;
    EXPECT_EQ(unsigned(GL_LEQUAL),
              eng::glComparisonFunction(eng::enumFromName<eng::TestFunction>("LessThanOrEqualTo")));

    EXPECT_EQ(unsigned(GL_VERTEX_SHADER), eng::glShaderType(eng::ShaderType::Vertex));
    EXPECT_EQ(unsigned(GL_FRAGMENT_SHADER), eng::glShaderType(2));
    try {
        eng::glShaderType(3);
        ADD_FAILURE();
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("Unhandled type: 3", e.message());
    }
}

struct FixedGenerator {
    // Returns the same number on each call, so a test chooses the exact input of the conversion.
    std::uint32_t value;
    std::uint32_t nextInt() { return value; }
};

TEST(GraphicsTypes, RandomUnitFloat) {
    FixedGenerator g{0};
    EXPECT_EQ(0.0f, eng::randomUnitFloat(g));
    g.value = 0x80000000u;
    EXPECT_EQ(0.5f, eng::randomUnitFloat(g));
    // Rounding to float reaches 1.0 only for the 128 largest values.
    g.value = 0xFFFFFFFFu - 127;
    // The value is 2^32 - 128, halfway between the neighbouring floats 2^32 - 256 and 2^32, and
    // the tie goes to the even one, 2^32. One less rounds down and stays below 1.
    EXPECT_EQ(1.0f, eng::randomUnitFloat(g));
    g.value = 0xFFFFFFFFu - 128;
    EXPECT_LT(eng::randomUnitFloat(g), 1.0f);
}

TEST(GraphicsTypes, IsInfinite) {
    EXPECT_TRUE(eng::isInfinite(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(eng::isInfinite(-std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(eng::isInfinite(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(eng::isInfinite(std::numeric_limits<float>::max()));
    EXPECT_FALSE(eng::isInfinite(-std::numeric_limits<float>::max()));
}

} // namespace
