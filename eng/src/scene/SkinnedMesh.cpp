/*
 * Deforms a mesh by a skeleton pose, blending up to four weighted joint matrices per vertex. The
 * constructor widens the asset's joint indices and weights to four floats per vertex, and the rest
 * of the code reads them with that stride. The mesh listens to its pose: with GPU skinning off,
 * each pose update refills a separate set of positions and normals, which is drawn instead of the
 * source mesh data. Bounds come from the pose's joint transforms, from positions skinned into a
 * temporary array, or from the vertices at hand. The source arrays stay in the unskinned pose
 * throughout, so copying and export start from them.
 */
#include <eng/SkinnedMesh>

#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOModel.h>
#include <eng/Logger>
#include <eng/MeshData>

#include <glm/mat3x3.hpp>

#include <algorithm>

#include <ostream>

static eng::Logger skinnedMeshLogger("com.corvane.eng.SkinnedMesh", __FILE__);

namespace eng {

namespace {

// n values per vertex widened to four, the missing ones 0 (joint 0 with weight 0).
template <class T>
Handle<Buffer<float> > widen(const Buffer<T>& values, size_t vertices, int n) {
    // The caller must have made sure that values holds n entries for each vertex, because nothing
    // is checked here. With n = 2, vertex 1 reads values 2 and 3 into slots 4 and 5, and slots 6
    // and 7 become 0.
    Handle<Buffer<float> > out(new Buffer<float>(4 * vertices));
    for (size_t v = 0; v < vertices; ++v) {
        for (int k = 0; k < 4; ++k) (*out)[4 * v + k] = k < n ? static_cast<float>(values[n * v + k]) : 0.0f;
    }
    return out;
}

bool hasValues(const Handle<FloatBufferData>& data) { return data && data->buffer && data->buffer->data(); }

} // namespace

// Starts with one weight per vertex and no joint data. makeCopy builds on this and then overwrites
// the settings.
SkinnedMesh::SkinnedMesh()
    : lockedBound(false), updateBoundOnPose(false), boundFromPose(false), boundScale(1.0f), boundPadding(0.0f), m_weightsPerVertex(1),
      m_gpuSkinning(true), m_reportedBadJoint(false) {}

SkinnedMesh::SkinnedMesh(const IO::SkinnedMeshPtr& asset)
    : Mesh(IO::MeshPtr(asset)), lockedBound(false), updateBoundOnPose(false), boundFromPose(false), boundScale(1.0f),
      boundPadding(0.0f), m_weightsPerVertex(asset->weightsPerVertex), m_gpuSkinning(true), m_reportedBadJoint(false) {
    const int n = m_weightsPerVertex;
    // The widened arrays have four slots per vertex, so a fifth weight would have no place. Both
    // range checks come before n is used as a divisor and as an unsigned factor below.
    if (n > MAX_WEIGHTS_PER_VERTEX) {
        ENG_LOG_ERROR(skinnedMeshLogger, "Skinned mesh %s has too many %d weights per vertex.  Maximum is 4.", getName(), n);
        throw Exception(__FILE__, __LINE__, "Skinned mesh has too many weights per vertex.  Maximum is 4.");
    }
    if (n < 1) {
        ENG_LOG_ERROR(skinnedMeshLogger, "Skinned mesh %s has %d weights per vertex.  Minimum is 1.", getName(), n);
        throw IllegalArgumentException(__FILE__, __LINE__, "Skinned mesh has too few weights per vertex.  Minimum is 1.");
    }
    const Buffer<unsigned short>& indices = *asset->jointIndices;
    const Buffer<float>& weights = *asset->weights;
    // Without a vertex buffer the count is derived from the joint list: 12 indices at 3 per vertex
    // make 4 vertices.
    const size_t vertices = m_meshData->vertexBuffer ? static_cast<size_t>(m_meshData->getVertexCount())
                                                     : indices.limit() / static_cast<size_t>(n);
    // widen() reads vertices * n entries from each list, so 100 vertices of 3 weights need at
    // least 300 in both. Longer lists are accepted and the surplus is ignored.
    if (indices.limit() < vertices * n || weights.limit() < vertices * n) {
        ENG_LOG_ERROR(skinnedMeshLogger, "Skinned mesh %s has %d joint indices and %d weights for %d vertices of %d weights",
                      getName(), static_cast<int>(indices.limit()), static_cast<int>(weights.limit()),
                      static_cast<int>(vertices), n);
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       "Skinned mesh has fewer joint indices or weights than its vertices need.");
    }
    m_meshData->jointIndexBuffer = Handle<FloatBufferData>(new FloatBufferData(widen(indices, vertices, n), 4));
    m_meshData->jointWeightBuffer = Handle<FloatBufferData>(new FloatBufferData(widen(weights, vertices, n), 4));
}

