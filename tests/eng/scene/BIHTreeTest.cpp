// The collision tree: its build, ray picks and volume collisions, against brute force.
#include <eng/BIHTree>
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/BufferData>
#include <eng/Cylinder>
#include <eng/Exception>
#include <eng/IndexBufferData>
#include <eng/MeshData>
#include <eng/Node>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <set>

namespace {

using eng::Handle;

// Keeps the source buffers beside the tree data built from them, so a brute force check reads the
// same vertices and triangle numbers as the tree.
struct TestMesh {
    Handle<eng::FloatBufferData> vertices;
    Handle<eng::IndexBufferData> indices;
    Handle<eng::BIHTreeData> data;
};

// Copies points and indices into buffers and builds the tree data over them. The indices are not
// checked against the points, which lets a test pass one that lies beyond the last vertex.
TestMesh makeMesh(const std::vector<glm::vec3>& points, const std::vector<int>& indices) {
    TestMesh mesh;
    mesh.vertices = Handle<eng::FloatBufferData>(new eng::FloatBufferData(static_cast<int>(points.size() * 3), 3));
    for (size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 3; ++k) (*mesh.vertices->buffer)[3 * i + k] = points[i][k];
    // Starts at 0 so that an empty index list still gives the index buffer a valid maximum.
    int maxIndex = 0;
    for (int i : indices) maxIndex = std::max(maxIndex, i);
    mesh.indices = Handle<eng::IndexBufferData>(new eng::IndexBufferData(static_cast<int>(indices.size()), maxIndex));
    for (size_t i = 0; i < indices.size(); ++i) mesh.indices->put(static_cast<int>(i), indices[i]);
    // Comes last because the tree is built in this constructor and needs both buffers filled.
    mesh.data = Handle<eng::BIHTreeData>(new eng::BIHTreeData(mesh.vertices, mesh.indices));
    return mesh;
}

// Small random triangles scattered through a box, partly clustered.
TestMesh randomMesh(std::mt19937& random, int triangles) {
    std::uniform_real_distribution<float> place(-10.0f, 10.0f), size(-1.0f, 1.0f);
    std::vector<glm::vec3> points;
    std::vector<int> indices;
    for (int t = 0; t < triangles; ++t) {
        glm::vec3 center(place(random), place(random), place(random));
        // Every third centre is drawn in from a range of 10 to a range of 2 on each axis, so the
        // mesh has a crowded middle and sparse surroundings for the build to split.
        if (t % 3 == 0) center *= 0.2f;
        for (int k = 0; k < 3; ++k) {
            points.push_back(center + glm::vec3(size(random), size(random), size(random)));
            // Each triangle has three vertices of its own, so the vertices of triangle t are 3t to
            // 3t + 2.
            indices.push_back(static_cast<int>(points.size() - 1));
        }
    }
    return makeMesh(points, indices);
}

struct Hit {
    float distance;
    int triangle;
};

// Every triangle with the tree's own two tests (in the tree's frame, then in the world).
std::vector<Hit> bruteForcePick(const TestMesh& mesh, const eng::Ray& ray, const eng::EngTransform& transform) {
    std::vector<Hit> hits;
    // The conjugate undoes a unit rotation, and the division undoes the scale. The division also
    // changes the length, so the direction is normalised again on the next line.
    glm::vec3 direction = glm::conjugate(transform.rotation) * ray.direction / transform.scale;
    const eng::Ray local(transform.inverseTransformPoint(ray.origin), glm::normalize(direction));
    const eng::IndexBufferData& indices = *mesh.indices;
    for (int t = 0; t < indices.getCount() / 3; ++t) {
        glm::vec3 v[3];
        for (int k = 0; k < 3; ++k) {
            const float* p = mesh.vertices->buffer->data() + 3 * indices.get(3 * t + k);
            v[k] = glm::vec3(p[0], p[1], p[2]);
        }
        glm::vec3 point;
        // A triangle has to pass this test and the one in the world. This one must come first,
        // because the loop after it overwrites the vertices with their world positions.
        if (!local.intersectsTriangle(v[0], v[1], v[2], point)) continue;
        for (glm::vec3& p : v) p = transform.transformPoint(p);
        if (!ray.intersectsTriangle(v[0], v[1], v[2], point)) continue;
        // The point comes from the world test, so the distance is in world units. All hits are
        // kept in triangle order, and the caller looks for the nearest.
        hits.push_back(Hit{glm::length(point - ray.origin), t});
    }
    return hits;
}

// Fits a box around the transformed vertices themselves, not around a transformed local box, so it
// stays tight when the mesh is turned.
Handle<eng::BoundingVolume> worldBound(const TestMesh& mesh, const eng::EngTransform& transform) {
    const eng::Buffer<float>& local = *mesh.vertices->buffer;
    Handle<eng::Buffer<float> > world(new eng::Buffer<float>(local.limit()));
    // Written as i + 2 < limit because the sizes are unsigned: limit - 2 would wrap around for an
    // empty buffer.
    for (size_t i = 0; i + 2 < local.limit(); i += 3) {
        const glm::vec3 p = transform.transformPoint(glm::vec3(local[i], local[i + 1], local[i + 2]));
        for (int k = 0; k < 3; ++k) (*world)[i + k] = p[k];
    }
    Handle<eng::BoundingVolume> bound(new eng::BoundingBox);
    bound->computeFromPoints(world);
    return bound;
}

// Checks that the leaves divide the triangles completely. A leaf holds a range of positions in the
// tree's own order, with both ends included, and those positions lead to triangle numbers through
// getTriangleIndices.
void expectLeavesCoverEveryPositionOnce(const eng::BIHTreeData& data, int maxPerLeaf) {
    std::vector<int> seen(data.getTriangleCount(), 0);
    for (const eng::BIHLeaf& leaf : data.getLeaves()) {
        EXPECT_LE(leaf.last - leaf.first + 1, maxPerLeaf);
        for (int i = leaf.first; i <= leaf.last; ++i) ++seen[i];
    }
    for (int count : seen) ASSERT_EQ(1, count);
    // A repeated triangle number would make the set smaller than the triangle count, so equal
    // sizes mean that no triangle was listed twice.
    std::set<int> triangles(data.getTriangleIndices().begin(), data.getTriangleIndices().end());
    EXPECT_EQ(static_cast<size_t>(data.getTriangleCount()), triangles.size()) << "a permutation";
}

TEST(BIHTree, NearestHitsMatchBruteForceOnRandomMeshesAndRays) {
    // Fixed, so a failure repeats on the next run; the trace prints it with every failed check.
    const unsigned seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float s = std::sqrt(0.5f);
    // No transform, then a quarter turn about y with a move, then a general rotation with a
    // uniform scale of 2, which shows whether distances come back in world units.
    const eng::EngTransform transforms[] = {
        eng::EngTransform(),
        eng::EngTransform(glm::quat(s, 0, s, 0), glm::vec3(3, -2, 5), glm::vec3(1)),
        eng::EngTransform(glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f)), glm::vec3(-1, 4, 0), glm::vec3(2)),
    };

    int rays = 0, hitRays = 0;
    for (int meshNumber = 0; meshNumber < 10; ++meshNumber) {
        TestMesh mesh = randomMesh(random, 300 + 70 * meshNumber);
        expectLeavesCoverEveryPositionOnce(*mesh.data, eng::BIHTreeData::MAX_TRIANGLES_PER_LEAF);
        // A mesh that fits one leaf would test every triangle anyway and prove nothing about the
        // walk through the nodes.
        ASSERT_FALSE(mesh.data->getNodes().empty());
        eng::BIHTree tree(mesh.data);
        const eng::EngTransform& transform = transforms[meshNumber % 3];
        const Handle<eng::BoundingVolume> bound = worldBound(mesh, transform);

        for (int r = 0; r < 1000; ++r, ++rays) {
            glm::vec3 direction(unit(random), unit(random), unit(random));
            // Normalising a vector close to zero would give a useless direction, so a fixed axis
            // takes its place.
            if (glm::length(direction) < 0.01f) direction = glm::vec3(1, 0, 0);
            direction = glm::normalize(direction);
            // Mostly from outside towards the mesh; some from inside its bound.
            glm::vec3 origin = transform.translation + glm::vec3(unit(random), unit(random), unit(random)) * 6.0f;
            // Three rays in four step 40 units back along their own direction, so their line still
            // passes close to the middle of the mesh. The fourth starts at most 6 units from the
            // mesh's origin on each axis.
            if (r % 4 != 0) origin -= direction * 40.0f;
            const eng::Ray ray(origin, direction);

            const std::vector<Hit> expected = bruteForcePick(mesh, ray, transform);
            eng::PickResults results;
            tree.findPick(ray, transform, bound, results, Handle<eng::Spatial>());
            // The tree and brute force must first agree on whether the ray hits at all. After that
            // only the nearest hit is compared, so farther ones that the tree records or leaves
            // out do not matter.
            ASSERT_EQ(expected.empty(), results.empty()) << "ray " << rays;
            if (expected.empty()) continue;
            ++hitRays;
            float nearest = expected[0].distance;
            for (const Hit& h : expected) nearest = std::min(nearest, h.distance);
            const eng::PickRecord& first = results.sortedRecords().front();
            // Compared exactly, without a tolerance, since both distances are meant to come from
            // the same test on the same world vertices.
            ASSERT_EQ(nearest, first.distance) << "ray " << rays;
            bool sameTriangle = false;
            // Several triangles can lie at the same nearest distance, and the tree may list any of
            // them first.
            for (const Hit& h : expected) sameTriangle |= h.distance == nearest && h.triangle == first.primitiveIndex;
            EXPECT_TRUE(sameTriangle) << "ray " << rays;
        }
    }
    EXPECT_EQ(10000, rays);
    // If almost all rays missed, the two sides would agree without having compared any distances.
    EXPECT_GT(hitRays, 1000) << "the rays must hit often enough to mean something";
}

