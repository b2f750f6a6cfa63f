// Writes the GUI skin image "DefaultSkin.png" (512 × 512, RGBA): every region and image of the
// textured skin's layout in the theme's look, the disabled scroll buttons' colour down the last
// column over their rows, and the palette blocks of rows 500 and 508 (SkinLayout.h).
// With "atlas", packs the UI sprite list into the pages and descriptions of every atlas it names
// (AtlasLayout.h): PNG pages, DXT1 DDS pages for the ".compress" atlases.
//
//     thq_skintool <output.png>
//     thq_skintool atlas <sprites.txt> <output folder>
//     thq_skintool cursors <output folder>
//     thq_skintool goals <output folder>
//
// With "cursors", writes the six in-level cursor images, 32 × 32 each: a flat colour of its own with
// a darker border, the corners outside the cursor transparent.
//
// With "lowhealth", writes the low-health overlay "ui.lowhealth.dds": 64 × 64, DXT1, a red vignette
// of flat 4 × 4 blocks, dark red (40, 0, 0) in the middle growing to full red (255, 0, 0) toward the
// edges (lowHealthRed).
//
//     thq_skintool lowhealth <output.dds>
//
// With "goals", writes the achievement banner's images into <output folder>/goals/: the four
// kinds' icons (128 × 128, a flat colour each with a darker border) and the two flipbook sheets
// "goals.drip.png" and "goals.dots.png" (256 × 256, 4 × 4 frames of 64 × 64, read left to right,
// top to bottom). Frame i of a sheet is a half-transparent fill whose red channel is 15 × i and
// whose green channel tells the sheet (drip 40, dots 200), so a picture shows which frame is drawn.
#include <skintool/AtlasLayout.h>
#include <skintool/SkinLayout.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

class SkinCanvas {
public:
    explicit SkinCanvas(int size = skintool::SKIN_SIZE) : size(size), pixels(static_cast<size_t>(size) * size * 4, 0) {}

    // Pixels outside the image are left out.
    void fill(int x, int y, int w, int h, const skintool::Rgba& colour) {
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col) {
                if (col < 0 || row < 0 || col >= size || row >= size) continue;
                unsigned char* p = &pixels[(static_cast<size_t>(row) * size + col) * 4];
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                p[3] = colour.a;
            }
        }
    }

    const unsigned char* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * size + x) * 4]; }
    int side() const { return size; }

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
        std::vector<png_bytep> rows(size);
        for (int row = 0; row < size; ++row)
            rows[row] = &pixels[static_cast<size_t>(row) * size * 4];
        png_init_io(png, file);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(file) == 0;
    }

private:
    int size;
    std::vector<unsigned char> pixels;
};

uint16_t to565(const unsigned char* c) {
    return static_cast<uint16_t>(((c[0] * 31 + 127) / 255) << 11 | ((c[1] * 63 + 127) / 255) << 5 |
                                 ((c[2] * 31 + 127) / 255));
}

void put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The page as opaque DXT1 blocks, one level, rows from the top. The packing keeps every block to
// at most two colours (AtlasLayout.h), which four-colour mode stores as its two end points; a
// block of one colour uses index 0 throughout.
std::vector<unsigned char> encodeDXT1(const SkinCanvas& canvas) {
    const int side = canvas.side();
    std::vector<unsigned char> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    put32(out, 4, 124);
    put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    put32(out, 12, static_cast<uint32_t>(side));
    put32(out, 16, static_cast<uint32_t>(side));
    put32(out, 20, static_cast<uint32_t>((side / 4) * (side / 4) * 8));
    put32(out, 28, 1);
    put32(out, 76, 32);
    put32(out, 80, 0x4); // a FourCC follows
    std::memcpy(out.data() + 84, "DXT1", 4);
    put32(out, 108, 0x1000); // a texture
    for (int by = 0; by < side / 4; ++by) {
        for (int bx = 0; bx < side / 4; ++bx) {
            uint16_t colours[16];
            for (int i = 0; i < 16; ++i) colours[i] = to565(canvas.at(bx * 4 + i % 4, by * 4 + i / 4));
            uint16_t c0 = *std::max_element(colours, colours + 16);
            uint16_t c1 = *std::min_element(colours, colours + 16);
            uint32_t indices = 0;
            // Four-colour mode needs c0 > c1; a flat block keeps c0 == c1 and index 0, which both
            // modes read as c0.
            for (int i = 0; i < 16; ++i)
                if (colours[i] != c0) indices |= 1u << (2 * i);
            put16(out, c0);
            put16(out, c1);
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(indices >> (8 * i)));
        }
    }
    return out;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Every atlas of the list: descriptions "<atlas>.<n>.xml" with their pages "<atlas>.<n>.png", or
