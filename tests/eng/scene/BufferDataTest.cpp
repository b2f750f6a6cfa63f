/*
 * Checks how float buffers own, share and drop their storage, and how FloatBufferData turns them
 * into GL buffer objects. The first tests need no GL; the upload tests install a recording GL API
 * and compare the exact calls. In updateVBO the buffer's limit sets how much is sent, the dirty
 * flag whether an existing object is refreshed, and the capacity whether a new one is needed,
 * while RendererRecord remembers the bindings. Names of dropped objects wait in a process-wide
 * queue until flushExpired deletes them, so pending counts mean something only after a flush.
 */
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/GL>
#include <eng/Logger>
#include <eng/RendererRecord>
#include <eng/RendererUtil>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testsupport::glCall;

namespace {

using testsupport::floats;

// Turns the outcome into text so that acceptance and each rejection message can be compared in the
// same way. Only IllegalArgumentException is caught; any other exception fails the calling test.
std::string constructionError(const eng::Handle<eng::Buffer<float> >& buffer, int valuesPerTuple) {
    try {
        eng::FloatBufferData data(buffer, valuesPerTuple);
        return "accepted";
    } catch (const eng::IllegalArgumentException& e) {
        return e.message();
    }
}

// A view shares another object's storage and keeps that object alive; a buffer lends its elements
// once, and lent elements outlive discardData for the views that use them.
TEST(Buffer, ViewsKeepTheirOwnerAndLentElementsOutliveDiscard) {
    eng::Handle<eng::Buffer<float> > owner = floats({1, 2, 3, 4});
    EXPECT_FALSE(owner->isView());
    EXPECT_TRUE(owner->lend());
    EXPECT_FALSE(owner->lend()) << "lent once only";
    // Counted just before the view is made, so the check below measures only the reference the
    // view adds.
    const int held = owner->getRefCount();

    // The view starts at the second element and spans two, so it sees 2 and 3. The third argument
    // names the object whose storage it borrows.
    eng::Handle<eng::Buffer<float> > view(new eng::Buffer<float>(owner->data() + 1, 2, owner));
    EXPECT_TRUE(view->isView());
    EXPECT_EQ(held + 1, owner->getRefCount());
    EXPECT_EQ(2u, view->limit());
    EXPECT_EQ(2u, view->capacity());
    (*view)[0] = 20;
    EXPECT_EQ(20, (*owner)[1]) << "no copy";

    // The owner drops its access but the storage stays for the view.
    owner->discardData();
    EXPECT_FALSE(owner->hasData());
    EXPECT_EQ((std::vector<float>{20, 3}), std::vector<float>(view->begin(), view->end()));

    // Discarding the view lets the owner go.
    eng::Buffer<float>* raw = owner.get();
    // From here the raw pointer is valid only because the view still holds its owner, which is the
    // one remaining reference. It must not be used after the view discards its data.
    owner = nullptr;
    EXPECT_EQ(1, raw->getRefCount());
    view->discardData();
    EXPECT_FALSE(view->hasData());
    // The limit outlives the elements, so the size can still be asked for after a discard.
    EXPECT_EQ(2u, view->limit());
}

// The argument counts tuples, not floats: 7 three-component vectors need 7 * 3 = 21 elements. Zero
// is a valid size and gives an empty buffer, while a negative count throws.
TEST(BufferFactories, SizeInWholeTuples) {
    struct Case {
        const char* name;
        eng::Handle<eng::Buffer<float> > buffer;
        std::size_t elements;
    } cases[] = {
        {"float", eng::createFloatBuffer(7), 7},
        {"vector2", eng::createVector2Buffer(7), 14},
        {"vector3", eng::createVector3Buffer(7), 21},
        {"vector4", eng::createVector4Buffer(7), 28},
        {"empty", eng::createVector3Buffer(0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.elements, c.buffer->limit()) << c.name;
        EXPECT_EQ(c.elements, c.buffer->capacity()) << c.name;
    }
    EXPECT_EQ(5u, eng::createShortBuffer(5)->limit());
    EXPECT_EQ(5u, eng::createByteBuffer(5)->limit());
    EXPECT_THROW(eng::createVector3Buffer(-1), eng::IllegalArgumentException);
}

// A buffer is reused only when its limit is exactly tuples times components. Twelve floats fit
// both 4 * 3 and 6 * 2, so both calls hand back the same object.
TEST(BufferFactories, EnsureKeepsAnExactBuffer) {
    eng::Handle<eng::Buffer<float> > exact = eng::createFloatBuffer(12);
    EXPECT_EQ(exact.get(), eng::ensureVector3Buffer(exact, 4).get());
    EXPECT_EQ(exact.get(), eng::ensureVector2Buffer(exact, 6).get());

    // One float too many is enough to get a new buffer, since 13 is not 4 * 3. An empty handle is
    // also accepted and gives a new buffer of 4 * 2 = 8.
    eng::Handle<eng::Buffer<float> > longer = eng::createFloatBuffer(13);
    eng::Handle<eng::Buffer<float> > made = eng::ensureVector3Buffer(longer, 4);
    EXPECT_NE(longer.get(), made.get());
    EXPECT_EQ(12u, made->limit());
    EXPECT_EQ(8u, eng::ensureVector2Buffer(eng::Handle<eng::Buffer<float> >(), 4)->limit());
}

TEST(FloatBufferData, TupleSizeIsChecked) {
    eng::Handle<eng::Buffer<float> > ten = eng::createFloatBuffer(10);
    EXPECT_EQ("accepted", constructionError(ten, 1));
    // 255 is the largest size that fits in 8 bits. It is accepted although the buffer has only ten
    // values, so the check looks at the tuple size alone.
    EXPECT_EQ("accepted", constructionError(ten, 255));
    EXPECT_EQ("valuesPerTuple must be greater than 1.", constructionError(ten, 0));
    EXPECT_EQ("valuesPerTuple must be greater than 1.", constructionError(ten, -3));
    // The tuple size is held in 8 bits; 256 would silently become 0.
    EXPECT_NE("accepted", constructionError(ten, 256));
    // An empty buffer is reported before the tuple size.
    EXPECT_EQ("Buffer can not be 0!", constructionError(eng::Handle<eng::Buffer<float> >(), 0));
    EXPECT_THROW(eng::FloatBufferData(6, 300), eng::IllegalArgumentException);
}

TEST(FloatBufferData, TupleCountAndCopy) {
    eng::FloatBufferData data(floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 3);
    // Ten values in tuples of three give 10 / 3 = 3 whole tuples; the value left over is not
    // counted.
    EXPECT_EQ(3, data.getTupleCount());
    EXPECT_EQ(4, data.getBytesPerValue());
    // The first argument is the number of floats, not of tuples: 8 / 2 = 4.
    EXPECT_EQ(4, eng::FloatBufferData(8, 2).getTupleCount());

    data.usage = static_cast<int>(eng::BufferUsage::DynamicDraw);
    data.dirty = true;
    eng::Handle<eng::FloatBufferData> copy = data.makeCopy();
    EXPECT_EQ(3, copy->getValuesPerTuple());
    EXPECT_EQ(data.usage, copy->usage);
    // The copy takes over values and settings but no GL state. With id 0 it does not share the
    // source's GL object, so the two can never delete the same name.
    EXPECT_FALSE(copy->dirty);
    EXPECT_EQ(0u, copy->getVBOId());
    // All ten values are copied, including the one that belongs to no whole tuple.
    ASSERT_EQ(10u, copy->buffer->limit());
    EXPECT_NE(data.buffer.get(), copy->buffer.get());
    (*copy->buffer)[0] = 42.0f;
    EXPECT_EQ(1.0f, (*data.buffer)[0]);
}

TEST(FloatBufferData, CopyOfDiscardedValuesKeepsTheLimitOnly) {
    eng::FloatBufferData data(floats({1, 2, 3, 4, 5, 6}), 3);
    // The limit is lowered before the discard so that the copy's 4 can only come from the limit,
    // not from the original six values. 4 / 3 then leaves one whole tuple.
    data.buffer->setLimit(4);
    data.buffer->discardData();
    eng::Handle<eng::FloatBufferData> copy = data.makeCopy();
    EXPECT_FALSE(copy->buffer->hasData());
    EXPECT_EQ(4u, copy->buffer->limit());
    EXPECT_EQ(1, copy->getTupleCount());
}

// Only 1, 4 and 7 pick a hint of their own here; the other numbers tried fall back to
// GL_STATIC_DRAW instead of failing.
TEST(FloatBufferData, UsageHints) {
    EXPECT_EQ(unsigned(GL_STATIC_DRAW), eng::glBufferUsage(1));
    EXPECT_EQ(unsigned(GL_STREAM_DRAW), eng::glBufferUsage(4));
    EXPECT_EQ(unsigned(GL_DYNAMIC_DRAW), eng::glBufferUsage(7));
    for (int other : {0, 2, 3, 5, 6, 8, 9, 42}) EXPECT_EQ(unsigned(GL_STATIC_DRAW), eng::glBufferUsage(other)) << other;
}

// Uploads against the recording stand-in; the deferred-deletion lists are
// process-wide, so each test starts with them flushed.
class FloatBufferUpload : public ::testing::Test {
protected:
    // The recorder is already installed at this point, so names left by earlier tests are deleted
    // through it; clearing the calls then drops those deletions from the log.
    FloatBufferUpload() : scoped(&gl) {
        eng::RendererUtil::flushExpired();
        gl.clearCalls();
    }

    std::vector<float> uploaded(GLuint id) {
        std::vector<unsigned char> bytes = gl.bufferBytes(id);
        std::vector<float> values(bytes.size() / sizeof(float));
        // Bytes are copied rather than cast, which avoids alignment trouble. The guard keeps
        // memcpy from being given null pointers when nothing was uploaded.
        if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
        return values;
    }

    // Declared before the scope object that points to it, so it is built first and destroyed last.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    eng::RendererRecord record;
};

TEST_F(FloatBufferUpload, FirstUploadAllocatesAndLaterOnesOnlyWhenDirty) {
    eng::FloatBufferData data(floats({1, 2, 3, 4, 5, 6}), 3);
    // Gives the record a known element binding, so that the check after the upload can show it
    // being forgotten.
    record.elementArrayBuffer = 9;
    record.elementArrayBufferKnown = true;

    EXPECT_EQ(1u, data.updateVBO(record));
    // Sizes are in bytes: 6 floats * 4 = 24.
    EXPECT_EQ((std::vector<std::string>{glCall("genBuffers", 1), glCall("bindBuffer", GL_ARRAY_BUFFER, 1),
                                        glCall("bufferData", GL_ARRAY_BUFFER, 24, "data", GL_STATIC_DRAW)}),
              gl.calls());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), uploaded(1));
    EXPECT_EQ(1, record.arrayBuffer);
    EXPECT_TRUE(record.arrayBufferKnown);
    // Binding through this path forgets what the record knew of the other target.
    EXPECT_FALSE(record.elementArrayBufferKnown);
    EXPECT_EQ(-1, record.elementArrayBuffer);

