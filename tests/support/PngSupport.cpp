/*
 * Encodes PNG images in memory through libpng and reads PNG files back as RGBA. rgbaPng turns a
 * character grid into bytes and hands them to encodePng; encodePng and palettePng check the byte
 * counts, build a table of row pointers and call writePng. writePng reports a libpng error as
 * false, which its callers turn into std::invalid_argument. Reading takes a separate path through
 * libpng's simplified API and reports failure by its return value.
 */
#include "support/PngSupport.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// libpng calls this for each piece of output; the I/O pointer is the vector that writePng
// registered, so the pieces join up in order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush. Passing null instead would select libpng's
// default flush, which takes the I/O pointer for a FILE*.
void flushNothing(png_structp) {}

// Samples per pixel, used to work out the row size; a palette pixel is a single index.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette
    }
}

// Every libpng call here sits in this function, which holds no object with a destructor. A palette
// image gets the colourCount colours and, when alphaCount > 0, that many alphas for its first entries.
bool writePng(std::vector<unsigned char>* out, uint32_t width, uint32_t height, int colourType, int bitDepth,
              bool interlaced, png_colorp colours, int colourCount, png_bytep alphas, int alphaCount,
              png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below jumps back to this setjmp, which then returns nonzero, so
    // all failures share this cleanup. The jump runs no destructors. When info could not be
    // created, only the write struct is released.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and alphas must be attached before png_write_info, which writes the chunks that
    // come ahead of the image data. Entries beyond alphaCount stay opaque.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, colours, colourCount);
        if (alphaCount > 0)
            png_set_tRNS(png, info, alphas, alphaCount, nullptr);
    }
    png_write_info(png, info);
    // png_write_image goes through all the Adam7 passes itself, so interlaced and plain images
    // take the same full rows.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

const PngPalette& defaultPngPalette() {
    static const PngPalette palette = {{'.', 0xffffffffu}, {'#', 0x000000ffu}, {'B', 0x0000ffffu},
                                       {'R', 0xff0000ffu}, {'G', 0x00ff00ffu}, {'w', 0xfffffffeu},
                                       {' ', 0x00000000u}};
    return palette;
}

std::vector<unsigned char> rgbaPng(const std::vector<std::string>& rows, const PngPalette& palette) {
    const uint32_t height = static_cast<uint32_t>(rows.size());
    // The first row sets the width that the others must match. An empty grid gives 0 by 0, which
    // libpng refuses, so encodePng throws.
    const uint32_t width = height ? static_cast<uint32_t>(rows[0].size()) : 0;
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (const std::string& row : rows) {
        if (row.size() != width)
            throw std::invalid_argument("rgbaPng: rows of different lengths");
        for (char c : row) {
            const auto it = palette.find(c);
            if (it == palette.end())
                throw std::invalid_argument(std::string("rgbaPng: no colour for '") + c + "'");
            // Takes the bytes from the top down, giving R, G, B, A: 0xfffffffe for 'w' becomes ff,
            // ff, ff, fe.
            for (int shift = 24; shift >= 0; shift -= 8)
                pixels.push_back(static_cast<unsigned char>(it->second >> shift));
        }
    }
    return encodePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels);
}

std::vector<unsigned char> encodePng(uint32_t width, uint32_t height, int colourType, int bitDepth,
                                     const std::vector<unsigned char>& pixels, bool interlaced) {
    // Rows are padded to whole bytes: 10 grey pixels at 1 bit give (10 + 7) / 8 = 2 bytes, 5 RGB
    // pixels at 8 bits give (120 + 7) / 8 = 15.
    const size_t rowBytes = (static_cast<size_t>(width) * channelsOf(colourType) * bitDepth + 7) / 8;
    if (pixels.size() != rowBytes * height)
        throw std::invalid_argument("encodePng: pixel bytes do not match the size and format");
    // libpng takes non-const row pointers, so they point into a copy, which must not be resized
    // while they are in use.
    std::vector<unsigned char> copy(pixels);
    std::vector<png_bytep> rows(height);
    for (uint32_t r = 0; r < height; ++r)
        rows[r] = copy.data() + r * rowBytes;
    // Palette images made here have two entries, black and white.
    png_color blackAndWhite[2] = {{0, 0, 0}, {255, 255, 255}};
    std::vector<unsigned char> out;
    // writePng looks at the two colours only for the palette type; other types ignore them.
    if (!writePng(&out, width, height, colourType, bitDepth, interlaced, blackAndWhite, 2, nullptr, 0, rows.data()))
        throw std::invalid_argument("encodePng: libpng refused the image");
    return out;
}

std::vector<unsigned char> palettePng(uint32_t width, uint32_t height, int bitDepth,
                                      const std::vector<unsigned char>& indices,
                                      const std::vector<unsigned char>& palette,
                                      const std::vector<unsigned char>& alphas) {
    const size_t rowBytes = (static_cast<size_t>(width) * bitDepth + 7) / 8;
    // The palette must consist of whole RGB triples, at least one. Three pixels at 2 bits need (6
    // + 7) / 8 = 1 byte per row.
    if (indices.size() != rowBytes * height || palette.empty() || palette.size() % 3 != 0)
        throw std::invalid_argument("palettePng: index bytes or palette do not match");
    std::vector<png_color> colours(palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::vector<unsigned char> copy(indices);
    std::vector<unsigned char> alphaCopy(alphas);
    std::vector<png_bytep> rows(height);
    for (uint32_t r = 0; r < height; ++r)
        rows[r] = copy.data() + r * rowBytes;
    std::vector<unsigned char> out;
    // With no alphas the count is 0, so writePng adds no tRNS chunk and every colour stays opaque.
    if (!writePng(&out, width, height, PNG_COLOR_TYPE_PALETTE, bitDepth, false, colours.data(),
                  static_cast<int>(colours.size()), alphaCopy.empty() ? nullptr : alphaCopy.data(),
                  static_cast<int>(alphaCopy.size()), rows.data()))
        throw std::invalid_argument("palettePng: libpng refused the image");
    return out;
}

bool readPngFile(const std::string& path, uint32_t& width, uint32_t& height, std::vector<unsigned char>& rgba) {
    png_image image;
    // The simplified API expects a zeroed struct with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read, because that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the byte count from it.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    width = image.width;
    height = image.height;
    // A row stride of 0 means tightly packed rows. If decoding fails here, the width, height and
    // buffer size have already been changed, unlike a failure to open the file.
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

} // namespace testsupport
