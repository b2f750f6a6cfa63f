// UI texture atlas descriptions ("<atlas>.<n>.xml") through parseDescription, as read and with an
// image extension put in place of the page's own. Besides memory faults, a finding is an
// exception other than eng::IOException; a sprite that does not carry the description's set and
// page image; more sprites than the text has elements; a page image without the extension asked
// for.
#include "FuzzSupport.h"

#include "ui/TextureAtlas.h"

#include <eng/Exception>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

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

} // namespace textureatlasfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The reader reads up to the terminating zero, as it does a file's bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    textureatlasfuzz::checkDescription(text, "");
    textureatlasfuzz::checkDescription(text, "dds");
    return 0;
}
