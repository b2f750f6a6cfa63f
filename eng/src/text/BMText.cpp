/*
 * Turns a string into a mesh of textured quads taken from a bitmap font, and fits that mesh to the
 * camera each time it is drawn. Setting the text measures its lines first, because alignment and
 * justification need the finished widths, and then writes six vertices per character into buffers
 * that grow but do not shrink. Drawing works out scale and fade from the camera depth, turns the
 * text to face the viewer and passes it to the base mesh. Layout is in font units with z growing
 * downwards, and the scale turns it upright.
 */
#include <eng/BMText>

#include "UIMaterials.h"

#include <eng/BufferData>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/RenderContext>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace eng {

// Shared by all texts. The screen size modes read it while drawing, whereas a Fixed text picks up
// a change at its next setTextSize() call.
float BMText::textScaleFactor = 1.0f;

namespace {

// Shifts as fractions of the text's width and height, indexed by align - 1. For align 6 and a
// block 100 wide and 40 high they give -100 and -20.
const float ALIGN_X[9] = {-0.5f, 0.0f, -1.0f, -0.5f, 0.0f, -1.0f, -0.5f, 0.0f, -1.0f};
const float ALIGN_Y[9] = {0.0f, 0.0f, 0.0f, -0.5f, -0.5f, -0.5f, -1.0f, -1.0f, -1.0f};

int32_t absoluteSize(const BMFont& font) {
    const int32_t size = font.getInfo()->size;
    // The smallest 32-bit integer has no positive counterpart, so it becomes the largest one
    // instead of overflowing.
    return size < 0 ? (size == INT32_MIN ? INT32_MAX : -size) : size;
}

} // namespace

BMText::BMText(const std::string& name, const std::string& text, const Handle<BMFont>& font, int32_t align,
               int32_t justify, bool useBlend)
    : Mesh(name), tabSize(4), autoRotate(true), autoScale(CappedScreenSize), autoFade(ByPixelThreshold),
      pixelThreshold(14), fadeFalloff(0.7f), fadeDistanceNear(50.0f), fadeDistanceFar(75.0f), useBlend(useBlend),
      justify(justify), align(align), m_font(font), m_textSize(1.0f), m_width(0.0f), m_height(0.0f),
      m_lineWidths(64, 0.0f), m_spacing(0), m_alignOffsetX(0.0f), m_alignOffsetY(0.0f), m_facing(1.0f) {
    const BMFont& f = *m_font;
    const int32_t outline = f.getInfo()->outline;
    // An outline of 3 widens each advance by 2. This must be set before setText(), which uses the
    // spacing in its layout.
    if (outline > 1) m_spacing = outline - 1;
    setText(text);
    // The text has no bound: the bound updates after text changes do nothing.
    setModelBound(Handle<BoundingVolume>());
    m_sceneHints.cullHint = CullHint::Never;
    m_sceneHints.collidable = false;
    m_sceneHints.pickType = PickType::NotPickable;
    m_meshData->dataMode = DataMode::VBO;
    setMaterial(text::newTextureMaterial(f.getTexture()), true);
    m_font->applyRenderStates(*this, useBlend);
}

// The byte is sign-extended, so 0xE9 is looked up as -23. The font must have at least one
// character, as getChar() would otherwise give an empty handle.
const BMFontChar& BMText::glyph(signed char c) const { return *m_font->getChar(static_cast<int32_t>(c)); }

float BMText::nextTabStop(float pen) const {
    const float stop = static_cast<float>(m_font->getMaxAdvance()) * static_cast<float>(tabSize);
    // A font without advances (or a tab size of 0) has no tab stops.
    if (!(stop > 0.0f)) return pen;
    // Moves on even when the pen is already on a stop. With a largest advance of 10 and a tab size
    // of 4, a pen at 35 goes to 40 and one at 40 goes to 80.
    return (std::floor(pen / stop) + 1.0f) * stop;
}

