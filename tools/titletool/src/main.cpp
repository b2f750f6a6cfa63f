// Draws the game's title pictures with FreeType from fonts Debian installs: the intro's logo (the
// game's name under a quill, the maker's line below) and the captions of the opening story's
// pages (a line of text over a darkened foot of a picture the field shot tool rendered).
//
//     thq_titletool logo <title font.ttf> <text font.ttf> <output.png>
//     thq_titletool caption <text font.ttf> <picture.png> <output.png> <text>
//     thq_titletool banded <picture.png> <output.png>
//
// "banded" darkens the top and the foot of a full-screen picture, where the loading screen sets
// the level's title and its LAUNCH button, so that the title's parchment reads over any sky.
//
// Pictures are 8-bit RGB PNGs. Shapes are drawn four by four samples a pixel; the text is
// FreeType's own anti-aliased coverage.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r, g, b;
};

Colour mix(const Colour& a, const Colour& b, float t) {
    t = std::max(0.0f, std::min(1.0f, t));
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// An RGB picture in floats 0 to 255, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<Colour> pixels;
    Picture() {}
    Picture(int w, int h, Colour fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    void blend(int x, int y, const Colour& c, float alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f) return;
        Colour& p = at(x, y);
        p = mix(p, c, alpha);
    }
};

Picture readPicture(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error("cannot decode " + path);
    }
    Picture picture(static_cast<int>(image.width), static_cast<int>(image.height), Colour{0, 0, 0});
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = Colour{static_cast<float>(bytes[i * 3]), static_cast<float>(bytes[i * 3 + 1]),
                                   static_cast<float>(bytes[i * 3 + 2])};
    return picture;
}

void writePicture(const Picture& picture, const std::string& path) {
    std::vector<unsigned char> bytes(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Colour& c = picture.pixels[i];
        bytes[i * 3] = static_cast<unsigned char>(std::lround(std::max(0.0f, std::min(255.0f, c.r))));
        bytes[i * 3 + 1] = static_cast<unsigned char>(std::lround(std::max(0.0f, std::min(255.0f, c.g))));
        bytes[i * 3 + 2] = static_cast<unsigned char>(std::lround(std::max(0.0f, std::min(255.0f, c.b))));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // Written beside the target and renamed, so that an interrupted run leaves no half picture.
    const std::string partial = path + ".part";
    if (!png_image_write_to_file(&image, partial.c_str(), 0, bytes.data(), 0, nullptr) ||
        std::rename(partial.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

// Paints a shape given as "is this point inside" over the picture in a colour that may vary with
// the place, four by four samples a pixel, within the box (x0, y0) to (x1, y1).
void fillShape(Picture& picture, int x0, int y0, int x1, int y1, const std::function<bool(float, float)>& inside,
               const std::function<Colour(float, float)>& colour, float opacity = 1.0f) {
    for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
            if (hits > 0) picture.blend(x, y, colour(x + 0.5f, y + 0.5f), opacity * hits / 16.0f);
        }
}

// A line of text set with FreeType: its coverage, its size and where its baseline lies.
struct TextLine {
    int width = 0, height = 0, baseline = 0;
    std::vector<float> coverage;
};

TextLine setText(const std::string& fontPath, int pixelSize, const std::string& text, int letterSpacing) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType does not start");
    FT_Face face;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot open font " + fontPath);
    }
    TextLine line;
    try {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) throw std::runtime_error("no such size");
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
        // Two passes: the width first, then the glyphs.
        for (int pass = 0; pass < 2; ++pass) {
            int pen = 0;
            FT_UInt previous = 0;
            for (unsigned char c : text) {
                const FT_UInt index = FT_Get_Char_Index(face, c);
                if (previous && index && FT_HAS_KERNING(face)) {
                    FT_Vector delta;
                    if (!FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta)) pen += static_cast<int>(delta.x >> 6);
                }
                if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) throw std::runtime_error("a glyph does not render");
                const FT_GlyphSlot slot = face->glyph;
                if (pass == 1) {
                    for (unsigned row = 0; row < slot->bitmap.rows; ++row)
                        for (unsigned col = 0; col < slot->bitmap.width; ++col) {
                            const int x = pen + slot->bitmap_left + static_cast<int>(col);
                            const int y = ascender - slot->bitmap_top + static_cast<int>(row);
                            if (x < 0 || y < 0 || x >= line.width || y >= line.height) continue;
                            float& cover = line.coverage[static_cast<size_t>(y) * line.width + x];
                            cover = std::max(cover, slot->bitmap.buffer[row * slot->bitmap.pitch + col] / 255.0f);
                        }
                }
                pen += static_cast<int>(slot->advance.x >> 6) + letterSpacing;
                previous = index;
            }
            if (pass == 0) {
                line.width = std::max(1, pen - letterSpacing);
                line.height = ascender + descender;
                line.baseline = ascender;
                line.coverage.assign(static_cast<size_t>(line.width) * line.height, 0.0f);
            }
        }
    } catch (...) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return line;
}

