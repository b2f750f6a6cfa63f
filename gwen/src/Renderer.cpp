/*
 * Supplies fallbacks for a renderer that can fill rectangles: frames, pixels and text as little
 * boxes all end in DrawFilledRect, in the draw colour that is current. It also works on the
 * drawing state, an offset, a scale and a clip rectangle; Translate turns control coordinates into
 * scaled pixels and AddClipRegion narrows the clip for nested controls.
 */
#include <Gwen/Renderer.h>

#include <cmath>

namespace Gwen {
namespace Renderer {

Base::Base() : m_scale(1.0f) {}

Base::~Base() {}

void Base::DrawMissingImage(Rect rect) {
    SetDrawColor(Color(255, 0, 0, 255));
    DrawFilledRect(rect);
}

void Base::DrawLinedRect(Rect rect) {
    DrawFilledRect(Rect(rect.x, rect.y, rect.w, 1));
    DrawFilledRect(Rect(rect.x, rect.y + rect.h - 1, rect.w, 1));
    DrawFilledRect(Rect(rect.x, rect.y, 1, rect.h));
    DrawFilledRect(Rect(rect.x + rect.w - 1, rect.y, 1, rect.h));
}

void Base::DrawPixel(int x, int y) { DrawFilledRect(Rect(x, y, 1, 1)); }

// With slight just the four corner pixels are left out. Otherwise the edges stop two pixels short
// of each corner and one pixel set diagonally inside joins them, for a rounder look.
void Base::DrawShavedCornerRect(Rect rect, bool slight) {
    const int x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    if (slight) {
        DrawFilledRect(Rect(x + 1, y, w - 2, 1));
        DrawFilledRect(Rect(x + 1, y + h - 1, w - 2, 1));
        DrawFilledRect(Rect(x, y + 1, 1, h - 2));
        DrawFilledRect(Rect(x + w - 1, y + 1, 1, h - 2));
        return;
    }
    DrawPixel(x + 1, y + 1);
    DrawPixel(x + w - 2, y + 1);
    DrawPixel(x + 1, y + h - 2);
    DrawPixel(x + w - 2, y + h - 2);
    DrawFilledRect(Rect(x + 2, y, w - 4, 1));
    DrawFilledRect(Rect(x + 2, y + h - 1, w - 4, 1));
    DrawFilledRect(Rect(x, y + 2, 1, h - 4));
    DrawFilledRect(Rect(x + w - 1, y + 2, 1, h - 4));
}

// Estimates 0.4 of the font size per byte: five characters at size 10 and scale 1 give 20 by 10.
// RenderText advances by the same factor, so the two must change together.
Point Base::MeasureText(Font* font, const std::string& text, bool) {
    if (!font)
        return Point(0, 0);
    const float size = font->size * Scale();
    return Point(static_cast<int>(text.length() * size * 0.4f), static_cast<int>(size));
}

Point Base::MeasureRenderedText(Font* font, const std::string& text, bool markup) {
    return MeasureText(font, text, markup);
}

void Base::RenderText(Font* font, Point pos, const std::string& text, bool) {
    if (!font)
        return;
    const float size = font->size * Scale();
    for (std::size_t i = 0; i < text.length(); ++i) {
        const char c = text[i];
        if (c == ' ')
            continue;
        const float cx = pos.x + 0.4f * i * size;
        // One pixel less than the advance, which leaves a gap between neighbours.
        const float boxWidth = 0.4f * size - 1.0f;
        Rect box(static_cast<int>(cx), pos.y, static_cast<int>(boxWidth), static_cast<int>(size));
        if (c == '!' || c == 'i' || c == 'l' || c == 't') {
            box = Rect(static_cast<int>(cx), pos.y, 1, static_cast<int>(size));
        } else if (c == '"' || c == '\'' || c == '`') {
            box = Rect(static_cast<int>(cx + 3), pos.y, 2, 2);
        } else if (c == ',' || c == '.') {
            box = Rect(static_cast<int>(cx + 2), static_cast<int>(pos.y + size - 2), 2, 2);
        } else if (c >= 'a' && c <= 'z') {
            box = Rect(static_cast<int>(cx), static_cast<int>(pos.y + 0.5f * size), static_cast<int>(boxWidth),
                       static_cast<int>(size - 0.4f * size));
        }
        if (c == '0' || c == 'O' || c == 'o')
            DrawLinedRect(box);
        else
            DrawFilledRect(box);
    }
}

// Only the size of rect counts; its position is taken from the render offset. A clip of (10, 10,
// 100, 100) with offset (0, 50) and a 200 by 20 rect becomes (10, 50, 100, 20).
void Base::AddClipRegion(Rect rect) {
    int x = m_renderOffset.x;
    int y = m_renderOffset.y;
    int w = rect.w;
    int h = rect.h;
    if (x < m_clipRegion.x) {
        w -= m_clipRegion.x - x;
        x = m_clipRegion.x;
    }
    if (y < m_clipRegion.y) {
        h -= m_clipRegion.y - y;
        y = m_clipRegion.y;
    }
    if (m_clipRegion.x + m_clipRegion.w < m_renderOffset.x + rect.w)
        w = m_clipRegion.x + m_clipRegion.w - x;
    if (m_clipRegion.y + m_clipRegion.h < m_renderOffset.y + rect.h)
        h = m_clipRegion.y + m_clipRegion.h - y;
    m_clipRegion = Rect(x, y, w, h);
}

void Base::Translate(int& x, int& y) const {
    x = static_cast<int>(std::ceil((x + m_renderOffset.x) * m_scale));
    y = static_cast<int>(std::ceil((y + m_renderOffset.y) * m_scale));
}

void Base::Translate(Rect& rect) const {
    Translate(rect.x, rect.y);
    rect.w = static_cast<int>(std::ceil(rect.w * m_scale));
    rect.h = static_cast<int>(std::ceil(rect.h * m_scale));
}

} // namespace Renderer
} // namespace Gwen
