/*
 * Turns each draw call into a Primitive stamped with the render offset, clip region and draw
 * colour in force, and answers texture loads from the map a test fills beforehand. Everything
 * recorded passes through add, and the textured and text calls then complete the record it
 * returns.
 */
#include "support/RecordingRenderer.h"

namespace gwentest {

// The reference points into the vector, so finish with it before the next add, which may
// reallocate.
Primitive& RecordingRenderer::add(Primitive::Kind kind, const Gwen::Rect& rect) {
    Primitive p;
    p.kind = kind;
    p.rect = rect;
    p.offset = GetRenderOffset();
    p.clip = ClipRegion();
    p.color = m_color;
    p.uv[0] = p.uv[1] = p.uv[2] = p.uv[3] = 0;
    primitives.push_back(p);
    return primitives.back();
}

void RecordingRenderer::LoadTexture(Gwen::Texture* texture) {
    ++texturesLoaded;
    auto it = textures.find(texture->name);
    if (it == textures.end()) {
        // A name missing from the map fails and leaves the size untouched.
        texture->failed = true;
        return;
    }
    texture->failed = false;
    texture->width = it->second.x;
    texture->height = it->second.y;
}

void RecordingRenderer::DrawTexturedRect(Gwen::Texture* texture, Gwen::Rect rect, float u1, float v1, float u2,
                                         float v2) {
    Primitive& p = add(Primitive::TexturedRect, rect);
    p.text = texture ? texture->name : std::string();
    p.uv[0] = u1;
    p.uv[1] = v1;
    p.uv[2] = u2;
    p.uv[3] = v2;
}

void RecordingRenderer::RenderText(Gwen::Font*, Gwen::Point pos, const std::string& text, bool) {
    add(Primitive::Text, Gwen::Rect(pos.x, pos.y, 0, 0)).text = text;
}

std::vector<Primitive> RecordingRenderer::of(Primitive::Kind kind) const {
    std::vector<Primitive> found;
    for (const Primitive& p : primitives)
        if (p.kind == kind)
            found.push_back(p);
    return found;
}

} // namespace gwentest
