// Flattening scene graphs into merged collision buffers: per-mesh welding, world transforms, the
// 16-bit index limit, and the two tree builds.
#include "levelscene/Munge.h"
#include "levelscene/MungeData.h"
#include "levelscene/ServerBIHTree.h"

#include "MeshFixtures.h"
#include "support/CaptureAppender.h"

#include <eng/BIHTree>
#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/IndexBufferData>
#include <eng/Logger>

#include <glm/gtc/quaternion.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <tuple>

namespace {

using eng::Handle;
using LevelServer::MungeData;
using LevelServer::ServerBIHTree;
using leveltest::makeMesh;
using leveltest::makeNode;

// Checks the path from scene graph to collision tree in stages: welding equal positions,
// flattening one mesh into world-space vertices and indices, gathering meshes, and building whole
// trees. Small helpers turn the results into plain vectors, so they can be compared with
// written-out numbers. This alias lets one test run both builds: the model build, which welds
// corners across meshes, and the level build, which leaves them apart. A test that moves part of a
// graph must update its world transforms before munging it.
typedef std::function<Handle<ServerBIHTree>(const Handle<eng::Spatial>&)> TreeBuilder;

// Runs from begin() to end(), so it takes what lies within the buffer's limit and no spare
// capacity behind it.
std::vector<float> positionsOf(const ServerBIHTree& tree) {
    const eng::Buffer<float>& buffer = *tree.getVertexData()->buffer;
    return std::vector<float>(buffer.begin(), buffer.end());
}

std::vector<int> indicesOf(const ServerBIHTree& tree) {
    std::vector<int> out;
    for (int i = 0; i < tree.getIndexData()->getCount(); ++i) out.push_back(tree.getIndexData()->get(i));
    return out;
}

// Uses the same x, y, z layout that makeMesh() takes, so input and output can be compared
// directly.
std::vector<float> flatten(const std::vector<glm::vec3>& vertices) {
    std::vector<float> out;
    for (const glm::vec3& v : vertices) out.insert(out.end(), {v.x, v.y, v.z});
    return out;
}

// A spatial that is neither a node nor a mesh.
class Marker : public eng::Spatial {
public:
    Marker() : eng::Spatial("marker") {}
    void draw(eng::Renderer&) override {}
    void setMaterial(const Handle<eng::Material>&, bool) override {}
    void updateWorldBound(bool) override {}
    Handle<eng::Spatial> makeCopy(bool, bool) override { return Handle<eng::Spatial>(new Marker); }
    int collideWithVolume(const Handle<eng::BoundingVolume>&, eng::PickResults&) override { return 0; }
    int findPick(const eng::Ray&, eng::PickResults&) override { return 0; }
    void print(std::ostream& os) const override { os << "[Marker]"; }
};

// Two triangles in the y = 0 plane sharing the edge (1, 0, 0)-(0, 0, 1).
Handle<eng::Node> twoTrianglesSharingAnEdge() {
    // Six vertices on four distinct positions. Neither mesh repeats a position within itself, so
    // welding mesh by mesh finds nothing here; only a weld across both can bring six down to four.
    return makeNode({makeMesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}), makeMesh({1, 0, 0, 1, 0, 1, 0, 0, 1}, {0, 1, 2})});
}

// --- welding ---

TEST(MungeWeld, RepeatedPositionCollapsesOntoItsFirstOccurrence) {
    // Vertices 1 and 3 share a position.
    Handle<MungeData> data(new MungeData(makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2, 2, 1, 3})));
    // The duplicate is the last vertex, so it is cut off without moving another one, and only the
    // index that named it changes, from 3 to 1.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), flatten(data->vertices));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 1}), data->indices);
}

TEST(MungeWeld, HolesAreFilledFromTheEndAndIndicesFollowTheMovedVertices) {
    // A B A C B without an index array: indices 0..4. The first A's duplicate is replaced by the
    // last B, itself a duplicate, so C moves into place 2.
    const std::vector<float> a = {1, 0, 0}, b = {0, 2, 0}, c = {0, 0, 3};
    std::vector<float> positions;
    for (const std::vector<float>* p : {&a, &b, &a, &c, &b}) positions.insert(positions.end(), p->begin(), p->end());
    Handle<MungeData> data(new MungeData(makeMesh(positions)));
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0, 3}), flatten(data->vertices));
    // Index 2 named the second A and becomes 0, index 3 follows C from place 3 to place 2, and
    // index 4 named the second B and becomes 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0, 2, 1}), data->indices);
}

