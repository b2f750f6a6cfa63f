// The bitmap font reader over descriptions it was never meant to see: the input is a ".fnt" file.
// A font that reads is turned into a UI font by the provider, laid out, and built into a 3D text.
// Findings are memory faults and exceptions other than the reader's documented null-handle failure
// (a description without "info" or "common").
#include "FuzzSupport.h"

#include <eng/BMFont>
#include <eng/BMText>
#include <eng/Exception>
#include <eng/FontProvider>
#include <eng/InputStream>
#include <eng/RenderedText>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <cstring>
#include <string>

namespace {

// Serves the input from memory as a named resource. The bytes come out through readAll alone:
// openStream and getRelativeSource answer with null handles, so nothing beside the description can
// be reached from here.
class BytesSource : public eng::ResourceSource {
public:
    explicit BytesSource(const std::string& bytes) : m_bytes(bytes) {}
    std::string getName() const override { return "fuzz.fnt"; }
    std::string getType() const override { return "fnt"; }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    eng::Handle<eng::InputStream> openStream() const override { return eng::Handle<eng::InputStream>(); }
    eng::ByteBufferHandle readAll(bool terminate) const override {
        // The terminator is one extra byte: 5 input bytes give a buffer of 6 whose last is 0, or
        // of 5 without it.
        eng::ByteBufferHandle b(new eng::ByteBuffer(m_bytes.size() + (terminate ? 1 : 0)));
        if (!m_bytes.empty()) std::memcpy(b->data(), m_bytes.data(), m_bytes.size());
        if (terminate) (*b)[m_bytes.size()] = 0;
        return b;
    }
    int32_t getKind() const override { return 98; }
    // Identity, not content: two sources over the same bytes are unequal, and lessThan orders them
    // by address to match.
    bool equals(const eng::ResourceSource& other) const override { return &other == this; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << "fuzz.fnt"; }

private:
    // A copy of its own, so a source that outlives a run is untouched when the locator's bytes are
    // replaced.
    std::string m_bytes;
};

class BytesLocator : public eng::ResourceLocator {
public:
    // Ignores the name, so any lookup that gets here finds the current input, in a new source each
    // time.
    eng::Handle<eng::ResourceSource> locateResource(const std::string&) override {
        return eng::Handle<eng::ResourceSource>(new BytesSource(bytes));
    }
    std::string bytes;
};

// Kept beside the handle given to ResourceLocatorTool so that each run can swap the bytes; the
// object is registered once and serves all inputs.
BytesLocator* locator = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    locator = new BytesLocator();
    eng::ResourceLocatorTool::addLocator(1, eng::Handle<eng::ResourceLocator>(locator));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!locator) LLVMFuzzerInitialize(nullptr, nullptr);
    // Must precede the font and the provider below, since both take their description from these
    // bytes.
    locator->bytes.assign(reinterpret_cast<const char*>(data), size);
    try {
        eng::Handle<eng::BMFont> font(new eng::BMFont(eng::Handle<eng::ResourceSource>(new BytesSource(locator->bytes))));
        std::vector<int32_t> ids;
        font->getCharIds(ids);
        // Ids come from the font itself, and the cap bounds the work: of 1000 characters only the
        // first 64 are tried.
        for (size_t i = 0; i < ids.size() && i < 64; ++i) font->getKerning(ids[i], font->getChar(ids[i])->id);

        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        // The provider gets a name, not the font above; looked up through the locator, it leads to
        // the same input.
        provider->addFont(eng::FontStyle("f", 16, false, false), "f");
        eng::TextFactory factory(provider);
        int32_t w = 0, h = 0;
        // Mixes markup, a tab, an empty line and a byte outside ASCII; the space after \x80 also
        // ends the hex escape.
        factory.measureText("[size=7]Ab\tc[/size]\n\ny?\x80 z", true, eng::FontStyle("f", 16, false, false), w, h);
        eng::Handle<eng::RenderedText> rendered;
        // Asks for 24 where only 16 was added, so the style has no exact match.
        factory.renderText("wrap me [b]please[/b] now\nok", true, eng::FontStyle("f", 24, false, false), rendered, 40,
                           false);

        // Built from the font directly, without the provider, then given a longer text: 7
        // characters on two lines become 34 on three.
        eng::Handle<eng::BMText> text(new eng::BMText("t", "Ab\tc\nxy", font, 4, 2, true));
        text->setText("a longer text\twith a tab\nand\nlines");
    } catch (const eng::NullHandleException&) {
        // A description without "info" or "common".
    }
    return 0;
}
