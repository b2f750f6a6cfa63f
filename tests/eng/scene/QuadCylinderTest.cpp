// Quads in all twelve orientations and cylinders open and closed, against the
// values the shapes are defined by.
#include <eng/Cylinder>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Quad>

#include "eng/scene/ShapeFixtures.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quadcylindertest {

using eng::Handle;
using eng::Quad;
using eng::QuadOrientation;
using shapetest::indices;
using shapetest::normal;
using shapetest::position;
using shapetest::texture;
using testsupport::expectVec;

// Expected geometry of one orientation. The corners stand in vertex order, so corner 0 carries
// texture coordinate (0, 1), corner 1 (0, 0), corner 2 (1, 0) and corner 3 (1, 1).
struct QuadCase {
    QuadOrientation orientation;
    glm::vec3 corners[4]; // width 2, height 20, centred
    // A plain orientation and its _Rev partner share this normal although their windings are
    // opposite, so it can't be worked out from the triangles; ccwSide records the winding
    // separately.
    glm::vec3 normal;
    glm::vec3 ccwSide;       // the side from which both triangles run counter-clockwise
    // The shift is listed per orientation because it follows no single axis: XY moves by half the
    // height along y, YX by half the width along y, YX_Rev by half the height along x, and both ZX
    // forms stay put.
    glm::vec3 anchoredShift; // added to every corner when anchored
};

// Width and height differ by a factor of ten so that a corner built with the two swapped can't
// match by accident.
const QuadCase QUADS[] = {
    {QuadOrientation::XY, {{-1, 10, 0}, {-1, -10, 0}, {1, -10, 0}, {1, 10, 0}}, {0, 0, 1}, {0, 0, 1}, {0, 10, 0}},
    {QuadOrientation::XY_Rev, {{1, 10, 0}, {1, -10, 0}, {-1, -10, 0}, {-1, 10, 0}}, {0, 0, 1}, {0, 0, -1}, {0, 10, 0}},
    {QuadOrientation::XZ, {{-1, 0, 10}, {-1, 0, -10}, {1, 0, -10}, {1, 0, 10}}, {0, 1, 0}, {0, -1, 0}, {0, 0, 10}},
    {QuadOrientation::XZ_Rev, {{1, 0, 10}, {1, 0, -10}, {-1, 0, -10}, {-1, 0, 10}}, {0, 1, 0}, {0, 1, 0}, {0, 0, 10}},
    {QuadOrientation::YX, {{-10, 1, 0}, {10, 1, 0}, {10, -1, 0}, {-10, -1, 0}}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}},
    {QuadOrientation::YX_Rev, {{10, 1, 0}, {-10, 1, 0}, {-10, -1, 0}, {10, -1, 0}}, {0, 0, 1}, {0, 0, 1}, {10, 0, 0}},
    {QuadOrientation::YZ, {{0, -1, 10}, {0, -1, -10}, {0, 1, -10}, {0, 1, 10}}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    {QuadOrientation::YZ_Rev, {{0, 1, 10}, {0, 1, -10}, {0, -1, -10}, {0, -1, 10}}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
    {QuadOrientation::ZX, {{-10, 0, 1}, {10, 0, 1}, {10, 0, -1}, {-10, 0, -1}}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}},
    {QuadOrientation::ZX_Rev, {{10, 0, 1}, {-10, 0, 1}, {-10, 0, -1}, {10, 0, -1}}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0}},
    {QuadOrientation::ZY, {{0, -10, 1}, {0, 10, 1}, {0, 10, -1}, {0, -10, -1}}, {1, 0, 0}, {-1, 0, 0}, {0, 10, 0}},
    {QuadOrientation::ZY_Rev, {{0, 10, 1}, {0, -10, 1}, {0, -10, -1}, {0, 10, -1}}, {1, 0, 0}, {1, 0, 0}, {0, 10, 0}},
};

