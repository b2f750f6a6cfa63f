/*
 * Shadows part of the GL state and skips calls that would set what is already in force. This holds
 * as long as that state is changed through these methods or the record is kept in step by hand.
 * After other GL code has touched the buffer bindings or the scissor test, invalidate makes the
 * record distrust its copy of them.
 */
#include <eng/RendererRecord>

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>

namespace eng {

// Zero is a real buffer binding, so the Known flags, not the values, say whether a binding can be
// relied on.
RendererRecord::RendererRecord()
    : elementArrayBuffer(-1),
      arrayBuffer(-1),
      arrayBufferKnown(false),
      elementArrayBufferKnown(false),
      scissorKnown(false),
      scissorEnabled(false),
      scissorBox{-1, -1, -1, -1},
      attribArrayEnabled(),
      depthRange{0.0f, 0.0f},
      viewport{0, 0, 0, 0} {}

void RendererRecord::invalidate() {
    forgetBufferBindings();
    // The next applyScissor then issues its enable or disable whatever scissorEnabled says.
    scissorKnown = false;
}

void RendererRecord::forgetBufferBindings() {
    arrayBufferKnown = false;
    elementArrayBufferKnown = false;
    arrayBuffer = -1;
    elementArrayBuffer = -1;
}

void RendererRecord::bindArrayBuffer(unsigned buffer) {
    if (arrayBufferKnown && arrayBuffer == static_cast<int>(buffer)) return;
    gl().bindBuffer(GL_ARRAY_BUFFER, buffer);
    arrayBuffer = static_cast<int>(buffer);
    arrayBufferKnown = true;
}

void RendererRecord::bindElementArrayBuffer(unsigned buffer) {
    if (elementArrayBufferKnown && elementArrayBuffer == static_cast<int>(buffer)) return;
    gl().bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    elementArrayBuffer = static_cast<int>(buffer);
    elementArrayBufferKnown = true;
}

void RendererRecord::applyScissor() {
    // Only the top rectangle counts; nested ones are not intersected.
    if (!clipStack.empty() && clipStack.back().width != -1) {
        const ClipRect& top = clipStack.back();
        if (!(scissorKnown && scissorEnabled)) {
            gl().enable(GL_SCISSOR_TEST);
            scissorEnabled = true;
        }
        scissorKnown = true;
        // GL keeps the scissor box while the test is off, so emptying the stack and pushing the
        // same rectangle needs only the enable.
        if (top != scissorBox) {
            gl().scissor(top.x, top.y, top.width, top.height);
            scissorBox = top;
        }
        return;
    }
    if (!(scissorKnown && !scissorEnabled)) {
        gl().disable(GL_SCISSOR_TEST);
        scissorEnabled = false;
    }
    scissorKnown = true;
}

void RendererRecord::setAttribArrayEnabled(unsigned index, bool enabled) {
    // The index is checked before it is used on the flag array.
    if (index >= MAX_VERTEX_ATTRIBS) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("vertex attribute index %u out of range", index));
    }
    if (attribArrayEnabled[index] == enabled) return;
    if (enabled) {
        gl().enableVertexAttribArray(index);
    } else {
        gl().disableVertexAttribArray(index);
    }
    attribArrayEnabled[index] = enabled;
}

void RendererRecord::disableAllAttribArrays() {
    for (unsigned i = 0; i < MAX_VERTEX_ATTRIBS; ++i) setAttribArrayEnabled(i, false);
}

void RendererRecord::setViewport(int x, int y, int width, int height) {
    if (viewport[0] == x && viewport[1] == y && viewport[2] == width && viewport[3] == height) return;
    gl().viewport(x, y, width, height);
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

void RendererRecord::setDepthRange(float zNear, float zFar) {
    // The record starts at 0, 0 while GL starts at 0, 1, so a first request for 0, 1 still goes
    // out.
    if (depthRange[0] == zNear && depthRange[1] == zFar) return;
    gl().depthRange(zNear, zFar);
    depthRange[0] = zNear;
    depthRange[1] = zFar;
}

} // namespace eng
