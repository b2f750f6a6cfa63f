/*
 * Ties the filter and wrap mode values of textures to their names, as pairs of parallel arrays
 * handed to a macro. The values start at 1, so 0 has no name in any of the three tables.
 */
#include <eng/TextureSettings>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.TextureSettings", __FILE__);

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const minificationNames[] = {"BilinearNearestMipMap",        "BilinearNoMipMaps",
                                         "NearestNeighborLinearMipMap",  "NearestNeighborNearestMipMap",
                                         "NearestNeighborNoMipMaps",     "Trilinear"};
// "Trilinear" is last, at index 5, with value 6, while value 1 sits at index 4.
const int minificationValues[] = {4, 2, 5, 3, 1, 6};

const char* const magnificationNames[] = {"Bilinear", "NearestNeighbor"};
const int magnificationValues[] = {2, 1};

const char* const wrapModeNames[] = {"EdgeClamp", "MirroredRepeat", "Repeat"};
const int wrapModeValues[] = {3, 2, 1};

} // namespace

ENG_DEFINE_ENUM_NAMES(MinificationFilter, minificationNames, minificationValues)
ENG_DEFINE_ENUM_NAMES(MagnificationFilter, magnificationNames, magnificationValues)
ENG_DEFINE_ENUM_NAMES(WrapMode, wrapModeNames, wrapModeValues)

} // namespace eng
