/*
 * Turns a PNG obstruction image and a serialized elevation asset into the packed obstruction bits,
 * 16-bit heights and grid origin from which a PathFinder is constructed. An image is opened in two
 * steps: its header is checked first, and its pixels are decoded only when the caller asks, so a
 * bad size or a short elevation buffer is refused before the large allocation. Two-by-two pixel
 * blocks become cells, either as grid bits or as a plain list of covered cells with its own colour
 * rule. The factory then gives each path finder its own copy of the bits while the heights stay
 * shared.
 */
#include "pathfinder/PathFinderFactory.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/IO>
#include <eng/IOModel.h>
#include <eng/IOWrapper>

#include <png.h>

#include <cmath>
#include <cstring>

namespace LevelServer {

namespace {

// Pixels compared as R << 24 | G << 16 | B << 8 | A, the engine's float colours white (1, 1, 1, 1)
// and blue (0, 0, 1, 1) with each channel trunc(c * 255).
const uint32_t OPAQUE_WHITE = 0xffffffffu;
const uint32_t OPAQUE_BLUE = 0x0000ffffu;

// libpng reports errors by long jumps: every libpng call sits in a function of its own that
// holds no object with a destructor, sets the jump point and answers false when it was taken.
struct PngReader {
    png_structp png;
    png_infop info;
    // Borrowed bytes: the caller must keep them alive until the last row has been read.
    const unsigned char* data;
    size_t size;
    size_t offset;
    // Filled by pngError before the jump, so the text is still here once the jump has unwound to a
    // function answering false.
    char message[256];

    PngReader(const unsigned char* bytes, size_t count)
        : png(nullptr), info(nullptr), data(bytes), size(count), offset(0) {
        message[0] = '\0';
    }
    // Also runs when the RgbaImage constructor throws, because the reader is by then a fully
    // constructed member. The info struct is passed only if it was created.
    ~PngReader() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// libpng requires that an error handler does not return, hence the jump at the end. strncpy leaves
// a long message unterminated, so the last byte is set by hand.
void pngError(png_structp png, png_const_charp message) {
    PngReader* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::strncpy(reader->message, message ? message : "unknown error", sizeof(reader->message) - 1);
    reader->message[sizeof(reader->message) - 1] = '\0';
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on; passing no handler would make libpng print them to
// stderr.
void pngWarning(png_structp, png_const_charp) {}

// Copies exactly the bytes asked for, or fails when fewer remain.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
    PngReader* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // offset never exceeds size, so the subtraction cannot wrap, whereas offset + length could.
    if (length > reader->size - reader->offset)
        png_error(png, "truncated PNG data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
};

bool readPngHeader(PngReader& reader, PngHeader& header) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    // Our own limits are checked once the header is known, with our own message.
    png_set_user_limits(reader.png, 0x7fffffffu, 0x7fffffffu);
    png_read_info(reader.png, reader.info);
    png_get_IHDR(reader.png, reader.info, &header.width, &header.height, &header.bitDepth, &header.colourType,
                 nullptr, nullptr, nullptr);
    return true;
}

bool readPngRows(PngReader& reader, png_bytepp rows) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    // Lets png_read_image make all passes of an interlaced image; it has to be called before
    // png_read_update_info.
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    png_read_image(reader.png, rows);
    return true;
}

[[noreturn]] void refuseImage(const std::string& what) {
    throw eng::IOException(__FILE__, __LINE__, "obstruction image: " + what);
}

// An 8-bit RGBA image read whole, rows in file order.
class RgbaImage {
public:
    // Reads the header only. libpng keeps the address of m_reader for its error and read
    // callbacks, so the reader must stay where it is; its deleted copy operations keep this object
    // from being copied or moved.
    RgbaImage(const unsigned char* bytes, size_t size) : m_reader(bytes, size), m_width(0), m_height(0) {
        if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
            refuseImage("not a PNG image");
        m_reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_reader, pngError, pngWarning);
        if (!m_reader.png)
            refuseImage("cannot create a PNG reader");
        m_reader.info = png_create_info_struct(m_reader.png);
        if (!m_reader.info)
            refuseImage("cannot create a PNG reader");
        png_set_read_fn(m_reader.png, &m_reader, pngRead);

