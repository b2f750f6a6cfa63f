/*
 * Prepares a loaded model to serve as a template for scene copies. The constructor merges
 * duplicate vertices of skinned meshes, then makes picking-only models pickable with collision
 * data, and last sets the model bounds. For other models, initialize uploads the mesh data and
 * then carries out a discard asked for earlier; one asked for afterwards runs at once. The flags
 * that track these steps are plain members without a lock, while the bounding box prototype,
 * shared by all instances, has a mutex.
 */
#include "resource/RenderingType.h"

#include "resource/ResourceLocation.h"
#include "util/SpatialUtil.h"

#include <eng/BoundingBox>
#include <eng/Exception>
#include <eng/Format>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/RenderContext>
#include <eng/SkinnedMesh>

#include <IceUtil/Time.h>

#include <map>
#include <mutex>
#include <ostream>
#include <vector>

static eng::Logger renderingTypeLogger("com.corvane.client.resource.RenderingType", __FILE__);

namespace GameClient {

namespace {

std::mutex boundingBoxMutex;
eng::Handle<eng::BoundingVolume> boundingBoxPrototype;

// Makes the box on first use, and again if it is needed after releaseBoundingBoxPrototype has
// dropped it. The mutex keeps two threads from each making one.
eng::Handle<eng::BoundingVolume> sharedBoundingBox() {
    std::lock_guard<std::mutex> lock(boundingBoxMutex);
    if (!boundingBoxPrototype) boundingBoxPrototype = new eng::BoundingBox();
    return boundingBoxPrototype;
}

class CreateCollisionData : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        if (mesh->getMeshData()) mesh->getMeshData()->createCollisionTree();
    }
};

// Reports through `decided` whether a difference was found, because the result alone cannot tell
// equal from greater: {1, 2} against {1, 2} returns false with decided false, {1, 3} against {1,
// 2} returns false with decided true.
template <class T>
bool lexicographicLess(const T* a, const T* b, int n, bool& decided) {
    for (int i = 0; i < n; ++i) {
        if (a[i] < b[i]) {
            decided = true;
            return true;
        }
        if (b[i] < a[i]) {
            decided = true;
            return false;
        }
    }
    decided = false;
    return false;
}

// The arrays that a vertex spans, with their widths; the reduction moves every one of them.
struct VertexArrays {
    struct Entry {
        eng::FloatBufferData* data;
        int width;
    };
    std::vector<Entry> entries;

    void add(const eng::Handle<eng::FloatBufferData>& data, int width) {
        if (data && data->buffer) entries.push_back(Entry{data.get(), width});
    }
};

// Before anything moves: every array holds n whole vertices of the width the reduction copies,
// and every index names one of the n vertices. Assets and code-built meshes alike could break
// either, and the reduction would then read and write past the arrays.
void checkReducible(const std::string& meshName, const VertexArrays& arrays, int n, const eng::IndexBufferData* view) {
    for (const VertexArrays::Entry& entry : arrays.entries) {
        const eng::Buffer<float>& buffer = *entry.data->buffer;
        // A longer array passes, since only the first n vertices are used: 100 vertices of width 3
        // need a limit of at least 300.
        if (!buffer.hasData() || entry.data->getValuesPerTuple() != entry.width ||
            buffer.limit() < static_cast<size_t>(n) * static_cast<size_t>(entry.width)) {
            throw eng::IllegalArgumentException(
                __FILE__, __LINE__,
                eng::formatString("vertex reduction of %s: an attribute array does not hold %d vertices of %d values",
                             meshName, n, entry.width));
        }
    }
    if (!view) return;
    const int count = view->getCount();
    for (int i = 0; i < count; ++i) {
        const int v = view->get(i);
        if (v < 0 || v >= n) {
            throw eng::IllegalArgumentException(
                __FILE__, __LINE__,
                eng::formatString("vertex reduction of %s: index %d names vertex %d of %d", meshName, i, v, n));
        }
    }
}

