/*
 * Describes GL state such as culling, depth, blending and stencil, and brings a context to it.
 * Name tables turn text into enumeration values, and a second set of tables turns those into GL
 * constants. apply compares each setting with the context's currentSettings, sends what differs
 * and stores it there. That record has to follow GL: a state changed directly, without the record,
 * would make apply skip a call that is needed.
 */
#include <eng/RenderSettings>

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const cullModeNames[] = {"Back", "Front", "FrontAndBack", "None"};
// The position ties name and number together: Front stands at 1 and gets 1, None stands at 3 and
// gets 0. A new name goes to its sorted place, with its number at the same place here.
const int cullModeValues[] = {2, 1, 3, 0};

const char* const polygonWindNames[] = {"ClockWise", "CounterClockWise"};
// CounterClockWise is 0 and ClockWise 1, which is the order of frontFaceGL.
const int polygonWindValues[] = {1, 0};

const char* const stencilOperationNames[] = {"Decrement", "DecrementWrap", "Increment", "IncrementWrap",
                                             "Invert",    "Keep",          "Replace",   "Zero"};
// These numbers are positions in stencilOperationGL: Decrement gives 4, where that table has
// GL_DECR.
const int stencilOperationValues[] = {4, 6, 3, 5, 7, 0, 2, 1};

const char* const blendOrderNames[] = {"ArrowLike", "BloodLike", "CoronaLike", "CorpseLike", "FenceLike",
                                       "FireLike",  "GlassLike", "SmokeLike",  "TrailLike",  "TransitionLike"};
// These numbers have no GL table, and apply does not read the hint.
const int blendOrderValues[] = {9, 2, 5, 3, 1, 6, 8, 7, 4, 0};

} // namespace

ENG_DEFINE_ENUM_NAMES(CullMode, cullModeNames, cullModeValues)
ENG_DEFINE_ENUM_NAMES(PolygonWind, polygonWindNames, polygonWindValues)
ENG_DEFINE_ENUM_NAMES(StencilOperation, stencilOperationNames, stencilOperationValues)
ENG_DEFINE_ENUM_NAMES(BlendOrderHint, blendOrderNames, blendOrderValues)

} // namespace eng

#include <eng/BufferData>
#include <eng/Exception>
#include <eng/GL>
#include <eng/RenderContext>

