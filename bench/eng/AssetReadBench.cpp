// Reading realistic assets whole, against zlib's own inflate of the same gzip stream.
//
// Two assets are written at set-up with the project's writer (eng::writeAssetContainer):
//   character    an animated model: a skinned mesh of 100,000 vertices (positions, normals,
//                texture coordinates, four joint weights each, 32-bit indices), a skeleton of 64
//                joints and two clips of 64 channels
//   static_mesh  a mesh of 1,000,000 vertices with normals, texture coordinates and indices
// BM_AssetInflate/<asset> inflates the container's stream into a buffer made beforehand, which is as
// fast as the stream can be read; BM_AssetRead/<asset> is what a loader does: decompressAsset,
// readAsset, and the engine objects of the parts that readAsset hands back wrapped. Both count
// payload bytes; scripts/bench-report divides their medians (the read's share of inflate speed).
//
// Those two are warm: the inflate's buffer is faulted in once and reused, and the read takes its
// large buffers from the storage that the reads before it freed and the engine keeps (up to
// 128 MiB). The cold pair is a process's first read of such an asset: BM_AssetReadCold/<asset>
// fills that kept storage, outside the time, with 4 MiB blocks that no buffer of the read fits,
// so the read takes fresh memory for every large buffer; BM_AssetInflateCold/<asset> inflates into
// memory mapped afresh for each run (and unmapped after it, outside the time).
#include <eng/AnimationState>
#include <eng/IO>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/IOWriter>
#include <eng/Skeleton>
#include <eng/Spatial>

#include <Ice/Ice.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct Asset {
    std::vector<unsigned char> container;
    size_t payloadSize = 0;
};

Asset write(const Ice::ObjectPtr& root) {
    const std::vector<unsigned char> payload = eng::encodeAsset(root);
    Asset asset;
    asset.payloadSize = payload.size();
    asset.container = eng::containerFromPayload(payload);
    return asset;
}

eng::IO::FloatBufferDataPtr floats(const std::vector<float>& values, int perTuple) {
    eng::Handle<eng::Buffer<float> > buffer(new eng::Buffer<float>(values.data(), values.data() + values.size()));
    return new eng::IO::FloatBufferData(perTuple, buffer);
}

// A closed surface of rings x segments vertices: positions on a bumpy ellipsoid with a little noise
// (as scanned or sculpted geometry has), unit normals, texture coordinates, and the triangles of
// the quads between neighbouring rings, wrapping around each ring.
void surface(int rings, int segments, float scale, eng::IO::Mesh& mesh) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    const float pi = 3.14159265f;
    std::vector<float> positions, normals, uvs;
    positions.reserve(3u * rings * segments);
    normals.reserve(3u * rings * segments);
    uvs.reserve(2u * rings * segments);
    for (int r = 0; r < rings; ++r) {
        const float v = (r + 0.5f) / rings, theta = v * pi;
        for (int s = 0; s < segments; ++s) {
            const float u = static_cast<float>(s) / segments, phi = u * 2.0f * pi;
            const float bump = 1.0f + 0.05f * std::sin(7.0f * theta) * std::cos(5.0f * phi);
            const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
            positions.insert(positions.end(), {scale * (0.4f * nx * bump + noise(random)),
                                               scale * (0.9f * ny * bump + noise(random)),
                                               scale * (0.3f * nz * bump + noise(random))});
            normals.insert(normals.end(), {nx, ny, nz});
            uvs.insert(uvs.end(), {u, v});
        }
    }
    eng::Handle<eng::Buffer<unsigned> > indices(new eng::Buffer<unsigned>(6u * (rings - 1) * segments));
    unsigned* out = indices->data();
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const unsigned a = r * segments + s, b = r * segments + (s + 1) % segments;
            const unsigned c = a + segments, d = b + segments;
            for (unsigned k : {a, c, b, b, c, d}) *out++ = k;
        }
    mesh.vertices = floats(positions, 3);
    mesh.normals = floats(normals, 3);
    mesh.textureCoords = eng::IO::FloatBufferDataSeq{floats(uvs, 2)};
    mesh.indices = eng::IO::IndexBufferDataPtr(new eng::IO::IntIndexBufferData(indices));
    mesh.indexMode = eng::IO::Triangles;
}

eng::IO::Transform identity() {
    eng::IO::Transform t;
    t.rotationX = t.rotationY = t.rotationZ = 0.0f;
    t.rotationW = 1.0f;
    t.translationX = t.translationY = t.translationZ = 0.0f;
    t.scaleX = t.scaleY = t.scaleZ = 1.0f;
    return t;
}

const int JOINTS = 64;

