/*
 * Turns a string into drawable text and holds the result. The factory optionally parses markup
 * into plain text and style spans, runs the shared layout pass, and then either reports the size
 * alone or builds one mesh per font texture. The built node keeps copies of the layout's arrays
 * beside its meshes and forwards transform, opacity and rendering to them. Its typed mesh list
 * mirrors the children of the base node, so children have to be added and removed through the
 * overrides here.
 */
#include <eng/RenderedText>

#include "TextLayout.h"
#include "UIMaterials.h"

#include <eng/BufferData>
#include <eng/BuiltInMaterials>
#include <eng/EngineInit>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MarkupParser>
#include <eng/MeshData>
#include <eng/RenderQueue>
#include <eng/Renderer>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace eng {

TextMesh::TextMesh() : Mesh("text"), opacity(nullptr) { m_sceneHints.cullHint = CullHint::Never; }

// The opacity uniform belongs to the material, so it is looked up again at each change; a pointer
// kept from the former material would no longer reach what is drawn.
void TextMesh::setMaterial(const Handle<Material>& material, bool replace) {
    Mesh::setMaterial(material, replace);
    opacity = m_material ? m_material->getUniform(opacityUniformName()) : nullptr;
}

void TextMesh::print(std::ostream& os) const { os << "[TextMesh name: " << m_name << "]"; }

RenderedText::RenderedText() : width(0.0f), height(0.0f), markup(false) {}

// The transform goes straight to the meshes; the node's own world transform is left as it is.
void RenderedText::setWorldTransform(const EngTransform& transform) {
    for (size_t i = 0; i < textMeshes.size(); ++i) textMeshes[i]->setWorldTransform(transform);
}

// Queued in its bucket like a mesh; drawn at once while the queue draws, and
// for the Skip bucket.
void RenderedText::draw(Renderer& renderer) {
    const RenderBucketType bucket = m_sceneHints.renderBucketType;
    if (!renderer.drawingQueue && bucket != RenderBucketType::Skip) {
        renderer.renderQueue->addToBucket(this, bucket);
    } else {
        render(renderer);
    }
}

// Computes no bound: it only clears the flag, so that the node no longer counts as having a stale
// one.
void RenderedText::updateWorldBound(bool) { m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Bound); }

Mesh* RenderedText::asMesh() { return textMeshes.empty() ? nullptr : textMeshes.front().get(); }

namespace {

// A null child fails the cast as well, so it throws just like a child of another type.
TextMesh* asTextMesh(const Handle<Spatial>& child) {
    TextMesh* mesh = dynamic_cast<TextMesh*>(child.get());
    if (!mesh) throw IllegalArgumentException(__FILE__, __LINE__, "Must be a TextMesh!");
    return mesh;
}

} // namespace

// The cast runs before either list changes, so a rejected child leaves the node as it was.
int32_t RenderedText::attachChild(const Handle<Spatial>& child) {
    textMeshes.push_back(Handle<TextMesh>(asTextMesh(child)));
    return Node::attachChild(child);
}

bool RenderedText::detachChild(const Handle<Spatial>& child) {
    TextMesh* mesh = asTextMesh(child);
    for (std::vector<Handle<TextMesh> >::iterator it = textMeshes.begin(); it != textMeshes.end(); ++it) {
        if (it->get() == mesh) {
            textMeshes.erase(it);
            break;
        }
    }
    return Node::detachChild(child);
}

// Both lists are emptied together; meshes left in textMeshes would still be drawn by render.
void RenderedText::detachAllChildren() {
    textMeshes.clear();
    Node::detachAllChildren();
}

void RenderedText::print(std::ostream& os) const {
    os << "[RenderedText name: " << m_name << " text: " << plainText << "]";
}

void RenderedText::render(Renderer& renderer) {
    for (size_t i = 0; i < textMeshes.size(); ++i) textMeshes[i]->render(renderer);
}

void RenderedText::setName(const std::string& name) {
    if (!textMeshes.empty()) textMeshes.front()->setName(name);
}

void RenderedText::setOpacity(float value) {
    for (size_t i = 0; i < textMeshes.size(); ++i) {
        // The uniform is null while a mesh has no material; such a mesh is passed over.
        if (textMeshes[i]->opacity) textMeshes[i]->opacity->setFloat(value);
    }
}

TextFactory* TextFactory::sharedInstance = nullptr;

void TextFactory::releaseSharedInstance() {
    delete sharedInstance;
    sharedInstance = nullptr;
}

