/*
 * Tests index data from its making to the draw call: how wide the stored indices are, which
 * positions and values are refused, how arrays are copied or taken over from assets, and how views
 * unroll strips, fans and loops into plain lists. The views are read through the same get and
 * getCount as real data, so one helper lists them all. The upload tests run against a recording GL
 * and a renderer record that remembers the bound buffer; they compare the exact calls, so a
 * redundant bind or upload fails them. Buffer objects that are no longer needed are queued and
 * deleted only by a later flush.
 */
#include <eng/Exception>
#include <eng/GL>
#include <eng/IOModel.h>
#include <eng/IndexBufferData>
#include <eng/RendererRecord>
#include <eng/RendererUtil>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testsupport::glCall;

namespace {

// Reads through get rather than the raw array, so it works at every width and gives the unrolled
// order for views. Data with a count of 0 gives an empty list without get being called.
std::vector<int> listOf(const eng::IndexBufferData& data) {
    std::vector<int> out;
    for (int i = 0; i < data.getCount(); ++i) out.push_back(data.get(i));
    return out;
}

template <class T>
eng::Handle<eng::Buffer<T> > bufferOf(std::initializer_list<T> values) {
    // The vector is gone when the function returns, so the buffer has to hold its own copy of the
    // range.
    std::vector<T> v(values);
    return new eng::Buffer<T>(v.data(), v.data() + v.size());
}

eng::Handle<eng::IndexBufferData> indicesOf(std::initializer_list<unsigned short> values) {
    return new eng::IndexBufferData(bufferOf<unsigned short>(values));
}

// Gives the message, so that a test can check the reported numbers too. Only
// IllegalArgumentException is caught; another type passes through and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
        return "no error";
    } catch (const eng::IllegalArgumentException& e) {
        return e.message();
    }
}

TEST(IndexBufferData, WidthIsTheNarrowestThatHoldsTheLargestIndex) {
    struct Case {
        int maxIndex;
        eng::IndexDataType width;
        int bytes;
        unsigned glType;
    } cases[] = {
        {0, eng::IndexDataType::Byte, 1, GL_UNSIGNED_BYTE},
        {255, eng::IndexDataType::Byte, 1, GL_UNSIGNED_BYTE},
        {256, eng::IndexDataType::Short, 2, GL_UNSIGNED_SHORT},
        {65535, eng::IndexDataType::Short, 2, GL_UNSIGNED_SHORT},
        {65536, eng::IndexDataType::Int, 4, GL_UNSIGNED_INT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxIndex);
        // The width follows from the largest index, not from the count: 255 still fits one byte,
        // 256 needs two, and 65536 needs four.
        eng::IndexBufferData data(3, c.maxIndex);
        EXPECT_EQ(c.width, data.getWidth());
        EXPECT_EQ(c.bytes, data.getBytesPerIndex());
        EXPECT_EQ(c.glType, data.getGLType());
        EXPECT_EQ(3, data.getCount());
        EXPECT_TRUE(data.hasBuffer());
        // The largest index survives the round trip at every width.
        const int small = std::min(1, c.maxIndex);
        // The second value is capped by the largest index, because with a maximum of 0 even a 1
        // would be refused. Position 1 is not written and must read as 0, so new data starts out
        // zeroed.
        data.put(2, c.maxIndex);
        data.put(0, small);
        EXPECT_EQ((std::vector<int>{small, 0, c.maxIndex}), listOf(data));
    }
}

