#include <eng/Quad>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.Quad", __FILE__);

namespace eng {

namespace {

// Sorted in byte order: "XY" before "XY_Rev" before "XZ".
const char* const orientationNames[] = {"XY", "XY_Rev", "XZ", "XZ_Rev", "YX", "YX_Rev",
                                        "YZ", "YZ_Rev", "ZX", "ZX_Rev", "ZY", "ZY_Rev"};
const int orientationValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

} // namespace

ENG_DEFINE_ENUM_NAMES(QuadOrientation, orientationNames, orientationValues)

} // namespace eng