TEST(Quad, EveryOrientationAnchoredOrNot) {
    for (const QuadCase& c : QUADS) {
        for (bool anchored : {false, true}) {
            // Names the orientation in each failure message, since the same checks run for 24
            // quads.
            SCOPED_TRACE(eng::enumToName(c.orientation) + (anchored ? " anchored" : ""));
            Quad quad("q", 2.0f, 20.0f, c.orientation, anchored);
            const eng::MeshData& data = *quad.getMeshData();
            ASSERT_EQ(4, data.getVertexCount());
            for (int v = 0; v < 4; ++v) {
                expectVec(c.corners[v] + (anchored ? c.anchoredShift : glm::vec3(0.0f)), position(quad, v));
                expectVec(c.normal, normal(quad, v));
            }
            EXPECT_EQ(glm::vec2(0, 1), texture(quad, 0));
            EXPECT_EQ(glm::vec2(0, 0), texture(quad, 1));
            EXPECT_EQ(glm::vec2(1, 0), texture(quad, 2));
            EXPECT_EQ(glm::vec2(1, 1), texture(quad, 3));
            EXPECT_EQ(eng::IndexDataType::Byte, data.indexBuffer->getWidth());
            // Both triangles share the diagonal from corner 0 to corner 2, and the index order is
            // the same for all orientations; the winding changes only through the corner
            // positions.
            EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3}), indices(quad));
            EXPECT_EQ(static_cast<int>(eng::IndexMode::Triangles), data.indexMode);
            for (int t = 0; t < 2; ++t) {
                const std::array<int, 3> tri = shapetest::triangle(quad, t);
                const glm::vec3 a = position(quad, tri[0]), b = position(quad, tri[1]), d = position(quad, tri[2]);
                // The cross product points to the side from which the triangle runs
                // counter-clockwise. For XY, triangle 0 has edges (0, -20, 0) and (2, -20, 0),
                // whose cross product is (0, 0, 40), giving 40 against +z. Anchoring drops out
                // because only differences of corners are used.
                EXPECT_GT(glm::dot(glm::cross(b - a, d - a), c.ccwSide), 0.0f) << "triangle " << t;
            }
        }
    }
}

TEST(Quad, ParsesOrientationNamesExactly) {
    EXPECT_EQ(QuadOrientation::ZY_Rev, Quad::parseOrientation("ZY_Rev"));
    EXPECT_EQ(QuadOrientation::XY, Quad::parseOrientation("XY"));
    // Wrong case and a trailing space must both be refused, so names are neither folded nor
    // trimmed before the lookup.
    for (const char* name : {"xy", "XY_rev", "", "ZY_Rev "}) {
        try {
            Quad::parseOrientation(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + name, e.message());
        }
    }
}

TEST(Quad, ResizeMovesOnlyTheCorners) {
    Quad quad("beam", 2.0f, 20.0f, QuadOrientation::XY, true);
    const Handle<eng::MeshData> data = quad.getMeshData();
    // Raw addresses are kept to show later that the resize wrote into the existing arrays instead
    // of replacing them.
    const eng::Buffer<float>* positions = data->vertexBuffer->buffer.get();
    const eng::IndexBufferData* indexData = data->indexBuffer.get();
    // Cleared first so that a true flag after the resize can only have come from the resize.
    data->vertexBuffer->dirty = false;
    quad.resize(4.0f, 6.0f);
    EXPECT_EQ(4.0f, quad.width);
    EXPECT_EQ(6.0f, quad.height);
    EXPECT_EQ(positions, data->vertexBuffer->buffer.get());
    EXPECT_EQ(indexData, data->indexBuffer.get());
    // The quad stays anchored: the centred corner (-2, 3, 0) is raised by half the new height to
    // (-2, 6, 0), and the lower corners land on y = 0.
    expectVec(glm::vec3(-2, 6, 0), position(quad, 0));
    expectVec(glm::vec3(2, 0, 0), position(quad, 2));
    // Uploaded corners must be sent again, or the resize would not show.
    EXPECT_TRUE(data->vertexBuffer->dirty);
}

TEST(Quad, CopyCarriesItsShapeAndSharesGeometryWhenAsked) {
    Quad quad("overlay", 3.0f, 5.0f, QuadOrientation::YZ_Rev, true);
    Handle<eng::Material> material(new eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)));
    quad.setMaterial(material, true);

    // Both flags are set here and both are clear further down, so the test covers full sharing and
    // full separation but not a mix of the two.
    Handle<eng::Spatial> shared = quad.makeCopy(true, true);
    Quad* copy = dynamic_cast<Quad*>(shared.get());
    // A copy of another node type would make the cast null, and the assertion stops the test
    // before the pointer is used.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3.0f, copy->width);
    EXPECT_EQ(5.0f, copy->height);
    EXPECT_EQ(QuadOrientation::YZ_Rev, copy->orientation);
    EXPECT_TRUE(copy->anchored);
    EXPECT_EQ(quad.getMeshData().get(), copy->getMeshData().get());
    EXPECT_EQ(material.get(), copy->getMaterial().get());

    Handle<eng::Spatial> separate = quad.makeCopy(false, false);
    Quad* deep = dynamic_cast<Quad*>(separate.get());
    ASSERT_NE(nullptr, deep);
    EXPECT_NE(quad.getMeshData().get(), deep->getMeshData().get());
    EXPECT_NE(material.get(), deep->getMaterial().get());
    // The corner values agree even though the two quads hold different mesh data.
    expectVec(position(quad, 1), position(*deep, 1));
}

