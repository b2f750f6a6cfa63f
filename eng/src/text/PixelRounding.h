// Rounding of layout positions to whole pixels, shared by the text components.
#ifndef ENG_TEXT_PIXELROUNDING_H
#define ENG_TEXT_PIXELROUNDING_H

#include <cmath>
#include <cstdint>

namespace eng {

// Halves round up (towards +infinity), the same on both sides of 0.
inline int32_t roundHalfUp(float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); }

} // namespace eng

#endif
