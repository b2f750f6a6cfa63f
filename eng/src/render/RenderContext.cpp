/*
 * Sets up the state record of a rendering context and keeps one context as the current one for the
 * whole process. setCurrent stores the handle and makes no GL call itself.
 */
#include <eng/RenderContext>

#include <eng/Camera>

namespace eng {

namespace {

Handle<RenderContext> currentContext;

} // namespace

RenderContext::RenderContext(CanvasRenderer* owner, const Handle<ContextCapabilities>& caps)
    : lineRecord(new LineRecord),
      rendererRecord(new RendererRecord),
      currentSettings(new RenderSettings),
      currentProgram(-1),
      activeTextureUnit(-1),
      boundTextures{0, 0, 0},
      capabilities(caps),
      owner(owner) {
    RenderSettings& settings = *currentSettings;
    // These are GL's own initial values, which differ from the RenderSettings defaults. With the
    // defaults left in, RenderSettings::apply would take them as already set and skip calls that
    // GL needs.
    settings.depthTest = false;
    settings.sourceRGB = BlendSourceFactor::One;
    settings.sourceAlpha = BlendSourceFactor::One;
    settings.destinationRGB = BlendDestinationFactor::Zero;
    settings.destinationAlpha = BlendDestinationFactor::Zero;
}

RenderContext::RenderContext(const Handle<ContextCapabilities>& caps) : RenderContext(nullptr, caps) {}

RenderContext::~RenderContext() {}

const Handle<RenderContext>& RenderContext::current() { return currentContext; }

void RenderContext::setCurrent(const Handle<RenderContext>& context) { currentContext = context; }

} // namespace eng
