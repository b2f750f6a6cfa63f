/*
 * Turns an Ice object graph into the bytes of an asset container. The graph is encoded as one Ice
 * encapsulation, compressed as gzip, and placed behind a header that holds a magic number and the
 * uncompressed size. writeAssetContainer runs the whole chain, while containerFromPayload takes
 * over from bytes that are already encoded. No state is kept between calls, and size or zlib
 * failures leave as exceptions.
 */
#include <eng/IOWriter>

#include <eng/Exception>
#include <eng/Format>
#include <eng/IO>

#include <Ice/OutputStream.h>

#include <zlib.h>

#include <cstring>
#include <limits>

namespace eng {

std::vector<unsigned char> encodeAsset(const Ice::ObjectPtr& root) {
    Ice::OutputStream out; // encoding 1.1
    out.startEncapsulation(Ice::Encoding_1_1, Ice::CompactFormat);
    out.write(root);
    out.writePendingValues();
    // Closing the encapsulation fills in the size reserved at its start, so it has to come before
    // the bytes are taken out.
    out.endEncapsulation();
    std::vector<Ice::Byte> encoded;
    out.finished(encoded);
    return std::vector<unsigned char>(encoded.begin(), encoded.end());
}

std::vector<unsigned char> gzipBytes(const std::vector<unsigned char>& bytes) {
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        throw IllegalArgumentException(__FILE__, __LINE__, "payload too large for one container");
    }
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Window bits 15 + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Exception(__FILE__, __LINE__, "deflateInit2 failed");
    }
    // deflateBound gives the worst-case compressed size, so a single Z_FINISH call can complete
    // without a loop that grows the output.
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const size_t produced = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw Exception(__FILE__, __LINE__, formatString("deflate failed with status %d", status));
    }
    out.resize(produced);
    return out;
}

std::vector<unsigned char> containerFromPayload(const std::vector<unsigned char>& payload) {
    if (payload.size() > MAX_ASSET_PAYLOAD) {
        throw IllegalArgumentException(
            __FILE__, __LINE__,
            formatString("payload of %u bytes exceeds the container limit", static_cast<unsigned>(payload.size())));
    }
    const std::vector<unsigned char> compressed = gzipBytes(payload);
    std::vector<unsigned char> container;
    container.reserve(ASSET_HEADER_SIZE + compressed.size());
    const uint32_t words[2] = {ASSET_MAGIC, static_cast<uint32_t>(payload.size())};
    for (uint32_t word : words) {
        // Lowest byte first, whatever the host's byte order: a size of 0x00012345 is written as 45
        // 23 01 00.
        for (int shift = 0; shift < 32; shift += 8) container.push_back(static_cast<unsigned char>(word >> shift));
    }
    container.insert(container.end(), compressed.begin(), compressed.end());
    return container;
}

std::vector<unsigned char> writeAssetContainer(const Ice::ObjectPtr& root) {
    return containerFromPayload(encodeAsset(root));
}

} // namespace eng