// "<atlas>.<n>.dds" for a compressed atlas, in the folder.
int writeAtlases(const std::string& listPath, const std::string& folder) {
    std::vector<skintool::AtlasSprite> sprites;
    try {
        sprites = skintool::readSpriteList(listPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (const std::string& atlas : skintool::atlasNames(sprites)) {
        const bool compressed = skintool::isCompressedAtlas(atlas);
        const int pages = skintool::packSprites(sprites, atlas);
        // The build lists the one page of each atlas it copies into the run tree; a second would
        // be left behind.
        if (pages > 1) {
            std::fprintf(stderr, "%s: %s needs %d pages of %d pixels; the build copies one\n", listPath.c_str(),
                         atlas.c_str(), pages, skintool::PAGE_SIZE);
            return 1;
        }
        for (int page = 0; page < pages; ++page) {
            const std::string base = atlas + "." + std::to_string(page);
            const std::string image = base + (compressed ? ".dds" : ".png");
            SkinCanvas canvas(skintool::PAGE_SIZE);
            std::ofstream xml(folder + "/" + base + ".xml");
            xml << "<TextureAtlas imagePath=\"" << image << "\">\n";
            for (size_t i = 0; i < sprites.size(); ++i) {
                const skintool::AtlasSprite& sprite = sprites[i];
                if (sprite.atlas != atlas || sprite.page != page) continue;
                xml << "  <sprite n=\"" << sprite.name << "\" x=\"" << sprite.x << "\" y=\"" << sprite.y
                    << "\" w=\"" << sprite.w << "\" h=\"" << sprite.h << "\"/>\n";
                if (compressed && (sprite.clear || sprite.arrow || sprite.ring > 0 || sprite.columns.size() > 1 || sprite.rows.size() > 1)) {
                    std::fprintf(stderr, "%s: %s: a compressed atlas holds whole or framed sprites only\n",
                                 listPath.c_str(), sprite.name.c_str());
                    return 1;
                }
                if (compressed) {
                    // The rest of the sprite's blocks in its border colour.
                    const skintool::Rgba edge = skintool::atlasPixelColour(sprite, static_cast<int>(i), 0, 0);
                    canvas.fill(sprite.x, sprite.y, skintool::roundUpToBlock(sprite.w),
                                skintool::roundUpToBlock(sprite.h), edge);
                }
                for (int py = 0; py < sprite.h; ++py)
                    for (int px = 0; px < sprite.w; ++px)
                        canvas.fill(sprite.x + px, sprite.y + py, 1, 1,
                                    skintool::atlasPixelColour(sprite, static_cast<int>(i), px, py));
            }
            xml << "</TextureAtlas>\n";
            xml.close();
            const std::string pagePath = folder + "/" + image;
            const bool written = compressed ? writeBytes(pagePath, encodeDXT1(canvas)) : canvas.write(pagePath.c_str());
            if (!xml || !written) {
                std::fprintf(stderr, "cannot write %s in %s\n", base.c_str(), folder.c_str());
                return 1;
            }
        }
    }
    return 0;
}

// Names and fills of the in-level cursors; the client looks them up by these names.
int writeCursors(const std::string& folder) {
    const struct {
        const char* name;
        skintool::Rgba fill;
    } cursors[] = {
        {"ui.cursor.mouse.default.png", {240, 240, 240, 255}},
        {"ui.cursor.mouse.default.trans.png", {240, 240, 240, 128}},
        {"ui.cursor.mouse.dialog.png", {80, 160, 240, 255}},
        {"ui.cursor.mouse.action.unavailable.png", {220, 60, 60, 255}},
        {"ui.cursor.mouse.object.interact.png", {240, 200, 40, 255}},
        {"ui.cursor.mouse.friendly.target.png", {60, 200, 90, 255}},
    };
    const int side = 32;
    for (const auto& cursor : cursors) {
        SkinCanvas canvas(side);
        // A diamond around the centre, where the hot spot is.
        for (int y = 0; y < side; ++y) {
            const int half = side / 2 - (y < side / 2 ? side / 2 - 1 - y : y - side / 2);
            canvas.fill(side / 2 - half, y, 2 * half, 1, skintool::borderOf(cursor.fill));
            if (half > 1) canvas.fill(side / 2 - half + 1, y, 2 * half - 2, 1, cursor.fill);
        }
        if (!canvas.write((folder + "/" + cursor.name).c_str())) {
            std::fprintf(stderr, "cannot write %s in %s\n", cursor.name, folder.c_str());
            return 1;
        }
    }
    return 0;
}

// The red of the low-health picture's 4 x 4 block (bx, by) of 16 x 16: 40 at the centre, rising
// with the distance from it to 255 at half the side and beyond.
unsigned char lowHealthRed(int bx, int by) {
    const float dx = (bx + 0.5f) - 8.0f;
    const float dy = (by + 0.5f) - 8.0f;
    const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 8.0f);
    return static_cast<unsigned char>(40.0f + 215.0f * d + 0.5f);
}

int writeLowHealth(const std::string& path) {
    SkinCanvas canvas(64);
    for (int by = 0; by < 16; ++by)
        for (int bx = 0; bx < 16; ++bx) canvas.fill(bx * 4, by * 4, 4, 4, skintool::Rgba{lowHealthRed(bx, by), 0, 0, 255});
    if (!writeBytes(path, encodeDXT1(canvas))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int writeGoals(const std::string& folder) {
    const struct {
        const char* name;
        skintool::Rgba fill;
    } icons[] = {
        {"goals.challenge.png", {230, 160, 40, 255}},
        {"goals.progress.png", {60, 140, 230, 255}},
        {"goals.complete.png", {70, 200, 90, 255}},
        {"goals.fail.png", {210, 50, 50, 255}},
    };
    const int iconSide = 128;
    for (const auto& icon : icons) {
        SkinCanvas canvas(iconSide);
        canvas.fill(0, 0, iconSide, iconSide, skintool::borderOf(icon.fill));
        canvas.fill(2, 2, iconSide - 4, iconSide - 4, icon.fill);
        if (!canvas.write((folder + "/goals/" + icon.name).c_str())) {
            std::fprintf(stderr, "cannot write %s in %s/goals\n", icon.name, folder.c_str());
            return 1;
        }
    }
    const struct {
        const char* name;
        unsigned char green;
    } sheets[] = {{"goals.drip.png", 40}, {"goals.dots.png", 200}};
    const int frames = 4;
    const int frameSide = 64;
    for (const auto& sheet : sheets) {
        SkinCanvas canvas(frames * frameSide);
        for (int i = 0; i < frames * frames; ++i) {
            const skintool::Rgba fill = {static_cast<unsigned char>(15 * i), sheet.green, 128, 128};
            canvas.fill((i % frames) * frameSide, (i / frames) * frameSide, frameSide, frameSide, fill);
        }
        if (!canvas.write((folder + "/goals/" + sheet.name).c_str())) {
            std::fprintf(stderr, "cannot write %s in %s/goals\n", sheet.name, folder.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "atlas") return writeAtlases(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "cursors") return writeCursors(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "lowhealth") return writeLowHealth(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "goals") return writeGoals(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png> | atlas <sprites.txt> <output folder> | cursors <output folder> | lowhealth <output.dds> | goals <output folder>\n", argv[0]);
        return 2;
    }
    SkinCanvas canvas;
    for (const skintool::SkinArea& area : skintool::skinAreas())
        for (int py = 0; py < area.h; ++py)
            for (int px = 0; px < area.w; ++px) canvas.fill(area.x + px, area.y + py, 1, 1, skintool::skinPixel(area, px, py));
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
