// Asset reading and the collision tree: inflating and decoding a mesh container, building a tree,
// and ray picks through it against testing every triangle.
#include <eng/BIHTree>
#include <eng/BoundingBox>
#include <eng/BufferData>
#include <eng/IO>
#include <eng/IOModel.h>
#include <eng/IOWriter>
#include <eng/IndexBufferData>
#include <eng/Spatial>

#include <Ice/Ice.h>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <random>

namespace {

// A grid of n by n quads in the z = 0 plane: 2n^2 triangles.
struct Grid {
    // Vertices are stored row by row, so the one at column x and row y has index y * (n + 1) + x.
    // For n = 32 that gives 33 * 33 = 1089 vertices and 6 * 32 * 32 = 6144 indices.
    explicit Grid(int n) {
        vertices = eng::Handle<eng::FloatBufferData>(new eng::FloatBufferData(3 * (n + 1) * (n + 1), 3));
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                float* v = vertices->buffer->data() + 3 * (y * (n + 1) + x);
                // The height depends only on x and y, so every run gets the same mesh. It takes
                // one of five steps from 0 to 0.2: at x = 1, y = 0 the remainder of 7 by 5 is 2,
                // giving 0.1.
                v[0] = static_cast<float>(x);
                v[1] = static_cast<float>(y);
                v[2] = 0.05f * static_cast<float>((x * 7 + y * 3) % 5);
            }
        indices = eng::Handle<eng::IndexBufferData>(new eng::IndexBufferData(6 * n * n, (n + 1) * (n + 1)));
        int i = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The two triangles of a quad share the diagonal from a to d and wind the same
                // way, counter-clockwise seen from above. With n = 32 the first quad has corners
                // 0, 1, 33 and 34 and yields 0 1 34 and 0 34 33.
                const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                for (int k : {a, b, d, a, d, c}) indices->put(i++, k);
            }
    }
    eng::Handle<eng::FloatBufferData> vertices;
    eng::Handle<eng::IndexBufferData> indices;
};

void BM_ReadMeshContainer(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    eng::IO::MeshPtr mesh = new eng::IO::Mesh;
    mesh->vertices = new eng::IO::FloatBufferData(3, grid.vertices->buffer);
    eng::Handle<eng::Buffer<unsigned> > indices(new eng::Buffer<unsigned>(grid.indices->getCount()));
    for (int i = 0; i < grid.indices->getCount(); ++i) (*indices)[i] = static_cast<unsigned>(grid.indices->get(i));
    mesh->indices = eng::IO::IndexBufferDataPtr(new eng::IO::IntIndexBufferData(indices));
    mesh->indexMode = eng::IO::Triangles;
    // Encoding happens once, before the loop, so that only decompressing and decoding are timed.
    const std::vector<unsigned char> container = eng::writeAssetContainer(mesh);

    Ice::CommunicatorPtr communicator = Ice::initialize();
    // The reader is set up with the communicator, so it is shut down below before the communicator
    // is destroyed.
    eng::initAssetReader(communicator);
    for (auto _ : state) {
        benchmark::DoNotOptimize(eng::readAsset(eng::decompressAsset(container.data(), container.size())));
    }
    // The rate counts the bytes of the container as stored, not the larger or smaller amount they
    // decode to.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(container.size()));
    eng::shutdownAssetReader();
    communicator->destroy();
}
BENCHMARK(BM_ReadMeshContainer)->Arg(32)->Arg(128);

void BM_BuildCollisionTree(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    // The tree is a temporary, so its destruction is timed along with its construction; the leaf
    // count gives the optimiser a result it must keep.
    for (auto _ : state) benchmark::DoNotOptimize(eng::BIHTreeData(grid.vertices, grid.indices).getLeaves().size());
}
BENCHMARK(BM_BuildCollisionTree)->Arg(32)->Arg(128);

// Both pick benchmarks share this body and the fixed seed below, so they draw the same sequence of
// rays over the same mesh.
void pickRays(benchmark::State& state, bool throughTree) {
    const int n = static_cast<int>(state.range(0));
    Grid grid(n);
    eng::Handle<eng::BIHTreeData> data(new eng::BIHTreeData(grid.vertices, grid.indices));
    eng::BIHTree tree(data);
    eng::Handle<eng::BoundingVolume> bound(new eng::BoundingBox);
    bound->computeFromPoints(grid.vertices->buffer);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> across(0.0f, static_cast<float>(n));
    eng::PickResults results;
    for (auto _ : state) {
        // Rays start 10 above the grid and slant slightly: on the way down they drift about 1 in x
        // and -0.5 in y. One starting at x = 31.5 on a grid of 32 therefore lands past the edge
        // and misses.
        const eng::Ray ray(glm::vec3(across(random), across(random), 10.0f),
                           glm::normalize(glm::vec3(0.1f, -0.05f, -1.0f)));
        // Without this, hits from earlier iterations would pile up and the count would no longer
        // belong to one ray.
        results.clear();
        if (throughTree) {
            tree.findPick(ray, eng::EngTransform(), bound, results, eng::Handle<eng::Spatial>());
        } else {
            // There is no early exit: a ray may cross several triangles, and each hit is recorded.
            // The records carry distance 0 because only their count is used.
            for (int t = 0; t < data->getTriangleCount(); ++t) {
                glm::vec3 a, b, c, hit;
                if (data->getTriangle(t, a, b, c) && ray.intersectsTriangle(a, b, c, hit))
                    results.addRecord(eng::PickRecord(hit, 0.0f));
            }
        }
        benchmark::DoNotOptimize(results.getCount());
    }
}
void BM_PickThroughTree(benchmark::State& state) { pickRays(state, true); }
void BM_PickEveryTriangle(benchmark::State& state) { pickRays(state, false); }
// Going from 32 to 128 multiplies the triangles by 16, from 2048 to 32768, which shows how each
// method scales.
BENCHMARK(BM_PickThroughTree)->Arg(32)->Arg(128);
BENCHMARK(BM_PickEveryTriangle)->Arg(32)->Arg(128);

} // namespace
