#include <eng/Renderer>

#include <eng/BufferData>
#include <eng/GL>
#include <eng/GraphicsTypes>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/RenderContext>

static eng::Logger logger("com.corvane.eng.Renderer", __FILE__);

namespace eng {

Renderer::Renderer() : projection(1.0f), modelView(1.0f), viewProjection(1.0f) {}

void Renderer::setViewport(int x, int y, int width, int height) {
    ENG_LOG_TRACE(logger, "setViewport %d %d %d %d", x, y, width, height);
    RenderContext::current()->rendererRecord->setViewport(x, y, width, height);
}

void Renderer::drawArrays(const FloatBufferData& vertexData, int indexMode) {
    const int count = static_cast<int>(vertexData.buffer->limit() / vertexData.getValuesPerTuple());
    gl().drawArrays(glPrimitive(indexMode), 0, count);
}

void Renderer::drawElements(const Handle<IndexBufferData>& indexData, int indexMode) {
    if (!indexData || !indexData->getData()) {
        ENG_LOG_ERROR(logger, "Missing indices for drawElements call without VBO");
        return;
    }
    indexData->drawElements(glPrimitive(indexMode), indexData->getCount(), 0);
}

void Renderer::drawElementsVBO(IndexBufferData& indexData, int indexMode) {
    RendererRecord& record = *RenderContext::current()->rendererRecord;
    const unsigned name = indexData.uploadToVBO(record);
    record.bindElementArrayBuffer(name);
    indexData.drawRangeElements(glPrimitive(indexMode), indexData.getCount(), 0);
}

} // namespace eng
