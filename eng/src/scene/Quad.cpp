/*
 * Builds a flat rectangle from four vertices and two triangles in a chosen orientation, centred on
 * the origin unless anchoring shifts it. buildMeshData creates the buffers and leaves the
 * positions to updateVertices. A resize runs updateVertices alone, because normals, texture
 * coordinates and indices do not depend on the size. The quad remembers its size, orientation and
 * anchoring so that the corners can be worked out again.
 */
#include <eng/Quad>

#include <eng/BufferData>
#include <eng/Logger>
#include <eng/MeshData>

#include <algorithm>

static eng::Logger quadLogger("com.corvane.eng.Quad", __FILE__);

namespace eng {

namespace {

// Sorted in byte order: "XY" before "XY_Rev" before "XZ".
const char* const orientationNames[] = {"XY", "XY_Rev", "XZ", "XZ_Rev", "YX", "YX_Rev",
                                        "YZ", "YZ_Rev", "ZX", "ZX_Rev", "ZY", "ZY_Rev"};
// Paired with the names by position, so a new name needs its value inserted at the same place.
const int orientationValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The normal depends only on the plane, so a plane's four orientations, swapped or reversed, share
// one.
glm::vec3 quadNormal(QuadOrientation orientation) {
    switch (orientation) {
    case QuadOrientation::XZ:
    case QuadOrientation::XZ_Rev:
    case QuadOrientation::ZX:
    case QuadOrientation::ZX_Rev: return glm::vec3(0.0f, 1.0f, 0.0f);
    case QuadOrientation::YZ:
    case QuadOrientation::YZ_Rev:
    case QuadOrientation::ZY:
    case QuadOrientation::ZY_Rev: return glm::vec3(1.0f, 0.0f, 0.0f);
    // Takes in the four orientations of the XY plane.
    default: return glm::vec3(0.0f, 0.0f, 1.0f);
    }
}

} // namespace

ENG_DEFINE_ENUM_NAMES(QuadOrientation, orientationNames, orientationValues)

Quad::Quad() : Mesh("unnamed quad"), width(0.0f), height(0.0f), orientation(QuadOrientation::XY), anchored(false) {}

Quad::Quad(const std::string& name, float width, float height, Orientation orientation, bool anchored)
    : Mesh(name), width(width), height(height), orientation(orientation), anchored(anchored) {
    buildMeshData(m_meshData, width, height, orientation, anchored);
}

// The copy starts as an empty quad of size 0. Its own fields are set here, since a later resize of
// the copy reads them; the two sharing flags are passed on to copyMeshInto.
Handle<Spatial> Quad::makeCopy(bool shareGeometry, bool shareMaterial) {
    Handle<Quad> copy(new Quad());
    copy->width = width;
    copy->height = height;
    copy->orientation = orientation;
    copy->anchored = anchored;
    copyMeshInto(*copy, shareGeometry, shareMaterial);
    return copy;
}

// Overwrites the four positions in place, so mesh data shared with another quad changes for that
// quad too, while its width and height fields stay as they were.
void Quad::resize(float newWidth, float newHeight) {
    width = newWidth;
    height = newHeight;
    updateVertices(m_meshData, width, height, orientation, anchored);
    // Positions already in a buffer object must be sent again, or the quad
    // would keep drawing at its old size.
    if (m_meshData->vertexBuffer) m_meshData->vertexBuffer->dirty = true;
}

void Quad::buildMeshData(const Handle<MeshData>& handle, float width, float height, Orientation orientation,
                         bool anchored) {
    MeshData& data = *handle;
    data.setVertexBuffer(createVector3Buffer(4));
    Handle<Buffer<float> > normals = createVector3Buffer(4);
    const glm::vec3 n = quadNormal(orientation);
    for (int v = 0; v < 4; ++v) {
        (*normals)[3 * v] = n.x;
        (*normals)[3 * v + 1] = n.y;
        (*normals)[3 * v + 2] = n.z;
    }
    data.setNormalBuffer(normals);
    Handle<Buffer<float> > texture = createVector2Buffer(4);
    // One u, v pair per corner, in the order updateVertices writes them. For XY that is top left,
    // bottom left, bottom right, top right.
    const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    std::copy(uv, uv + 8, texture->data());
    data.setTextureBuffer(texture);
    Handle<Buffer<unsigned char> > indices = createByteBuffer(6);
    // Both triangles share the diagonal from corner 0 to corner 2, so the order of the corners
    // alone decides which way the quad winds.
    const unsigned char triangles[6] = {0, 1, 2, 0, 2, 3};
    std::copy(triangles, triangles + 6, indices->data());
    data.setIndexBuffer(indices);
    data.indexMode = static_cast<int>(IndexMode::Triangles);
    // Must come after setVertexBuffer, because updateVertices writes into the existing position
    // buffer.
    updateVertices(handle, width, height, orientation, anchored);
}

// Lays out the corners for the orientation, shifts them if anchored, then stores them. An XY quad
// of width 4 and height 2 has x from -2 to 2 and y from -1 to 1; anchored, 1 is added to y, so it
// stands on y = 0 and reaches y = 2. The buffer must already hold 12 floats. Marking it dirty is
// left to the caller.
void Quad::updateVertices(const Handle<MeshData>& handle, float width, float height, Orientation orientation,
                          bool anchored) {
    const float w = width / 2.0f;
    const float h = height / 2.0f;
    glm::vec3 p[4];
    // Which coordinate an anchored quad shifts, and by how much.
    int shiftAxis = -1;
    float shift = h;
    auto corners = [&p](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
        p[0] = a;
        p[1] = b;
        p[2] = c;
        p[3] = d;
    };
    switch (orientation) {
    case QuadOrientation::XY:
        corners(glm::vec3(-w, h, 0), glm::vec3(-w, -h, 0), glm::vec3(w, -h, 0), glm::vec3(w, h, 0));
        shiftAxis = 1;
        break;
    case QuadOrientation::XY_Rev:
        corners(glm::vec3(w, h, 0), glm::vec3(w, -h, 0), glm::vec3(-w, -h, 0), glm::vec3(-w, h, 0));
        shiftAxis = 1;
        break;
    case QuadOrientation::XZ:
        corners(glm::vec3(-w, 0, h), glm::vec3(-w, 0, -h), glm::vec3(w, 0, -h), glm::vec3(w, 0, h));
        shiftAxis = 2;
        break;
    case QuadOrientation::XZ_Rev:
        corners(glm::vec3(w, 0, h), glm::vec3(w, 0, -h), glm::vec3(-w, 0, -h), glm::vec3(-w, 0, h));
        shiftAxis = 2;
        break;
    case QuadOrientation::YX:
        corners(glm::vec3(-h, w, 0), glm::vec3(h, w, 0), glm::vec3(h, -w, 0), glm::vec3(-h, -w, 0));
        shiftAxis = 1;
        // Here the width runs along y, so the shift is half the width instead of the default half
        // height.
        shift = w;
        break;
    case QuadOrientation::YX_Rev:
        corners(glm::vec3(h, w, 0), glm::vec3(-h, w, 0), glm::vec3(-h, -w, 0), glm::vec3(h, -w, 0));
        shiftAxis = 0;
        break;
    case QuadOrientation::YZ:
        corners(glm::vec3(0, -w, h), glm::vec3(0, -w, -h), glm::vec3(0, w, -h), glm::vec3(0, w, h));
        shiftAxis = 1;
        shift = w;
        break;
    case QuadOrientation::YZ_Rev:
        corners(glm::vec3(0, w, h), glm::vec3(0, w, -h), glm::vec3(0, -w, -h), glm::vec3(0, -w, h));
        shiftAxis = 1;
        shift = w;
        break;
    case QuadOrientation::ZX:
        corners(glm::vec3(-h, 0, w), glm::vec3(h, 0, w), glm::vec3(h, 0, -w), glm::vec3(-h, 0, -w));
        break;
    case QuadOrientation::ZX_Rev:
        corners(glm::vec3(h, 0, w), glm::vec3(-h, 0, w), glm::vec3(-h, 0, -w), glm::vec3(h, 0, -w));
        break;
    case QuadOrientation::ZY:
        corners(glm::vec3(0, -h, w), glm::vec3(0, h, w), glm::vec3(0, h, -w), glm::vec3(0, -h, -w));
        shiftAxis = 1;
        break;
    case QuadOrientation::ZY_Rev:
        corners(glm::vec3(0, h, w), glm::vec3(0, -h, w), glm::vec3(0, -h, -w), glm::vec3(0, h, -w));
        shiftAxis = 1;
        break;
    // A value outside the enum leaves the positions in the buffer untouched.
    default: return;
    }
    if (anchored && shiftAxis >= 0) {
        for (glm::vec3& corner : p) corner[shiftAxis] += shift;
    }
    Buffer<float>& positions = *handle->vertexBuffer->buffer;
    for (int v = 0; v < 4; ++v) {
        positions[3 * v] = p[v].x;
        positions[3 * v + 1] = p[v].y;
        positions[3 * v + 2] = p[v].z;
    }
}

// Gives the same geometry as the constructor, without a Quad around it.
Handle<MeshData> Quad::createMeshData(float width, float height, Orientation orientation, bool anchored) {
    Handle<MeshData> data(new MeshData());
    buildMeshData(data, width, height, orientation, anchored);
    return data;
}

Quad::Orientation Quad::parseOrientation(const std::string& name) { return enumFromName<QuadOrientation>(name); }

} // namespace eng
