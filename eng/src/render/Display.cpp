/*
 * Global screen size, zero at start, and GUI scale, one.
 */
#include <eng/Display>

namespace eng {

int32_t screenWidth = 0;
int32_t screenHeight = 0;
float guiScaleFactor = 1.0f;

} // namespace eng
