// Boxes, the rounded box, the pyramid and the regular solids, arrows and axis
// rods, against the values they are defined by.
#include <eng/Arrow>
#include <eng/Box>
#include <eng/Cylinder>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Polyhedra>
#include <eng/Pyramid>
#include <eng/RoundedBox>

#include "eng/scene/ShapeFixtures.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace boxshapestest {

using eng::Handle;
using shapetest::indices;
using shapetest::normal;
using shapetest::position;
using shapetest::texture;
using testsupport::expectVec;

// With the centre at the origin, the three numbers act as half sizes: extents 1, 2, 3 put the
// corners at plus and minus those values. The 24 vertices are four for each of six faces, because
// a corner shared by three faces needs a separate normal for each of them.
TEST(Box, FacesCornersAndWinding) {
    eng::Box box("b", glm::vec3(0), 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(24, box.getMeshData()->getVertexCount());
    expectVec(glm::vec3(-1, -2, -3), position(box, 0));
    EXPECT_EQ(glm::vec2(1, 0), texture(box, 0));
    expectVec(glm::vec3(1, -2, -3), position(box, 4));
    expectVec(glm::vec3(1, 0, 0), normal(box, 4));
    // Vertex 23 is the last corner of the sixth face, so its normal shows that the normals run to
    // the end of the buffer.
    expectVec(glm::vec3(0, -1, 0), normal(box, 23));
    const std::vector<int> all = indices(box);
    // Six faces of two triangles, three indices each: 6 * 2 * 3 = 36.
    ASSERT_EQ(36u, all.size());
    // The first face is split along the diagonal 0-2, and both triangles run the same way round.
    // Swapping two indices in either would turn it inside out.
    EXPECT_EQ((std::vector<int>{2, 1, 0, 3, 2, 0}), std::vector<int>(all.begin(), all.begin() + 6));
    EXPECT_EQ(eng::IndexDataType::Byte, box.getMeshData()->indexBuffer->getWidth());
    EXPECT_TRUE(shapetest::inwardTriangles(box).empty());
    const std::array<glm::vec3, 8> corners = box.computeVertices();
    // computeVertices gives the eight shared corners, not the 24 per-face ones, so its numbering
    // differs from the mesh's. Corner 6 is the centre plus all three extents.
    expectVec(glm::vec3(1, 2, 3), corners[6]);
}

// Raw pointers taken before the rerun serve as identities: equal addresses afterwards show that
// each step kept the existing buffer. Only the positions depend on the centre and the extents, so
// normals, texture coordinates and indices stay valid after a resize.
TEST(Box, RerunningTheStepsMovesOnlyThePositions) {
    eng::Box box("b", glm::vec3(0), 1.0f, 2.0f, 3.0f);
    const Handle<eng::MeshData> data = box.getMeshData();
    const eng::Buffer<float>* positions = data->vertexBuffer->buffer.get();
    const eng::FloatBufferData* normals = data->normalBuffer.get();
    const eng::FloatBufferData* textures = data->textureCoords[0].get();
    const eng::IndexBufferData* indexData = data->indexBuffer.get();
    // Cleared so that the later check proves the rerun raised the flag, whatever state
    // construction left it in.
    data->vertexBuffer->dirty = false;
    box.xExtent = 4.0f;
    box.center = glm::vec3(0, 0, 10);
    box.setVertexData();
    box.setNormalData();
    box.setTextureData();
    box.setIndexData();
    EXPECT_EQ(positions, data->vertexBuffer->buffer.get());
    EXPECT_TRUE(data->vertexBuffer->dirty);
    EXPECT_EQ(normals, data->normalBuffer.get());
    EXPECT_EQ(textures, data->textureCoords[0].get());
    EXPECT_EQ(indexData, data->indexBuffer.get());
    // Centre minus extents with the new values: 0 - 4, 0 - 2 and 10 - 3.
    expectVec(glm::vec3(-4, -2, 7), position(box, 0));
}

// Each face has four corners on a slightly smaller inner box and four on a plate at the full
// extent, hence 6 * 8 = 48 vertices. The inner box is 0.02 smaller in each direction, so 1 becomes
// 0.98.
TEST(RoundedBox, PlatesStandOnTheInnerBox) {
    eng::RoundedBox box("r", glm::vec3(1, 2, 3));
    expectVec(glm::vec3(0.98f, 1.98f, 2.98f), box.extent);
    ASSERT_EQ(48, box.getMeshData()->getVertexCount());
    // Bottom face: inner corners first, then the plate lowered to y = -2.
    expectVec(glm::vec3(-0.98f, -1.98f, 2.98f), position(box, 0));
    // The plate is inset by another 0.05 along the face (0.98 - 0.05 = 0.93) and pushed out by
    // 0.02 to y = -2.
    expectVec(glm::vec3(-0.93f, -2.0f, 2.93f), position(box, 4));
    expectVec(glm::vec3(0.93f, -2.0f, -2.93f), position(box, 7));
    // Normals follow the direction from the box centre to the vertex, not the flat face, which
    // shades the edges as if they were round.
    expectVec(glm::normalize(position(box, 4)), normal(box, 4));
    const glm::vec2 plate = texture(box, 4);
    // The plate's inset of 0.05 is taken as a share of the full side: 1 - 0.05 / 2 = 0.975 across
    // x, and 0.05 / 6 = 0.0083333 across z.
    EXPECT_NEAR(0.975f, plate.x, 1e-6f);
    EXPECT_NEAR(0.0083333f, plate.y, 1e-6f);
    // 180 indices make 60 triangles, ten per face on average. The highest index is 47, so one byte
    // each is enough.
    EXPECT_EQ(180, box.getMeshData()->indexBuffer->getCount());
    EXPECT_EQ(eng::IndexDataType::Byte, box.getMeshData()->indexBuffer->getWidth());
    EXPECT_TRUE(shapetest::inwardTriangles(box).empty());
}

// The pyramid is centred at half its height, so the base lies at -height / 2 and the apex at
// height / 2. Four base vertices plus three for each of four sides give 16; the apex is repeated
// so that every side can have its own normal.
TEST(Pyramid, ApexBaseAndFixedSideNormals) {
    for (float height : {4.0f, 10.0f}) {
        eng::Pyramid pyramid("p", 2.0f, height);
        ASSERT_EQ(16, pyramid.getMeshData()->getVertexCount());
        expectVec(glm::vec3(0, height / 2, 0), position(pyramid, 6));
        expectVec(glm::vec3(-1, -height / 2, 1), position(pyramid, 0));
        // The side normals tilt by 45 degrees for both heights; they do not follow the real slope.
        expectVec(glm::vec3(0, 0.70710677f, -0.70710677f), normal(pyramid, 4));
        expectVec(glm::vec3(-0.70710677f, 0.70710677f, 0), normal(pyramid, 15));
        EXPECT_EQ(glm::vec2(0.75f, 0), texture(pyramid, 5));
        // Two triangles close the base, then each side takes its own three vertices in descending
        // order, starting with 6, 5, 4.
        EXPECT_EQ((std::vector<int>{3, 2, 1, 3, 1, 0, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13}), indices(pyramid));
        EXPECT_TRUE(shapetest::inwardTriangles(pyramid).empty());
    }
}

// Index counts follow from the faces: 8 * 3 = 24, 20 * 3 = 60, and twelve pentagons cut into three
// triangles each, 12 * 3 * 3 = 108. The table's handles keep the solids alive throughout the loop.
TEST(RegularSolids, VerticesOnTheSphereFacesOutward) {
    struct Case {
        const char* name;
        Handle<eng::RegularSolid> solid;
        int vertices;
        int indices;
    };
    const Case cases[] = {
        {"octahedron", new eng::Octahedron("o", 1.0f), 6, 24},
        {"icosahedron", new eng::Icosahedron("i", 1.0f), 12, 60},
        {"dodecahedron", new eng::Dodecahedron("d", 1.0f), 20, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::Mesh& solid = *c.solid;
        ASSERT_EQ(c.vertices, solid.getMeshData()->getVertexCount());
        ASSERT_EQ(c.indices, solid.getMeshData()->indexBuffer->getCount());
        EXPECT_EQ(eng::IndexDataType::Byte, solid.getMeshData()->indexBuffer->getWidth());
        for (int v = 0; v < c.vertices; ++v) {
            EXPECT_NEAR(1.0f, glm::length(position(solid, v)), 1e-6f) << v;
            // At radius 1 a vertex's position is already its unit normal, so the two can be
            // compared directly.
            expectVec(position(solid, v), normal(solid, v), 1e-6f);
        }
        EXPECT_TRUE(shapetest::inwardTriangles(solid).empty());
        // Every vertex is used.
        const std::vector<int> all = indices(solid);
        for (int v = 0; v < c.vertices; ++v) EXPECT_NE(all.end(), std::find(all.begin(), all.end(), v)) << v;
    }
}

// The first coordinate is the angle around Z, 0.5 * (1 + atan2(y, x) / pi), and the second the
// angle down from +Z, acos(z / radius) / pi. At the poles, vertices 4 and 5, the angle around Z
// has no meaning and 0.5 is expected.
TEST(RegularSolids, TextureFollowsTheVertexDirection) {
    eng::Octahedron octahedron("o", 2.0f);
    EXPECT_EQ(glm::vec2(0.5f, 0), texture(octahedron, 4));
    EXPECT_EQ(glm::vec2(0.5f, 1), texture(octahedron, 5));
    EXPECT_EQ(glm::vec2(0.75f, 0.5f), texture(octahedron, 2));

    eng::Icosahedron icosahedron("i", 1.0f);
    const glm::vec3 v0 = position(icosahedron, 0), v2 = position(icosahedron, 2);
    EXPECT_EQ(v0.x, v2.x);
    EXPECT_EQ(-v0.y, v2.y);

    eng::Dodecahedron dodecahedron("d", 1.0f);
    expectVec(glm::vec3(0.5773503f), position(dodecahedron, 0), 1e-6f);
    // Here x equals y, so atan2 gives pi / 4 and 0.5 * (1 + 0.25) = 0.625; acos(0.57735) / pi
    // gives 0.30409.
    EXPECT_NEAR(0.625f, texture(dodecahedron, 0).x, 1e-6f);
    EXPECT_NEAR(0.3040867f, texture(dodecahedron, 0).y, 1e-6f);
    expectVec(glm::vec3(0.3568221f, 0.9341723f, 0), position(dodecahedron, 8), 1e-6f);
    EXPECT_NEAR(0.6919300f, texture(dodecahedron, 8).x, 1e-6f);
    EXPECT_NEAR(0.5f, texture(dodecahedron, 8).y, 1e-6f);
}

// The span of a mesh's positions in its parent's frame along one axis.
std::pair<float, float> span(const eng::Mesh& mesh, int axis) {
    // The limits start inverted so that the first vertex replaces both; a mesh without vertices
    // would return them unchanged.
    float lo = 1e30f, hi = -1e30f;
    for (int v = 0; v < mesh.getMeshData()->getVertexCount(); ++v) {
        // Uses the world transform, so updateGeometricState must have run on the root before a
        // span is measured.
        const glm::vec3 p = mesh.getWorldTransform().transformPoint(position(mesh, v));
        lo = std::min(lo, p[axis]);
        hi = std::max(hi, p[axis]);
    }
    return std::make_pair(lo, hi);
}

struct CountingMaterial : eng::Material {
    CountingMaterial() : eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)) {}
};