TEST(MungeWeld, RandomMeshesKeepEveryCornerAndLeaveNoDuplicates) {
    // The seed is fixed, so a failing round can be repeated.
    const unsigned seed = 20240613;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        // Few distinct positions, so that duplicates run into each other and into the end.
        const int pool = 1 + static_cast<int>(random() % 6);
        const size_t vertexCount = 1 + random() % 12;
        std::vector<glm::vec3> vertices;
        // Positions differ in x alone, so the sets of floats below are enough to tell them apart.
        for (size_t i = 0; i < vertexCount; ++i) vertices.push_back(glm::vec3(static_cast<float>(random() % pool), 0, 0));
        std::vector<uint32_t> indices;
        for (int k = 0; k < 15; ++k) indices.push_back(static_cast<uint32_t>(random() % vertexCount));

        const std::vector<glm::vec3> before = vertices;
        const std::vector<uint32_t> indicesBefore = indices;
        LevelServer::weldVertices(vertices, indices);

        std::set<float> distinct;
        for (const glm::vec3& v : before) distinct.insert(v.x);
        // Covers vertices that no index names as well: welding may drop repeats, but not a
        // position that is merely unused.
        ASSERT_EQ(distinct.size(), vertices.size()) << "round " << round;
        std::set<float> kept;
        for (const glm::vec3& v : vertices) kept.insert(v.x);
        ASSERT_EQ(distinct, kept) << "round " << round;
        // The first vertex is always the first occurrence of its position, so it has to stay in
        // place.
        EXPECT_EQ(before[0], vertices[0]);
        for (size_t k = 0; k < indices.size(); ++k) {
            ASSERT_LT(indices[k], vertices.size()) << "round " << round;
            // A corner's index may change, but the position it leads to may not; otherwise the
            // triangles would change shape.
            ASSERT_EQ(before[indicesBefore[k]], vertices[indices[k]]) << "round " << round << " corner " << k;
        }
    }
}

TEST(MungeWeld, EqualityIsNumericComparison) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -0 equals +0; NaN equals nothing, not even itself.
    std::vector<glm::vec3> vertices = {glm::vec3(0, 0, 0), glm::vec3(-0.0f, 0, -0.0f), glm::vec3(nan, 1, 1),
                                       glm::vec3(nan, 1, 1)};
    std::vector<uint32_t> indices = {0, 1, 2, 3};
    LevelServer::weldVertices(vertices, indices);
    // The two zeros merge and the two NaN vertices stay apart, so four become three.
    ASSERT_EQ(3u, vertices.size());
    // The second zero's place is filled by the last vertex.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 2, 1}), indices);
    // Tested with isnan, because an equality check on NaN fails even when the right value is
    // there.
    EXPECT_TRUE(std::isnan(vertices[1].x) && std::isnan(vertices[2].x));
}

TEST(MungeWeld, MergedBuffersLowerTheVertexLimitAndRewriteShortIndices) {
    Handle<eng::Buffer<float> > vertices = leveltest::floatBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0});
    Handle<eng::Buffer<unsigned short> > indices = leveltest::shortBuffer({0, 1, 2, 2, 1, 3});
    LevelServer::weldVertices(*vertices, *indices);
    // Welding works in place: the limit drops from 12 floats to 9 while the storage stays as large
    // as it was. A reader has to go by the limit, not the capacity.
    EXPECT_EQ(9u, vertices->limit());
    EXPECT_EQ(12u, vertices->capacity());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), std::vector<float>(vertices->begin(), vertices->end()));
    EXPECT_EQ((std::vector<unsigned short>{0, 1, 2, 2, 1, 1}),
              std::vector<unsigned short>(indices->begin(), indices->end()));
}

// --- one mesh ---

