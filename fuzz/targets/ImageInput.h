// The input of the image fuzz targets: the first byte chooses the flip, the rest is the file. The
// one exception the image readers document, "Unsupported png file format" (which the DDS reader
// also gives for block formats it does not read), is an answer; any other is a finding.
#ifndef THQ_FUZZ_IMAGEINPUT_H
#define THQ_FUZZ_IMAGEINPUT_H

#include "BytesStream.h"
#include "FuzzSupport.h"

#include <eng/Exception>
#include <eng/InputStream>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Calls read(stream, flip) on the file of the input; read decodes it and checks what it made.
template <typename Read>
void readImageInput(const uint8_t* data, size_t size, Read read) {
    if (size == 0 || size > 1 << 24) return;
    const bool flip = data[0] & 1;
    eng::Handle<eng::InputStream> stream(new BytesStream(data + 1, size - 1));
    try {
        read(stream, flip);
    } catch (const eng::Exception& e) {
        if (e.message() != "Unsupported png file format") fail("unexpected exception: " + e.message());
    }
}

} // namespace fuzzsupport

#endif
