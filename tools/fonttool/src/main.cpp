// Renders a TrueType font through FreeType into a bitmap font: an XML ".fnt"
// description and one PNG page (white glyphs, coverage in alpha), the sample
// fonts of the project's content.
//
//   thq_fonttool <font.ttf> <pixel size> <output folder> <name> [shadow] [stroke]
//       writes <name>.fnt and <name>_0.png (printable ASCII, with kerning); "shadow" adds a
//       black copy of every glyph one pixel to the right and down, "stroke" a black outline one
//       pixel wide (the screen texts' fonts, readable over any ground)
//   thq_fonttool seeds <font.ttf> <output folder>
//       writes a few descriptions of several sizes (the reader's fuzz seeds)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both ends are included, so render() loads 95 glyphs and looks at the same 95 characters on each
// side of a kerning pair.
const int FIRST = 32;
const int LAST = 126;
const int ATLAS_WIDTH = 256;

// x and y are the glyph's top left corner on the page, and yoffset counts down from the top of the
// text line. Width, height and offsets include the margin of the effects; xadvance doesn't.
struct Glyph {
    int id, x, y, width, height, xoffset, yoffset, xadvance;
};

// The whole pixels to add to the advance when `second` follows `first`; pairs that would add
// nothing aren't stored.
struct Kerning {
    int first, second, amount;
};

// alpha and grey have one entry per texel in the same order, and writePage() reads both with one
// index, so they must keep the same size.
struct Font {
    std::string face;
    int size;
    int lineHeight;
    int base;
    int atlasWidth;
    int atlasHeight;
    std::vector<Glyph> glyphs;
    std::vector<Kerning> kernings;
    std::vector<unsigned char> alpha; // atlasWidth x atlasHeight, top row first
    std::vector<unsigned char> grey;  // the colour of each texel: 255 glyph, 0 shadow and stroke
};

// Each effect reaches one pixel from the glyph, so a margin of two leaves an empty ring around the
// result.
struct Effects {
    bool shadow = false;
    bool stroke = false;
    // Pixels added on every side of a glyph for them.
    int margin() const { return (shadow || stroke) ? 2 : 0; }
};

// A glyph's coverage grown by the margin, with the dark coverage of its shadow and stroke under
// it: `alpha` the combined coverage and `grey` the colour (white glyph over black).
void applyEffects(const Effects& effects, Glyph& g, std::vector<unsigned char>& alpha, std::vector<unsigned char>& grey) {
    // A glyph of 5 x 7 with a margin of 2 becomes 9 x 11, its own pixels starting at (2, 2).
    const int m = effects.margin();
    const int w = g.width + 2 * m, h = g.height + 2 * m;
    std::vector<unsigned char> glyph(static_cast<size_t>(w) * h, 0), dark(glyph.size(), 0);
    for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col)
            glyph[static_cast<size_t>(row + m) * w + col + m] = alpha[static_cast<size_t>(row) * g.width + col];
    // Reads past the edge count as empty, so the loops below can ask for neighbours of border
    // pixels.
    auto at = [&](int x, int y) -> int {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : glyph[static_cast<size_t>(y) * w + x];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int d = 0;
            // Taking the coverage of the upper left neighbour moves the copy one pixel right and
            // down.
            if (effects.shadow) d = std::max(d, at(x - 1, y - 1));
            // The strongest of the nine pixels around and including this one, so the dark layer
            // also lies under the glyph itself.
            if (effects.stroke)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) d = std::max(d, at(x + dx, y + dy));
            dark[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(d);
        }
    }
    alpha.assign(glyph.size(), 0);
    grey.assign(glyph.size(), 255);
    // The colour is the glyph's share of the combined coverage. Glyph 64 over dark 128 gives alpha
    // 128 and grey 64 * 255 / 128 = 127; dark alone gives grey 0. An empty texel stays white,
    // which also avoids a division by zero.
    for (size_t i = 0; i < glyph.size(); ++i) {
        const int a = std::max<int>(glyph[i], dark[i]);
        alpha[i] = static_cast<unsigned char>(a);
        grey[i] = static_cast<unsigned char>(a == 0 ? 255 : glyph[i] * 255 / a);
    }
    // The caller copies rows by these sizes, so they must match the grown buffers. Moving the
    // offsets back by the margin keeps the glyph itself where it was on the text line.
    g.width = w;
    g.height = h;
    g.xoffset -= m;
    g.yoffset -= m;
}

// FreeType returns zero for success. Within render()'s try block the exception passes the handler
// that frees the face and the library.
void check(FT_Error error, const char* what) {
    if (error) throw std::runtime_error(std::string(what) + " failed with FreeType error " + std::to_string(error));
}

