// The line-of-sight query: the ray-triangle rules, and the traversal checked against testing every
// triangle.
#include "levelscene/ServerBIHTree.h"

#include "MeshFixtures.h"

#include <eng/BIHTree>
#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/Exception>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

using eng::Handle;
using LevelServer::ServerBIHTree;

// Takes vertices as a flat list of x, y, z and three indices per triangle. Both are copied into
// engine buffers, the form in which the tree takes them.
Handle<ServerBIHTree> treeOf(const std::vector<float>& vertices, const std::vector<unsigned short>& indices) {
    return Handle<ServerBIHTree>(new ServerBIHTree(leveltest::floatBuffer(vertices), leveltest::shortBuffer(indices)));
}

// The unit triangle in the z = 0 plane. Wound so that its normal points along +z, it faces away
// from a ray travelling towards +z.
Handle<ServerBIHTree> unitTriangle(bool normalAlongZ) {
    // The edges from corner 0 are +x and +y, and x cross y is +z. Swapping the last two indices
    // reverses the normal while the triangle covers the same points.
    return treeOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, normalAlongZ ? std::vector<unsigned short>{0, 1, 2}
                                                            : std::vector<unsigned short>{0, 2, 1});
}

const glm::vec3 UP_Z(0, 0, 1);

TEST(ServerBIHTree, TriangleTestReportsPointAndFacing) {
    const glm::vec3 c0(0, 0, 0), c1(1, 0, 0), c2(0, 1, 0);
    // The corners are fixed, with the normal along +z, so the rows vary only the ray. Borders
    // count as hits, as the corner row shows; (0.6, 0.6) misses because 0.6 + 0.6 exceeds 1. On a
    // miss facesAway has no meaning and is not checked.
    struct Case {
        const char* name;
        glm::vec3 origin;
        glm::vec3 direction;
        bool hit;
        bool facesAway;
    } cases[] = {
        {"along the normal", glm::vec3(0.25f, 0.5f, -2), UP_Z, true, true},
        {"against the normal", glm::vec3(0.25f, 0.5f, 2), -UP_Z, true, false},
        {"on a corner", glm::vec3(1, 0, -2), UP_Z, true, true},
        {"past the hypotenuse", glm::vec3(0.6f, 0.6f, -2), UP_Z, false, false},
        {"outside an edge", glm::vec3(-0.1f, 0.5f, -2), UP_Z, false, false},
        {"behind the origin", glm::vec3(0.25f, 0.25f, 2), UP_Z, false, false},
        {"in the plane", glm::vec3(-1, 0.25f, 0), glm::vec3(1, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no ray here could produce, so that a miss which still writes a hit point is
        // noticed.
        const glm::vec3 untouched(-7);
        glm::vec3 hit = untouched;
        // Starts as the opposite of the expected answer. If the function forgot to set it, the
        // check would fail instead of passing by luck.
        bool facesAway = !c.facesAway;
        EXPECT_EQ(c.hit, ServerBIHTree::intersectTriangle(eng::Ray(c.origin, c.direction), c0, c1, c2, hit, facesAway));
        if (c.hit) {
            EXPECT_EQ(c.facesAway, facesAway);
            // These rays run along z, so the hit keeps the origin's x and y and lies on the plane
            // z = 0.
            EXPECT_EQ(glm::vec3(c.origin.x, c.origin.y, 0), hit);
        } else {
            EXPECT_EQ(untouched, hit);
        }
    }
}

TEST(ServerBIHTree, OnlyHitsStrictlyInsideTheLimitCount) {
    // The triangle faces the ray, so its winding plays no part in the answers; only the limit
    // does.
    const Handle<ServerBIHTree> tree = unitTriangle(false);
    const eng::Ray ray(glm::vec3(0.2f, 0.3f, -5), UP_Z);
    // The hit lies exactly 5 away.
    EXPECT_FALSE(tree->intersects(ray, 25.0f, false));
    // The limit is a squared distance: 5 * 5 = 25. At exactly 25 the hit is refused, just above it
    // counts. A caller who passes a plain length would cut the ray short or let it reach too far.
    EXPECT_TRUE(tree->intersects(ray, 25.0001f, false));
    EXPECT_FALSE(tree->intersects(ray, 0.0f, false));
    // Behind the origin nothing counts, however far the limit.
    EXPECT_FALSE(tree->intersects(eng::Ray(glm::vec3(0.2f, 0.3f, 5), UP_Z), 1e30f, false));
}

TEST(ServerBIHTree, IgnoringFacesThatFaceAwayHidesOnlyThose) {
    const eng::Ray ray(glm::vec3(0.2f, 0.3f, -5), UP_Z);
    const Handle<ServerBIHTree> away = unitTriangle(true);
    // Without the flag a face blocks from either side; with it, the same triangle lets the ray
    // through from behind.
    EXPECT_TRUE(away->intersects(ray, 100.0f, false));
    EXPECT_FALSE(away->intersects(ray, 100.0f, true));
    const Handle<ServerBIHTree> facing = unitTriangle(false);
    EXPECT_TRUE(facing->intersects(ray, 100.0f, true));
}

TEST(ServerBIHTree, TriangleRepeatingAVertexNeverBlocks) {
    // Vertex 3 lies where the last corner of a real triangle would be, but the index list names
    // vertex 1 twice.
    const Handle<ServerBIHTree> tree = treeOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 1, 0, 3, 3});
    // The collapsed triangles cover just the edges from (0, 0, 0) to (1, 0, 0) and to (0, 1, 0).
    // The first ray goes through the area a real triangle would fill, the other two exactly
    // through the repeated corners, where a careless border test could report a hit.
    for (const glm::vec3& origin : {glm::vec3(0.2f, 0.3f, -5), glm::vec3(1, 0, -5), glm::vec3(0, 1, -5)}) {
        EXPECT_FALSE(tree->intersects(eng::Ray(origin, UP_Z), 1e30f, false));
    }
}

