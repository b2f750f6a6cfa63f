// PNG and DDS files read into images, screenshots written as PNG, and S3TC
// blocks flipped in place. Every file is made by the test: PNGs through
// libpng (support/PngSupport), DDS bytes by DdsFixtures.h.
#include <eng/Exception>
#include <eng/Image>
#include <eng/ImageUtils>
#include <eng/Logger>

#include "eng/render/DdsFixtures.h"
#include "eng/render/TextureFixtures.h"
#include "support/AddressSpaceLimit.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace imagefilestest {

using eng::Handle;
using eng::ImageDataFormat;
using eng::ImageDataType;
using eng::ImageUtils;
using texturetest::Bytes;
using texturetest::stream;

// Copies one level out, with the length the image itself reports, so that images can be compared
// by value.
Bytes imageBytes(const eng::Image& image, int level = 0) {
    const unsigned char* data = image.getData(level);
    return Bytes(data, data + image.getDataSize(level));
}

// One file to encode and the image expected from it. The pixels are packed rows at the file's own
// bit depth, while stored holds the bytes after reading, which differ where a depth is expanded.
struct PngCase {
    const char* what;
    uint32_t width;
    uint32_t height;
    int colourType;
    int bitDepth;
    Bytes pixels;
    bool interlaced;
    ImageDataFormat format;
    ImageDataType type;
    Bytes stored;
};

TEST(PngFiles, ReadsEachColourTypeAndDepthIntoPackedRows) {
    // In the 2-bit case, 0x1b is 00 01 10 11, the grey levels 0 to 3, and scaling them by 255 / 3
    // = 85 gives 0, 85, 170 and 255. The 16-bit cases use different bytes within a sample, so
    // swapped byte order would be noticed.
    const std::vector<PngCase> cases = {
        {"grey 8", 2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 200}, false, ImageDataFormat::Luminance,
         ImageDataType::UnsignedByte, {10, 200}},
        {"grey 2 expands to 8", 4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1b}, false, ImageDataFormat::Luminance,
         ImageDataType::UnsignedByte, {0, 85, 170, 255}},
        {"grey and alpha 8", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 9}, false, ImageDataFormat::LuminanceAlpha,
         ImageDataType::UnsignedByte, {7, 9}},
        {"grey and alpha 16", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {1, 2, 3, 4}, false,
         ImageDataFormat::LuminanceAlpha, ImageDataType::UnsignedShort, {1, 2, 3, 4}},
        {"RGB 8", 1, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, false, ImageDataFormat::RGB,
         ImageDataType::UnsignedByte, {1, 2, 3, 4, 5, 6}},
        {"RGB 16 keeps the most significant byte first", 1, 1, PNG_COLOR_TYPE_RGB, 16,
         {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}, false, ImageDataFormat::RGB, ImageDataType::UnsignedShort,
         {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}},
        {"RGBA 8", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}, false, ImageDataFormat::RGBA,
         ImageDataType::UnsignedByte, {1, 2, 3, 4}},
        {"RGBA 16", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}, false, ImageDataFormat::RGBA,
         ImageDataType::UnsignedShort, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"interlaced", 3, 3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true, ImageDataFormat::Luminance,
         ImageDataType::UnsignedByte, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<eng::RawImage> image = ImageUtils::readPNG(
            stream(testsupport::encodePng(c.width, c.height, c.colourType, c.bitDepth, c.pixels, c.interlaced)), false);
        // The checks below dereference the image, so a file that cannot be read ends the test
        // here, with the trace naming the case.
        ASSERT_TRUE(image);
        EXPECT_EQ(c.format, image->getDataFormat());
        EXPECT_EQ(c.type, image->getDataType());
        EXPECT_EQ(static_cast<int32_t>(c.width), image->getWidth());
        EXPECT_EQ(static_cast<int32_t>(c.height), image->getHeight());
        EXPECT_EQ(c.stored, imageBytes(*image));
    }
}

