// Markup and text layout over texts from anywhere (chat lines, names and server messages reach
// labels): the input's first two bytes choose a wrap width, the rest is the text. The text is
// parsed, measured and laid out in two UI fonts of different sizes. Findings are memory faults,
// any exception, and spans that leave the plain text.
#include "FuzzSupport.h"

#include <eng/FontProvider>
#include <eng/MarkupParser>
#include <eng/RenderedText>

#include <string>

namespace {

// Two fonts by exact size, every printable character but a few, '?' included.
class Provider : public eng::FontProvider {
public:
    Provider() {
        for (int size : {16, 30}) {
            eng::UIFont::GlyphMap glyphs;
            for (int c = 32; c < 127; c += (c % 7 == 0 ? 2 : 1)) {
                eng::UIFont::Glyph g;
                g.width = c % 13;
                g.height = size;
                g.xadvance = c % 11 + 1;
                g.xoffset = c % 5 - 2;
                g.yoffset = c % 3;
                glyphs[static_cast<signed char>(c)] = g;
            }
            eng::Handle<eng::UIFont> font(new eng::UIFont(eng::Handle<eng::TextureKey>(), glyphs, size, size));
            font->kernings['A']['V'] = -3;
            fonts[size] = font;
        }
    }
    eng::Handle<eng::UIFont> getUIFont(const eng::FontStyle& style, float& scale) override {
        scale = style.size > 0 ? static_cast<float>(style.size) / 16.0f : 1.0f;
        return fonts[style.bold ? 30 : 16];
    }
    bool findClosestStyle(const eng::FontStyle&, eng::FontStyle&, float&) override { return false; }
    eng::Handle<eng::BMFont> getFont(const eng::FontStyle&) override { return eng::Handle<eng::BMFont>(); }

    std::map<int, eng::Handle<eng::UIFont> > fonts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InputReader in(data, size);
    const int wrap = static_cast<int>(in.bits(2) % 400) - 10;
    const std::string text = in.rest();

    eng::ForumLikeMarkupParser parser;
    std::vector<eng::StyleSpan> spans;
    std::string plain;
    parser.parse(text, spans, plain);
    for (const eng::StyleSpan& span : spans) {
        if (span.length < 0 || span.start > plain.size() || span.start + static_cast<size_t>(span.length) > plain.size())
            fuzzsupport::fail("a span leaves the plain text");
    }

    static eng::Handle<Provider> provider(new Provider());
    eng::TextFactory factory(provider);
    int32_t w = 0, h = 0;
    factory.measureText(text, true, eng::FontStyle("any", 16, false, false), w, h);
    if (w < 0 || h < 0) fuzzsupport::fail("a negative measure");
    eng::Handle<eng::RenderedText> rendered;
    factory.renderText(text, true, eng::FontStyle("any", 16, false, false), rendered, wrap, (size & 1) != 0);
    if (rendered->glyphX.size() != rendered->glyphs.size()) fuzzsupport::fail("glyph lists out of step");
    return 0;
}
