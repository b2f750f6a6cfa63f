/*
 * Reads an XML bitmap font description into info, common, page, character and kerning records, and
 * answers glyph and kerning lookups from them. The constructor parses the text first, then
 * registers the first page's image as the texture, and last derives the style name and the largest
 * advance from the parsed records. The attribute readers write into fields that already hold their
 * defaults, so an absent number, flag or string keeps its default. Text meshes and the font
 * provider then work from the lookups.
 */
#include <eng/BMFont>

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceSource>
#include <eng/SceneHints>
#include <eng/Spatial>
#include <eng/Texture>
#include <eng/TextureManager>
#include <eng/XmlText>

#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <cstring>

namespace eng {

static Logger bmFontLogger("com.corvane.eng.BMFont", __FILE__);

namespace {

// The "%d" scan conversion without its undefined overflow: leading blanks,
// an optional sign, then digits; values beyond 32 bits saturate. False when
// no digit follows.
bool scanInt(const char* text, int32_t& out) {
    // One sign at most is taken, so "+-5" fails. On failure out is left untouched, which readInt()
    // relies on to keep a default.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Digits are still consumed once the value has passed 2147483648, but no longer added, so
        // the 64-bit value cannot overflow. "99999999999" stops growing at 9999999999 and is
        // clamped to 2147483647 below. The extra 1 in the limit lets "-2147483648" come through
        // exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

void readInt(const TiXmlElement& element, const char* name, int32_t& field) {
    const char* value = element.Attribute(name);
    if (value) scanInt(value, field);
}

bool startsWithNoCase(const char* text, const char* prefix) {
    // The prefix must be lower case, since just the text is lowered. A text shorter than the
    // prefix fails at its terminating zero, so nothing past its end is read.
    for (; *prefix; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

// TinyXML's boolean query ("true", "yes", "1" or "false", "no", "0" at the
// start, in any case), read here because the library's own asserts on an
// empty value and would end the process.
void readBool(const TiXmlElement& element, const char* name, bool& field) {
    // A value that matches none of the six words, an empty one included, leaves the field as it
    // was.
    const char* value = element.Attribute(name);
    if (!value) return;
    if (startsWithNoCase(value, "true") || startsWithNoCase(value, "yes") || startsWithNoCase(value, "1"))
        field = true;
    else if (startsWithNoCase(value, "false") || startsWithNoCase(value, "no") || startsWithNoCase(value, "0"))
        field = false;
}

void readString(const TiXmlElement& element, const char* name, std::string& field) {
    const char* value = element.Attribute(name);
    if (value) field = value;
}

// "2,,3" gives 2, 3: empty items are skipped, an item without leading digits
// counts 0; a missing or empty list is the single value 0.
void readList(const TiXmlElement& element, const char* name, std::vector<int32_t>& field) {
    field.clear();
    const char* value = element.Attribute(name);
    if (value) {
        const std::string text(value);
        size_t begin = 0;
        // Equality is allowed because a trailing comma leaves begin at the end of the text. For
        // "1," the second pass finds an empty item, skips it and moves begin to 3, which ends the
        // loop.
        while (begin <= text.size()) {
            size_t end = text.find(',', begin);
            if (end == std::string::npos) end = text.size();
            if (end > begin) {
                int32_t item = 0;
                if (!scanInt(text.substr(begin, end - begin).c_str(), item)) item = 0;
                field.push_back(item);
            }
            begin = end + 1;
        }
    }
    if (field.empty()) field.push_back(0);
}

// Unlike the other fields, padding and spacing are cleared before they are read, and each ends
// with at least one element.
Handle<BMFontInfo> readInfo(const TiXmlElement& e) {
    Handle<BMFontInfo> info(new BMFontInfo());
    readString(e, "face", info->face);
    readInt(e, "size", info->size);
    readBool(e, "bold", info->bold);
    readBool(e, "italic", info->italic);
    readString(e, "charset", info->charset);
    readBool(e, "unicode", info->unicode);
    readInt(e, "stretchH", info->stretchH);
    readBool(e, "smooth", info->smooth);
    readBool(e, "aa", info->aa);
    readList(e, "padding", info->padding);
    readList(e, "spacing", info->spacing);
    readInt(e, "outline", info->outline);
    return info;
}

Handle<BMFontCommon> readCommon(const TiXmlElement& e) {
    Handle<BMFontCommon> common(new BMFontCommon());
    readInt(e, "lineHeight", common->lineHeight);
    readInt(e, "base", common->base);
    readInt(e, "scaleW", common->scaleW);
    readInt(e, "scaleH", common->scaleH);
    readInt(e, "pages", common->pages);
    readBool(e, "packed", common->packed);
    readInt(e, "alphaChnl", common->alphaChnl);
    readInt(e, "redChnl", common->redChnl);
    readInt(e, "greenChnl", common->greenChnl);
    readInt(e, "blueChnl", common->blueChnl);
    return common;
}

Handle<BMFontChar> readChar(const TiXmlElement& e) {
    Handle<BMFontChar> c(new BMFontChar());
    readInt(e, "id", c->id);
    readInt(e, "x", c->x);
    readInt(e, "y", c->y);
    readInt(e, "width", c->width);
    readInt(e, "height", c->height);
    readInt(e, "xoffset", c->xoffset);
    readInt(e, "yoffset", c->yoffset);
    readInt(e, "xadvance", c->xadvance);
    readInt(e, "page", c->page);
    readInt(e, "chnl", c->chnl);
    return c;
}

bool named(const TiXmlElement& e, const char* name) { return std::strcmp(e.Value(), name) == 0; }

} // namespace

BMFont::BMFont(const Handle<ResourceSource>& source) : m_maxAdvance(0) {
    // The handle keeps the bytes alive while they are parsed. They are passed on without a length,
    // so the text has to carry its own end.
    ByteBufferHandle bytes = source->readAll(true);
    read(reinterpret_cast<const char*>(bytes->data()));
    if (!m_pages.empty()) loadFirstPage(*source);

    // A description without "info" is not a font.
    const BMFontInfo& info = *m_info;
    // A face "Demo" of size 32, bold and not italic, becomes "Demo-32-bold-regular".
    m_styleName = formatString("%s-%d", info.face, info.size);
    m_styleName += info.bold ? "-bold" : "-medium";
    m_styleName += info.italic ? "-italic" : "-regular";
    // The maximum starts at 0, so a font with no positive advance keeps 0. BMText::nextTabStop()
    // multiplies this value by the tab size and treats 0 as having no tab stops.
    for (CharMap::const_iterator it = m_chars.begin(); it != m_chars.end(); ++it) {
        if (it->second->xadvance > m_maxAdvance) m_maxAdvance = it->second->xadvance;
    }
}

void BMFont::read(const char* text) {
    TiXmlDocument document;
    document.Parse(xmlParserText(text).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // A parse error is logged and does not stop the walk: whatever elements the document holds are
    // still read.
    if (document.Error()) ENG_LOG_ERROR(bmFontLogger, "Error parsing font XML");

    const TiXmlElement* root = document.FirstChildElement();
    if (!root) return;
    // Sections are taken in file order and unknown ones are skipped. A repeated "info" or "common"
    // replaces the earlier record, while pages, characters and kernings add to those already read.
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (named(*e, "info")) {
            m_info = readInfo(*e);
        } else if (named(*e, "common")) {
            m_common = readCommon(*e);
        } else if (named(*e, "pages")) {
            for (const TiXmlElement* p = e->FirstChildElement("page"); p; p = p->NextSiblingElement("page")) {
                Handle<BMFontPage> page(new BMFontPage());
                readInt(*p, "id", page->id);
                readString(*p, "file", page->file);
                m_pages.push_back(page);
            }
        } else if (named(*e, "chars")) {
            int32_t count = 0; // read as the file states it, and not trusted
            readInt(*e, "count", count);
            for (const TiXmlElement* c = e->FirstChildElement("char"); c; c = c->NextSiblingElement("char")) {
                Handle<BMFontChar> ch = readChar(*c);
                // A repeated id replaces the earlier character.
                m_chars[ch->id] = ch;
            }
        } else if (named(*e, "kernings")) {
            int32_t count = 0;
            readInt(*e, "count", count);
            for (const TiXmlElement* k = e->FirstChildElement("kerning"); k;
                 k = k->NextSiblingElement("kerning")) {
                int32_t first = 0, second = 0, amount = 0;
                readInt(*k, "first", first);
                readInt(*k, "second", second);
                readInt(*k, "amount", amount);
                // Indexing creates the row for a new first character. When a pair is repeated, its
                // last amount wins.
                m_kernings[first][second] = amount;
            }
        }
    }
}

void BMFont::loadFirstPage(const ResourceSource& source) {
    // Only the first page is ever drawn; the others stay in the list. The key
    // stays pending until it is first bound on the GL thread, so fonts can be
    // read (and laid out) before a context exists. A page that cannot be
    // found or read leaves the font without texture (logged by the cache).
    const std::string& file = m_pages.front()->file;
    m_texture = TextureManager::add(file, source.getRelativeSource(file), false);
}

// Falls back from the requested id to '?', then to the first character in the map. The handle is
// empty just when the font has no characters, so callers that dereference it need a font with at
// least one.
Handle<BMFontChar> BMFont::getChar(int32_t id) const {
    CharMap::const_iterator it = m_chars.find(id);
    if (it != m_chars.end()) return it->second;
    it = m_chars.find('?');
    if (it != m_chars.end()) return it->second;
    if (!m_chars.empty()) return m_chars.begin()->second;
    return Handle<BMFontChar>();
}

// Uses find() and not indexing, so that a lookup adds no rows to the map. A pair without an entry
// has kerning 0.
int32_t BMFont::getKerning(int32_t first, int32_t second) const {
    KerningMap::const_iterator row = m_kernings.find(first);
    if (row == m_kernings.end()) return 0;
    std::map<int32_t, int32_t>::const_iterator it = row->second.find(second);
    return it == row->second.end() ? 0 : it->second;
}

// The ids come in map order. BMFontProvider::load() depends on that order when several ids share a
// low byte.
void BMFont::getCharIds(std::vector<int32_t>& ids) const {
    ids.clear();
    ids.reserve(m_chars.size());
    for (CharMap::const_iterator it = m_chars.begin(); it != m_chars.end(); ++it) ids.push_back(it->first);
}

void BMFont::applyRenderStates(Spatial& spatial, bool blend) {
    // A reference to the member, so that the setter made on first use is kept by the font and
    // found again by later calls with the same blend mode.
    Handle<RenderStateSetter>& state = blend ? m_blendedState : m_opaqueState;
    if (!state) state = new RenderStateSetter(blend);
    spatial.getSceneHints()->renderBucketType = blend ? RenderBucketType::Transparent : RenderBucketType::Opaque;
}

} // namespace eng
