/*
 * Places the glyphs of a text in lines, in whole pixels. One pass walks the bytes, switches font,
 * scale and colour as style spans open and close, moves a pen along the line and ends lines at
 * newlines or at the wrap width. It appends to parallel arrays with one entry per glyph and others
 * with one entry per line, tied together by the index of each line's last glyph. Width is measured
 * last because it needs the finished line ends.
 */
#include "TextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace eng {
namespace text {

int32_t nearest(float x) {
    // The sum is taken in double: in float, 0.49999997 + 0.5 would already round to 1. Halves go
    // up, so 2.5 gives 3 and -2.5 gives -2.
    const double v = std::floor(static_cast<double>(x) + 0.5);
    if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN; // NaN gives 0
    if (v >= INT_MAX) return INT_MAX;
    return static_cast<int32_t>(v);
}

// Offset and width are rounded apart: pen 10, offset 1, width 8 and scale 0.75 give left = 10 + 1
// = 11 and right = 11 + 6 = 17. A width of 1 at scale 0.4 rounds to 0 and is widened to one pixel.
void inkSpan(const UIFont::Glyph& glyph, long long penX, long long& left, long long& right) {
    left = penX + nearest(glyph.xoffset * glyph.scale);
    right = left + nearest(glyph.width * glyph.scale);
    if (glyph.width > 0 && right <= left) right = left + 1;
}

size_t Layout::lineOf(int32_t j) const {
    std::vector<int32_t>::const_iterator it = std::lower_bound(lineEnds.begin(), lineEnds.end(), j);
    if (it == lineEnds.end()) return lineEnds.empty() ? 0 : lineEnds.size() - 1;
    return static_cast<size_t>(it - lineEnds.begin());
}

namespace {

// Pen positions add up in 64 bits so that hostile metrics cannot overflow;
// what is stored is clamped to 32 bits.
// Toward zero, saturating (NaN gives 0).
int32_t truncate32(double v) {
    if (!(v == v)) return 0;
    if (v >= INT_MAX) return INT_MAX;
    if (v <= INT_MIN) return INT_MIN;
    return static_cast<int32_t>(v);
}

int32_t clamp32(long long v) { return static_cast<int32_t>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v))); }

// Holds the state of one walk over one text: the pen, the open spans, the font they select and the
// previous glyph for kerning. It appends to the output without clearing it, so it expects an empty
// Layout and a single run.
class LayoutPass {
public:
    LayoutPass(FontProvider& provider, const std::vector<StyleSpan>& spans, const FontStyle& base, Layout& out)
        : m_provider(provider), m_spans(spans), m_base(base), m_out(out), m_nextSpan(0), m_penX(0), m_lineHeight(0),
          m_total(0), m_previousFont(nullptr), m_previousChar(0), m_previousScale(0.0f), m_lineStart(true),
          m_style(base), m_scale(1.0f) {
        m_font = m_provider.getUIFont(m_style, m_scale);
    }