TEST(PngFiles, PalettesExpandToRGBAndTransparencyToAlpha) {
    // Entry 0 is red and entry 1 is blue. The pixels name entry 1 first, so the images start with
    // blue, and a reader that returned palette order would fail.
    const Bytes palette = {255, 0, 0, 0, 0, 255};
    Handle<eng::RawImage> opaque =
        ImageUtils::readPNG(stream(testsupport::palettePng(2, 1, 8, {1, 0}, palette, {})), false);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(ImageDataFormat::RGB, opaque->getDataFormat());
    EXPECT_EQ((Bytes{0, 0, 255, 255, 0, 0}), imageBytes(*opaque));

    // Two 4-bit indices share a byte with the left pixel in the high half, so 0x10 is entry 1 and
    // then entry 0. The transparency list gives entry 0 alpha 0 and entry 1 alpha 128, which makes
    // blue at 128 followed by red at 0.
    Handle<eng::RawImage> transparent =
        ImageUtils::readPNG(stream(testsupport::palettePng(2, 1, 4, {0x10}, palette, {0, 128})), false);
    ASSERT_TRUE(transparent);
    EXPECT_EQ(ImageDataFormat::RGBA, transparent->getDataFormat());
    EXPECT_EQ(ImageDataType::UnsignedByte, transparent->getDataType());
    EXPECT_EQ((Bytes{0, 0, 255, 128, 255, 0, 0, 0}), imageBytes(*transparent));
}

TEST(PngFiles, WrittenScreenshotsReadBackWithAndWithoutFlip) {
    testsupport::TempDir dir;
    const std::string path = dir.file("shot.png");
    // Bottom row first: bottom-left (1,2,3), bottom-right (4,5,6), then the top row.
    const Bytes bottomUp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // writePNG takes the bottom row first, the order in which GL reads pixels back, and turns the
    // rows over for the file.
    ASSERT_TRUE(ImageUtils::writePNG(path, 2, 2, bottomUp.data()));
    const std::string file = dir.read("shot.png");
    const Bytes bytes(file.begin(), file.end());

    // As stored in the file: top row first, so the bottom-left pixel is the second row's first.
    Handle<eng::RawImage> topDown = ImageUtils::readPNG(stream(bytes), false);
    ASSERT_TRUE(topDown);
    EXPECT_EQ(ImageDataFormat::RGB, topDown->getDataFormat());
    EXPECT_EQ((Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}), imageBytes(*topDown));
    Handle<eng::RawImage> flipped = ImageUtils::readPNG(stream(bytes), true);
    ASSERT_TRUE(flipped);
    // Reading with the flip undoes the turn made in writing, so the bytes match what was passed
    // in.
    EXPECT_EQ(bottomUp, imageBytes(*flipped));

    // A path that cannot be opened and a picture without width are reported through the return
    // value, not by an exception.
    EXPECT_FALSE(ImageUtils::writePNG(dir.file("missing/folder/shot.png"), 2, 2, bottomUp.data()));
    EXPECT_FALSE(ImageUtils::writePNG(dir.file("empty.png"), 0, 2, bottomUp.data()));
}

TEST(PngFiles, BrokenFilesAndStreamsGiveNoImage) {
    const Bytes good = testsupport::encodePng(4, 4, PNG_COLOR_TYPE_GRAY, 8, Bytes(16, 7));
    testsupport::CaptureAppender capture;

    Bytes wrongSignature = good;
    // Byte 1 is the P of the PNG signature.
    wrongSignature[1] = 'Q';
    EXPECT_FALSE(ImageUtils::readPNG(stream(wrongSignature), false));
    // Five bytes are fewer than the eight of the signature, so the file cannot be recognised as a
    // PNG at all.
    EXPECT_FALSE(ImageUtils::readPNG(stream(Bytes(good.begin(), good.begin() + 5)), false));
    EXPECT_EQ(0u, capture.size()) << "a file of another kind is not an error";

    // Ends inside the header, inside the pixel data, or with a stream error: libpng's error path.
    EXPECT_FALSE(ImageUtils::readPNG(stream(Bytes(good.begin(), good.begin() + 20)), false));
    // The closing IEND chunk takes the last 12 bytes, so dropping 20 also removes the checksum and
    // the last 4 data bytes of the chunk before it.
    EXPECT_FALSE(ImageUtils::readPNG(stream(Bytes(good.begin(), good.end() - 20)), false));
    EXPECT_FALSE(ImageUtils::readPNG(new texturetest::BytesStream(good, 0, 40), false));

    // A stream that hands out one byte at a time still reads whole.
    Handle<eng::RawImage> trickled = ImageUtils::readPNG(new texturetest::BytesStream(good, 1), false);
    ASSERT_TRUE(trickled);
    EXPECT_EQ(Bytes(16, 7), imageBytes(*trickled));

    // A missing stream is an error of the caller and throws, unlike a bad file, which gives an
    // empty handle.
    EXPECT_THROW(ImageUtils::readPNG(Handle<eng::InputStream>(), false), eng::NullHandleException);
}

