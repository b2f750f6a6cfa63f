// Spheres, domes, capsules and tori against the values they are defined by,
// and the sample counts that every ring-based shape refuses.
#include <eng/Capsule>
#include <eng/Cylinder>
#include <eng/Dome>
#include <eng/Exception>
#include <eng/Sphere>
#include <eng/Torus>

#include "eng/scene/ShapeFixtures.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace roundshapestest {

using eng::Handle;
using shapetest::indices;
using shapetest::normal;
using shapetest::position;
using shapetest::texture;
using testsupport::expectVec;

// n must not exceed all.size(), or the iterators leave the vector. When 2 * n is larger than the
// size, the middle values appear twice.
std::vector<int> firstAndLast(const std::vector<int>& all, size_t n) {
    std::vector<int> out(all.begin(), all.begin() + n);
    out.insert(out.end(), all.end() - n, all.end());
    return out;
}

TEST(Sphere, FourByFour) {
    eng::Sphere sphere("s", 4, 4, 1.0f);
    EXPECT_EQ(1, sphere.textureMode);
    EXPECT_FALSE(sphere.viewInside);
    // Two rings lie between the poles, each with 4 + 1 vertices because the seam is stored twice.
    // The poles follow the rings: 2 * 5 + 2 = 12.
    ASSERT_EQ(12, sphere.getMeshData()->getVertexCount());
    // The southern ring sits at the fast sine of -30 degrees.
    const glm::vec3 south = position(sphere, 0);
    // The fast sine gives 5/9 at 30 degrees where the true sine is 1/2, so exact trigonometry
    // would fail here. The ring radius matches this z, sqrt(1 - 0.5555553^2) = 0.8314795, which
    // keeps the vertex on the unit sphere.
    EXPECT_FLOAT_EQ(-0.5555553f, south.z);
    EXPECT_NEAR(0.8314795f, south.x, 1e-6f);
    EXPECT_NEAR(1.0f, glm::length(normal(sphere, 1)), 1e-6f);
    EXPECT_NEAR(0.5f * (1.0f - 0.5555553f), texture(sphere, 0).y, 1e-6f);
    // Vertex 4 closes the first ring at the place of vertex 0, but with its own u, so the last
    // quad does not run the texture backwards.
    EXPECT_EQ(1.0f, texture(sphere, 4).x);
    expectVec(position(sphere, 0), position(sphere, 4));
    expectVec(glm::vec3(0, 0, -1), position(sphere, 10));
    expectVec(glm::vec3(0, 0, 1), position(sphere, 11));
    EXPECT_EQ(glm::vec2(0.5f, 1), texture(sphere, 11));
    const std::vector<int> all = indices(sphere);
    // The band between the rings has 4 quads of two triangles and each pole has a fan of 4, so 16
    // triangles.
    ASSERT_EQ(48u, all.size());
    EXPECT_EQ((std::vector<int>{0, 1, 5, 8, 9, 11}), firstAndLast(all, 3));
    EXPECT_TRUE(shapetest::inwardTriangles(sphere).empty());
}

TEST(Sphere, OneRingAndThePolesAlone) {
    eng::Sphere oneRing("s", 3, 4, 1.0f);
    ASSERT_EQ(7, oneRing.getMeshData()->getVertexCount());
    // With a single ring there is no band, only the fans. The south fan (pole 5) and the north fan
    // (pole 6) list the ring's vertices in opposite order so that both face outwards.
    const std::vector<int> expected = {0, 5, 1, 1, 5, 2, 2, 5, 3, 3, 5, 4, 0, 1, 6, 1, 2, 6, 2, 3, 6, 3, 4, 6};
    EXPECT_EQ(expected, indices(oneRing));

    eng::Sphere poles("p", 2, 4, 1.0f);
    EXPECT_EQ(2, poles.getMeshData()->getVertexCount());
    EXPECT_EQ(0, poles.getMeshData()->indexBuffer->getCount());
}

TEST(Sphere, TheDebugSphereHasByteIndices) {
    eng::Sphere sphere("bsphere", 10, 10, 1.0f);
    EXPECT_EQ(90, sphere.getMeshData()->getVertexCount());
    EXPECT_EQ(480, sphere.getMeshData()->indexBuffer->getCount());
    // The highest index is 89, which fits in a byte.
    EXPECT_EQ(eng::IndexDataType::Byte, sphere.getMeshData()->indexBuffer->getWidth());
}

