/*
 * Holds a mesh's vertex attributes as separate float arrays or, after interleave, as one packed
 * array, with optional indices and an index mode. Setting positions also sets vertexCount, on
 * which the checks and loops rely. In VBO mode the arrays are uploaded, and their client values
 * may then be discarded; after that, reading a position fails and moving points does nothing.
 * Random points needed later are therefore recorded beforehand. Triangle lookup goes through an
 * index view, while random surface points work out their corners from the index mode.
 */
#include <eng/MeshData>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Random>

#include "SceneMath.h"

#include <algorithm>

static eng::Logger meshDataLogger("com.corvane.eng.MeshData", __FILE__);

namespace eng {

using scene::rotateVector;

namespace {

// Whole tuples of client data an array holds; 0 when it is absent or its
// client copy was discarded.
int clientTuples(const Handle<FloatBufferData>& data) {
    if (!data || !data->buffer || !data->buffer->data()) return 0;
    return data->getTupleCount();
}

// A null buffer gives a null handle, not an empty wrapper, so passing null to a setter removes
// that attribute.
Handle<FloatBufferData> wrap(const Handle<Buffer<float> >& buffer, int valuesPerTuple) {
    if (!buffer) return Handle<FloatBufferData>();
    return Handle<FloatBufferData>(new FloatBufferData(buffer, valuesPerTuple));
}

Handle<FloatBufferData> copyOf(const Handle<FloatBufferData>& data) {
    return data ? data->makeCopy() : Handle<FloatBufferData>();
}

bool isKnownIndexMode(int mode) { return mode >= 0 && mode <= 6; }

// Position k of primitive p, by index mode, before the index array.
int cornerPosition(int indexMode, int p, int k) {
    switch (static_cast<IndexMode>(indexMode)) {
    case IndexMode::Triangles: return 3 * p + k;
    case IndexMode::TriangleStrip:
    case IndexMode::LineStrip:
    case IndexMode::LineLoop: return p + k;
    case IndexMode::TriangleFan: return k == 0 ? 0 : p + k;
    case IndexMode::Lines: return 2 * p + k;
    case IndexMode::Points: return p;
    }
    return p;
}

} // namespace

MeshData::MeshData()
    : dataMode(DataMode::Arrays), interleaved(false), indexMode(static_cast<int>(IndexMode::Triangles)), vertexCount(0) {
    std::fill(hasAttribute, hasAttribute + ATTRIBUTE_COUNT, false);
    std::fill(attributeSize, attributeSize + ATTRIBUTE_COUNT, 0);
    std::fill(attributeOffset, attributeOffset + ATTRIBUTE_COUNT, 0);
}

// A shallow copy holds the same array objects, so moving points through one shows in the other,
// while the counts, the layout tables and the recorded points are its own. The collision tree is
// not carried over in either case; the copy builds its own when first queried.
Handle<MeshData> MeshData::makeCopy(bool deep) const {
    Handle<MeshData> copy(new MeshData());
    copy->dataMode = dataMode;
    copy->interleaved = interleaved;
    copy->vertexCount = vertexCount;
    copy->indexMode = indexMode;
    std::copy(hasAttribute, hasAttribute + ATTRIBUTE_COUNT, copy->hasAttribute);
    std::copy(attributeSize, attributeSize + ATTRIBUTE_COUNT, copy->attributeSize);
    std::copy(attributeOffset, attributeOffset + ATTRIBUTE_COUNT, copy->attributeOffset);
    copy->randomPoints = randomPoints;
    if (!deep) {
        copy->vertexBuffer = vertexBuffer;
        copy->textureCoords = textureCoords;
        copy->normalBuffer = normalBuffer;
        copy->colorBuffer = colorBuffer;
        copy->jointIndexBuffer = jointIndexBuffer;
        copy->jointWeightBuffer = jointWeightBuffer;
        copy->indexBuffer = indexBuffer;
        copy->interleavedBuffer = interleavedBuffer;
        return copy;
    }
    copy->vertexBuffer = copyOf(vertexBuffer);
    for (const Handle<FloatBufferData>& unit : textureCoords) copy->textureCoords.push_back(copyOf(unit));
    copy->normalBuffer = copyOf(normalBuffer);
    copy->colorBuffer = copyOf(colorBuffer);
    copy->jointIndexBuffer = copyOf(jointIndexBuffer);
    copy->jointWeightBuffer = copyOf(jointWeightBuffer);
    if (indexBuffer) copy->indexBuffer = indexBuffer->makeCopy();
    copy->interleavedBuffer = copyOf(interleavedBuffer);
    return copy;
}

void MeshData::setVertexBuffer(const Handle<Buffer<float> >& positions) { setVertexBuffer(wrap(positions, 3)); }

void MeshData::setVertexBuffer(const Handle<FloatBufferData>& positions) {
    // Positions alone determine vertexCount; the other setters leave it as it is, and null
    // positions make it 0.
    vertexBuffer = positions;
    updateVertexCount();
}

void MeshData::setNormalBuffer(const Handle<Buffer<float> >& normals) { normalBuffer = wrap(normals, 3); }

void MeshData::setColorBuffer(const Handle<Buffer<float> >& colors) { colorBuffer = wrap(colors, 4); }

void MeshData::setTextureBuffer(const Handle<Buffer<float> >& coordinates) { setTextureCoords(wrap(coordinates, 2)); }

void MeshData::setTextureCoords(const Handle<FloatBufferData>& coordinates) {
    // Only unit 0 is replaced; further units stay as they are.
    if (textureCoords.empty()) textureCoords.resize(1);
    textureCoords[0] = coordinates;
}

void MeshData::setIndexBuffer(const Handle<Buffer<unsigned short> >& indices) {
    indexBuffer = indices ? Handle<IndexBufferData>(new IndexBufferData(indices)) : Handle<IndexBufferData>();
}

void MeshData::setIndexBuffer(const Handle<Buffer<unsigned char> >& indices) {
    indexBuffer = indices ? Handle<IndexBufferData>(new IndexBufferData(indices)) : Handle<IndexBufferData>();
}

void MeshData::updateVertexCount() { vertexCount = vertexBuffer ? vertexBuffer->getTupleCount() : 0; }

// Packs the attributes vertex by vertex in slot order. With positions of 3 floats, normals of 3
// and one texture unit of 2, the stride is 8 and the offsets are 0, 3 and 6, so the normal of
// vertex 2 starts at float 2 * 8 + 3 = 19. Everything that can be refused is refused before the
// members change.
void MeshData::interleave() {
    if (textureCoords.size() > static_cast<size_t>(MAX_TEXTURE_UNITS))
        throw IllegalArgumentException(
            __FILE__, __LINE__,
            formatString("cannot interleave %d texture units; the layout holds %d", textureCoords.size(),
                         static_cast<int>(MAX_TEXTURE_UNITS)));

    // The list order is the packing order and must match the attribute constants that index the
    // tables. The four null places are for the texture units filled in below.
    const Handle<FloatBufferData>* slots[ATTRIBUTE_COUNT] = {&vertexBuffer, &normalBuffer, &colorBuffer,
                                                             nullptr,       nullptr,       nullptr,
                                                             nullptr,       &jointIndexBuffer, &jointWeightBuffer};
    for (size_t unit = 0; unit < textureCoords.size(); ++unit) slots[TEXCOORD0 + unit] = &textureCoords[unit];
    if (vertexCount > 0 && !vertexBuffer) throwNullHandleException(43);

    // Check every array before anything changes: each must hold a value for
    // every vertex, or the packing would read past its end.
    bool present[ATTRIBUTE_COUNT];
    int sizes[ATTRIBUTE_COUNT];
    int stride = 0;
    for (int slot = 0; slot < ATTRIBUTE_COUNT; ++slot) {
        present[slot] = slots[slot] && (slot >= TEXCOORD0 && slot <= TEXCOORD3 ? true : bool(*slots[slot]));
        sizes[slot] = 0;
        if (!present[slot]) continue;
        const Handle<FloatBufferData>& data = *slots[slot];
        sizes[slot] = data->getValuesPerTuple();
        // A discarded array counts as 0 tuples and so is refused as soon as there are vertices. A
        // longer array passes, and its surplus tuples are left out.
        if (clientTuples(data) < vertexCount)
            throw IllegalArgumentException(
                __FILE__, __LINE__,
                formatString("attribute %d holds %d of %d vertices", slot, clientTuples(data), vertexCount));
        stride += sizes[slot];
    }

    Handle<FloatBufferData> packed(new FloatBufferData(createFloatBuffer(stride * vertexCount), stride));
    float* out = packed->buffer->data();
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        for (int slot = 0; slot < ATTRIBUTE_COUNT; ++slot) {
            if (!present[slot]) continue;
            const FloatBufferData& data = **slots[slot];
            // Each source advances by its own tuple size, while out simply runs on, which makes
            // the tuples of one vertex adjacent.
            const float* in = data.buffer->data() + static_cast<size_t>(vertex) * data.getValuesPerTuple();
            out = std::copy(in, in + sizes[slot], out);
        }
    }
    packed->dirty = true;