    gl.clearCalls();
    EXPECT_EQ(1u, data.updateVBO(record));
    // Data that is not dirty costs no GL call at all, not even a bind, yet the id is still
    // returned.
    EXPECT_TRUE(gl.calls().empty());

    (*data.buffer)[0] = 10;
    // A limit of 3 sends 3 * 4 = 12 bytes. The capacity still fits the existing object, so it is
    // refreshed in place from offset 0 and the last three floats remain from the first upload.
    data.buffer->setLimit(3);
    data.dirty = true;
    EXPECT_EQ(1u, data.updateVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("bindBuffer", GL_ARRAY_BUFFER, 1),
                                        glCall("bufferSubData", GL_ARRAY_BUFFER, 0, 12, "data")}),
              gl.calls());
    EXPECT_FALSE(data.dirty);
    // The object keeps its size; only the limit was sent.
    EXPECT_EQ(24u, data.getVBOSize());
    EXPECT_EQ((std::vector<float>{10, 2, 3, 4, 5, 6}), uploaded(1));
}

// The first object holds 12 bytes and the new buffer needs 24, so a second object is created with
// the same usage hint instead of resizing the first.
TEST_F(FloatBufferUpload, CapacityThatOutgrowsTheObjectGetsANewOne) {
    eng::FloatBufferData data(floats({1, 2, 3}), 3);
    data.usage = static_cast<int>(eng::BufferUsage::StreamDraw);
    data.updateVBO(record);

    data.buffer = floats({1, 2, 3, 4, 5, 6});
    data.dirty = true;
    gl.clearCalls();
    EXPECT_EQ(2u, data.updateVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("genBuffers", 1), glCall("bindBuffer", GL_ARRAY_BUFFER, 2),
                                        glCall("bufferData", GL_ARRAY_BUFFER, 24, "data", GL_STREAM_DRAW)}),
              gl.calls());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), uploaded(2));
    // The old object is deleted later, on the GL thread's next flush.
    EXPECT_EQ(1u, eng::RendererUtil::pendingBuffers());
    gl.clearCalls();
    eng::RendererUtil::flushExpired();
    EXPECT_EQ((std::vector<std::string>{"deleteBuffers(1,[1])"}), gl.calls());
}