TEST(BIHTree, VolumeCollisionsMatchBruteForce) {
    const unsigned seed = 7;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    TestMesh mesh = randomMesh(random, 800);
    eng::BIHTree tree(mesh.data);
    // The scale stays 1 because the sizes of the query volumes are used unchanged in the tree's
    // frame; only their centres are transformed below.
    const eng::EngTransform transform(glm::normalize(glm::quat(0.8f, 0.2f, 0.1f, -0.3f)), glm::vec3(1, 2, 3), glm::vec3(1));

    for (int q = 0; q < 300; ++q) {
        const glm::vec3 center = transform.translation + glm::vec3(unit(random), unit(random), unit(random)) * 10.0f;
        const float size = 0.5f + 2.0f * std::fabs(unit(random));
        Handle<eng::BoundingVolume> volume;
        // Odd queries use a box, with y half as large as x and z so that mixed up axes would show;
        // even ones use a sphere. Sizes run from 0.5 to 2.5.
        if (q % 2) volume = Handle<eng::BoundingVolume>(new eng::BoundingBox(center, size, size * 0.5f, size));
        else volume = Handle<eng::BoundingVolume>(new eng::BoundingSphere(size, center));

        const glm::vec3 local = transform.inverseTransformPoint(center);
        std::set<int> expected;
        for (int t = 0; t < mesh.data->getTriangleCount(); ++t) {
            glm::vec3 a, b, c;
            // getTriangle takes a position in the tree's order, while results name triangles by
            // number, so the position of t has to be looked up first.
            const int position = static_cast<int>(
                std::find(mesh.data->getTriangleIndices().begin(), mesh.data->getTriangleIndices().end(), t) -
                mesh.data->getTriangleIndices().begin());
            ASSERT_TRUE(mesh.data->getTriangle(position, a, b, c));
            // The extents are passed on as they are, so the box is taken along the mesh's axes and
            // the rotation moves only its centre.
            const bool touches = q % 2 ? eng::triangleIntersectsBox(a, b, c, local, glm::vec3(size, size * 0.5f, size))
                                       : eng::triangleIntersectsSphere(a, b, c, local, size);
            if (touches) expected.insert(t);
        }
        eng::PickResults results;
        const int hits = tree.findCollisions(volume, transform, results, Handle<eng::Spatial>());
        std::set<int> found;
        for (const eng::PickRecord& record : results.records) found.insert(record.primitiveIndex);
        // The set drops duplicates, so equal counts mean that each triangle was reported once.
        EXPECT_EQ(static_cast<size_t>(hits), found.size());
        ASSERT_EQ(expected, found) << "query " << q;
    }
}