TEST(IndexBufferData, PositionsAndValuesOutsideTheDataAreRefused) {
    eng::IndexBufferData data(4, 300);
    // 301 would fit 16 bits but is above the largest index the data was made for;
    // 70000 would be cut to 16 bits.
    for (int value : {301, 70000, -1}) {
        // The range of values is closed, since 300 itself is allowed, while the range of positions
        // below is half open.
        EXPECT_EQ("index " + std::to_string(value) + " outside [0, 300]", errorOf([&] { data.put(0, value); }));
    }
    EXPECT_EQ("index position 4 outside [0, 4)", errorOf([&] { data.put(4, 1); }));
    EXPECT_EQ("index position -1 outside [0, 4)", errorOf([&] { data.get(-1); }));
    EXPECT_EQ("index position 4 outside [0, 4)", errorOf([&] { data.get(4); }));
    EXPECT_THROW(eng::IndexBufferData(-1, 3), eng::IllegalArgumentException);

    // Discarding drops the array but keeps the count, so a position below the count is not enough
    // for get to succeed; hasBuffer tells the difference.
    data.discardData();
    EXPECT_FALSE(data.hasBuffer());
    EXPECT_EQ(4, data.getCount());
    EXPECT_THROW(data.get(0), eng::IllegalArgumentException);
}

TEST(IndexBufferData, BuffersAreCopiedAtTheirWidth) {
    eng::Handle<eng::Buffer<unsigned char> > bytes = bufferOf<unsigned char>({0, 255, 7});
    eng::IndexBufferData fromBytes(bytes);
    (*bytes)[0] = 9;
    EXPECT_EQ(eng::IndexDataType::Byte, fromBytes.getWidth());
    // The first element is still 0 although the source was changed to 9 after construction, so the
    // data has its own array.
    EXPECT_EQ((std::vector<int>{0, 255, 7}), listOf(fromBytes));

    eng::IndexBufferData fromShorts(bufferOf<unsigned short>({65535, 1}));
    // Here the width comes from the element type of the buffer and not from the values, so small
    // indices in a short buffer stay 16 bits wide.
    EXPECT_EQ(eng::IndexDataType::Short, fromShorts.getWidth());
    EXPECT_EQ((std::vector<int>{65535, 1}), listOf(fromShorts));

    eng::IndexBufferData fromInts(bufferOf<unsigned>({70000, 2}));
    EXPECT_EQ(eng::IndexDataType::Int, fromInts.getWidth());
    EXPECT_EQ((std::vector<int>{70000, 2}), listOf(fromInts));

    EXPECT_THROW(eng::IndexBufferData(eng::Handle<eng::Buffer<unsigned short> >()), eng::NullHandleException);

    eng::Handle<eng::IndexBufferData> copy = fromShorts.makeCopy();
    EXPECT_EQ((std::vector<int>{65535, 1}), listOf(*copy));
    // Writing to the copy must not reach the original, which still has 1 at this position.
    copy->put(1, 5);
    EXPECT_EQ(1, fromShorts.get(1));
}

TEST(IndexBufferData, IndicesAreCheckedAgainstTheVertexCount) {
    eng::Handle<eng::IndexBufferData> data = indicesOf({0, 1, 2, 3});
    EXPECT_NO_THROW(data->checkIndices(4));
    // A count of 3 allows indices 0 to 2. The message names the first offender and where it
    // stands, here index 3 at position 3.
    EXPECT_EQ("index 3 at position 3 is not below the vertex count 3", errorOf([&] { data->checkIndices(3); }));
    EXPECT_THROW(data->checkIndices(0), eng::IllegalArgumentException);
    // 32-bit values above the largest int are still seen as out of range.
    eng::IndexBufferData large(bufferOf<unsigned>({0xFFFFFFF0u}));
    // Read as a signed int, 0xFFFFFFF0 is -16, which a plain comparison with the vertex count
    // would let through.
    EXPECT_THROW(large.checkIndices(1000), eng::IllegalArgumentException);
}