eng::IO::AnimationStatePtr clip(const std::string& name, int keys, float seconds) {
    eng::IO::AnimationClipPtr clip = new eng::IO::AnimationClip;
    clip->name = name;
    for (int j = 0; j < JOINTS; ++j) {
        eng::IO::AnimationChannelPtr channel = new eng::IO::AnimationChannel;
        channel->name = "_jnt" + std::to_string(j);
        std::vector<float> translations, rotations;
        for (int k = 0; k < keys; ++k) {
            const float t = seconds * k / (keys - 1), angle = 0.3f * std::sin(t * 3.0f + j);
            channel->times.push_back(t);
            translations.insert(translations.end(), {0.0f, 0.1f * j, 0.01f * std::cos(t + j)});
            rotations.insert(rotations.end(), {std::sin(angle / 2), 0.0f, 0.0f, std::cos(angle / 2)});
        }
        channel->translations = floats(translations, 3)->values;
        channel->rotations = floats(rotations, 4)->values;
        clip->channels.push_back(channel);
    }
    eng::IO::AnimationStatePtr state = new eng::IO::AnimationState;
    state->name = name;
    state->weight = 1.0f;
    state->clip = clip;
    state->wrapMode = eng::IO::Loop;
    return state;
}

Asset characterAsset() {
    const int rings = 250, segments = 400; // 100,000 vertices
    eng::IO::SkinnedMeshPtr mesh = new eng::IO::SkinnedMesh;
    mesh->name = "body";
    surface(rings, segments, 1.8f, *mesh);
    // Four joints per vertex: the two nearest along the body's height, and two of the ring.
    const size_t vertices = static_cast<size_t>(rings) * segments;
    eng::Handle<eng::Buffer<unsigned short> > joints(new eng::Buffer<unsigned short>(4 * vertices));
    eng::Handle<eng::Buffer<float> > weights(new eng::Buffer<float>(4 * vertices));
    for (size_t v = 0; v < vertices; ++v) {
        const int r = static_cast<int>(v) / segments, s = static_cast<int>(v) % segments;
        const float along = static_cast<float>(r) * (JOINTS / 2 - 1) / (rings - 1);
        const int first = static_cast<int>(along);
        const float f = along - first;
        const unsigned short ids[4] = {static_cast<unsigned short>(first),
                                       static_cast<unsigned short>(std::min(first + 1, JOINTS / 2 - 1)),
                                       static_cast<unsigned short>(JOINTS / 2 + s * (JOINTS / 2) / segments),
                                       static_cast<unsigned short>(JOINTS / 2 + (s * (JOINTS / 2) / segments + 1) % (JOINTS / 2))};
        const float w[4] = {0.6f * (1 - f), 0.6f * f, 0.3f, 0.1f};
        for (int k = 0; k < 4; ++k) {
            (*joints)[4 * v + k] = ids[k];
            (*weights)[4 * v + k] = w[k];
        }
    }
    mesh->weightsPerVertex = 4;
    mesh->jointIndices = joints;
    mesh->weights = weights;

    eng::IO::SkeletonPtr skeleton = new eng::IO::Skeleton;
    skeleton->name = "body";
    for (int j = 0; j < JOINTS; ++j) {
        eng::IO::Joint joint;
        joint.name = "_jnt" + std::to_string(j);
        joint.index = j;
        joint.parentIndex = j == 0 || j == JOINTS / 2 ? -32768 : j - 1; // -32768: a root
        joint.inverseBindPose = identity();
        joint.inverseBindPose.translationY = -0.05f * j;
        skeleton->joints.push_back(joint);
    }

    GameContract::IO::AnimationPtr animation = new GameContract::IO::Animation;
    animation->model = mesh;
    animation->skeleton = skeleton;
    animation->states.push_back(clip("idle", 90, 3.0f));
    animation->states.push_back(clip("run", 30, 1.0f));
    animation->namedJoints.push_back(GameContract::IO::NamedJoint{"head", JOINTS / 2 - 1});
    return write(animation);
}

// A terrain tile of n by n vertices half a unit apart, heights from a few smooth waves, normals
// from their slopes, and a texture that repeats every 16 vertices.
void terrain(int n, eng::IO::Mesh& mesh) {
    std::vector<float> positions, normals, uvs;
    positions.reserve(3u * n * n);
    normals.reserve(3u * n * n);
    uvs.reserve(2u * n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = 0.5f * i, z = 0.5f * j;
            const float y = 4.0f * std::sin(0.05f * x) * std::cos(0.07f * z) + 1.5f * std::sin(0.013f * x + 0.021f * z);
            const float dx = 0.2f * std::cos(0.05f * x) * std::cos(0.07f * z) + 0.0195f * std::cos(0.013f * x + 0.021f * z);
            const float dz = -0.28f * std::sin(0.05f * x) * std::sin(0.07f * z) + 0.0315f * std::cos(0.013f * x + 0.021f * z);
            const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
            positions.insert(positions.end(), {x, y, z});
            normals.insert(normals.end(), {-dx / length, 1.0f / length, -dz / length});
            uvs.insert(uvs.end(), {i / 16.0f, j / 16.0f});
        }
    eng::Handle<eng::Buffer<unsigned> > indices(new eng::Buffer<unsigned>(6u * (n - 1) * (n - 1)));
    unsigned* out = indices->data();
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const unsigned a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (unsigned k : {a, c, b, b, c, d}) *out++ = k;
        }
    mesh.vertices = floats(positions, 3);
    mesh.normals = floats(normals, 3);
    mesh.textureCoords = eng::IO::FloatBufferDataSeq{floats(uvs, 2)};
    mesh.indices = eng::IO::IndexBufferDataPtr(new eng::IO::IntIndexBufferData(indices));
    mesh.indexMode = eng::IO::Triangles;
}