TextFactory::TextFactory(const Handle<FontProvider>& provider)
    : m_provider(provider), m_parser(new ForumLikeMarkupParser()) {}

TextFactory::~TextFactory() {}

// Lays the text out as renderText does but builds no meshes. The wrap width is 0, so lines end
// only at newlines, and without a provider the size stays 0 by 0.
void TextFactory::measureText(const std::string& text, bool markup, const FontStyle& style, int32_t& width,
                              int32_t& height) {
    width = 0;
    height = 0;
    if (!m_provider) return;
    std::vector<StyleSpan> spans;
    std::string plain;
    if (markup && m_parser) {
        m_parser->parse(text, spans, plain);
    } else {
        plain = text;
    }
    text::Layout layout;
    text::layOut(*m_provider, plain, spans, style, 0, layout);
    width = layout.width;
    height = layout.height;
}

namespace {

// Six vertices per glyph: two triangles, wound the same way in both
// directions of y.
void buildMesh(const text::Layout& layout, const std::vector<int32_t>& indices, const Handle<TextureKey>& texture,
               bool yDown, TextMesh& mesh) {
    // Floats per glyph for six vertices: 6 * 3 = 18 for positions, 6 * 2 = 12 for texture
    // coordinates, 6 * 4 = 24 for colours. The write pointers below advance without checks and
    // rely on these sizes.
    const size_t n = indices.size();
    Handle<Buffer<float> > positions = createFloatBuffer(static_cast<int>(18 * n));
    Handle<Buffer<float> > coordinates = createFloatBuffer(static_cast<int>(12 * n));
    Handle<Buffer<float> > colours = createFloatBuffer(static_cast<int>(24 * n));
    float textureWidth = 0.0f, textureHeight = 0.0f;
    text::textureSize(texture, textureWidth, textureHeight);

    // Line tops from the top of the text.
    std::vector<long long> lineTop(layout.lineHeights.size() + 1, 0);
    // Running sum with one entry more than there are lines: heights 20 and 16 give 0, 20, 36, so
    // lineTop[k + 1] is also the bottom of line k.
    for (size_t k = 0; k < layout.lineHeights.size(); ++k) lineTop[k + 1] = lineTop[k] + layout.lineHeights[k];

    float* p = positions->data();
    float* t = coordinates->data();
    float* c = colours->data();
    for (size_t i = 0; i < n; ++i) {
        const int32_t j = indices[i];
        const UIFont::Glyph& g = layout.glyphs[static_cast<size_t>(j)];
        const size_t line = layout.lineOf(j);
        const float s = g.scale;
        long long left = 0, right = 0;
        text::inkSpan(g, layout.glyphX[static_cast<size_t>(j)], left, right);
        long long top, bottom;
        if (yDown) {
            const long long y = lineTop[line];
            top = y + text::nearest(g.yoffset * s);
            bottom = y + text::nearest((static_cast<float>(g.yoffset) + g.height) * s);
        } else {
            // With y up, y is the bottom of the line and y + q its top, from which the glyph's
            // offsets are subtracted. For lines of 20 and 16 the first has y = 36 - 20 = 16; a
            // glyph at offset 4 and height 10, scale 1, then spans 36 - 4 = 32 down to 36 - 14 =
            // 22. The bounds checks keep the lookups inside the arrays for a line index past the
            // end.
            const long long q = line < layout.lineHeights.size() ? layout.lineHeights[line] : 0;
            const long long y = layout.height - lineTop[std::min(line + 1, layout.lineHeights.size())];
            bottom = y + q - text::nearest((static_cast<float>(g.height) + g.yoffset) * s);
            top = y + q - text::nearest(g.yoffset * s);
        }
        // A glyph drawn smaller than its font keeps at least one pixel each way (across, inkSpan
        // sees to it). Its edges are rounded apart, and a glyph one pixel high whose top and
        // bottom rounded to the same row had no pixel left: at 12 of 16 pixels the hyphen's 7.5
        // and 8.25 both round to 8 (so "Anti-aliasing" read "Anti aliasing"), the underscore's
        // 13.5 and 14.25 to 14. It takes the row that holds its middle, which also keeps the
        // underscore inside its line (rows 0 to 13 at that size), where the label's clip would
        // cut a row below.
        if (g.height > 0 && (yDown ? bottom <= top : bottom >= top)) {
            // For a glyph at offset 10 and height 1, scaled by 0.75, the middle is 10.5 * 0.75 =
            // 7.875, so it takes row 7 and spans 7 to 8 with y down.
            const long long middle =
                static_cast<long long>(std::floor((static_cast<float>(g.yoffset) + 0.5f * g.height) * s));
            if (yDown) {
                top = lineTop[line] + middle;
                bottom = top + 1;
            } else {
                const long long q = line < layout.lineHeights.size() ? layout.lineHeights[line] : 0;
                top = layout.height - lineTop[std::min(line + 1, layout.lineHeights.size())] + q - middle;
                bottom = top - 1;
            }
        }
        const float L = static_cast<float>(left), R = static_cast<float>(right);
        const float T = static_cast<float>(top), B = static_cast<float>(bottom);
        // Glyph rectangles are in texture pixels; dividing by the texture size gives the 0 to 1
        // range: x = 32 in a texture 256 wide becomes 0.125.
        const float uL = g.x / textureWidth, uR = (static_cast<float>(g.x) + g.width) / textureWidth;
        const float vT = g.y / textureHeight, vB = (static_cast<float>(g.y) + g.height) / textureHeight;
        // y-down lists (L,B) (L,T) (R,B) (R,B) (L,T) (R,T); y-up the mirror.
        const float ys[6] = {yDown ? B : T, yDown ? T : B, yDown ? B : T, yDown ? B : T, yDown ? T : B, yDown ? T : B};
        // Has to match ys entry for entry: it is true where ys holds T, so that the upper edge of
        // the glyph's image meets the upper edge of the quad in both directions of y.
        const bool isTop[6] = {!yDown, yDown, !yDown, !yDown, yDown, yDown};
        const float xs[6] = {L, L, R, R, L, R};
        const bool isLeft[6] = {true, true, false, false, true, false};
        const ColorRGBA colour = g.colourSet ? g.colour : ColorRGBA();
        for (int v = 0; v < 6; ++v) {
            *p++ = xs[v];
            *p++ = ys[v];
            *p++ = 0.0f;
            *t++ = isLeft[v] ? uL : uR;
            *t++ = isTop[v] ? vT : vB;
            *c++ = colour.r;
            *c++ = colour.g;
            *c++ = colour.b;
            *c++ = colour.a;
        }
    }
    // The buffers have to be set before the vertices are counted, and both come before
    // interleaving, which packs what has been set.
    MeshData& data = *mesh.getMeshData();
    data.setVertexBuffer(positions);
    data.setTextureBuffer(coordinates);
    data.setColorBuffer(colours);
    data.updateVertexCount();
    data.interleave();
}

} // namespace