TEST(IndexBufferData, AssetIndicesAreTakenOverAtTheirWidth) {
    eng::IO::ShortIndexBufferDataPtr shorts = new eng::IO::ShortIndexBufferData(bufferOf<unsigned short>({3, 1, 400}));
    // The address is noted before the index data is built, because the asset gives its array away
    // in that step.
    const void* array = shorts->indices->data();
    eng::Handle<eng::IndexBufferData> fromShorts(new eng::IndexBufferData(shorts));
    EXPECT_EQ(eng::IndexDataType::Short, fromShorts->getWidth());
    EXPECT_EQ((std::vector<int>{3, 1, 400}), listOf(*fromShorts));
    // The array itself, not a copy; it stays with the data, which can still change it.
    EXPECT_EQ(array, fromShorts->getData());
    fromShorts->put(1, 2);
    EXPECT_EQ((std::vector<int>{3, 2, 400}), listOf(*fromShorts));
    // A copy of the data has its own array.
    eng::IndexBufferData copy(*fromShorts);
    EXPECT_NE(array, copy.getData());
    // Releasing the original shows that the copy does not depend on its array.
    fromShorts = nullptr;
    EXPECT_EQ((std::vector<int>{3, 2, 400}), listOf(copy));
    // The asset keeps nothing, so a second reading gives an empty array.
    ASSERT_TRUE(shorts->indices);
    // The asset is left with an empty array instead of a null one. That is why the second reading
    // gives a count of 0, while an asset whose array was never set throws, as checked further
    // down.
    EXPECT_EQ(0u, shorts->indices->limit());
    EXPECT_EQ(0, eng::IndexBufferData(eng::IO::IndexBufferDataPtr(shorts)).getCount());

    eng::IndexBufferData fromBytes(new eng::IO::ByteIndexBufferData(bufferOf<unsigned char>({9, 8})));
    EXPECT_EQ(eng::IndexDataType::Byte, fromBytes.getWidth());
    EXPECT_EQ((std::vector<int>{9, 8}), listOf(fromBytes));

    eng::IndexBufferData fromInts(new eng::IO::IntIndexBufferData(bufferOf<unsigned>({70000})));
    EXPECT_EQ(eng::IndexDataType::Int, fromInts.getWidth());
    EXPECT_EQ((std::vector<int>{70000}), listOf(fromInts));

    // The base asset type carries no indices at all. It gives data of width None, for which get
    // returns -1 instead of throwing and there is nothing to write back.
    eng::IndexBufferData none(new eng::IO::IndexBufferData);
    EXPECT_EQ(eng::IndexDataType::None, none.getWidth());
    EXPECT_EQ(0, none.getCount());
    EXPECT_EQ(-1, none.get(0));
    EXPECT_FALSE(none.createIOObject());

    EXPECT_THROW(eng::IndexBufferData(new eng::IO::ShortIndexBufferData), eng::NullHandleException);
    // A null asset fails in Ice's own handle, so the exception type differs from the engine's in
    // the line before.
    EXPECT_THROW(eng::IndexBufferData(eng::IO::IndexBufferDataPtr()), IceUtil::NullHandleException);
}

TEST(IndexBufferData, AssetsWrittenBackKeepWidthAndIndices) {
    eng::IndexBufferData bytes(bufferOf<unsigned char>({1, 2, 255}));
    // The cast gives null for another asset class, so the assertion after it is what checks that
    // the width was kept.
    eng::IO::ByteIndexBufferDataPtr b = eng::IO::ByteIndexBufferDataPtr::dynamicCast(bytes.createIOObject());
    ASSERT_TRUE(b);
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 255}), std::vector<unsigned char>(b->indices->begin(), b->indices->end()));

    eng::IndexBufferData shorts(2, 1000);
    shorts.put(0, 1000);
    eng::IO::ShortIndexBufferDataPtr s = eng::IO::ShortIndexBufferDataPtr::dynamicCast(shorts.createIOObject());
    ASSERT_TRUE(s);
    // Position 1 was not set, so it is written out as 0.
    EXPECT_EQ((std::vector<unsigned short>{1000, 0}), std::vector<unsigned short>(s->indices->begin(), s->indices->end()));

    eng::IndexBufferData ints(bufferOf<unsigned>({70000, 5}));
    eng::IO::IntIndexBufferDataPtr i = eng::IO::IntIndexBufferDataPtr::dynamicCast(ints.createIOObject());
    ASSERT_TRUE(i);
    // Compared before the asset is read back, since reading takes its array away.
    EXPECT_EQ((std::vector<unsigned>{70000, 5}), std::vector<unsigned>(i->indices->begin(), i->indices->end()));
    // The written asset reads back to the same indices.
    EXPECT_EQ((std::vector<int>{70000, 5}), listOf(eng::IndexBufferData(eng::IO::IndexBufferDataPtr(i))));

    // Without the array there is nothing to write, and that is an error rather than an empty
    // asset.
    ints.discardData();
    EXPECT_THROW(ints.createIOObject(), eng::IllegalArgumentException);
}