    int offset = 0;
    for (int slot = 0; slot < ATTRIBUTE_COUNT; ++slot) {
        hasAttribute[slot] = present[slot];
        attributeSize[slot] = sizes[slot];
        // An absent attribute also gets offset 0, the same as the first one present, so
        // hasAttribute must be checked before an offset is used.
        attributeOffset[slot] = present[slot] ? offset : 0;
        offset += sizes[slot];
    }
    interleavedBuffer = packed;
    // The separate arrays are gone: readers must use the packed one.
    interleaved = true;
    // Cleared directly and not through setVertexBuffer, which would set vertexCount to 0;
    // getPosition and getPrimitiveCount still need the count for the packed array.
    vertexBuffer = nullptr;
    normalBuffer = nullptr;
    colorBuffer = nullptr;
    textureCoords.clear();
    jointIndexBuffer = nullptr;
    jointWeightBuffer = nullptr;
}

// The result is that of the last array handled, so for packed data it is the packed array's. It is
// 0 outside VBO mode or when there are no arrays.
unsigned MeshData::uploadToVBOs(RendererRecord& record) {
    if (dataMode != DataMode::VBO) return 0;
    unsigned last = 0;
    if (vertexBuffer) last = vertexBuffer->updateVBO(record);
    if (normalBuffer) last = normalBuffer->updateVBO(record);
    if (colorBuffer) last = colorBuffer->updateVBO(record);
    for (const Handle<FloatBufferData>& unit : textureCoords) last = unit->updateVBO(record);
    if (indexBuffer) last = indexBuffer->uploadToVBO(record);
    if (jointIndexBuffer) last = jointIndexBuffer->updateVBO(record);
    if (jointWeightBuffer) last = jointWeightBuffer->updateVBO(record);
    if (interleavedBuffer) last = interleavedBuffer->updateVBO(record);
    return last;
}

