// What the skin tool paints into "DefaultSkin.png" (512 × 512): every nine-slice region and single
// image of the textured skin's layout as a flat fill with a darker one-pixel border, and the 49
// palette colours as 8 × 8 blocks around their sample pixels in rows 500 and 508. The tests read
// the same table to know which colour each region must show.
#ifndef THQ_TOOLS_SKINTOOL_SKINLAYOUT_H
#define THQ_TOOLS_SKINTOOL_SKINLAYOUT_H

#include <string>
#include <vector>

namespace skintool {

const int SKIN_SIZE = 512;

struct Rgba {
    unsigned char r, g, b, a;
};

// One region or image: its name, its rectangle as the skin prepares it (the fill covers x to
// x + w - 1 and y to y + h - 1) and its fill colour.
struct SkinArea {
    std::string name;
    int x, y, w, h;
    Rgba fill;
};

// The border of a fill: each channel at three fifths.
inline Rgba borderOf(const Rgba& fill) {
    return Rgba{static_cast<unsigned char>(fill.r * 3 / 5), static_cast<unsigned char>(fill.g * 3 / 5),
                static_cast<unsigned char>(fill.b * 3 / 5), fill.a};
}

// Fills far enough apart that neighbouring regions tell apart, all opaque.
inline Rgba fillOf(int index) {
    return Rgba{static_cast<unsigned char>(70 + (index * 97) % 170), static_cast<unsigned char>(70 + (index * 53 + 40) % 170),
                static_cast<unsigned char>(70 + (index * 31 + 90) % 170), 255};
}

// The palette colour of each of the skin's 49 colour indices. The modal background (47) is
// translucent, as a dimming layer is.
inline Rgba paletteColour(int index) {
    return Rgba{static_cast<unsigned char>((index * 41 + 17) % 256), static_cast<unsigned char>((index * 73 + 101) % 256),
                static_cast<unsigned char>((index * 29 + 200) % 256), static_cast<unsigned char>(index == 47 ? 160 : 255)};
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

inline const std::vector<SkinArea>& skinAreas() {
    static std::vector<SkinArea> areas;
    if (!areas.empty()) return areas;
    struct Entry {
        const char* name;
        int x, y, w, h;
    };
    static const Entry entries[] = {
        {"shadow", 448, 0, 31, 31},
        {"tooltip", 128, 320, 127, 31},
        {"statusBar", 128, 288, 127, 31},
        {"treeNodeSelection", 384, 32, 31, 31},
        {"genericPanel", 256, 0, 63, 63},
        {"windowInFocus", 0, 0, 127, 127},
        {"windowNotInFocus", 128, 0, 127, 127},
        {"textBoxNormal", 0, 150, 127, 21},
        {"textBoxFocus", 0, 172, 127, 21},
        {"textBoxDisabled", 0, 193, 127, 21},
        {"menuStrip", 0, 128, 127, 21},
        {"menuWithMargin", 128, 128, 127, 63},
        {"menuWithoutMargin", 128, 192, 127, 63},
        {"menuItemHover", 128, 256, 127, 31},
        {"tabControl", 0, 256, 127, 127},
        {"activeTabBottom", 0, 416, 63, 31},
        {"inactiveTabBottom", 128, 416, 63, 31},
        {"activeTabTop", 0, 384, 63, 31},
        {"inactiveTabTop", 128, 384, 63, 31},
        {"activeTabLeft", 64, 384, 31, 63},
        {"activeTabRight", 96, 384, 31, 63},
        {"inactiveTabLeft", 192, 384, 31, 63},
        {"inactiveTabRight", 224, 384, 31, 63},
        {"tabTitleBar", 128, 352, 127, 31},
        {"treeControl", 256, 128, 127, 127},
        {"buttonNormal", 480, 0, 31, 31},
        {"buttonHovered", 480, 32, 31, 31},
        {"buttonDisabled", 480, 64, 31, 31},
        {"buttonPressed", 480, 96, 31, 31},
        {"scrollButtonNormalLeft", 464, 208, 15, 15},
        {"scrollButtonNormalUp", 464, 224, 15, 15},
        {"scrollButtonNormalRight", 464, 240, 15, 15},
        {"scrollButtonNormalDown", 464, 256, 15, 15},
        {"scrollButtonHoveredLeft", 480, 208, 15, 15},
        {"scrollButtonHoveredUp", 480, 224, 15, 15},
        {"scrollButtonHoveredRight", 480, 240, 15, 15},
        {"scrollButtonHoveredDown", 480, 256, 15, 15},
        {"scrollButtonPressedLeft", 464, 272, 15, 15},
        {"scrollButtonPressedUp", 464, 288, 15, 15},
        {"scrollButtonPressedRight", 464, 304, 15, 15},
        {"scrollButtonPressedDown", 464, 320, 15, 15},
        {"verticalTrack", 384, 208, 15, 127},
        {"verticalBarNormal", 400, 208, 15, 127},
        {"verticalBarHovered", 416, 208, 15, 127},
        {"verticalBarPressed", 432, 208, 15, 127},
        {"verticalBarDisabled", 448, 208, 15, 127},
        {"horizontalTrack", 384, 128, 127, 15},
        {"horizontalBarNormal", 384, 144, 127, 15},
        {"horizontalBarHovered", 384, 160, 127, 15},
        {"horizontalBarPressed", 384, 176, 127, 15},
        {"horizontalBarDisabled", 384, 192, 127, 15},
        {"listBox", 256, 256, 63, 127},
        {"lineHovered", 320, 320, 31, 31},
        {"lineEven", 352, 256, 31, 31},
        {"lineOdd", 352, 288, 31, 31},
        {"lineSelectedEven", 320, 256, 31, 31},
        {"lineSelectedOdd", 320, 288, 31, 31},
        {"comboNormal", 384, 336, 127, 31},
        {"comboHovered", 384, 368, 127, 31},
        {"comboPressed", 384, 400, 127, 31},
        {"comboDisabled", 384, 432, 127, 31},
        {"progressBack", 384, 0, 31, 31},
        {"progressFill", 416, 0, 31, 31},
        {"categoryHolder", 256, 384, 63, 63},
        {"categoryInner", 320, 384, 63, 63},
        {"categoryInnerCollapsed", 320, 352, 63, 31},
        {"groupBox", 0, 448, 31, 31},
        {"checkUnchecked", 464, 32, 15, 15},
        {"checkUncheckedDisabled", 464, 48, 15, 15},
        {"checkChecked", 448, 32, 15, 15},
        {"checkCheckedDisabled", 448, 48, 15, 15},
        {"radioUnchecked", 464, 64, 15, 15},
        {"radioUncheckedDisabled", 464, 80, 15, 15},
        {"radioChecked", 448, 64, 15, 15},
        {"radioCheckedDisabled", 448, 80, 15, 15},
        {"treeButtonClosed", 448, 96, 15, 15},
        {"treeButtonOpen", 464, 96, 15, 15},
        {"menuCheck", 448, 112, 15, 15},
        {"menuRightArrow", 464, 112, 15, 15},
        {"numericUpNormal", 384, 112, 7, 7},
        {"numericUpHovered", 392, 112, 7, 7},
        {"numericUpPressed", 400, 112, 7, 7},
        {"numericUpDisabled", 408, 112, 7, 7},
        {"numericDownNormal", 384, 120, 7, 7},
        {"numericDownHovered", 392, 120, 7, 7},
        {"numericDownPressed", 400, 120, 7, 7},
        {"numericDownDisabled", 408, 120, 7, 7},
        {"slideHorizontalNormal", 416, 32, 15, 15},
        {"slideHorizontalHovered", 416, 48, 15, 15},
        {"slideHorizontalHeld", 416, 64, 15, 15},
        {"slideHorizontalDisabled", 416, 80, 15, 15},
        {"slideVerticalNormal", 432, 32, 15, 15},
        {"slideVerticalHovered", 432, 48, 15, 15},
        {"slideVerticalHeld", 432, 64, 15, 15},
        {"slideVerticalDisabled", 432, 80, 15, 15},
        {"comboArrowNormal", 496, 272, 15, 15},
        {"comboArrowHovered", 496, 288, 15, 15},
        {"comboArrowPressed", 496, 304, 15, 15},
        {"comboArrowDisabled", 496, 320, 15, 15},
        {"closeNormal", 32, 448, 31, 31},
        {"closeHovered", 64, 448, 31, 31},
        {"closePressed", 96, 448, 31, 31},
        {"minimizeNormal", 128, 448, 31, 31},
        {"minimizeHovered", 160, 448, 31, 31},
        {"minimizePressed", 192, 448, 31, 31},
        {"maximizeNormal", 224, 448, 31, 31},
        {"maximizeHovered", 256, 448, 31, 31},
        {"maximizePressed", 288, 448, 31, 31},
        {"restoreNormal", 224, 480, 31, 31},
        {"restoreHovered", 256, 480, 31, 31},
        {"restorePressed", 288, 480, 31, 31},
    };
    int index = 0;
    for (const Entry& e : entries) areas.push_back(SkinArea{e.name, e.x, e.y, e.w, e.h, fillOf(index++)});
    return areas;
}

// The colour the disabled scroll buttons show through the clamped last column.
inline Rgba disabledScrollButtonFill() { return Rgba{250, 40, 200, 255}; }

inline const SkinArea* findSkinArea(const std::string& name) {
    for (const SkinArea& area : skinAreas())
        if (area.name == name) return &area;
    return nullptr;
}

} // namespace skintool

#endif
