// State-update batches as a level server sends them to the client. A batch that decodes must
// also re-encode, and the re-encoded batch must decode to the same bytes again: the writer and
// the reader agree on every structure.
#include "FuzzSupport.h"

#include <GameContract/StateUpdateBatch.h>

#include <IceUtil/Exception.h>

namespace {

using namespace GameContract;

// The batch is decoded whole before the first entry is visited, so an exception from inside the
// visitor is the writer's.
struct Rewrite {
    explicit Rewrite(StateUpdateBatchWriter& w) : writer(w) {}
    template <class T>
    void operator()(StateActionCode, const T& action) {
        try {
            writer.add(action);
        } catch (const IceUtil::Exception& e) {
            fuzzsupport::fail(std::string("a decoded entry cannot be written: ") + e.what());
        }
    }
    StateUpdateBatchWriter& writer;
};

std::pair<const Ice::Byte*, const Ice::Byte*> range(const Ice::ByteSeq& bytes) {
    return std::make_pair(bytes.data(), bytes.data() + bytes.size());
}

Ice::ByteSeq rewrite(const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes) {
    StateUpdateBatchWriter writer(fuzzsupport::communicator());
    Rewrite visitor(writer);
    readStateUpdateBatch(fuzzsupport::communicator(), bytes, visitor);
    Ice::ByteSeq out;
    writer.finish(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Ice::Byte* first = reinterpret_cast<const Ice::Byte*>(data);
    Ice::ByteSeq once;
    try {
        once = rewrite(std::make_pair(first, first + size));
    } catch (const IceUtil::Exception&) {
        return 0; // a malformed batch, refused
    }
    Ice::ByteSeq twice;
    try {
        twice = rewrite(range(once));
    } catch (const IceUtil::Exception& e) {
        fuzzsupport::fail(std::string("a re-encoded batch does not decode: ") + e.what());
    }
    if (once != twice) fuzzsupport::fail("a re-encoded batch decodes to different bytes");
    return 0;
}