// The VBO traffic lines name the object, the GL name and the sizes, so that a
// trace of a frame shows which buffers were re-sent or re-allocated.
TEST_F(FloatBufferUpload, TraceLinesTellAllocationRefreshAndGrowth) {
    testsupport::ScopedLogLevel trace("com.corvane.eng.BufferData", eng::LEVEL_TRACE);
    testsupport::CaptureAppender capture;
    eng::FloatBufferData data(floats({1, 2, 3, 4, 5, 6}), 3);
    char self[32];
    // The log lines start with the object's address, so the expected prefix is built from the same
    // pointer.
    std::snprintf(self, sizeof self, "%p", static_cast<void*>(&data));
    const std::string prefix = std::string(self) + ": ";

    data.updateVBO(record);
    data.buffer->setLimit(3);
    data.dirty = true;
    data.updateVBO(record);
    data.buffer = floats({1, 2, 3, 4, 5, 6, 7, 8, 9});
    data.dirty = true;
    data.updateVBO(record);

    // In the refresh line, 12/24 is the bytes sent against the size of the object, and three
    // floats make one tuple. The last buffer needs 9 * 4 = 36 bytes, more than 24, which forces
    // the re-allocation.
    EXPECT_EQ((std::vector<std::string>{prefix + "allocated VBO id 1 for 24 bytes",
                                        prefix + "refreshing buffer data for VBO id 1 (12/24) 1 tuples",
                                        prefix + "re-allocated VBO id 2"}),
              capture.messages());
}