// Walks the tree depth first and compares materials by address, so an equal but separate material
// does not count.
int meshesWith(const eng::Node& node, const eng::Material* material) {
    int count = 0;
    for (const Handle<eng::Spatial>& child : node.getChildren()) {
        if (const eng::Mesh* mesh = child->asMesh()) count += mesh->getMaterial().get() == material;
        if (const eng::Node* inner = child->asNode()) count += meshesWith(*inner, material);
    }
    return count;
}

// The length of 2 covers the shaft alone, from -1 to 1; the tip adds half of that again and ends
// at 2. The width of 0.4 is the tip's radius, and the shaft gets three quarters of it, 0.3.
TEST(Arrow, ShaftAndTipAlongY) {
    Handle<eng::Arrow> arrow(new eng::Arrow("a", 2.0f, 0.4f));
    arrow->updateGeometricState(0.0f, true);
    ASSERT_EQ(2u, arrow->getNumberOfChildren());
    EXPECT_EQ("a-base", arrow->getChildren().front()->getName());
    EXPECT_EQ("a-tip", arrow->getChildren().back()->getName());
    const eng::Cylinder& shaft = *arrow->shaft;
    EXPECT_EQ(16, shaft.radialSamples);
    EXPECT_FLOAT_EQ(0.3f, shaft.radius);
    const std::pair<float, float> shaftY = span(shaft, 1), tipY = span(*arrow->tip, 1), tipX = span(*arrow->tip, 0);
    EXPECT_NEAR(-1.0f, shaftY.first, 1e-6f);
    EXPECT_NEAR(1.0f, shaftY.second, 1e-6f);
    EXPECT_NEAR(1.0f, tipY.first, 1e-6f);
    EXPECT_NEAR(2.0f, tipY.second, 1e-6f);
    EXPECT_NEAR(0.8f, tipX.second - tipX.first, 1e-6f);
    // The shaft's normals were turned with it: none points along Y.
    for (int v = 0; v < shaft.getMeshData()->getVertexCount(); ++v) EXPECT_NEAR(0.0f, normal(shaft, v).y, 1e-6f);

    Handle<eng::Material> material(new CountingMaterial);
    arrow->setMaterial(material, true);
    EXPECT_EQ(2, meshesWith(*arrow, material.get()));
}