TEST(MungeData, PlacesVerticesByTheMeshWorldTransform) {
    Handle<eng::Mesh> mesh = makeMesh({1, 1, 1, 0, 0, 0, 0, 0, 1});
    mesh->setScale(glm::vec3(2, 3, 4));
    mesh->setRotation(glm::angleAxis(static_cast<float>(M_PI / 2), glm::vec3(0, 1, 0)));
    mesh->setTranslation(glm::vec3(10, 0, 5));
    Handle<eng::Node> root = makeNode({mesh});
    root->setTranslation(glm::vec3(0, 100, 0));
    // Munging reads the world transform, so it has to be worked out again after the local scale,
    // rotation and translations are set.
    root->updateGeometricState(0, true);

    Handle<MungeData> data(new MungeData(mesh));
    ASSERT_EQ(3u, data->vertices.size());
    // rotate((2, 3, 4)) about y by 90 degrees = (4, 3, -2); plus the mesh's and the parent's offsets.
    const glm::vec3 expected[] = {glm::vec3(14, 103, 3), glm::vec3(10, 100, 5), glm::vec3(14, 100, 5)};
    // The third vertex shows the order of scaling, rotating and moving: (0, 0, 1) becomes (0, 0,
    // 4), then (4, 0, 0), then (14, 100, 5). Rotating first would scale by the x factor and end at
    // x = 12. The tolerance takes up the rounding of the rotation.
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[i][c], data->vertices[i][c], 1e-4) << i << "," << c;
    }
}

TEST(MungeData, MeshDataWithoutVerticesGivesNothing) {
    Handle<eng::Mesh> noArray = makeMesh({}, {0, 1, 2});
    noArray->getMeshData()->vertexBuffer = nullptr;
    Handle<eng::Mesh> discarded = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    discarded->getMeshData()->vertexBuffer->buffer->discardData();
    // One mesh has no vertex array, the other has an array whose data was discarded. Both still
    // have indices, which must be dropped too: after a merge they would name the vertices of other
    // meshes.
    for (const Handle<eng::Mesh>& mesh : {noArray, discarded}) {
        Handle<MungeData> data(new MungeData(mesh));
        EXPECT_TRUE(data->vertices.empty());
        EXPECT_TRUE(data->indices.empty());
    }
}

TEST(MungeData, RefusesWhatItCannotFlatten) {
    Handle<eng::Mesh> strip = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // The mesh is otherwise in order, so the index mode alone causes the refusal.
    strip->getMeshData()->indexMode = 1;
    try {
        MungeData data(strip);
        FAIL() << "a strip was munged";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("unsupported index mode: cannot munge", e.message());
    }

    // An index past the mesh's own vertices would name another mesh's vertex once merged.
    EXPECT_THROW(MungeData(makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3})), eng::IllegalArgumentException);

    Handle<eng::Mesh> noData = makeMesh({0, 0, 0});
    // Missing mesh data is an error, unlike mesh data without vertices, which gives an empty
    // result.
    noData->setMeshData(nullptr);
    EXPECT_THROW(MungeData data(noData), eng::NullHandleException);
}

TEST(MungeData, AppendRebasesPastTheVerticesAlreadyWritten) {
    Handle<MungeData> data(new MungeData(makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 1, 0})));
    eng::Buffer<float> vertices(15);
    eng::Buffer<unsigned short> indices(4);
    // Counts floats, not vertices: 6 means two vertices are already written, so 2 is added to each
    // index and {2, 1, 0} comes out as {4, 3, 2}.
    size_t vertexCursor = 6;
    size_t indexCursor = 1;
    data->appendTo(vertices, vertexCursor, indices, indexCursor);
    // Both cursors end just past what was written, 6 + 9 floats and 1 + 3 indices, ready for the
    // next mesh to follow on.
    EXPECT_EQ(15u, vertexCursor);
    EXPECT_EQ(4u, indexCursor);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), std::vector<float>(vertices.begin() + 6, vertices.end()));
    EXPECT_EQ((std::vector<unsigned short>{4, 3, 2}), std::vector<unsigned short>(indices.begin() + 1, indices.end()));
}

TEST(GatherMeshes, DepthFirstInChildOrderSkippingOtherSpatials) {
    // The x coordinate serves as a label, so the order of the meshes can be read from their first
    // vertices.
    auto marked = [](float x) { return makeMesh({x, 0, 0, x, 1, 0, x, 0, 1}); };
    Handle<eng::Node> root = makeNode({marked(1), makeNode({marked(2), Handle<eng::Spatial>(new Marker), marked(3)}),
                                       makeNode({}), marked(4)});
    std::vector<Handle<MungeData> > list;
    LevelServer::gatherMeshes(list, root);
    ASSERT_EQ(4u, list.size());
    // The nested meshes 2 and 3 come before their parent's later sibling 4; the marker and the
    // empty node leave no entry.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<float>(i + 1), list[i]->vertices[0].x);

    list.clear();
    // The root may itself be a mesh.
    LevelServer::gatherMeshes(list, marked(7));
    ASSERT_EQ(1u, list.size());
}