// The coverage grown by `radius` pixels (a round brush): the text's outline.
std::vector<float> grown(const TextLine& line, int radius) {
    std::vector<float> out(line.coverage.size(), 0.0f);
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x) {
            float best = 0.0f;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (dx * dx + dy * dy > radius * radius + radius) continue;
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= line.width || sy >= line.height) continue;
                    best = std::max(best, line.coverage[static_cast<size_t>(sy) * line.width + sx]);
                }
            out[static_cast<size_t>(y) * line.width + x] = best;
        }
    return out;
}

// Draws the line with its left edge at x and its top at y: a soft shadow, a dark outline of
// `outline` pixels (0: none), then the text in a colour that may vary from its top to its foot.
void drawText(Picture& picture, const TextLine& line, int x, int y, const Colour& top, const Colour& foot, int outline,
              const Colour& outlineColour) {
    const std::vector<float> edge = outline > 0 ? grown(line, outline) : line.coverage;
    const std::vector<float> shadow = grown(line, outline + 1);
    for (int row = 0; row < line.height; ++row)
        for (int col = 0; col < line.width; ++col) {
            const size_t i = static_cast<size_t>(row) * line.width + col;
            picture.blend(x + col + 2, y + row + 3, Colour{0, 0, 0}, shadow[i] * 0.55f);
        }
    for (int row = 0; row < line.height; ++row)
        for (int col = 0; col < line.width; ++col) {
            const size_t i = static_cast<size_t>(row) * line.width + col;
            if (outline > 0) picture.blend(x + col, y + row, outlineColour, edge[i]);
            picture.blend(x + col, y + row, mix(top, foot, static_cast<float>(row) / line.height), line.coverage[i]);
        }
}

const Colour GOLD_LIGHT{250, 226, 150};
const Colour GOLD{232, 193, 90};
const Colour BRONZE{166, 124, 61};
const Colour BRONZE_DARK{104, 78, 40};
const Colour PARCHMENT{238, 229, 211};
const Colour PARCHMENT_DIM{201, 189, 165};
const Colour OUTLINE{9, 10, 13};

