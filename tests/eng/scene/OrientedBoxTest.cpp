// The oriented bounding box as a bound among the others, and the mesh that
// draws one.
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/IntersectionRecord>
#include <eng/OrientedBoundingBox>
#include <eng/OrientedBox>

#include "eng/scene/ShapeFixtures.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orientedboxtest {

using eng::BoundingVolume;
using eng::Handle;
using eng::OrientedBoundingBox;
using shapetest::indices;
using shapetest::position;
using testsupport::expectVec;

// Sine and cosine of 45 degrees. The axes (S, S, 0) and (-S, S, 0) are thus perpendicular and of
// unit length, as S * S + S * S = 1.
const float S = 0.70710677f;

// A box of half sizes (2, 0.5, 1) turned 45 degrees about Z, centred at c.
Handle<OrientedBoundingBox> turned(const glm::vec3& c) {
    return new OrientedBoundingBox(c, glm::vec3(S, S, 0), glm::vec3(-S, S, 0), glm::vec3(0, 0, 1),
                                   glm::vec3(2, 0.5f, 1));
}

TEST(OrientedBox, NewMeshIsAPointWithValidCorners) {
    eng::OrientedBox box("bobox");
    EXPECT_TRUE(box.cornersValid);
    // Six faces with four vertices of their own make 24, so each face can have its own normal. All
    // lie at the origin until the extent is set and the geometry updated.
    ASSERT_EQ(24, box.getMeshData()->getVertexCount());
    for (int v = 0; v < 24; ++v) expectVec(glm::vec3(0), position(box, v));
}

TEST(OrientedBox, CornerOrdersOfTheMeshAndTheBound) {
    eng::OrientedBox box("bobox");
    box.extent = glm::vec3(1, 2, 3);
    // Changed fields reach the corners and vertices through this call.
    box.updateGeometry();
    expectVec(glm::vec3(1, 2, 3), box.corners[0]);
    // The two corner arrays are ordered differently: the all-positive corner has index 0 in the
    // mesh and 6 in the bound. An index from one must not be used in the other.
    expectVec(glm::vec3(-1, -2, -3), box.corners[7]);

    OrientedBoundingBox bound(glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1),
                              glm::vec3(1, 2, 3));
    // A new bound has not worked out its corners yet; the flag tells whether the array may be
    // read.
    EXPECT_FALSE(bound.cornersValid);
    bound.computeCorners();
    EXPECT_TRUE(bound.cornersValid);
    expectVec(glm::vec3(-1, -2, -3), bound.corners[0]);
    expectVec(glm::vec3(1, 2, 3), bound.corners[6]);
}

TEST(OrientedBox, ReshapingRewritesVerticesOnly) {
    eng::OrientedBox box("bobox");
    const Handle<eng::MeshData> data = box.getMeshData();
    // Face f uses vertices 4f to 4f + 3 as the triangles (0, 1, 3) and (1, 2, 3), so the second
    // face gives 4, 5, 7 and 5, 6, 7.
    const std::vector<int> expected = {0,  1,  3,  1,  2,  3,  4,  5,  7,  5,  6,  7,  8,  9,  11, 9,  10, 11,
                                       12, 13, 15, 13, 14, 15, 16, 17, 19, 17, 18, 19, 20, 21, 23, 21, 22, 23};
    EXPECT_EQ(expected, indices(box));
    EXPECT_EQ(eng::IndexDataType::Byte, data->indexBuffer->getWidth());
    // These addresses are kept to show afterwards that reshaping fills the same buffers and does
    // not replace them.
    const eng::Buffer<float>* positions = data->vertexBuffer->buffer.get();
    const eng::FloatBufferData* textures = data->textureCoords[0].get();
    const eng::IndexBufferData* indexData = data->indexBuffer.get();
    EXPECT_EQ(glm::vec2(1, 1), shapetest::texture(box, 0));
    EXPECT_EQ(glm::vec2(0, 1), shapetest::texture(box, 23));

    box.center = glm::vec3(5, 0, 0);
    box.xAxis = glm::vec3(S, S, 0);
    box.yAxis = glm::vec3(-S, S, 0);
    box.extent = glm::vec3(2, 0.5f, 1);
    // Lowered by hand, so that a raised flag below must come from updateGeometry.
    data->vertexBuffer->dirty = data->normalBuffer->dirty = false;
    box.updateGeometry();
    EXPECT_EQ(positions, data->vertexBuffer->buffer.get());
    EXPECT_EQ(textures, data->textureCoords[0].get());
    EXPECT_EQ(indexData, data->indexBuffer.get());
    EXPECT_TRUE(data->vertexBuffer->dirty);
    EXPECT_TRUE(data->normalBuffer->dirty);
    // Each face's vertices lie on its side and its normal points away from the centre.
    for (int face = 0; face < 6; ++face) {
        glm::vec3 middle(0.0f);
        for (int k = 0; k < 4; ++k) middle += position(box, 4 * face + k) * 0.25f;
        for (int k = 0; k < 4; ++k) {
            const glm::vec3 n = shapetest::normal(box, 4 * face + k);
            EXPECT_NEAR(1.0f, glm::length(n), 1e-6f);
            // The nearest face lies 0.5 from the centre, so an outward normal gives at least 0.5,
            // while an inward or sideways one falls below 0.1.
            EXPECT_GT(glm::dot(n, middle - box.center), 0.1f) << "face " << face;
        }
    }
    expectVec(box.center + 2.0f * box.xAxis + 0.5f * box.yAxis + glm::vec3(0, 0, 1),
              box.corners[0]);
}

