// The sample GUI's theme: its colours and the small pieces of geometry that the skin tool paints
// with (SkinLayout.h for the toolkit skin image, AtlasLook.h for the UI atlas), and the contrast
// measure the look is held to. Pure functions, so the tests compute what the tool painted.
//
// The menus are dark: parchment text on slate panels with bronze rims, green and wine buttons,
// gold for what is chosen. The client greys some labels to (110, 110, 110) (unselected tabs,
// empty party and lobby slots, disabled controls); a grey that dark reads at 4.5:1 only on a fill
// of relative luminance 0.87 or more, so those labels sit on pale fills, and the style table
// gives the same labels' other states the ink colour.
#ifndef THQ_TOOLS_SKINTOOL_SKINTHEME_H
#define THQ_TOOLS_SKINTOOL_SKINTHEME_H

#include <algorithm>
#include <cmath>

namespace skintool {

struct Rgba {
    unsigned char r, g, b, a;
};

namespace theme {

// Texts.
const Rgba TEXT = {238, 229, 211, 255};        // the labels' parchment
const Rgba TEXT_BRIGHT = {255, 255, 255, 255}; // hovered button texts, bright labels
const Rgba TEXT_DIM = {201, 189, 165, 255};    // dark labels, the toolkit's secondary text
const Rgba TEXT_DISABLED = {142, 136, 126, 255};
const Rgba INK = {43, 33, 24, 255};            // texts on pale and gold fills
const Rgba GOLD = {232, 193, 90, 255};         // highlights, pressed texts, ticks
const Rgba CLIENT_GREY = {110, 110, 110, 255}; // what the client greys labels to

// Panels, darkest first.
const Rgba OUTLINE = {9, 10, 13, 255};
const Rgba NIGHT = {18, 20, 25, 255};
const Rgba WELL = {27, 31, 37, 255};   // sunken content, text boxes, check boxes
const Rgba SLATE = {37, 42, 50, 255};  // panels
const Rgba RAISED = {49, 56, 68, 255}; // buttons, combo boxes
const Rgba HOVER = {60, 69, 84, 255};
const Rgba PRESSED = {30, 35, 42, 255};
const Rgba DISABLED = {40, 42, 46, 255};
const Rgba SHEEN = {86, 96, 112, 255}; // the lit top edge of raised things
const Rgba RULE = {64, 72, 86, 255};   // thin lines inside panels

// Rims and accents.
const Rgba BRONZE = {166, 124, 61, 255};
const Rgba BRONZE_DARK = {104, 78, 40, 255};
const Rgba BRONZE_LIGHT = {214, 172, 98, 255};
const Rgba HEADER = {58, 49, 36, 255}; // the warm band behind a group's title

// The green and the wine buttons.
const Rgba MOSS = {47, 91, 54, 255};
const Rgba MOSS_HOVER = {56, 106, 64, 255};
const Rgba MOSS_DOWN = {37, 74, 43, 255};
const Rgba MOSS_RIM = {111, 163, 95, 255};
const Rgba WINE = {107, 42, 44, 255};
const Rgba WINE_HOVER = {128, 54, 58, 255};
const Rgba WINE_DOWN = {85, 32, 31, 255};
const Rgba WINE_RIM = {192, 88, 90, 255};

// Pale fills: under the client's grey labels (relative luminance 0.87 and more).
const Rgba PALE = {246, 243, 236, 255};
const Rgba PALE_HOVER = {255, 253, 248, 255};
const Rgba PALE_DOWN = {244, 241, 235, 255};
const Rgba PALE_DISABLED = {228, 224, 216, 255};
const Rgba PALE_RIM = {150, 138, 118, 255};
// Gold fills: chosen tabs, the party leader's slot; ink text.
const Rgba CHOSEN = {226, 182, 82, 255};
const Rgba CHOSEN_HOVER = {238, 198, 104, 255};
const Rgba CHOSEN_DOWN = {204, 160, 66, 255};

// The HUD: slate plates, health red, energy blue.
const Rgba PLATE = {30, 34, 41, 255};
const Rgba HEALTH = {170, 48, 46, 255};
const Rgba ENERGY = {48, 104, 168, 255};
const Rgba SPENT = {52, 44, 44, 255};

} // namespace theme

// The border of a fill: each channel at three fifths.
inline Rgba borderOf(const Rgba& fill) {
    return Rgba{static_cast<unsigned char>(fill.r * 3 / 5), static_cast<unsigned char>(fill.g * 3 / 5),
                static_cast<unsigned char>(fill.b * 3 / 5), fill.a};
}

inline Rgba withAlpha(Rgba colour, float alpha) {
    colour.a = static_cast<unsigned char>(std::lround(std::max(0.0f, std::min(1.0f, alpha)) * colour.a));
    return colour;
}

// a at t = 0, b at t = 1.
inline Rgba mixed(const Rgba& a, const Rgba& b, float t) {
    t = std::max(0.0f, std::min(1.0f, t));
    auto channel = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * t));
    };
    return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// `top` over `bottom`, straight alpha.