TEST(Quad, MeshDataWithoutAQuad) {
    Handle<eng::MeshData> data = Quad::createMeshData(2.0f, 2.0f, QuadOrientation::ZX, true);
    ASSERT_EQ(4, data->getVertexCount());
    // Anchoring does not move a ZX quad.
    expectVec(glm::vec3(-1, 0, 1), shapetest::tuple3(data->vertexBuffer, 0));
    // An orientation outside the enumeration leaves the corners alone.
    Quad::updateVertices(data, 8.0f, 8.0f, static_cast<QuadOrientation>(12), false);
    // An 8 by 8 ZX quad would have this corner at (-4, 0, 4), so the old value shows that nothing
    // was written.
    expectVec(glm::vec3(-1, 0, 1), shapetest::tuple3(data->vertexBuffer, 0));
}

// Each ring has one vertex more than its radial samples, so 2 rings of 4 samples make 2 * 5 = 10
// vertices. The extra one closes the seam: it repeats the position of the first but has texture
// coordinate 1 across instead of 0.
TEST(Cylinder, OpenRingsSeamAndBands) {
    eng::Cylinder cylinder("c", 2, 4, 1.0f, 2.0f, false, true);
    EXPECT_EQ(2, cylinder.axisSamples);
    EXPECT_FALSE(cylinder.inverted);
    ASSERT_EQ(10, cylinder.getMeshData()->getVertexCount());
    const glm::vec3 ring0[5] = {{1, 0, -1}, {0, 1, -1}, {-1, 0, -1}, {0, -1, -1}, {1, 0, -1}};
    for (int v = 0; v < 5; ++v) {
        expectVec(ring0[v], position(cylinder, v));
        // Dropping z leaves the outward direction, which is already of unit length because the
        // radius is 1.
        expectVec(ring0[v] * glm::vec3(1, 1, 0), normal(cylinder, v));
        expectVec(ring0[v] + glm::vec3(0, 0, 2), position(cylinder, v + 5));
    }
    EXPECT_EQ(glm::vec2(0.25f, 0), texture(cylinder, 1));
    EXPECT_EQ(glm::vec2(1, 0), texture(cylinder, 4));
    EXPECT_EQ(glm::vec2(1, 1), texture(cylinder, 9));
    // Each side face gives two triangles, (i, i + 1, i + 5) and (i + 1, i + 6, i + 5), where 5 is
    // the vertex count of a ring. Four faces in one band make 24 indices.
    const std::vector<int> expected = {0, 1, 5, 1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 3, 8, 7, 3, 4, 8, 4, 9, 8};
    EXPECT_EQ(expected, indices(cylinder));

    // Without centring, the height of 2 starts at z = 0, and three rings split it into steps of 1.
    // Vertices 0, 5 and 10 are the first of each ring.
    eng::Cylinder uncentred("u", 3, 4, 1.0f, 2.0f, false, false);
    EXPECT_FLOAT_EQ(0.0f, position(uncentred, 0).z);
    EXPECT_FLOAT_EQ(1.0f, position(uncentred, 5).z);
    EXPECT_FLOAT_EQ(2.0f, position(uncentred, 10).z);
}

// Pins the approximated sine and cosine. At 120 degrees the exact values are -0.5 and 0.8660,
// while the expected ones are about -5/9 and 8/9, so swapping in the standard functions would fail
// here. The normal carries the same numbers and is therefore about 1.048 long, not 1.
TEST(Cylinder, RingsFollowTheFastSine) {
    eng::Cylinder cylinder("c", 2, 3, 1.0f, 2.0f, false, true);
    const glm::vec3 second = position(cylinder, 1);
    EXPECT_FLOAT_EQ(-0.5555553f, second.x);
    EXPECT_FLOAT_EQ(0.8888890f, second.y);
    expectVec(glm::vec3(-0.5555553f, 0.8888890f, 0.0f), normal(cylinder, 1), 1e-6f);
}

