/*
 * Provides the textured rectangle that backdrops are drawn with, and the backdrops that draw
 * nothing or one colour. The rectangle writes its corners straight into an interleaved vertex
 * buffer and marks it dirty, so a resize needs no new buffers. On each draw the solid backdrop
 * takes colour, position and size afresh from the component before it renders its quad.
 */
#include <eng/UIBackdrop>

#include "UIMaterials.h"

#include <eng/BufferData>
#include <eng/Material>
#include <eng/MeshData>

#include <limits>
#include <ostream>

namespace eng {

UIQuad::UIQuad(float width, float height, const std::string& name, float uLeft, float vTop, float uRight,
               float vBottom)
    : Mesh(name), m_width(std::numeric_limits<float>::quiet_NaN()), m_height(m_width), m_uLeft(0.0f), m_vTop(0.0f),
      m_uRight(0.0f), m_vBottom(0.0f) {
    MeshData& data = *m_meshData;
    // Eight floats at two per vertex make four vertices, for positions here and texture
    // coordinates below.
    data.setVertexBuffer(Handle<FloatBufferData>(new FloatBufferData(8, 2)));
    data.setTextureCoords(Handle<FloatBufferData>(new FloatBufferData(8, 2)));
    for (float& v : *data.vertexBuffer->buffer) v = 0.0f;
    for (float& v : *data.textureCoords[0]->buffer) v = 0.0f;
    // Has to precede setSize and setTexCoords, because both write into the interleaved buffer this
    // creates.
    data.interleave();
    data.indexMode = static_cast<int>(IndexMode::TriangleFan);
    data.dataMode = DataMode::VBO;
    // The stored size is still NaN, which equals nothing, so this first call always gets past the
    // early return in setSize.
    setSize(width, height);
    setTexCoords(uLeft, vTop, uRight, vBottom);
}

// Stride and offset count floats: with stride 4 and offset 2, vertex 1 is written at 6 and 7. The
// other attributes in the buffer stay untouched.
void UIQuad::write(int attribute, const float values[8]) {
    MeshData& data = *m_meshData;
    FloatBufferData& packed = *data.interleavedBuffer;
    const int stride = packed.getValuesPerTuple();
    const int offset = data.attributeOffset[attribute];
    float* out = packed.buffer->data();
    for (int vertex = 0; vertex < 4; ++vertex) {
        out[vertex * stride + offset] = values[2 * vertex];
        out[vertex * stride + offset + 1] = values[2 * vertex + 1];
    }
    packed.dirty = true;
}

// Vertices: top left, bottom left, bottom right, top right.
void UIQuad::setSize(float width, float height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    const float positions[8] = {0.0f, height, 0.0f, 0.0f, width, 0.0f, width, height};
    write(MeshData::POSITION, positions);
}

void UIQuad::setTexCoords(float uLeft, float vTop, float uRight, float vBottom) {
    m_uLeft = uLeft;
    m_vTop = vTop;
    m_uRight = uRight;
    m_vBottom = vBottom;
    // Same corner order as the positions in setSize; the two must change together or the picture
    // would be twisted on the quad.
    const float coordinates[8] = {uLeft, vTop, uLeft, vBottom, uRight, vBottom, uRight, vTop};
    write(MeshData::TEXCOORD0, coordinates);
}

void UIQuad::print(std::ostream& os) const { os << "[UIQuad name: " << m_name << "]"; }

// Draws nothing and records that on the component.
void EmptyBackdrop::draw(Renderer&, UIComponent& component) { component.backdropSkipped = true; }

SolidBackdrop::SolidBackdrop(const std::string& name, const ColorRGBA& colour)
    : UIBackdrop(name), colour(colour), quad(new UIQuad(1.0f, 1.0f, name + "-standin", 0.0f, 0.0f, 1.0f, 1.0f)) {
    quad->setMaterial(text::newColorMaterial(), true);
}

namespace {

// The quad follows the component's rotation and scale; the offset to the
// padding box is added as it is.
void placeQuad(UIQuad& quad, const UIComponent& component, float x, float y) {
    const EngTransform& world = component.getWorldTransform();
    quad.setWorldTransform(EngTransform(world.rotation, world.translation + glm::vec3(x, y, 0.0f), world.scale));
}

} // namespace

void SolidBackdrop::draw(Renderer& renderer, UIComponent& component) {
    const float alpha = colour.a;
    if (alpha == 0.0f) return;
    ColorRGBA drawn = colour;
    // The component's opacity scales a copy, so colour keeps its own alpha and repeated draws do
    // not fade it: 0.5 at opacity 0.5 draws at 0.25.
    drawn.a = alpha * component.opacity;
    quad->defaultColor = drawn;
    const int32_t borderLeft = component.border ? component.border->left : 0;
    const int32_t borderBottom = component.border ? component.border->bottom : 0;
    placeQuad(*quad, component, static_cast<float>(borderLeft + component.margin.left),
              static_cast<float>(borderBottom + component.margin.bottom));
    // The quad covers content and padding; border and margin lie outside it and only move its
    // origin.
    quad->setSize(static_cast<float>(component.padding.left + component.width + component.padding.right),
                  static_cast<float>(component.padding.top + component.height + component.padding.bottom));
    quad->render(renderer);
}

void SolidBackdrop::acceptVisitor(Visitor& visitor, bool preOrder) { quad->acceptVisitor(visitor, preOrder); }

} // namespace eng
