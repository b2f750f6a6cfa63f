/*
 * Drives mesh data through its life: attribute arrays are set, optionally packed into one
 * interleaved array, copied, uploaded to GL buffers and dropped from client memory. Other tests
 * read triangles, random points and ray hits back from the same arrays. Most meshes come from two
 * helpers, one whose positions name their vertex and one with two separate triangles, so a wrong
 * index shows up as a wrong coordinate. Calls that cannot succeed must throw, return false or give
 * a zero vector, depending on the method.
 */
#include <eng/BoundingSphere>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/MeshData>
#include <eng/Random>
#include <eng/RendererRecord>
#include <eng/Spatial>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <vector>

using eng::Buffer;
using eng::FloatBufferData;
using eng::Handle;
using eng::IndexBufferData;
using eng::MeshData;

namespace {

using testsupport::floats;
using testsupport::shorts;

// Copies the whole array out so that two buffers can be compared by value in one expectation. The
// handle and its buffer must both be set.
std::vector<float> valuesOf(const Handle<FloatBufferData>& data) {
    return std::vector<float>(data->buffer->begin(), data->buffer->end());
}

// Vertex i at (i, 10 i, 100 i), so a position names its vertex.
Handle<MeshData> numbered(int vertices, eng::IndexMode mode = eng::IndexMode::Triangles) {
    std::vector<float> p;
    for (int i = 0; i < vertices; ++i) p.insert(p.end(), {float(i), 10.0f * i, 100.0f * i});
    Handle<MeshData> mesh(new MeshData());
    mesh->setVertexBuffer(floats(p));
    // The mode is held as a plain int, hence the cast. Tests below also store 9 and -1 there to
    // see how an unknown mode is handled.
    mesh->indexMode = static_cast<int>(mode);
    return mesh;
}

// The expected position of vertex i. It must keep the same formula as numbered(), or every corner
// check fails.
glm::vec3 vertex(int i) { return glm::vec3(i, 10.0f * i, 100.0f * i); }

TEST(MeshData, SettersReplaceAndClear) {
    Handle<MeshData> mesh(new MeshData());
    EXPECT_EQ(eng::DataMode::Arrays, mesh->dataMode);
    EXPECT_EQ(0, mesh->indexMode);

    // Ten floats at three per vertex make three whole vertices; the float left over is not
    // counted.
    mesh->setVertexBuffer(floats(std::vector<float>(10, 0.0f)));
    EXPECT_EQ(3, mesh->getVertexCount());
    EXPECT_EQ(3, mesh->vertexBuffer->getValuesPerTuple());
    // A null handle removes the attribute itself, so the vertex count falls back to 0 instead of
    // keeping the old 3.
    mesh->setVertexBuffer(Handle<Buffer<float> >());
    EXPECT_EQ(0, mesh->getVertexCount());
    EXPECT_FALSE(mesh->vertexBuffer);

    Handle<Buffer<float> > first = floats({0, 0});
    mesh->setTextureBuffer(first);
    ASSERT_EQ(1u, mesh->textureCoords.size());
    // A second call replaces unit 0 and does not append another, so the list stays at one entry
    // holding the new buffer.
    mesh->setTextureBuffer(floats({1, 1}));
    ASSERT_EQ(1u, mesh->textureCoords.size());
    EXPECT_NE(first.get(), mesh->textureCoords[0]->buffer.get());
    EXPECT_EQ(2, mesh->textureCoords[0]->getValuesPerTuple());

    mesh->setColorBuffer(floats({1, 1, 1, 1}));
    EXPECT_EQ(4, mesh->colorBuffer->getValuesPerTuple());
    mesh->setIndexBuffer(shorts({0, 1, 2}));
    EXPECT_EQ(eng::IndexDataType::Short, mesh->indexBuffer->getWidth());
    mesh->setIndexBuffer(Handle<Buffer<unsigned short> >());
    EXPECT_FALSE(mesh->indexBuffer);
}

TEST(MeshData, InterleaveLayouts) {
    // Slots run in the order positions, normals, colours, texture units 0 to 3, joint indices,
    // joint weights. Offsets and stride count floats, and an absent slot takes no room: in the
    // first case colours start at 3, the texture unit at 3 + 4 = 7, and the stride is 7 + 2 = 9.
    // With everything present it is 3 + 3 + 4 + 4 * 2 + 4 + 4 = 26.
    struct Case {
        const char* what;
        bool normals, colors;
        int textureUnits;
        bool joints;
        int stride;
        std::vector<int> offsets; // per slot, -1 for absent
    } cases[] = {
        {"positions, colours, one unit", false, true, 1, false, 9, {0, -1, 3, 7, -1, -1, -1, -1, -1}},
        {"everything", true, true, 4, true, 26, {0, 3, 6, 10, 12, 14, 16, 18, 22}},
        {"positions only", false, false, 0, false, 3, {0, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    const int vertices = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<MeshData> mesh = numbered(vertices);
        // Each attribute's values say which attribute and vertex they are.
        auto attribute = [&](int slot, int size) {
            // Component k of vertex i in a slot is 1000 * slot + 10 * i + k, so colour component 3
            // of vertex 1 reads 2013. A value copied to the wrong place can be traced to its
            // source.
            std::vector<float> v;
            for (int i = 0; i < vertices; ++i)
                for (int k = 0; k < size; ++k) v.push_back(1000.0f * slot + 10.0f * i + k);
            return Handle<FloatBufferData>(new FloatBufferData(floats(v), size));
        };
        if (c.normals) mesh->normalBuffer = attribute(1, 3);
        if (c.colors) mesh->colorBuffer = attribute(2, 4);
        // Units are appended directly because setTextureBuffer reaches only the first one.
        for (int unit = 0; unit < c.textureUnits; ++unit) mesh->textureCoords.push_back(attribute(3 + unit, 2));
        if (c.joints) {
            mesh->jointIndexBuffer = attribute(7, 4);
            mesh->jointWeightBuffer = attribute(8, 4);
        }
        // The expected rows are worked out from the formulas, not read from the mesh, since
        // interleave() gives up the separate arrays.
        std::vector<std::vector<float> > expected(vertices);
        for (int i = 0; i < vertices; ++i) {
            expected[i] = {float(i), 10.0f * i, 100.0f * i};
            // Floats per slot, in slot order. These must agree with the sizes passed to
            // attribute() above and with the three floats of a position.
            const int sizes[] = {3, 3, 4, 2, 2, 2, 2, 4, 4};
            for (int slot = 1; slot < MeshData::ATTRIBUTE_COUNT; ++slot) {
                if (c.offsets[slot] < 0) continue;
                for (int k = 0; k < sizes[slot]; ++k) expected[i].push_back(1000.0f * slot + 10.0f * i + k);
            }
        }

        mesh->interleave();
        ASSERT_TRUE(mesh->interleavedBuffer);
        EXPECT_EQ(c.stride, mesh->interleavedBuffer->getValuesPerTuple());
        EXPECT_TRUE(mesh->interleavedBuffer->dirty);
        std::vector<float> packed = valuesOf(mesh->interleavedBuffer);
        // This has to stop the test on a mismatch, because the loop below slices the packed array
        // by stride and would otherwise run past its end.
        ASSERT_EQ(static_cast<size_t>(c.stride * vertices), packed.size());
        for (int i = 0; i < vertices; ++i)
            EXPECT_EQ(expected[i], std::vector<float>(packed.begin() + i * c.stride, packed.begin() + (i + 1) * c.stride));
        for (int slot = 0; slot < MeshData::ATTRIBUTE_COUNT; ++slot) {
            EXPECT_EQ(c.offsets[slot] >= 0, mesh->hasAttribute[slot]) << "slot " << slot;
            // An offset is compared only for a slot that is present; for an absent one only the
            // flag is checked.
            if (c.offsets[slot] >= 0) {
                EXPECT_EQ(c.offsets[slot], mesh->attributeOffset[slot]) << "slot " << slot;
            }
        }
        // Once packed, the separate arrays are released, so the vertex count below has to come
        // from the interleaved buffer.
        EXPECT_FALSE(mesh->vertexBuffer);
        EXPECT_FALSE(mesh->colorBuffer);
        EXPECT_TRUE(mesh->textureCoords.empty());
        EXPECT_EQ(vertices, mesh->getVertexCount());
        EXPECT_TRUE(mesh->interleaved);

        // Positions are still found, through the packed layout.
        glm::vec3 a, b, cc;
        ASSERT_TRUE(mesh->getTriangleVertices(0, a, b, cc));
        EXPECT_EQ(vertex(2), cc);
    }
}

// A refused interleave must leave the mesh as it was: no packed buffer appears and the separate
// arrays are still there. The checks therefore have to come before any array is released.
TEST(MeshData, InterleaveRefusesWhatWouldOverrun) {
    Handle<MeshData> tooManyUnits = numbered(3);
    for (int unit = 0; unit < 5; ++unit) tooManyUnits->setTextureBuffer(floats(std::vector<float>(6, 0.0f)));
    // Setting the texture buffer only replaces unit 0, so this resize is what brings the list to
    // five units, one more than the four the packed layout has slots for.
    tooManyUnits->textureCoords.resize(5, tooManyUnits->textureCoords[0]);
    EXPECT_THROW(tooManyUnits->interleave(), eng::IllegalArgumentException);
    EXPECT_FALSE(tooManyUnits->interleavedBuffer);
    EXPECT_TRUE(tooManyUnits->vertexBuffer);
    EXPECT_EQ(5u, tooManyUnits->textureCoords.size());

    // Colours for two of three vertices.
    Handle<MeshData> shortColors = numbered(3);
    // Eight floats at four per colour cover two vertices. Packing a third would read beyond the
    // array.
    shortColors->setColorBuffer(floats(std::vector<float>(8, 1.0f)));
    EXPECT_THROW(shortColors->interleave(), eng::IllegalArgumentException);
    EXPECT_FALSE(shortColors->interleavedBuffer);
    EXPECT_TRUE(shortColors->colorBuffer);
}

TEST(MeshData, CopiesShareOrDuplicate) {
    Handle<MeshData> source = numbered(3);
    source->setColorBuffer(floats(std::vector<float>(12, 0.5f)));
    source->setIndexBuffer(shorts({0, 1, 2}));
    // VBO and TriangleFan both differ from what a new mesh starts with, so the copies below cannot
    // match by default values alone.
    source->dataMode = eng::DataMode::VBO;
    source->indexMode = static_cast<int>(eng::IndexMode::TriangleFan);
    source->randomPoints.push_back(glm::vec3(1, 2, 3));

    Handle<MeshData> shallow = source->makeCopy(false);
    EXPECT_EQ(source->vertexBuffer.get(), shallow->vertexBuffer.get());
    // The shallow copy holds the same buffer object, so a flag set through one mesh is seen
    // through the other.
    shallow->vertexBuffer->dirty = true;
    EXPECT_TRUE(source->vertexBuffer->dirty);
    source->vertexBuffer->dirty = false;

    Handle<MeshData> deep = source->makeCopy(true);
    for (const Handle<MeshData>& copy : {shallow, deep}) {
        EXPECT_EQ(eng::DataMode::VBO, copy->dataMode);
        EXPECT_EQ(3, copy->getVertexCount());
        EXPECT_EQ(static_cast<int>(eng::IndexMode::TriangleFan), copy->indexMode);
        EXPECT_EQ(source->randomPoints, copy->randomPoints);
    }
    EXPECT_NE(source->vertexBuffer.get(), deep->vertexBuffer.get());
    EXPECT_NE(source->indexBuffer.get(), deep->indexBuffer.get());
    EXPECT_EQ(valuesOf(source->colorBuffer), valuesOf(deep->colorBuffer));
    (*deep->vertexBuffer->buffer)[0] = 42.0f;
    // The write to the deep copy's first float must not reach the source, where vertex 0 still has
    // x = 0.
    EXPECT_EQ(0.0f, (*source->vertexBuffer->buffer)[0]);
    EXPECT_EQ(2, deep->indexBuffer->get(2));
}

// Primitive p has corners 3p, 3p + 1, 3p + 2 in a triangle list and 0, p + 1, p + 2 in a fan. A
// strip uses p, p + 1, p + 2 but swaps the first two when p is odd, so primitive 1 gives 2, 1, 3.
// With indices those numbers are places in the index array: the strip {4, 3, 2, 1} turns places 2,
// 1, 3 into vertices 2, 3, 1.
TEST(MeshData, TriangleCorners) {
    struct Case {
        const char* what;
        eng::IndexMode mode;
        std::vector<unsigned short> indices; // empty: no index array
        // Counted from 0. Six vertices make two separate triangles, so primitive 2 is the first
        // one out of range.
        int primitive;
        bool found;
        // Expected vertex numbers, not positions. They are ignored when found is false.
        int a, b, c;
    } cases[] = {
        {"triangles", eng::IndexMode::Triangles, {}, 1, true, 3, 4, 5},
        {"strip keeps the winding", eng::IndexMode::TriangleStrip, {}, 1, true, 2, 1, 3},
        {"fan", eng::IndexMode::TriangleFan, {}, 2, true, 0, 3, 4},
        {"indexed triangles", eng::IndexMode::Triangles, {5, 0, 2, 1, 3, 4}, 0, true, 5, 0, 2},
        {"indexed strip", eng::IndexMode::TriangleStrip, {4, 3, 2, 1}, 1, true, 2, 3, 1},
        {"past the last", eng::IndexMode::Triangles, {}, 2, false, 0, 0, 0},
        {"negative", eng::IndexMode::Triangles, {}, -1, false, 0, 0, 0},
        {"index of a missing vertex", eng::IndexMode::Triangles, {0, 1, 6}, 0, false, 0, 0, 0},
        {"missing vertex through a view", eng::IndexMode::TriangleStrip, {0, 1, 9}, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<MeshData> mesh = numbered(6, c.mode);
        if (!c.indices.empty()) mesh->setIndexBuffer(shorts(c.indices));
        // No vertex of numbered() has a negative coordinate, so finding -1 afterwards shows that a
        // failed lookup wrote nothing to its output.
        const glm::vec3 untouched(-1.0f);
        glm::vec3 a = untouched, b = untouched, cc = untouched;
        ASSERT_EQ(c.found, mesh->getTriangleVertices(c.primitive, a, b, cc));
        if (!c.found) {
            EXPECT_EQ(untouched, a);
            continue;
        }
        EXPECT_EQ(vertex(c.a), a);
        EXPECT_EQ(vertex(c.b), b);
        EXPECT_EQ(vertex(c.c), cc);
    }
}

// A primitive index buffer lists the vertices of each primitive in full. Strips and fans have to
// be expanded into a new buffer for that, and the primitive count follows from the expanded form.
TEST(MeshData, PrimitiveViewsAndCounts) {
    Handle<MeshData> lines = numbered(4, eng::IndexMode::Lines);
    lines->setIndexBuffer(shorts({0, 1, 2, 3}));
    // An indexed line list already names two vertices per line, so the mesh hands out its own
    // buffer and makes no copy.
    EXPECT_EQ(lines->indexBuffer.get(), lines->getPrimitiveIndexBuffer().get());
    EXPECT_EQ(2u, lines->getPrimitiveCount());

    lines->indexMode = static_cast<int>(eng::IndexMode::LineStrip);
    Handle<IndexBufferData> strip = lines->getPrimitiveIndexBuffer();
    EXPECT_NE(lines->indexBuffer.get(), strip.get());
    // Four strip indices join into three segments, written out as 3 * 2 = 6 indices.
    EXPECT_EQ(6, strip->getCount());
    EXPECT_EQ(3u, lines->getPrimitiveCount());

    Handle<MeshData> loose = numbered(5, eng::IndexMode::TriangleFan);
    // With no index array the view is made from the vertex count: a fan of five vertices has 5 - 2
    // = 3 triangles, hence 9 indices.
    EXPECT_EQ(9, loose->getPrimitiveIndexBuffer()->getCount());
    EXPECT_EQ(3u, loose->getPrimitiveCount());

    loose->indexMode = 9;
    // The two calls treat an unknown mode differently: asking for the view throws, while the
    // triangle lookup just reports that nothing was found.
    EXPECT_THROW(loose->getPrimitiveIndexBuffer(), eng::IllegalArgumentException);
    glm::vec3 a, b, c;
    EXPECT_FALSE(loose->getTriangleVertices(0, a, b, c));
}

TEST(MeshData, UploadAndDiscardOnlyInVBOMode) {
    testsupport::RecordingGL gl;
    // While this object lives, GL calls go to the recorder, so the test needs no context and can
    // read back the bytes that were uploaded.
    eng::ScopedGLApi scoped(&gl);
    eng::RendererRecord record;

    Handle<MeshData> mesh = numbered(3);
    mesh->setColorBuffer(floats(std::vector<float>(12, 1.0f)));
    mesh->setIndexBuffer(shorts({0, 1, 2}));
    // The mesh is still in Arrays mode, where uploading returns 0 and discarding keeps the client
    // arrays. Dropping them here would lose the only copy, as nothing has been uploaded.
    EXPECT_EQ(0u, mesh->uploadToVBOs(record));
    mesh->discardClientData(true, true);
    EXPECT_TRUE(gl.calls().empty());
    EXPECT_TRUE(mesh->indexBuffer->hasBuffer());

    mesh->dataMode = eng::DataMode::VBO;
    const unsigned last = mesh->uploadToVBOs(record);
    EXPECT_EQ(3u, gl.callsOf("bufferData").size());
    // The returned id is that of the index buffer, although three buffers were uploaded.
    EXPECT_EQ(mesh->indexBuffer->getVBOId(), last);
    // Three positions of three 4-byte floats take 36 bytes, and three colours of four floats take
    // 48.
    EXPECT_EQ(36u, gl.bufferBytes(mesh->vertexBuffer->getVBOId()).size());
    EXPECT_EQ(48u, gl.bufferBytes(mesh->colorBuffer->getVBOId()).size());

    // Positions stay for picking; every other array goes, its count stays.
    mesh->discardClientData(false, true);
    EXPECT_FALSE(mesh->indexBuffer->hasBuffer());
    EXPECT_EQ(3, mesh->indexBuffer->getCount());
    EXPECT_TRUE(mesh->vertexBuffer->buffer->hasData());
    EXPECT_FALSE(mesh->colorBuffer->buffer->hasData());
    EXPECT_EQ(3, mesh->colorBuffer->getTupleCount());
    glm::vec3 a, b, c;
    // The positions are still in memory, but the index array that says which of them form the
    // triangle is gone, so the lookup reports false.
    EXPECT_FALSE(mesh->getTriangleVertices(0, a, b, c));

    mesh->discardClientData(true, false);
    EXPECT_FALSE(mesh->vertexBuffer->buffer->hasData());
    EXPECT_EQ(3, mesh->vertexBuffer->getTupleCount());
    // Copying a buffer whose client data was discarded has to work and yield another one without
    // data.
    EXPECT_FALSE(mesh->vertexBuffer->makeCopy()->buffer->hasData());
    // With no positions left in client memory there is nothing to pick from, and the result is the
    // zero vector.
    EXPECT_EQ(glm::vec3(0), mesh->getRandomSurfacePoint(false));
}

TEST(MeshData, TranslateAndRotate) {
    Handle<MeshData> mesh = numbered(2);
    mesh->setNormalBuffer(floats({1, 0, 0, 0, 1, 0}));
    mesh->translatePoints(glm::vec3(1, 0, 0));
    // Vertex 0 moves from the origin to (1, 0, 0) and vertex 1 from (1, 10, 100) to (2, 10, 100).
    EXPECT_EQ((std::vector<float>{1, 0, 0, 2, 10, 100}), valuesOf(mesh->vertexBuffer));
    EXPECT_TRUE(mesh->vertexBuffer->dirty);

    // A quarter turn about z takes the x axis to the y axis and the y axis to minus x. The sine
    // and cosine are rounded, so the results are compared with a tolerance.
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    mesh->rotateNormals(quarter);
    std::vector<float> n = valuesOf(mesh->normalBuffer);
    EXPECT_NEAR(0.0f, n[0], 1e-6f);
    EXPECT_NEAR(1.0f, n[1], 1e-6f);
    EXPECT_NEAR(-1.0f, n[3], 1e-6f);
    EXPECT_NEAR(0.0f, n[4], 1e-6f);
    // This turns the already translated positions. At (1, 0, 0) vertex 0 shows the rotation, which
    // it could not do from its first place at the origin.
    mesh->rotatePoints(quarter);
    std::vector<float> p = valuesOf(mesh->vertexBuffer);
    EXPECT_NEAR(0.0f, p[0], 1e-6f);
    EXPECT_NEAR(1.0f, p[1], 1e-6f);
}

// Two triangles in the plane z = 0: (0,0)-(1,0)-(0,1) and (5,5)-(6,5)-(5,6).
Handle<MeshData> twoTriangles() {
    Handle<MeshData> mesh(new MeshData());
    // Six vertices without indices. The second triangle lies well away from the first, so a point
    // tells which primitive it came from.
    mesh->setVertexBuffer(floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0}));
    return mesh;
}

TEST(MeshData, RandomSurfacePointsLieOnTheSurface) {
    // A fixed seed keeps the draws repeatable, and the trace prints it with any failure.
    const uint64_t seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    eng::RandomGen random(seed);

    // The last primitive is never chosen, so every point is on the first.
    Handle<MeshData> mesh = twoTriangles();
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 p = mesh->getRandomSurfacePoint(false, random);
        EXPECT_EQ(0.0f, p.z);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_GE(p.y, 0.0f);
        // Together with the two lower limits this describes the inside of the first triangle. The
        // slack allows for rounding when the corners are blended.
        EXPECT_LE(p.x + p.y, 1.0f + 1e-6f);
    }

    Handle<MeshData> lines(new MeshData());
    // The second segment runs from (7, 7, 7) to (8, 8, 8), so y = 0 proves that a point lies on
    // the first one.
    lines->setVertexBuffer(floats({0, 0, 0, 2, 0, 0, 7, 7, 7, 8, 8, 8}));
    lines->indexMode = static_cast<int>(eng::IndexMode::Lines);
    Handle<MeshData> points = twoTriangles();
    points->indexMode = static_cast<int>(eng::IndexMode::Points);
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 p = lines->getRandomSurfacePoint(false, random);
        EXPECT_EQ(0.0f, p.y);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 2.0f);
        const glm::vec3 q = points->getRandomSurfacePoint(false, random);
        EXPECT_EQ(0.0f, q.z);
        EXPECT_NE(glm::vec3(5, 6, 0), q); // the last vertex
    }

    // The same seed draws the same points.
    eng::RandomGen again(seed), other(seed);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mesh->getRandomSurfacePoint(false, again), mesh->getRandomSurfacePoint(false, other));
}

