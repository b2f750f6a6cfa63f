// The leaf statistics of the collision tree's build line.
#include <eng/BIHTree>
#include <eng/BufferData>
#include <eng/IndexBufferData>
#include <eng/Logger>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace bihleafsizerangetest {

eng::BIHNode inner(int16_t left, int16_t right) { return eng::BIHNode{0.0f, 0.0f, left, right, 0}; }

struct Range {
    int32_t smallest;
    int32_t largest;
};

Range walk(const std::vector<eng::BIHNode>& nodes, const std::vector<eng::BIHLeaf>& leaves) {
    Range r = {INT_MAX, INT_MIN};
    eng::bihLeafSizeRange(nodes, leaves, nodes.empty() ? -1 : 0, r.smallest, r.largest);
    return r;
}

TEST(BIHLeafSizeRange, SpansOfTheLeavesReached) {
    // No inner node: leaf 0 alone gives both numbers.
    Range single = walk({}, {{10, 14}});
    EXPECT_EQ(4, single.smallest);
    EXPECT_EQ(4, single.largest);

    // Equal spans give that span twice.
    std::vector<eng::BIHNode> nodes = {inner(1, -3), inner(-1, -2)};
    Range equal = walk(nodes, {{0, 5}, {6, 11}, {12, 17}});
    EXPECT_EQ(5, equal.smallest);
    EXPECT_EQ(5, equal.largest);

    // A one-triangle leaf has span 0; the walk follows both children of
    // every node, however deep along second children.
    std::vector<eng::BIHLeaf> leaves = {{0, 20}, {21, 21}, {22, 30}, {31, 33}};
    nodes = {inner(-1, 1), inner(-2, 2), inner(-3, -4)};
    Range mixed = walk(nodes, leaves);
    EXPECT_EQ(0, mixed.smallest);
    EXPECT_EQ(20, mixed.largest);

    // Only the leaves below the start count; the numbers fold into the given ones.
    Range sub = {3, 3};
    eng::bihLeafSizeRange(nodes, leaves, 2, sub.smallest, sub.largest);
    EXPECT_EQ(2, sub.smallest);
    EXPECT_EQ(8, sub.largest);

    // The span is taken on the low 16 bits.
    Range wide = walk({}, {{65530, 65536 + 2}});
    EXPECT_EQ(8, wide.smallest);
}

TEST(BIHLeafSizeRange, TheBuildLogsThemAtInfo) {
    testsupport::ScopedLogLevel level("com.corvane.eng.BIHTreeData", eng::LEVEL_INFO);
    testsupport::CaptureAppender capture;
    eng::Handle<eng::FloatBufferData> vertices = new eng::FloatBufferData(9, 3);
    eng::Handle<eng::IndexBufferData> indices = new eng::IndexBufferData(3, 2);
    for (int i = 0; i < 9; ++i) (*vertices->buffer)[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    for (int i = 0; i < 3; ++i) indices->put(i, i);
    eng::BIHTreeData data(vertices, indices);
    ASSERT_EQ(1u, capture.size());
    const std::string line = capture.lines()[0].message;
    EXPECT_EQ(0u, line.find("triangles: 1 leaf: 1 internal: 0 in ")) << line;
    EXPECT_NE(std::string::npos, line.find(" seconds. leaf node indices min: 0 max: 0")) << line;
}

} // namespace bihleafsizerangetest
