#include <eng/IO>

#include <eng/Exception>
#include <eng/Format>
#include <eng/IOFactory>
#include <eng/IOModel.h>
#include <eng/IOStreamTraits>
#include <eng/IOWrapper>
#include <eng/ResourceSource>
#include <eng/TextureManager>

#include <Ice/Communicator.h>
#include <Ice/InputStream.h>
#include <Ice/LocalException.h>
#include <Ice/ValueFactory.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace eng {

namespace {

// Lines that the container exceptions report; callers and tests tell the failures apart by them.
const int LINE_OVERFLOW = 187;     // inflated payload longer than declared
const int LINE_CORRUPT = 190;      // not one clean gzip stream
const int LINE_SIZE_MISMATCH = 193; // clean stream, but shorter than declared
const int LINE_TOO_SHORT = 265;
const int LINE_BAD_MAGIC = 270;
const int LINE_TOO_LARGE = 275;    // declared size beyond what the input could inflate to

// Ice.ClassGraphDepthMax's default: Ice decodes no graph whose instances nest deeper, so a tree of
// nodes written out in full is never deeper than this.
const std::size_t MAX_NODE_DEPTH = 100;

// Deflate cannot expand data by more than 1032:1; a header that claims more is not real.
const uint64_t MAX_DEFLATE_RATIO = 1032;

thread_local const detail::PayloadLoan* t_payloadLoan = nullptr;

// Lends the payload's bytes to the arrays decoded on this thread for the life of the scope.
class PayloadLoanScope {
public:
    PayloadLoanScope(const Handle<Buffer<unsigned char> >& payload, const unsigned char* begin, size_t size)
        : m_previous(t_payloadLoan) {
        m_loan.begin = begin;
        m_loan.end = begin + size;
        m_loan.owner = payload;
        t_payloadLoan = &m_loan;
    }
    ~PayloadLoanScope() { t_payloadLoan = m_previous; }
    PayloadLoanScope(const PayloadLoanScope&) = delete;
    PayloadLoanScope& operator=(const PayloadLoanScope&) = delete;

private:
    detail::PayloadLoan m_loan;
    const detail::PayloadLoan* m_previous;
};

struct ReaderState {
    std::mutex mutex;
    Ice::CommunicatorPtr communicator;
    Ice::ValueFactoryPtr factory;
};

ReaderState& readerState() {
    static ReaderState* state = new ReaderState; // outlives every static that might read assets
    return *state;
}

uint32_t readLittleEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The stream's input and output counts are 32-bit; feed larger inputs in slices.
uInt clampToUInt(size_t n) {
    return n > static_cast<size_t>(0xffffffffu) ? 0xffffffffu : static_cast<uInt>(n);
}

} // namespace

Handle<Buffer<unsigned char> > decompressAsset(const unsigned char* bytes, size_t count) {
    if (count <= ASSET_HEADER_SIZE) throw IOException(__FILE__, LINE_TOO_SHORT, std::string(), -1);
    if (readLittleEndian32(bytes) != ASSET_MAGIC) throw IOException(__FILE__, LINE_BAD_MAGIC, std::string(), -1);

    const uint32_t declared = readLittleEndian32(bytes + 4);
    const size_t compressed = count - ASSET_HEADER_SIZE;
    if (declared > MAX_ASSET_PAYLOAD || declared > static_cast<uint64_t>(compressed) * MAX_DEFLATE_RATIO) {
        throw IOException(__FILE__, LINE_TOO_LARGE,
                          formatString("asset container declares %u bytes from %u compressed bytes", declared,
                                       static_cast<unsigned>(compressed)),
                          -1);
    }

    Handle<Buffer<unsigned char> > payload(new Buffer<unsigned char>(declared));
    const int status = inflateAsset(bytes + ASSET_HEADER_SIZE, compressed, payload);
    if (status != Z_OK) {
        throw IOException(__FILE__, LINE_CORRUPT,
                          formatString("asset payload is not one clean gzip stream (zlib status %d)", status), -1);
    }
    if (payload->limit() != declared) {
        throw IOException(__FILE__, LINE_SIZE_MISMATCH,
                          formatString("asset payload inflates to %u bytes, the header declares %u",
                                       static_cast<unsigned>(payload->limit()), declared),
                          -1);
    }
    return payload;
}

int inflateAsset(const unsigned char* input, size_t count, const Handle<Buffer<unsigned char> >& buffer) {
    if (count == 0) return Z_OK;
    Buffer<unsigned char>& out = *buffer;
    unsigned char* const target = out.data();
    const size_t room = target ? out.capacity() : 0;

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Window bits 31: gzip wrapping only; zlib-wrapped and raw deflate streams are data errors.
    int status = inflateInit2(&stream, 31);
    if (status != Z_OK) return status;

    const unsigned char* next = input;
    size_t remaining = count;
    size_t offset = 0;
    // Output goes straight into the buffer, where zlib also finds its window. Once the buffer is
    // full, inflating goes on into this spill area only to tell a stream that ends there from one
    // that would write past the end.
    unsigned char spill[64];

    for (;;) {
        if (stream.avail_in == 0 && remaining > 0) {
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = clampToUInt(remaining);
            next += stream.avail_in;
            remaining -= stream.avail_in;
        }
        const bool full = offset == room;
        if (full) {
            stream.next_out = spill;
            stream.avail_out = sizeof spill;
        } else {
            stream.next_out = target + offset;
            stream.avail_out = clampToUInt(room - offset);
        }
        const uInt space = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        if (status == Z_MEM_ERROR || status == Z_DATA_ERROR || status == Z_STREAM_ERROR) {
            inflateEnd(&stream);
            return status;
        }

        const size_t produced = space - stream.avail_out;
        if (full && produced > 0) {
            inflateEnd(&stream);
            throw IOException(__FILE__, LINE_OVERFLOW, std::string(), -1);
        }
        offset += full ? 0 : produced;

        if (status == Z_STREAM_END) {
            // One gzip member and nothing after it.
            const bool trailing = stream.avail_in > 0 || remaining > 0;
            inflateEnd(&stream);
            out.setLimit(offset);
            return trailing ? Z_DATA_ERROR : Z_OK;
        }
        // Output space left without an end of stream means the input ran out: truncated.
        if (status == Z_BUF_ERROR || (stream.avail_out > 0 && stream.avail_in == 0 && remaining == 0)) {
            inflateEnd(&stream);
            out.setLimit(offset);
            return Z_DATA_ERROR;
        }
    }
}