TEST(BIHTree, SmallMeshesAreOneLeafAndEqualCentroidsStopAtTheDepthLimit) {
    std::vector<glm::vec3> points;
    std::vector<int> indices;
    // 21 triangles still fit a single leaf, which then covers positions 0 to 20 and leaves the
    // node list empty.
    for (int t = 0; t < 21; ++t) {
        points.push_back(glm::vec3(float(t), 0, 0));
        points.push_back(glm::vec3(float(t) + 1, 0, 0));
        points.push_back(glm::vec3(float(t), 1, 0));
        for (int k = 0; k < 3; ++k) indices.push_back(3 * t + k);
    }
    TestMesh small = makeMesh(points, indices);
    EXPECT_TRUE(small.data->getNodes().empty());
    ASSERT_EQ(1u, small.data->getLeaves().size());
    EXPECT_EQ(0, small.data->getLeaves()[0].first);
    EXPECT_EQ(20, small.data->getLeaves()[0].last);

    // 100 triangles around one centroid, wide apart: no axis can part them.
    points.clear();
    indices.clear();
    // The corners (-r, -r), (2r, -r) and (-r, 2r) add up to zero for every r, so all centroids lie
    // at the origin while the triangles keep growing.
    for (int t = 0; t < 100; ++t) {
        const float r = 1.0f + float(t);
        points.push_back(glm::vec3(-r, -r, 0));
        points.push_back(glm::vec3(2 * r, -r, 0));
        points.push_back(glm::vec3(-r, 2 * r, 0));
        for (int k = 0; k < 3; ++k) indices.push_back(3 * t + k);
    }
    TestMesh stacked = makeMesh(points, indices);
    // The usual leaf limit cannot hold when no split separates the triangles, so up to all 100 may
    // share a leaf. Each position must still be covered exactly once.
    expectLeavesCoverEveryPositionOnce(*stacked.data, 100);
    eng::BIHTree tree(stacked.data);
    eng::PickResults results;
    // (0.1, 0.1) lies inside even the smallest triangle, so the ray meets all 100 at distance 5,
    // and hits at equal distance must all be recorded.
    const eng::Ray ray(glm::vec3(0.1f, 0.1f, 5), glm::vec3(0, 0, -1));
    EXPECT_EQ(100, tree.findPick(ray, eng::EngTransform(), worldBound(stacked, eng::EngTransform()), results,
                                 Handle<eng::Spatial>()));
}

