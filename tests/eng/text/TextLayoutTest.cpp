#include <eng/MeshData>
#include <eng/RenderedText>
#include <eng/TextTypes>

#include "TextFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace textlayouttest {

using eng::Handle;
using eng::RenderedText;
using textfixtures::uiFont;

// Letters 10 wide advancing 10, a space advancing 10, line height 12; 'a'
// and 'b' kern by -3; 'w' is 6 wide but advances 20.
class TextLayoutTest : public ::testing::Test {
protected:
    TextLayoutTest() : provider(new textfixtures::FixedProvider()), factory(provider) {
        std::vector<std::vector<int> > glyphs;
        for (char c = 'a'; c <= 'z'; ++c) glyphs.push_back({c, 10, 10});
        glyphs.push_back({' ', 10, 10});
        glyphs.push_back({'?', 8, 9});
        glyphs[22] = {'w', 6, 20};
        Handle<eng::UIFont> font = uiFont(12, glyphs);
        font->kernings['a']['b'] = -3;
        provider->add("arial", 16, font);
        Handle<eng::UIFont> big = uiFont(20, glyphs);
        big->kernings['a']['b'] = -3;
        provider->add("arial", 20, big);
    }

    Handle<RenderedText> render(const std::string& text, int wrap = 0, bool markup = false, bool yDown = false) {
        Handle<RenderedText> out;
        factory.renderText(text, markup, eng::FontStyle(), out, wrap, yDown);
        return out;
    }
    std::pair<int32_t, int32_t> measure(const std::string& text, bool markup = false) {
        int32_t w = -1, h = -1;
        factory.measureText(text, markup, eng::FontStyle(), w, h);
        return {w, h};
    }

    Handle<textfixtures::FixedProvider> provider;
    eng::TextFactory factory;
};

TEST_F(TextLayoutTest, MeasuresLinesAndWidths) {
    EXPECT_EQ(std::make_pair(0, 0), measure(""));
    Handle<RenderedText> empty = render("");
    EXPECT_TRUE(empty->getTextMeshes().empty());
    EXPECT_EQ(0.0f, empty->width);
    // The last glyph of a line counts its width, the others their advance.
    EXPECT_EQ(std::make_pair(16, 12), measure("aw"));
    EXPECT_EQ(std::make_pair(30, 12), measure("wa"));
    EXPECT_EQ(std::make_pair(16, 24), measure("aw\nw"));
}

// A text measures to the right edge of its ink: the last glyph of a line ends where its quad
// ends, its x offset included, and a glyph whose bitmap reaches past the glyphs after it counts
// its bitmap. Glyphs as the 16-pixel render has them (width, advance, x offset): 'u' and 'n' 8
// wide, advancing 10, drawn from 1 right of the pen; a slanted 'f' whose bitmap passes its
// advance; '.' 2 wide, drawn from 1.
TEST_F(TextLayoutTest, MeasuresToTheRightEdgeOfTheInk) {
    provider->add("arial", 16, uiFont(12, {{'u', 8, 10, 1}, {'n', 8, 10, 1}, {'f', 12, 6, 0}, {'.', 2, 4, 1},
                                           {' ', 0, 5, 0}}));
    struct Case {
        const char* text;
        float scale;
        int32_t width;
    } cases[] = {
        {"u", 1.0f, 8},       // the line starts at -1, so that the ink starts at 0
        {"un", 1.0f, 18},     // 'n' at 9, ink from 10 to 18
        {"uu\nn", 1.0f, 18},  // the widest line
        {"f.", 1.0f, 12},     // the 'f' reaches past the period
        {"un ", 1.0f, 19},    // a trailing space adds nothing past the 'n''s advance
        {"un", 0.75f, 15},    // drawn at 12 of 16 pixels, as the menus draw: 'n' at 8, ink 9 to 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        provider->servedScale = c.scale;
        const int32_t measured = measure(c.text).first;
        EXPECT_EQ(c.width, measured);
        // As drawn: the quads end where the text measures.
        Handle<RenderedText> drawn = render(c.text);
        const eng::MeshData& data = *drawn->getTextMeshes().at(0)->getMeshData();
        const eng::Buffer<float>& b = *data.interleavedBuffer->buffer;
        const int stride = data.interleavedBuffer->getValuesPerTuple();
        const int x = data.attributeOffset[eng::MeshData::POSITION];
        float right = 0.0f;
        for (size_t v = 0; v < b.limit() / stride; ++v) right = std::max(right, b[v * stride + x]);
        EXPECT_GE(static_cast<float>(measured), right);
        EXPECT_EQ(static_cast<float>(measured), drawn->width);
    }
}