TEST(Sphere, RebuildMovesInPlaceOrReplacesArrays) {
    eng::Sphere sphere("s", 4, 4, 1.0f);
    const Handle<eng::MeshData> data = sphere.getMeshData();
    const eng::FloatBufferData* positionData = data->vertexBuffer.get();
    const eng::Buffer<float>* positions = data->vertexBuffer->buffer.get();
    // Construction may leave the flags set, so they are cleared to make the checks below speak for
    // the rebuild alone.
    data->vertexBuffer->dirty = data->normalBuffer->dirty = data->textureCoords[0]->dirty = false;

    sphere.updateGeometry(glm::vec3(5, 0, 0), 4, 4, 2.0f);
    // Unchanged sample counts need arrays of the same length, so the values are overwritten in
    // place and the dirty flags are what tells of the change.
    EXPECT_EQ(positions, data->vertexBuffer->buffer.get());
    EXPECT_TRUE(data->vertexBuffer->dirty);
    EXPECT_TRUE(data->normalBuffer->dirty);
    EXPECT_TRUE(data->textureCoords[0]->dirty);
    expectVec(glm::vec3(5, 0, 2), position(sphere, 11));

    sphere.updateGeometry(glm::vec3(0), 10, 10, 1.0f);
    // More vertices need longer arrays. The FloatBufferData object stays and only the buffer
    // inside it is replaced, so holders of the outer object see the new values.
    EXPECT_EQ(positionData, data->vertexBuffer.get());
    EXPECT_NE(positions, data->vertexBuffer->buffer.get());
    EXPECT_EQ(90, data->getVertexCount());
    EXPECT_EQ(480, data->indexBuffer->getCount());
}

TEST(Dome, ApexFanAndBands) {
    eng::Dome flat("d", 2, 6, 1.0f);
    // Two planes mean one ring of 6 + 1 vertices plus the apex, joined by a fan of 6 triangles.
    EXPECT_EQ(8, flat.getMeshData()->getVertexCount());
    EXPECT_EQ(18, flat.getMeshData()->indexBuffer->getCount());

    eng::Dome dome("d", 3, 4, 2.0f);
    ASSERT_EQ(11, dome.getMeshData()->getVertexCount());
    const glm::vec3 ring1 = position(dome, 5);
    // Ring 1 is halfway up radius 2, and x = sqrt(4 - 1) keeps it on the sphere. The fast sine of
    // 30 degrees would give 1.11 instead of 1.
    EXPECT_FLOAT_EQ(1.0f, ring1.y);
    EXPECT_FLOAT_EQ(1.7320508f, ring1.x);
    expectVec(glm::vec3(0, 2, 0), position(dome, 10));
    EXPECT_EQ(glm::vec2(0.5f, 1), texture(dome, 10));
    const std::vector<int> all = indices(dome);
    ASSERT_EQ(36u, all.size());
    EXPECT_EQ((std::vector<int>{0, 5, 1, 1, 5, 6}), std::vector<int>(all.begin(), all.begin() + 6));
    // The band between the two rings takes 4 * 2 * 3 = 24 indices, so the apex fan starts at
    // offset 24.
    EXPECT_EQ((std::vector<int>{5, 10, 6}), std::vector<int>(all.begin() + 24, all.begin() + 27));
    EXPECT_EQ((std::vector<int>{8, 10, 9}), std::vector<int>(all.end() - 3, all.end()));
}

TEST(Capsule, RingsPolesAndTexture) {
    eng::Capsule capsule("c", 1, 4, 2, 1.0f, 2.0f);
    // Four rings of 4 + 1 vertices and two poles make 22. The top pole lies at half the height
    // plus the radius: 1 + 1 = 2.
    ASSERT_EQ(22, capsule.getMeshData()->getVertexCount());
    expectVec(glm::vec3(0, 2, 0), position(capsule, 0));
    const float ringY[4] = {1.5f, 1.0f, -1.0f, -1.5f};
    // Vertex 0 is the top pole, so ring r starts at 1 + 5 * r.
    for (int ring = 0; ring < 4; ++ring) EXPECT_FLOAT_EQ(ringY[ring], position(capsule, 1 + 5 * ring).y);
    expectVec(glm::vec3(0, -2, 0), position(capsule, 21));
    // v spans the whole length including the caps: (1.5 + 2) / 4 = 0.875.
    EXPECT_FLOAT_EQ(0.875f, texture(capsule, 1).y);
    // u runs from 1 down to 0 around a ring; the seam has u = 0.
    EXPECT_EQ(1.0f, texture(capsule, 1).x);
    EXPECT_EQ(0.0f, texture(capsule, 5).x);
    expectVec(position(capsule, 1), position(capsule, 5), 1e-6f);
    const std::vector<int> all = indices(capsule);
    // Three bands of 8 triangles and two fans of 4 make 32 triangles.
    ASSERT_EQ(96u, all.size());
    EXPECT_EQ((std::vector<int>{2, 1, 0}), std::vector<int>(all.begin(), all.begin() + 3));
    EXPECT_EQ((std::vector<int>{19, 20, 21}), std::vector<int>(all.end() - 3, all.end()));
    for (int v = 0; v < 22; ++v) EXPECT_NEAR(1.0f, glm::length(normal(capsule, v)), 1e-6f) << v;
}