// Each arrow is moved by half its length so that the shaft starts at the origin; with length 1 the
// tip then ends at 1 + 0.5 = 1.5. The shaft's radius is 0.125 * 0.75 = 0.09375.
TEST(AxisRods, ThreeColouredArrowsFromTheOrigin) {
    Handle<eng::AxisRods> rods(new eng::AxisRods("rods", 1.0f, true));
    rods->updateGeometricState(0.0f, true);
    EXPECT_EQ(0.125f, rods->width);
    EXPECT_EQ("_xAxis", rods->xAxis->getName());
    EXPECT_EQ("yAxis", rods->yAxis->getName());
    EXPECT_EQ("zAxis", rods->zAxis->getName());
    EXPECT_FLOAT_EQ(0.09375f, rods->xAxis->shaft->radius);
    const std::pair<float, float> x = span(*rods->xAxis->shaft, 0), xTip = span(*rods->xAxis->tip, 0);
    EXPECT_NEAR(0.0f, x.first, 1e-6f);
    EXPECT_NEAR(1.5f, xTip.second, 1e-6f);
    const std::pair<float, float> z = span(*rods->zAxis->tip, 2);
    EXPECT_NEAR(1.5f, z.second, 1e-6f);

    // Colours are four floats per vertex, so index 3 is the first vertex's alpha.
    const float* yColor = rods->yAxis->tip->getMeshData()->colorBuffer->buffer->data();
    EXPECT_EQ(0.0f, yColor[0]);
    EXPECT_EQ(1.0f, yColor[1]);
    EXPECT_EQ(0.25f, yColor[3]);
    const float* xColor = rods->xAxis->shaft->getMeshData()->colorBuffer->buffer->data();
    EXPECT_EQ(1.0f, xColor[0]);
    EXPECT_EQ(0.4f, xColor[3]);

    Handle<eng::Material> material(new CountingMaterial);
    rods->setMaterial(material, true);
    // Three arrows with two meshes each; they sit one level down, so the count relies on the
    // recursion in meshesWith.
    EXPECT_EQ(6, meshesWith(*rods, material.get()));
}

TEST(AxisRods, LeftHandedZPointsBack) {
    Handle<eng::AxisRods> rods(new eng::AxisRods("rods", 1.0f, false));
    rods->updateGeometricState(0.0f, true);
    expectVec(glm::vec3(0, 0, -0.5f), rods->zAxis->getTranslation());
    // The rod points towards -Z, so the smaller end of the span is the point and the larger one
    // the tip's base.
    const std::pair<float, float> z = span(*rods->zAxis->tip, 2);
    EXPECT_NEAR(-1.5f, z.first, 1e-6f);
    EXPECT_NEAR(-1.0f, z.second, 1e-6f);
}

} // namespace boxshapestest
