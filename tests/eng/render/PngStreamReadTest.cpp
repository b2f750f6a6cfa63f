/*
 * Feeds PNG bytes to the image reader through a stream that hands out only a few bytes per read,
 * so one request from libpng takes several reads to fill. The tests decode a whole image, expect
 * no image from streams cut short, and then call the read callback directly. For the direct call,
 * the error handler saves the message and jumps back to the frame that called the callback.
 */
#include <eng/ImageUtils>
#include <eng/InputStream>

#include "support/PngSupport.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace pngstreamreadtest {

// Hands out at most `chunk` bytes per read and counts what it gave.
class ChunkedStream : public eng::InputStream {
public:
    ChunkedStream(const std::vector<unsigned char>& bytes, int32_t chunk) : bytes(bytes), chunk(chunk) {}
    int32_t read(void* destination, int32_t count) override {
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge size. The position never passes the end, so the subtraction cannot wrap.
        const size_t n = std::min<size_t>({static_cast<size_t>(std::max(count, 0)), static_cast<size_t>(chunk),
                                           bytes.size() - position});
        // Both the end of the bytes and a request for nothing give -1, never 0.
        if (n == 0) return -1;
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return static_cast<int32_t>(n);
    }
    int32_t size() override { return static_cast<int32_t>(bytes.size()); }

    std::vector<unsigned char> bytes;
    int32_t chunk;
    size_t position = 0;
};

TEST(PngStreamRead, PullsEveryByteLibpngAsksFor) {
    const std::vector<unsigned char> png = testsupport::rgbaPng({"R.G", "B#."});
    // Three bytes at a time is less than the 8-byte PNG signature, so even that needs at least
    // three reads.
    eng::Handle<ChunkedStream> stream(new ChunkedStream(png, 3));
    eng::Handle<eng::RawImage> image = eng::ImageUtils::readPNG(stream, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(3, image->getWidth());
    const unsigned char* p = image->getData(0);
    EXPECT_EQ(255, p[0]); // red
    EXPECT_EQ(0, p[1]);
    // A row is 3 pixels of 4 bytes, so the second row starts at byte 12 and its blue value is byte
    // 14.
    EXPECT_EQ(0, p[3 * 4 + 0]); // blue at the start of the second row
    EXPECT_EQ(255, p[3 * 4 + 2]);
}

TEST(PngStreamRead, ShortStreamsFailTheRead) {
    const std::vector<unsigned char> png = testsupport::rgbaPng({"R.G", "B#."});
    const size_t data = std::string(png.begin(), png.end()).find("IDAT");
    // The cut at 20 falls after the width in the header: 8 signature bytes, 4 of length, 4 of
    // chunk type, 4 of width. The cut at data + 8 keeps the chunk type and 4 bytes of its data.
    ASSERT_NE(std::string::npos, data);
    // In the signature, in the header, and inside the pixel data.
    for (size_t cut : {size_t(5), size_t(20), data + 8}) {
        eng::Handle<ChunkedStream> stream(new ChunkedStream(std::vector<unsigned char>(png.begin(), png.begin() + cut), 7));
        EXPECT_FALSE(eng::ImageUtils::readPNG(stream, false)) << cut;
    }
}

struct ErrorCapture {
    std::jmp_buf jump;
    std::string message;
};

void captureError(png_structp png, png_const_charp message) {
    ErrorCapture* capture = static_cast<ErrorCapture*>(png_get_error_ptr(png));
    capture->message = message;
    // libpng does not allow an error handler to return, so this jumps; the message is copied first
    // because the caller reads it afterwards.
    std::longjmp(capture->jump, 1);
}

// Calls the callback in a frame without C++ objects, as libpng's users must.
bool callFails(png_structp png, unsigned char* data, size_t length, ErrorCapture& capture) {
    // setjmp gives 0 when first called, and 1 when captureError jumps back here.
    if (setjmp(capture.jump)) return true;
    eng::readPngBytes(png, data, length);
    return false;
}

TEST(PngStreamRead, CallbackEndsAShortReadWithALibpngError) {
    ErrorCapture capture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &capture, captureError, nullptr);
    ASSERT_TRUE(png);
    eng::Handle<ChunkedStream> stream(new ChunkedStream(std::vector<unsigned char>(10, 0xab), 4));
    png_set_read_fn(png, static_cast<eng::InputStream*>(stream.get()), eng::readPngBytes);
    unsigned char buffer[16];
    std::memset(buffer, 0, sizeof buffer);
    // The first 8 of the 10 bytes arrive as two reads of 4. The second request finds only 2 and
    // must end in the error handler.
    EXPECT_FALSE(callFails(png, buffer, 8, capture));
    EXPECT_EQ(0xab, buffer[7]);
    EXPECT_TRUE(callFails(png, buffer, 8, capture)); // 2 bytes left
    EXPECT_FALSE(capture.message.empty());
    png_destroy_read_struct(&png, nullptr, nullptr);
}

} // namespace pngstreamreadtest
