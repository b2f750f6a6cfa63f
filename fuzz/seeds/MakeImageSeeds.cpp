// Makes the seed inputs of the image fuzz targets at build time, with the project's own writers:
// the engine's screenshot writer and the tests' PNG and DDS builders.
//
//   thq_fuzz_image_seeds png-images <out>   one file per colour type and depth the reader takes
//   thq_fuzz_image_seeds dds-images <out>   DXT1, DXT3 and DXT5 files with and without mip levels
//
// Each seed starts with the byte that chooses the flip (seeds alternate it).
#include <eng/ImageUtils>

#include "eng/render/DdsFixtures.h"
#include "support/PngSupport.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

int written = 0;

void write(const std::string& out, const std::string& name, const Bytes& file) {
    std::ofstream stream(out + "/" + name, std::ios::binary);
    const char flip = static_cast<char>(written % 2);
    stream.write(&flip, 1);
    stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!stream) throw std::runtime_error("cannot write " + out + "/" + name);
    ++written;
}

// Pixel bytes that change along the row, so that filters and compression have work.
Bytes ramp(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 37);
    return bytes;
}

int pngImages(const std::string& out) {
    struct Kind {
        const char* name;
        int colourType;
        int bitDepth;
        int channels;
    };
    const Kind kinds[] = {{"grey1", PNG_COLOR_TYPE_GRAY, 1, 1},     {"grey2", PNG_COLOR_TYPE_GRAY, 2, 1},
                          {"grey8", PNG_COLOR_TYPE_GRAY, 8, 1},     {"grey16", PNG_COLOR_TYPE_GRAY, 16, 1},
                          {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},
                          {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2},
                          {"rgb16", PNG_COLOR_TYPE_RGB, 16, 3},     {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
                          {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 4}};
    const uint32_t width = 5;
    const uint32_t height = 3;
    for (const Kind& kind : kinds) {
        const size_t rowBytes = (static_cast<size_t>(width) * kind.channels * kind.bitDepth + 7) / 8;
        const Bytes pixels = ramp(rowBytes * height);
        write(out, std::string(kind.name) + ".png",
              testsupport::encodePng(width, height, kind.colourType, kind.bitDepth, pixels));
        write(out, std::string(kind.name) + "-interlaced.png",
              testsupport::encodePng(width, height, kind.colourType, kind.bitDepth, pixels, true));
    }
    write(out, "palette-trns.png", testsupport::palettePng(4, 2, 4, {0x01, 0x23, 0x32, 0x10},
                                                            {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {0, 128}));
    write(out, "palette.png", testsupport::palettePng(3, 1, 8, {2, 1, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}));

    // The screenshot writer's own output.
    const std::string shot = out + "/.screenshot.tmp";
    const Bytes rgb = ramp(6 * 4 * 3);
    if (!eng::ImageUtils::writePNG(shot, 6, 4, rgb.data())) throw std::runtime_error("writePNG failed");
    std::ifstream in(shot, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(shot.c_str());
    write(out, "screenshot.png", file);
    return written;
}

int ddsImages(const std::string& out) {
    for (const char* fourCC : {"DXT1", "DXT3", "DXT5"}) {
        ddsfixture::DdsHeader header;
        header.fourCC = fourCC;
        header.width = 8;
        header.height = 8;
        header.mipMapCount = 4;
        write(out, std::string(fourCC) + "-mipmapped.dds", ddsfixture::ddsFile(header));
        header.width = 12;
        header.height = 6;
        header.mipMapCount = 0;
        header.linearSize = ddsfixture::levelSize(fourCC, 12, 6);
        write(out, std::string(fourCC) + "-odd.dds", ddsfixture::ddsFile(header));
    }
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: thq_fuzz_image_seeds png-images|dds-images <out>\n");
        return 2;
    }
    const std::string kind = argv[1];
    try {
        const int made = kind == "png-images" ? pngImages(argv[2]) : kind == "dds-images" ? ddsImages(argv[2]) : -1;
        if (made < 0) {
            std::fprintf(stderr, "thq_fuzz_image_seeds: unknown kind %s\n", kind.c_str());
            return 2;
        }
        if (made == 0) {
            std::fprintf(stderr, "thq_fuzz_image_seeds %s: no seeds made\n", kind.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thq_fuzz_image_seeds %s: %s\n", kind.c_str(), e.what());
        return 1;
    }
    return 0;
}