TEST(BIHTree, UnusableTrianglesAreNeverReadOrReported) {
    // Triangle 0 is degenerate, triangle 1 points past the four vertices, triangle 2 is fine.
    const std::vector<glm::vec3> points = {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)};
    TestMesh mesh = makeMesh(points, {0, 0, 1, 1, 2, 90, 1, 3, 2});
    glm::vec3 a, b, c;
    EXPECT_FALSE(mesh.data->getTriangle(-1, a, b, c));
    EXPECT_FALSE(mesh.data->getTriangle(3, a, b, c));
    int usable = 0;
    // The build may reorder triangles, so the test counts usable positions instead of expecting a
    // certain one. getTriangle returns a bool, which adds 0 or 1.
    for (int p = 0; p < 3; ++p) usable += mesh.data->getTriangle(p, a, b, c);
    EXPECT_EQ(1, usable);

    eng::BIHTree tree(mesh.data);
    eng::PickResults results;
    Handle<eng::Spatial> target(new eng::Node("target"));
    // At (0.6, 0.6) x + y is above 1, which is inside the usable triangle (1 3 2), and a start at
    // z = 2 gives the distance 2.
    const eng::Ray ray(glm::vec3(0.6f, 0.6f, 2), glm::vec3(0, 0, -1));
    ASSERT_EQ(1, tree.findPick(ray, eng::EngTransform(), worldBound(mesh, eng::EngTransform()), results, target));
    const eng::PickRecord& hit = results.sortedRecords().front();
    EXPECT_EQ(target.get(), hit.target.get());
    // The number refers to the triangle's place in the index buffer, so the two unusable triangles
    // before it still count.
    EXPECT_EQ(2, hit.primitiveIndex);
    EXPECT_FLOAT_EQ(2.0f, hit.distance);
    // Only the size of z is checked, so the normal may point to either side of the triangle.
    EXPECT_FLOAT_EQ(1.0f, std::fabs(hit.normal.z));
    EXPECT_FLOAT_EQ(0.6f, hit.point.x);
    EXPECT_FALSE(results.sorted == false && results.getCount() != 1);

    Handle<eng::BoundingVolume> everything(new eng::BoundingSphere(10.0f, glm::vec3(0)));
    // Results gather over several queries until they are cleared.
    results.clear();
    EXPECT_EQ(1, tree.findCollisions(everything, eng::EngTransform(), results, target));

    // No triangles: no leaves, nothing found.
    TestMesh empty = makeMesh({}, {});
    eng::BIHTree none(empty.data);
    EXPECT_TRUE(empty.data->getLeaves().empty());
    // The results still hold the earlier hit, so it is the returned count that shows this query
    // added none.
    EXPECT_EQ(0, none.findCollisions(everything, eng::EngTransform(), results, target));
}