        PngHeader header = {0, 0, 0, 0};
        if (!readPngHeader(m_reader, header))
            refuseImage(m_reader.message);
        if (header.bitDepth != 8 || header.colourType != PNG_COLOR_TYPE_RGB_ALPHA)
            refuseImage(eng::formatString("not 8-bit RGBA (bit depth %d, colour type %d)", header.bitDepth,
                                          header.colourType));
        // The product is taken in 64 bits, as two 32-bit sides could wrap to a small number and
        // slip under the limit.
        if (header.width > MAX_IMAGE_SIDE || header.height > MAX_IMAGE_SIDE ||
            static_cast<uint64_t>(header.width) * header.height > MAX_IMAGE_PIXELS)
            refuseImage(eng::formatString("%d x %d pixels is too large (at most %d along a side and %d in all)",
                                          header.width, header.height, MAX_IMAGE_SIDE, MAX_IMAGE_PIXELS));
        m_width = header.width;
        m_height = header.height;
    }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    // Reads the pixels; call once, after the caller's own checks.
    void readPixels() {
        m_pixels.resize(static_cast<size_t>(m_width) * m_height * 4);
        std::vector<png_bytep> rows(m_height);
        // Each row points into the one pixel block, so m_pixels must not be resized while libpng
        // writes through these pointers.
        for (uint32_t r = 0; r < m_height; ++r)
            rows[r] = m_pixels.data() + static_cast<size_t>(r) * m_width * 4;
        if (m_height > 0 && !readPngRows(m_reader, rows.data()))
            refuseImage(m_reader.message);
    }

    uint32_t pixel(uint32_t row, uint32_t column) const {
        const unsigned char* p = &m_pixels[(static_cast<size_t>(row) * m_width + column) * 4];
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }

    // The four pixels of cell (x, z) in examination order.
    void block(int32_t x, int32_t z, uint32_t out[4]) const {
        // Image rows run along x and columns run backwards along z. In an image 8 pixels wide, z =
        // 0 reads columns 7 and 6, and z = 3 reads columns 1 and 0. With an odd width, column 0
        // belongs to no cell.
        const uint32_t row = static_cast<uint32_t>(x) * 2;
        const uint32_t column = m_width - 1 - static_cast<uint32_t>(z) * 2;
        out[0] = pixel(row, column);
        out[1] = pixel(row, column - 1);
        out[2] = pixel(row + 1, column);
        out[3] = pixel(row + 1, column - 1);
    }

private:
    PngReader m_reader;
    uint32_t m_width;
    uint32_t m_height;
    std::vector<unsigned char> m_pixels;
};

// A wrapper of another type and a wrapped object of another type both leave the pointer empty and
// end in the same exception.
GameContract::IO::ElevationDataPtr readElevation(const unsigned char* bytes, size_t size) {
    const eng::Handle<EngObject> object = eng::readAsset(eng::decompressAsset(bytes, size));
    const eng::IOWrapper* wrapper = dynamic_cast<const eng::IOWrapper*>(object.get());
    GameContract::IO::ElevationDataPtr elevation;
    if (wrapper)
        elevation = GameContract::IO::ElevationDataPtr::dynamicCast(wrapper->object());
    if (!elevation)
        throw PathFinderFailureException();
    return elevation;
}

unsigned short encodeHeight(float h) {
    if (std::isnan(h))
        h = 0.0f;
    const float value = (h + 1024.0f) * 32.0f;
    // Heights beyond the 16-bit range are held at its ends rather than wrapped around.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<unsigned short>(value);
}

} // namespace

const char* PathFinderFailureException::what() const noexcept { return "PathFinderFailureException"; }