// Reads the vertex that is in the slot now, so the key must be built again after the reduction has
// moved another vertex there. Absent normals, texture units and joint indices become zeros, which
// makes them equal for all vertices of the mesh. The strides 3, 3, 2 and 4 are the widths that
// checkReducible has confirmed.
RenderingType::VertexKey keyOf(const eng::MeshData& data, int vertex, bool joints) {
    RenderingType::VertexKey key;
    const float* p = data.vertexBuffer->buffer->data() + vertex * 3;
    key.position[0] = p[0];
    key.position[1] = p[1];
    key.position[2] = p[2];
    if (data.normalBuffer && data.normalBuffer->buffer) {
        const float* n = data.normalBuffer->buffer->data() + vertex * 3;
        key.normal[0] = n[0];
        key.normal[1] = n[1];
        key.normal[2] = n[2];
    } else {
        key.normal[0] = key.normal[1] = key.normal[2] = 0.0f;
    }
    key.units = static_cast<int32_t>(data.textureCoords.size());
    for (int32_t unit = 0; unit < key.units; ++unit) {
        const eng::Handle<eng::FloatBufferData>& coords = data.textureCoords[unit];
        if (coords && coords->buffer) {
            const float* t = coords->buffer->data() + vertex * 2;
            key.textureCoords[unit][0] = t[0];
            key.textureCoords[unit][1] = t[1];
        } else {
            key.textureCoords[unit][0] = key.textureCoords[unit][1] = 0.0f;
        }
    }
    key.hasJointIndices = joints;
    if (joints) {
        const float* j = data.jointIndexBuffer->buffer->data() + vertex * 4;
        for (int i = 0; i < 4; ++i) key.jointIndices[i] = j[i];
    } else {
        for (int i = 0; i < 4; ++i) key.jointIndices[i] = 0.0f;
    }
    return key;
}

// The triangle-list mode of the view a reduced mesh's indices are written from.
int listModeOf(int indexMode) {
    switch (static_cast<eng::IndexMode>(indexMode)) {
    case eng::IndexMode::TriangleStrip:
    case eng::IndexMode::TriangleFan:
        return static_cast<int>(eng::IndexMode::Triangles);
    case eng::IndexMode::LineStrip:
    case eng::IndexMode::LineLoop:
        return static_cast<int>(eng::IndexMode::Lines);
    default:
        return indexMode;
    }
}

} // namespace

// The number of texture units and the use of joint indices are taken from this key alone, so both
// keys must come from the same mesh data, as those in the map of reduceVertices do.
bool RenderingType::VertexKey::operator<(const VertexKey& other) const {
    bool decided;
    bool less = lexicographicLess(position, other.position, 3, decided);
    if (decided) return less;
    less = lexicographicLess(normal, other.normal, 3, decided);
    if (decided) return less;
    if (hasJointIndices) {
        less = lexicographicLess(jointIndices, other.jointIndices, 4, decided);
        if (decided) return less;
    }
    for (int32_t unit = 0; unit < units; ++unit) {
        less = lexicographicLess(textureCoords[unit], other.textureCoords[unit], 2, decided);
        if (decided) return less;
    }
    return false;
}

RenderingType::RenderingType(const RenderingTypeArgs& args)
    : discardVertexData(true), discardIndices(true), m_model(args.model), m_name(args.name),
      m_location(args.location), m_discardRequested(false), m_collisionDataCreated(false), m_initialized(false) {
    ENG_LOG_DEBUG(renderingTypeLogger, "RenderingType: %s/%s", m_location ? m_location->name : std::string(), m_name);
    SpatialUtil::GatherMeshes gather;
    m_model->acceptVisitor(gather, true);
    for (const eng::Handle<eng::Mesh>& mesh : gather.meshes) {
        // The reduction changes the mesh data in place and runs before collision data and bounds
        // are made, so both see the reduced arrays.
        if (mesh->asSkinnedMesh() && mesh->getMeshData()) reduceVertices(mesh->getName(), *mesh->getMeshData());
    }
    if (isPickingOnly()) {
        SpatialUtil::AdjustSettings pickable;
        pickable.applyMaterial = false;
        pickable.hintValueSet = true;
        pickable.hintValue = static_cast<int>(eng::PickType::Pickable);
        pickable.apply(m_model.get());
        createCollisionData();
    }
    SpatialUtil::SetModelBound bound(sharedBoundingBox());
    m_model->acceptVisitor(bound, true);
}

