/*
 * Applies a style span to a font style, copying just the property its kind names, and turns
 * alignments 1 to 9 into placement factors.
 */
#include <eng/TextTypes>

#include <eng/Exception>

namespace eng {

void StyleSpan::apply(FontStyle& target) const {
    switch (kind) {
    case Font: target.name = style.name; break;
    case Size: target.size = style.size; break;
    case Bold: target.bold = style.bold; break;
    case Italic: target.italic = style.italic; break;
    case Color: target.colour = style.colour; break;
    default: break;
    }
}

namespace {

// Indexed by alignment - 1, in rows from the top; y factors grow upwards. Alignment 6 reads index
// 5: x 1.0, y 0.5, the middle of the right edge.
const float FACTOR_X[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
const float FACTOR_Y[9] = {1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};

int alignmentIndex(int32_t alignment, int line) {
    if (alignment < 1 || alignment > 9) throw IllegalArgumentException(__FILE__, line, "Illegal Alignment type");
    return alignment - 1;
}

} // namespace

float alignmentFactorX(int32_t alignment) { return FACTOR_X[alignmentIndex(alignment, __LINE__)]; }

float alignmentFactorY(int32_t alignment) { return FACTOR_Y[alignmentIndex(alignment, __LINE__)]; }

} // namespace eng
