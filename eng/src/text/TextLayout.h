// The layout pass shared by measuring and building UI text.
#ifndef ENG_TEXT_TEXTLAYOUT_H
#define ENG_TEXT_TEXTLAYOUT_H

#include <eng/FontProvider>
#include <eng/Texture>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace eng {
namespace text {

// floor(x + 0.5) as a 32-bit integer; every scaled metric is placed in whole
// pixels. Values beyond 32 bits saturate.
int32_t nearest(float x);

// Where a laid-out glyph's quad starts and ends, from its pen x: its offset, then its width, each
// in whole pixels; a glyph with any width keeps at least one pixel. Measuring and building share
// it, so that a text is measured to the last column its glyphs draw.
void inkSpan(const UIFont::Glyph& glyph, long long penX, long long& left, long long& right);

struct Layout {
    Layout() : width(0), height(0) {}

    std::vector<UIFont::Glyph> glyphs;
    std::vector<int32_t> glyphX;
    std::vector<int32_t> lineHeights;
    std::vector<int32_t> lineEnds;
    std::vector<int32_t> glyphLineHeights;
    // Glyph indices per texture, in glyph order.
    std::map<Handle<TextureKey>, std::vector<int32_t> > byTexture;
    int32_t width;
    int32_t height;

    // The line of glyph j: the first whose end is not below j (the last line
    // when none is).
    size_t lineOf(int32_t j) const;
};

// wrapWidth above 0 turns on the two wrap rules (building only).
void layOut(FontProvider& provider, const std::string& plain, const std::vector<StyleSpan>& spans,
            const FontStyle& base, int32_t wrapWidth, Layout& out);

} // namespace text
} // namespace eng

#endif