TEST(PngFiles, SidesBeyondTheLimitAreRefusedBeforeAllocating) {
    const uint32_t side = static_cast<uint32_t>(ImageUtils::MAX_SIDE);
    // At one bit a pixel a row takes side / 8 bytes in the file, but it is expanded to a byte a
    // pixel, hence the size of side bytes expected below. This shows that the limit itself is
    // still allowed.
    const Handle<eng::RawImage> widest =
        ImageUtils::readPNG(stream(testsupport::encodePng(side, 1, PNG_COLOR_TYPE_GRAY, 1, Bytes(side / 8, 0))), false);
    ASSERT_TRUE(widest);
    EXPECT_EQ(static_cast<size_t>(side), widest->getDataSize(0));

    // Eight pixels more than the limit keep the row at whole bytes, one more than before.
    EXPECT_FALSE(ImageUtils::readPNG(
        stream(testsupport::encodePng(side + 8, 1, PNG_COLOR_TYPE_GRAY, 1, Bytes(side / 8 + 1, 0))), false));
    // A row of one pixel still takes a full byte, so side + 1 rows need side + 1 bytes.
    EXPECT_FALSE(ImageUtils::readPNG(
        stream(testsupport::encodePng(1, side + 1, PNG_COLOR_TYPE_GRAY, 1, Bytes(side + 1, 0))), false));
}

// The file with its header's sides replaced (and its checksum made right again).
Bytes withSides(Bytes png, uint32_t width, uint32_t height) {
    // The header's data starts at byte 16, after the 8-byte signature and the chunk's length and
    // type. Width and height follow each other with the most significant byte first: 16384 is
    // 0x4000 and is written as 00 00 40 00.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and its 13 bytes of data, 17 bytes from offset 12, and
    // is stored right behind them at 29. With a stale one the file could be refused for its
    // checksum, and the test would say nothing about sizes.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return png;
}

// Under a 1 GB address space: a size a header promises is refused before it is allocated.
class HostileImageFiles : public ::testing::Test {
protected:
    // Runs once before the first test of this suite, since an address space limit holds for the
    // process and not for a single test.
    static void SetUpTestSuite() { testsupport::limitAddressSpace(); }
};

TEST_F(HostileImageFiles, PngRowsTheFileCannotHoldAreNotAllocated) {
    // 4 by 4 pixels of four 16-bit channels are 16 * 8 = 128 bytes.
    const Bytes small = testsupport::encodePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 16, Bytes(128, 1));
    // Rewriting the header with its true sides must still give a readable file; this shows that
    // the refusal below is due to the new sides and not to the patching.
    ASSERT_TRUE(ImageUtils::readPNG(stream(withSides(small, 4, 4)), false));
    // 16384 × 16384 at 8 bytes a pixel is 2 GB, promised by a file of a few dozen bytes.
    EXPECT_FALSE(ImageUtils::readPNG(stream(withSides(small, 16384, 16384)), false));
}

// The byte size of each level, largest level first, so that one comparison checks both the number
// of levels and their sizes.
std::vector<size_t> levelSizes(const eng::Image& image) {
    std::vector<size_t> sizes;
    for (int32_t level = 0; level < image.getLevelCount(); ++level) sizes.push_back(image.getDataSize(level));
    return sizes;
}

