// The theme's look of the UI atlas's sprites (SkinTheme.h), by sprite name: the menu skin's
// buttons, frames and tabs, the options slider, the check boxes' boxes and marks, the spinner's
// spokes, the framed icons' frames, masks and shadows, the player slots' cards, the picture
// buttons' rings, the small arrows and icon buttons, the main menu's header banner and the HUD's
// plates and bars. Sprites it leaves alone (portraits, relics, avatars and other pictures) keep
// the atlas's own colours (AtlasLayout.h).
//
// Every look keeps a sprite's cuts: a nine-cut sprite's corners may be shaped, its edge pieces
// change only across the edge (they are stretched along it) and its middle piece is one colour;
// a "framed" sprite stays a fill inside a border of borderOf(fill), so that the compressed atlases
// keep no more than two colours to a block; a "ring" stays a band with a clear inside.
#ifndef THQ_TOOLS_SKINTOOL_ATLASLOOK_H
#define THQ_TOOLS_SKINTOOL_ATLASLOOK_H

#include <skintool/SkinTheme.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace skintool {

namespace atlaslook {

inline bool startsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }
inline bool endsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The state of a sprite named "<...>.normal", ".hover", ".down" (or ".pressed"),
// ".disable" (or ".disabled"), each possibly followed by ".selected": 0 to 3.
inline int stateOf(const std::string& name) {
    std::string base = endsWith(name, ".selected") ? name.substr(0, name.size() - 9) : name;
    if (endsWith(base, ".hover")) return 1;
    if (endsWith(base, ".down") || endsWith(base, ".pressed")) return 2;
    if (endsWith(base, ".disable") || endsWith(base, ".disabled")) return 3;
    return 0;
}

const Rgba CLEAR = {0, 0, 0, 0};

inline FrameStyle frame(Rgba fill, Rgba rim, int rimWidth, float radius, Rgba sheen = CLEAR) {
    return FrameStyle{fill, rim, rimWidth, theme::OUTLINE, radius, sheen};
}

// The four states of a button family: fill and rim for normal, hover, down, disable.
inline FrameStyle buttonState(const std::string& family, int state, bool selected) {
    using namespace theme;
    const Rgba sheen = withAlpha(SHEEN, 0.6f);
    if (family == "red") {
        const Rgba fills[] = {WINE, WINE_HOVER, WINE_DOWN, DISABLED};
        const Rgba rims[] = {WINE_RIM, WINE_RIM, WINE_RIM, RULE};
        return frame(fills[state], rims[state], 1, 4.0f, state < 2 ? withAlpha(WINE_RIM, 0.5f) : CLEAR);
    }
    if (family == "green") {
        const Rgba fills[] = {MOSS, MOSS_HOVER, MOSS_DOWN, DISABLED};
        const Rgba rims[] = {MOSS_RIM, MOSS_RIM, MOSS_RIM, RULE};
        return frame(fills[state], rims[state], 1, 4.0f, state < 2 ? withAlpha(MOSS_RIM, 0.5f) : CLEAR);
    }
    if (family == "minimal") {
        const Rgba fills[] = {Rgba{44, 50, 60, 255}, HOVER, PRESSED, DISABLED};
        return frame(fills[state], fills[state], 0, 3.0f);
    }
    if (selected) {
        // A toggled-on button: bronze, still dark enough for the labels' parchment.
        const Rgba fills[] = {Rgba{114, 86, 44, 255}, Rgba{122, 92, 48, 255}, Rgba{100, 75, 38, 255}, DISABLED};
        const Rgba rims[] = {GOLD, GOLD, BRONZE, RULE};
        return frame(fills[state], rims[state], 1, 4.0f, state < 2 ? withAlpha(BRONZE_LIGHT, 0.6f) : CLEAR);
    }
    const Rgba fills[] = {RAISED, HOVER, PRESSED, DISABLED};
    const Rgba rims[] = {BRONZE_DARK, BRONZE, BRONZE_DARK, RULE};
    return frame(fills[state], rims[state], 1, 4.0f, state < 2 ? sheen : CLEAR);
}

