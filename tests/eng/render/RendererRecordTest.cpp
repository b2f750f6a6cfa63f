/*
 * Checks which GL calls a RendererRecord lets through and which it spares, for buffer bindings,
 * scissor, attribute arrays, viewport and depth range. State the record does not know is sent
 * whatever its value, and known state is sent only when it changes; invalidate makes bindings and
 * scissor unknown again. The scissor follows the last entry of clipStack, but changing the stack
 * sends nothing by itself, so the push and pop helpers call applyScissor after each change. The
 * last test covers LineRecord, which is checked through its fields and without GL.
 */
#include <eng/Exception>
#include <eng/GL>
#include <eng/LineRecord>
#include <eng/RendererRecord>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::glCall;

namespace {

class RendererRecordTest : public ::testing::Test {
protected:
    RendererRecordTest() : scoped(&gl) {}

    // Puts the rectangle on the stack as given, without cutting it to the entry below. A width and
    // height of -1 stand for an unbounded entry.
    void push(int x, int y, int w, int h) {
        record.clipStack.push_back(eng::ClipRect{x, y, w, h});
        record.applyScissor();
    }
    // Needs an earlier push that is still on the stack, since pop_back on an empty vector is
    // undefined.
    void pop() {
        record.clipStack.pop_back();
        record.applyScissor();
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    eng::RendererRecord record;
};

TEST_F(RendererRecordTest, StartsWithEveryBindingUnknown) {
    // Unknown is held twice, as a value of -1, which is no buffer name, and as a flag that is
    // false.
    EXPECT_EQ(-1, record.arrayBuffer);
    EXPECT_EQ(-1, record.elementArrayBuffer);
    EXPECT_FALSE(record.arrayBufferKnown);
    EXPECT_FALSE(record.elementArrayBufferKnown);
    EXPECT_FALSE(record.scissorKnown);
    EXPECT_EQ((eng::ClipRect{-1, -1, -1, -1}), record.scissorBox);
    EXPECT_FALSE(record.isValid());
    // Unlike with LineRecord below, validate alone does not make this record valid while its
    // bindings are unknown.
    record.validate();
    EXPECT_FALSE(record.isValid());
    // Even name 0 reaches GL the first time, since nothing is known yet.
    record.bindArrayBuffer(0);
    EXPECT_EQ((std::vector<std::string>{glCall("bindBuffer", GL_ARRAY_BUFFER, 0)}), gl.calls());
}

TEST_F(RendererRecordTest, BindsOnlyWhatIsNotAlreadyBound) {
    record.bindArrayBuffer(5);
    record.bindArrayBuffer(5);
    record.bindElementArrayBuffer(5);
    record.bindElementArrayBuffer(5);
    // Bindings are tracked per target: name 5 went out once for each of the two targets, and 6 now
    // replaces it for the array target alone.
    record.bindArrayBuffer(6);
    EXPECT_EQ((std::vector<std::string>{glCall("bindBuffer", GL_ARRAY_BUFFER, 5),
                                        glCall("bindBuffer", GL_ELEMENT_ARRAY_BUFFER, 5),
                                        glCall("bindBuffer", GL_ARRAY_BUFFER, 6)}),
              gl.calls());

    // After invalidate the same names are bound again.
    gl.clearCalls();
    // The clip stack and the viewport are filled in to show that invalidate leaves them alone. The
    // stack in particular is what applyScissor works from, so losing it would lose the clipping
    // still in force.
    record.clipStack.push_back(eng::ClipRect{1, 2, 3, 4});
    record.viewport[2] = 640;
    record.invalidate();
    record.bindArrayBuffer(6);
    record.bindElementArrayBuffer(5);
    EXPECT_EQ(2u, gl.calls().size());
    EXPECT_EQ(1u, record.clipStack.size());
    EXPECT_EQ(640, record.viewport[2]);
}

TEST_F(RendererRecordTest, ScissorFollowsTheTopOfTheClipStack) {
    push(0, 0, 100, 50);
    // An equal rectangle on top changes neither the scissor test nor the box, so it makes no call.
    push(0, 0, 100, 50);
    EXPECT_EQ((std::vector<std::string>{glCall("enable", GL_SCISSOR_TEST), glCall("scissor", 0, 0, 100, 50)}),
              gl.calls());

    gl.clearCalls();
    // Scissoring is already on, so the push and the pop each send just a box.
    push(10, 10, 20, 20);
    pop();
    EXPECT_EQ((std::vector<std::string>{glCall("scissor", 10, 10, 20, 20), glCall("scissor", 0, 0, 100, 50)}),
              gl.calls());

    // An unbounded entry switches scissoring off although bounded ones lie below.
    gl.clearCalls();
    push(0, 0, -1, -1);
    EXPECT_EQ((std::vector<std::string>{glCall("disable", GL_SCISSOR_TEST)}), gl.calls());
    // Switching off sends no box, so the record keeps the last one GL was given. That is why the
    // pop below needs only the enable.
    EXPECT_EQ((eng::ClipRect{0, 0, 100, 50}), record.scissorBox);

    // Back to bounded: enabled again, the box is still in place.
    gl.clearCalls();
    pop();
    EXPECT_EQ((std::vector<std::string>{glCall("enable", GL_SCISSOR_TEST)}), gl.calls());

    // Popping to an empty stack disables once.
    gl.clearCalls();
    // Two equal entries are left here. The first pop uncovers the same box and sends nothing, the
    // second empties the stack and disables, and the extra applyScissor finds scissoring already
    // off.
    pop();
    pop();
    record.applyScissor();
    EXPECT_EQ((std::vector<std::string>{glCall("disable", GL_SCISSOR_TEST)}), gl.calls());
}

TEST_F(RendererRecordTest, UnknownScissorStateIsSetEvenWhenItLooksRight) {
    // The stack is empty, so scissoring should be off. The disable is sent on a fresh record and
    // again after invalidate, because what GL holds is not assumed in either case.
    record.applyScissor();
    record.invalidate();
    record.applyScissor();
    EXPECT_EQ((std::vector<std::string>{glCall("disable", GL_SCISSOR_TEST), glCall("disable", GL_SCISSOR_TEST)}),
              gl.calls());
}

TEST_F(RendererRecordTest, AttributeArraysViewportAndDepthRangeAreCached) {
    record.setAttribArrayEnabled(3, true);
    record.setAttribArrayEnabled(3, true);
    // Arrays count as disabled from the start, so disabling one that was never enabled makes no
    // call.
    record.setAttribArrayEnabled(4, false);
    record.setAttribArrayEnabled(0, true);
    // Disabling goes by ascending index, 0 before 3, not by the order of enabling. The second call
    // finds nothing enabled.
    record.disableAllAttribArrays();
    record.disableAllAttribArrays();
    EXPECT_EQ((std::vector<std::string>{glCall("enableVertexAttribArray", 3), glCall("enableVertexAttribArray", 0),
                                        glCall("disableVertexAttribArray", 0), glCall("disableVertexAttribArray", 3)}),
              gl.calls());
    // Index 64 lies outside what the record can track and throws.
    EXPECT_THROW(record.setAttribArrayEnabled(64, true), eng::IllegalArgumentException);

    gl.clearCalls();
    record.setViewport(0, 0, 640, 480);
    record.setViewport(0, 0, 640, 480);
    // The first range is sent even though 0 to 1 is GL's own default. Changing only the near value
    // later sends both. The recorder sees doubles, and 0.5 and 1.0 convert from float exactly.
    record.setDepthRange(0.0f, 1.0f);
    record.setDepthRange(0.0f, 1.0f);
    record.setDepthRange(0.5f, 1.0f);
    EXPECT_EQ((std::vector<std::string>{glCall("viewport", 0, 0, 640, 480), glCall("depthRange", 0.0, 1.0),
                                        glCall("depthRange", 0.5, 1.0)}),
              gl.calls());
}

TEST(LineRecord, InvalidateRestoresTheUnknownState) {
    eng::LineRecord line;
    // Validated first, so that the later false from isValid comes from invalidate and not from the
    // initial state.
    line.validate();
    line.width = 2.0f;
    line.stippled = true;
    line.stipplePattern = 0x0F0F;
    EXPECT_TRUE(line.isValid());
    line.invalidate();
    EXPECT_FALSE(line.isValid());
    EXPECT_FALSE(line.stippled);
    // A width and a factor of -1 cannot be real line state, so they mark the value as unknown; the
    // pattern goes back to all bits set, a solid line.
    EXPECT_EQ(-1.0f, line.width);
    EXPECT_EQ(0xFFFF, line.stipplePattern);
    EXPECT_EQ(-1, line.stippleFactor);
}

} // namespace