// --- the builds ---

TEST(CollisionTrees, SharedCornersMergeOnlyInModelTrees) {
    const Handle<ServerBIHTree> model = LevelServer::buildModelCollisionTree(twoTrianglesSharingAnEdge());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}), positionsOf(*model));
    // Merged but not yet welded, places 3 and 5 repeat places 1 and 2. Welding moves (1, 0, 1)
    // from place 4 to 3, so the second triangle's 3, 4, 5 become 1, 3, 2.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1, 3, 2}), indicesOf(*model));
    // The vertex buffer the tree keeps is no larger than what it holds.
    EXPECT_EQ(12u, model->getVertexData()->buffer->capacity());

    const Handle<ServerBIHTree> level = LevelServer::buildLevelCollisionTree(twoTrianglesSharingAnEdge());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1}), positionsOf(*level));
    // The second mesh's indices are only raised by the three vertices before it; the shared
    // corners stay double.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), indicesOf(*level));
    EXPECT_EQ(2, level->getTree()->getTriangleCount());
}

TEST(CollisionTrees, TreesAnswerInWorldCoordinates) {
    Handle<eng::Node> root = twoTrianglesSharingAnEdge();
    root->setTranslation(glm::vec3(0, 5, 0));
    root->updateGeometricState(0, true);
    const eng::Ray down(glm::vec3(0.75f, 10, 0.75f), glm::vec3(0, -1, 0));
    const eng::Ray downAtOrigin(glm::vec3(0.75f, 1, 0.75f), glm::vec3(0, -1, 0));
    for (const Handle<ServerBIHTree>& tree :
         {LevelServer::buildModelCollisionTree(root), LevelServer::buildLevelCollisionTree(root)}) {
        // The plane now lies at y = 5, so the ray from y = 10 meets it at distance 5. The limit is
        // a squared distance and excludes its own value: 26 lets the hit count, while 25 does not.
        EXPECT_TRUE(tree->intersects(down, 26.0f, false));
        EXPECT_FALSE(tree->intersects(down, 25.0f, false));
        // This ray starts below the moved plane and points away from it. A hit would mean that the
        // tree still held the mesh at y = 0.
        EXPECT_FALSE(tree->intersects(downAtOrigin, 1000.0f, false));
    }
}

TEST(CollisionTrees, GraphWithoutMeshesGivesATreeThatNeverBlocks) {
    Handle<eng::Node> root = makeNode({makeNode({}), Handle<eng::Spatial>(new Marker)});
    for (const Handle<ServerBIHTree>& tree :
         {LevelServer::buildModelCollisionTree(root), LevelServer::buildLevelCollisionTree(root)}) {
        // A graph without meshes gives a real tree over empty buffers, not null and not an
        // exception, so callers can query it as usual.
        EXPECT_EQ(0, tree->getVertexData()->getTupleCount());
        EXPECT_EQ(0, tree->getIndexData()->getCount());
        EXPECT_EQ(0, tree->getTree()->getTriangleCount());
        EXPECT_FALSE(tree->intersects(eng::Ray(glm::vec3(0), glm::vec3(0, 0, 1)), 1e30f, false));
    }
}

// The parameters are whether to use the model build and the highest index the merged mesh needs.
class IndexLimit : public testing::TestWithParam<std::tuple<bool, int> > {};