TEST(BIHTree, RayIntervalStartsAtZeroInsideAndStopsAtTheExtent) {
    // Two parallel squares at z = 0 and z = -10, each of two triangles.
    std::vector<glm::vec3> points;
    std::vector<int> indices;
    for (float z : {0.0f, -10.0f}) {
        const int base = static_cast<int>(points.size());
        for (glm::vec3 p : {glm::vec3(-1, -1, z), glm::vec3(1, -1, z), glm::vec3(1, 1, z), glm::vec3(-1, 1, z)})
            points.push_back(p);
        // Both triangles of a square share the diagonal from corner 0 to corner 2, and base shifts
        // the indices to the current square's vertices.
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    }
    TestMesh mesh = makeMesh(points, indices);
    eng::BIHTree tree(mesh.data);
    const Handle<eng::BoundingVolume> bound = worldBound(mesh, eng::EngTransform());

    eng::PickResults results;
    // x and y differ so that the ray keeps off the diagonal, where both triangles of a square
    // could report a hit. It starts between the squares, and the one at z = 0 lies behind it and
    // must not count.
    eng::Ray inside(glm::vec3(0.2f, 0.3f, -5), glm::vec3(0, 0, -1));
    ASSERT_EQ(1, tree.findPick(inside, eng::EngTransform(), bound, results, Handle<eng::Spatial>()));
    EXPECT_FLOAT_EQ(5.0f, results.sortedRecords().front().distance);

    // All four triangles share one leaf, so a short extent still records the far square's hit.
    results.clear();
    eng::Ray shortRay(glm::vec3(0.2f, 0.3f, 5), glm::vec3(0, 0, -1));
    // The near square is at distance 5 and the far one at 15, beyond the extent of 6. The extent
    // limits which parts of the tree are entered, not which triangles of an entered leaf are
    // recorded.
    shortRay.extent = 6.0f;
    EXPECT_EQ(2, tree.findPick(shortRay, eng::EngTransform(), bound, results, Handle<eng::Spatial>()));

    // A plain box in C++ terms that reports another type, which shows that findCollisions chooses
    // by getType and not by class.
    struct FakeOrientedBox : eng::BoundingBox {
        Type getType() const override { return OBB; }
    };
    try {
        tree.findCollisions(Handle<eng::BoundingVolume>(new FakeOrientedBox), eng::EngTransform(), results,
                            Handle<eng::Spatial>());
        // Reached only if the call returns without throwing.
        ADD_FAILURE() << "accepted";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("unsupported collision", e.message());
    }
}