TEST(DdsFiles, ReadsEveryLevelOfAMipMapChain) {
    ddsfixture::DdsHeader header;
    header.fourCC = "DXT5";
    header.width = 256;
    header.height = 256;
    header.mipMapCount = 9;
    Handle<eng::MipMapImage> image = ImageUtils::readDDS(stream(ddsfixture::ddsFile(header)), false);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageDataFormat::DXT5, image->getDataFormat());
    EXPECT_EQ(ImageDataType::UnsignedByte, image->getDataType());
    EXPECT_EQ(256, image->getWidth());
    EXPECT_EQ(256, image->getHeight());
    EXPECT_TRUE(image->isMipMapped());
    // DXT5 takes 16 bytes for a block of 4 by 4 pixels: 256 / 4 = 64 blocks a side gives 64 * 64 *
    // 16 = 65536. The last three levels, with sides 4, 2 and 1, still need one whole block each.
    EXPECT_EQ((std::vector<size_t>{65536, 16384, 4096, 1024, 256, 64, 16, 16, 16}), levelSizes(*image));
    // The bytes expected are level * 16 + offset, 53 here and 143 for the last level, so a level
    // taken from the wrong place in the file would show.
    EXPECT_EQ(3 * 16 + 5, image->getData(3)[5]);
    EXPECT_EQ(8 * 16 + 15, image->getData(8)[15]);
}

struct DdsCase {
    const char* what;
    ddsfixture::DdsHeader header;
    std::vector<size_t> sizes; // empty: no image, with the Error line
};

// Builds a header from the fields the cases vary. A count passed as levelsWritten lets a file hold
// fewer levels than its header promises, and the default leaves none out.
ddsfixture::DdsHeader dds(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipMapCount,
                          uint32_t linearSize = 0, int levelsWritten = -1) {
    ddsfixture::DdsHeader h;
    h.fourCC = fourCC;
    h.width = width;
    h.height = height;
    h.mipMapCount = mipMapCount;
    h.linearSize = linearSize;
    h.levelsWritten = levelsWritten;
    return h;
}

TEST(DdsFiles, HeadersAreCheckedAgainstLimitsAndTheBytesPresent) {
    // Sizes are blocks times 8 bytes for DXT1 and 16 for DXT3 and DXT5. 5 by 3 pixels need 2 by 1
    // blocks, so 16 bytes; 256 by 256 in DXT1 is 64 * 64 * 8 = 32768, the linear size that
    // matches. A side of 4 halves to 2 and 1, so three levels are the most it can have and four
    // are refused. For 16384, 15 levels are right, which leaves the missing bytes as the reason to
    // refuse.
    const std::vector<DdsCase> cases = {
        {"no mip count is one level", dds("DXT1", 4, 4, 0), {8}},
        {"DXT3 blocks are 16 bytes", dds("DXT3", 8, 4, 2), {32, 16}},
        {"odd sides round up to blocks", dds("DXT1", 5, 3, 1), {16}},
        {"a matching linear size", dds("DXT1", 256, 256, 1, 32768), {32768}},
        {"a wrong linear size", dds("DXT1", 256, 256, 1, 1000), {}},
        {"width 0", dds("DXT1", 0, 4, 1), {}},
        {"height beyond the limit", dds("DXT1", 4, 16385, 1, 0, 0), {}},
        {"more levels than halvings", dds("DXT1", 4, 4, 4), {}},
        {"a level count that would overflow", dds("DXT1", 4, 4, 0xffffffffu, 0, 1), {}},
        {"levels missing from the file", dds("DXT1", 8, 8, 2, 0, 1), {}},
        {"the largest sides without their bytes", dds("DXT5", 16384, 16384, 15, 0, 0), {}},
    };
    for (const DdsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the counts below belong to this file alone.
        testsupport::CaptureAppender capture;
        Handle<eng::MipMapImage> image = ImageUtils::readDDS(stream(ddsfixture::ddsFile(c.header)), false);
        // A refused file must log the error exactly once, and an accepted one must log nothing at
        // all.
        if (c.sizes.empty()) {
            EXPECT_FALSE(image);
            EXPECT_EQ(1u, capture.count("Failed to read dds image"));
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(c.sizes, levelSizes(*image));
            EXPECT_EQ(0u, capture.size());
        }
    }
}