TEST_F(TextLayoutTest, Newlines) {
    // A text ending in a newline has no empty last line.
    Handle<RenderedText> one = render("ab\n");
    EXPECT_EQ(std::vector<int32_t>{12}, one->lineHeights);
    EXPECT_EQ(std::vector<int32_t>{1}, one->lineEnds);
    // A single newline: one line of the base font's height, no glyphs.
    Handle<RenderedText> single = render("\n");
    EXPECT_EQ(std::vector<int32_t>{12}, single->lineHeights);
    EXPECT_EQ(std::vector<int32_t>{-1}, single->lineEnds);
    EXPECT_EQ(12.0f, single->height);
    EXPECT_TRUE(single->glyphs.empty());
    // Two newlines in a row: an empty line of the current font's height.
    Handle<RenderedText> gap = render("a\n\nb");
    EXPECT_EQ((std::vector<int32_t>{12, 12, 12}), gap->lineHeights);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), gap->lineEnds);
    EXPECT_EQ(36.0f, gap->height);
    EXPECT_EQ(std::make_pair(10, 36), measure("a\n\nb"));
}

TEST_F(TextLayoutTest, WrapsBeforeAWordThatDoesNotFit) {
    // "hello " ends at 60 and "zorld" is 50 wide.
    Handle<RenderedText> text = render("hello zorld", 100);
    ASSERT_EQ(2u, text->lineEnds.size());
    EXPECT_EQ(4, text->lineEnds[0]);  // the space (glyph 5) opens the second line
    EXPECT_EQ(10, text->lineEnds[1]);
    EXPECT_EQ(0, text->glyphX[6]);
    EXPECT_EQ(24.0f, text->height);
    // Measuring never wraps.
    EXPECT_EQ(std::make_pair(110, 12), measure("hello zorld"));
    // It fits at 110.
    EXPECT_EQ(1u, render("hello zorld", 110)->lineEnds.size());
}

TEST_F(TextLayoutTest, BreaksLongWordsAndWideGlyphs) {
    // A word longer than the wrap width breaks before the first glyph that would pass it.
    Handle<RenderedText> word = render("cdefghi", 45);
    EXPECT_EQ((std::vector<int32_t>{3, 6}), word->lineEnds);
    EXPECT_EQ(0, word->glyphX[4]);
    // A glyph wider than the wrap width at the start of a line ends an empty
    // line of height 0 before it.
    Handle<RenderedText> wide = render("a", 5);
    EXPECT_EQ((std::vector<int32_t>{-1, 0}), wide->lineEnds);
    EXPECT_EQ((std::vector<int32_t>{0, 12}), wide->lineHeights);
    EXPECT_EQ(0, wide->glyphX[0]);
}

TEST_F(TextLayoutTest, MissingGlyphsAndTabs) {
    // A tab is an ordinary character: without a glyph it is drawn as '?'.
    Handle<RenderedText> text = render("a\tb");
    ASSERT_EQ(3u, text->glyphs.size());
    EXPECT_EQ(8, text->glyphs[1].width);
    EXPECT_EQ((std::vector<int32_t>{0, 10, 19}), text->glyphX);
    // Without '?' the character is skipped.
    provider->add("bare", 16, uiFont(12, {{'a', 10, 10}}));
    int32_t w = 0, h = 0;
    factory.measureText("a%a", false, eng::FontStyle("bare", 16, false, false), w, h);
    EXPECT_EQ(20, w);
    // An unknown style gives no font: its characters are skipped, newlines too.
    factory.measureText("ab\ncd", false, eng::FontStyle("none", 16, false, false), w, h);
    EXPECT_EQ(std::make_pair(0, 0), std::make_pair(w, h));
}

TEST_F(TextLayoutTest, KerningStopsAtAFontOrSizeChange) {
    EXPECT_EQ(7, render("ab")->glyphX[1]);
    // A colour change keeps the font and scale: still kerned.
    EXPECT_EQ(7, render("[c=#ff0000]a[/c]b", 0, true)->glyphX[1]);
    // A size change switches the UI font: no kerning across it.
    Handle<RenderedText> sized = render("[size=20]a[/size]b", 0, true);
    EXPECT_EQ(10, sized->glyphX[1]);
    EXPECT_EQ((std::vector<int32_t>{20, 12}), sized->glyphLineHeights);
    EXPECT_EQ(std::vector<int32_t>{20}, sized->lineHeights);
    EXPECT_EQ("ab", sized->plainText);
    EXPECT_EQ("[size=20]a[/size]b", sized->sourceText);
    EXPECT_TRUE(sized->markup);
}

TEST_F(TextLayoutTest, GlyphsCarryTheStyleColour) {
    Handle<RenderedText> text = render("[c=#ff0000]A[/c]B", 0, true);
    // Capitals are missing: both drawn as '?'.
    ASSERT_EQ(2u, text->glyphs.size());
    EXPECT_TRUE(text->glyphs[0].colourSet);
    EXPECT_EQ(eng::ColorRGBA(1, 0, 0, 1), text->glyphs[0].colour);
    EXPECT_EQ(eng::ColorRGBA(1, 1, 1, 1), text->glyphs[1].colour);
}

