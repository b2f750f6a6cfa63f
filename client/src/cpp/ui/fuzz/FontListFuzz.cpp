// Font lists ("fonts.xml") through the font library's reader into a bitmap-font provider, then the
// closest-style look-up for a style taken from the input's first bytes. Besides memory faults, a
// finding is an exception out of the reader; a registered size outside 0..4096; a file name that is
// not a safe resource name; an entry count beyond the text's elements; a closest style missing
// although fonts are registered.
#include "FuzzSupport.h"

#include "ui/FontLibrary.h"

#include <eng/File>
#include <eng/FontProvider>
#include <eng/TextTypes>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::BMFontProvider provider;
    // The reader reads up to the terminating zero, as it does a file's bytes.
    GameClient::FontLibrary::readFontList(text.c_str(), provider);

    const std::size_t elements = static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
    if (provider.getEntries().size() > elements) fuzzsupport::fail("more fonts than elements");
    for (const eng::BMFontProvider::FontEntry& entry : provider.getEntries()) {
        if (entry.size < 0 || entry.size > 4096) fuzzsupport::fail("a font size out of range");
        if (!eng::isSafeRelativePath(entry.file)) fuzzsupport::fail("a font file that is not a resource name");
    }
    const std::string family = text.substr(0, std::min<std::size_t>(text.size(), 8));
    const int32_t sizes[] = {0, 15, 4096};
    for (int32_t requested : sizes) {
        eng::FontStyle closest;
        float scale = 0.0f;
        const bool found = provider.findClosestStyle(eng::FontStyle(family, requested, size & 1, size & 2), closest, scale);
        if (found != !provider.getEntries().empty()) fuzzsupport::fail("closest style missing among registered fonts");
    }
    return 0;
}