TEST(DdsFiles, OtherFilesAreNoImageAndOtherBlockFormatsThrow) {
    testsupport::CaptureAppender capture;
    Bytes file = ddsfixture::ddsFile(dds("DXT1", 4, 4, 1));
    Bytes wrongMagic = file;
    // The fourth byte of the magic is the space after DDS. With it changed the file counts as one
    // of another kind, which is not logged.
    wrongMagic[3] = 'X';
    EXPECT_FALSE(ImageUtils::readDDS(stream(wrongMagic), false));
    EXPECT_EQ(0u, capture.size());
    // The magic and header together take 128 bytes, so 100 end inside the header. The magic is
    // intact here, and so this one is logged as an error.
    EXPECT_FALSE(ImageUtils::readDDS(stream(Bytes(file.begin(), file.begin() + 100)), false));
    EXPECT_EQ(1u, capture.count("Failed to read dds image")) << "a cut header";

    Bytes uncompressed = file;
    // Byte 84 is where the four-character code lies: 4 bytes of magic, 72 of header before the
    // pixel format, and 8 within it. Zeros there name no block format.
    std::memcpy(uncompressed.data() + 84, "\0\0\0\0", 4);
    try {
        ImageUtils::readDDS(stream(uncompressed), false);
        // Reached only if readDDS returns. The try block is used instead of EXPECT_THROW because
        // the message is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Unsupported png file format", e.message());
    }
    EXPECT_THROW(ImageUtils::readDDS(Handle<eng::InputStream>(), false), eng::NullHandleException);
}

// A block's bytes with its colour indices (one byte per pixel row) set.
Bytes dxt1Block(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    // The first four bytes hold the block's two 16-bit colours. They apply to the block as a
    // whole, so a flip has to leave them where they are and move just the four index bytes.
    return {0x11, 0x22, 0x33, 0x44, a, b, c, d};
}

TEST(DxtFlip, ReversesPixelRowsAndExchangesBlockRows) {
    const uint32_t DXT1 = eng::fourCC("DXT1");
    Bytes one = dxt1Block('A', 'B', 'C', 'D');
    // flipDXT works in place and takes the sides in pixels, not in blocks.
    ImageUtils::flipDXT(DXT1, one.data(), 4, 4);
    EXPECT_EQ(dxt1Block('D', 'C', 'B', 'A'), one);

    // Two pixel rows: only the first two indices change places.
    Bytes two = dxt1Block('A', 'B', 'C', 'D');
    ImageUtils::flipDXT(DXT1, two.data(), 4, 2);
    EXPECT_EQ(dxt1Block('B', 'A', 'C', 'D'), two);

    // 8×8: two block rows of two blocks exchange places, each block's rows reversed.
    Bytes image;
    // Blocks are stored from left to right, one block row after the other, so the first two form
    // one row. After the flip the second row comes first, but left and right keep their places: i
    // to l comes before m to p.
    for (const Bytes& block : {dxt1Block('a', 'b', 'c', 'd'), dxt1Block('e', 'f', 'g', 'h'),
                               dxt1Block('i', 'j', 'k', 'l'), dxt1Block('m', 'n', 'o', 'p')})
        image.insert(image.end(), block.begin(), block.end());
    ImageUtils::flipDXT(DXT1, image.data(), 8, 8);
    Bytes expected;
    for (const Bytes& block : {dxt1Block('l', 'k', 'j', 'i'), dxt1Block('p', 'o', 'n', 'm'),
                               dxt1Block('d', 'c', 'b', 'a'), dxt1Block('h', 'g', 'f', 'e')})
        expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(expected, image);

    // Three block rows: the middle one stays, its rows reversed.
    Bytes three;
    for (const Bytes& block : {dxt1Block('a', 'b', 'c', 'd'), dxt1Block('e', 'f', 'g', 'h'),
                               dxt1Block('i', 'j', 'k', 'l')})
        three.insert(three.end(), block.begin(), block.end());
    ImageUtils::flipDXT(DXT1, three.data(), 4, 12);
    // Bytes 8 to 15 are the middle of the three blocks. It has no partner to change places with,
    // so its rows have to be reversed on their own.
    EXPECT_EQ(dxt1Block('h', 'g', 'f', 'e'), Bytes(three.begin() + 8, three.begin() + 16));

    // One pixel row, or a format without blocks: nothing to do.
    Bytes unchanged = dxt1Block('A', 'B', 'C', 'D');
    ImageUtils::flipDXT(DXT1, unchanged.data(), 4, 1);
    ImageUtils::flipDXT(eng::fourCC("RGBA"), unchanged.data(), 4, 4);
    EXPECT_EQ(dxt1Block('A', 'B', 'C', 'D'), unchanged);
}