// A menu tab: pale paper when not chosen (the client greys its caption), gold when chosen.
inline FrameStyle tabState(int state, bool selected) {
    using namespace theme;
    const Rgba sheen = withAlpha(TEXT_BRIGHT, 0.35f);
    if (selected) {
        const Rgba fills[] = {CHOSEN, CHOSEN_HOVER, CHOSEN_DOWN, PALE_DISABLED};
        return frame(fills[state], BRONZE_DARK, 1, 4.0f, state < 2 ? sheen : CLEAR);
    }
    const Rgba fills[] = {PALE, PALE_HOVER, PALE_DOWN, PALE_DISABLED};
    const Rgba rims[] = {PALE_RIM, BRONZE, BRONZE_DARK, PALE_RIM};
    return frame(fills[state], rims[state], 1, 4.0f);
}

// The pixel of a nine-cut sprite in a frame style; the cut's outer bands bound the rounding.
inline Rgba cutFrame(const FrameStyle& style, int w, int h, const std::vector<int>& columns,
                     const std::vector<int>& rows, int px, int py) {
    const FrameDepth at =
        frameDepth(w, h, columns.front(), rows.front(), columns.back(), rows.back(), style.radius, px, py);
    return framePixel(style, at);
}

// A band `width` wide along the edges, clear inside: a dark outline, then the colour (a wide
// band also gets a darker line along its inner edge). One colour across the rest of the band, so
// that a stretched ring shows it wherever it is sampled; a band of three or less is all colour.
inline Rgba ringPixel(Rgba colour, int width, float radius, int w, int h, int px, int py) {
    const int edge = std::max(width, static_cast<int>(std::ceil(radius)));
    const FrameDepth at = frameDepth(w, h, edge, edge, edge, edge, radius, px, py);
    if (at.depth >= width) return CLEAR;
    Rgba c = colour;
    if (width >= 4 && at.depth < 1.0f)
        c = theme::OUTLINE;
    else if (width >= 5 && at.depth >= width - 1.0f)
        c = mixed(colour, theme::OUTLINE, 0.45f);
    return withAlpha(c, at.depth + 0.5f);
}

// A nine-cut mask: opaque inside a rounded rectangle.
inline Rgba maskPixel(int w, int h, const std::vector<int>& columns, const std::vector<int>& rows, int px, int py) {
    const float radius = std::min(columns.front(), rows.front()) * 0.75f;
    const FrameDepth at = frameDepth(w, h, columns.front(), rows.front(), columns.back(), rows.back(), radius, px, py);
    return withAlpha(theme::TEXT_BRIGHT, at.depth + 0.5f);
}

// A nine-cut inner shadow: clear in the middle, darkening towards the edges.
inline Rgba shadowPixel(int w, int h, const std::vector<int>& columns, const std::vector<int>& rows, int px, int py) {
    const float band = static_cast<float>(std::min(columns.front(), rows.front()));
    const FrameDepth at = frameDepth(w, h, columns.front(), rows.front(), columns.back(), rows.back(), band * 0.75f, px, py);
    const float t = std::max(0.0f, 1.0f - at.depth / band);
    return withAlpha(Rgba{0, 0, 0, 255}, 0.6f * t * t);
}

// A glyph's cover of pixel (px, py) of a w × h sprite: in sides of the shorter side, from the
// middle.
struct GlyphSpace {
    float u, v, s;
    GlyphSpace(int w, int h, int px, int py)
        : u((px + 0.5f - w * 0.5f) / std::min(w, h)), v((py + 0.5f - h * 0.5f) / std::min(w, h)),
          s(static_cast<float>(std::min(w, h))) {}
    // A stroke along segments through the given points (sides), half width `half` (sides).
    float stroke(std::initializer_list<float> points, float half) const {
        std::vector<float> p(points);
        float d = 1.0e6f;
        for (size_t i = 0; i + 3 < p.size(); i += 2) d = std::min(d, segmentDistance(u, v, p[i], p[i + 1], p[i + 2], p[i + 3]));
        return strokeCover(d * s, half * s);
    }
    float disc(float cu, float cv, float radius) const {
        const float du = u - cu, dv = v - cv;
        return strokeCover(std::sqrt(du * du + dv * dv) * s, radius * s);
    }
    // A triangle pointing along `dir` (0 up, 1 right, 2 down, 3 left) about (cu, cv).
    float triangle(int dir, float cu, float cv, float length, float width) const {
        float along = 0.0f, across = 0.0f;
        const float du = u - cu, dv = v - cv;
        switch (dir) {
        case 0: along = -dv; across = du; break;
        case 1: along = du; across = dv; break;
        case 2: along = dv; across = du; break;
        default: along = -du; across = dv; break;
        }
        const float base = -length * 0.5f, tip = length * 0.5f;
        if (along < base - 1.0f / s || along > tip + 1.0f / s) return 0.0f;
        const float half = width * 0.5f * (tip - along) / (tip - base);
        const float inside = std::min(std::min(along - base, tip - along), half - std::fabs(across)) * s;
        return std::max(0.0f, std::min(1.0f, inside + 0.5f));
    }
};