SkinnedMesh::~SkinnedMesh() {
    // The pose keeps plain pointers to its listeners.
    if (m_pose) m_pose->removeListener(this);
}

// Leaves the old pose before joining the new one, so the mesh hears from one pose at a time. A
// null pose only detaches. Nothing is skinned here; that happens in poseUpdated.
void SkinnedMesh::setCurrentPose(const Handle<SkeletonPose>& pose) {
    if (m_pose) m_pose->removeListener(this);
    m_pose = pose;
    if (m_pose) m_pose->addListener(this);
}

// Switching on drops the CPU-side arrays. Switching off makes a second MeshData that shares
// colours, texture coordinates and indices with the source but owns its positions and normals, so
// skinning never overwrites the source. The new arrays are only sized here; poseUpdated fills
// them.
void SkinnedMesh::setGpuSkinning(bool on) {
    m_gpuSkinning = on;
    if (on) {
        m_skinnedData = nullptr;
        return;
    }
    // Repeated calls with false keep the existing arrays, including the sizes they were given when
    // first made.
    if (m_skinnedData) return;
    const MeshData& source = *m_meshData;
    Handle<MeshData> copy(new MeshData());
    copy->colorBuffer = source.colorBuffer;
    copy->textureCoords = source.textureCoords;
    // The primitives are the source's: keep its indices and mode, so indexed meshes draw whole.
    copy->indexBuffer = source.indexBuffer;
    copy->indexMode = source.indexMode;
    if (source.vertexBuffer) {
        copy->setVertexBuffer(Handle<FloatBufferData>(
            new FloatBufferData(static_cast<int>(source.vertexBuffer->buffer->limit()), 3)));
    }
    if (source.normalBuffer) {
        copy->normalBuffer = Handle<FloatBufferData>(
            new FloatBufferData(static_cast<int>(source.normalBuffer->buffer->limit()), 3));
    }
    m_skinnedData = copy;
}