TEST(DxtFlip, AlphaRowsMoveWithTheirPixels) {
    // DXT3: four 16-bit alpha rows, then a colour block.
    Bytes dxt3 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes colour = dxt1Block('A', 'B', 'C', 'D');
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    ImageUtils::flipDXT(eng::fourCC("DXT3"), dxt3.data(), 4, 4);
    // An alpha row is two bytes, so the bytes move in pairs and keep their order within the pair:
    // the last row, 7 and 8, comes first.
    Bytes expected3 = {7, 8, 5, 6, 3, 4, 1, 2};
    const Bytes flippedColour = dxt1Block('D', 'C', 'B', 'A');
    expected3.insert(expected3.end(), flippedColour.begin(), flippedColour.end());
    EXPECT_EQ(expected3, dxt3);

    // DXT5: two alpha bytes that stay, then four 12-bit rows 0x321, 0x654, 0x987, 0xcba (row 0 lowest).
    Bytes dxt5 = {0xf0, 0x0f, 0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb};
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    ImageUtils::flipDXT(eng::fourCC("DXT5"), dxt5.data(), 4, 4);
    // The rows are now 0xcba, 0x987, 0x654 and 0x321. Each pair of rows fills three bytes, lowest
    // byte first: 0x987cba becomes ba 7c 98, and 0x321654 becomes 54 16 32. Rows do not end on
    // byte borders, so moving whole bytes would not do.
    Bytes expected5 = {0xf0, 0x0f, 0xba, 0x7c, 0x98, 0x54, 0x16, 0x32};
    expected5.insert(expected5.end(), flippedColour.begin(), flippedColour.end());
    EXPECT_EQ(expected5, dxt5);
}

TEST(DxtFlip, AFlippedReadFlipsEveryLevelAtItsOwnSize) {
    // Four levels take the sides down from 8 to 1, which includes the two levels smaller than a
    // block.
    ddsfixture::DdsHeader header = dds("DXT1", 8, 8, 4);
    const Bytes file = ddsfixture::ddsFile(header);
    Handle<eng::MipMapImage> plain = ImageUtils::readDDS(stream(file), false);
    Handle<eng::MipMapImage> flipped = ImageUtils::readDDS(stream(file), true);
    ASSERT_TRUE(plain && flipped);
    const int32_t sides[] = {8, 4, 2, 1};
    for (int32_t level = 0; level < 4; ++level) {
        Bytes expected = imageBytes(*plain, level);
        // The expected level is the plain one flipped by flipDXT, which the tests above check by
        // hand. The true side matters: at 2 just the first two index rows change places, and at 1
        // nothing moves, although both levels fill a whole block.
        ImageUtils::flipDXT(eng::fourCC("DXT1"), expected.data(), sides[level], sides[level]);
        EXPECT_EQ(expected, imageBytes(*flipped, level)) << "level " << level;
    }
    // Rules out that both reads agree merely because flipping changed nothing.
    EXPECT_NE(imageBytes(*plain, 0), imageBytes(*flipped, 0));
}

} // namespace imagefilestest
