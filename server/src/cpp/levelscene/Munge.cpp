/*
 * Flattens the meshes under a scene node into one vertex and index buffer and builds a collision
 * tree over it. gatherMeshes makes one MungeData per mesh, whose constructor moves the positions
 * to world space and welds equal ones; mergeMeshes then sizes the shared buffers and lets each
 * mesh append itself with its indices rebased. The model build welds once more across meshes
 * before it makes the tree, while the level build uses the merged buffers as they are. Both forms
 * of weldVertices share weldPositions and applyRemap, so they follow the same rules. Triangles are
 * never dropped, even when welding makes two corners equal.
 */
#include "levelscene/Munge.h"

#include "levelscene/MungeData.h"
#include "levelscene/ServerBIHTree.h"

#include <eng/BufferData>
#include <eng/Exception>
#include <eng/Format>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <IceUtil/Time.h>

#include <climits>
#include <cmath>
#include <map>

namespace LevelServer {

namespace {

eng::Logger mungeLogger("com.corvane.server.leveldata.Munge", __FILE__);

// The largest vertex a 16-bit index can address.
const uint64_t MAX_INDEX = 65535;

// x, then y, then z. Positions holding NaN never enter the map, which keeps this a strict weak
// order; -0 and +0 compare equal and so merge.
struct PositionLess {
    bool operator()(const glm::vec3& a, const glm::vec3& b) const {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
};

// One NaN component is enough: it compares as neither less nor greater, so as a map key it would
// seem equal to unrelated positions.
bool hasNaN(const glm::vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// Welds n positions read through get(i) and moved through move(from, to). Returns the number of
// vertices kept (the first ones); remap[k] is then the new index of original vertex k, or -1 when
// k kept its index.
template <class Get, class Move>
size_t weldPositions(size_t n, Get get, Move move, std::vector<int64_t>& remap) {
    // Fills each duplicate's slot with the last vertex instead of shifting the rest down, so the
    // order of the kept vertices can change. For positions A, B, A, C, slot 2 repeats A: remap[2]
    // becomes 0, C moves from 3 to 2 and remap[3] becomes 2. Three vertices remain, and remap is
    // -1, -1, 0, 2.
    remap.assign(n, -1);
    std::map<glm::vec3, int64_t, PositionLess> seen;
    size_t i = 0;
    while (i < n) {
        const glm::vec3 position = get(i);
        const bool comparable = !hasNaN(position);
        const std::map<glm::vec3, int64_t, PositionLess>::const_iterator found =
            comparable ? seen.find(position) : seen.end();
        if (found == seen.end()) {
            // Slots below i are final, so the index stored here stays valid. A position with NaN
            // is kept without being recorded, and nothing merges with it.
            if (comparable) seen.emplace(position, static_cast<int64_t>(i));
            ++i;
            continue;
        }
        // A vertex already moved here from the end (its own entry is set) keeps the remap entry of
        // where it came from: that origin is the current n.
        if (remap[i] == -1) {
            remap[i] = found->second;
        } else {
            // With A, A, A, slot 1 is a duplicate and receives vertex 2, so remap[2] is 1. That
            // vertex is a duplicate too: n is now 2, and remap[2] is corrected to 0, while
            // remap[1] keeps its own 0.
            remap[n] = found->second;
        }
        // i does not advance, because the vertex moved into this slot has yet to be compared. When
        // the duplicate was itself the last vertex, i equals n and there is nothing to move.
        --n;
        if (i < n) {
            move(n, i);
            remap[n] = static_cast<int64_t>(i);
        }
    }
    return n;
}

// One lookup is enough, since remap holds final indices and not chains. An entry is always lower
// than the index it replaces, so the cast back to Index cannot overflow. Indices beyond the table
// are left alone.
template <class Index>
void applyRemap(Index* indices, size_t count, const std::vector<int64_t>& remap) {
    for (size_t k = 0; k < count; ++k) {
        const size_t index = indices[k];
        if (index < remap.size() && remap[index] != -1) indices[k] = static_cast<Index>(remap[index]);
    }
}

// An index counts vertices, not floats: index 5 names floats 15 to 17.
struct MergedBuffers {
    eng::Handle<eng::Buffer<float> > vertices;
    eng::Handle<eng::Buffer<unsigned short> > indices;
};

// Every mesh's vertices and rebased indices, in list order.
MergedBuffers mergeMeshes(const std::vector<eng::Handle<MungeData> >& meshes) {
    // The totals are 64-bit so that the sums cannot wrap before the check. A vertex takes three
    // floats, so with a 32-bit int at most 715,827,882 vertices have a float count that still
    // fits.
    uint64_t vertexCount = 0;
    uint64_t indexCount = 0;
    for (const eng::Handle<MungeData>& mesh : meshes) {
        vertexCount += mesh->vertices.size();
        indexCount += mesh->indices.size();
    }
    // Far beyond what 16-bit indices can address; refused before the buffer sizes overflow.
    if (vertexCount > static_cast<uint64_t>(INT_MAX / 3) || indexCount > static_cast<uint64_t>(INT_MAX)) {
        throw eng::Exception(__FILE__, __LINE__, "resulting index is too large");
    }
    MergedBuffers merged;
    merged.vertices = eng::createVector3Buffer(static_cast<int>(vertexCount));
    merged.indices = eng::createShortBuffer(static_cast<int>(indexCount));
    size_t vertexCursor = 0;
    size_t indexCursor = 0;
    for (const eng::Handle<MungeData>& mesh : meshes) {
        mesh->appendTo(*merged.vertices, vertexCursor, *merged.indices, indexCursor);
    }
    return merged;
}

double secondsSince(const IceUtil::Time& start) {
    return (IceUtil::Time::now(IceUtil::Time::Monotonic) - start).toSecondsDouble();
}

} // namespace

// Copies the mesh into its own world-space arrays, leaving the engine's buffers unchanged. The
// index mode is checked first, so an unsupported mode throws even for a mesh without vertices.
MungeData::MungeData(const eng::Handle<eng::Mesh>& mesh) {
    const eng::MeshData& data = *mesh->getMeshData();
    if (data.indexMode != 0) throw eng::Exception(__FILE__, __LINE__, "unsupported index mode: cannot munge");
    // A mesh without vertex data stays empty and adds nothing to the merge; its indices are not
    // even read.
    if (!data.vertexBuffer || !data.vertexBuffer->buffer || !data.vertexBuffer->buffer->hasData()) return;

    const eng::Buffer<float>& positions = *data.vertexBuffer->buffer;
    const size_t count = positions.limit() / 3;
    const eng::EngTransform& world = mesh->getWorldTransform();
    vertices.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const glm::vec3 local(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        vertices.push_back(world.transformPoint(local));
    }

    if (data.indexBuffer) {
        const eng::IndexBufferData& source = *data.indexBuffer;
        const int n = source.getCount();
        indices.reserve(n > 0 ? static_cast<size_t>(n) : 0);
        for (int k = 0; k < n; ++k) {
            const int index = source.get(k);
            // Rebased past the mesh's own vertices, a stray index would name another mesh's vertex.
            if (index < 0 || static_cast<size_t>(index) >= count) {
                throw eng::IllegalArgumentException(
                    __FILE__, __LINE__,
                    eng::formatString("index %d at position %d is outside the %d vertices: cannot munge", index, k,
                                      count));
            }
            indices.push_back(static_cast<uint32_t>(index));
        }
    } else {
        // Without an index buffer the vertices are taken in sequence, 0, 1, 2 and so on, so that
        // three in a row form a triangle.
        indices.reserve(count);
        for (size_t i = 0; i < count; ++i) indices.push_back(static_cast<uint32_t>(i));
    }

    // Welding each mesh before the merge lowers the indices it adds, which leaves more of the
    // 16-bit range to the meshes after it.
    weldVertices(vertices, indices);
}

// Both cursors are advanced in place, so the next mesh continues where this one ended. The vertex
// cursor counts floats and must be a multiple of 3 on entry: after a first mesh of 4 vertices it
// is 12, base is 4, and index 2 of the second mesh is written as 6.
void MungeData::appendTo(eng::Buffer<float>& vertexBuffer, size_t& vertexCursor,
                         eng::Buffer<unsigned short>& indexBuffer, size_t& indexCursor) const {
    if (vertexCursor + 3 * vertices.size() > vertexBuffer.limit() ||
        indexCursor + indices.size() > indexBuffer.limit()) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "merged buffers are too small");
    }
    const uint64_t base = vertexCursor / 3;
    for (const glm::vec3& v : vertices) {
        vertexBuffer[vertexCursor++] = v.x;
        vertexBuffer[vertexCursor++] = v.y;
        vertexBuffer[vertexCursor++] = v.z;
    }
    for (uint32_t x : indices) {
        const uint64_t index = base + x;
        // Tested on the 64-bit sum before narrowing, as the cast would wrap 65,536 to 0. The limit
        // applies to the merged indices before the model build welds across meshes, so that weld
        // cannot bring a larger model back under it.
        if (index > MAX_INDEX) throw eng::Exception(__FILE__, __LINE__, "resulting index is too large");
        indexBuffer[indexCursor++] = static_cast<unsigned short>(index);
    }
}

// Walks depth first in child order, which fixes the order of the meshes in the merged buffers.
// Leaves that are not meshes are passed over. The MungeData constructor does its work here, so a
// bad mesh ends the walk with its exception.
void gatherMeshes(std::vector<eng::Handle<MungeData> >& list, const eng::Handle<eng::Spatial>& spatial) {
    if (eng::Node* node = spatial->asNode()) {
        for (const eng::Handle<eng::Spatial>& child : node->getChildren()) gatherMeshes(list, child);
        return;
    }
    const eng::Handle<eng::Mesh> mesh = eng::dynamicHandleCast<eng::Mesh>(spatial);
    if (mesh) list.push_back(eng::Handle<MungeData>(new MungeData(mesh)));
}

void weldVertices(std::vector<glm::vec3>& vertices, std::vector<uint32_t>& indices) {
    std::vector<int64_t> remap;
    const size_t kept = weldPositions(
        vertices.size(), [&](size_t i) { return vertices[i]; },
        [&](size_t from, size_t to) { vertices[to] = vertices[from]; }, remap);
    vertices.resize(kept);
    applyRemap(indices.data(), indices.size(), remap);
}

// Works in place on the merged buffers. Only the limit of the vertex buffer drops; its capacity
// stays, which is why the model build copies it afterwards.
void weldVertices(eng::Buffer<float>& vertices, eng::Buffer<unsigned short>& indices) {
    float* xyz = vertices.data();
    std::vector<int64_t> remap;
    const size_t kept = weldPositions(
        vertices.limit() / 3, [&](size_t i) { return glm::vec3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); },
        [&](size_t from, size_t to) {
            for (size_t c = 0; c < 3; ++c) xyz[3 * to + c] = xyz[3 * from + c];
        },
        remap);
    vertices.setLimit(3 * kept);
    applyRemap(indices.data(), indices.limit(), remap);
}

