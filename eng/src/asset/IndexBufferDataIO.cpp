// Index data to and from the asset model. Kept apart from IndexBufferData.cpp
// so that only this unit pulls in the generated model and Ice.
#include <eng/IndexBufferData>

#include <eng/Exception>
#include <eng/IOModel.h>

#include <cstring>

namespace eng {

namespace {

// Takes the asset's indices and leaves the asset an empty buffer: the array
// lives on in the engine object only, without a copy.
template <class T>
Handle<Buffer<T> > takeIndices(Handle<Buffer<T> >& indices) {
    Handle<Buffer<T> > taken = indices;
    taken.operator->(); // a missing buffer is a null-handle failure
    indices = new Buffer<T>(0);
    return taken;
}

template <class T>
Handle<Buffer<T> > copyOut(const IndexBufferData& data) {
    const void* bytes = data.getData();
    if (!bytes && data.getCount() > 0) {
        throw IllegalArgumentException(__FILE__, __LINE__, "index data was discarded");
    }
    Handle<Buffer<T> > out(new Buffer<T>(static_cast<std::size_t>(data.getCount())));
    if (data.getCount() > 0) std::memcpy(out->data(), bytes, out->limit() * sizeof(T));
    return out;
}

} // namespace

IndexBufferData::IndexBufferData(const IO::IndexBufferDataPtr& asset) : IndexBufferData() {
    IO::IndexBufferData* object = asset.operator->();
    if (IO::ShortIndexBufferData* shorts = dynamic_cast<IO::ShortIndexBufferData*>(object)) {
        setFrom(takeIndices(shorts->indices), IndexDataType::Short, true);
    } else if (IO::ByteIndexBufferData* bytes = dynamic_cast<IO::ByteIndexBufferData*>(object)) {
        setFrom(takeIndices(bytes->indices), IndexDataType::Byte, true);
    } else if (IO::IntIndexBufferData* ints = dynamic_cast<IO::IntIndexBufferData*>(object)) {
        setFrom(takeIndices(ints->indices), IndexDataType::Int, true);
    }
}

IO::IndexBufferDataPtr IndexBufferData::createIOObject() const {
    switch (m_width) {
    case IndexDataType::Byte: return new IO::ByteIndexBufferData(copyOut<unsigned char>(*this));
    case IndexDataType::Short: return new IO::ShortIndexBufferData(copyOut<unsigned short>(*this));
    case IndexDataType::Int: return new IO::IntIndexBufferData(copyOut<unsigned>(*this));
    case IndexDataType::None: break;
    }
    return IO::IndexBufferDataPtr();
}

} // namespace eng
