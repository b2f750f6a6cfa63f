/*
 * Decodes a PNG into packed RGB rows through libpng's simplified API, and measures how far two
 * such images differ outside the masks. The comparison indexes both buffers by pixel, so each must
 * hold width * height * 3 bytes, as a successful read leaves it.
 */
#include "ScreenCompare.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace gametest {

bool readScreen(const std::string& path, ScreenImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which depends on it.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    // A failed read never gets here, so it leaves the caller's image unchanged.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.swap(pixels);
    return true;
}

ScreenDifference compareScreens(const ScreenImage& a, const ScreenImage& b, const std::vector<ScreenRect>& masks) {
    ScreenDifference d;
    if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0) return d;
    d.sameSize = true;
    // One flag per pixel, so overlapping masks drop a pixel only once.
    std::vector<bool> masked(static_cast<size_t>(a.width) * a.height, false);
    for (const ScreenRect& r : masks)
        for (int y = std::max(0, r.y); y < std::min(a.height, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(a.width, r.x + r.w); ++x)
                masked[static_cast<size_t>(y) * a.width + x] = true;
    double sum = 0.0;
    size_t pixels = 0, off = 0;
    for (size_t p = 0; p < masked.size(); ++p) {
        if (masked[p]) continue;
        ++pixels;
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(a.rgb[p * 3 + c]) - int(b.rgb[p * 3 + c]));
            sum += delta;
            worst = std::max(worst, delta);
        }
        // Judged by the worst channel: 24 off in all three does not count, 25 in one does.
        if (worst > 24) ++off;
    }
    // With everything masked both figures stay 0, which matches.
    if (pixels) {
        d.meanChannel = sum / (3.0 * pixels);
        d.fractionOff = double(off) / pixels;
    }
    return d;
}

} // namespace gametest