Asset staticMeshAsset() {
    eng::IO::MeshPtr mesh = new eng::IO::Mesh;
    mesh->name = "terrain";
    terrain(1000, *mesh); // 1,000,000 vertices
    return write(mesh);
}

// The assets are written once, on first use, so that listing or filtering benchmarks costs nothing.
const Asset& asset(bool character) {
    if (character) {
        static const Asset c = characterAsset();
        return c;
    }
    static const Asset m = staticMeshAsset();
    return m;
}

// Both benchmarks count payload bytes, and report the same counters (the CSV output wants that).
void count(benchmark::State& state, const Asset& a) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.payloadSize));
    state.counters["payload_MB"] = a.payloadSize / 1e6;
    state.counters["stream_MB"] = (a.container.size() - eng::ASSET_HEADER_SIZE) / 1e6;
}

void BM_AssetInflate(benchmark::State& state, bool character) {
    const Asset& a = asset(character);
    std::vector<unsigned char> out(a.payloadSize);
    for (auto _ : state) {
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        inflateInit2(&stream, 31);
        stream.next_in = const_cast<Bytef*>(a.container.data() + eng::ASSET_HEADER_SIZE);
        stream.avail_in = static_cast<uInt>(a.container.size() - eng::ASSET_HEADER_SIZE);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (status != Z_STREAM_END) state.SkipWithError("the stream did not inflate");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    count(state, a);
}

void BM_AssetInflateCold(benchmark::State& state, bool character) {
    const Asset& a = asset(character);
    for (auto _ : state) {
        void* out = mmap(nullptr, a.payloadSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (out == MAP_FAILED) {
            state.SkipWithError("no memory for the payload");
            break;
        }
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        inflateInit2(&stream, 31);
        stream.next_in = const_cast<Bytef*>(a.container.data() + eng::ASSET_HEADER_SIZE);
        stream.avail_in = static_cast<uInt>(a.container.size() - eng::ASSET_HEADER_SIZE);
        stream.next_out = static_cast<Bytef*>(out);
        stream.avail_out = static_cast<uInt>(a.payloadSize);
        const int status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (status != Z_STREAM_END) state.SkipWithError("the stream did not inflate");
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        state.PauseTiming();
        munmap(out, a.payloadSize);
        state.ResumeTiming();
    }
    count(state, a);
}

// One read of the asset as a loader makes it; false when the character did not read as one.
bool readOnce(const Asset& a) {
    eng::Handle<eng::EngObject> object = eng::readAsset(eng::decompressAsset(a.container.data(), a.container.size()));
    if (eng::IOWrapper* wrapper = dynamic_cast<eng::IOWrapper*>(object.get())) {
        GameContract::IO::AnimationPtr animation = GameContract::IO::AnimationPtr::dynamicCast(wrapper->object());
        if (!animation) return false;
        eng::Handle<eng::Spatial> model = eng::buildFromIO(animation->model);
        eng::Handle<eng::Skeleton> skeleton = eng::createSkeleton(animation->skeleton);
        for (const eng::IO::AnimationStatePtr& s : animation->states)
            benchmark::DoNotOptimize(eng::createAnimationState(s).get());
        benchmark::DoNotOptimize(model.get());
        benchmark::DoNotOptimize(skeleton.get());
    }
    benchmark::DoNotOptimize(object.get());
    return true;
}

// The engine keeps freed large buffers (128 MiB at most, the oldest given back first) for the
// next ones that fit them without leaving more than half as much again idle. Freeing 33 blocks of
// 4 MiB pushes out everything kept before, and what stays serves no buffer larger than 4 MiB.
void evictKeptBuffers() {
    std::vector<eng::Handle<eng::Buffer<unsigned char> > > blocks;
    for (int i = 0; i < 33; ++i) blocks.emplace_back(new eng::Buffer<unsigned char>(eng::detail::LARGE_BUFFER_BYTES));
}

void readAssets(benchmark::State& state, bool character, bool cold) {
    const Asset& a = asset(character);
    Ice::CommunicatorPtr communicator = Ice::initialize();
    eng::initAssetReader(communicator);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evictKeptBuffers();
            state.ResumeTiming();
        }
        if (!readOnce(a)) {
            state.SkipWithError("the character did not read as an animation");
            break;
        }
    }
    count(state, a);
    eng::shutdownAssetReader();
    communicator->destroy();
}

void BM_AssetRead(benchmark::State& state, bool character) { readAssets(state, character, false); }
// The read's own buffers, freed at its end, then push the 4 MiB blocks out: that giving back is in
// its time, a little more than a process's first read pays.
void BM_AssetReadCold(benchmark::State& state, bool character) { readAssets(state, character, true); }

BENCHMARK_CAPTURE(BM_AssetInflate, character, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetRead, character, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetInflate, static_mesh, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetRead, static_mesh, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetInflateCold, character, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetReadCold, character, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetInflateCold, static_mesh, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssetReadCold, static_mesh, false)->Unit(benchmark::kMillisecond);

} // namespace