// Works in two passes: the first renders each glyph and gives it a place, the second copies the
// pixels once the page height is known.
Font render(const std::string& path, int size, const Effects& effects = Effects()) {
    FT_Library library;
    check(FT_Init_FreeType(&library), "FT_Init_FreeType");
    FT_Face face;
    // No face exists yet on this path, so only the library is released.
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot open font " + path);
    }
    Font font;
    try {
        check(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), "FT_Set_Pixel_Sizes");
        font.face = std::string(face->family_name ? face->family_name : "unknown");
        font.size = size;
        // FreeType gives these metrics in 64ths of a pixel; the shift keeps whole pixels, so 1216
        // becomes 19.
        font.lineHeight = static_cast<int>(face->size->metrics.height >> 6);
        font.base = static_cast<int>(face->size->metrics.ascender >> 6);
        font.atlasWidth = ATLAS_WIDTH;

        // Shelf packing with one pixel between glyphs; bitmaps kept until the
        // atlas height is known.
        std::vector<std::vector<unsigned char> > bitmaps, greys;
        // The pen starts at 1 to keep an empty border at the left and top. `shelf` is the height
        // of the tallest glyph in the current row.
        int penX = 1, penY = 1, shelf = 0;
        for (int c = FIRST; c <= LAST; ++c) {
            // The next load reuses the face's glyph slot, so the bitmap has to be copied out
            // before the loop goes on.
            check(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER), "FT_Load_Char");
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            Glyph g;
            g.id = c;
            g.width = static_cast<int>(bitmap.width);
            g.height = static_cast<int>(bitmap.rows);
            g.xoffset = slot->bitmap_left;
            // bitmap_top counts up from the baseline, while yoffset counts down from the line's
            // top: base 15 and top 11 give 4.
            g.yoffset = font.base - slot->bitmap_top;
            std::vector<unsigned char> pixels(static_cast<size_t>(g.width) * g.height);
            // FreeType's rows are `pitch` bytes apart, which may be more than the width; the copy
            // is packed tightly, as applyEffects() and the page copy expect.
            for (int row = 0; row < g.height; ++row)
                for (int col = 0; col < g.width; ++col)
                    pixels[static_cast<size_t>(row) * g.width + col] = bitmap.buffer[row * bitmap.pitch + col];
            std::vector<unsigned char> grey(pixels.size(), 255);
            if (effects.margin() > 0) applyEffects(effects, g, pixels, grey);
            // The extra 1 keeps a free column at the right: at penX 240 a width of 15 still fits,
            // 16 starts a new shelf.
            if (penX + g.width + 1 > ATLAS_WIDTH) {
                penX = 1;
                penY += shelf + 1;
                shelf = 0;
            }
            g.x = penX;
            g.y = penY;
            // Taken from the slot and not from the grown bitmap, so shadow and stroke don't spread
            // the letters apart.
            g.xadvance = static_cast<int>(slot->advance.x >> 6);
            penX += g.width + 1;
            shelf = std::max(shelf, g.height);
            bitmaps.push_back(pixels);
            greys.push_back(grey);
            font.glyphs.push_back(g);
        }
        // The smallest power of two that holds the last shelf and a free row below it: penY 61
        // with a shelf of 14 needs 76 and gets 128.
        int height = 1;
        while (height < penY + shelf + 1) height *= 2;
        font.atlasHeight = height;
        // Gaps are transparent white, the same pair applyEffects() gives an empty texel.
        font.alpha.assign(static_cast<size_t>(ATLAS_WIDTH) * height, 0);
        font.grey.assign(font.alpha.size(), 255);
        for (size_t i = 0; i < font.glyphs.size(); ++i) {
            const Glyph& g = font.glyphs[i];
            for (int row = 0; row < g.height; ++row) {
                std::copy(bitmaps[i].begin() + static_cast<long>(row) * g.width,
                          bitmaps[i].begin() + static_cast<long>(row + 1) * g.width,
                          font.alpha.begin() + static_cast<long>(g.y + row) * ATLAS_WIDTH + g.x);
                std::copy(greys[i].begin() + static_cast<long>(row) * g.width,
                          greys[i].begin() + static_cast<long>(row + 1) * g.width,
                          font.grey.begin() + static_cast<long>(g.y + row) * ATLAS_WIDTH + g.x);
            }
        }

        // Without a kerning table in the font the list stays empty and describe() writes a count
        // of 0.
        if (FT_HAS_KERNING(face)) {
            for (int a = FIRST; a <= LAST; ++a) {
                for (int b = FIRST; b <= LAST; ++b) {
                    FT_Vector delta;
                    check(FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b),
                                         FT_KERNING_DEFAULT, &delta),
                          "FT_Get_Kerning");
                    const int amount = static_cast<int>(delta.x >> 6);
                    if (amount != 0) font.kernings.push_back(Kerning{a, b, amount});
                }
            }
        }
    } catch (...) {
        // Both handles are plain C ones that no destructor frees, so they are released here before
        // the error goes on to main().
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return font;
}