// Closing the cylinder raises the two requested axis samples to 4, as each end gets a ring of its
// own for the cap. That makes 4 * 5 ring vertices plus two centres, 20 at the bottom and 21 at the
// top.
TEST(Cylinder, ClosedCapsFanToTheCentres) {
    eng::Cylinder cylinder("c", 2, 4, 1.0f, 2.0f, true, true);
    EXPECT_EQ(4, cylinder.axisSamples);
    ASSERT_EQ(22, cylinder.getMeshData()->getVertexCount());
    const std::vector<int> all = indices(cylinder);
    // The side band takes 4 * 6 = 24 indices and the two caps 4 * 3 = 12 each. No triangles join a
    // cap ring to the side ring lying on top of it.
    ASSERT_EQ(48u, all.size());
    // Both caps wind counter-clockwise seen from outside, so the centre comes second in the bottom
    // triangles and last in the top ones.
    EXPECT_EQ((std::vector<int>{0, 20, 1}), std::vector<int>(all.begin(), all.begin() + 3));
    EXPECT_EQ((std::vector<int>{18, 19, 21}), std::vector<int>(all.end() - 3, all.end()));
    // Rings 0 and 1 coincide but can't be merged: the first needs the cap's normal (0, 0, -1), the
    // second the outward normal of the side.
    for (int v = 0; v < 5; ++v) {
        expectVec(position(cylinder, v), position(cylinder, v + 5));
        expectVec(glm::vec3(0, 0, -1), normal(cylinder, v));
    }
    expectVec(glm::vec3(1, 0, 0), normal(cylinder, 5));
    expectVec(glm::vec3(0, 0, -1), position(cylinder, 20));
    expectVec(glm::vec3(0, 0, 1), position(cylinder, 21));
    EXPECT_EQ(glm::vec2(0.5f, 1), texture(cylinder, 21));
    EXPECT_FLOAT_EQ(1.0f / 3.0f, texture(cylinder, 0).y);
}

TEST(Cylinder, RebuildKeepsArraysThatFitAndMakesACone) {
    eng::Cylinder cylinder("c", 3, 8, 1.0f, 2.0f, false, true);
    const Handle<eng::MeshData> data = cylinder.getMeshData();
    const eng::Buffer<float>* positions = data->vertexBuffer->buffer.get();
    const eng::Buffer<float>* normals = data->normalBuffer->buffer.get();
    const eng::Buffer<float>* textures = data->textureCoords[0]->buffer.get();
    const eng::IndexBufferData* indexData = data->indexBuffer.get();
    // Only the size changes, not the sample counts, so the vertex, normal and index arrays still
    // fit and must be kept. The texture array is expected to be a different one.
    cylinder.radius = 0.0f;
    cylinder.updateGeometry();
    EXPECT_EQ(positions, data->vertexBuffer->buffer.get());
    EXPECT_EQ(normals, data->normalBuffer->buffer.get());
    EXPECT_EQ(indexData, data->indexBuffer.get());
    EXPECT_NE(textures, data->textureCoords[0]->buffer.get());
    // The top ring collapses onto the axis; the bottom keeps radius2.
    expectVec(glm::vec3(0, 0, 1), position(cylinder, 18));
    expectVec(glm::vec3(1, 0, -1), position(cylinder, 0));
    // Vertex 9 begins the middle ring, halfway between radius 1 at the bottom and 0 at the top,
    // hence 0.5.
    expectVec(glm::vec3(0.5f, 0, 0), position(cylinder, 9));
}

TEST(Cylinder, SameIndexCountWithMoreVerticesGetsRoomForTheNewIndices) {
    // 4 rings of 2 and 7 rings of 1 both need 36 indices, but the second
    // reaches vertex 13 where the first stopped at 11.
    eng::Cylinder cylinder("c", 4, 2, 1.0f, 2.0f, false, true);
    // Three bands of 2 faces at 6 indices each; after the change it is six bands of 1 face, again
    // 36.
    ASSERT_EQ(36, cylinder.getMeshData()->indexBuffer->getCount());
    cylinder.axisSamples = 7;
    cylinder.radialSamples = 1;
    cylinder.updateGeometry();
    // Seven rings of 1 + 1 vertices, against 4 * 3 = 12 before.
    ASSERT_EQ(14, cylinder.getMeshData()->getVertexCount());
    const std::vector<int> all = indices(cylinder);
    // Indices left over from the first shape would stop at 11, so reaching 13 proves that they
    // were written anew and that the array can hold the larger values.
    EXPECT_EQ(13, *std::max_element(all.begin(), all.end()));
}

} // namespace quadcylindertest