Handle<EngObject> readAsset(const Handle<Buffer<unsigned char> >& payload) {
    const Buffer<unsigned char>& bytes = *payload;

    Ice::CommunicatorPtr communicator;
    {
        ReaderState& state = readerState();
        std::lock_guard<std::mutex> lock(state.mutex);
        communicator = state.communicator;
    }
    if (!communicator) throw Exception(__FILE__, __LINE__, "the asset reader is not initialised");

    // A buffer whose elements were dropped keeps its limit; decoding it would read through null.
    if (bytes.limit() > 0 && bytes.data() == nullptr) {
        throw IllegalArgumentException(__FILE__, __LINE__, "cannot read an asset from a buffer whose elements were discarded");
    }
    const Ice::Byte* first = reinterpret_cast<const Ice::Byte*>(bytes.data());
    Ice::ObjectPtr root;
    // The arrays decoded from a payload lent for the first time may be views of it.
    std::unique_ptr<PayloadLoanScope> loan;
    if (bytes.limit() > 0 && bytes.lend()) loan.reset(new PayloadLoanScope(payload, bytes.data(), bytes.limit()));
    detail::DecodedNodes decoded;
    try {
        try {
            Ice::InputStream in(communicator, std::make_pair(first, first + bytes.limit()));
            // An instance of a type without a factory is an error, not kept whole as an unknown
            // value: such values keep the instances named in their skipped slices, and two that
            // name each other would be a cycle that nothing here can see or break. The asset
            // model's writers never send a type this reader does not know.
            in.setSliceValues(false);
            in.startEncapsulation();
            in.read(root);
            in.endEncapsulation();
            in.readPendingValues();
        } catch (const std::length_error&) {
            // Ice 3.7.8 keeps the bytes of a class slice it skips (an unknown type) without checking
            // that the slice's announced size leaves room for the end marker of its optional members;
            // it then fails with std::length_error before copying anything. Malformed data like any other.
            throw Ice::MarshalException(__FILE__, __LINE__, "class slice too short for its optional members");
        }
        // Ice refuses a reference back to an instance it is still reading, but one to an instance
        // that comes later (a sibling named before it is read) is filled in when that one comes:
        // nodes can name each other and still decode cleanly. Building follows the children, so
        // they must form trees, no deeper than Ice lets a graph written out in full nest, and with
        // no more places to build than the payload has bytes: a node named twice by each link of
        // a chain would make places that double with every link.
        decoded.checkTrees(MAX_NODE_DEPTH, bytes.limit());
        loan.reset();

        if (IOBuilder* builder = dynamic_cast<IOBuilder*>(root.get())) return builder->build();
        return Handle<EngObject>(new IOWrapper(root));
    } catch (...) {
        // The stream is gone with its references; nodes that name each other would stay, whether
        // the decoding, the check or the building failed.
        root = nullptr;
        decoded.breakCycles();
        throw;
    }
}

Handle<EngObject> readAssetFromSource(const Handle<ResourceSource>& source) {
    return readAsset(source->readAll(false));
}

void initAssetReader(const Ice::CommunicatorPtr& communicator) {
    // The generated model registers its default factories and compact ids from static
    // initialisers; naming its type ids here (assetBuilderTypeIds) is what links that object file
    // out of the static library, so those initialisers run in every program that reads assets.
    Ice::ValueFactoryManagerPtr manager = communicator->getValueFactoryManager();
    Ice::ValueFactoryPtr factory = createAssetObjectFactory();
    for (const std::string& typeId : assetBuilderTypeIds()) {
        try {
            manager->add(factory, typeId);
        } catch (const Ice::AlreadyRegisteredException&) {
            // Initialised before on this communicator: the factory registered then is equivalent
            // (it keeps no state) and stays until the communicator is destroyed.
        }
    }

    {
        ReaderState& state = readerState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.communicator = communicator;
        state.factory = factory;
    }

    // Made without GL calls, so this also works before a context exists.
    TextureManager::initDefaultTexture();
}

void shutdownAssetReader() {
    ReaderState& state = readerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.communicator = 0;
    state.factory = 0;
}

void IOWrapper::print(std::ostream& os) const {
    os << "[IOWrapper " << (m_object ? m_object->ice_id() : std::string("null")) << "]";
}

namespace detail {

const PayloadLoan* currentPayloadLoan() { return t_payloadLoan; }

void throwDiscardedBufferWrite() {
    throw IllegalArgumentException(__FILE__, __LINE__, "cannot write a buffer whose elements were discarded");
}

} // namespace detail

} // namespace eng
