// PNG images made in code for tests, so that no image is committed.
//
//     // Two rows of four pixels: rows top to bottom, one character per pixel.
//     std::vector<unsigned char> png = testsupport::rgbaPng({"..#B",
//                                                            "...."});
//
// The default palette (every pixel opaque unless said otherwise):
//     '.' white   '#' black   'B' blue (0, 0, 255)   'R' red   'G' green
//     'w' white with alpha 254 (not opaque)          ' ' transparent black
// A character outside the palette, or rows of different lengths, throw std::invalid_argument.
#ifndef THQ_TEST_SUPPORT_PNGSUPPORT_H
#define THQ_TEST_SUPPORT_PNGSUPPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Colours as 0xRRGGBBAA.
typedef std::map<char, uint32_t> PngPalette;

const PngPalette& defaultPngPalette();

// An 8-bit RGBA PNG of the character grid.
std::vector<unsigned char> rgbaPng(const std::vector<std::string>& rows,
                                   const PngPalette& palette = defaultPngPalette());

// A PNG of raw pixel bytes in any colour type and bit depth that libpng writes (PNG_COLOR_TYPE_*),
// for tests of readers that must refuse some of them. `pixels` holds the packed rows, top to
// bottom, as the format lays them out (16-bit samples big-endian).
std::vector<unsigned char> encodePng(uint32_t width, uint32_t height, int colourType, int bitDepth,
                                     const std::vector<unsigned char>& pixels, bool interlaced = false);

// A paletted PNG: `indices` packed at `bitDepth` bits per pixel, rows top to bottom; `palette`
// holds RGB triples and `alphas` the entries of a tRNS chunk (empty: no such chunk).
std::vector<unsigned char> palettePng(uint32_t width, uint32_t height, int bitDepth,
                                      const std::vector<unsigned char>& indices,
                                      const std::vector<unsigned char>& palette,
                                      const std::vector<unsigned char>& alphas);

// A PNG file the build wrote, as 8-bit RGBA rows from the top (libpng's simplified reader);
// false when it cannot be read.
bool readPngFile(const std::string& path, uint32_t& width, uint32_t& height, std::vector<unsigned char>& rgba);

} // namespace testsupport

#endif