TEST(OrientedBoundingBox, OtherBoundsGrowOverItsCorners) {
    const Handle<OrientedBoundingBox> obb = turned(glm::vec3(10, 0, 0));
    // This is 2.5 * S, about 1.77.
    const float reach = 2 * S + 0.5f * S; // half width of the turned box along X and Y

    Handle<eng::BoundingBox> box(new eng::BoundingBox(glm::vec3(0), 1, 1, 1));
    Handle<BoundingVolume> merged = box->merge(obb);
    ASSERT_EQ(BoundingVolume::AABB, merged->getType());
    const eng::BoundingBox& m = static_cast<const eng::BoundingBox&>(*merged);
    // The merged box runs along x from the first box's -1 to 10 + 1.77 = 11.77. Along y the turned
    // box reaches further than the first one's 1, so it sets the extent.
    EXPECT_NEAR(10 + reach, m.center.x + m.xExtent, 1e-5f);
    EXPECT_NEAR(-1.0f, m.center.x - m.xExtent, 1e-5f);
    EXPECT_NEAR(reach, m.yExtent, 1e-5f);

    Handle<eng::BoundingSphere> sphere(new eng::BoundingSphere(1.0f, glm::vec3(0)));
    // mergeLocal grows the sphere itself, whereas merge above returned the result.
    sphere->mergeLocal(obb.get());
    bool infinite = false;
    glm::vec3 corners[8];
    ASSERT_TRUE(obb->getOrientedCorners(corners, infinite));
    EXPECT_FALSE(infinite);
    // The small factor allows for rounding at corners that lie on the surface.
    for (const glm::vec3& c : corners) EXPECT_LE(glm::distance(c, sphere->center), sphere->radius * 1.0001f);

    // Merging into the oriented box keeps its axes and encloses the other.
    Handle<BoundingVolume> grown = obb->merge(Handle<BoundingVolume>(new eng::BoundingSphere(1.0f, glm::vec3(0))));
    ASSERT_EQ(BoundingVolume::OBB, grown->getType());
    const OrientedBoundingBox& g = static_cast<const OrientedBoundingBox&>(*grown);
    expectVec(obb->xAxis, g.xAxis);
    for (const glm::vec3& c : corners) EXPECT_LE(g.distanceToBound(c), 1e-5f);
    // This is the point of the unit sphere farthest from the oriented box.
    EXPECT_LE(g.distanceToBound(glm::vec3(-1, 0, 0)), 1e-5f);
}