// `colour` at `cover`, over `under`.
inline Rgba paint(const Rgba& under, const Rgba& colour, float cover) {
    return cover > 0.0f ? over(withAlpha(colour, cover), under) : under;
}

// A glyph with a dark edge around it, readable on any ground.
inline Rgba outlined(const Rgba& under, const Rgba& colour, float edgeCover, float cover) {
    return paint(paint(under, withAlpha(theme::OUTLINE, 0.75f), edgeCover), colour, cover);
}

// The four glyph colours of a state.
inline Rgba glyphColour(int state) {
    using namespace theme;
    const Rgba colours[] = {TEXT, TEXT_BRIGHT, GOLD, TEXT_DISABLED};
    return colours[state];
}

// The main menu's header banner: a dusk band with a bronze foot and the two heroes' shapes.
inline Rgba bannerPixel(bool hardcore, int w, int h, int px, int py) {
    using namespace theme;
    const float y = (py + 0.5f) / h, x = (px + 0.5f) / w;
    const Rgba top = hardcore ? Rgba{70, 24, 26, 255} : Rgba{44, 52, 66, 255};
    const Rgba bottom = hardcore ? Rgba{24, 10, 12, 255} : NIGHT;
    Rgba c = mixed(top, bottom, y);
    if (py >= h - 2) return py == h - 1 ? BRONZE_DARK : BRONZE;
    // Two figures standing on the foot, to the right: a knight and a smaller squire, each a head,
    // shoulders and body; the knight holds a blade up.
    const float aspect = static_cast<float>(w) / h;
    auto figure = [&](float cx, float scale) {
        const float fx = (x - cx) * aspect / scale, fy = (1.0f - y) / scale; // up from the foot
        const float head = std::sqrt(fx * fx + (fy - 0.78f) * (fy - 0.78f)) < 0.12f ? 1.0f : 0.0f;
        const float bodyHalf = 0.2f + 0.06f * (0.62f - fy);
        const float body = (fy > 0.0f && fy < 0.64f && std::fabs(fx) < bodyHalf) ? 1.0f : 0.0f;
        return std::max(head, body);
    };
    const float knight = figure(0.72f, 1.0f);
    const float blade = (std::fabs((x - 0.72f) * aspect - 0.3f) < 0.035f && 1.0f - y > 0.3f && 1.0f - y < 0.97f) ? 1.0f : 0.0f;
    const float squire = figure(0.87f, 0.78f);
    const Rgba shade = hardcore ? Rgba{16, 6, 8, 255} : Rgba{14, 16, 20, 255};
    if (std::max(std::max(knight, blade), squire) > 0.0f) c = shade;
    return c;
}

// The spinner's spoke at `degrees` clockwise from straight up, white (the indicator tints it).
inline Rgba spokePixel(float degrees, int w, int h, int px, int py) {
    const GlyphSpace g(w, h, px, py);
    const float a = degrees * 3.14159265f / 180.0f;
    const float su = std::sin(a), sv = -std::cos(a);
    const float cover = g.stroke({su * 0.2f, sv * 0.2f, su * 0.4f, sv * 0.4f}, 0.07f);
    return withAlpha(theme::TEXT_BRIGHT, cover);
}

