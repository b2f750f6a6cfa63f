// UI texture atlas descriptions ("<atlas>.<n>.xml") through parseDescription, as read and with an
// image extension put in place of the page's own. Besides memory faults, a finding is an
// exception other than eng::IOException; a sprite that does not carry the description's set and
// page image; more sprites than the text has elements; a page image without the extension asked
// for.
//
// Then the whole loader: the input, cut at NUL bytes, is served as the description files
// "fuzz.atlas.0.xml" onwards (at most eleven, so the ten-file limit is crossed), through a locator
// of its own, with a renderer on which only the page "fuzz.page.png" loads. A finding is a file
// asked for past the first missing number or past number 9, and a sprite that the load registered
// anew on a page other than the one that loads, or under another set.
#include "FuzzSupport.h"

#include "ui/TextureAtlas.h"

#include <Gwen/Renderer.h>
#include <Gwen/Structures.h>

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace textureatlasfuzz {

void checkDescription(const std::string& text, const std::string& extension) {
    TextureAtlas::Description description;
    try {
        description = TextureAtlas::parseDescription(text.c_str(), 4, "fuzz.atlas", extension);
    } catch (const eng::IOException&) {
        return;
    }
    const std::size_t elements = static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
    if (description.sprites.size() > elements) fuzzsupport::fail("more sprites than elements");
    if (!extension.empty()) {
        const std::string ending = "." + extension;
        const std::string& path = description.imagePath;
        if (path.size() < ending.size() || path.compare(path.size() - ending.size(), ending.size(), ending) != 0)
            fuzzsupport::fail("page image without the extension asked for: " + path);
    }
    for (const auto& sprite : description.sprites)
        if (sprite.second.set != 4 || sprite.second.imagePath != description.imagePath)
            fuzzsupport::fail("a sprite off its description's set or page: " + sprite.first);
}

const char* const LOADING_PAGE = "fuzz.page.png";
const int FUZZ_SET = 2;

// Only the one page loads, as 256 x 128.
class PageRenderer : public Gwen::Renderer::Base {
public:
    void LoadTexture(Gwen::Texture* texture) override {
        texture->failed = texture->name != LOADING_PAGE;
        if (!texture->failed) {
            texture->width = 256;
            texture->height = 128;
        }
    }
};

// The input's parts as "fuzz.atlas.<n>.xml"; records every name asked for.
class PartLocator : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        asked.push_back(name);
        for (std::size_t n = 0; n < parts.size(); ++n)
            if (name == eng::formatString("fuzz.atlas.%d.xml", static_cast<int>(n)))
                return new eng::StringResourceSource(parts[n].c_str());
        return eng::Handle<eng::ResourceSource>();
    }
    std::vector<std::string> parts;
    std::vector<std::string> asked;
};

void checkLoad(const std::string& input) {
    static PageRenderer renderer;
    eng::Handle<PartLocator> locator(new PartLocator());
    std::size_t start = 0;
    while (locator->parts.size() < 11) {
        const std::size_t end = input.find('\0', start);
        locator->parts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The sprites the parts name that are not registered yet.
    std::vector<std::string> fresh;
    for (const std::string& part : locator->parts) {
        try {
            for (const auto& sprite : TextureAtlas::parseDescription(part.c_str(), FUZZ_SET, "fuzz.atlas", "").sprites)
                if (!TextureAtlas::findInfo(sprite.first)) fresh.push_back(sprite.first);
        } catch (const eng::IOException&) {
        }
    }
    eng::ResourceLocatorTool::addLocator(0, locator);
    TextureAtlas::load(&renderer, FUZZ_SET, "fuzz.atlas", "");
    eng::ResourceLocatorTool::removeLocator(0, locator);

    const std::size_t expected = std::min<std::size_t>(locator->parts.size() + 1, 10);
    if (locator->asked.size() != expected) fuzzsupport::fail("description files asked for past the first gap or 9");
    for (const std::string& name : fresh) {
        const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(name);
        if (info && (info->imagePath != LOADING_PAGE || info->set != FUZZ_SET))
            fuzzsupport::fail("a sprite registered on a page that did not load: " + name);
    }
}

} // namespace textureatlasfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The reader reads up to the terminating zero, as it does a file's bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    textureatlasfuzz::checkDescription(text, "");
    textureatlasfuzz::checkDescription(text, "dds");
    textureatlasfuzz::checkLoad(text);
    return 0;
}