void BMText::computeLineWidths() {
    const BMFont& font = *m_font;
    const BMFontCommon& common = *font.getCommon();
    // The vector keeps its length from longer texts, so old widths have to be cleared.
    std::fill(m_lineWidths.begin(), m_lineWidths.end(), 0.0f);
    m_width = 0.0f;
    float pen = 0.0f;
    size_t line = 0;
    for (size_t i = 0; i < m_text.size(); ++i) {
        const signed char c = static_cast<signed char>(m_text[i]);
        if (c == '\n') {
            if (line >= m_lineWidths.size()) m_lineWidths.resize(line + 1, 0.0f);
            m_lineWidths[line++] = pen;
            m_width = std::max(m_width, pen);
            pen = 0.0f;
        } else if (c == '\t') {
            pen = nextTabStop(pen);
        } else {
            const signed char next = i + 1 < m_text.size() ? static_cast<signed char>(m_text[i + 1]) : 0;
            // The same sum moves the pen in setText(). If one changes, the other must too, or
            // justified lines no longer fit their measured widths.
            pen += static_cast<float>(font.getKerning(c, next)) + static_cast<float>(m_spacing) +
                   static_cast<float>(glyph(c).xadvance);
        }
    }
    // The last line has no newline to close it, so it is stored here. An empty text therefore
    // counts as one line, and "a\n" as two.
    if (line >= m_lineWidths.size()) m_lineWidths.resize(line + 1, 0.0f);
    m_lineWidths[line] = pen;
    m_width = std::max(m_width, pen);
    m_height = static_cast<float>(common.lineHeight) * static_cast<float>(line + 1);
}

// Offsets a line within the widest one. With a text width of 100 and a line of 60, centring gives
// 20 and right justification 40.
float BMText::justifyOffset(size_t line) const {
    const float lineWidth = line < m_lineWidths.size() ? m_lineWidths[line] : 0.0f;
    switch (justify) {
    case Left: return 0.0f;
    case JustifyCenter: return (m_width - lineWidth) * 0.5f;
    case Right: return m_width - lineWidth;
    default: throw Exception(__FILE__, __LINE__, "Unsupported value for Justify");
    }
}

namespace {

// Grows to exactly `floats`, keeping the contents; never shrinks.
void ensureCapacity(Handle<FloatBufferData>& data, size_t floats, int valuesPerTuple) {
    if (!data) {
        data = new FloatBufferData(createFloatBuffer(static_cast<int>(floats)), valuesPerTuple);
        std::fill(data->buffer->data(), data->buffer->data() + floats, 0.0f);
        return;
    }
    const Buffer<float>& old = *data->buffer;
    if (old.capacity() >= floats) return;
    Handle<Buffer<float> > grown = createFloatBuffer(static_cast<int>(floats));
    std::fill(grown->data(), grown->data() + floats, 0.0f);
    // The contents are copied before the handle is replaced, because the handle is what keeps the
    // old buffer.
    if (old.hasData()) std::copy(old.data(), old.data() + old.capacity(), grown->data());
    data->buffer = grown;
}

} // namespace