TEST(OrientedBoundingBox, VolumeTestsDispatchToTheTrueShape) {
    const Handle<OrientedBoundingBox> obb = turned(glm::vec3(0));
    // A volume at (1.6, -1.6, 0) lies 2.26 across the long axis, clear of the
    // turned box, although it overlaps the box's axis-aligned hull.
    struct Case {
        glm::vec3 center;
        bool hits;
    };
    // The second volume lies 1.84 along the long axis, inside the half size of 2. The third is 2.5
    // away in z, beyond 1 + 0.3.
    const Case boxes[] = {{{1.6f, -1.6f, 0}, false}, {{1.3f, 1.3f, 0}, true}, {{0, 0, 2.5f}, false}};
    for (const Case& c : boxes) {
        Handle<BoundingVolume> box(new eng::BoundingBox(c.center, 0.3f, 0.3f, 0.3f));
        EXPECT_EQ(c.hits, box->intersects(obb)) << c.center.x << " " << c.center.y;
        // Each pair is asked both ways round, since the two calls start from different bound
        // classes and must agree.
        EXPECT_EQ(c.hits, obb->intersects(box)) << c.center.x << " " << c.center.y;
        Handle<BoundingVolume> sphere(new eng::BoundingSphere(0.3f, c.center));
        EXPECT_EQ(c.hits, sphere->intersects(obb)) << c.center.x << " " << c.center.y;
    }
    // Both offsets are 2.83 long. Along the long axis the half sizes add up to 4, so the boxes
    // overlap; across it they add up to 1, so they are apart.
    EXPECT_TRUE(obb->intersects(turned(glm::vec3(2, 2, 0))));
    EXPECT_FALSE(obb->intersects(turned(glm::vec3(2, -2, 0))));
    EXPECT_TRUE(obb->contains(glm::vec3(1, 1, 0)));
    // This point is 1.41 across the long axis, beyond 0.5. The point before it is just as far
    // along the axis, within 2.
    EXPECT_FALSE(obb->contains(glm::vec3(1, -1, 0)));
    // Eight times the product of the half sizes: 8 * 2 * 0.5 * 1.
    EXPECT_FLOAT_EQ(8.0f, obb->getVolume());
}

TEST(OrientedBoundingBox, RaysPlanesAndTransforms) {
    const Handle<OrientedBoundingBox> obb = turned(glm::vec3(0));
    // Along the long axis from outside: enters 2 before the centre.
    eng::Ray ray(glm::vec3(-10 * S, -10 * S, 0), glm::vec3(S, S, 0));
    Handle<eng::IntersectionRecord> record = obb->rayIntersection(ray);
    ASSERT_TRUE(record);
    ASSERT_EQ(2u, record->getNumberOfIntersections());
    // The origin is 10 before the centre, so the ray enters at 10 - 2 and leaves at 10 + 2.
    EXPECT_NEAR(8.0f, record->getIntersection(0).distance, 1e-4f);
    EXPECT_NEAR(12.0f, record->getIntersection(1).distance, 1e-4f);
    EXPECT_FALSE(obb->intersectsRay(eng::Ray(glm::vec3(1.6f, -1.6f, -5), glm::vec3(0, 0, 1))));

    Handle<eng::Plane> plane(new eng::Plane);
    plane->normal = glm::vec3(1, 0, 0);
    plane->constant = 1.7f; // the box reaches x = 2.5 * S = 1.77
    EXPECT_EQ(eng::Plane::Straddling, obb->whichSide(plane));
    plane->constant = 1.8f;
    EXPECT_EQ(eng::Plane::Negative, obb->whichSide(plane));

    eng::EngTransform t;
    t.translation = glm::vec3(0, 0, 5);
    t.scale = glm::vec3(2, 2, 2);
    Handle<BoundingVolume> moved;
    // The handle goes in empty and transform fills it. The scale doubles the half sizes, the axes
    // stay as they were, and the new corners are not worked out yet.
    obb->transform(t, moved);
    ASSERT_EQ(BoundingVolume::OBB, moved->getType());
    const OrientedBoundingBox& m = static_cast<const OrientedBoundingBox&>(*moved);
    expectVec(glm::vec3(0, 0, 5), m.center);
    expectVec(glm::vec3(4, 1, 2), m.extent);
    expectVec(obb->xAxis, m.xAxis);
    EXPECT_FALSE(m.cornersValid);
}

} // namespace orientedboxtest
