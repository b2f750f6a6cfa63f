// The vertex reduction of a rendering type against its own floor: building the ordered map of
// the mesh's vertex keys alone.
//
//   BM_VertexReductionAgainstKeyMap  a skinned mesh of 100,000 vertices (positions, normals, one
//                                    texture unit, colours, four joint indices and weights each),
//                                    a third of them repeats of others at random places, drawn by
//                                    150,000 random indices; in each iteration a fresh copy of it
//                                    goes through RenderingType::reduceVertices, and the same
//                                    100,000 keys go into a std::map<VertexKey, int>, in turn, so
//                                    that load on the machine falls on both alike. Only the two
//                                    operations are timed (the copy is not). Counters: the median
//                                    time of each and their ratio (goal: at most 2).
#include "resource/RenderingType.h"

#include <eng/BufferData>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/MeshData>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace {

const int VERTICES = 100000;
const int DISTINCT = VERTICES - VERTICES / 3;
const int INDICES = 150000;

typedef std::chrono::steady_clock Clock;
using GameClient::RenderingType;

eng::Handle<eng::FloatBufferData> arrayOf(const std::vector<float>& values, int width) {
    eng::Handle<eng::Buffer<float> > buffer(new eng::Buffer<float>(values.data(), values.data() + values.size()));
    return new eng::FloatBufferData(buffer, width);
}

eng::Handle<eng::MeshData> skinnedMesh() {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> joint(0, 63);
    // Each distinct vertex's attributes, then the order in which vertices use them: every distinct
    // one once, the rest repeats, shuffled.
    std::vector<int> source(VERTICES);
    for (int i = 0; i < VERTICES; ++i) source[i] = i < DISTINCT ? i : static_cast<int>(random() % DISTINCT);
    std::shuffle(source.begin(), source.end(), random);
    std::vector<float> distinct(static_cast<size_t>(DISTINCT) * 12);
    for (float& v : distinct) v = unit(random);
    std::vector<float> joints(static_cast<size_t>(DISTINCT) * 4);
    for (float& j : joints) j = static_cast<float>(joint(random));

    std::vector<float> positions, normals, coords, colours, jointIndices, weights;
    for (int i = 0; i < VERTICES; ++i) {
        const float* d = &distinct[static_cast<size_t>(source[i]) * 12];
        positions.insert(positions.end(), d, d + 3);
        normals.insert(normals.end(), d + 3, d + 6);
        coords.insert(coords.end(), d + 6, d + 8);
        // Colours and weights are no part of a key: let repeats differ in them.
        for (int c = 0; c < 4; ++c) colours.push_back(unit(random));
        jointIndices.insert(jointIndices.end(), &joints[static_cast<size_t>(source[i]) * 4],
                            &joints[static_cast<size_t>(source[i]) * 4] + 4);
        for (int w = 0; w < 4; ++w) weights.push_back(0.25f);
    }
    eng::Handle<eng::MeshData> data(new eng::MeshData);
    data->setVertexBuffer(arrayOf(positions, 3));
    data->normalBuffer = arrayOf(normals, 3);
    data->colorBuffer = arrayOf(colours, 4);
    data->textureCoords.push_back(arrayOf(coords, 2));
    data->jointIndexBuffer = arrayOf(jointIndices, 4);
    data->jointWeightBuffer = arrayOf(weights, 4);
    data->indexBuffer = new eng::IndexBufferData(INDICES, VERTICES);
    for (int i = 0; i < INDICES; ++i) data->indexBuffer->put(i, static_cast<int>(random() % VERTICES));
    return data;
}

// The floor: the same keys, made from the same arrays, into an ordered map.
size_t buildKeyMap(const eng::MeshData& data) {
    std::map<RenderingType::VertexKey, int> seen;
    const float* p = data.vertexBuffer->buffer->data();
    const float* n = data.normalBuffer->buffer->data();
    const float* t = data.textureCoords[0]->buffer->data();
    const float* j = data.jointIndexBuffer->buffer->data();
    for (int i = 0; i < VERTICES; ++i) {
        RenderingType::VertexKey key;
        std::copy(p + i * 3, p + i * 3 + 3, key.position);
        std::copy(n + i * 3, n + i * 3 + 3, key.normal);
        key.units = 1;
        key.textureCoords[0][0] = t[i * 2];
        key.textureCoords[0][1] = t[i * 2 + 1];
        key.hasJointIndices = true;
        std::copy(j + i * 4, j + i * 4 + 4, key.jointIndices);
        seen.emplace(key, i);
    }
    return seen.size();
}

void BM_VertexReductionAgainstKeyMap(benchmark::State& state) {
    const eng::Handle<eng::MeshData> original = skinnedMesh();
    std::vector<double> reduceSeconds, mapSeconds;
    bool reduceFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == reduceFirst) {
                eng::Handle<eng::MeshData> copy = original->makeCopy(true);
                const Clock::time_point start = Clock::now();
                const bool changed = RenderingType::reduceVertices("bench", *copy);
                reduceSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!changed || copy->getVertexCount() != DISTINCT) state.SkipWithError("the reduction missed repeats");
            } else {
                const Clock::time_point start = Clock::now();
                const size_t keys = buildKeyMap(*original);
                mapSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (keys != static_cast<size_t>(DISTINCT)) state.SkipWithError("the key map missed repeats");
            }
        }
        reduceFirst = !reduceFirst;
    }
    const double reduce = median(reduceSeconds);
    const double map = median(mapSeconds);
    state.counters["reduce_ms"] = reduce * 1e3;
    state.counters["key_map_ms"] = map * 1e3;
    state.counters["ratio"] = reduce / map;
}
BENCHMARK(BM_VertexReductionAgainstKeyMap)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
