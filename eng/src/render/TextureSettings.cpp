/*
 * Translates texture enums into GL constants and brings the GL texture units in line with the
 * wanted settings. TextureSettings::apply walks the units, compares them with the bindings
 * recorded in RenderContext and the parameters recorded in the TextureKey, and issues GL calls for
 * the differences. A key with no GL name gets one there, and TextureKey::upload sends its image;
 * createGLTexture can do both for a pending key ahead of apply. The records must match the real GL
 * state, because a stale entry makes apply leave out a call. The GL calls need a current context.
 */
#include <eng/TextureSettings>

#include <eng/Logger>

#include <algorithm>
#include <cstdint>
#include <cstring>

static eng::Logger textureSettingsLogger("com.corvane.eng.TextureSettings", __FILE__);

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const minificationNames[] = {"BilinearNearestMipMap",        "BilinearNoMipMaps",
                                         "NearestNeighborLinearMipMap",  "NearestNeighborNearestMipMap",
                                         "NearestNeighborNoMipMaps",     "Trilinear"};
// Pairs go by index, so a name inserted to keep the order needs its value inserted at the same
// place: "Trilinear" at index 5 goes with 6.
const int minificationValues[] = {4, 2, 5, 3, 1, 6};

const char* const magnificationNames[] = {"Bilinear", "NearestNeighbor"};
const int magnificationValues[] = {2, 1};

const char* const wrapModeNames[] = {"EdgeClamp", "MirroredRepeat", "Repeat"};
const int wrapModeValues[] = {3, 2, 1};

// Looks at the byte at the lowest address of the 16-bit value 1: a little-endian machine stores 01
// 00 and gives 1, a big-endian one stores 00 01 and gives 0.
bool hostIsLittleEndian() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

ENG_DEFINE_ENUM_NAMES(MinificationFilter, minificationNames, minificationValues)
ENG_DEFINE_ENUM_NAMES(MagnificationFilter, magnificationNames, magnificationValues)
ENG_DEFINE_ENUM_NAMES(WrapMode, wrapModeNames, wrapModeValues)

} // namespace eng

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/Image>
#include <eng/RenderContext>

