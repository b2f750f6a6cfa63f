// Fixtures of the text tests: fonts served from memory under the font
// resource type, ".fnt" descriptions built in code, and UI fonts made
// directly for layout tests.
#ifndef THQ_TESTS_ENG_TEXT_TEXTFIXTURES_H
#define THQ_TESTS_ENG_TEXT_TEXTFIXTURES_H

#include <eng/FontProvider>
#include <eng/InputStream>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace textfixtures {

// File name to contents. The map is held through a shared pointer, so files added later are
// visible to sources and locators that already exist.
typedef std::map<std::string, std::string> Files;

// Reads a copy of some bytes; returns 0 at the end.
class BytesStream : public eng::InputStream {
public:
    // Copies the bytes, so later changes to the folder do not affect an open stream.
    explicit BytesStream(const std::string& bytes) : m_bytes(bytes), m_position(0) {}
    int32_t read(void* destination, int32_t count) override {
        // A negative count reads nothing, and a large one is cut to what is left: with 10 bytes,
        // position 8 and count 4, n is 2. The position never passes the end, so the unsigned
        // subtraction cannot wrap.
        const size_t n = std::min(static_cast<size_t>(count < 0 ? 0 : count), m_bytes.size() - m_position);
        if (n) std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    // The total length, not what remains to be read.
    int32_t size() override { return static_cast<int32_t>(m_bytes.size()); }

private:
    std::string m_bytes;
    size_t m_position;
};

// A file of a shared in-memory folder; relative sources resolve in it.
class MemorySource : public eng::ResourceSource {
public:
    // The name is not checked here. If it is absent, the failure comes when the contents are read.
    MemorySource(const std::shared_ptr<Files>& files, const std::string& name) : m_files(files), m_name(name) {}

    std::string getName() const override { return m_name; }
    // The extension after the last dot, without the dot: "f.fnt" gives "fnt". A name without a dot
    // gives an empty type.
    std::string getType() const override {
        const size_t dot = m_name.rfind('.');
        return dot == std::string::npos ? std::string() : m_name.substr(dot + 1);
    }
    // Names are looked up as they stand, with no path joined on. This is how a font's page images
    // are found beside its .fnt, and a null handle reports a missing one.
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string& name) const override {
        if (!m_files->count(name)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new MemorySource(m_files, name));
    }
    eng::Handle<eng::InputStream> openStream() const override {
        return eng::Handle<eng::InputStream>(new BytesStream(text()));
    }
    eng::ByteBufferHandle readAll(bool terminate) const override {
        const std::string& t = text();
        // One extra byte is reserved when a terminator is wanted, so its index equals the text's
        // length.
        eng::ByteBufferHandle b(new eng::ByteBuffer(t.size() + (terminate ? 1 : 0)));
        if (!t.empty()) std::memcpy(b->data(), t.data(), t.size());
        if (terminate) (*b)[t.size()] = 0;
        return b;
    }
    int32_t getKind() const override { return 99; }
    // The folder is compared by identity, not contents: the same name in two folders makes two
    // different sources.
    bool equals(const eng::ResourceSource& other) const override {
        const MemorySource* o = dynamic_cast<const MemorySource*>(&other);
        return o && o->m_files == m_files && o->m_name == m_name;
    }
    bool lessThan(const eng::ResourceSource& other) const override {
        const MemorySource* o = dynamic_cast<const MemorySource*>(&other);
        // A source of another class is ordered by kind, since it has no name in this folder to
        // compare.
        if (!o) return getKind() < other.getKind();
        return m_name < o->m_name;
    }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << m_name; }

private:
    // Throws std::out_of_range for a name the folder lacks. The reference points into the map and
    // is valid only while that entry stays.
    const std::string& text() const { return m_files->at(m_name); }

    std::shared_ptr<Files> m_files;
    std::string m_name;
};

class MemoryLocator : public eng::ResourceLocator {
public:
    explicit MemoryLocator(const std::shared_ptr<Files>& files) : m_files(files) {}
    // Consults the map on each call, so files added after registration are found. A null handle
    // means this folder does not have the name.
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        if (!m_files->count(name)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new MemorySource(m_files, name));
    }

private:
    std::shared_ptr<Files> m_files;
};

// Registers an in-memory folder for the font resource type while it lives.
class ScopedFontFolder {
public:
    // Relies on the declaration order of the members: files is initialized first and then shared
    // with the locator.
    ScopedFontFolder() : files(new Files()), m_locator(new MemoryLocator(files)) {
        eng::ResourceLocatorTool::addLocator(1, m_locator);
    }
    // Removes the same handle that was added. Without this, the shared locator list would keep
    // serving these files to later tests.
    ~ScopedFontFolder() { eng::ResourceLocatorTool::removeLocator(1, m_locator); }

    // Makes a source directly, bypassing the registered locators, and does not check that the file
    // exists.
    eng::Handle<eng::ResourceSource> source(const std::string& name) {
        return eng::Handle<eng::ResourceSource>(new MemorySource(files, name));
    }