// The intro's logo: on the black of the intro, a quill over a thorned rule, the game's name in
// gold and the maker's line under it.
Picture drawLogo(const std::string& titleFont, const std::string& textFont) {
    const int W = 640, H = 480;
    Picture picture(W, H, Colour{0, 0, 0});
    // A dim glow behind the middle that fades to the intro's black before the picture's edges.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = (x - W * 0.5f) / (W * 0.5f), dy = (y - H * 0.46f) / (H * 0.5f);
            const float d = std::sqrt(dx * dx + dy * dy);
            picture.at(x, y) = mix(Colour{30, 34, 44}, Colour{0, 0, 0}, std::pow(std::min(1.0f, d / 0.95f), 0.8f));
        }

    // The quill: a vane about a curved shaft, leaning to the right, its nib below.
    const float cx = W * 0.5f, length = H * 0.40f;
    const float ruleY = H * 0.565f, ruleHalf = W * 0.30f;
    const float lean = 0.55f; // radians from upright
    const float ux = std::sin(lean), uy = -std::cos(lean); // along the shaft, nib to tip
    const float nx = -uy, ny = ux;                         // across it
    // The nib rests on the rule, the quill's middle over the picture's.
    const float nibX = cx - ux * length * 0.5f, nibY = ruleY - 5.0f;
    const int quillFoot = static_cast<int>(ruleY) + 2;
    auto along = [&](float x, float y, float& t, float& s) {
        const float px = x - nibX, py = y - nibY;
        t = (px * ux + py * uy) / length;
        s = (px * nx + py * ny) / length;
        // The shaft bends a little towards the vane's wide side near the tip.
        s -= 0.06f * t * t;
    };
    auto vane = [&](float x, float y) {
        float t, s;
        along(x, y, t, s);
        if (t < 0.22f || t > 1.0f) return false;
        const float k = (t - 0.22f) / 0.78f;
        const float wide = 0.13f * std::pow(std::sin(3.14159f * std::pow(k, 0.8f)), 0.9f);
        return s > -wide * 0.75f && s < wide;
    };
    fillShape(picture, 0, 0, W, quillFoot, vane, [&](float x, float y) {
        float t, s;
        along(x, y, t, s);
        Colour c = mix(BRONZE, GOLD_LIGHT, t);
        // Barbs: darker lines slanting back from the shaft.
        const float barb = std::fabs(std::fmod((t * 26.0f + std::fabs(s) * 40.0f), 1.0f) - 0.5f);
        if (barb < 0.12f) c = mix(c, BRONZE_DARK, 0.55f);
        return c;
    });
    auto shaft = [&](float x, float y) {
        float t, s;
        along(x, y, t, s);
        return t > -0.02f && t < 0.98f && std::fabs(s) < 0.008f + 0.006f * (1.0f - t);
    };
    fillShape(picture, 0, 0, W, quillFoot, shaft, [&](float, float) { return PARCHMENT; });
    auto nib = [&](float x, float y) {
        float t, s;
        along(x, y, t, s);
        return t > -0.1f && t < 0.02f && std::fabs(s) < 0.014f * (t + 0.1f) / 0.12f;
    };
    fillShape(picture, 0, 0, W, quillFoot, nib, [&](float, float) { return GOLD; });

    // The thorned rule under it: a stem with thorns turned up and down in turn.
    auto rule = [&](float x, float y) {
        const float u = (x - cx) / ruleHalf;
        if (std::fabs(u) > 1.0f) return false;
        const float thick = 1.6f * (1.0f - u * u) + 0.4f;
        if (std::fabs(y - ruleY) < thick) return true;
        // Thorns every 9 % of the rule, alternately above and below.
        const float k = (u + 1.0f) / 0.09f;
        const int n = static_cast<int>(k);
        const float f = k - n;
        const float height = 7.0f * (1.0f - std::fabs(u));
        const float dy = (n % 2 == 0) ? ruleY - y : y - ruleY;
        return f > 0.3f && f < 0.7f && dy > 0.0f && dy < height * (1.0f - std::fabs(f - 0.5f) / 0.2f);
    };
    fillShape(picture, static_cast<int>(cx - ruleHalf - 2), static_cast<int>(ruleY - 10), static_cast<int>(cx + ruleHalf + 2),
              static_cast<int>(ruleY + 10), rule, [&](float, float) { return BRONZE; });

    // The name, then the maker's line.
    const TextLine title = setText(titleFont, 60, "THORNQUILL", 4);
    drawText(picture, title, (W - title.width) / 2, static_cast<int>(H * 0.60f), GOLD_LIGHT, BRONZE, 2, OUTLINE);
    const TextLine maker = setText(textFont, 18, "A BRINDLEMOOR GAME", 4);
    drawText(picture, maker, (W - maker.width) / 2, static_cast<int>(H * 0.60f) + title.height + 14, PARCHMENT_DIM,
             PARCHMENT_DIM, 0, OUTLINE);
    return picture;
}

// A story page: the picture with its foot darkened and the caption centred over it.
Picture drawCaption(const std::string& textFont, const std::string& picturePath, const std::string& text) {
    Picture picture = readPicture(picturePath);
    const int H = picture.height, W = picture.width;
    const int band = H / 5;
    for (int y = H - band; y < H; ++y) {
        const float t = static_cast<float>(y - (H - band)) / band;
        const float dark = 0.72f * std::min(1.0f, t * 1.6f);
        for (int x = 0; x < W; ++x) picture.blend(x, y, Colour{0, 0, 0}, dark);
    }
    const TextLine line = setText(textFont, std::max(12, H / 24), text, 0);
    drawText(picture, line, (W - line.width) / 2, H - band / 2 - line.height / 2, PARCHMENT, PARCHMENT, 1, OUTLINE);
    return picture;
}

// The loading screen's picture: a dark band fading down from the top (the title's line, 16 pixels
// from the top at 1024 × 768) and one fading up from the foot.
Picture drawBands(const std::string& picturePath) {
    Picture picture = readPicture(picturePath);
    const int H = picture.height, W = picture.width;
    const int top = H * 9 / 100, foot = H * 12 / 100;
    for (int y = 0; y < H; ++y) {
        float dark = 0.0f;
        if (y < top) dark = 0.8f * std::min(1.0f, (top - y) / (top * 0.45f));
        if (y >= H - foot) dark = std::max(dark, 0.65f * std::min(1.0f, (y - (H - foot)) / (foot * 0.6f)));
        for (int x = 0; x < W; ++x) picture.blend(x, y, Colour{0, 0, 0}, dark);
    }
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "logo" && argc == 5) {
            writePicture(drawLogo(argv[2], argv[3]), argv[4]);
            return 0;
        }
        if (mode == "banded" && argc == 4) {
            writePicture(drawBands(argv[2]), argv[3]);
            return 0;
        }
        if (mode == "caption" && argc == 6) {
            writePicture(drawCaption(argv[2], argv[3], argv[5]), argv[4]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thq_titletool: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s logo <title font.ttf> <text font.ttf> <output.png>\n"
                 "       %s caption <text font.ttf> <picture.png> <output.png> <text>\n"
                 "       %s banded <picture.png> <output.png>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