// A first mesh of n distinct vertices (one triangle) followed by a triangle of three more: the
// triangle's last index is n + 2.
TEST_P(IndexLimit, SixteenBitIndicesAddressAtMost65536Vertices) {
    const bool model = std::get<0>(GetParam());
    const int lastIndex = std::get<1>(GetParam());
    // For 65535 the first mesh has 65533 vertices and the second takes indices 65533 to 65535,
    // which makes 65536 vertices in all.
    const int n = lastIndex - 2;
    std::vector<float> grid;
    // Rows of 256 keep the positions distinct: vertex 300 lies at (44, 1, 0). Repeats would be
    // welded by the model build, and the highest index would fall short of the limit under test.
    for (int i = 0; i < n; ++i) grid.insert(grid.end(), {static_cast<float>(i % 256), static_cast<float>(i / 256), 0});
    Handle<eng::Node> root = makeNode({makeMesh(grid, {0, 1, 2}), makeMesh({0, 0, 5, 1, 0, 5, 0, 1, 5})});
    const TreeBuilder build = model ? TreeBuilder(LevelServer::buildModelCollisionTree)
                                    : TreeBuilder(LevelServer::buildLevelCollisionTree);
    if (lastIndex <= 65535) {
        const Handle<ServerBIHTree> tree = build(root);
        EXPECT_EQ(n + 3, tree->getVertexData()->getTupleCount());
        EXPECT_EQ(lastIndex, tree->getIndexData()->get(5));
        // The first mesh's three corners lie on one line, so only the last triangle, at z = 5, can
        // stop the ray. A hit therefore needs its high indices to be read correctly.
        EXPECT_TRUE(tree->intersects(eng::Ray(glm::vec3(0.25f, 0.25f, 10), glm::vec3(0, 0, -1)), 100.0f, false));
        return;
    }
    try {
        build(root);
        FAIL() << "index " << lastIndex << " was accepted";
    } catch (const eng::Exception& e) {
        // In 16 bits 65536 would wrap round to 0 and join the triangle to the wrong vertex, so the
        // build has to refuse.
        EXPECT_EQ("resulting index is too large", e.message());
    }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, IndexLimit,
                         testing::Combine(testing::Bool(), testing::Values(65535, 65536)),
                         [](const testing::TestParamInfo<std::tuple<bool, int> >& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; this yields names such as ModelIndex65535.
                             return std::string(std::get<0>(info.param) ? "Model" : "Level") + "Index" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(CollisionTrees, AFaultyMeshAbandonsTheBuild) {
    Handle<eng::Mesh> fan = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0});
    fan->getMeshData()->indexMode = 2;
    // The sound mesh comes first, so the fault turns up with part of the graph already in order,
    // and still no tree comes back.
    Handle<eng::Node> root = makeNode({makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}), fan});
    for (const TreeBuilder& build :
         {TreeBuilder(LevelServer::buildModelCollisionTree), TreeBuilder(LevelServer::buildLevelCollisionTree)}) {
        try {
            build(root);
            FAIL() << "a fan was munged";
        } catch (const eng::Exception& e) {
            EXPECT_EQ("unsupported index mode: cannot munge", e.message());
        }
        // A null root is refused with an exception, unlike a graph that merely has no meshes.
        EXPECT_THROW(build(Handle<eng::Spatial>()), eng::NullHandleException);
    }
}

TEST(CollisionTrees, BuildsReportAtDebugOnly) {
    testsupport::CaptureAppender capture;
    {
        // The inner block ends this setting before the debug level is set below.
        testsupport::ScopedLogLevel info("com.corvane.server.leveldata.Munge", eng::LEVEL_INFO);
        LevelServer::buildModelCollisionTree(twoTrianglesSharingAnEdge());
        LevelServer::buildLevelCollisionTree(twoTrianglesSharingAnEdge());
        EXPECT_EQ(0u, capture.size());
    }
    testsupport::ScopedLogLevel debug("com.corvane.server.leveldata.Munge", eng::LEVEL_DEBUG);
    LevelServer::buildModelCollisionTree(twoTrianglesSharingAnEdge());
    LevelServer::buildLevelCollisionTree(twoTrianglesSharingAnEdge());
    const std::vector<testsupport::CapturedLine> lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(eng::LEVEL_DEBUG, lines[0].level);
    // The captured logger name lacks the leading part of the name that the level was set on.
    EXPECT_EQ("leveldata.Munge", lines[0].logger);
    // Four vertices remain of six because the model build welds the shared edge. The time varies
    // from run to run, so it is matched by its form only.
    EXPECT_THAT(lines[0].message,
                testing::MatchesRegex(
                    "munged 2 meshes in [0-9]+\\.[0-9]{4}s \\(4 verts, 6 indices out of an original 6 verts\\)"));
    // The level build welds nothing across the meshes, so all six vertices are reported.
    EXPECT_THAT(lines[1].message,
                testing::MatchesRegex("created BIH tree from 6 verts, 6 indices in [0-9]+\\.[0-9]{4}s \\)"));
}

} // namespace