namespace {
void discardValues(const Handle<FloatBufferData>& data) {
    if (data && data->buffer) data->buffer->discardData();
}
} // namespace

void MeshData::discardClientData(bool discardVertices, bool discardIndices) {
    // Outside VBO mode uploadToVBOs puts nothing into buffer objects, so the client values would
    // be the only copy. In VBO mode the upload has to come first, as nothing here checks for it.
    if (dataMode != DataMode::VBO) return;
    // Limits, counts and buffer objects stay, so drawing and tuple counts go on
    // working; positions may be kept for picking and collision.
    if (discardVertices) {
        discardValues(vertexBuffer);
        discardValues(jointIndexBuffer);
        discardValues(jointWeightBuffer);
    }
    discardValues(normalBuffer);
    discardValues(colorBuffer);
    for (size_t i = 0; i < textureCoords.size(); ++i) discardValues(textureCoords[i]);
    if (discardIndices && indexBuffer) indexBuffer->discardData();
    discardValues(interleavedBuffer);
}

// Moves the client copy and marks it dirty. Only the first three values of each tuple change, so a
// fourth component stays as it is.
void MeshData::translatePoints(const glm::vec3& offset) {
    const int tuples = clientTuples(vertexBuffer);
    if (tuples == 0) return;
    const int stride = vertexBuffer->getValuesPerTuple();
    float* p = vertexBuffer->buffer->data();
    for (int i = 0; i < tuples && stride >= 3; ++i, p += stride) {
        p[0] += offset.x;
        p[1] += offset.y;
        p[2] += offset.z;
    }
    vertexBuffer->dirty = true;
}

namespace {
void rotateTuples(const Handle<FloatBufferData>& data, const glm::quat& rotation) {
    const int tuples = clientTuples(data);
    // A tuple of fewer than three values cannot be rotated as a vector, and reading p[2] would run
    // into the next tuple.
    if (tuples == 0 || data->getValuesPerTuple() < 3) return;
    const int stride = data->getValuesPerTuple();
    float* p = data->buffer->data();
    for (int i = 0; i < tuples; ++i, p += stride) {
        const glm::vec3 v = rotateVector(rotation, glm::vec3(p[0], p[1], p[2]));
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
    }
    data->dirty = true;
}
} // namespace

// Leaves the normals as they are; call rotateNormals with the same rotation to keep them in line
// with the surface.
void MeshData::rotatePoints(const glm::quat& rotation) { rotateTuples(vertexBuffer, rotation); }

void MeshData::rotateNormals(const glm::quat& rotation) { rotateTuples(normalBuffer, rotation); }