// Corner heights of every glyph quad of the first mesh.
std::vector<std::pair<float, float> > glyphSpans(const RenderedText& text) {
    const eng::MeshData& data = *text.getTextMeshes().at(0)->getMeshData();
    const eng::Buffer<float>& b = *data.interleavedBuffer->buffer;
    const int stride = data.interleavedBuffer->getValuesPerTuple();
    const int y = data.attributeOffset[eng::MeshData::POSITION] + 1;
    std::vector<std::pair<float, float> > out;
    for (size_t v = 0; v + 5 < b.limit() / stride; v += 6) {
        float lo = 1e9f, hi = -1e9f;
        for (size_t k = v; k < v + 6; ++k) {
            lo = std::min(lo, b[k * stride + y]);
            hi = std::max(hi, b[k * stride + y]);
        }
        out.push_back({lo, hi});
    }
    return out;
}

TEST_F(TextLayoutTest, YUpAndYDownMirror) {
    provider->add("arial", 16, uiFont(12, {{'a', 10, 10, 0, 2}, {'b', 4, 10, 1, 5}}));
    Handle<RenderedText> up = render("ab\nb");
    Handle<RenderedText> down = render("ab\nb", 0, false, true);
    std::vector<std::pair<float, float> > u = glyphSpans(*up), d = glyphSpans(*down);
    ASSERT_EQ(3u, u.size());
    ASSERT_EQ(3u, d.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(24.0f - d[i].second, u[i].first) << i;
        EXPECT_EQ(24.0f - d[i].first, u[i].second) << i;
    }
    // The first line's 'a' in y-down: offset 2 from the top, 12 high.
    EXPECT_EQ(std::make_pair(2.0f, 14.0f), d[0]);
}

TEST_F(TextLayoutTest, ThinGlyphsDrawnSmallerThanTheirFontKeepAPixel) {
    // The 16-pixel render's small glyphs (width, advance, x offset, y offset; height below) drawn
    // at 12 pixels, as the menus' default font is: hyphen, underscore, period, comma, apostrophe.
    // The hyphen's edges 10 and 11 scale to 7.5 and 8.25, which round to the same row.
    struct Case {
        char c;
        int width, yoffset, height;
    } cases[] = {{'-', 5, 10, 1}, {'_', 10, 18, 1}, {'.', 3, 13, 2}, {',', 3, 13, 4}, {'\'', 2, 3, 4}};
    eng::UIFont::GlyphMap map;
    for (const Case& c : cases) {
        eng::UIFont::Glyph glyph;
        glyph.width = c.width;
        glyph.xadvance = c.width + 1;
        glyph.yoffset = c.yoffset;
        glyph.height = c.height;
        map[c.c] = glyph;
    }
    provider->add("arial", 16, Handle<eng::UIFont>(new eng::UIFont(Handle<eng::TextureKey>(), map, 19, 16)));
    provider->servedScale = 0.75f;
    for (bool yDown : {true, false}) {
        SCOPED_TRACE(yDown ? "y down" : "y up");
        const std::vector<std::pair<float, float> > spans = glyphSpans(*render("-_.,'", 0, false, yDown));
        ASSERT_EQ(5u, spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            const float expected = std::max(1.0f, std::floor(cases[i].height * 0.75f + 0.5f));
            EXPECT_NEAR(expected, spans[i].second - spans[i].first, 1.0f) << cases[i].c;
            EXPECT_GE(spans[i].second - spans[i].first, 1.0f) << cases[i].c;
        }
        // A collapsed glyph takes the row of its middle: the hyphen's [7.5, 8.25] row 7, the
        // underscore's [13.5, 14.25] row 13, the last of the 14 rows of the line.
        const std::pair<float, float> hyphen(7.0f, 8.0f), underscore(13.0f, 14.0f);
        EXPECT_EQ(yDown ? hyphen : std::make_pair(14.0f - hyphen.second, 14.0f - hyphen.first), spans[0]);
        EXPECT_EQ(yDown ? underscore : std::make_pair(14.0f - underscore.second, 14.0f - underscore.first), spans[1]);
    }
}

TEST(Alignment, FactorsAndBadValues) {
    EXPECT_EQ(0.0f, eng::alignmentFactorX(eng::TopLeft));
    EXPECT_EQ(1.0f, eng::alignmentFactorY(eng::TopLeft));
    EXPECT_EQ(0.5f, eng::alignmentFactorX(eng::Center));
    EXPECT_EQ(0.5f, eng::alignmentFactorY(eng::Center));
    EXPECT_EQ(1.0f, eng::alignmentFactorX(eng::BottomRight));
    EXPECT_EQ(0.0f, eng::alignmentFactorY(eng::BottomRight));
    for (int bad : {0, 10, -1}) {
        try {
            eng::alignmentFactorX(bad);
            ADD_FAILURE() << bad;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ("Illegal Alignment type", e.message());
        }
        EXPECT_THROW(eng::alignmentFactorY(bad), eng::IllegalArgumentException);
    }
}

} // namespace textlayouttest