// The sample level's little picture: the field from above, four tiles of ground in a wall.
inline Rgba fieldPicture(int w, int h, int px, int py) {
    const float x = (px + 0.5f) / w, y = (py + 0.5f) / h;
    const Rgba wall = {92, 74, 52, 255}, light = {110, 130, 84, 255}, dark = {86, 104, 66, 255};
    if (px == 0 || py == 0 || px == w - 1 || py == h - 1) return theme::OUTLINE;
    const float mx = 0.12f, my = 0.14f;
    if (x < mx || x > 1.0f - mx || y < my || y > 1.0f - my) return wall;
    const int cx = static_cast<int>((x - mx) / (1.0f - 2.0f * mx) * 8.0f), cy = static_cast<int>((y - my) / (1.0f - 2.0f * my) * 8.0f);
    Rgba c = (cx + cy) % 2 == 0 ? light : dark;
    // The lamp near the east wall, the wolf's mark in the far corner.
    const float lx = (x - 0.8f) * w / h, ly = y - 0.3f;
    if (lx * lx + ly * ly < 0.004f) c = theme::GOLD;
    const float wx = (x - 0.72f) * w / h, wy = y - 0.72f;
    if (wx * wx + wy * wy < 0.003f) c = Rgba{60, 58, 62, 255};
    return c;
}

} // namespace atlaslook