RenderingType::~RenderingType() {}

void RenderingType::releaseBoundingBoxPrototype() {
    std::lock_guard<std::mutex> lock(boundingBoxMutex);
    boundingBoxPrototype = nullptr;
}

// Locations are compared by address, so only these very ResourceLocation objects count; a null
// location gives false.
bool RenderingType::isPickingOnly() const {
    return m_location == &ResourceLocation::NavMesh || m_location == &ResourceLocation::Obstruction;
}

void RenderingType::print(std::ostream& os) const { os << m_name; }

bool RenderingType::reduceVertices(const std::string& meshName, eng::MeshData& data) {
    const IceUtil::Time start = IceUtil::Time::now(IceUtil::Time::Monotonic);
    // Whole positions set the vertex count. An absent or empty buffer gives 0, and then nothing is
    // checked or moved and the result is false.
    const int n = data.vertexBuffer && data.vertexBuffer->buffer
                      ? static_cast<int>(data.vertexBuffer->buffer->limit() / 3)
                      : 0;
    // Joint indices take part in the key only when weights are present too. Without weights they
    // are still moved along with their vertex.
    const bool joints = data.jointWeightBuffer && data.jointWeightBuffer->buffer && data.jointIndexBuffer &&
                        data.jointIndexBuffer->buffer;

    VertexArrays arrays;
    arrays.add(data.vertexBuffer, 3);
    arrays.add(data.normalBuffer, 3);
    arrays.add(data.colorBuffer, 4);
    for (const eng::Handle<eng::FloatBufferData>& unit : data.textureCoords) arrays.add(unit, 2);
    arrays.add(data.jointIndexBuffer, 4);
    arrays.add(data.jointWeightBuffer, 4);

    eng::Handle<eng::IndexBufferData> view;
    if (n > 0) {
        view = data.getPrimitiveIndexBuffer();
        checkReducible(meshName, arrays, n, view.get());
    }

    // remap[v] is the slot where original vertex v ends up, or -1 if it stays where it is.
    std::vector<int> remap(static_cast<size_t>(n), -1);
    std::map<VertexKey, int> seen;
    int m = n;
    int slot = 0;
    // Slots below `slot` hold distinct vertices, and m is the number of vertices still in play. A
    // duplicate is overwritten by the last vertex in play, and the same slot is then examined
    // again. Of equal vertices the one met first stays, with its own colour and joint weights.
    while (slot < m) {
        const std::pair<std::map<VertexKey, int>::iterator, bool> entry =
            seen.emplace(keyOf(data, slot, joints), slot);
        if (entry.second) {
            ++slot;
            continue;
        }
        // For vertices A B A B, slot 2 repeats slot 0: remap[2] = 0, m drops to 3, the last B
        // moves into slot 2 and remap[3] = 2. Examined again, slot 2 repeats slot 1. remap[2] is
        // already taken, so remap[3], the index the moved vertex came from, becomes 1. m is now 2,
        // the loop ends, and remap is -1, -1, 0, 1.
        const int original = entry.first->second;
        // remap[slot] is already set exactly when the vertex now in this slot came from the end.
        if (remap[slot] == -1)
            remap[slot] = original;
        else
            remap[m] = original;
        --m;
        if (slot != m) {
            for (const VertexArrays::Entry& array : arrays.entries) {
                float* values = array.data->buffer->data();
                std::copy(values + m * array.width, values + (m + 1) * array.width, values + slot * array.width);
            }
            remap[m] = slot;
        } else {
            ++slot;
        }
    }

    const double seconds = (IceUtil::Time::now(IceUtil::Time::Monotonic) - start).toSecondsDouble();
    if (m == n) {
        ENG_LOG_DEBUG(renderingTypeLogger, "Vertex reduction complete on: %s no change. vertex count: %llu in %.2fs", meshName,
                      static_cast<unsigned long long>(n), seconds);
        return false;
    }

    const int k = view->getCount();
    eng::Handle<eng::IndexBufferData> indices(new eng::IndexBufferData(k, m));
    // Each index is looked up once; following remap further would be wrong. For vertices A A B it
    // holds -1, 0, 1: original 2 now lives in slot 1, while original 1 was merged into slot 0.
    // Going from 2 to 1 to 0 would turn B into A.
    for (int i = 0; i < k; ++i) {
        int v = view->get(i);
        if (remap[v] != -1) v = remap[v];
        indices->put(i, v);
    }
    data.indexBuffer = indices;
    // The new indices form a list, so a strip, fan or loop mode left in place would join them into
    // the wrong primitives.
    data.indexMode = listModeOf(data.indexMode);
    for (const VertexArrays::Entry& array : arrays.entries) {
        const float* values = array.data->buffer->data();
        array.data->buffer = new eng::Buffer<float>(values, values + static_cast<size_t>(m) * array.width);
        array.data->dirty = true;
    }
    data.updateVertexCount();
    ENG_LOG_DEBUG(renderingTypeLogger, "Vertex reduction complete on: %s old vertex count: %llu new vertex count: %llu in %.2fs",
                  meshName, static_cast<unsigned long long>(n), static_cast<unsigned long long>(m),
                  (IceUtil::Time::now(IceUtil::Time::Monotonic) - start).toSecondsDouble());
    return true;
}