void SkinnedMesh::skin(const Handle<Buffer<float> >& positionsOut, const Handle<Buffer<float> >& normalsOut) {
    if (!m_pose) return;
    const MeshData& source = *m_meshData;
    if (!hasValues(source.vertexBuffer)) {
        ENG_LOG_WARN(skinnedMeshLogger, "vertex data discarded");
        return;
    }
    if (!hasValues(source.jointWeightBuffer)) {
        ENG_LOG_WARN(skinnedMeshLogger, "joint weight buffer discarded");
        return;
    }
    if (!positionsOut || !positionsOut->data()) return;
    if (!hasValues(source.jointIndexBuffer)) return;

    const size_t vertices = static_cast<size_t>(source.getVertexCount());
    const Buffer<float>& positions = *source.vertexBuffer->buffer;
    const Buffer<float>& weights = *source.jointWeightBuffer->buffer;
    const Buffer<float>& joints = *source.jointIndexBuffer->buffer;
    // Normals are optional: if either normal array is missing or too short, positions are still
    // skinned and normalsOut is left alone.
    const bool withNormals = normalsOut && normalsOut->data() && hasValues(source.normalBuffer) &&
                             source.normalBuffer->buffer->limit() >= 3 * vertices && normalsOut->limit() >= 3 * vertices;
    // Arrays shorter than the vertices (mesh data replaced by the caller) are not read past.
    if (positions.limit() < 3 * vertices || positionsOut->limit() < 3 * vertices || weights.limit() < 4 * vertices ||
        joints.limit() < 4 * vertices) {
        ENG_LOG_WARN(skinnedMeshLogger, "skinned mesh %s: arrays shorter than its %d vertices", getName(),
                     static_cast<int>(vertices));
        return;
    }

    const std::vector<glm::mat4>& palette = m_pose->getSkinMatrices();
    Buffer<float>& outPositions = *positionsOut;
    for (size_t v = 0; v < vertices; ++v) {
        const glm::vec4 p(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2], 1.0f);
        glm::vec3 n(0.0f);
        if (withNormals) {
            const Buffer<float>& normals = *source.normalBuffer->buffer;
            n = glm::vec3(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
        }
        glm::vec3 skinnedPosition(0.0f);
        glm::vec3 skinnedNormal(0.0f);
        for (int k = 0; k < m_weightsPerVertex; ++k) {
            const float w = weights[4 * v + k];
            // Skips the padding and also any unused slot, so a meaningless joint index does no
            // harm as long as its weight is 0.
            if (w == 0.0f) continue;
            // Narrowing to 16 signed bits turns a stored 65535 into -1, which the range test below
            // then rejects.
            const int joint = static_cast<int16_t>(static_cast<int>(joints[4 * v + k]));
            if (joint < 0 || static_cast<size_t>(joint) >= palette.size()) {
                // This runs per vertex and per pose update, so only the first bad joint is logged.
                // The influence is dropped and its weight is not shared out among the others.
                if (!m_reportedBadJoint) {
                    ENG_LOG_WARN(skinnedMeshLogger, "skinned mesh %s: joint %d is not in a pose of %d joints", getName(), joint,
                                 static_cast<int>(palette.size()));
                    m_reportedBadJoint = true;
                }
                continue;
            }
            const glm::mat4& m = palette[joint];
            // The position has w = 1 and so takes the joint's translation, while the 3x3 part used
            // for the normal leaves translation out. The blended normal is not brought back to
            // unit length.
            skinnedPosition += w * glm::vec3(m * p);
            if (withNormals) skinnedNormal += w * (glm::mat3(m) * n);
        }
        for (int i = 0; i < 3; ++i) outPositions[3 * v + i] = skinnedPosition[i];
        if (withNormals) {
            for (int i = 0; i < 3; ++i) (*normalsOut)[3 * v + i] = skinnedNormal[i];
        }
    }
}

// Called by the pose after it changes. Skinning comes before the bound, because with GPU skinning
// off updateModelBound reads the positions written here. The dirty flags mark the arrays as
// changed since they were last sent.
void SkinnedMesh::poseUpdated(SkeletonPose&) {
    if (!m_gpuSkinning && m_skinnedData && m_skinnedData->vertexBuffer) {
        const Handle<FloatBufferData>& normals = m_skinnedData->normalBuffer;
        skin(m_skinnedData->vertexBuffer->buffer, normals ? normals->buffer : Handle<Buffer<float> >());
        m_skinnedData->vertexBuffer->dirty = true;
        if (normals) normals->dirty = true;
    }
    if (updateBoundOnPose) updateModelBound();
}