// The look of pixel (px, py) of a sprite, by its name, size and cuts (`ring` above 0 for a
// ring); false for a sprite the theme leaves alone.
inline bool atlasLook(const std::string& name, int w, int h, const std::vector<int>& columns,
                      const std::vector<int>& rows, int ring, bool framed, int px, int py, Rgba& out) {
    using namespace atlaslook;
    using namespace theme;
    const bool cut = columns.size() > 1 || rows.size() > 1;
    const int state = stateOf(name);
    const bool selected = endsWith(name, ".selected");

    // Framed sprites keep their border: the theme chooses the fill.
    if (framed) {
        Rgba fill;
        bool themed = true;
        if (name == "frame.party.player.gray.background" || name == "frame.lobby.player.gray.background")
            fill = PALE;
        else if (name == "frame.party.player.yellow.background")
            fill = CHOSEN;
        else if (name == "frame.lobby.player.green.background")
            fill = Rgba{222, 238, 210, 255};
        else if (name == "frame.lobby.player.red.background")
            fill = Rgba{244, 218, 214, 255};
        else if (name == "header.gradient.green")
            fill = MOSS_DOWN;
        else if (name == "header.gradient.yellow")
            fill = HEADER;
        else if (name == "playerHud.main.background" || name == "playerHud.boss.frame" ||
                 name == "playerHud.teamStatus.background" || name == "playerHud.objective.back")
            fill = PLATE;
        else if (name == "playerHud.main.health" || name == "playerHud.boss.health" ||
                 name == "playerHud.teamStatus.health.full")
            fill = HEALTH;
        else if (name == "playerHud.main.energy" || name == "playerHud.objective.front")
            fill = ENERGY;
        else if (name == "playerHud.teamStatus.health.empty" || name == "resurrect.bar.empty")
            fill = SPENT;
        else if (name == "resurrect.bar.full")
            fill = MOSS_RIM;
        else if (name == "playerHud.main.solid")
            fill = NIGHT;
        else if (name == "playerHud.objective.value")
            fill = GOLD;
        else if (name == "playerHud.objective.category")
            fill = HEADER;
        else if (name == "playerHud.boss.portrait.background")
            fill = HEADER;
        else if (name == "playerHud.main.relic.background")
            fill = WELL;
        else
            themed = false;
        if (themed) {
            const bool edge = px <= 0 || py <= 0 || px >= w - 1 || py >= h - 1;
            out = edge ? borderOf(fill) : fill;
            return true;
        }
        if (name == "level.field") {
            out = fieldPicture(w, h, px, py);
            return true;
        }
        return false;
    }

    if (ring > 0) {
        Rgba colour;
        if (endsWith(name, ".yellow") || name == "button.character.selected" || name == "button.relic.selected")
            colour = GOLD;
        else if (endsWith(name, ".gray"))
            colour = Rgba{150, 146, 138, 255};
        else if (endsWith(name, ".green") || name == "playerHud.main.relic.green")
            colour = MOSS_RIM;
        else if (endsWith(name, ".red"))
            colour = WINE_RIM;
        else if (startsWith(name, "overlay.dead."))
            colour = Rgba{96, 24, 24, 255};
        else if (name == "playerHud.main.relic.locked")
            colour = RULE;
        else if (startsWith(name, "playerHud.teamStatus.frame.")) {
            const Rgba players[] = {Rgba{84, 130, 196, 255}, Rgba{104, 168, 92, 255}, Rgba{214, 140, 64, 255},
                                    Rgba{160, 104, 196, 255}};
            colour = players[(name.back() - '0') & 3];
        } else if (startsWith(name, "button.relic.empty.")) {
            const Rgba colours[] = {RULE, SHEEN, BRONZE_DARK, DISABLED};
            colour = colours[state];
        } else if (startsWith(name, "button.relic.")) {
            const Rgba colours[] = {BRONZE, BRONZE_LIGHT, BRONZE_DARK, RULE};
            colour = colours[state];
        } else
            colour = BRONZE;
        out = ringPixel(colour, ring, ring + 1.0f, w, h, px, py);
        return true;
    }

    if (cut) {
        // Buttons, frames and tabs.
        if (startsWith(name, "button.black.") || startsWith(name, "button.red.") || startsWith(name, "button.green.") ||
            startsWith(name, "button.minimal.")) {
            const std::string family = name.substr(7, name.find('.', 7) - 7);
            out = cutFrame(buttonState(family, state, selected), w, h, columns, rows, px, py);
            return true;
        }
        if (startsWith(name, "tab.")) {
            out = cutFrame(tabState(state, selected), w, h, columns, rows, px, py);
            return true;
        }
        if (endsWith(name, ".mask")) {
            out = maskPixel(w, h, columns, rows, px, py);
            return true;
        }
        if (endsWith(name, ".shadow")) {
            out = shadowPixel(w, h, columns, rows, px, py);
            return true;
        }
        if (name == "icon.goal.stars") {
            // The results' two stars, one a half: the left gold, the right (drawn mirrored) pale
            // gold, each a five-pointed star on clear.
            const int half = columns.front();
            const bool right = px >= half;
            const float cx = (right ? half + (w - half) * 0.5f : half * 0.5f), cy = h * 0.5f;
            const float x = px + 0.5f - cx, y = py + 0.5f - cy;
            const float r = std::sqrt(x * x + y * y), a = std::atan2(x, -y);
            const float outer = std::min(half, h) * 0.48f, inner = outer * 0.45f;
            const float k = std::fabs(std::fmod(a / (2.0f * 3.14159265f / 5.0f) + 10.5f, 1.0f) - 0.5f) * 2.0f; // 0 at a point
            const float edge = inner + (outer - inner) * (1.0f - k);
            const Rgba fill = right ? Rgba{240, 214, 140, 255} : GOLD;
            out = paint(paint(CLEAR, OUTLINE, std::max(0.0f, std::min(1.0f, edge + 1.5f - r))), fill,
                        std::max(0.0f, std::min(1.0f, edge + 0.5f - r)));
            return true;
        }
        if (name == "frame.titledGroup") {
            // The upper twelve rows frame the title (a warm band, open below, a bronze line at its
            // foot), the lower twelve the body (open above): stacked, one titled box.
            const int split = rows[0] + rows[1] + rows[2];
            if (py < split) {
                const FrameDepth at = frameDepth(w, 1 << 20, columns.front(), rows.front(), columns.back(), 0, 5.0f, px, py);
                out = framePixel(frame(HEADER, BRONZE, 1, 5.0f, withAlpha(BRONZE_LIGHT, 0.5f)), at);
                if (py == split - 1 && at.depth >= 2.0f) out = BRONZE_DARK;
            } else {
                const FrameDepth at = frameDepth(w, h - split, columns.front(), 0, columns.back(), rows.back(), 5.0f, px, py - split);
                out = framePixel(frame(SLATE, BRONZE, 1, 5.0f), at);
            }
            return true;
        }
        FrameStyle style;
        bool known = true;
        if (name == "frame.main")
            style = frame(SLATE, BRONZE, 2, 6.0f, withAlpha(BRONZE_LIGHT, 0.5f));
        else if (name == "frame.inner")
            style = FrameStyle{WELL, Rgba{22, 25, 30, 255}, 1, Rgba{12, 14, 17, 255}, 3.0f, CLEAR};
        else if (name == "frame.inner.highlight")
            style = FrameStyle{WELL, BRONZE, 1, Rgba{12, 14, 17, 255}, 3.0f, CLEAR};
        else if (name == "frame.popup.green")
            style = frame(SLATE, MOSS_RIM, 2, 6.0f, withAlpha(MOSS_RIM, 0.45f));
        else if (name == "frame.popup.yellow")
            style = frame(SLATE, GOLD, 2, 6.0f, withAlpha(GOLD, 0.45f));
        else if (name == "frame.selection.white")
            style = FrameStyle{CLEAR, Rgba{240, 230, 204, 255}, 2, OUTLINE, 5.0f, CLEAR};
        else if (name == "frame.popup.white.alpha32")
            style = FrameStyle{Rgba{255, 255, 255, 32}, Rgba{255, 255, 255, 72}, 1, Rgba{255, 255, 255, 40}, 5.0f, CLEAR};
        else if (name == "frame.collection.green")
            style = frame(WELL, MOSS_RIM, 1, 4.0f);
        else if (name == "frame.collection.yellow")
            style = frame(WELL, GOLD, 1, 4.0f);
        else if (name == "frame.options")
            style = frame(SLATE, BRONZE_DARK, 1, 4.0f);
        else if (name == "frame.goal.description")
            style = frame(Rgba{44, 50, 60, 255}, RULE, 1, 3.0f);
        else if (name == "frame.goal.description.success")
            style = frame(MOSS_DOWN, MOSS_RIM, 1, 3.0f);
        else if (name == "frame.goal.description.highlight")
            style = frame(HOVER, GOLD, 1, 3.0f);
        else if (name == "frame.goal.description.fail")
            style = frame(WINE_DOWN, WINE_RIM, 1, 3.0f);
        else if (name == "slider.bar")
            style = frame(WELL, RULE, 1, 4.0f);
        else if (startsWith(name, "button.character.")) {
            const Rgba fills[] = {RAISED, HOVER, PRESSED, DISABLED};
            style = frame(fills[state], state == 1 ? BRONZE : BRONZE_DARK, 1, 5.0f);
        } else if (name == "frame.character" || name == "frame.relic" || name == "frame.portrait.highlight") {
            // Frames over a picture: a rim, clear inside.
            const Rgba rim = name == "frame.relic" ? GOLD : name == "frame.character" ? BRONZE : BRONZE_LIGHT;
            const int width = name == "frame.portrait.highlight" ? 2 : 3;
            out = ringPixel(rim, width, width + 2.0f, w, h, px, py);
            return true;
        } else
            known = false;
        if (known) {
            out = cutFrame(style, w, h, columns, rows, px, py);
            return true;
        }
        return false;
    }

    // Whole sprites.
    const GlyphSpace g(w, h, px, py);
    const Rgba glyph = glyphColour(state);
    if (startsWith(name, "slider.handle.")) {
        const Rgba fills[] = {BRONZE_LIGHT, GOLD, BRONZE, RULE};
        const FrameDepth at = frameDepth(w, h, 5, 5, 5, 5, 5.0f, px, py);
        out = framePixel(frame(fills[state], BRONZE_DARK, 1, 5.0f, withAlpha(TEXT_BRIGHT, 0.45f)), at);
        // Three grip lines across the middle.
        const float grip = g.stroke({-0.18f, -0.12f, 0.18f, -0.12f}, 0.03f) + g.stroke({-0.18f, 0.0f, 0.18f, 0.0f}, 0.03f) +
                           g.stroke({-0.18f, 0.12f, 0.18f, 0.12f}, 0.03f);
        if (at.depth >= 2.0f) out = paint(out, withAlpha(BRONZE_DARK, 0.8f), std::min(1.0f, grip));
        return true;
    }
    if (startsWith(name, "header.heroes.silhouette")) {
        out = bannerPixel(endsWith(name, ".hardcore"), w, h, px, py);
        return true;
    }
    if (startsWith(name, "button.check.")) {
        if (name.find(".mark.") != std::string::npos || name.find(".x.") != std::string::npos) {
            // The mark over the box: a tick, or a cross, with a dark edge.
            const bool tick = name.find(".mark.") != std::string::npos;
            const Rgba marks[] = {GOLD, Rgba{250, 214, 120, 255}, BRONZE_LIGHT, TEXT_DISABLED};
            // The cross style marks a choice (a ballot's cross): the same gold as the tick.
            const Rgba crosses[] = {GOLD, Rgba{250, 214, 120, 255}, BRONZE_LIGHT, TEXT_DISABLED};
            const float half = 0.085f;
            float cover, edge;
            if (tick) {
                cover = g.stroke({-0.25f, 0.02f, -0.07f, 0.2f, 0.26f, -0.2f}, half);
                edge = g.stroke({-0.25f, 0.02f, -0.07f, 0.2f, 0.26f, -0.2f}, half + 0.06f);
            } else {
                cover = std::max(g.stroke({-0.2f, -0.2f, 0.2f, 0.2f}, half), g.stroke({-0.2f, 0.2f, 0.2f, -0.2f}, half));
                edge = std::max(g.stroke({-0.2f, -0.2f, 0.2f, 0.2f}, half + 0.06f),
                                g.stroke({-0.2f, 0.2f, 0.2f, -0.2f}, half + 0.06f));
            }
            out = outlined(CLEAR, tick ? marks[state] : crosses[state], edge, cover);
            return true;
        }
        // The box: a dark well with a light rim, gold when hovered.
        const Rgba fills[] = {WELL, WELL, PRESSED, DISABLED};
        const Rgba rims[] = {Rgba{176, 164, 140, 255}, GOLD, BRONZE, RULE};
        const FrameDepth at = frameDepth(w, h, 4, 4, 4, 4, 4.0f, px, py);
        out = framePixel(FrameStyle{fills[state], rims[state], 2, OUTLINE, 4.0f, CLEAR}, at);
        return true;
    }
    if (startsWith(name, "busy.")) {
        out = spokePixel(static_cast<float>(std::atoi(name.c_str() + 5)), w, h, px, py);
        return true;
    }
    if (startsWith(name, "ps4.button.")) {
        const std::string which = name.substr(11);
        // A dark round button with a light rim and its sign.
        const float outer = g.disc(0.0f, 0.0f, 0.46f), inner = g.disc(0.0f, 0.0f, 0.4f);
        out = paint(paint(CLEAR, NIGHT, outer), RULE, std::max(0.0f, outer - inner));
        float cover = 0.0f;
        Rgba colour = TEXT;
        if (which == "cross") {
            cover = std::max(g.stroke({-0.18f, -0.18f, 0.18f, 0.18f}, 0.05f), g.stroke({-0.18f, 0.18f, 0.18f, -0.18f}, 0.05f));
            colour = Rgba{140, 170, 230, 255};
        } else if (which == "circle") {
            cover = std::max(0.0f, g.disc(0.0f, 0.0f, 0.22f) - g.disc(0.0f, 0.0f, 0.13f));
            colour = Rgba{230, 120, 110, 255};
        } else if (which == "square") {
            cover = g.stroke({-0.17f, -0.17f, 0.17f, -0.17f, 0.17f, 0.17f, -0.17f, 0.17f, -0.17f, -0.17f}, 0.045f);
            colour = Rgba{224, 150, 200, 255};
        } else {
            cover = g.stroke({0.0f, -0.2f, 0.2f, 0.15f, -0.2f, 0.15f, 0.0f, -0.2f}, 0.045f);
            colour = Rgba{120, 210, 170, 255};
        }
        out = paint(out, colour, cover);
        return true;
    }
    if (startsWith(name, "arrow.down.") || startsWith(name, "arrow.up.") || startsWith(name, "arrow.bottom.")) {
        // The chat's scroll buttons: a round plate with its arrow (to the newest: an arrow on a bar).
        const Rgba plates[] = {RAISED, HOVER, PRESSED, DISABLED};
        const FrameDepth at = frameDepth(w, h, w / 2, h / 2, w - w / 2, h - h / 2, w * 0.5f, px, py);
        out = framePixel(frame(plates[state], state == 1 ? BRONZE : BRONZE_DARK, 1, w * 0.5f), at);
        if (startsWith(name, "arrow.up."))
            out = paint(out, glyph, g.triangle(0, 0.0f, 0.0f, 0.3f, 0.42f));
        else if (startsWith(name, "arrow.down."))
            out = paint(out, glyph, g.triangle(2, 0.0f, 0.0f, 0.3f, 0.42f));
        else
            out = paint(out, glyph, std::max(g.triangle(2, 0.0f, -0.04f, 0.26f, 0.42f), g.stroke({-0.2f, 0.17f, 0.2f, 0.17f}, 0.04f)));
        return true;
    }
    if (startsWith(name, "button.character.arrow")) {
        const bool right = name.find("arrowRight") != std::string::npos;
        const Rgba colours[] = {TEXT, GOLD, BRONZE, TEXT_DISABLED};
        const float d = right ? 1.0f : -1.0f;
        const std::initializer_list<float> chevron = {-0.14f * d, -0.42f, 0.14f * d, 0.0f, -0.14f * d, 0.42f};
        out = outlined(CLEAR, colours[state], g.stroke(chevron, 0.16f), g.stroke(chevron, 0.1f));
        return true;
    }
    if (startsWith(name, "button.icon.plus.") || startsWith(name, "button.icon.minus.")) {
        const bool plus = startsWith(name, "button.icon.plus.");
        const Rgba plates[] = {plus ? MOSS : WINE, plus ? MOSS_HOVER : WINE_HOVER, plus ? MOSS_DOWN : WINE_DOWN, DISABLED};
        const FrameDepth at = frameDepth(w, h, w / 2, h / 2, w - w / 2, h - h / 2, w * 0.5f, px, py);
        out = framePixel(frame(plates[state], state == 3 ? RULE : (plus ? MOSS_RIM : WINE_RIM), 1, w * 0.5f), at);
        float cover = g.stroke({-0.25f, 0.0f, 0.25f, 0.0f}, 0.07f);
        if (plus) cover = std::max(cover, g.stroke({0.0f, -0.25f, 0.0f, 0.25f}, 0.07f));
        out = paint(out, state == 3 ? TEXT_DISABLED : TEXT_BRIGHT, cover);
        return true;
    }
    if (startsWith(name, "button.icon.chat.")) {
        // A speech bubble with its tail, inside a dark edge.
        const bool edge = std::fabs(g.u) < 0.4f && g.v > -0.32f && g.v < 0.16f;
        const bool body = std::fabs(g.u) < 0.34f && g.v > -0.26f && g.v < 0.1f;
        out = outlined(CLEAR, glyph, edge ? 1.0f : 0.0f, body ? 1.0f : 0.0f);
        out = paint(out, glyph, g.triangle(2, -0.12f, 0.24f, 0.16f, 0.16f));
        return true;
    }
    if (startsWith(name, "button.icon.refresh.")) {
        // A circling arrow.
        const float r = std::sqrt(g.u * g.u + g.v * g.v);
        const float angle = std::atan2(g.v, g.u);
        const float arc = (std::fabs(r - 0.3f) < 0.06f && angle > -2.6f) ? 1.0f : 0.0f;
        const float head = g.triangle(2, 0.3f, -0.06f, 0.2f, 0.26f);
        out = paint(CLEAR, glyph, std::max(arc, head));
        return true;
    }
    if (startsWith(name, "button.icon.addFriend.")) {
        const float person = std::max(g.disc(-0.12f, -0.16f, 0.13f), (std::fabs(g.u + 0.12f) < 0.24f && g.v > 0.04f && g.v < 0.38f) ? 1.0f : 0.0f);
        const float plus = std::max(g.stroke({0.22f, -0.02f, 0.46f, -0.02f}, 0.05f), g.stroke({0.34f, -0.14f, 0.34f, 0.1f}, 0.05f));
        out = paint(paint(CLEAR, glyph, person), state == 3 ? TEXT_DISABLED : GOLD, plus);
        return true;
    }
    if (name == "icon.x.white") {
        out = paint(CLEAR, TEXT_BRIGHT, std::max(g.stroke({-0.3f, -0.3f, 0.3f, 0.3f}, 0.1f), g.stroke({-0.3f, 0.3f, 0.3f, -0.3f}, 0.1f)));
        return true;
    }
    if (startsWith(name, "icon.health.") || startsWith(name, "icon.attack.")) {
        // Upgrade marks: a heart of health or a blade of attack; full, spent, or lit.
        const bool health = startsWith(name, "icon.health.");
        const Rgba fill = endsWith(name, ".empty") ? SPENT : endsWith(name, ".highlight") ? GOLD : (health ? HEALTH : Rgba{206, 190, 160, 255});
        float cover;
        if (health)
            cover = std::max(std::max(g.disc(-0.17f, -0.1f, 0.19f), g.disc(0.17f, -0.1f, 0.19f)), g.triangle(2, 0.0f, 0.12f, 0.42f, 0.74f));
        else
            cover = std::max(g.stroke({-0.3f, 0.3f, 0.28f, -0.28f}, 0.09f), g.stroke({-0.34f, 0.14f, -0.14f, 0.34f}, 0.07f));
        out = paint(CLEAR, fill, cover);
        // A solid middle, so that a probe at the middle sees the fill.
        if (g.disc(0.0f, 0.0f, 0.12f) >= 1.0f) out = fill;
        return true;
    }
    return false;
}

} // namespace skintool

#endif
