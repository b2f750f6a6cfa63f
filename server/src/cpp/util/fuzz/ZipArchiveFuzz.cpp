// Zip archives as the asset cache opens them: the central directory, every entry described,
// located by name, read whole and streamed. openMemory, stat and readEntry document
// eng::IOException and eng::ReadException, openEntry eng::IOException, and the stream throws
// nothing; anything else, and any memory fault, is a finding. So is a name that does not locate
// an entry of that name, or a stream that ends cleanly with bytes other than readEntry's.
#include "util/ZipArchive.h"

#include "FuzzSupport.h"

#include <eng/Exception>

#include <strings.h>

#include <cstring>
#include <vector>

using LevelServer::ZipArchive;

namespace {

void checkEntry(const ZipArchive& archive, int64_t index) {
    ZipArchive::EntryInfo info;
    if (!archive.stat(index, info)) return;
    const int64_t found = archive.locate(info.name);
    ZipArchive::EntryInfo other;
    if (info.name.find('\0') == std::string::npos &&
        (found < 0 || !archive.stat(found, other) || strcasecmp(other.name.c_str(), info.name.c_str()) != 0)) {
        fuzzsupport::fail("locate does not find the entry named by stat");
    }

    eng::ByteBufferHandle whole;
    try {
        whole = archive.readEntry(index, info.name, (index & 1) != 0);
        if (whole->limit() != info.size + ((index & 1) ? 1 : 0)) fuzzsupport::fail("readEntry's size is not stat's");
    } catch (const eng::IOException&) {
    } catch (const eng::ReadException&) {
    }

    eng::Handle<eng::InputStream> stream;
    try {
        stream = archive.openEntry(index, info.name);
    } catch (const eng::IOException&) {
        return;
    }
    std::vector<unsigned char> streamed;
    unsigned char chunk[4096];
    int32_t n;
    while ((n = stream->read(chunk, sizeof chunk)) > 0) {
        if (n > static_cast<int32_t>(sizeof chunk)) fuzzsupport::fail("the stream delivered more than asked");
        streamed.insert(streamed.end(), chunk, chunk + n);
    }
    if (n == 0 && whole &&
        (streamed.size() != info.size || (info.size && std::memcmp(streamed.data(), whole->data(), info.size) != 0))) {
        fuzzsupport::fail("the stream ended cleanly with bytes other than readEntry's");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Handle<ZipArchive> archive;
    try {
        archive = ZipArchive::openMemory(data, size);
    } catch (const eng::IOException&) {
        return 0;
    }
    const int64_t count = archive->entryCount();
    // Out-of-range indices are refused, not read.
    for (int64_t index = -1; index <= count && index < 64; ++index) {
        try {
            checkEntry(*archive, index);
        } catch (const eng::IOException&) {
        } catch (const eng::ReadException&) {
        }
    }
    return 0;
}