TEST(BIHTree, MeshDataTreesNumberTrianglesInPrimitiveOrder) {
    // A strip of four vertices without indices: triangles (0 1 2) and (2 1 3).
    eng::MeshData strip;
    const float values[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    strip.setVertexBuffer(Handle<eng::Buffer<float> >(new eng::Buffer<float>(values, values + 12)));
    // Makes the four vertices a strip, so they give two triangles, and the second must be reported
    // as number 1 although no index buffer exists.
    strip.indexMode = 1;
    eng::BIHTree tree(strip);
    eng::PickResults results;
    Handle<eng::BoundingVolume> bound(new eng::BoundingBox(glm::vec3(0.5f, 0.5f, 0), 0.5f, 0.5f, 0.5f));
    // (0.9, 0.9) lies beyond the shared edge x + y = 1, so only the second triangle is hit.
    ASSERT_EQ(1, tree.findPick(eng::Ray(glm::vec3(0.9f, 0.9f, 1), glm::vec3(0, 0, -1)), eng::EngTransform(), bound,
                               results, Handle<eng::Spatial>()));
    EXPECT_EQ(1, results.sortedRecords().front().primitiveIndex);
}

// Rays through the points where triangles meet: the centre vertex of a cap's fan, the seam and the
// side edges of a tube, the rim where cap and side meet. Each must hit the surface there (picks of
// beings aim at their collision cylinders' axes), whether the mesh stands in the world as it was
// built or turned and moved as a monster's collision volume is; a ray passing just outside still
// misses.
TEST(BIHTree, RaysThroughSharedEdgesAndVerticesHit) {
    // Half of -90 degrees in radians. As a turn about x it takes the cylinder's z axis to the
    // world's y axis, so the second placement stands upright.
    const float half = -0.7853982f;
    const eng::EngTransform placements[] = {
        eng::EngTransform(),
        eng::EngTransform(glm::quat(std::cos(half), std::sin(half), 0.0f, 0.0f), glm::vec3(4, 0, 0), glm::vec3(1)),
        eng::EngTransform(glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 3))), glm::vec3(-7, 2, 11), glm::vec3(2)),
    };
    // In the cylinder's own frame: its axis runs along z from 0 to 2.5, radius 0.5. Distances are
    // those of a placement without scale.
    const struct {
        const char* what;
        bool closed;
        int radialSamples;
        glm::vec3 origin;
        glm::vec3 direction;
        // The separate distances expected along the ray, nearest first; an empty list means that
        // the ray must miss.
        std::vector<float> distances;
    } cases[] = {
        {"across the tube through the edge at 180 degrees and the seam", false, 10, {-4, 0, 1.25f}, {1, 0, 0}, {3.5f, 4.5f}},
        // The widest edge runs at y = 0.5 sin 72 degrees, with the engine's fast sine.
        {"across the tube just outside its widest edge", false, 10, {-4, 0.001f, 1.25f}, {1, 0, 0}, {}},
        {"down the axis through the centres of both caps", true, 16, {0, 0, 5}, {0, 0, -1}, {2.5f, 5.0f}},
        {"down a side edge through the rims", true, 16, {0.5f, 0, 5}, {0, 0, -1}, {2.5f, 5.0f}},
        {"down just outside the rims", true, 16, {0.502f, 0, 5}, {0, 0, -1}, {}},
        {"up the axis from inside", true, 16, {0, 0, 1}, {0, 0, 1}, {1.5f}},
    };
    for (const eng::EngTransform& placement : placements) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", placed at " << placement.translation.x);
            Handle<eng::Node> root(new eng::Node("root"));
            Handle<eng::Cylinder> cylinder(new eng::Cylinder("cylinder", 2, c.radialSamples, 0.5f, 2.5f, c.closed, false));
            cylinder->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
            cylinder->setRotation(placement.rotation);
            cylinder->setTranslation(placement.translation);
            cylinder->setScale(placement.scale);
            root->attachChild(cylinder);
            // The pick below goes through the scene graph, so the placement and the bounds have to
            // be carried down from the root before the ray is cast.
            root->updateGeometricState(0, true);
            // An open tube has two triangles for each of its 10 sides. With 16 sides and two caps
            // there are 32 on the side and 16 in each cap, 64 in all.
            ASSERT_EQ(c.closed ? 64u : 20u, cylinder->getMeshData()->getPrimitiveCount());

            glm::vec3 origin = c.origin;
            // Applies only to the open tube's miss. Its origin holds just the small gap of 0.001,
            // and the widest y is measured from the built vertices and added, so the test does not
            // depend on how exact the engine's sine is.
            if (c.distances.empty() && !c.closed) {
                float widest = 0.0f;
                const eng::Buffer<float>& positions = *cylinder->getMeshData()->vertexBuffer->buffer;
                // Starts at 1 and steps by 3 to read only the y values.
                for (size_t i = 1; i < positions.limit(); i += 3) widest = std::max(widest, positions[i]);
                origin.y += widest;
            }
            // The origin takes the whole placement, but the direction is only rotated and so keeps
            // its length of 1. Distances therefore grow with the scale and are divided by it
            // below: 3.5 becomes 7 at scale 2 and 3.5 again.
            const eng::Ray ray(placement.transformPoint(origin), placement.rotation * c.direction);
            eng::PickResults results;
            root->findPick(ray, results);
            // Triangles that meet where the ray passes each report the one point.
            std::vector<float> distances;
            for (size_t i = 0; i < results.records.size(); ++i) {
                const float distance = results.record(i).distance / placement.scale.x;
                // Each distance is compared only with the last one kept, so merging relies on the
                // records coming nearest first.
                if (distances.empty() || distance - distances.back() > 1e-4f) distances.push_back(distance);
            }
            EXPECT_EQ(testing::PrintToString(c.distances), testing::PrintToString(distances));
            // Bounded by both sizes, so a wrong number of hits is reported above without reading
            // past the shorter list.
            for (size_t i = 0; i < distances.size() && i < c.distances.size(); ++i)
                EXPECT_NEAR(c.distances[i], distances[i], 1e-4f);
        }
    }
}

