// The PNG reader over arbitrary bytes, as texture files and the level server's images reach it.
// Besides memory faults, a finding is an image whose stored bytes do not match its size and
// layout, or an exception other than the reader's documented "Unsupported png file format".
// The first byte chooses the flip; the rest is the file.
#include "FuzzSupport.h"
#include "ImageInput.h"

#include <eng/ImageUtils>

namespace {

size_t bytesPerPixel(eng::ImageDataFormat format, eng::ImageDataType type) {
    const size_t channels = format == eng::ImageDataFormat::RGB    ? 3
                            : format == eng::ImageDataFormat::RGBA ? 4
                            : format == eng::ImageDataFormat::LuminanceAlpha ? 2
                                                                            : 1;
    return channels * (type == eng::ImageDataType::UnsignedShort ? 2 : 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::readImageInput(data, size, [](const eng::Handle<eng::InputStream>& stream, bool flip) {
        eng::Handle<eng::RawImage> image = eng::ImageUtils::readPNG(stream, flip);
        if (!image) return;
        const size_t expected = static_cast<size_t>(image->getWidth()) * image->getHeight() *
                                bytesPerPixel(image->getDataFormat(), image->getDataType());
        if (image->getWidth() < 1 || image->getHeight() < 1 || image->getWidth() > eng::ImageUtils::MAX_SIDE ||
            image->getHeight() > eng::ImageUtils::MAX_SIDE || image->getDataSize(0) != expected || !image->getData(0))
            fuzzsupport::fail("PNG image size does not match its layout");
        // Every stored byte was written: reading them must be defined.
        const unsigned char* bytes = image->getData(0);
        unsigned sum = 0;
        for (size_t i = 0; i < image->getDataSize(0); ++i) sum += bytes[i];
        (void)sum;
    });
    return 0;
}