TEST(ServerBIHTree, KeepsItsBuffersAndRefusesMissingOnes) {
    const Handle<ServerBIHTree> tree = unitTriangle(true);
    // Three floats per vertex, one triangle, and two bytes per index because the indices are
    // unsigned shorts.
    EXPECT_EQ(3, tree->getVertexData()->getValuesPerTuple());
    EXPECT_EQ(1, tree->getTree()->getTriangleCount());
    EXPECT_EQ(2, tree->getIndexData()->getBytesPerIndex());
    // The two missing buffers are refused with different exception types, so callers who tell them
    // apart depend on both.
    EXPECT_THROW(ServerBIHTree(Handle<eng::Buffer<float> >(), leveltest::shortBuffer({0, 1, 2})),
                 eng::IllegalArgumentException);
    EXPECT_THROW(ServerBIHTree(leveltest::floatBuffer({0, 0, 0}), Handle<eng::Buffer<unsigned short> >()),
                 eng::NullHandleException);
}

// Many triangles, so the hierarchy has inner nodes of every axis; every ray answer must equal the
// answer of testing all triangles.
TEST(ServerBIHTree, TraversalAgreesWithTestingEveryTriangle) {
    // Fixed so that a failure can be repeated. The generator's numbers are set by the C++ standard
    // but the distributions' are not, so another standard library may build other triangles from
    // the same seed.
    const unsigned seed = 613;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    // Corners lie at most 1.5 from the centre on each axis, which keeps the triangles small
    // against the 40-wide space, so that many rays miss.
    std::uniform_real_distribution<float> offset(-1.5f, 1.5f);

    std::vector<float> vertices;
    std::vector<unsigned short> indices;
    const int triangles = 600;
    for (int t = 0; t < triangles; ++t) {
        const glm::vec3 centre(coordinate(random), coordinate(random), coordinate(random));
        for (int k = 0; k < 3; ++k) {
            vertices.insert(vertices.end(),
                            {centre.x + offset(random), centre.y + offset(random), centre.z + offset(random)});
            // No vertex is shared: corner k of triangle t is number 3 * t + k. The highest is
            // 1799, well within an unsigned short.
            indices.push_back(static_cast<unsigned short>(3 * t + k));
        }
    }
    const Handle<ServerBIHTree> tree = treeOf(vertices, indices);
    // Makes sure there is a hierarchy to walk. If everything sat in one leaf, the comparison would
    // prove nothing about the traversal.
    ASSERT_GT(tree->getTree()->getNodes().size(), 10u);

    auto corner = [&](int v) { return glm::vec3(vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]); };
    // The reference answer, by brute force. It shares intersectTriangle() with the tree, so a
    // mistake in that function would not show here; the triangle test above covers it. A
    // difference can only come from the traversal.
    auto everyTriangle = [&](const eng::Ray& ray, float limit, bool ignoreFacingAway) {
        for (int t = 0; t < triangles; ++t) {
            glm::vec3 hit;
            bool facesAway = false;
            if (!ServerBIHTree::intersectTriangle(ray, corner(3 * t), corner(3 * t + 1), corner(3 * t + 2), hit,
                                                  facesAway))
                continue;
            if (ignoreFacingAway && facesAway) continue;
            // Compares squared distances strictly, the same rule the tree follows for its limit.
            if (limit > glm::dot(hit - ray.origin, hit - ray.origin)) return true;
        }
        return false;
    };

    const glm::vec3 axes[] = {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                              glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)};
    int hits = 0;
    for (int r = 0; r < 3000; ++r) {
        glm::vec3 origin(coordinate(random), coordinate(random), coordinate(random));
        glm::vec3 direction;
        if (r % 3 == 0) {
            // Axis-aligned, from a vertex's own coordinates: zero components and origins on split
            // planes.
            direction = axes[random() % 6];
            const glm::vec3 v = corner(static_cast<int>(random() % (3 * triangles)));
            // x and y come from a vertex, z stays random. A ray along z then passes exactly
            // through that vertex, and one along x or y shares a coordinate with it.
            origin = glm::vec3(v.x, v.y, origin.z);
        } else {
            direction = glm::normalize(glm::vec3(coordinate(random), coordinate(random), coordinate(random)));
        }
        const eng::Ray ray(origin, direction);
        // Odd rays are practically unlimited, even ones reach 10 units (100 squared). Since 2, 3
        // and 5 share no factor, each mix of limit, ray kind and facing rule comes up within 30
        // rays.
        const float limit = r % 2 ? 1e30f : 100.0f;
        const bool ignore = r % 5 == 0;
        const bool expected = everyTriangle(ray, limit, ignore);
        // Stops at the first difference; the seed and the ray number together identify the case.
        ASSERT_EQ(expected, tree->intersects(ray, limit, ignore)) << "ray " << r;
        hits += expected;
    }
    // Both answers are well represented.
    EXPECT_GT(hits, 300);
    EXPECT_LT(hits, 2700);
}

} // namespace
