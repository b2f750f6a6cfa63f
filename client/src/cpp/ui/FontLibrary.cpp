#include "ui/FontLibrary.h"

#include <eng/BMFont>
#include <eng/File>
#include <eng/FontProvider>
#include <eng/Logger>
#include <eng/RenderedText>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/TextTypes>
#include <eng/XmlText>

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>

namespace GameClient {

namespace {

eng::Logger fontLibraryLogger("com.corvane.client.ui.FontLibrary", __FILE__);

// Sizes beyond this are no font anyone renders; refusing them keeps the closest-match score (which
// subtracts the size difference) far from overflow.
const long FONT_LIBRARY_MAX_SIZE = 4096;

// Exactly "true" or "1"; "TRUE", "yes" and an absent attribute are false.
bool fontListFlag(const char* text) {
    if (!text) return false;
    const std::string value(text);
    return value == "true" || value == "1";
}

// The leading decimal digits after an optional sign, as atoi reads them; false when the number
// lies outside 0..FONT_LIBRARY_MAX_SIZE (a huge run of digits included).
bool fontListSize(const char* text, int32_t& size) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < 0 || value > FONT_LIBRARY_MAX_SIZE) return false;
    size = static_cast<int32_t>(value);
    return true;
}

bool sameFontStyle(const eng::FontStyle& a, const eng::FontStyle& b) {
    return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic;
}

} // namespace

FontLibrary::FontLibrary() : provider(new eng::BMFontProvider()) {
    eng::TextFactory::releaseSharedInstance();
    eng::TextFactory::sharedInstance = new eng::TextFactory(eng::Handle<eng::FontProvider>(provider.get()));

    // The client's Font resource location: the font files' own kind, the name as it stands.
    const eng::Handle<eng::ResourceSource> source =
        eng::ResourceLocatorTool::locate(eng::BMFontProvider::FONT_RESOURCE_TYPE, "fonts.xml");
    if (!source) {
        ENG_LOG_ERROR(fontLibraryLogger, "`fonts.xml' cannot be located: no fonts loaded");
        return;
    }
    eng::ByteBufferHandle bytes;
    try {
        bytes = source->readAll(true);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(fontLibraryLogger, "`fonts.xml' cannot be read: no fonts loaded\n%s", e.what());
        return;
    }
    readFontList(reinterpret_cast<const char*>(bytes->data()), *provider);
}

FontLibrary::FontLibrary(WithoutFontList) : provider(new eng::BMFontProvider()) {}

void FontLibrary::readFontList(const char* text, eng::BMFontProvider& provider) {
    TiXmlDocument document;
    const std::string parserText = eng::xmlParserText(text);
    document.Parse(parserText.c_str());
    // What parsed before the fault still counts.
    if (document.Error()) ENG_LOG_ERROR(fontLibraryLogger, "Error parsing font XML");
    const TiXmlElement* root = document.FirstChildElement();
    if (!root) return;
    for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (element->ValueStr() != "font") continue;
        const char* name = element->Attribute("name");
        const char* file = element->Attribute("file");
        const char* size = element->Attribute("size");
        if (!name || !file || !size) {
            ENG_LOG_WARN(fontLibraryLogger, "missing required attribute name, file or size");
            continue;
        }
        eng::FontStyle style(name, 0, fontListFlag(element->Attribute("bold")),
                             fontListFlag(element->Attribute("italic")));
        if (!fontListSize(size, style.size)) {
            ENG_LOG_WARN(fontLibraryLogger, "font size \"%s\" of %s is outside 0..%d: skipped", size, name,
                         static_cast<int>(FONT_LIBRARY_MAX_SIZE));
            continue;
        }
        // The file is a resource name found through the font locators, never a path of its own.
        if (!eng::isSafeRelativePath(file)) {
            ENG_LOG_WARN(fontLibraryLogger, "font file \"%s\" of %s is not a resource name: skipped", file, name);
            continue;
        }
        provider.addFont(style, file);
    }
}

eng::Handle<eng::BMFont> FontLibrary::getFont(const eng::FontStyle& style) {
    const eng::Handle<eng::BMFont> exact = provider->getFont(style);
    if (exact) return exact;
    eng::FontStyle closest;
    float scale = 1.0f;
    if (!provider->findClosestStyle(style, closest, scale)) return eng::Handle<eng::BMFont>();
    // Said once per style asked for: scene texts and name tags ask again for every text and every
    // being, and the same news each time would bury the log.
    if (!sameFontStyle(style, closest) &&
        warnedStyles.insert(std::make_tuple(style.name, style.size, style.bold, style.italic)).second) {
        ENG_LOG_WARN(fontLibraryLogger, "No exact font match for %s/%d, closest match found was %s/%d", style.name,
                     style.size, closest.name, closest.size);
    }
    return provider->getFont(closest);
}

} // namespace GameClient