inline Rgba over(const Rgba& top, const Rgba& bottom) {
    const float ta = top.a / 255.0f, ba = bottom.a / 255.0f;
    const float a = ta + ba * (1.0f - ta);
    if (a <= 0.0f) return Rgba{0, 0, 0, 0};
    auto channel = [&](unsigned char t, unsigned char b) {
        return static_cast<unsigned char>(std::lround((t * ta + b * ba * (1.0f - ta)) / a));
    };
    return Rgba{channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b),
                static_cast<unsigned char>(std::lround(a * 255.0f))};
}

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two (1 to 21).
inline double relativeLuminance(const Rgba& c) {
    auto linear = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

inline double contrastRatio(const Rgba& a, const Rgba& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Distance from (px, py) to the segment from (ax, ay) to (bx, by).
inline float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    float t = length > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    const float x = ax + t * dx - px, y = ay + t * dy - py;
    return std::sqrt(x * x + y * y);
}

// How much of a pixel a stroke of half width `half` covers, at the pixel centre's distance `d`
// from the stroke's middle line (a one-pixel soft edge).
inline float strokeCover(float d, float half) { return std::max(0.0f, std::min(1.0f, half + 0.5f - d)); }

// A nine-slice frame: the depth of a pixel below the frame's outer edge, measured so that a
// stretched piece stays right. The sprite's edge bands are `left`, `top`, `right` and `bottom`
// pixels wide; inside the middle column only the distance to the top or bottom counts (those
// pieces stretch sideways), inside the middle row only the distance to the sides, and the middle
// piece is deeper than any band. Corners are rounded with `radius`. The pixel centre of the first
// row or column lies 0.5 deep; a pixel outside the rounding lies below 0.
struct FrameDepth {
    float depth;
    bool topEdge; // nearest to the top edge (for a lit top)
};

inline FrameDepth frameDepth(int w, int h, int left, int top, int right, int bottom, float radius, int px, int py) {
    const float far = 1.0e6f;
    const float dx = px < left ? px + 0.5f : (px >= w - right ? w - px - 0.5f : far);
    const float dy = py < top ? py + 0.5f : (py >= h - bottom ? h - py - 0.5f : far);
    FrameDepth result{std::min(dx, dy), py < top && dy <= dx};
    if (radius > 0.0f && dx < radius && dy < radius) {
        const float cx = radius - dx, cy = radius - dy;
        result.depth = radius - std::sqrt(cx * cx + cy * cy);
    }
    return result;
}

// The look of a frame: an outline, a rim inside it, an optional lit line under the top rim and
// the fill.
struct FrameStyle {
    Rgba fill;
    Rgba rim;
    int rimWidth;
    Rgba outline;
    float radius;
    Rgba sheen; // alpha 0: no lit line
};

inline Rgba framePixel(const FrameStyle& style, const FrameDepth& at) {
    Rgba colour;
    if (at.depth < 1.0f)
        colour = style.outline;
    else if (at.depth < 1.0f + style.rimWidth)
        colour = style.rim;
    else if (at.topEdge && style.sheen.a > 0 && at.depth < 2.0f + style.rimWidth)
        colour = over(style.sheen, style.fill);
    else
        colour = style.fill;
    return withAlpha(colour, at.depth + 0.5f);
}

} // namespace skintool

#endif
