/*
 * Sets frame-level GL state and issues draw calls on the current RenderContext. Clip rectangles,
 * the viewport and the index buffer binding go through that context's RendererRecord, which drops
 * calls GL does not need. beginOrtho saves the matrices that endOrtho puts back, so the two must
 * alternate.
 */
#include <eng/Renderer>

#include <eng/BufferData>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/GL>
#include <eng/GraphicsTypes>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/RenderQueue>
#include <eng/RendererUtil>

static eng::Logger rendererLogger("com.corvane.eng.Renderer", __FILE__);

namespace eng {

Renderer::Renderer()
    : orthoMode(false), drawingQueue(false), renderQueue(new RenderQueue), clearColor(defaultClearColor()),
      projection(1.0f), modelView(1.0f), viewProjection(1.0f) {}

Renderer::~Renderer() {}

ColorRGBA Renderer::defaultClearColor() { return ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f); }

void Renderer::setClearColor(const ColorRGBA& color) {
    clearColor = color;
    gl().clearColor(color.r, color.g, color.b, color.a);
}

void Renderer::beginOrtho(bool topDown) {
    if (orthoMode) throw Exception(__FILE__, __LINE__, "Already in Orthographic mode.");
    const Camera& camera = *RenderContext::current()->currentCamera;
    // Viewport edges are fractions of the camera size: 0.5 to 1.0 of a width of 800 gives w = 400.
    const float w = (camera.viewportRight - camera.viewportLeft) * static_cast<float>(camera.getWidth());
    const float h = (camera.viewportTop - camera.viewportBottom) * static_cast<float>(camera.getHeight());
    // Swapping bottom and top flips y. With h = 600 and topDown, the scale is 2 / (0 - 600) and
    // the offset 1, so y = 0 lands at 1, the top edge, and y = 600 at -1.
    const double bottom = topDown ? h : 0.0;
    const double top = topDown ? 0.0 : h;
    // glOrtho(0, w, bottom, top, -1, 1), column-major.
    glm::mat4 ortho(0.0f);
    ortho[0][0] = static_cast<float>(2.0 / w);
    ortho[1][1] = static_cast<float>(2.0 / (top - bottom));
    ortho[2][2] = -1.0f;
    ortho[3][0] = -1.0f;
    ortho[3][1] = static_cast<float>(-(top + bottom) / (top - bottom));
    ortho[3][2] = -0.0f;
    ortho[3][3] = 1.0f;
    projectionStack.push_back(projection);
    projection = ortho;
    modelViewStack.push_back(modelView);
    modelView = glm::mat4(1.0f);
    // viewProjection is derived from the other two and has to be rebuilt whenever either changes.
    viewProjection = projection * modelView;
    orthoMode = true;
}

void Renderer::endOrtho() {
    if (!orthoMode) throw Exception(__FILE__, __LINE__, "Not in Orthographic mode.");
    projection = projectionStack.back();
    projectionStack.pop_back();
    modelView = modelViewStack.back();
    modelViewStack.pop_back();
    viewProjection = projection * modelView;
    orthoMode = false;
}

void Renderer::clear(int flags) {
    // Deleting names needs a current GL context, which a clear needs anyway, so the waiting ones
    // are freed here.
    RendererUtil::flushExpired();
    RenderContext& context = *RenderContext::current();
    RenderSettings& settings = *context.currentSettings;
    GLbitfield mask = 0;
    // Bits 1, 2 and 8 pick colour, depth and stencil; 11 clears all three and other bits are
    // ignored.
    if (flags & 1) mask |= GL_COLOR_BUFFER_BIT;
    // glClear honours the write masks: a technique that turned depth or
    // stencil writes off would leave the buffer uncleared.
    if (flags & 2) {
        if (!settings.depthWrite) {
            gl().depthMask(GL_TRUE);
            // settings mirrors GL's write mask; left stale, it would hide this change from code
            // that compares against it.
            settings.depthWrite = true;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 8) {
        if (settings.frontStencilWriteMask != ~0u || settings.backStencilWriteMask != ~0u) {
            gl().stencilMask(~0u);
            settings.frontStencilWriteMask = ~0u;
            settings.backStencilWriteMask = ~0u;
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl().clear(mask);
}

void Renderer::setViewport(int x, int y, int width, int height) {
    ENG_LOG_TRACE(rendererLogger, "setViewport %d %d %d %d", x, y, width, height);
    RenderContext::current()->rendererRecord->setViewport(x, y, width, height);
}

void Renderer::pushClipRect(const ClipRect& rect) {
    ClipRect entry = rect;
    // GL rejects a negative scissor size, while a zero box lets no pixel through, so 50 by -3
    // becomes an empty clip.
    if (entry.width < 1 || entry.height < 1) {
        entry.width = 0;
        entry.height = 0;
    }
    RendererRecord& record = *RenderContext::current()->rendererRecord;
    record.clipStack.push_back(entry);
    record.applyScissor();
}

void Renderer::popClipRect() {
    RendererRecord& record = *RenderContext::current()->rendererRecord;
    if (record.clipStack.empty()) {
        ENG_LOG_ERROR(rendererLogger, "popClipRect on an empty clip stack");
        return;
    }
    record.clipStack.pop_back();
    record.applyScissor();
}

void Renderer::drawArrays(const FloatBufferData& vertexData, int indexMode) {
    // 12 values at 3 per tuple draw 4 vertices; an incomplete last tuple is dropped by the
    // rounding down.
    const int count = static_cast<int>(vertexData.buffer->limit() / vertexData.getValuesPerTuple());
    gl().drawArrays(glPrimitive(indexMode), 0, count);
}

void Renderer::drawElements(const Handle<IndexBufferData>& indexData, int indexMode) {
    if (!indexData || !indexData->getData()) {
        ENG_LOG_ERROR(rendererLogger, "Missing indices for drawElements call without VBO");
        return;
    }
    indexData->drawElements(glPrimitive(indexMode), indexData->getCount(), 0);
}

void Renderer::drawElementsVBO(IndexBufferData& indexData, int indexMode) {
    RendererRecord& record = *RenderContext::current()->rendererRecord;
    // The upload yields the buffer name, so it comes before the bind, and the draw reads its
    // indices from the bound buffer.
    const unsigned name = indexData.uploadToVBO(record);
    record.bindElementArrayBuffer(name);
    indexData.drawRangeElements(glPrimitive(indexMode), indexData.getCount(), 0);
}

} // namespace eng
