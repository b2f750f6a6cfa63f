/*
 * Describes pixel data held in memory and regions of textures. The two conversion functions turn
 * the engine's format and type enums into GL constants. RawImage serves one level from a single
 * buffer, while MipMapImage keeps one buffer per level; both answer a level they lack with null.
 * SubTex turns a pixel rectangle into texture coordinates, using the size in its texture key.
 */
#include <eng/Image>

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/Logger>
#include <eng/SubTex>

static eng::Logger imageLogger("com.corvane.eng.Image", __FILE__);

namespace eng {

// Only the four uncompressed formats have a mapping here; others, such as the DXT ones, end in the
// exception.
unsigned glImageFormat(ImageDataFormat format) {
    switch (format) {
    case ImageDataFormat::RGB: return GL_RGB;
    case ImageDataFormat::RGBA: return GL_RGBA;
    case ImageDataFormat::Luminance: return GL_LUMINANCE;
    case ImageDataFormat::LuminanceAlpha: return GL_LUMINANCE_ALPHA;
    default: break;
    }
    throw IllegalArgumentException(__FILE__, __LINE__,
                                   formatString("Incorrect format set: %d", static_cast<int>(format)));
}

unsigned glImageDataType(ImageDataType type) {
    switch (type) {
    case ImageDataType::UnsignedByte: return GL_UNSIGNED_BYTE;
    case ImageDataType::UnsignedShort: return GL_UNSIGNED_SHORT;
    case ImageDataType::UnsignedShort4444: return GL_UNSIGNED_SHORT_4_4_4_4;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("bad image data type %d", static_cast<int>(type)));
}

Image::Image(ImageDataFormat format, ImageDataType type, int32_t width, int32_t height)
    : m_dataFormat(format), m_dataType(type), m_width(width), m_height(height), m_depth(1) {}

// The buffer must not be null, since its limit is read here as the image's size.
RawImage::RawImage(ImageDataFormat format, ImageDataType type, int32_t width, int32_t height,
                   const ByteBufferHandle& buffer)
    : Image(format, type, width, height), m_buffer(buffer), m_offset(0), m_size(buffer->limit()) {}

const unsigned char* RawImage::getData(int32_t level) const {
    if (level != 0) return nullptr;
    return m_buffer->data() + m_offset;
}

MipMapImage::MipMapImage(ImageDataFormat format, ImageDataType type, int32_t width, int32_t height,
                         const std::vector<ByteBufferHandle>& levels)
    : Image(format, type, width, height), m_levels(levels) {}

const unsigned char* MipMapImage::getData(int32_t level) const {
    if (level < 0 || static_cast<size_t>(level) >= m_levels.size()) return nullptr;
    return m_levels[level]->data();
}

// Reports the buffer's capacity, and 0 for a level outside the list, where getData gives null.
size_t MipMapImage::getDataSize(int32_t level) const {
    if (level < 0 || static_cast<size_t>(level) >= m_levels.size()) return 0;
    return m_levels[level]->capacity();
}

// Covers the whole texture, with the size the key has now; a later change to the key does not
// alter this rectangle.
SubTex::SubTex(const Handle<TextureKey>& key) : texture(key), x(0), y(0), width(0), height(0), extra{0, 1, 1, 1, 1} {
    width = texture->width;
    height = texture->height;
}

SubTex::SubTex(const Handle<TextureKey>& key, int32_t x, int32_t y, int32_t width, int32_t height)
    : texture(key), x(x), y(y), width(width), height(height), extra{0, 1, 1, 1, 1} {}

// Coordinates are fractions of the key's current size: with x 16, width 32 and a texture 64 wide,
// U runs from 0.25 to 0.75. The key's sides must not be zero.
float SubTex::getStartU() const { return static_cast<float>(x) / static_cast<float>(texture->width); }
float SubTex::getStartV() const { return static_cast<float>(y) / static_cast<float>(texture->height); }
float SubTex::getEndU() const { return static_cast<float>(x + width) / static_cast<float>(texture->width); }
float SubTex::getEndV() const { return static_cast<float>(y + height) / static_cast<float>(texture->height); }

} // namespace eng