void SkinnedMesh::updateModelBound() {
    if (lockedBound) return;
    // The cheapest source: joint transforms with boundScale and boundPadding, without touching a
    // vertex.
    if (boundFromPose && m_modelBound && m_pose) {
        m_modelBound->computeFromPose(m_pose->getGlobalTransforms(), boundScale, boundPadding);
        markDirty(DirtyEvent::BoundChanged);
        return;
    }
    // With GPU skinning no deformed positions exist in memory, so they are computed into a scratch
    // array just for the bound. This costs a full skinning pass per call.
    if (m_pose && m_gpuSkinning) {
        if (!hasValues(m_meshData->vertexBuffer)) return;
        Handle<Buffer<float> > scratch(new Buffer<float>(m_meshData->vertexBuffer->buffer->limit()));
        // skin() can return without writing, so the array gets defined values first.
        std::fill(scratch->begin(), scratch->end(), 0.0f);
        skin(scratch, Handle<Buffer<float> >());
        if (m_modelBound) {
            m_modelBound->computeFromPoints(scratch);
            markDirty(DirtyEvent::BoundChanged);
        }
        return;
    }
    // Reached with GPU skinning but no pose, which uses the unskinned vertices, or with CPU
    // skinning, which uses the last skinned ones.
    const Handle<MeshData>& data = m_gpuSkinning ? m_meshData : m_skinnedData;
    if (data && hasValues(data->vertexBuffer)) updateModelBoundFrom(data->vertexBuffer->buffer);
}

void SkinnedMesh::render(Renderer& renderer) {
    if (m_gpuSkinning || !m_skinnedData) {
        Mesh::render(renderer);
        return;
    }
    // This path goes around Mesh::render, so visibility is tested here.
    if (!visible) return;
    renderData(renderer, *m_skinnedData);
}

// The mesh data must be in place before setGpuSkinning, which sizes the skinned arrays from it.
// With CPU skinning the copy therefore gets its own output arrays even when geometry is shared.
// The pose itself is shared, and the copy registers as a further listener.
Handle<Spatial> SkinnedMesh::makeCopy(bool shareGeometry, bool shareMaterial) {
    Handle<SkinnedMesh> copy(new SkinnedMesh());
    copyMeshInto(*copy, shareGeometry, shareMaterial);
    copy->m_weightsPerVertex = m_weightsPerVertex;
    copy->lockedBound = lockedBound;
    copy->updateBoundOnPose = updateBoundOnPose;
    copy->boundFromPose = boundFromPose;
    copy->boundScale = boundScale;
    copy->boundPadding = boundPadding;
    copy->setGpuSkinning(m_gpuSkinning);
    copy->setCurrentPose(m_pose);
    return copy;
}

// Undoes the widening: with 2 weights per vertex, slots 4 and 5 of the float arrays go back to
// entries 2 and 3 for vertex 1. The source mesh data is written, not the skinned positions.
IO::SpatialPtr SkinnedMesh::createIOObject() const {
    IO::SkinnedMeshPtr asset = new IO::SkinnedMesh;
    fillIOMesh(*asset);
    asset->weightsPerVertex = m_weightsPerVertex;
    const MeshData& data = *m_meshData;
    const size_t vertices = static_cast<size_t>(data.getVertexCount());
    const size_t n = static_cast<size_t>(m_weightsPerVertex);
    // A joint list replaced by one shorter than four values per vertex is written empty, never read past.
    const bool withJoints = hasValues(data.jointIndexBuffer) && data.jointIndexBuffer->buffer->limit() >= 4 * vertices;
    // Joints and weights are judged separately. A list that fails gets length 0, which the loop
    // below uses as the sign to skip it.
    const bool withWeights = hasValues(data.jointWeightBuffer) && data.jointWeightBuffer->buffer->limit() >= 4 * vertices;
    asset->jointIndices = Handle<Buffer<unsigned short> >(new Buffer<unsigned short>(withJoints ? vertices * n : 0));
    asset->weights = Handle<Buffer<float> >(new Buffer<float>(withWeights ? vertices * n : 0));
    for (size_t v = 0; v < vertices; ++v) {
        for (size_t k = 0; k < n; ++k) {
            if (asset->jointIndices->limit()) {
                (*asset->jointIndices)[n * v + k] =
                    static_cast<unsigned short>(static_cast<int>((*data.jointIndexBuffer->buffer)[4 * v + k]));
            }
            if (asset->weights->limit()) (*asset->weights)[n * v + k] = (*data.jointWeightBuffer->buffer)[4 * v + k];
        }
    }
    return asset;
}

void SkinnedMesh::print(std::ostream& os) const { os << "[SkinnedMesh name: " << getName() << "]"; }

} // namespace eng