    std::shared_ptr<Files> files;

private:
    eng::Handle<eng::ResourceLocator> m_locator;
};

// Filled by position in braces, so the order of the fields matters to each table in the tests.
struct CharSpec {
    int id, x, y, width, height, xoffset, yoffset, xadvance;
};

// A ".fnt" description: info (unless infoAttributes is null), common, the
// pages, chars and kernings given.
inline std::string fntXml(const std::vector<CharSpec>& chars, const std::vector<std::string>& pages,
                          const std::vector<std::vector<int> >& kernings = {},
                          const char* infoAttributes = "face=\"Arial\" size=\"-32\" bold=\"1\" italic=\"0\"",
                          const char* commonAttributes = "lineHeight=\"20\" base=\"16\" scaleW=\"64\" scaleH=\"32\"") {
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<font>\n";
    // A null string drops the element altogether, while an empty one would still write an info
    // element without attributes.
    if (infoAttributes) s << "  <info " << infoAttributes << "/>\n";
    if (commonAttributes) s << "  <common " << commonAttributes << " pages=\"" << pages.size() << "\"/>\n";
    s << "  <pages>\n";
    // Page ids follow the list's order from 0. The files named need not exist, which lets a test
    // describe a missing page.
    for (size_t i = 0; i < pages.size(); ++i) s << "    <page id=\"" << i << "\" file=\"" << pages[i] << "\"/>\n";
    s << "  </pages>\n  <chars count=\"" << chars.size() << "\">\n";
    // Entries are written in the given order, duplicates included, so tests can check which one
    // the reader keeps. Each glyph is assigned to page 0, however many pages are listed.
    for (const CharSpec& c : chars) {
        s << "    <char id=\"" << c.id << "\" x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << c.width
          << "\" height=\"" << c.height << "\" xoffset=\"" << c.xoffset << "\" yoffset=\"" << c.yoffset
          << "\" xadvance=\"" << c.xadvance << "\" page=\"0\" chnl=\"15\"/>\n";
    }
    s << "  </chars>\n";
    if (!kernings.empty()) {
        s << "  <kernings count=\"" << kernings.size() << "\">\n";
        // Each entry needs at least three values: first id, second id, amount.
        for (const std::vector<int>& k : kernings)
            s << "    <kerning first=\"" << k[0] << "\" second=\"" << k[1] << "\" amount=\"" << k[2] << "\"/>\n";
        s << "  </kernings>\n";
    }
    s << "</font>\n";
    return s.str();
}

// A UI font whose glyphs are given directly: (character, width, advance),
// x offset 0, y offset 0, height = lineHeight.
inline eng::Handle<eng::UIFont> uiFont(int lineHeight, const std::vector<std::vector<int> >& glyphs,
                                       const eng::Handle<eng::TextureKey>& texture = eng::Handle<eng::TextureKey>()) {
    eng::UIFont::GlyphMap map;
    for (const std::vector<int>& g : glyphs) {
        eng::UIFont::Glyph glyph;
        glyph.width = g[1];
        glyph.xadvance = g[2];
        glyph.height = lineHeight;
        // A fourth and a fifth value set the offsets when given. {'a', 10, 10} is a glyph 10 wide
        // that advances by 10 and keeps the default offsets.
        if (g.size() > 3) glyph.xoffset = g[3];
        if (g.size() > 4) glyph.yoffset = g[4];
        // Keys are single signed characters, so a code of 200 is stored as -56. A repeated
        // character replaces the earlier glyph.
        map[static_cast<signed char>(g[0])] = glyph;
    }
    return eng::Handle<eng::UIFont>(new eng::UIFont(texture, map, lineHeight, lineHeight));
}

// Serves UI fonts by exact (name, size), at `servedScale` (1 unless a test draws a font smaller or
// larger than its render); records the requests.
class FixedProvider : public eng::FontProvider {
public:
    // Adding the same name and size again replaces the font.
    void add(const std::string& name, int size, const eng::Handle<eng::UIFont>& font) { fonts[{name, size}] = font; }

    eng::Handle<eng::UIFont> getUIFont(const eng::FontStyle& style, float& scale) override {
        // Recorded before the lookup, so requests that find no font are listed too.
        requests.push_back(style);
        // Written even when the result is null.
        scale = servedScale;
        auto it = fonts.find({style.name, style.size});
        return it == fonts.end() ? eng::Handle<eng::UIFont>() : it->second;
    }
    // Offers no nearest match, so a test has to register the exact name and size it asks for.
    bool findClosestStyle(const eng::FontStyle&, eng::FontStyle&, float&) override { return false; }
    eng::Handle<eng::BMFont> getFont(const eng::FontStyle&) override { return eng::Handle<eng::BMFont>(); }

    std::map<std::pair<std::string, int>, eng::Handle<eng::UIFont> > fonts;
    std::vector<eng::FontStyle> requests;
    float servedScale = 1.0f;
};

} // namespace textfixtures

#endif
