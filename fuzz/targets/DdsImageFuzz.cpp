// The DDS reader over arbitrary bytes, as texture files reach it. Besides memory faults, a
// finding is an image whose levels do not have the sizes their block format and sides give, more
// bytes than the file holds, or an exception other than the reader's documented one for block
// formats it does not read. The first byte chooses the flip; the rest is the file.
#include "FuzzSupport.h"
#include "ImageInput.h"

#include <eng/ImageUtils>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::readImageInput(data, size, [size](const eng::Handle<eng::InputStream>& stream, bool flip) {
        eng::Handle<eng::MipMapImage> image = eng::ImageUtils::readDDS(stream, flip);
        if (!image) return;
        const size_t block = image->getDataFormat() == eng::ImageDataFormat::DXT1 ? 8 : 16;
        size_t w = static_cast<size_t>(image->getWidth());
        size_t h = static_cast<size_t>(image->getHeight());
        size_t total = 0;
        for (int32_t level = 0; level < image->getLevelCount(); ++level) {
            if (image->getDataSize(level) != (w + 3) / 4 * ((h + 3) / 4) * block || !image->getData(level))
                fuzzsupport::fail("DDS level size does not match its sides");
            total += image->getDataSize(level);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        if (total + 128 > size - 1) fuzzsupport::fail("DDS levels hold more bytes than the file");
    });
    return 0;
}