eng::Handle<ServerBIHTree> buildModelCollisionTree(const eng::Handle<eng::Spatial>& root) {
    const IceUtil::Time start = IceUtil::Time::now(IceUtil::Time::Monotonic);
    std::vector<eng::Handle<MungeData> > meshes;
    gatherMeshes(meshes, root);
    MergedBuffers merged = mergeMeshes(meshes);

    // Taken after each mesh was welded on its own, so the logged original count already leaves out
    // duplicates within a mesh.
    const size_t verticesBefore = merged.vertices->limit() / 3;
    weldVertices(*merged.vertices, *merged.indices);
    // The tree keeps the vertex buffer for its whole life: drop the room the merge freed.
    if (merged.vertices->limit() < merged.vertices->capacity()) {
        merged.vertices = eng::Handle<eng::Buffer<float> >(
            new eng::Buffer<float>(merged.vertices->begin(), merged.vertices->end()));
    }

    ENG_LOG_DEBUG(mungeLogger, "munged %d meshes in %.4fs (%d verts, %d indices out of an original %d verts)",
                  meshes.size(), secondsSince(start), merged.vertices->limit() / 3, merged.indices->limit(),
                  verticesBefore);
    return eng::Handle<ServerBIHTree>(new ServerBIHTree(merged.vertices, merged.indices));
}

// Without a weld across meshes, a corner shared by two meshes stays as two vertices, and each
// counts towards the 16-bit limit.
eng::Handle<ServerBIHTree> buildLevelCollisionTree(const eng::Handle<eng::Spatial>& root) {
    const IceUtil::Time start = IceUtil::Time::now(IceUtil::Time::Monotonic);
    std::vector<eng::Handle<MungeData> > meshes;
    gatherMeshes(meshes, root);
    const MergedBuffers merged = mergeMeshes(meshes);

    eng::Handle<ServerBIHTree> tree(new ServerBIHTree(merged.vertices, merged.indices));
    // Timed after the tree, so the report includes its construction.
    ENG_LOG_DEBUG(mungeLogger, "created BIH tree from %d verts, %d indices in %.4fs )", merged.vertices->limit() / 3,
                  merged.indices->limit(), secondsSince(start));
    return tree;
}

} // namespace LevelServer
