/*
 * Ties the enum values of the render settings to their names through pairs of parallel arrays,
 * each pair handed with its enum type to a macro. A name and its value must be added, moved or
 * removed together.
 */
#include <eng/RenderSettings>

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const cullModeNames[] = {"Back", "Front", "FrontAndBack", "None"};
// Sorting by name leaves the values out of order: "None" is 0 but comes last, and "FrontAndBack"
// at index 2 is 3.
const int cullModeValues[] = {2, 1, 3, 0};

const char* const polygonWindNames[] = {"ClockWise", "CounterClockWise"};
const int polygonWindValues[] = {1, 0};

const char* const stencilOperationNames[] = {"Decrement", "DecrementWrap", "Increment", "IncrementWrap",
                                             "Invert",    "Keep",          "Replace",   "Zero"};
const int stencilOperationValues[] = {4, 6, 3, 5, 7, 0, 2, 1};

const char* const blendOrderNames[] = {"ArrowLike", "BloodLike", "CoronaLike", "CorpseLike", "FenceLike",
                                       "FireLike",  "GlassLike", "SmokeLike",  "TrailLike",  "TransitionLike"};
const int blendOrderValues[] = {9, 2, 5, 3, 1, 6, 8, 7, 4, 0};

} // namespace

ENG_DEFINE_ENUM_NAMES(CullMode, cullModeNames, cullModeValues)
ENG_DEFINE_ENUM_NAMES(PolygonWind, polygonWindNames, polygonWindValues)
ENG_DEFINE_ENUM_NAMES(StencilOperation, stencilOperationNames, stencilOperationValues)
ENG_DEFINE_ENUM_NAMES(BlendOrderHint, blendOrderNames, blendOrderValues)

} // namespace eng