namespace eng {

// GL names the filter within a level first and the choice between levels second, so
// BilinearNearestMipMap becomes GL_LINEAR_MIPMAP_NEAREST and NearestNeighborLinearMipMap becomes
// GL_NEAREST_MIPMAP_LINEAR.
unsigned glMinificationFilter(MinificationFilter filter) {
    switch (filter) {
    case MinificationFilter::NearestNeighborNoMipMaps: return GL_NEAREST;
    case MinificationFilter::BilinearNoMipMaps: return GL_LINEAR;
    case MinificationFilter::NearestNeighborNearestMipMap: return GL_NEAREST_MIPMAP_NEAREST;
    case MinificationFilter::BilinearNearestMipMap: return GL_LINEAR_MIPMAP_NEAREST;
    case MinificationFilter::NearestNeighborLinearMipMap: return GL_NEAREST_MIPMAP_LINEAR;
    case MinificationFilter::Trilinear: return GL_LINEAR_MIPMAP_LINEAR;
    }
    // Reached when a number cast to the enum matches no case. The switch has no default, which
    // lets compilers warn about an enumerator left out.
    throw IllegalArgumentException(__FILE__, __LINE__,
                                   formatString("invalid MinificationFilter type: %d", static_cast<int>(filter)));
}

// A new filter has to be added here as well as in glMinificationFilter, or apply throws when it
// asks whether mipmaps are needed.
bool usesMipMaps(MinificationFilter filter) {
    switch (filter) {
    case MinificationFilter::NearestNeighborNoMipMaps:
    case MinificationFilter::BilinearNoMipMaps: return false;
    case MinificationFilter::NearestNeighborNearestMipMap:
    case MinificationFilter::BilinearNearestMipMap:
    case MinificationFilter::NearestNeighborLinearMipMap:
    case MinificationFilter::Trilinear: return true;
    }
    throw IllegalArgumentException(__FILE__, __LINE__,
                                   formatString("invalid MinificationFilter type: %d", static_cast<int>(filter)));
}

// Unlike the minification and wrap mappings this one does not throw: a value other than Bilinear
// gives GL_NEAREST.
unsigned glMagnificationFilter(MagnificationFilter filter) {
    return filter == MagnificationFilter::Bilinear ? GL_LINEAR : GL_NEAREST;
}

unsigned glWrapMode(WrapMode mode) {
    switch (mode) {
    case WrapMode::Repeat: return GL_REPEAT;
    case WrapMode::MirroredRepeat: return GL_MIRRORED_REPEAT;
    case WrapMode::EdgeClamp: return GL_CLAMP_TO_EDGE;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, formatString("invalid WrapMode type: %d", static_cast<int>(mode)));
}

// The default minification filter reads mipmaps, so a unit left at its defaults makes apply
// generate them for a texture with power-of-two sides.
TextureUnitSettings::TextureUnitSettings()
    : minificationFilter(MinificationFilter::NearestNeighborLinearMipMap),
      magnificationFilter(MagnificationFilter::Bilinear),
      wrapS(WrapMode::Repeat),
      wrapT(WrapMode::Repeat) {}

void TextureUnitSettings::setTexture(const Handle<TextureKey>& key) {
    if (key.get() != texture.get()) texture = key;
}

namespace {

// Bind and parameter calls act on the active unit, so this has to come before them. The recorded
// unit saves the GL call when several changes hit the same unit.
void makeActive(RenderContext& context, int unit) {
    if (context.activeTextureUnit == unit || unit >= TextureSettings::UNITS) return;
    gl().activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    context.activeTextureUnit = unit;
}

// Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, while 96 & 95 is 64. The
// test n > 0 rules out 0, which would pass the bit test.
bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

void TextureSettings::apply(RenderContext& context) const {
    for (int i = 0; i < UNITS; ++i) {
        const TextureUnitSettings& unit = units[i];
        TextureKey* key = unit.texture.get();
        // A reference, so the assignments below update the context's own record for this unit.
        unsigned& bound = context.boundTextures[i];
        if (!key) {
            if (bound != 0) {
                makeActive(context, i);
                gl().bindTexture(GL_TEXTURE_2D, 0);
            }
            bound = 0;
            continue;
        }
        // Id 0 means that GL has no name for this key yet. upload() binds the new name on the unit
        // made active here, so no separate bind follows.
        if (key->textureId == 0) {
            makeActive(context, i);
            GLuint name = 0;
            gl().genTextures(1, &name);
            key->textureId = name;
            bound = name;
            ENG_LOG_DEBUG(textureSettingsLogger, "%s: setTextureId: %d", key, name);
            key->upload();
        } else if (key->pending) {
            makeActive(context, i);
            key->upload();
        } else if (key->textureId != bound) {
            // The image is already in GL and only the binding differs.
            makeActive(context, i);
            gl().bindTexture(glTextureTarget(key->type), key->textureId);
        }

        // Runs after the branches above because GL generates from the texture bound to the active
        // unit. upload() clears the flag for an uncompressed image, so new pixels get new mipmaps.
        if (usesMipMaps(unit.minificationFilter) && !key->mipmapsGenerated && isPowerOfTwo(key->width) &&
            isPowerOfTwo(key->height)) {
            makeActive(context, i);
            gl().generateMipmapEXT(glTextureTarget(key->type));
            key->mipmapsGenerated = true;
        }
        // Filters and wrap modes are state of the GL texture object, not of the unit. The last
        // values sent are therefore kept in the key, and an unchanged setting costs no GL call.
        if (key->appliedMinificationFilter != unit.minificationFilter) {
            makeActive(context, i);
            gl().texParameteri(glTextureTarget(key->type), GL_TEXTURE_MIN_FILTER,
                               static_cast<GLint>(glMinificationFilter(unit.minificationFilter)));
            key->appliedMinificationFilter = unit.minificationFilter;
        }
        if (key->appliedMagnificationFilter != unit.magnificationFilter) {
            makeActive(context, i);
            gl().texParameteri(glTextureTarget(key->type), GL_TEXTURE_MAG_FILTER,
                               static_cast<GLint>(glMagnificationFilter(unit.magnificationFilter)));
            key->appliedMagnificationFilter = unit.magnificationFilter;
        }
        if (key->appliedWrapS != unit.wrapS) {
            makeActive(context, i);
            gl().texParameteri(glTextureTarget(key->type), GL_TEXTURE_WRAP_S, static_cast<GLint>(glWrapMode(unit.wrapS)));
            key->appliedWrapS = unit.wrapS;
        }
        if (key->appliedWrapT != unit.wrapT) {
            makeActive(context, i);
            gl().texParameteri(glTextureTarget(key->type), GL_TEXTURE_WRAP_T, static_cast<GLint>(glWrapMode(unit.wrapT)));
            key->appliedWrapT = unit.wrapT;
        }
        bound = key->textureId;
    }
}

// Does nothing unless the key is pending, so a second call creates no second GL name.
void TextureKey::createGLTexture() {
    if (!pending) return;
    pending = false;
    GLuint name = 0;
    gl().genTextures(1, &name);
    textureId = name;
    ENG_LOG_DEBUG(textureSettingsLogger, "%s: setTextureId: %d", this, name);
    upload();
}

void TextureKey::upload() {
    ENG_LOG_DEBUG(textureSettingsLogger, "update texture %s", this);
    // Cleared before the data is checked: a key whose texture or image is missing warns once and
    // is not uploaded again by each apply.
    pending = false;
    GLApi& g = gl();
    g.bindTexture(glTextureTarget(type), textureId);

    Handle<Texture> texture = takeTexture();
    if (!texture) {
        ENG_LOG_WARN(textureSettingsLogger, "Texture data for key is NULL!");
        return;
    }
    Handle<Image> image = texture->getImage();
    const bool border = texture->border;
    if (!image) {
        ENG_LOG_WARN(textureSettingsLogger, "Image data for texture is NULL!");
        return;
    }
    // Rows are read as tightly packed. With GL's default alignment of 4, a row of 3 RGB pixels in
    // bytes would be taken as 12 bytes instead of 9, and the image would come out skewed.
    g.pixelStorei(GL_UNPACK_ALIGNMENT, 1);

    if (isCompressedFormat(format)) {
        if (type != TextureType::Texture2D) return;
        // Only level 0 goes to GL; the further levels of a file are not used.
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        const int32_t level = 0;
        const int32_t levelWidth = std::max(1, image->getWidth() >> level);
        const int32_t levelHeight = std::max(1, image->getHeight() >> level);
        const unsigned char* data = image->getData(level);
        if (!data) {
            ENG_LOG_ERROR(textureSettingsLogger, "Empty mip level %d for texture %s", level, this);
        } else {
            g.compressedTexImage2D(GL_TEXTURE_2D, level, glInternalFormat(format), levelWidth, levelHeight, 0,
                                   static_cast<GLsizei>(image->getDataSize(level)), data);
        }
        return;
    }

    if (type == TextureType::Texture2D) {
        const GLint internalFormat = static_cast<GLint>(glInternalFormat(format));
        const GLenum pixelFormat = glImageFormat(image->getDataFormat());
        const GLenum pixelType = glImageDataType(image->getDataType());
        // 16-bit samples are stored as the file has them, most significant
        // byte first; GL reads them in the machine's order.
        const bool swap = image->getDataType() == ImageDataType::UnsignedShort && hostIsLittleEndian();
        // The bytes 12 34 stand for 0x1234, but a little-endian machine would read them as 0x3412.
        if (swap) g.pixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
        g.texImage2D(GL_TEXTURE_2D, 0, internalFormat, image->getWidth(), image->getHeight(), border ? 1 : 0,
                     pixelFormat, pixelType, image->getData(0));
        // Unpack settings belong to the context, not to the texture, so a swap left on would
        // garble later uploads of multi-byte samples.
        if (swap) g.pixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    }
    // Smaller levels made from the previous image no longer match level 0; apply rebuilds them if
    // the filter needs them.
    mipmapsGenerated = false;
}

} // namespace eng