// The last vertex or primitive is otherwise left out of the draw. When there is only one, that
// rule would leave nothing, so the single element is used, and with no vertices the result is the
// zero vector.
TEST(MeshData, RandomPicksOnTinyOrEmptyMeshes) {
    eng::RandomGen random(7);
    struct Case {
        const char* what;
        std::vector<float> positions;
        eng::IndexMode mode;
        // Expected from both the vertex and the surface pick. It is not used when
        // surfaceOnFirstTriangle is set, where the result varies from draw to draw.
        glm::vec3 vertexPick;
        bool surfaceOnFirstTriangle;
    } cases[] = {
        {"one vertex", {3, 4, 5}, eng::IndexMode::Points, glm::vec3(3, 4, 5), false},
        {"one triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, eng::IndexMode::Triangles, glm::vec3(0), true},
        {"no vertices", {}, eng::IndexMode::Triangles, glm::vec3(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<MeshData> mesh(new MeshData());
        // The empty case leaves the vertex buffer unset, not set to an array of length zero.
        if (!c.positions.empty()) mesh->setVertexBuffer(floats(c.positions));
        mesh->indexMode = static_cast<int>(c.mode);
        for (int i = 0; i < 20; ++i) {
            const glm::vec3 v = mesh->getRandomVertex(false, random);
            if (c.surfaceOnFirstTriangle) {
                EXPECT_TRUE(v == glm::vec3(0) || v == glm::vec3(1, 0, 0)); // never the last vertex
            } else {
                EXPECT_EQ(c.vertexPick, v);
            }
            const glm::vec3 s = mesh->getRandomSurfacePoint(false, random);
            if (c.surfaceOnFirstTriangle) {
                EXPECT_LE(s.x + s.y, 1.0f + 1e-6f);
            } else {
                EXPECT_EQ(c.vertexPick, s);
            }
        }
    }

    Handle<MeshData> unknownMode = twoTriangles();
    unknownMode->indexMode = -1;
    // Random picks answer an unknown mode with the zero vector instead of throwing.
    EXPECT_EQ(glm::vec3(0), unknownMode->getRandomSurfacePoint(false, random));
}

TEST(MeshData, RayQueriesGoThroughTheCollisionTree) {
    // Lets warnings of this logger through, so that the message about the missing volume can reach
    // the appender.
    testsupport::ScopedLogLevel level("com.corvane.eng.MeshData", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    Handle<MeshData> mesh = twoTriangles();
    eng::EngTransform placed;
    placed.translation = glm::vec3(0, 0, 10);
    Handle<eng::BoundingVolume> bound(new eng::BoundingSphere(20.0f, glm::vec3(0, 0, 10)));
    eng::PickResults results;
    // The point (5.25, 5.25) lies inside the second triangle, as its offsets from the corner (5,
    // 5) add up to 0.5, below 1. The transform lifts the mesh to z = 10, which gives the hit
    // distance of 10.
    eng::Ray ray(glm::vec3(5.25f, 5.25f, 0), glm::vec3(0, 0, 1));

    // Without a world bound the query finds nothing and logs a warning, yet it has already built
    // the collision tree.
    EXPECT_EQ(0, mesh->findCollisions(ray, placed, Handle<eng::BoundingVolume>(), results, Handle<eng::Spatial>()));
    EXPECT_TRUE(capture.contains("Attempting to collide with null volume"));
    ASSERT_TRUE(mesh->collisionTree);
    const eng::BIHTree* tree = mesh->collisionTree.get();

    EXPECT_EQ(1, mesh->findCollisions(ray, placed, bound, results, Handle<eng::Spatial>()));
    ASSERT_EQ(1u, results.getCount());
    EXPECT_EQ(1, results.records[0].primitiveIndex);
    EXPECT_NEAR(10.0f, results.records[0].distance, 1e-5f);
    // The second query uses the tree built by the first. A copy, even one sharing the arrays,
    // starts without a tree.
    EXPECT_EQ(tree, mesh->collisionTree.get());
    EXPECT_FALSE(mesh->makeCopy(false)->collisionTree);
}

TEST(MeshData, RecordedRandomPoints) {
    testsupport::ScopedLogLevel level("com.corvane.eng.MeshData", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    eng::RandomGen random(99);
    Handle<MeshData> mesh = twoTriangles();
    mesh->recordRandomPoints(5, true, random);
    ASSERT_EQ(5u, mesh->getRandomPoints().size());
    for (const glm::vec3& p : mesh->getRandomPoints()) EXPECT_NE(glm::vec3(5, 6, 0), p);
    // Five points are stored and three are asked for, so the list is neither shortened nor drawn
    // again.
    mesh->recordRandomPoints(3, false, random); // already enough
    EXPECT_EQ(5u, mesh->getRandomPoints().size());
    for (int i = 0; i < 20; ++i) {
        // With true as its first argument the pick returns one of the recorded points, so it must
        // be found in the list exactly, without a tolerance.
        const glm::vec3 p = mesh->getRandomSurfacePoint(true, random);
        EXPECT_NE(mesh->getRandomPoints().end(),
                  std::find(mesh->getRandomPoints().begin(), mesh->getRandomPoints().end(), p));
    }

    Handle<MeshData> empty(new MeshData());
    empty->recordRandomPoints(4, false, random);
    // Four points were asked for, but a mesh without positions records a single zero point and
    // logs a warning.
    ASSERT_EQ(1u, empty->getRandomPoints().size());
    EXPECT_EQ(glm::vec3(0), empty->getRandomPoints()[0]);
    EXPECT_TRUE(capture.contains("Failed to record random points... meshdata buffer already discarded."));
}

} // namespace