void BMText::setText(const std::string& value) {
    m_text = value;
    const size_t n = m_text.size();
    // Counted in vertices and rounded up in steps of 20, so that small edits seldom reallocate.
    // Five characters need 30 and get 40, which is 120 position floats and 80 texture floats.
    const size_t capacity = (6 * n / 20) * 20 + 20;
    MeshData& data = *m_meshData;
    if (data.textureCoords.empty()) data.textureCoords.resize(1);
    ensureCapacity(data.vertexBuffer, 3 * capacity, 3);
    ensureCapacity(data.textureCoords[0], 2 * capacity, 2);
    // Taken after ensureCapacity(), which may have put a new buffer in place.
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& coordinates = *data.textureCoords[0]->buffer;
    positions.setLimit(18 * n);
    coordinates.setLimit(12 * n);
    data.updateVertexCount();

    computeLineWidths();
    // Checked before the tables are indexed, since they hold entries for 1 to 9 and no others.
    if (align < 1 || align > 9) throw IllegalArgumentException(__FILE__, __LINE__, unknownEnumerationValue(align));
    const float fx = ALIGN_X[align - 1], fy = ALIGN_Y[align - 1];
    m_alignOffsetX = fx * m_width;
    m_alignOffsetY = fy * m_height;

    const BMFontCommon& common = *m_font->getCommon();
    // Rounds the block's origin to whole font units: a centred width of 101 gives -50.5, which
    // becomes -50. The stored align offsets stay unrounded.
    const float x0 = std::floor(fx * m_width + 0.5f);
    const float y0 = std::floor(fy * m_height + 0.5f);
    const float atlasW = static_cast<float>(common.scaleW), atlasH = static_cast<float>(common.scaleH);
    size_t line = 0;
    float pen = justifyOffset(0);
    float lineOffset = 0.0f;
    float* p = positions.data();
    float* t = coordinates.data();
    for (size_t i = 0; i < n; ++i) {
        const signed char c = static_cast<signed char>(m_text[i]);
        if (c == '\n' || c == '\t') {
            // Newlines and tabs keep their six (zero) vertices, so that
            // character and vertex indices stay in step.
            if (c == '\n') {
                // The line number is raised first, so the pen starts at the offset of the new
                // line.
                pen = justifyOffset(++line);
                lineOffset += static_cast<float>(common.lineHeight);
            } else {
                pen = nextTabStop(pen);
            }
            std::fill(p, p + 18, 0.0f);
            std::fill(t, t + 12, 0.0f);
            p += 18;
            t += 12;
            continue;
        }
        const BMFontChar& g = glyph(c);
        const float left = x0 + pen + g.xoffset, top = y0 + lineOffset + g.yoffset;
        const float right = left + static_cast<float>(g.width), bottom = top + static_cast<float>(g.height);
        // Vertices 0 to 2 are top left, bottom left and top right; 3 to 5 are top right, bottom
        // left and bottom right. The texture arrays below use the same order.
        const float xs[6] = {left, left, right, right, left, right};
        const float zs[6] = {top, bottom, top, top, bottom, bottom};
        // Atlas pixels become fractions of the atlas size: x = 64 and width 32 in an atlas 256
        // wide give 0.25 to 0.375.
        const float uL = g.x / atlasW, uR = (static_cast<float>(g.x) + g.width) / atlasW;
        const float vT = g.y / atlasH, vB = (static_cast<float>(g.y) + g.height) / atlasH;
        const float us[6] = {uL, uL, uR, uR, uL, uR};
        const float vs[6] = {vT, vB, vT, vT, vB, vB};
        for (int v = 0; v < 6; ++v) {
            *p++ = xs[v];
            *p++ = 0.0f;
            *p++ = zs[v];
            *t++ = us[v];
            *t++ = vs[v];
        }
        const signed char next = i + 1 < n ? static_cast<signed char>(m_text[i + 1]) : 0;
        pen += static_cast<float>(m_font->getKerning(c, next)) + static_cast<float>(g.xadvance) +
               static_cast<float>(m_spacing);
    }
    data.vertexBuffer->dirty = true;
    data.textureCoords[0]->dirty = true;
    const Handle<RenderContext>& context = RenderContext::current();
    // Uploads at once when a context is current. Without one the buffers just stay marked dirty,
    // so text can be set before a context exists.
    if (context && data.dataMode == DataMode::VBO) data.uploadToVBOs(*context->rendererRecord);
    updateModelBound();
}

// The negative z scale flips the downward layout, so that later lines appear below earlier ones.
void BMText::applyScale(float s) { setScale(glm::vec3(s, s, -s)); }

void BMText::setTextSize(float size) {
    m_textSize = size;
    // A font of size 32 and a text size of 2 give a scale of 0.0625. The ScreenSize and
    // CappedScreenSize modes use the stored size at the next draw instead.
    if (autoScale == Fixed) applyScale(1.0f / static_cast<float>(absoluteSize(*m_font)) * size * textScaleFactor);
}

void BMText::enableBlend() {
    useBlend = true;
    m_font->applyRenderStates(*this, true);
}