struct UnrollCase {
    const char* name;
    int mode;
    // For a virtual buffer this is the number of consecutive vertices to unroll. For a wrapped one
    // it is the size of the mesh, which the indices must stay below, and not the number of
    // indices.
    int vertices;
    std::vector<int> expected;
};

TEST(VirtualIndexBuffer, UnrollsEveryIndexMode) {
    const UnrollCase cases[] = {
        {"triangles", 0, 6, {0, 1, 2, 3, 4, 5}},
        {"strip of 5", 1, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"strip of 6", 1, 6, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {"fan of 5", 2, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"lines", 3, 4, {0, 1, 2, 3}},
        {"line strip of 3", 4, 3, {0, 1, 1, 2}},
        {"line loop of 3", 5, 3, {0, 1, 1, 2, 2, 0}},
        {"points", 6, 2, {0, 1}},
        {"strip too short", 1, 1, {}},
        {"line strip of none", 4, 0, {}},
    };
    for (const UnrollCase& c : cases) {
        // Triangle t of a strip takes vertices t, t + 1 and t + 2, with the first two swapped when
        // t is odd to keep the winding: t = 1 gives 2, 1, 3. A fan repeats vertex 0, and a loop
        // adds a last line back to it.
        eng::VirtualIndexBuffer view(c.vertices, c.mode);
        EXPECT_EQ(c.expected, listOf(view)) << c.name;
        // Nothing is stored, so an index has no size and there is nothing to copy, although
        // hasBuffer is true because get works.
        EXPECT_EQ(0, view.getBytesPerIndex()) << c.name;
        EXPECT_TRUE(view.hasBuffer());
        EXPECT_FALSE(view.makeCopy());
        // For the two empty cases this asks for position 0, which throws here, unlike data of
        // width None.
        EXPECT_THROW(view.get(view.getCount()), eng::IllegalArgumentException) << c.name;
        EXPECT_THROW(view.get(-1), eng::IllegalArgumentException) << c.name;
    }
    // The mode is checked on construction, so a view with an unknown mode does not come into
    // being.
    EXPECT_EQ("unknown enumeration value: 7", errorOf([] { eng::VirtualIndexBuffer(5, 7); }));
    EXPECT_EQ("unknown enumeration value: -1", errorOf([] { eng::VirtualIndexBuffer(5, -1); }));
}

TEST(WrappedIndexBuffer, UnrollsARealIndexArray) {
    const UnrollCase cases[] = {
        {"strip", 1, 6, {5, 4, 3, 3, 4, 2, 3, 2, 1}},
        {"fan", 2, 6, {5, 4, 3, 5, 3, 2, 5, 2, 1}},
        {"line loop", 5, 6, {5, 4, 4, 3, 3, 2, 2, 1, 1, 5}},
        {"line strip", 4, 6, {5, 4, 4, 3, 3, 2, 2, 1}},
        {"triangles", 0, 6, {5, 4, 3}},
    };
    for (const UnrollCase& c : cases) {
        eng::Handle<eng::IndexBufferData> indices = indicesOf({5, 4, 3, 2, 1});
        // The view unrolls positions and then looks them up: the second strip triangle uses
        // positions 2, 1, 3, which hold 3, 4, 2. With plain triangles, five indices make one whole
        // triangle and the last two are dropped.
        eng::WrappedIndexBuffer view(indices, c.vertices, c.mode);
        EXPECT_EQ(c.expected, listOf(view)) << c.name;
        // The view refers to the same index data and does not copy it.
        EXPECT_EQ(indices.get(), view.getWrapped().get());
    }
}

TEST(WrappedIndexBuffer, RefusesIndicesBeyondTheMeshAndAbsentArrays) {
    eng::Handle<eng::IndexBufferData> indices = indicesOf({0, 1, 5});
    EXPECT_EQ("index 5 at position 2 is not below the vertex count 5",
              errorOf([&] { eng::WrappedIndexBuffer(indices, 5, 1); }));
    // Index 5 needs at least six vertices, so the same array passes with one more. The mode check
    // below also uses 6, so that only the mode can be at fault.
    EXPECT_NO_THROW(eng::WrappedIndexBuffer(indices, 6, 1));
    EXPECT_EQ("unknown enumeration value: 9", errorOf([&] { eng::WrappedIndexBuffer(indices, 6, 9); }));
    EXPECT_THROW(eng::WrappedIndexBuffer(eng::Handle<eng::IndexBufferData>(), 6, 1), eng::NullHandleException);
}

class IndexBufferUpload : public ::testing::Test {
protected:
    IndexBufferUpload() : scoped(&gl) {
        // Earlier tests may have left buffer objects in the shared deletion queue. They are
        // flushed into this GL and the calls then cleared, so that each test starts with an empty
        // queue and an empty log.
        eng::RendererUtil::flushExpired();
        gl.clearCalls();
    }

    std::vector<unsigned short> uploadedShorts(GLuint id) {
        std::vector<unsigned char> bytes = gl.bufferBytes(id);
        std::vector<unsigned short> values(bytes.size() / 2);
        // Copies the raw bytes back into 16-bit values; it is meant for objects filled from short
        // data. The check keeps memcpy away from the null pointers that empty vectors may give.
        if (!values.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    }

    // Declared before the scope that points to it, so it is built first and outlives that scope.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    // New for each test, so no binding is known at first and the first upload has to bind.
    eng::RendererRecord record;
};

TEST_F(IndexBufferUpload, UploadsOnceAndRefreshesWhenDirty) {
    eng::Handle<eng::IndexBufferData> data = indicesOf({0, 1, 2, 2, 1, 300});
    // The result is the GL name of the object. Six indices of two bytes make the 12 bytes in the
    // call.
    EXPECT_EQ(1u, data->uploadToVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("genBuffers", 1), glCall("bindBuffer", GL_ELEMENT_ARRAY_BUFFER, 1),
                                        glCall("bufferData", GL_ELEMENT_ARRAY_BUFFER, 12, "data", GL_STATIC_DRAW)}),
              gl.calls());
    EXPECT_EQ((std::vector<unsigned short>{0, 1, 2, 2, 1, 300}), uploadedShorts(1));
    EXPECT_EQ(1, record.elementArrayBuffer);
    EXPECT_TRUE(record.elementArrayBufferKnown);

    gl.clearCalls();
    // The data is not dirty, so the same name comes back without a GL call.
    EXPECT_EQ(1u, data->uploadToVBO(record));
    EXPECT_TRUE(gl.calls().empty());

    // The binding is still known, so a refresh sends the data without binding.
    data->put(0, 7);
    // Set after the write, as it is what makes the next upload send the array again.
    data->dirty = true;
    EXPECT_EQ(1u, data->uploadToVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("bufferSubData", GL_ELEMENT_ARRAY_BUFFER, 0, 12, "data")}),
              gl.calls());
    EXPECT_EQ(7, uploadedShorts(1)[0]);

    gl.clearCalls();
    // Forgets the known binding, as if other code had used GL. The refresh must then bind first,
    // or the data could go into another buffer.
    record.invalidate();
    data->dirty = true;
    data->uploadToVBO(record);
    EXPECT_EQ((std::vector<std::string>{glCall("bindBuffer", GL_ELEMENT_ARRAY_BUFFER, 1),
                                        glCall("bufferSubData", GL_ELEMENT_ARRAY_BUFFER, 0, 12, "data")}),
              gl.calls());
}