unsigned MeshData::getPrimitiveCount() const {
    const int n = indexBuffer ? indexBuffer->getCount() : vertexCount;
    // Clamped at 0 before the cast, since a negative count would turn into a huge unsigned one: -1
    // becomes 4294967295 with 32 bits.
    return primitiveCount(indexMode, static_cast<unsigned>(std::max(n, 0)));
}

// Gives a view in which the corners of each primitive follow one another. An index array for
// separate triangles, lines or points already has that form and is returned itself; strips, fans
// and loops are wrapped, and a mesh without indices gets a virtual sequence.
Handle<IndexBufferData> MeshData::getPrimitiveIndexBuffer() const {
    if (!indexBuffer) return Handle<IndexBufferData>(new VirtualIndexBuffer(vertexCount, indexMode));
    switch (indexMode) {
    case static_cast<int>(IndexMode::Triangles):
    case static_cast<int>(IndexMode::Lines):
    case static_cast<int>(IndexMode::Points):
        return indexBuffer;
    }
    return Handle<IndexBufferData>(new WrappedIndexBuffer(indexBuffer, vertexCount, indexMode));
}

// Reads from whichever layout is in use and leaves the output untouched on failure. In a packed
// array with stride 8 and position offset 0, vertex 2 starts at float 16 and needs a limit of at
// least 19.
bool MeshData::getPosition(int vertex, glm::vec3& position) const {
    if (vertex < 0 || vertex >= vertexCount) return false;
    const Handle<FloatBufferData>& data = interleaved ? interleavedBuffer : vertexBuffer;
    if (!data || !data->buffer || !data->buffer->data()) return false;
    const size_t stride = static_cast<size_t>(data->getValuesPerTuple());
    const size_t offset = interleaved ? static_cast<size_t>(attributeOffset[POSITION]) : 0;
    if (interleaved && !hasAttribute[POSITION]) return false;
    const size_t first = static_cast<size_t>(vertex) * stride + offset;
    if (first + 3 > data->buffer->limit()) return false;
    const float* p = data->buffer->data() + first;
    position = glm::vec3(p[0], p[1], p[2]);
    return true;
}

// The outputs are written only once all three corners have been read, so a false result never
// leaves a half-filled triangle.
bool MeshData::getTriangleVertices(int primitive, glm::vec3& a, glm::vec3& b, glm::vec3& c) const {
    if (primitive < 0 || !isKnownIndexMode(indexMode)) return false;
    Handle<IndexBufferData> view;
    try {
        view = getPrimitiveIndexBuffer();
    } catch (const IllegalArgumentException&) {
        return false; // indices that name vertices the mesh does not have
    }
    if (!view->hasBuffer()) return false;
    // Computed in 64 bits, because from primitive 715827882 on the sum exceeds a 32-bit int. Once
    // the check below has passed, the plain int product in the loop is in range.
    const long long last = 3LL * primitive + 2;
    if (last >= view->getCount()) return false;
    glm::vec3 corners[3];
    for (int k = 0; k < 3; ++k) {
        if (!getPosition(view->get(3 * primitive + k), corners[k])) return false;
    }
    a = corners[0];
    b = corners[1];
    c = corners[2];
    return true;
}

void MeshData::createCollisionTree() {
    // Built on the first query and then kept; a call builds a tree only while this handle is null.
    if (collisionTree) return;
    collisionTree = new BIHTree(*this);
}

int MeshData::findCollisions(const Ray& ray, const EngTransform& transform, const Handle<BoundingVolume>& worldBound,
                             PickResults& results, const Handle<Spatial>& target) {
    createCollisionTree();
    // A mesh whose model bound was set to null arrives here without a world bound and reports no
    // hits.
    if (!worldBound) {
        ENG_LOG_ERROR(meshDataLogger, "Attempting to collide with null volume");
        return 0;
    }
    return collisionTree->findPick(ray, transform, worldBound, results, target);
}

// Trying vertex 0 covers both layouts as well as missing and discarded arrays.
bool MeshData::hasPositions() const {
    glm::vec3 ignored;
    return vertexCount > 0 && getPosition(0, ignored);
}

// The list must not be empty, or the modulo would divide by zero; the callers test for that first.
glm::vec3 MeshData::recordedPoint(RandomGen& random) const {
    return randomPoints[(random.nextInt() / 2) % randomPoints.size()];
}

