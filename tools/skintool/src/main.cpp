// Writes the GUI skin image "DefaultSkin.png" (512 × 512, RGBA): every region and image of the
// textured skin's layout a flat fill with a darker border, the disabled scroll buttons' colour down
// the last column over their rows, and the palette blocks of rows 500 and 508 (SkinLayout.h).
//
//     thq_skintool <output.png>
#include <skintool/SkinLayout.h>

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

class SkinCanvas {
public:
    SkinCanvas() : pixels(static_cast<size_t>(skintool::SKIN_SIZE) * skintool::SKIN_SIZE * 4, 0) {}

    // Pixels outside the image are left out.
    void fill(int x, int y, int w, int h, const skintool::Rgba& colour) {
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col) {
                if (col < 0 || row < 0 || col >= skintool::SKIN_SIZE || row >= skintool::SKIN_SIZE) continue;
                unsigned char* p = &pixels[(static_cast<size_t>(row) * skintool::SKIN_SIZE + col) * 4];
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                p[3] = colour.a;
            }
        }
    }

    bool write(const char* path) {
        FILE* file = std::fopen(path, "wb");
        if (!file) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
            std::fclose(file);
            return false;
        }
        std::vector<png_bytep> rows(skintool::SKIN_SIZE);
        for (int row = 0; row < skintool::SKIN_SIZE; ++row)
            rows[row] = &pixels[static_cast<size_t>(row) * skintool::SKIN_SIZE * 4];
        png_init_io(png, file);
        png_set_IHDR(png, info, skintool::SKIN_SIZE, skintool::SKIN_SIZE, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(file) == 0;
    }

private:
    std::vector<unsigned char> pixels;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    SkinCanvas canvas;
    for (const skintool::SkinArea& area : skintool::skinAreas()) {
        canvas.fill(area.x, area.y, area.w, area.h, skintool::borderOf(area.fill));
        canvas.fill(area.x + 1, area.y + 1, area.w - 2, area.h - 2, area.fill);
    }
    // Rows 272 to 335: the four disabled scroll buttons, 16 rows apart.
    canvas.fill(skintool::DISABLED_SCROLL_COLUMN, 272, 1, 64, skintool::disabledScrollButtonFill());
    for (int i = 0; i < 49; ++i) {
        int x = 0, y = 0;
        skintool::palettePixel(i, x, y);
        canvas.fill(x - 4, y - 4, 8, 8, skintool::paletteColour(i));
    }
    if (!canvas.write(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