TEST(Torus, CirclesOffTheQuadrantsFollowTheFastSine) {
    eng::Torus torus("t", 4, 3, 0.5f, 2.0f);
    // Both directions repeat their first sample: (4 + 1) * (3 + 1) = 20.
    ASSERT_EQ(20, torus.getMeshData()->getVertexCount());
    expectVec(glm::vec3(2.5f, 0, 0), position(torus, 0));
    // At 120 degrees the fast cosine and sine are -5/9 and 8/9. Scaled to unit length they are
    // -0.530 and 0.848, so x = 2 - 0.265 and z = 0.424.
    expectVec(glm::vec3(1.735f, 0, 0.424f), position(torus, 1), 1e-3f);
    EXPECT_EQ(72, torus.getMeshData()->indexBuffer->getCount());
    // The last circle repeats the first with v = 1.
    expectVec(position(torus, 1), position(torus, 17));
    EXPECT_EQ(1.0f, texture(torus, 17).y);

    eng::Torus thirds("t", 3, 4, 0.5f, 2.0f);
    // The circle's centre uses the fast values without scaling them to unit length: 2 * -5/9 and 2
    // * 8/9. Only the tube offset along the normal has the exact length 0.5.
    expectVec(glm::vec3(-1.111111f, 1.777778f, 0) + 0.5f * normal(thirds, 5), position(thirds, 5), 1e-5f);
}

// Counts below these minimums would divide by zero while the rings are laid
// out; they come from content, so they are refused.
TEST(RingShapes, RefuseSampleCountsThatCannotBeSpaced) {
    // Each constructor call is wrapped in a function so that it throws inside EXPECT_THROW and not
    // while the table is built.
    const std::vector<std::pair<const char*, std::function<void()> > > cases = {
        {"open cylinder of one ring", [] { eng::Cylinder("c", 1, 4, 1, 1, false, true); }},
        {"closed cylinder of one ring", [] { eng::Cylinder("c", 1, 4, 1, 1, true, true); }},
        {"cylinder without radial samples", [] { eng::Cylinder("c", 2, 0, 1, 1, false, true); }},
        {"sphere of one latitude", [] { eng::Sphere("s", 1, 4, 1); }},
        {"sphere without radial samples", [] { eng::Sphere("s", 4, 0, 1); }},
        {"dome of one plane", [] { eng::Dome("d", 1, 4, 1); }},
        {"dome without radial samples", [] { eng::Dome("d", 3, 0, 1); }},
        {"capsule without axis samples", [] { eng::Capsule("c", 0, 4, 2, 1, 1); }},
        {"capsule without sphere samples", [] { eng::Capsule("c", 1, 4, 0, 1, 1); }},
        {"capsule without radial samples", [] { eng::Capsule("c", 1, 0, 2, 1, 1); }},
        {"torus without circle samples", [] { eng::Torus("t", 0, 4, 1, 2); }},
        {"torus without radial samples", [] { eng::Torus("t", 4, -3, 1, 2); }},
        {"sphere too large to count", [] { eng::Sphere("s", 200000, 200000, 1); }},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.second(), eng::IllegalArgumentException) << c.first;
    }
}

TEST(RingShapes, RefusedRebuildsChangeNothing) {
    eng::Sphere sphere("s", 4, 4, 1.0f);
    EXPECT_THROW(sphere.updateGeometry(glm::vec3(1), 1, 4, 3.0f), eng::IllegalArgumentException);
    // The counts must be checked before any field or array is written, or a refused call would
    // leave fields that disagree with the mesh.
    EXPECT_EQ(4, sphere.zSamples);
    EXPECT_EQ(1.0f, sphere.radius);
    EXPECT_EQ(12, sphere.getMeshData()->getVertexCount());

    eng::Cylinder cylinder("c", 2, 4, 1.0f, 2.0f, false, true);
    // The overload without arguments takes its counts from the public fields, so it has to check
    // them again. The mesh keeps its 2 * 5 vertices.
    cylinder.axisSamples = 1;
    EXPECT_THROW(cylinder.updateGeometry(), eng::IllegalArgumentException);
    EXPECT_EQ(10, cylinder.getMeshData()->getVertexCount());
}

} // namespace roundshapestest
