// Depth styles and blend modes by name, and the render bucket of a depth style.
#include "util/RenderStates.h"

#include <eng/Exception>

#include <gtest/gtest.h>

namespace renderstatestest {

using GameClient::BlendMode;
using GameClient::DepthStyle;

// Each row ties a name, a style and a bucket together, so parsing, bucket choice and the way back
// to the name are checked against the same data. None and Transparent share the Transparent
// bucket, so a bucket can't be turned back into a style.
TEST(RenderStates, DepthStylesByNameAndTheirBuckets) {
    const struct {
        const char* name;
        DepthStyle style;
        eng::RenderBucketType bucket;
    } rows[] = {
        {"Background", DepthStyle::Background, eng::RenderBucketType::PreBucket},
        {"None", DepthStyle::None, eng::RenderBucketType::Transparent},
        {"Ortho", DepthStyle::Ortho, eng::RenderBucketType::Ortho},
        {"Transparent", DepthStyle::Transparent, eng::RenderBucketType::Transparent},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.style, GameClient::parseDepthStyle(row.name)) << row.name;
        EXPECT_EQ(row.bucket, GameClient::toRenderBucket(row.style)) << row.name;
        EXPECT_EQ(row.name, eng::enumToName(row.style));
    }
    EXPECT_TRUE(eng::isEnumTableSorted(eng::enumNameTable<DepthStyle>()));
    // None of the four styles above has the value 4, since each of them maps to a real bucket. A
    // value without a style must give Undefined and not fall into a neighbour's bucket.
    EXPECT_EQ(eng::RenderBucketType::Undefined, GameClient::toRenderBucket(static_cast<DepthStyle>(4)));
    // Names match exactly: a different case, a trailing space and no text at all are refused
    // alike.
    for (const char* wrong : {"transparent", "ortho ", ""}) {
        try {
            GameClient::parseDepthStyle(wrong);
            // Reached only if the parse didn't throw. It is a non-fatal failure, so the remaining
            // names are still tried.
            ADD_FAILURE() << wrong;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + wrong, e.message());
        }
    }
}

TEST(RenderStates, BlendModesByName) {
    const struct {
        const char* name;
        BlendMode mode;
    } rows[] = {{"Additive", BlendMode::Additive},
                {"Modulated", BlendMode::Modulated},
                {"Multiply", BlendMode::Multiply},
                {"None", BlendMode::None}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.mode, eng::enumFromName<BlendMode>(row.name));
        EXPECT_EQ(row.name, eng::enumToName(row.mode));
    }
    EXPECT_TRUE(eng::isEnumTableSorted(eng::enumNameTable<BlendMode>()));
    EXPECT_THROW(eng::enumFromName<BlendMode>("additive"), eng::IllegalArgumentException);
}

} // namespace renderstatestest