// More indices than the object was made for must not be written past its end:
// the data gets a new object, as vertex buffers do, and the old one is queued.
TEST_F(IndexBufferUpload, MoreIndicesThanTheObjectHoldsGetANewObject) {
    eng::IndexBufferData data(3, 10);
    data.uploadToVBO(record);
    // The object holds 3 one-byte indices. The new maximum of 400 needs two bytes each, so 6
    // indices take 12 bytes and do not fit.
    data.resize(6, 400);
    for (int i = 0; i < 6; ++i) data.put(i, 400 - i);
    gl.clearCalls();

    EXPECT_EQ(2u, data.uploadToVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("genBuffers", 1), glCall("bindBuffer", GL_ELEMENT_ARRAY_BUFFER, 2),
                                        glCall("bufferData", GL_ELEMENT_ARRAY_BUFFER, 12, "data", GL_STATIC_DRAW)}),
              gl.calls());
    EXPECT_EQ((std::vector<unsigned short>{400, 399, 398, 397, 396, 395}), uploadedShorts(2));
    EXPECT_EQ(12u, data.getVBOSize());
    gl.clearCalls();
    // The old object 1 is deleted only here; the upload itself made no delete call.
    eng::RendererUtil::flushExpired();
    EXPECT_EQ((std::vector<std::string>{"deleteBuffers(1,[1])"}), gl.calls());

    // Fewer indices reuse the object.
    data.resize(2, 10);
    gl.clearCalls();
    // Two one-byte indices fit into the 12 bytes of object 2. The test does not set the dirty
    // flag, so the resize alone is enough for the data to be sent again.
    EXPECT_EQ(2u, data.uploadToVBO(record));
    EXPECT_EQ((std::vector<std::string>{glCall("bufferSubData", GL_ELEMENT_ARRAY_BUFFER, 0, 2, "data")}), gl.calls());
}