// Builds into the object passed in, or creates one when the handle is null. A reused object loses
// its old meshes and has its text, spans and layout replaced, so callers can keep the same node
// across text changes. The provider must be set.
void TextFactory::renderText(const std::string& source, bool markup, const FontStyle& style,
                             Handle<RenderedText>& rendered, int32_t wrapWidth, bool yDown) {
    FontProvider& provider = *m_provider;
    if (rendered) {
        rendered->detachAllChildren();
    } else {
        rendered = new RenderedText();
    }
    RenderedText& out = *rendered;
    // The parser runs only for markup, so spans of an earlier text have to be cleared here;
    // otherwise they would style the new plain text.
    out.spans.clear();
    out.plainText.clear();
    if (markup && m_parser) {
        m_parser->parse(source, out.spans, out.plainText);
    } else {
        out.plainText = source;
    }
    out.sourceText = source;
    out.markup = markup;

    text::Layout layout;
    text::layOut(provider, out.plainText, out.spans, style, wrapWidth, layout);
    out.glyphX = layout.glyphX;
    out.lineHeights = layout.lineHeights;
    out.lineEnds = layout.lineEnds;
    out.glyphLineHeights = layout.glyphLineHeights;
    out.glyphs = layout.glyphs;
    out.width = static_cast<float>(layout.width);
    out.height = static_cast<float>(layout.height);

    // A mesh has one material and so one texture, which is why glyphs from different font textures
    // are split up. Text that yields no glyphs gives no mesh, and asMesh then returns null.
    for (std::map<Handle<TextureKey>, std::vector<int32_t> >::const_iterator it = layout.byTexture.begin();
         it != layout.byTexture.end(); ++it) {
        Handle<TextMesh> mesh(new TextMesh());
        mesh->setMaterial(text::newTextureMaterial(it->first), true);
        buildMesh(layout, it->second, it->first, yDown, *mesh);
        // This override also records the mesh in textMeshes, the list that rendering and opacity
        // go through.
        out.attachChild(mesh);
    }
}

} // namespace eng