void RenderingType::initialize() {
    if (m_initialized) return;
    // Set before any work, so a repeated call returns at once.
    m_initialized = true;
    ENG_LOG_DEBUG(renderingTypeLogger, "RenderingType: initialize `%s/%s'", m_location ? m_location->name : std::string(), m_name);
    if (isPickingOnly()) return;
    SpatialUtil::GatherMeshes gather;
    m_model->acceptVisitor(gather, true);
    for (const eng::Handle<eng::Mesh>& mesh : gather.meshes) {
        const eng::Handle<eng::MeshData>& data = mesh->getMeshData();
        if (!data) continue;
        ENG_LOG_DEBUG(renderingTypeLogger, "RenderingType: setupVBO `%s/%s/%s'", m_location ? m_location->name : std::string(),
                      m_name, mesh->getName());
        data->dataMode = eng::DataMode::VBO;
        data->uploadToVBOs(*eng::RenderContext::current()->rendererRecord);
    }
    // Has to follow the upload loop, which needs the client arrays that this frees.
    if (m_discardRequested) discardGeometry();
}

void RenderingType::requestDiscardGeometry() {
    if (m_discardRequested) return;
    m_discardRequested = true;
    if (m_initialized) discardGeometry();
}

// Reads the two discard flags when it runs, so a user that still needs the data must clear them
// before then; both start out true.
void RenderingType::discardGeometry() {
    const std::string location = m_location ? m_location->name : std::string();
    ENG_LOG_DEBUG(renderingTypeLogger, "RenderingType: discarding geometry for `%s/%s' (discardIndices=%d)", location, m_name,
                  discardIndices ? 1 : 0);
    SpatialUtil::GatherMeshes gather;
    m_model->acceptVisitor(gather, true);
    for (const eng::Handle<eng::Mesh>& mesh : gather.meshes) {
        ENG_LOG_DEBUG(renderingTypeLogger, "RenderingType: discardGeometry `%s/%s/%s'", location, m_name, mesh->getName());
        if (mesh->getMeshData()) mesh->getMeshData()->discardClientData(discardVertexData, discardIndices);
    }
}

void RenderingType::createCollisionData() {
    if (m_collisionDataCreated) return;
    m_collisionDataCreated = true;
    CreateCollisionData visitor;
    m_model->acceptVisitor(visitor, true);
}

eng::Handle<eng::Spatial> RenderingType::createInstance() { return m_model->makeCopy(true, true); }

// The extent is half the box's height, so a yExtent of 0.9 gives 1.8. A bound that is already
// present is used as it is, without an update. A bound that is not a box, or none even after the
// update, gives 0.
float RenderingType::getHeight() {
    if (!m_model->getWorldBound()) m_model->updateWorldBound(true);
    const eng::BoundingBox* box = dynamic_cast<const eng::BoundingBox*>(m_model->getWorldBound().get());
    return box ? 2.0f * box->yExtent : 0.0f;
}

} // namespace GameClient