    void run(const std::string& plain, int32_t wrapWidth) {
        for (size_t i = 0; i < plain.size(); ++i) {
            // Comes first because font, scale and colour for this byte depend on the spans open at
            // it.
            updateSpans(i);
            if (!m_font) continue;
            // Bytes from 0x80 up become negative here, and glyph and kerning lookups receive them
            // in that form.
            signed char c = static_cast<signed char>(plain[i]);
            if (c == '\n') {
                // A blank line has no glyph to give it a height, so it takes that of the current
                // font.
                if (m_lineHeight == 0) m_lineHeight = nearest(m_font->lineHeight * m_scale);
                endLine(static_cast<int32_t>(m_out.glyphs.size()) - 1);
                resetLine();
                continue;
            }
            // Word wrap, decided at the first letter after a space: if the whole word would pass
            // the limit, the line ends before it. A pen still at 0 blocks this, and a wrapWidth of
            // 0 turns it off.
            if (wrapWidth > 0 && m_penX > 0 && i > 0 && plain[i - 1] == ' ' &&
                m_penX + wordWidth(plain, i) > wrapWidth) {
                // The space stays in the glyph list and opens the next line.
                endLine(static_cast<int32_t>(m_out.glyphs.size()) - 2);
                resetLine();
            }
            const UIFont::Glyph* g = m_font->findGlyph(c);
            if (!g) {
                // Replacing c as well makes kerning on both sides use the question mark that is
                // drawn. A font without one drops the byte, and no array gets an entry for it.
                c = '?';
                g = m_font->findGlyph(c);
                if (!g) continue;
            }
            UIFont::Glyph glyph = *g;
            glyph.scale = m_scale;
            glyph.colourSet = true;
            glyph.colour = m_style.colour;
            m_out.glyphs.push_back(glyph);

            if (m_lineStart) {
                // Cancels the first glyph's offset so its ink starts at the edge: offset 2 at
                // scale 1 puts the pen at -2, and inkSpan adds the 2 back to give 0.
                m_penX = truncate32(static_cast<double>(m_penX) - static_cast<double>(glyph.xoffset) * m_scale);
                m_lineStart = false;
            }
            // Kerning applies only between neighbours of the same font and scale; resetLine clears
            // the previous font, so nothing is kerned across a newline.
            if (m_previousFont == m_font.get() && m_previousScale == m_scale) {
                m_penX = clamp32(static_cast<long long>(m_penX) +
                                 nearest(m_font->getKerning(m_previousChar, c) * m_scale));
            }
            if (wrapWidth > 0 &&
                static_cast<long long>(m_penX) + nearest((static_cast<float>(glyph.xoffset) + glyph.width) * m_scale) > wrapWidth) {
                // The new glyph moves to the next line, without a line-start offset.
                endLine(static_cast<int32_t>(m_out.glyphs.size()) - 2);
                m_lineHeight = 0;
                m_penX = 0;
            }
            const int32_t fontLineHeight = nearest(m_font->lineHeight * m_scale);
            m_lineHeight = std::max(m_lineHeight, fontLineHeight);
            m_out.byTexture[m_font->texture].push_back(static_cast<int32_t>(m_out.glyphs.size()) - 1);
            // Glyphs, glyphX and glyphLineHeights stay parallel: each glyph that was pushed
            // reaches this point.
            m_out.glyphX.push_back(m_penX);
            m_out.glyphLineHeights.push_back(fontLineHeight);

            m_penX = clamp32(static_cast<long long>(m_penX) + nearest(glyph.xadvance * m_scale));
            m_previousFont = m_font.get();
            m_previousScale = m_scale;
            m_previousChar = c;
        }
        // A last line with glyphs; a text ending in a newline has no empty last line.
        if (m_lineHeight != 0) endLine(static_cast<int32_t>(m_out.glyphs.size()) - 1);
        m_out.height = clamp32(m_total);
        m_out.width = measureWidth();
    }

private:
    // Spans must be sorted by start, since m_nextSpan only moves forward. A span with start 3 and
    // length 4 covers bytes 3 to 6 and is dropped at 7.
    void updateSpans(size_t i) {
        bool changed = false;
        while (m_nextSpan < m_spans.size() && m_spans[m_nextSpan].start <= i) {
            m_active.push_back(&m_spans[m_nextSpan++]);
            changed = true;
        }
        for (std::vector<const StyleSpan*>::iterator it = m_active.begin(); it != m_active.end();) {
            if (static_cast<long long>((*it)->start) + (*it)->length <= static_cast<long long>(i)) {
                it = m_active.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (!changed) return;
        // The style is rebuilt from the base in opening order, so the latest span of a kind wins
        // and closing it brings back the outer one: size 30 inside size 20 returns to 20.
        m_style = m_base;
        for (size_t k = 0; k < m_active.size(); ++k) m_active[k]->apply(m_style);
        m_scale = 1.0f;
        m_font = m_provider.getUIFont(m_style, m_scale);
    }

    // An estimate from glyph widths alone, without offsets, advances or kerning, and in the
    // current font even if a span changes it within the word.
    long long wordWidth(const std::string& plain, size_t from) const {
        long long sum = 0;
        for (size_t k = from; k < plain.size(); ++k) {
            const char c = plain[k];
            if (c == ' ' || c == '\t' || c == '\n') break;
            const UIFont::Glyph* g = m_font->findGlyph(static_cast<signed char>(c));
            if (!g) g = m_font->findGlyph('?');
            if (g) sum += nearest(g->width * m_scale);
        }
        return sum;
    }

    void endLine(int32_t lastGlyph) {
        m_out.lineEnds.push_back(lastGlyph);
        m_out.lineHeights.push_back(m_lineHeight);
        m_total += m_lineHeight;
    }

    void resetLine() {
        m_lineHeight = 0;
        m_penX = 0;
        m_previousFont = nullptr;
        m_previousChar = 0;
        m_lineStart = true;
    }

    // The text reaches as far as its ink: the last glyph of a line ends where its quad ends (its
    // offset and width: a glyph's bitmap usually starts a pixel or two right of the pen, and a
    // width alone left its last column outside, to be clipped by a label sized to it). Every other
    // glyph counts its advance, or its ink where that reaches further.
    int32_t measureWidth() const {
        long long width = 0;
        const std::vector<UIFont::Glyph>& glyphs = m_out.glyphs;
        for (size_t j = 0; j < glyphs.size(); ++j) {
            const size_t line = m_out.lineOf(static_cast<int32_t>(j));
            const bool last = line >= m_out.lineEnds.size() || m_out.lineEnds[line] == static_cast<int32_t>(j);
            const long long x = m_out.glyphX[j];
            long long left = 0, right = 0;
            inkSpan(glyphs[j], x, left, right);
            if (!last) right = std::max(right, x + nearest(glyphs[j].xadvance * glyphs[j].scale));
            width = std::max(width, right);
        }
        return clamp32(width);
    }

    FontProvider& m_provider;
    const std::vector<StyleSpan>& m_spans;
    const FontStyle& m_base;
    Layout& m_out;
    size_t m_nextSpan;
    // Points into m_spans, so that vector must not change during the pass.
    std::vector<const StyleSpan*> m_active;
    int32_t m_penX;
    int32_t m_lineHeight;
    long long m_total;
    // Only compared, never dereferenced.
    const UIFont* m_previousFont;
    signed char m_previousChar;
    float m_previousScale;
    bool m_lineStart;
    FontStyle m_style;
    Handle<UIFont> m_font;
    float m_scale;
};

} // namespace

void layOut(FontProvider& provider, const std::string& plain, const std::vector<StyleSpan>& spans,
            const FontStyle& base, int32_t wrapWidth, Layout& out) {
    LayoutPass(provider, spans, base, out).run(plain, wrapWidth);
}

} // namespace text
} // namespace eng