void BMText::draw(Renderer& renderer) {
    if (m_text.empty()) return;
    const Handle<Camera> current = Camera::getCurrentCamera();
    Camera& camera = *current;
    // Has to run before faceCamera(), which copies the local scale set here into the world
    // transform.
    if (autoScale != Fixed || autoFade != NoFade) updateScaleAndFade(camera);
    faceCamera(camera);
    updateWorldBound(false);
    Mesh::draw(renderer);
}

void BMText::faceCamera(Camera& camera) {
    updateWorldTransform(false);
    if (autoRotate) {
        // Local x to screen right, y into the screen, z up.
        m_facing = glm::mat3(-camera.left, camera.direction, camera.up);
        m_worldTransform.rotation = glm::quat_cast(m_facing);
    }
    // Replaces the inherited scale, so a parent's scale does not change the text's size. The
    // matrix is marked dirty because the transform's fields are written directly.
    m_worldTransform.scale = m_localTransform.scale;
    m_worldMatrixDirty = true;
}

void BMText::updateScaleAndFade(Camera& camera) {
    // Depth along the view direction, not the straight distance to the camera. Outside the near
    // and far planes the last scale and colour are kept.
    const float d = glm::dot(getWorldTranslation() - camera.location, camera.direction);
    if (d > camera.frustumFar || d < camera.frustumNear) return;
    const float halfHeight =
        camera.projectionMode == Camera::Parallel ? camera.frustumBottom : camera.frustumTop * d / camera.frustumNear;
    const float viewportHeight = (camera.viewportTop - camera.viewportBottom) * static_cast<float>(camera.getHeight());
    // World units covered by one pixel at the text's depth. In perspective, a frustum top of 0.5
    // at near distance 1 gives a half height of 5 at depth 10, and 1000 pixels then make p 0.01.
    const float p = 2.0f * halfHeight / viewportHeight;
    const float cap = 1.0f / (static_cast<float>(absoluteSize(*m_font)) * m_textSize);

    if (autoScale == ScreenSize) {
        applyScale(m_textSize * p * textScaleFactor);
    } else if (autoScale == CappedScreenSize) {
        // Holds the size on screen until p reaches the cap. Beyond it the scale stays at 1 / font
        // size times the global factor, so the text shrinks with distance.
        applyScale(m_textSize * std::min(p, cap) * textScaleFactor);
    }

    float threshold;
    switch (autoFade) {
    case NoFade: return;
    // The default of 14 starts the fade once a world unit covers fewer than 14 pixels.
    case ByPixelThreshold: threshold = 1.0f / static_cast<float>(pixelThreshold); break;
    case BySizeCap: threshold = cap; break;
    case ByDistance: {
        // Fades between the near and far distances of the range, by the
        // camera distance.
        float factor = 1.0f;
        // Testing the far distance first keeps the divisor below positive, whatever the two
        // settings are. With 50 and 75, a depth of 60 gives 1 - 10 / 25 = 0.6.
        if (d > fadeDistanceFar)
            factor = 0.0f;
        else if (d > fadeDistanceNear)
            factor = 1.0f - (d - fadeDistanceNear) / (fadeDistanceFar - fadeDistanceNear);
        fadedColour = colour;
        fadedColour.a *= factor;
        defaultColor = fadedColour;
        return;
    }
    default: throw Exception(__FILE__, __LINE__, "Unsupported value for AutoFade");
    }
    if (p > threshold) {
        // With a falloff of 0.7 the text is opaque at the threshold, half faded when p is 35%
        // above it and invisible from 70%. The alpha is scaled on a fresh copy of colour, so fades
        // do not build up from frame to frame.
        const float f = fadeFalloff - (p - threshold) / threshold;
        const float factor = f < 0.0f ? 0.0f : f / fadeFalloff;
        fadedColour = colour;
        fadedColour.a *= factor;
        defaultColor = fadedColour;
    } else {
        defaultColor = colour;
    }
}

void BMText::print(std::ostream& os) const { os << "[BMText name: " << m_name << " text: " << m_text << "]"; }

} // namespace eng