namespace eng {

CullFace parseCullFace(const std::string& name) { return enumFromName<CullMode>(name); }
PolygonWinding parsePolygonWinding(const std::string& name) { return enumFromName<PolygonWind>(name); }
StencilOperation parseStencilOperation(const std::string& name) { return enumFromName<StencilOperation>(name); }
BlendOrderHint parseBlendOrderHint(const std::string& name) { return enumFromName<BlendOrderHint>(name); }

namespace {

// values[i] is the GL value of enumeration number i.
template <class E, std::size_t N>
unsigned glValueOf(E value, const unsigned (&values)[N], int first = 0) {
    // The parameter first is the enumeration number of values[0]. For cull faces it is 1:
    // FrontAndBack is 3 and reads values[2], while None is 0 and throws instead of reading before
    // the array. A number past the end throws too, such as 3 for the three blend equations.
    const int v = static_cast<int>(value);
    if (v < first || v - first >= static_cast<int>(N)) {
        throw IllegalArgumentException(__FILE__, __LINE__, unknownEnumerationValue(v));
    }
    return values[v - first];
}

const unsigned cullFaceGL[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK}; // from Front (1); None has none
const unsigned frontFaceGL[] = {GL_CCW, GL_CW};
// Source and destination factors cannot share a table. Numbers 2 and 3 mean the destination colour
// here and the source colour there, and GL_SRC_ALPHA_SATURATE at 8 exists just here, which puts
// GL_CONSTANT_COLOR at 9 here and at 8 there.
const unsigned blendSourceGL[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_DST_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_CONSTANT_COLOR,
                                  GL_ONE_MINUS_CONSTANT_COLOR,
                                  GL_CONSTANT_ALPHA,
                                  GL_ONE_MINUS_CONSTANT_ALPHA};
const unsigned blendDestinationGL[] = {GL_ZERO,
                                       GL_ONE,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_ALPHA,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_CONSTANT_COLOR,
                                       GL_ONE_MINUS_CONSTANT_COLOR,
                                       GL_CONSTANT_ALPHA,
                                       GL_ONE_MINUS_CONSTANT_ALPHA};
const unsigned blendEquationGL[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
// The order follows the enumeration and not GL's own constants, where GL_EQUAL comes right after
// GL_LESS. The number therefore cannot simply be added to GL_NEVER.
const unsigned stencilFunctionGL[] = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER,
                                      GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
const unsigned stencilOperationGL[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INCR_WRAP, GL_DECR_WRAP,
                                       GL_INVERT};

void setCapability(GLenum capability, bool on) {
    if (on) {
        gl().enable(capability);
    } else {
        gl().disable(capability);
    }
}

} // namespace

// Throws for CullFace::None, so a caller has to handle that value first, as apply does by
// disabling culling.
unsigned glCullFaceValue(CullFace value) { return glValueOf(value, cullFaceGL, 1); }
unsigned glFrontFaceValue(PolygonWinding value) { return glValueOf(value, frontFaceGL); }
unsigned glBlendSourceValue(BlendSourceFactor value) { return glValueOf(value, blendSourceGL); }
unsigned glBlendDestinationValue(BlendDestinationFactor value) { return glValueOf(value, blendDestinationGL); }
unsigned glBlendEquationValue(BlendEquation value) { return glValueOf(value, blendEquationGL); }
unsigned glStencilFunctionValue(StencilFunction value) { return glValueOf(value, stencilFunctionGL); }
unsigned glStencilOperationValue(StencilOperation value) { return glValueOf(value, stencilOperationGL); }

// The blend factors are ready for ordinary alpha blending, though blend itself starts off.
// cullFaceGL matters in a context's record: its -1 is no GL face constant, so the first time apply
// turns culling on it also sends the face.
RenderSettings::RenderSettings()
    : invisible(false),
      wireframe(false),
      cullFace(CullFace::Back),
      cullFaceGL(-1),
      frontFace(PolygonWinding::CounterClockWise),
      depthTest(true),
      depthFunction(ComparisonFunction::LessThan),
      depthWrite(true),
      colorMask{true, true, true, true},
      blend(false),
      blendColor(0.0f, 0.0f, 0.0f, 0.0f),
      sourceRGB(BlendSourceFactor::SourceAlpha),
      destinationRGB(BlendDestinationFactor::OneMinusSourceAlpha),
      equationRGB(BlendEquation::Add),
      sourceAlpha(BlendSourceFactor::SourceAlpha),
      destinationAlpha(BlendDestinationFactor::OneMinusSourceAlpha),
      equationAlpha(BlendEquation::Add),
      blendOrderHint(BlendOrderHint::TransitionLike),
      sortHint(0),
      stencilTest(false),
      frontStencilFunction(StencilFunction::Always),
      frontStencilReference(0),
      frontStencilReadMask(~0u),
      frontStencilWriteMask(~0u),
      frontStencilFail(StencilOperation::Keep),
      frontStencilDepthFail(StencilOperation::Keep),
      frontStencilPass(StencilOperation::Keep),
      backStencilFunction(StencilFunction::Always),
      backStencilReference(0),
      backStencilReadMask(~0u),
      backStencilWriteMask(~0u),
      backStencilFail(StencilOperation::Keep),
      backStencilDepthFail(StencilOperation::Keep),
      backStencilPass(StencilOperation::Keep),
      ambient(0.2f, 0.2f, 0.2f, 1.0f),
      diffuse(0.8f, 0.8f, 0.8f, 1.0f),
      specular(0.0f, 0.0f, 0.0f, 1.0f),
      shininess(0.0f),
      emissive(0.0f, 0.0f, 0.0f, 1.0f) {}

// The base is built fresh instead of copied from the other object, and the fields then come from
// the assignment.
RenderSettings::RenderSettings(const RenderSettings& other) : EngObject() { *this = other; }

// Settings that are not sent to GL here, such as invisible, sortHint and the light colours, are
// not read. In each block the record is updated after the GL calls, so it does not run ahead of
// them if a value lookup throws.
void RenderSettings::apply(RenderContext& context) const {
    RenderSettings& cur = *context.currentSettings;
    GLApi& g = gl();

    if (wireframe != cur.wireframe) {
        g.polygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
        cur.wireframe = wireframe;
    }
    if (cullFace != cur.cullFace) {
        if (cullFace != CullFace::None) {
            // The lookup comes before the GL calls: a value outside the table throws while culling
            // and its record are still unchanged.
            const int32_t mode = static_cast<int32_t>(glCullFaceValue(cullFace));
            g.enable(GL_CULL_FACE);
            // GL keeps the face while culling is off, and so does the record. Once Back has been
            // sent, going to None and then to Back again takes just the enable.
            if (mode != cur.cullFaceGL) {
                g.cullFace(mode);
                cur.cullFaceGL = mode;
            }
        } else {
            g.disable(GL_CULL_FACE);
        }
        cur.cullFace = cullFace;
    }
    if (frontFace != cur.frontFace) {
        g.frontFace(glFrontFaceValue(frontFace));
        cur.frontFace = frontFace;
    }
    if (depthTest != cur.depthTest) {
        setCapability(GL_DEPTH_TEST, depthTest);
        cur.depthTest = depthTest;
    }
    if (depthFunction != cur.depthFunction) {
        g.depthFunc(glComparisonFunction(depthFunction));
        cur.depthFunction = depthFunction;
    }
    if (depthWrite != cur.depthWrite) {
        g.depthMask(depthWrite ? GL_TRUE : GL_FALSE);
        cur.depthWrite = depthWrite;
    }
    // GL takes the four channels in one call, so a single changed channel sends them all again.
    if (colorMask[0] != cur.colorMask[0] || colorMask[1] != cur.colorMask[1] || colorMask[2] != cur.colorMask[2] ||
        colorMask[3] != cur.colorMask[3]) {
        g.colorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        for (int i = 0; i < 4; ++i) cur.colorMask[i] = colorMask[i];
    }
    if (blend != cur.blend) {
        setCapability(GL_BLEND, blend);
        cur.blend = blend;
    }
    if (blendColor != cur.blendColor) {
        g.blendColor(blendColor.r, blendColor.g, blendColor.b, blendColor.a);
        cur.blendColor = blendColor;
    }
    // Factors and equations are sent even while blending is off, so turning it on later needs no
    // extra step. The stencil settings further down are handled the other way.
    if (sourceRGB != cur.sourceRGB || destinationRGB != cur.destinationRGB || sourceAlpha != cur.sourceAlpha ||
        destinationAlpha != cur.destinationAlpha) {
        // If colour and alpha use the same pair, the short call sets both. From a new context's
        // One and Zero, the default settings send one blendFunc with GL_SRC_ALPHA and
        // GL_ONE_MINUS_SRC_ALPHA.
        if (sourceRGB == sourceAlpha && destinationRGB == destinationAlpha) {
            g.blendFunc(glBlendSourceValue(sourceRGB), glBlendDestinationValue(destinationRGB));
        } else {
            g.blendFuncSeparate(glBlendSourceValue(sourceRGB), glBlendDestinationValue(destinationRGB),
                                glBlendSourceValue(sourceAlpha), glBlendDestinationValue(destinationAlpha));
        }
        cur.sourceRGB = sourceRGB;
        cur.destinationRGB = destinationRGB;
        cur.sourceAlpha = sourceAlpha;
        cur.destinationAlpha = destinationAlpha;
    }
    if (equationRGB != cur.equationRGB || equationAlpha != cur.equationAlpha) {
        // Add for both goes through the short call; Add for colour with Subtract for alpha needs
        // the separate one.
        if (equationRGB == equationAlpha) {
            g.blendEquation(glBlendEquationValue(equationRGB));
        } else {
            g.blendEquationSeparate(glBlendEquationValue(equationRGB), glBlendEquationValue(equationAlpha));
        }
        cur.equationRGB = equationRGB;
        cur.equationAlpha = equationAlpha;
    }
    if (stencilTest != cur.stencilTest) {
        setCapability(GL_STENCIL_TEST, stencilTest);
        cur.stencilTest = stencilTest;
    }
    // With the test off, the remaining settings have no effect on drawing and are put off. The
    // record keeps what was last sent, so the next settings with the test on are compared with
    // that and nothing is lost.
    if (!stencilTest) return;

    // Function, reference and read mask travel in the same GL call, so a change in one of them
    // sends all three. The faces are checked together because the short call sets both.
    if (frontStencilFunction != cur.frontStencilFunction || frontStencilReference != cur.frontStencilReference ||
        frontStencilReadMask != cur.frontStencilReadMask || backStencilFunction != cur.backStencilFunction ||
        backStencilReference != cur.backStencilReference || backStencilReadMask != cur.backStencilReadMask) {
        if (frontStencilFunction == backStencilFunction && frontStencilReference == backStencilReference &&
            frontStencilReadMask == backStencilReadMask) {
            g.stencilFunc(glStencilFunctionValue(frontStencilFunction), frontStencilReference, frontStencilReadMask);
        } else {
            // Here both faces are sent, even if just one of them changed.
            g.stencilFuncSeparate(GL_FRONT, glStencilFunctionValue(frontStencilFunction), frontStencilReference,
                                  frontStencilReadMask);
            g.stencilFuncSeparate(GL_BACK, glStencilFunctionValue(backStencilFunction), backStencilReference,
                                  backStencilReadMask);
        }
        cur.frontStencilFunction = frontStencilFunction;
        cur.frontStencilReference = frontStencilReference;
        cur.frontStencilReadMask = frontStencilReadMask;
        cur.backStencilFunction = backStencilFunction;
        cur.backStencilReference = backStencilReference;
        cur.backStencilReadMask = backStencilReadMask;
    }
    if (frontStencilWriteMask != cur.frontStencilWriteMask || backStencilWriteMask != cur.backStencilWriteMask) {
        // The read masks above choose the bits that are compared; these choose the bits that
        // drawing may change.
        if (frontStencilWriteMask == backStencilWriteMask) {
            g.stencilMask(frontStencilWriteMask);
        } else {
            g.stencilMaskSeparate(GL_FRONT, frontStencilWriteMask);
            g.stencilMaskSeparate(GL_BACK, backStencilWriteMask);
        }
        cur.frontStencilWriteMask = frontStencilWriteMask;
        cur.backStencilWriteMask = backStencilWriteMask;
    }
    // The faces are compared with the record separately, so that a face without changes can be
    // skipped when the two need different operations.
    const bool frontOpsDiffer = frontStencilFail != cur.frontStencilFail ||
                                frontStencilDepthFail != cur.frontStencilDepthFail ||
                                frontStencilPass != cur.frontStencilPass;
    const bool backOpsDiffer = backStencilFail != cur.backStencilFail ||
                               backStencilDepthFail != cur.backStencilDepthFail || backStencilPass != cur.backStencilPass;
    if (frontOpsDiffer || backOpsDiffer) {
        // Equal faces take one call for both, even if one of them already had these values.
        if (frontStencilFail == backStencilFail && frontStencilDepthFail == backStencilDepthFail &&
            frontStencilPass == backStencilPass) {
            g.stencilOp(glStencilOperationValue(frontStencilFail), glStencilOperationValue(frontStencilDepthFail),
                        glStencilOperationValue(frontStencilPass));
        } else {
            // If the record holds Keep throughout and the new settings want Replace as the front
            // pass operation, frontOpsDiffer is true and backOpsDiffer false, so a single call
            // goes out, for GL_FRONT.
            if (frontOpsDiffer) {
                g.stencilOpSeparate(GL_FRONT, glStencilOperationValue(frontStencilFail),
                                    glStencilOperationValue(frontStencilDepthFail),
                                    glStencilOperationValue(frontStencilPass));
            }
            if (backOpsDiffer) {
                g.stencilOpSeparate(GL_BACK, glStencilOperationValue(backStencilFail),
                                    glStencilOperationValue(backStencilDepthFail),
                                    glStencilOperationValue(backStencilPass));
            }
        }
        // Both faces can be copied without a check: one that was skipped above equals its record
        // already.
        cur.frontStencilFail = frontStencilFail;
        cur.frontStencilDepthFail = frontStencilDepthFail;
        cur.frontStencilPass = frontStencilPass;
        cur.backStencilFail = backStencilFail;
        cur.backStencilDepthFail = backStencilDepthFail;
        cur.backStencilPass = backStencilPass;
    }
}

} // namespace eng
