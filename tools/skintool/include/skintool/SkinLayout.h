// What the skin tool paints into "DefaultSkin.png" (512 × 512): every nine-slice region and single
// image of the textured skin's layout in the theme of SkinTheme.h, and the 49 palette colours as
// 8 × 8 blocks around their sample pixels in rows 500 and 508. The tests read the same table to
// know which colour each region or image shows at its middle.
//
// Regions are frames (an outline, a rim and a fill) whose rims stay inside the region's smallest
// margin, so that the skin's stretched pieces keep them straight; images (check boxes, radio
// buttons, arrows, window buttons) carry a glyph. An image drawn stretched to twice its size is
// sampled at its middle between four texels: every glyph either covers those four or leaves them
// all to the background, so that the middle shows one colour.
#ifndef THQ_TOOLS_SKINTOOL_SKINLAYOUT_H
#define THQ_TOOLS_SKINTOOL_SKINLAYOUT_H

#include <skintool/SkinTheme.h>

#include <string>
#include <vector>

namespace skintool {

const int SKIN_SIZE = 512;

// What is drawn over an image's background.
enum class SkinGlyph { None, Tick, Dot, Plus, Minus, ArrowUp, ArrowDown, ArrowRight, Cross, Bar, Window, Windows };

// One region or image: its name, its rectangle as the skin prepares it (the picture covers x to
// x + w - 1 and y to y + h - 1), how it is painted, and `fill`, the colour at its middle.
struct SkinArea {
    std::string name;
    int x, y, w, h;
    bool image;
    FrameStyle frame; // a region's frame, an image's background
    int titleRows;    // a region's band of `band` along the top, inside the rim (0: none)
    Rgba band;
    SkinGlyph glyph;
    Rgba glyphColour;
    Rgba fill;
};

// The palette colour of each of the skin's 49 colour indices: the label texts (2 to 5), the
// button texts (21 to 24), the tooltip text (48), the property rows and tree lines, the modal
// background (47, translucent, as a dimming layer is); the indices no control reads take quiet
// panel shades.
inline Rgba paletteColour(int index) {
    using namespace theme;
    switch (index) {
    case 2: return TEXT;
    case 3: return TEXT_BRIGHT;
    case 4: return TEXT_DIM;
    case 5: return GOLD;
    case 6: return Rgba{138, 128, 112, 255};
    case 10: return RULE;
    case 11: return BRONZE;
    case 12: return SHEEN;
    case 13: return SLATE;
    case 14: return RAISED;
    case 15: return HOVER;
    case 19: return RAISED;
    case 21: return TEXT;
    case 22: return TEXT_BRIGHT;
    case 23: return GOLD;
    case 24: return TEXT_DISABLED;
    case 47: return Rgba{10, 12, 16, 170};
    case 48: return TEXT;
    default:
        // Quiet slate shades, a step apart, so that a misread index still looks like the skin.
        return Rgba{static_cast<unsigned char>(40 + index % 7 * 4), static_cast<unsigned char>(45 + index % 5 * 4),
                    static_cast<unsigned char>(54 + index % 3 * 5), 255};
    }
}

// The sample pixel of each colour index, as the skin reads it.
inline void palettePixel(int index, int& x, int& y) {
    static const int pixels[49][2] = {
        {4, 508},   {12, 508},  {68, 508},  {76, 508},  {68, 500},  {76, 500},  {84, 508},  {92, 508},  {84, 500},
        {92, 500},  {100, 508}, {108, 508}, {100, 500}, {116, 508}, {124, 508}, {116, 500}, {132, 508}, {140, 508},
        {132, 500}, {124, 500}, {108, 500}, {20, 508},  {28, 508},  {20, 500},  {28, 500},  {36, 508},  {44, 508},
        {36, 500},  {44, 500},  {52, 508},  {60, 508},  {52, 500},  {60, 500},  {148, 500}, {156, 500}, {164, 508},
        {172, 508}, {164, 500}, {172, 500}, {180, 508}, {188, 508}, {180, 500}, {188, 500}, {196, 508}, {204, 508},
        {196, 500}, {204, 500}, {148, 508}, {156, 508}};
    x = pixels[index][0];
    y = pixels[index][1];
}

// The disabled scroll buttons lie beyond the image's right edge (x 528); sampled with edge
// clamping they show the last column, which the tool paints in their colour over their rows.
const int DISABLED_SCROLL_COLUMN = SKIN_SIZE - 1;

// The colour the disabled scroll buttons show through the clamped last column.
inline Rgba disabledScrollButtonFill() { return theme::DISABLED; }

// The colour of pixel (px, py) inside the area (0 to w - 1, 0 to h - 1).
inline Rgba skinPixel(const SkinArea& area, int px, int py) {
    const float radius = area.frame.radius;
    const int band = area.frame.rimWidth + 1;
    // The rounding reaches as far in as its radius; every region's margins are at least that wide.
    const int edge = std::max(band, static_cast<int>(std::ceil(radius)));
    const FrameDepth at = frameDepth(area.w, area.h, edge, edge, edge, edge, radius, px, py);
    Rgba colour = framePixel(area.frame, at);
    if (at.depth >= band && area.titleRows > 0 && py < band + area.titleRows) colour = area.band;
    if (area.glyph == SkinGlyph::None) return colour;
    // Glyphs are drawn in a box of the image's shorter side, about its middle.
    const float s = static_cast<float>(std::min(area.w, area.h));
    const float cx = area.w * 0.5f, cy = area.h * 0.5f;
    const float x = px + 0.5f - cx, y = py + 0.5f - cy; // from the middle, in pixels
    const float u = x / s, v = y / s;                    // the same in sides
    float cover = 0.0f;
    switch (area.glyph) {
    case SkinGlyph::Tick: {
        const float half = s * 0.1f;
        const float d = std::min(segmentDistance(u, v, -0.27f, 0.0f, -0.08f, 0.2f),
                                 segmentDistance(u, v, -0.08f, 0.2f, 0.27f, -0.23f));
        cover = strokeCover(d * s, half);
        break;
    }
    case SkinGlyph::Dot:
        cover = strokeCover(std::sqrt(x * x + y * y), s * 0.2f);
        break;
    case SkinGlyph::Plus:
    case SkinGlyph::Minus: {
        const float half = std::max(1.5f, s * 0.1f);
        float d = segmentDistance(x, y, -s * 0.27f, 0.0f, s * 0.27f, 0.0f);
        if (area.glyph == SkinGlyph::Plus) d = std::min(d, segmentDistance(x, y, 0.0f, -s * 0.27f, 0.0f, s * 0.27f));
        cover = strokeCover(d, half);
        break;
    }
    case SkinGlyph::ArrowUp:
    case SkinGlyph::ArrowDown:
    case SkinGlyph::ArrowRight: {
        // A triangle a little wider than half the side, pointing its way; its inside is at least
        // one pixel from the edges around the middle.
        float along = area.glyph == SkinGlyph::ArrowRight ? u : v, across = area.glyph == SkinGlyph::ArrowRight ? v : u;
        if (area.glyph == SkinGlyph::ArrowUp) along = -along;
        const float base = -0.2f, tip = 0.22f, width = 0.32f;
        const float halfWidth = width * (tip - along) / (tip - base);
        const float inside = std::min(std::min(along - base, tip - along) * s, (halfWidth - std::fabs(across)) * s);
        cover = along < base || along > tip ? 0.0f : std::max(0.0f, std::min(1.0f, inside + 0.5f));
        break;
    }
    case SkinGlyph::Cross: {
        const float r = s * 0.2f;
        const float d = std::min(segmentDistance(x, y, -r, -r, r, r), segmentDistance(x, y, -r, r, r, -r));
        cover = strokeCover(d, 1.5f);
        break;
    }
    case SkinGlyph::Bar:
        cover = strokeCover(segmentDistance(x, y, -s * 0.2f, s * 0.18f, s * 0.2f, s * 0.18f), 1.5f);
        break;
    case SkinGlyph::Window:
    case SkinGlyph::Windows: {
        // One window outline (its title edge thicker), or two, the front one lower left.
        auto outline = [&](float left, float top, float right, float bottom) {
            const float dx = std::max(left - x, x - right), dy = std::max(top - y, y - bottom);
            const float outside = std::max(dx, dy);
            const float edge = std::fabs(outside);
            const float titled = (y >= top - 0.5f && y <= top + 2.5f && x >= left - 0.5f && x <= right + 0.5f) ? 1.0f : 0.0f;
            return std::max(strokeCover(edge, 0.5f), titled);
        };
        const float r = s * 0.2f;
        if (area.glyph == SkinGlyph::Window) {
            cover = outline(-r, -r, r, r);
        } else {
            const float front = outline(-r - 2.0f, -r + 3.0f, r - 3.0f, r + 2.0f);
            const bool insideFront = x > -r - 2.0f && x < r - 3.0f && y > -r + 3.0f && y < r + 2.0f;
            cover = std::max(front, insideFront ? 0.0f : outline(-r + 2.0f, -r - 2.0f, r + 3.0f, r - 3.0f));
        }
        break;
    }
    case SkinGlyph::None:
        break;
    }
    return cover > 0.0f ? over(withAlpha(area.glyphColour, cover), colour) : colour;
}

inline const std::vector<SkinArea>& skinAreas() {
    static std::vector<SkinArea> areas;
    if (!areas.empty()) return areas;
    using namespace theme;
    const Rgba clear = {0, 0, 0, 0};
    const Rgba sheen = withAlpha(SHEEN, 0.6f);
    auto frame = [](Rgba fill, Rgba rim, int rimWidth, float radius, Rgba lit) {
        return FrameStyle{fill, rim, rimWidth, OUTLINE, radius, lit};
    };
    // Regions by look.
    const FrameStyle panel = frame(SLATE, RULE, 1, 3.0f, clear);
    const FrameStyle well = frame(WELL, RULE, 1, 2.0f, clear);
    const FrameStyle raised = frame(RAISED, BRONZE_DARK, 1, 3.0f, sheen);
    const FrameStyle hovered = frame(HOVER, BRONZE, 1, 3.0f, sheen);
    const FrameStyle pressed = frame(PRESSED, BRONZE_DARK, 1, 3.0f, clear);
    const FrameStyle disabled = frame(DISABLED, RULE, 1, 3.0f, clear);
    const FrameStyle chosen = frame(Rgba{114, 86, 44, 255}, BRONZE, 1, 2.0f, clear);
    const FrameStyle activeTab = frame(SLATE, BRONZE, 1, 3.0f, clear);
    const FrameStyle inactiveTab = frame(WELL, RULE, 1, 3.0f, clear);
    const FrameStyle scrollButton = frame(RAISED, RULE, 0, 1.0f, clear);
    const FrameStyle scrollHovered = frame(HOVER, RULE, 0, 1.0f, clear);
    const FrameStyle scrollPressed = frame(PRESSED, RULE, 0, 1.0f, clear);
    const FrameStyle track = frame(WELL, OUTLINE, 0, 0.0f, clear);
    const FrameStyle bar = frame(RAISED, RULE, 1, 2.0f, clear);
    const FrameStyle barHovered = frame(HOVER, BRONZE, 1, 2.0f, clear);
    const FrameStyle barPressed = frame(PRESSED, BRONZE_DARK, 1, 2.0f, clear);
    const FrameStyle barDisabled = frame(DISABLED, RULE, 1, 2.0f, clear);
    // A region, with a band inside its rim for a window's or a category's title rows.
    struct Region {
        const char* name;
        int x, y, w, h;
        FrameStyle frame;
        int titleRows;
        Rgba band;
    };
    const Region regions[] = {
        {"shadow", 448, 0, 31, 31, FrameStyle{Rgba{0, 0, 0, 70}, Rgba{0, 0, 0, 35}, 3, Rgba{0, 0, 0, 15}, 6.0f, clear}, 0, clear},
        {"tooltip", 128, 320, 127, 31, frame(WELL, BRONZE, 1, 3.0f, clear), 0, clear},
        {"statusBar", 128, 288, 127, 31, frame(NIGHT, RULE, 1, 0.0f, clear), 0, clear},
        {"treeNodeSelection", 384, 32, 31, 31, chosen, 0, clear},
        {"genericPanel", 256, 0, 63, 63, panel, 0, clear},
        // Only the focused window has a title band: drawn smaller than its picture, it takes the
        // single-rectangle path and keeps its proportions, where the other's stretched top
        // piece would show the band over its whole height.
        {"windowInFocus", 0, 0, 127, 127, frame(SLATE, BRONZE_DARK, 1, 3.0f, clear), 22, HEADER},
        {"windowNotInFocus", 128, 0, 127, 127, frame(SLATE, RULE, 1, 3.0f, clear), 0, clear},
        {"textBoxNormal", 0, 150, 127, 21, well, 0, clear},
        {"textBoxFocus", 0, 172, 127, 21, frame(WELL, BRONZE, 1, 2.0f, clear), 0, clear},
        {"textBoxDisabled", 0, 193, 127, 21, frame(DISABLED, RULE, 1, 2.0f, clear), 0, clear},
        {"menuStrip", 0, 128, 127, 21, frame(SLATE, OUTLINE, 0, 0.0f, clear), 0, clear},
        {"menuWithMargin", 128, 128, 127, 63, frame(SLATE, BRONZE_DARK, 1, 2.0f, clear), 0, clear},
        {"menuWithoutMargin", 128, 192, 127, 63, frame(SLATE, BRONZE_DARK, 1, 2.0f, clear), 0, clear},
        {"menuItemHover", 128, 256, 127, 31, chosen, 0, clear},
        {"tabControl", 0, 256, 127, 127, panel, 0, clear},
        {"activeTabBottom", 0, 416, 63, 31, activeTab, 0, clear},
        {"inactiveTabBottom", 128, 416, 63, 31, inactiveTab, 0, clear},
        {"activeTabTop", 0, 384, 63, 31, frame(SLATE, BRONZE, 1, 3.0f, sheen), 0, clear},
        {"inactiveTabTop", 128, 384, 63, 31, inactiveTab, 0, clear},
        {"activeTabLeft", 64, 384, 31, 63, activeTab, 0, clear},
        {"activeTabRight", 96, 384, 31, 63, activeTab, 0, clear},
        {"inactiveTabLeft", 192, 384, 31, 63, inactiveTab, 0, clear},
        {"inactiveTabRight", 224, 384, 31, 63, inactiveTab, 0, clear},
        {"tabTitleBar", 128, 352, 127, 31, frame(HEADER, BRONZE_DARK, 1, 2.0f, clear), 0, clear},
        {"treeControl", 256, 128, 127, 127, well, 0, clear},
        {"buttonNormal", 480, 0, 31, 31, raised, 0, clear},
        {"buttonHovered", 480, 32, 31, 31, hovered, 0, clear},
        {"buttonDisabled", 480, 64, 31, 31, disabled, 0, clear},
        {"buttonPressed", 480, 96, 31, 31, pressed, 0, clear},
        {"scrollButtonNormalLeft", 464, 208, 15, 15, scrollButton, 0, clear},
        {"scrollButtonNormalUp", 464, 224, 15, 15, scrollButton, 0, clear},
        {"scrollButtonNormalRight", 464, 240, 15, 15, scrollButton, 0, clear},
        {"scrollButtonNormalDown", 464, 256, 15, 15, scrollButton, 0, clear},
        {"scrollButtonHoveredLeft", 480, 208, 15, 15, scrollHovered, 0, clear},
        {"scrollButtonHoveredUp", 480, 224, 15, 15, scrollHovered, 0, clear},
        {"scrollButtonHoveredRight", 480, 240, 15, 15, scrollHovered, 0, clear},
        {"scrollButtonHoveredDown", 480, 256, 15, 15, scrollHovered, 0, clear},
        {"scrollButtonPressedLeft", 464, 272, 15, 15, scrollPressed, 0, clear},
        {"scrollButtonPressedUp", 464, 288, 15, 15, scrollPressed, 0, clear},
        {"scrollButtonPressedRight", 464, 304, 15, 15, scrollPressed, 0, clear},
        {"scrollButtonPressedDown", 464, 320, 15, 15, scrollPressed, 0, clear},
        {"verticalTrack", 384, 208, 15, 127, track, 0, clear},
        {"verticalBarNormal", 400, 208, 15, 127, bar, 0, clear},
        {"verticalBarHovered", 416, 208, 15, 127, barHovered, 0, clear},
        {"verticalBarPressed", 432, 208, 15, 127, barPressed, 0, clear},
        {"verticalBarDisabled", 448, 208, 15, 127, barDisabled, 0, clear},
        {"horizontalTrack", 384, 128, 127, 15, track, 0, clear},
        {"horizontalBarNormal", 384, 144, 127, 15, bar, 0, clear},
        {"horizontalBarHovered", 384, 160, 127, 15, barHovered, 0, clear},
        {"horizontalBarPressed", 384, 176, 127, 15, barPressed, 0, clear},
        {"horizontalBarDisabled", 384, 192, 127, 15, barDisabled, 0, clear},
        {"listBox", 256, 256, 63, 127, well, 0, clear},
        {"lineHovered", 320, 320, 31, 31, frame(HOVER, HOVER, 0, 0.0f, clear), 0, clear},
        {"lineEven", 352, 256, 31, 31, frame(SLATE, SLATE, 0, 0.0f, clear), 0, clear},
        {"lineOdd", 352, 288, 31, 31, frame(Rgba{42, 48, 57, 255}, Rgba{42, 48, 57, 255}, 0, 0.0f, clear), 0, clear},
        {"lineSelectedEven", 320, 256, 31, 31, chosen, 0, clear},
        {"lineSelectedOdd", 320, 288, 31, 31, frame(BRONZE_DARK, BRONZE, 1, 2.0f, clear), 0, clear},
        {"comboNormal", 384, 336, 127, 31, raised, 0, clear},
        {"comboHovered", 384, 368, 127, 31, hovered, 0, clear},
        {"comboPressed", 384, 400, 127, 31, pressed, 0, clear},
        {"comboDisabled", 384, 432, 127, 31, disabled, 0, clear},
        {"progressBack", 384, 0, 31, 31, well, 0, clear},
        {"progressFill", 416, 0, 31, 31, frame(MOSS, MOSS_RIM, 1, 2.0f, sheen), 0, clear},
        {"categoryHolder", 256, 384, 63, 63, panel, 0, clear},
        {"categoryInner", 320, 384, 63, 63, panel, 18, HEADER},
        {"categoryInnerCollapsed", 320, 352, 63, 31, frame(HEADER, BRONZE_DARK, 1, 3.0f, clear), 0, clear},
        {"groupBox", 0, 448, 31, 31, FrameStyle{clear, RULE, 1, OUTLINE, 3.0f, clear}, 0, clear},
    };
    // Images: a box (check box, tree button), a round (radio button), a knob (slider), a window
    // button's plate, or the glyph alone.
    const FrameStyle box = frame(WELL, Rgba{150, 140, 120, 255}, 1, 2.0f, clear);
    const FrameStyle boxDisabled = frame(DISABLED, RULE, 1, 2.0f, clear);
    const FrameStyle round = frame(WELL, Rgba{150, 140, 120, 255}, 1, 7.5f, clear);
    const FrameStyle roundDisabled = frame(DISABLED, RULE, 1, 7.5f, clear);
    const FrameStyle bare = FrameStyle{clear, clear, 0, clear, 0.0f, clear};
    const FrameStyle knob = frame(BRONZE_LIGHT, BRONZE_DARK, 1, 5.0f, withAlpha(TEXT_BRIGHT, 0.4f));
    const FrameStyle knobHovered = frame(GOLD, BRONZE, 1, 5.0f, withAlpha(TEXT_BRIGHT, 0.4f));
    const FrameStyle knobHeld = frame(BRONZE, BRONZE_DARK, 1, 5.0f, clear);
    const FrameStyle knobDisabled = frame(RULE, DISABLED, 1, 5.0f, clear);
    const FrameStyle plate = frame(RAISED, RULE, 1, 4.0f, clear);
    const FrameStyle plateHovered = frame(HOVER, BRONZE, 1, 4.0f, clear);
    const FrameStyle platePressed = frame(PRESSED, BRONZE_DARK, 1, 4.0f, clear);
    const FrameStyle closeHovered = frame(WINE_HOVER, WINE_RIM, 1, 4.0f, clear);
    const FrameStyle closePressed = frame(WINE_DOWN, WINE_RIM, 1, 4.0f, clear);
    struct Image {
        const char* name;
        int x, y, w, h;
        FrameStyle back;
        SkinGlyph glyph;
        Rgba glyphColour;
    };
    const SkinGlyph none = SkinGlyph::None;
    const Image images[] = {
        {"checkUnchecked", 464, 32, 15, 15, box, none, clear},
        {"checkUncheckedDisabled", 464, 48, 15, 15, boxDisabled, none, clear},
        {"checkChecked", 448, 32, 15, 15, box, SkinGlyph::Tick, GOLD},
        {"checkCheckedDisabled", 448, 48, 15, 15, boxDisabled, SkinGlyph::Tick, TEXT_DISABLED},
        {"radioUnchecked", 464, 64, 15, 15, round, none, clear},
        {"radioUncheckedDisabled", 464, 80, 15, 15, roundDisabled, none, clear},
        {"radioChecked", 448, 64, 15, 15, round, SkinGlyph::Dot, GOLD},
        {"radioCheckedDisabled", 448, 80, 15, 15, roundDisabled, SkinGlyph::Dot, TEXT_DISABLED},
        {"treeButtonClosed", 448, 96, 15, 15, box, SkinGlyph::Plus, TEXT},
        {"treeButtonOpen", 464, 96, 15, 15, box, SkinGlyph::Minus, TEXT},
        {"menuCheck", 448, 112, 15, 15, bare, SkinGlyph::Tick, GOLD},
        {"menuRightArrow", 464, 112, 15, 15, bare, SkinGlyph::ArrowRight, TEXT},
        {"numericUpNormal", 384, 112, 7, 7, bare, SkinGlyph::ArrowUp, TEXT},
        {"numericUpHovered", 392, 112, 7, 7, bare, SkinGlyph::ArrowUp, TEXT_BRIGHT},
        {"numericUpPressed", 400, 112, 7, 7, bare, SkinGlyph::ArrowUp, GOLD},
        {"numericUpDisabled", 408, 112, 7, 7, bare, SkinGlyph::ArrowUp, TEXT_DISABLED},
        {"numericDownNormal", 384, 120, 7, 7, bare, SkinGlyph::ArrowDown, TEXT},
        {"numericDownHovered", 392, 120, 7, 7, bare, SkinGlyph::ArrowDown, TEXT_BRIGHT},
        {"numericDownPressed", 400, 120, 7, 7, bare, SkinGlyph::ArrowDown, GOLD},
        {"numericDownDisabled", 408, 120, 7, 7, bare, SkinGlyph::ArrowDown, TEXT_DISABLED},
        {"slideHorizontalNormal", 416, 32, 15, 15, knob, none, clear},
        {"slideHorizontalHovered", 416, 48, 15, 15, knobHovered, none, clear},
        {"slideHorizontalHeld", 416, 64, 15, 15, knobHeld, none, clear},
        {"slideHorizontalDisabled", 416, 80, 15, 15, knobDisabled, none, clear},
        {"slideVerticalNormal", 432, 32, 15, 15, knob, none, clear},
        {"slideVerticalHovered", 432, 48, 15, 15, knobHovered, none, clear},
        {"slideVerticalHeld", 432, 64, 15, 15, knobHeld, none, clear},
        {"slideVerticalDisabled", 432, 80, 15, 15, knobDisabled, none, clear},
        {"comboArrowNormal", 496, 272, 15, 15, bare, SkinGlyph::ArrowDown, TEXT},
        {"comboArrowHovered", 496, 288, 15, 15, bare, SkinGlyph::ArrowDown, TEXT_BRIGHT},
        {"comboArrowPressed", 496, 304, 15, 15, bare, SkinGlyph::ArrowDown, GOLD},
        {"comboArrowDisabled", 496, 320, 15, 15, bare, SkinGlyph::ArrowDown, TEXT_DISABLED},
        {"closeNormal", 32, 448, 31, 31, plate, SkinGlyph::Cross, TEXT},
        {"closeHovered", 64, 448, 31, 31, closeHovered, SkinGlyph::Cross, TEXT_BRIGHT},
        {"closePressed", 96, 448, 31, 31, closePressed, SkinGlyph::Cross, GOLD},
        {"minimizeNormal", 128, 448, 31, 31, plate, SkinGlyph::Bar, TEXT},
        {"minimizeHovered", 160, 448, 31, 31, plateHovered, SkinGlyph::Bar, TEXT_BRIGHT},
        {"minimizePressed", 192, 448, 31, 31, platePressed, SkinGlyph::Bar, GOLD},
        {"maximizeNormal", 224, 448, 31, 31, plate, SkinGlyph::Window, TEXT},
        {"maximizeHovered", 256, 448, 31, 31, plateHovered, SkinGlyph::Window, TEXT_BRIGHT},
        {"maximizePressed", 288, 448, 31, 31, platePressed, SkinGlyph::Window, GOLD},
        {"restoreNormal", 224, 480, 31, 31, plate, SkinGlyph::Windows, TEXT},
        {"restoreHovered", 256, 480, 31, 31, plateHovered, SkinGlyph::Windows, TEXT_BRIGHT},
        {"restorePressed", 288, 480, 31, 31, platePressed, SkinGlyph::Windows, GOLD},
    };
    for (const Region& r : regions)
        areas.push_back(SkinArea{r.name, r.x, r.y, r.w, r.h, false, r.frame, r.titleRows, r.band, none, clear,
                                 r.frame.fill});
    for (const Image& i : images) {
        SkinArea area{i.name, i.x, i.y, i.w, i.h, true, i.back, 0, clear, i.glyph, i.glyphColour, clear};
        // What a probe at the middle sees: the middle texel.
        area.fill = skinPixel(area, i.w / 2, i.h / 2);
        areas.push_back(area);
    }
    return areas;
}

inline const SkinArea* findSkinArea(const std::string& name) {
    for (const SkinArea& area : skinAreas())
        if (area.name == name) return &area;
    return nullptr;
}

} // namespace skintool

#endif