glm::vec3 MeshData::randomVertex(RandomGen& random) const {
    glm::vec3 position(0.0f);
    if (!hasPositions()) return position;
    // Never the last vertex; a single vertex is the only choice.
    const uint32_t choices = static_cast<uint32_t>(vertexCount - 1);
    // The test for 0 choices also prevents a modulo by zero. With 5 vertices there are 4 choices,
    // vertices 0 to 3.
    const int vertex = choices == 0 ? 0 : static_cast<int>((random.nextInt() / 2) % choices);
    getPosition(vertex, position);
    return position;
}

// Answers the origin whenever no point can be formed: unknown mode, no readable positions, no
// primitives, or an index that leads outside the data.
glm::vec3 MeshData::randomSurfacePoint(RandomGen& random) const {
    const glm::vec3 none(0.0f);
    if (!isKnownIndexMode(indexMode) || !hasPositions()) return none;
    const unsigned primitives = getPrimitiveCount();
    if (primitives == 0) return none;
    // Never the last primitive; a single primitive is the only choice.
    const unsigned choices = primitives - 1;
    // Primitives are equally likely whatever their size, so small triangles receive points more
    // densely than large ones.
    const int p = choices == 0 ? 0 : static_cast<int>(random.nextInt() % choices);

    const bool throughIndices = indexBuffer && indexBuffer->hasBuffer();
    // Relies on the numeric order of the modes: 0 to 2 use three corners, 3 to 5 two, and 6 one.
    const int cornerCount = indexMode <= 2 ? 3 : indexMode <= 5 ? 2 : 1;
    glm::vec3 corners[3];
    for (int k = 0; k < cornerCount; ++k) {
        int vertex = cornerPosition(indexMode, p, k);
        if (throughIndices) {
            if (vertex >= indexBuffer->getCount()) return none;
            vertex = indexBuffer->get(vertex);
        }
        if (!getPosition(vertex, corners[k])) return none;
    }
    if (cornerCount == 3) {
        float u = randomUnitFloat(random);
        float v = randomUnitFloat(random);
        // Two independent fractions cover a parallelogram, so the half beyond the triangle is
        // folded back. With u = 0.7 and v = 0.6 the first corner would weigh -0.3 and the point
        // lie outside; folded to 0.3 and 0.4, the weights are 0.3, 0.3 and 0.4.
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        return corners[0] * (1.0f - u - v) + corners[1] * u + corners[2] * v;
    }
    if (cornerCount == 2) return corners[0] + (corners[1] - corners[0]) * randomUnitFloat(random);
    return corners[0];
}

// Tops the list up to count and keeps what is already there, even if it was recorded with the
// other setting of verticesOnly.
void MeshData::recordPoints(int count, bool verticesOnly, RandomGen& random) {
    if (static_cast<int>(randomPoints.size()) >= count) return;
    if (!hasPositions()) {
        // One origin point is stored even so, which gives the getters that use recorded points
        // something to return.
        randomPoints.push_back(glm::vec3(0.0f));
        ENG_LOG_WARN(meshDataLogger, "Failed to record random points... meshdata buffer already discarded.");
        return;
    }
    while (static_cast<int>(randomPoints.size()) < count)
        randomPoints.push_back(verticesOnly ? randomVertex(random) : randomSurfacePoint(random));
}

void MeshData::recordRandomPoints(int count, bool verticesOnly) { recordPoints(count, verticesOnly, globalRandom()); }

void MeshData::recordRandomPoints(int count, bool verticesOnly, RandomGen& random) {
    recordPoints(count, verticesOnly, random);
}

glm::vec3 MeshData::getRandomVertex(bool useRecorded) {
    // Recorded points are picked with the thread-safe generator, fresh ones below with the
    // ordinary global one. With nothing recorded, the request falls through to a fresh point.
    if (useRecorded && !randomPoints.empty()) return recordedPoint(globalThreadSafeRandom());
    return randomVertex(globalRandom());
}

glm::vec3 MeshData::getRandomVertex(bool useRecorded, RandomGen& random) {
    if (useRecorded && !randomPoints.empty()) return recordedPoint(random);
    return randomVertex(random);
}

glm::vec3 MeshData::getRandomSurfacePoint(bool useRecorded) {
    // Draws on the same list as getRandomVertex, so a recorded result is a vertex or a surface
    // point according to how it was recorded, not which getter is called.
    if (useRecorded && !randomPoints.empty()) return recordedPoint(globalThreadSafeRandom());
    return randomSurfacePoint(globalRandom());
}

glm::vec3 MeshData::getRandomSurfacePoint(bool useRecorded, RandomGen& random) {
    if (useRecorded && !randomPoints.empty()) return recordedPoint(random);
    return randomSurfacePoint(random);
}

} // namespace eng