// The results are assigned only after the last check and loop, so a refused image or elevation
// leaves data as it was.
void buildPathFinderGrid(const unsigned char* imageBytes, size_t imageSize, const unsigned char* elevationBytes,
                         size_t elevationSize, PathFinderGridData& data) {
    RgbaImage image(imageBytes, imageSize);
    // The axes are swapped: an image 200 pixels wide and 100 high gives width 50 and depth 100. An
    // odd last row is dropped by the division.
    const int32_t width = static_cast<int32_t>(image.height() / 2);
    const int32_t depth = static_cast<int32_t>(image.width() / 2);
    const size_t cellCount = static_cast<size_t>(width) * static_cast<size_t>(depth);

    const GameContract::IO::ElevationDataPtr elevation = readElevation(elevationBytes, elevationSize);
    const eng::Handle<eng::Buffer<float> >& source = elevation->heights;
    // An absent buffer or one without storage counts as zero heights. Surplus heights are accepted
    // and not read.
    const size_t heightCount = source && source->hasData() ? source->size() : 0;
    if (heightCount < cellCount)
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("elevation data: %d heights for a grid of %d x %d cells", heightCount,
                                                 width, depth));

    image.readPixels();
    // Two cells share a byte, so an odd count rounds up: 5 cells need 3 bytes. The bytes must
    // start at zero because the bits are ORed in below.
    eng::Handle<eng::Buffer<unsigned char> > cells(new eng::Buffer<unsigned char>((cellCount + 1) / 2));
    std::memset(cells->data(), 0, cells->size());
    eng::Handle<eng::Buffer<unsigned short> > heights(new eng::Buffer<unsigned short>(cellCount));
    uint32_t block[4];
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t z = 0; z < depth; ++z) {
            // Must match PathFinder's linear index, x * depth + z, for both the bits and the
            // heights.
            const size_t i = static_cast<size_t>(x) * depth + z;
            image.block(x, z, block);
            unsigned bits = 0;
            for (uint32_t pixel : block) {
                if (pixel != OPAQUE_WHITE) {
                    // The first non-white pixel decides for the whole block: white, blue, black,
                    // white gives a character-only cell, while black before blue gives terrain.
                    // Blue must match exactly, alpha included; a half-transparent blue counts as
                    // terrain.
                    bits = pixel == OPAQUE_BLUE ? PathFinder::CHARACTER_ONLY : PathFinder::TERRAIN;
                    break;
                }
            }
            if (bits)
                (*cells)[i / 2] |= static_cast<unsigned char>((i & 1) ? bits : bits << 4);
            // Within a row of x the elevation data runs from high z to low z.
            (*heights)[i] = encodeHeight((*source)[static_cast<size_t>(x + 1) * depth - z - 1]);
        }
    }

    data.obstructionCells = cells;
    data.heights = heights;
    data.width = width;
    data.depth = depth;
    data.originX = elevation->originX;
    // The elevation supplies the upper z edge, so the origin lies depth cells of 0.25 units below
    // it: maxZ 50 with depth 400 gives -50.
    data.originZ = elevation->maxZ - static_cast<float>(depth) * 0.25f;
}

void buildPathFinderGrid(const std::vector<unsigned char>& image, const std::vector<unsigned char>& elevation,
                         PathFinderGridData& data) {
    buildPathFinderGrid(image.data(), image.size(), elevation.data(), elevation.size(), data);
}

// Here white marks a covered cell, the reverse of the grid image, where white is free. Cells are
// numbered from the image's own corner and listed by x, then z.
std::vector<PathFinder::Cell> decodeObstructionCells(const unsigned char* imageBytes, size_t imageSize) {
    RgbaImage image(imageBytes, imageSize);
    image.readPixels();
    const int32_t width = static_cast<int32_t>(image.height() / 2);
    const int32_t depth = static_cast<int32_t>(image.width() / 2);
    std::vector<PathFinder::Cell> cells;
    uint32_t block[4];
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t z = 0; z < depth; ++z) {
            image.block(x, z, block);
            int white = 0;
            for (uint32_t pixel : block)
                white += pixel == OPAQUE_WHITE;
            // Half a block is enough: two white pixels of four cover the cell, one does not.
            if (white >= 2)
                cells.push_back(PathFinder::Cell(x, z));
        }
    }
    return cells;
}

std::vector<PathFinder::Cell> decodeObstructionCells(const std::vector<unsigned char>& image) {
    return decodeObstructionCells(image.data(), image.size());
}

// The bits are copied because marking obstructions writes into them, and path finders built from
// the same data must not see each other's marks. The heights are only read, so their handle is
// shared.
eng::Handle<PathFinder> PathFinderFactory::createPathFinder(const std::string& levelName,
                                                            const PathFinderGridData& data) const {
    eng::Handle<eng::Buffer<unsigned char> > cells;
    if (data.obstructionCells) {
        const eng::Buffer<unsigned char>& source = *data.obstructionCells;
        if (source.hasData()) {
            cells = new eng::Buffer<unsigned char>(source.begin(), source.end());
        } else {
            // Same length, no storage, like the original.
            cells = new eng::Buffer<unsigned char>(source.size());
            // Keeping the length lets the buffer still meet the size that the PathFinder
            // constructor demands.
            cells->discardData();
        }
    }
    return eng::Handle<PathFinder>(
        new PathFinder(levelName, cells, data.heights, data.width, data.depth, data.originX, data.originZ));
}

} // namespace LevelServer
