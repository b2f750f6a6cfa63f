/*
 * Translates engine texture types and formats to OpenGL values, copies 2D textures, and implements
 * the key that ties a texture to its source and its OpenGL id. Giving a key a texture fills in
 * size, type and the final format, the last through TextureManager. The texture can then be taken
 * out of the key, and releasing the key removes it from the manager's cache and expires its id.
 * Ids for unique keys come from one counter behind a mutex.
 */
#include <eng/Texture>

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/Image>
#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/ResourceSource>
#include <eng/TextureManager>
#include <eng/TextureSettings>

#include <algorithm>
#include <mutex>
#include <ostream>

static eng::Logger textureLogger("com.corvane.eng.Texture", __FILE__);

namespace eng {

namespace {

// Internal formats of TextureFormat 3 to 65, in order; 0 where the format
// has no GL value (43 to 48).
const GLenum internalFormats[] = {
    GL_ALPHA4, GL_ALPHA8, GL_ALPHA12, GL_ALPHA16,
    GL_LUMINANCE4, GL_LUMINANCE8, GL_LUMINANCE12, GL_LUMINANCE16,
    GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE12_ALPHA4,
    GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16,
    GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16,
    GL_R3_G3_B2,
    GL_RGB4, GL_RGB5, GL_RGB8, GL_RGB10, GL_RGB12, GL_RGB16,
    GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGB10_A2, GL_RGBA12, GL_RGBA16,
    GL_COMPRESSED_RGB, GL_COMPRESSED_RGBA, GL_COMPRESSED_LUMINANCE, GL_COMPRESSED_LUMINANCE_ALPHA,
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    0, 0, 0, 0, 0, 0,
    GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT32F,
    GL_RGB16F_ARB, GL_RGB32F_ARB, GL_RGBA16F_ARB, GL_RGBA32F_ARB,
    GL_ALPHA16F_ARB, GL_ALPHA32F_ARB, GL_LUMINANCE16F_ARB, GL_LUMINANCE32F_ARB,
    GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA32F_ARB, GL_INTENSITY16F_ARB, GL_INTENSITY32F_ARB};

// Checks the count only, 65 - 3 + 1 = 63. Two entries in the wrong order would go unnoticed.
static_assert(sizeof(internalFormats) / sizeof(internalFormats[0]) == 63, "one entry per format 3 to 65");

// A local static is built on first use, so the mutex is ready even if a key is created during
// static initialization.
std::mutex& keyCounterMutex() {
    static std::mutex mutex;
    return mutex;
}

int32_t nextKeyId = 0;

// Starting values for the applied filter and wrap fields of a new key.
const MinificationFilter noMinification = static_cast<MinificationFilter>(0);
const MagnificationFilter noMagnification = static_cast<MagnificationFilter>(0);
const WrapMode noWrap = static_cast<WrapMode>(0);

} // namespace

// A type with no target here, such as None, throws instead of returning 0.
unsigned glTextureTarget(TextureType type) {
    switch (type) {
    case TextureType::Texture2D: return GL_TEXTURE_2D;
    case TextureType::CubeMap: return GL_TEXTURE_CUBE_MAP;
    default: break;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("invalid texture type: %d", static_cast<int>(type)));
}

// Format 3 reads entry 0, GL_ALPHA4. Format 43 lands on a 0 entry and throws, as does a value
// outside 3 to 65.
unsigned glInternalFormat(TextureFormat format) {
    const int value = static_cast<int>(format);
    if (value >= 3 && value <= 65 && internalFormats[value - 3] != 0) return internalFormats[value - 3];
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("Incorrect format set: %d", value));
}

// Covers the S3TC formats 39 to 42 and the ones without a GL value, 43 to 48. The generic
// compressed formats 35 to 38 give false: for those OpenGL does the compressing itself.
bool isCompressedFormat(TextureFormat format) {
    const int value = static_cast<int>(format);
    return value >= 39 && value <= 48;
}

Texture::Texture()
    : anisotropicLevel(0),
      applyMode(0),
      colors{},
      colorSet{},
      border(false),
      combineMode(31),
      combineFlag(false),
      memoryReport(0),
      index(-1) {}