TEST_F(IndexBufferUpload, ViewsAndEmptyDataUploadNothing) {
    eng::VirtualIndexBuffer view(5, 1);
    // A view has no array to send, so it reports object 0, and drawing through it makes no GL call
    // either.
    EXPECT_EQ(0u, view.uploadToVBO(record));
    view.drawElements(GL_TRIANGLES, 3, 0);
    EXPECT_TRUE(gl.calls().empty());
}

TEST_F(IndexBufferUpload, DrawsStayInsideTheIndices) {
    eng::Handle<eng::IndexBufferData> data = indicesOf({0, 1, 2, 3, 4, 5});
    // The start is counted in indices, but GL wants bytes: 2 indices of 2 bytes give the offset
    // 0x4 into the bound buffer. The numbers 4 and 5123 are GL_TRIANGLES and GL_UNSIGNED_SHORT.
    data->drawRangeElements(GL_TRIANGLES, 3, 2);
    EXPECT_EQ((std::vector<std::string>{"drawElements(4,3,5123,0x4)"}), gl.calls());

    gl.clearCalls();
    // This variant draws from memory, so GL gets the array's own address plus 3 * 2 = 6 bytes
    // instead of a bare offset.
    data->drawElements(GL_TRIANGLES, 3, 3);
    ASSERT_EQ(1u, gl.calls().size());
    EXPECT_EQ(glCall("drawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT,
                     static_cast<const unsigned char*>(data->getData()) + 6),
              gl.calls()[0]);

    // Four indices from position 3 would end at 7, past the 6 there are, whereas three end exactly
    // at 6 and pass. A negative start is refused as well.
    EXPECT_THROW(data->drawElements(GL_TRIANGLES, 4, 3), eng::IllegalArgumentException);
    EXPECT_THROW(data->drawRangeElements(GL_TRIANGLES, 3, -1), eng::IllegalArgumentException);
}

TEST_F(IndexBufferUpload, DestructionQueuesTheObject) {
    { indicesOf({0, 1, 2})->uploadToVBO(record); }
    // The only handle is a temporary, so the data is already destroyed here. Its object waits in
    // the queue, and the count is exact because the fixture emptied the queue first.
    EXPECT_EQ(1u, eng::RendererUtil::pendingBuffers());
}

} // namespace