// Makes text fit for an attribute in double quotes. Working character by character means the
// ampersands it adds aren't escaped again.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// `page` goes into the XML as given: a bare file name, without the output folder.
std::string describe(const Font& font, const std::string& page) {
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<font>\n";
    s << "  <info face=\"" << escape(font.face) << "\" size=\"" << font.size
      << "\" bold=\"0\" italic=\"0\" charset=\"\" unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" "
         "padding=\"0,0,0,0\" spacing=\"1,1\" outline=\"0\"/>\n";
    s << "  <common lineHeight=\"" << font.lineHeight << "\" base=\"" << font.base << "\" scaleW=\"" << font.atlasWidth
      << "\" scaleH=\"" << font.atlasHeight
      << "\" pages=\"1\" packed=\"0\" alphaChnl=\"0\" redChnl=\"4\" greenChnl=\"4\" blueChnl=\"4\"/>\n";
    s << "  <pages>\n    <page id=\"0\" file=\"" << escape(page) << "\"/>\n  </pages>\n";
    s << "  <chars count=\"" << font.glyphs.size() << "\">\n";
    for (const Glyph& g : font.glyphs) {
        s << "    <char id=\"" << g.id << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\"" << g.width
          << "\" height=\"" << g.height << "\" xoffset=\"" << g.xoffset << "\" yoffset=\"" << g.yoffset
          << "\" xadvance=\"" << g.xadvance << "\" page=\"0\" chnl=\"15\"/>\n";
    }
    s << "  </chars>\n";
    s << "  <kernings count=\"" << font.kernings.size() << "\">\n";
    for (const Kerning& k : font.kernings)
        s << "    <kerning first=\"" << k.first << "\" second=\"" << k.second << "\" amount=\"" << k.amount << "\"/>\n";
    s << "  </kernings>\n</font>\n";
    return s.str();
}

// Binary mode keeps the line ends as written on every platform. A failed open also shows in the
// check after the output.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// White RGBA with the glyph coverage in alpha; libpng's errors come back
// through its jump buffer, in a frame that holds no C++ object.
bool writePageRows(FILE* file, int width, int height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; a libpng error in a later call jumps back here with another
    // value, and the structures are freed. The file stays open for the caller to close.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writePage(const std::string& path, const Font& font) {
    std::vector<unsigned char> rgba(font.alpha.size() * 4);
    for (size_t i = 0; i < font.alpha.size(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = font.grey[i];
        rgba[4 * i + 3] = font.alpha[i];
    }
    // The row pointers point into `rgba`, which must not be resized before the page is written.
    std::vector<png_bytep> rows(static_cast<size_t>(font.atlasHeight));
    for (int r = 0; r < font.atlasHeight; ++r) rows[static_cast<size_t>(r)] = &rgba[static_cast<size_t>(r) * font.atlasWidth * 4];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    const bool ok = writePageRows(file, font.atlasWidth, font.atlasHeight, rows.data());
    // Closed before either result is tested, so a failed write doesn't leak the file. fclose()
    // flushes what is still buffered, so its result counts too.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) throw std::runtime_error("cannot write " + path);
}

// Status 2 marks a wrong command line, 1 a failure while working.
int usage() {
    std::cerr << "usage: thq_fonttool <font.ttf> <pixel size> <output folder> <name> [shadow] [stroke]\n"
                 "       thq_fonttool seeds <font.ttf> <output folder>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Must come before the argument count check below, which turns away four arguments.
        if (argc == 4 && std::string(argv[1]) == "seeds") {
            const int sizes[] = {6, 16};
            for (int size : sizes) {
                const std::string name = "dejavu-" + std::to_string(size);
                // Only the description is written; the page it names isn't drawn.
                writeText(std::string(argv[3]) + "/" + name + ".fnt", describe(render(argv[2], size), name + "_0.png"));
            }
            return 0;
        }
        if (argc < 5 || argc > 7) return usage();
        // atoi() gives 0 for text that is no number, which the range check refuses.
        const int size = std::atoi(argv[2]);
        if (size < 1 || size > 256) return usage();
        const std::string folder = argv[3], name = argv[4];
        Effects effects;
        // Options may come in either order; an unknown one ends the run before anything is
        // written.
        for (int i = 5; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "shadow")
                effects.shadow = true;
            else if (option == "stroke")
                effects.stroke = true;
            else
                return usage();
        }
        const Font font = render(argv[1], size, effects);
        // The page goes first, so a failure there leaves no new description naming it.
        writePage(folder + "/" + name + "_0.png", font);
        writeText(folder + "/" + name + ".fnt", describe(font, name + "_0.png"));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "thq_fonttool: " << e.what() << "\n";
        return 1;
    }
}
