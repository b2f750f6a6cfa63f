/*
 * Gives a new context its starting state and keeps the single handle through which the process
 * shares its current context.
 */
#include <eng/RenderContext>

#include <eng/Camera>

namespace eng {

namespace {

Handle<RenderContext> currentContext;

} // namespace

RenderContext::RenderContext(const Handle<ContextCapabilities>& caps)
    : lineRecord(new LineRecord),
      rendererRecord(new RendererRecord),
      currentProgram(-1),
      activeTextureUnit(-1),
      boundTextures{0, 0, 0},
      capabilities(caps) {}

RenderContext::~RenderContext() {}

// The reference follows the shared handle, so a later setCurrent changes what it shows.
const Handle<RenderContext>& RenderContext::current() { return currentContext; }

void RenderContext::setCurrent(const Handle<RenderContext>& context) { currentContext = context; }

} // namespace eng