TEST(TriangleOverlap, BoxesAndSpheresAgainstOneTiltedTriangle) {
    // A triangle in the plane x + y + z = 3.
    const glm::vec3 a(3, 0, 0), b(0, 3, 0), c(0, 0, 3);
    // At (0.5, 0.5, 0.5) the coordinates sum to 1.5, which is 1.5 short of the plane. A box of
    // half size 0.3 gains only 0.9 towards it, one of 0.9 gains 2.7. For the sphere the distance
    // is 1.5 / sqrt(3), about 0.87, so a radius of 0.3 misses and 0.9 reaches. In the corner case
    // (3, 0, 0) is 0.5 from the centre, within 0.6.
    const struct {
        glm::vec3 center;
        float size;
        bool box;
        bool sphere;
    } cases[] = {
        {glm::vec3(1, 1, 1), 0.1f, true, true},         // on the triangle
        {glm::vec3(0.5f, 0.5f, 0.5f), 0.3f, false, false}, // wholly behind its plane, inside its outline
        {glm::vec3(1.5f, 1.5f, 1.5f), 0.3f, false, false}, // wholly in front
        {glm::vec3(0.5f, 0.5f, 0.5f), 0.9f, true, true},   // reaching the plane
        {glm::vec3(5, 5, 5), 1.0f, false, false},
        {glm::vec3(3.5f, 0, 0), 0.6f, true, true},         // around a corner
    };
    for (const auto& c_ : cases) {
        SCOPED_TRACE(testing::Message() << c_.center.x << " " << c_.size);
        // One number serves as the box's half extent on each axis and as the sphere's radius, so
        // the box encloses the sphere and must be hit wherever the sphere is.
        EXPECT_EQ(c_.box, eng::triangleIntersectsBox(a, b, c, c_.center, glm::vec3(c_.size)));
        EXPECT_EQ(c_.sphere, eng::triangleIntersectsSphere(a, b, c, c_.center, c_.size));
    }
}

} // namespace
