/*
 * Keeps a list of installed font styles and finds the one that equals or comes closest to a
 * requested style. Adding a font just records its style and file; the file is read when a lookup
 * first needs the font, and the result stays in the list entry for later calls. Loading also
 * converts the font into a UIFont, a smaller table of glyphs and kernings keyed by a single signed
 * byte.
 */
#include <eng/FontProvider>

#include <eng/BMFont>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/Texture>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace eng {

static Logger fontProviderLogger("com.corvane.eng.BMFontProvider", __FILE__);

UIFont::UIFont(const Handle<TextureKey>& texture, const GlyphMap& glyphs, int32_t lineHeight, int32_t size)
    : glyphs(glyphs), texture(texture), lineHeight(lineHeight), size(size) {}

// The pointer leads into the glyph map and must not outlive this font. A missing glyph gives null,
// with no substitute as in BMFont::getChar().
const UIFont::Glyph* UIFont::findGlyph(signed char c) const {
    GlyphMap::const_iterator it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

int32_t UIFont::getKerning(signed char first, signed char second) const {
    KerningMap::const_iterator row = kernings.find(first);
    if (row == kernings.end()) return 0;
    std::map<signed char, int32_t>::const_iterator it = row->second.find(second);
    return it == row->second.end() ? 0 : it->second;
}

// The file is given without its extension, which load() appends. Nothing is opened here, so a
// wrong name first shows when the font is requested.
void BMFontProvider::addFont(const FontStyle& style, const std::string& file) {
    FontEntry entry;
    entry.name = style.name;
    entry.size = style.size;
    entry.bold = style.bold;
    entry.italic = style.italic;
    entry.file = file;
    m_entries.push_back(entry);
}

namespace {

// Folds ASCII letters and compares other bytes as they are, independent of the locale. getFont()
// uses it, while bestMatch() compares names exactly.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

// Name 200, each flag +50 when equal and -25 when not, minus the size
// difference, minus 10 more when the font would have to grow. Only a
// strictly higher score replaces the best, so the first installed wins ties.
BMFontProvider::FontEntry* BMFontProvider::bestMatch(const FontStyle& style, float& scale) {
    FontEntry* best = nullptr;
    int bestScore = -1000000;
    // For a 20 bold request, the same face in 16 bold scores 200 + 50 + 50 - 4 - 10 = 286 and in
    // 24 bold 296. The larger one wins and scale becomes 20 / 24, about 0.83.
    for (std::list<FontEntry>::iterator it = m_entries.begin(); it != m_entries.end(); ++it) {
        int score = it->name == style.name ? 200 : 0;
        score += it->bold == style.bold ? 50 : -25;
        score += it->italic == style.italic ? 50 : -25;
        // Taken in 64 bits because sizes of opposite sign could overflow 32, and capped so that
        // the score fits an int.
        const long long difference = static_cast<long long>(style.size) - it->size;
        score -= static_cast<int>(std::min<long long>(std::llabs(difference), 1000000000LL));
        if (style.size > it->size) score -= 10;
        if (score > bestScore) {
            bestScore = score;
            best = &*it;
        }
    }
    if (!best) return nullptr;
    scale = static_cast<float>(style.size) / static_cast<float>(best->size);
    // An installed size of 0 would give an infinite scale: treated like a
    // requested size of 0.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    return best;
}

Handle<UIFont> BMFontProvider::getUIFont(const FontStyle& style, float& scale) {
    FontEntry* entry = bestMatch(style, scale);
    // The scale is already set when loading fails, so callers should test the handle first.
    if (!entry || !load(*entry)) return Handle<UIFont>();
    return entry->uiFont;
}

// Answers from the list alone and loads no font.
bool BMFontProvider::findClosestStyle(const FontStyle& style, FontStyle& closest, float& scale) {
    FontEntry* entry = bestMatch(style, scale);
    if (!entry) return false;
    closest = FontStyle(entry->name, entry->size, entry->bold, entry->italic);
    return true;
}

Handle<BMFont> BMFontProvider::getFont(const FontStyle& style) {
    for (std::list<FontEntry>::iterator it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (equalsIgnoreCase(it->name, style.name) && it->size == style.size && it->bold == style.bold &&
            it->italic == style.italic) {
            // The first entry that matches decides: if it cannot be loaded, later duplicates are
            // not tried.
            if (!load(*it)) return Handle<BMFont>();
            return it->font;
        }
    }
    return Handle<BMFont>();
}

// An entry is ready once it has its uiFont. A failure leaves the entry without a font, so the next
// request tries the file again.
bool BMFontProvider::load(FontEntry& entry) {
    if (entry.uiFont) return true;
    if (!entry.font) {
        Handle<ResourceSource> source = ResourceLocatorTool::locate(FONT_RESOURCE_TYPE, entry.file + ".fnt");
        if (!source) {
            ENG_LOG_ERROR(fontProviderLogger, "Font not found: %s", entry.file);
            return false;
        }
        try {
            entry.font = new BMFont(source);
        } catch (const IOException&) {
            // Only IOException counts as a failed load; other exceptions pass to the caller.
            ENG_LOG_ERROR(fontProviderLogger, "Unable to load font: %s", entry.file);
            return false;
        }
    }
    const BMFont& font = *entry.font;

    // Glyphs are keyed by the low byte of their id; the lowest id of a byte
    // keeps it.
    UIFont::GlyphMap glyphs;
    std::vector<int32_t> ids;
    font.getCharIds(ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        const BMFontChar& c = *font.getChar(ids[i]);
        UIFont::Glyph glyph;
        glyph.x = c.x;
        glyph.y = c.y;
        glyph.width = c.width;
        glyph.height = c.height;
        glyph.xadvance = c.xadvance;
        glyph.xoffset = c.xoffset;
        glyph.yoffset = c.yoffset;
        // insert() does not overwrite. Ids 65 and 321 share the low byte 65, and 65 comes first
        // and stays.
        glyphs.insert(std::make_pair(static_cast<signed char>(ids[i] & 0xff), glyph));
    }
    const int32_t size = font.getInfo()->size;
    Handle<UIFont> uiFont(new UIFont(font.getTexture(), glyphs, font.getCommon()->lineHeight,
                                     size < 0 ? (size == INT32_MIN ? INT32_MAX : -size) : size));
    const BMFont::KerningMap& kernings = font.getKernings();
    for (BMFont::KerningMap::const_iterator row = kernings.begin(); row != kernings.end(); ++row) {
        for (std::map<int32_t, int32_t>::const_iterator it = row->second.begin(); it != row->second.end(); ++it) {
            // Here assignment lets the last pair win when several fold onto the same two bytes,
            // the opposite of the glyphs above.
            uiFont->kernings[static_cast<signed char>(row->first & 0xff)][static_cast<signed char>(it->first & 0xff)] =
                it->second;
        }
    }
    // Set last, so that an exception during the conversion cannot leave a half-filled table marked
    // as ready.
    entry.uiFont = uiFont;
    return true;
}

} // namespace eng