Texture::~Texture() {}

Handle<Texture> Texture2D::makeCopy() const { return copyInto(new Texture2D); }

Handle<Texture> Texture2D::copyInto(const Handle<Texture>& target) const {
    Texture& t = *target;
    // Clamped to 0 to 1, so a level of 4 is copied as 1.
    t.anisotropicLevel = std::min(1.0f, std::max(0.0f, anisotropicLevel));
    t.applyMode = applyMode;
    // The two-dimensional array is copied as one run, so the 16 must follow any change to its
    // dimensions.
    std::copy(&colors[0][0], &colors[0][0] + 16, &t.colors[0][0]);
    t.colorSet[0] = true;
    t.border = border;
    t.combineFlag = combineFlag;
    // Passes on the same image handle; no pixels are duplicated here.
    t.setImage(m_image);
    return target;
}

// The other constructors delegate here and then overwrite what differs. The default requested
// format is GuessCompressed, so a unique key given an RGBA image ends up with CompressedRGBA.
TextureKey::TextureKey(int32_t id)
    : flip(false),
      requestedFormat(TextureFormat::GuessCompressed),
      id(id),
      pending(true),
      type(TextureType::None),
      textureId(0),
      appliedMinificationFilter(noMinification),
      appliedMagnificationFilter(noMagnification),
      appliedWrapS(noWrap),
      appliedWrapT(noWrap),
      width(0),
      height(0),
      mipmapsGenerated(false),
      releaseTexture(true),
      textureMatrix(1.0f),
      format(TextureFormat::None) {}

TextureKey::TextureKey(const std::string& name, const Handle<ResourceSource>& source, bool flip,
                       TextureFormat requestedFormat, const Handle<Texture>& texture)
    : TextureKey(0) {
    this->name = name;
    _source = source;
    this->flip = flip;
    this->requestedFormat = requestedFormat;
    // Must come last, because the final format is worked out from requestedFormat.
    setTexture(texture);
}

// Wraps an existing OpenGL texture: nothing is pending, and with no image the size stays 0 and the
// format None. The integer parameter is ignored.
TextureKey::TextureKey(unsigned textureId, int32_t, MinificationFilter minificationFilter,
                       MagnificationFilter magnificationFilter, WrapMode wrapS, WrapMode wrapT)
    : TextureKey(0) {
    pending = false;
    type = TextureType::Texture2D;
    this->textureId = textureId;
    appliedMinificationFilter = minificationFilter;
    appliedMagnificationFilter = magnificationFilter;
    appliedWrapS = wrapS;
    appliedWrapT = wrapT;
}

TextureKey::~TextureKey() {}

Handle<TextureKey> TextureKey::newUniqueKey() {
    int32_t id;
    {
        std::lock_guard<std::mutex> lock(keyCounterMutex());
        id = nextKeyId++;
    }
    return new TextureKey(id);
}

// The texture must be set and carry an image, as both are dereferenced. guessFormat can throw, and
// the other fields have already changed by then.
void TextureKey::setTexture(const Handle<Texture>& texture) {
    m_texture = texture;
    const Handle<Image>& image = m_texture->getImage();
    width = image->getWidth();
    height = image->getHeight();
    type = m_texture->getType();
    format = TextureManager::guessFormat(image, requestedFormat);
}

Handle<Texture> TextureKey::takeTexture() {
    // Copied first so the texture survives the reset below. With releaseTexture set, a second call
    // returns an empty handle.
    Handle<Texture> result = m_texture;
    if (releaseTexture) m_texture = nullptr;
    return result;
}

// The caller needs its own handle to the key: the cache's reference may go in remove, and
// textureId is read afterwards. Zeroing the id keeps a second call from expiring it twice.
void TextureKey::release() {
    TextureManager::remove(*this);
    if (textureId != 0) {
        RendererUtil::textureExpired(textureId);
        textureId = 0;
    }
}

void TextureKey::print(std::ostream& os) const {
    os << "[TextureKey: _source=";
    printObject(os, _source.get());
    os << "]";
}

} // namespace eng
