/*
 * Holds the tables that tie the engine's graphics enums to their names and to OpenGL constants.
 * The name tables feed the enum name macros, while the functions below translate plain integers
 * for the renderer. Unknown numbers are not treated alike: the comparison and primitive lookups
 * fall back to a default, but primitiveCount and glShaderType throw.
 */
#include <eng/GraphicsTypes>

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const cullHintNames[] = {"Always", "Dynamic", "Never"};
// Reordering the names means reordering these too: "Always" is first by name but has the value 2.
const int cullHintValues[] = {2, 1, 3};

const char* const renderBucketNames[] = {"Opaque", "Ortho", "PostBucket", "PreBucket",
                                         "Shadow", "Skip",  "Transparent"};
const int renderBucketValues[] = {2, 5, 6, 0, 1, 7, 3};

const char* const testFunctionNames[] = {"Always",   "EqualTo",           "GreaterThan", "GreaterThanOrEqualTo",
                                         "LessThan", "LessThanOrEqualTo", "Never",       "NotEqualTo"};
const int testFunctionValues[] = {2, 3, 7, 8, 5, 6, 1, 4};

const char* const dataModeNames[] = {"Arrays", "VBO"};
const int dataModeValues[] = {1, 2};

// In byte order a capital S comes before a small s, so LineStrip stands before Lines.
const char* const indexModeNames[] = {"LineLoop", "LineStrip", "Lines", "Points",
                                      "TriangleFan", "TriangleStrip", "Triangles"};
const int indexModeValues[] = {5, 4, 3, 6, 2, 1, 0};

// By number, 1 to 8.
const unsigned comparisonFunctions[] = {GL_NEVER, GL_ALWAYS, GL_EQUAL,  GL_NOTEQUAL,
                                        GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL};

// By index mode, 0 to 6.
const unsigned primitives[] = {GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                               GL_LINE_STRIP, GL_LINE_LOOP,      GL_POINTS};

} // namespace

ENG_DEFINE_ENUM_NAMES(CullHint, cullHintNames, cullHintValues)
ENG_DEFINE_ENUM_NAMES(RenderBucketType, renderBucketNames, renderBucketValues)
ENG_DEFINE_ENUM_NAMES(TestFunction, testFunctionNames, testFunctionValues)
ENG_DEFINE_ENUM_NAMES(DataMode, dataModeNames, dataModeValues)
ENG_DEFINE_ENUM_NAMES(IndexMode, indexModeNames, indexModeValues)

unsigned glComparisonFunction(int function) {
    // Numbering starts at 1, hence the shift by one: 3 reads entry 2, GL_EQUAL.
    if (function < 1 || function > 8) return GL_NEVER;
    return comparisonFunctions[function - 1];
}

unsigned glPrimitive(int indexMode) {
    if (indexMode < 0 || indexMode > 6) return GL_TRIANGLES;
    return primitives[indexMode];
}

// Incomplete primitives are dropped: 7 vertices make 2 triangles. A strip or fan of 5 makes 3
// triangles.
unsigned primitiveCount(int indexMode, unsigned n) {
    switch (static_cast<IndexMode>(indexMode)) {
    case IndexMode::Triangles: return n / 3;
    case IndexMode::TriangleStrip:
    // n is unsigned, so without the test 1 - 2 would wrap to a huge count.
    case IndexMode::TriangleFan: return n >= 2 ? n - 2 : 0;
    case IndexMode::Lines: return n / 2;
    case IndexMode::LineStrip: return n >= 1 ? n - 1 : 0;
    case IndexMode::LineLoop:
    // A loop has as many lines as vertices, because the last vertex is joined to the first.
    case IndexMode::Points: return n;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("unimplemented index mode: %d", indexMode));
}

unsigned glShaderType(int shaderType) {
    switch (static_cast<ShaderType>(shaderType)) {
    case ShaderType::Vertex: return GL_VERTEX_SHADER;
    case ShaderType::Fragment: return GL_FRAGMENT_SHADER;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("Unhandled type: %d", shaderType));
}

} // namespace eng
