// Shapes the skin tool paints where a flat rectangle would hide what lies under a sprite: the
// sprite list's kind "arrow" (AtlasLayout.h) fills one of them with a darker one-pixel outline and
// leaves the rest of the sprite transparent.
#ifndef THQ_TOOLS_SKINTOOL_SHAPES_H
#define THQ_TOOLS_SKINTOOL_SHAPES_H

namespace skintool {

// An arrow pointing down, centred across the sprite: a shaft a quarter of the width from a quarter
// of the height down to 45 % of it, then a head two thirds of the width narrowing to its point at
// three quarters of the height. The relics page lays its arrow a third of its height over the collection
// above and a third under the bonus box below; the clear quarters keep the arrow off the
// collection's last row of relics and off the bonus box's name, so that only the shaft and the
// tip cross the two frames. Tested at the pixel's centre.
inline bool insideDownArrow(int w, int h, int px, int py) {
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    const float x = px + 0.5f, y = py + 0.5f;
    const float centre = w * 0.5f;
    const float dx = x < centre ? centre - x : x - centre;
    const float shaftTop = h * 0.25f, headTop = h * 0.45f, tip = h * 0.75f;
    if (y >= shaftTop && y < headTop) return dx < w / 8.0f;
    if (y >= headTop && y < tip) return dx < (w / 3.0f) * (tip - y) / (tip - headTop);
    return false;
}

// Whether the pixel inside the arrow lies on its outline: a neighbour above, below, left or right
// lies outside it.
inline bool onDownArrowOutline(int w, int h, int px, int py) {
    return insideDownArrow(w, h, px, py) &&
           (!insideDownArrow(w, h, px - 1, py) || !insideDownArrow(w, h, px + 1, py) ||
            !insideDownArrow(w, h, px, py - 1) || !insideDownArrow(w, h, px, py + 1));
}

} // namespace skintool

#endif
