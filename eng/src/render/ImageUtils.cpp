#include <eng/ImageUtils>

#include <eng/Exception>
#include <eng/Logger>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

static eng::Logger imageUtilsLogger("com.corvane.eng.ImageUtils", __FILE__);

// libpng reports errors by longjmp. Every function below that calls libpng
// after a setjmp holds only plain data in its frame (no object with a
// destructor), and so do the callbacks libpng calls; C++ objects live in the
// callers, which never see a longjmp. No C++ exception is thrown through a
// libpng frame either: the read callback turns a failing stream into a libpng
// error.

namespace eng {

namespace {

// The most libpng may allocate for one chunk's data.
const png_alloc_size_t MAX_CHUNK_BYTES = 8u << 20;

// The largest ratio of inflated to deflated bytes zlib can produce.
const uint64_t MAX_INFLATION = 1032;

// Reads until `count` bytes arrived or the stream ends; the number read.
// Stream failures (eng::ReadException) pass through.
size_t readAvailable(InputStream& stream, unsigned char* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        const size_t left = count - done;
        const int32_t ask = left > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                                ? std::numeric_limits<int32_t>::max()
                                : static_cast<int32_t>(left);
        const int32_t got = stream.read(data + done, ask);
        if (got <= 0) break;
        done += static_cast<size_t>(got) < left ? static_cast<size_t>(got) : left;
    }
    return done;
}

// True when all `count` bytes arrived; never throws.
bool readWhole(InputStream* stream, unsigned char* data, size_t count) noexcept {
    try {
        return readAvailable(*stream, data, count) == count;
    } catch (...) {
        return false;
    }
}

void logLibpng(const char* message) noexcept {
    try {
        ENG_LOG_DEBUG(imageUtilsLogger, "libpng: %s", message ? message : "");
    } catch (...) {
    }
}

void pngError(png_structp png, png_const_charp message) {
    logLibpng(message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// What one PNG read needs across the longjmp boundary: plain data only.
struct PngRead {
    png_structp png;
    png_infop info;
    png_infop endInfo;
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    size_t rowBytes;
    // What the file's compressed stream must inflate to: its rows as stored,
    // each with its filter byte.
    uint64_t inflatedBytes;
};

bool readPngInfo(PngRead& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    // Larger sides are refused by libpng before anything is allocated; so
    // are chunks whose stated length would make libpng buffer more than a
    // texture file needs.
    png_set_user_limits(r.png, ImageUtils::MAX_SIDE, ImageUtils::MAX_SIDE);
    png_set_chunk_malloc_max(r.png, MAX_CHUNK_BYTES);
    // A texture needs the header, palette, transparency and pixel data only;
    // every other chunk (text, profiles, suggested palettes) is skipped
    // unread, whatever length it claims.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);

    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    png_get_IHDR(r.png, r.info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    const unsigned storedPixelBits = static_cast<unsigned>(png_get_channels(r.png, r.info)) * bitDepth;
    r.inflatedBytes = ((static_cast<uint64_t>(width) * storedPixelBits + 7) / 8 + 1) * height;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    png_get_IHDR(r.png, r.info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    // Interlaced files are read whole by png_read_image once it knows.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);

    r.width = png_get_image_width(r.png, r.info);
    r.height = png_get_image_height(r.png, r.info);
    r.bitDepth = png_get_bit_depth(r.png, r.info);
    r.colourType = png_get_color_type(r.png, r.info);
    r.rowBytes = png_get_rowbytes(r.png, r.info);
    return true;
}

bool readPngRows(PngRead& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

// Destroys the libpng structures on every way out of readPNG.
struct PngReadGuard {
    PngRead& r;
    ~PngReadGuard() {
        if (r.png) png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, r.endInfo ? &r.endInfo : nullptr);
    }
};

struct PngWrite {
    std::FILE* file;
    png_structp png;
    png_infop info;
    png_uint_32 width;
    png_uint_32 height;
    const unsigned char* pixels;
};

bool writePngRows(PngWrite& w) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, w.width, w.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // The buffer holds the bottom row first; the file wants the top row first.
    const size_t rowBytes = static_cast<size_t>(w.width) * 3;
    for (png_uint_32 row = w.height; row > 0; --row)
        png_write_row(w.png, const_cast<png_bytep>(w.pixels + (row - 1) * rowBytes));
    png_write_end(w.png, nullptr);
    return true;
}

uint32_t readLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Bytes of a level of S3TC blocks.
uint64_t levelSize(uint32_t width, uint32_t height, uint32_t blockBytes) {
    return static_cast<uint64_t>((height + 3) / 4) * ((width + 3) / 4) * blockBytes;
}

// One S3TC block's pixel rows: the colour indices (one byte per row), the
// DXT3 alpha words (two bytes per row) and the DXT5 alpha indices (twelve bits
// per row, little-endian, after the two alpha bytes).
enum class BlockKind { DXT1, DXT3, DXT5 };

uint64_t readAlphaRows(const unsigned char* block) {
    uint64_t bits = 0;
    for (int i = 5; i >= 0; --i) bits = bits << 8 | block[2 + i];
    return bits;
}

void writeAlphaRows(unsigned char* block, uint64_t bits) {
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<unsigned char>(bits >> (8 * i));
}

uint64_t alphaRow(uint64_t bits, int row) { return bits >> (12 * row) & 0xfff; }

// Puts pixel row order[r] into row r, for the rows the order names.
void reorderRows(BlockKind kind, unsigned char* block, const int (&order)[4]) {
    unsigned char* colour = kind == BlockKind::DXT1 ? block : block + 8;
    unsigned char indices[4];
    std::memcpy(indices, colour + 4, 4);
    for (int r = 0; r < 4; ++r) colour[4 + r] = indices[order[r]];
    if (kind == BlockKind::DXT3) {
        unsigned char alpha[8];
        std::memcpy(alpha, block, 8);
        for (int r = 0; r < 4; ++r) {
            block[2 * r] = alpha[2 * order[r]];
            block[2 * r + 1] = alpha[2 * order[r] + 1];
        }
    } else if (kind == BlockKind::DXT5) {
        const uint64_t bits = readAlphaRows(block);
        uint64_t flipped = 0;
        for (int r = 0; r < 4; ++r) flipped |= alphaRow(bits, order[r]) << (12 * r);
        writeAlphaRows(block, flipped);
    }
}

const int REVERSED[4] = {3, 2, 1, 0};
const int FIRST_TWO_SWAPPED[4] = {1, 0, 2, 3};

void logFailedDDS(const Handle<InputStream>& stream) {
    ENG_LOG_ERROR(imageUtilsLogger, "Failed to read dds image %s", stream);
}

} // namespace

void readPngBytes(png_struct_def* png, unsigned char* data, size_t length) {
    if (!readWhole(static_cast<InputStream*>(png_get_io_ptr(png)), data, length))
        png_error(png, "the stream ended before the image");
}

Handle<RawImage> ImageUtils::readPNG(const Handle<InputStream>& streamHandle, bool flip) {
    InputStream& stream = *streamHandle;
    unsigned char signature[8];
    if (readAvailable(stream, signature, sizeof(signature)) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0)
        return Handle<RawImage>();

    PngRead r = {};
    PngReadGuard guard{r};
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!r.png) return Handle<RawImage>();
    r.info = png_create_info_struct(r.png);
    r.endInfo = png_create_info_struct(r.png);
    if (!r.info || !r.endInfo) return Handle<RawImage>();
    png_set_read_fn(r.png, static_cast<InputStream*>(&stream), readPngBytes);
    if (!readPngInfo(r)) return Handle<RawImage>();

    // Sides are at most MAX_SIDE, but the product is still computed in 64
    // bits and checked before anything is allocated. Deflate cannot expand
    // data more than 1032 times, so a header that promises more rows than the
    // stream could hold is refused here rather than after a large allocation.
    const uint64_t size = static_cast<uint64_t>(r.rowBytes) * r.height;
    const int32_t streamBytes = stream.size();
    if (size == 0 || size > std::numeric_limits<size_t>::max() ||
        r.inflatedBytes > static_cast<uint64_t>(streamBytes > 0 ? streamBytes : 0) * MAX_INFLATION)
        return Handle<RawImage>();
    ByteBufferHandle buffer(new Buffer<unsigned char>(static_cast<size_t>(size)));
    std::vector<png_bytep> rows(r.height);
    for (png_uint_32 i = 0; i < r.height; ++i) {
        const png_uint_32 target = flip ? r.height - 1 - i : i;
        rows[i] = buffer->data() + static_cast<size_t>(target) * r.rowBytes;
    }
    if (!readPngRows(r, rows.data())) return Handle<RawImage>();

    ImageDataFormat format;
    switch (r.colourType) {
    case PNG_COLOR_TYPE_RGB: format = ImageDataFormat::RGB; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: format = ImageDataFormat::RGBA; break;
    case PNG_COLOR_TYPE_GRAY: format = ImageDataFormat::Luminance; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: format = ImageDataFormat::LuminanceAlpha; break;
    default: throw Exception(__FILE__, __LINE__, "Unsupported png file format");
    }
    ImageDataType type;
    switch (r.bitDepth) {
    case 8: type = ImageDataType::UnsignedByte; break;
    case 16: type = ImageDataType::UnsignedShort; break;
    default: throw Exception(__FILE__, __LINE__, "Unsupported png file format");
    }
    return new RawImage(format, type, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height), buffer);
}

bool ImageUtils::writePNG(const std::string& path, int32_t width, int32_t height, const unsigned char* pixels) {
    if (width <= 0 || height <= 0 || !pixels) return false;
    PngWrite w = {};
    w.width = static_cast<png_uint_32>(width);
    w.height = static_cast<png_uint_32>(height);
    w.pixels = pixels;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return false;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (w.png) w.info = png_create_info_struct(w.png);
    bool ok = w.png && w.info && writePngRows(w);
    if (w.png) png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    // A file that could not be written whole is not left behind as if it were a picture.
    if (std::fclose(w.file) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

Handle<MipMapImage> ImageUtils::readDDS(const Handle<InputStream>& streamHandle, bool flip) {
    InputStream& stream = *streamHandle;
    unsigned char magic[4];
    if (readAvailable(stream, magic, sizeof(magic)) != sizeof(magic) || std::memcmp(magic, "DDS ", 4) != 0)
        return Handle<MipMapImage>();

    // The header without the magic: offsets below are 4 less than in the file.
    unsigned char header[124];
    if (readAvailable(stream, header, sizeof(header)) != sizeof(header)) {
        logFailedDDS(streamHandle);
        return Handle<MipMapImage>();
    }
    const uint32_t height = readLE32(header + 8);
    const uint32_t width = readLE32(header + 12);
    const uint32_t linearSize = readLE32(header + 16);
    const uint32_t mipMapCount = readLE32(header + 24);
    const uint32_t code = readLE32(header + 80);

    uint32_t blockBytes;
    ImageDataFormat format;
    if (code == fourCC("DXT1")) {
        blockBytes = 8;
        format = ImageDataFormat::DXT1;
    } else if (code == fourCC("DXT3")) {
        blockBytes = 16;
        format = ImageDataFormat::DXT3;
    } else if (code == fourCC("DXT5")) {
        blockBytes = 16;
        format = ImageDataFormat::DXT5;
    } else {
        throw Exception(__FILE__, __LINE__, "Unsupported png file format");
    }

    // The header is outside data: its sides, level count and the level sizes
    // against the bytes actually present are checked before any allocation.
    if (width < 1 || height < 1 || width > static_cast<uint32_t>(MAX_SIDE) ||
        height > static_cast<uint32_t>(MAX_SIDE)) {
        logFailedDDS(streamHandle);
        return Handle<MipMapImage>();
    }
    const uint32_t levels = mipMapCount == 0 ? 1 : mipMapCount;
    const uint32_t maxSide = width > height ? width : height;
    uint32_t maxLevels = 1;
    while ((maxSide >> maxLevels) != 0) ++maxLevels; // floor(log2(maxSide)) + 1
    if (levels > maxLevels) {
        logFailedDDS(streamHandle);
        return Handle<MipMapImage>();
    }
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (uint32_t level = 0, w = width, h = height; level < levels; ++level) {
        sizes.push_back(levelSize(w, h, blockBytes));
        total += sizes.back();
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    const int64_t streamSize = stream.size();
    const uint64_t present = streamSize > 128 ? static_cast<uint64_t>(streamSize) - 128 : 0;
    if ((linearSize != 0 && linearSize != sizes[0]) || total > present) {
        logFailedDDS(streamHandle);
        return Handle<MipMapImage>();
    }

    std::vector<ByteBufferHandle> buffers;
    buffers.reserve(levels);
    for (uint64_t size : sizes) {
        ByteBufferHandle buffer(new Buffer<unsigned char>(static_cast<size_t>(size)));
        if (readAvailable(stream, buffer->data(), buffer->limit()) != buffer->limit()) {
            logFailedDDS(streamHandle);
            return Handle<MipMapImage>();
        }
        buffers.push_back(buffer);
    }

    if (flip) {
        // Each level is flipped at its own size, never below one pixel.
        for (uint32_t level = 0, w = width, h = height; level < levels; ++level) {
            flipDXT(code, buffers[level]->data(), static_cast<int32_t>(w), static_cast<int32_t>(h));
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return new MipMapImage(format, ImageDataType::UnsignedByte, static_cast<int32_t>(width),
                           static_cast<int32_t>(height), buffers);
}

void ImageUtils::flipDXT(uint32_t code, unsigned char* bytes, int32_t width, int32_t height) {
    if (height <= 1 || width <= 0) return;
    BlockKind kind;
    size_t blockBytes;
    if (code == fourCC("DXT1")) {
        kind = BlockKind::DXT1;
        blockBytes = 8;
    } else if (code == fourCC("DXT3")) {
        kind = BlockKind::DXT3;
        blockBytes = 16;
    } else if (code == fourCC("DXT5")) {
        kind = BlockKind::DXT5;
        blockBytes = 16;
    } else {
        return;
    }
    const size_t blocksPerRow = (static_cast<size_t>(width) + 3) / 4;
    const size_t blockRows = (static_cast<size_t>(height) + 3) / 4;
    const size_t rowBytes = blocksPerRow * blockBytes;

    if (height == 2) {
        for (size_t b = 0; b < blocksPerRow; ++b) reorderRows(kind, bytes + b * blockBytes, FIRST_TWO_SWAPPED);
        return;
    }
    if (height == 4) {
        for (size_t b = 0; b < blocksPerRow; ++b) reorderRows(kind, bytes + b * blockBytes, REVERSED);
        return;
    }
    std::vector<unsigned char> swap(blockBytes);
    for (size_t i = 0; i < blockRows / 2; ++i) {
        unsigned char* top = bytes + i * rowBytes;
        unsigned char* bottom = bytes + (blockRows - 1 - i) * rowBytes;
        for (size_t b = 0; b < blocksPerRow; ++b) {
            unsigned char* x = top + b * blockBytes;
            unsigned char* y = bottom + b * blockBytes;
            std::memcpy(swap.data(), x, blockBytes);
            std::memcpy(x, y, blockBytes);
            std::memcpy(y, swap.data(), blockBytes);
            reorderRows(kind, x, REVERSED);
            reorderRows(kind, y, REVERSED);
        }
    }
    if (blockRows % 2 == 1) {
        unsigned char* middle = bytes + (blockRows / 2) * rowBytes;
        for (size_t b = 0; b < blocksPerRow; ++b) reorderRows(kind, middle + b * blockBytes, REVERSED);
    }
}

} // namespace eng