TEST_F(FloatBufferUpload, DestructionOnAnyThreadOnlyQueuesTheName) {
    eng::Handle<eng::FloatBufferData> data(new eng::FloatBufferData(floats({1, 2}), 2));
    // The id is kept because the object is gone by the time the deletion is checked.
    const unsigned id = data->updateVBO(record);
    gl.clearCalls();

    // Clearing the last handle runs the destructor on the worker, which has no GL context of its
    // own. Joining first ensures that the name is queued before it is counted.
    std::thread worker([&data] { data = nullptr; });
    worker.join();
    EXPECT_TRUE(gl.calls().empty());
    ASSERT_EQ(1u, eng::RendererUtil::pendingBuffers());
    eng::RendererUtil::flushExpired();
    EXPECT_EQ((std::vector<std::string>{"deleteBuffers(1,[" + std::to_string(id) + "])"}), gl.calls());
}

// A refresh would read the discarded array; the object keeps what it has.
TEST_F(FloatBufferUpload, DiscardedValuesAreNeverSentAgain) {
    eng::FloatBufferData data(floats({1, 2, 3}), 3);
    data.updateVBO(record);
    data.buffer->discardData();
    data.dirty = true;
    gl.clearCalls();
    EXPECT_EQ(1u, data.updateVBO(record));
    EXPECT_TRUE(gl.callsOf("bufferSubData").empty());
    // The flag is cleared although nothing was sent, so later updates do not try again.
    EXPECT_FALSE(data.dirty);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), uploaded(1));
}

// The inner scope destroys the data before the check. It never received a GL name, so there is
// nothing to delete.
TEST_F(FloatBufferUpload, NeverUploadedDataQueuesNothing) {
    { eng::FloatBufferData data(floats({1, 2}), 2); }
    EXPECT_EQ(0u, eng::RendererUtil::pendingBuffers());
}

} // namespace
