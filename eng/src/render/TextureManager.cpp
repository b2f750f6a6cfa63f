/*
 * Loads PNG and DDS images and caches one texture key per resource source, so repeated requests
 * share a texture. The loading entry points that return keys meet in one function that looks up
 * the source, reads the image on a miss and stores the new key. Format guessing turns an image's
 * data format and type into a concrete texture format. The default texture is kept apart from the
 * cache and must be initialized before it is asked for. One mutex guards both the cache and the
 * default key.
 */
#include <eng/TextureManager>

#include <eng/Exception>
#include <eng/Image>
#include <eng/ImageUtils>
#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <map>
#include <mutex>

static eng::Logger textureManagerLogger("com.corvane.eng.TextureManager", __FILE__);

namespace eng {

namespace {

// One transparent black pixel, for the default texture.
class ColorImage : public Image {
public:
    ColorImage() : Image(ImageDataFormat::RGBA, ImageDataType::UnsignedByte, 1, 1), m_pixel{0, 0, 0, 0} {}
    const unsigned char* getData(int32_t) const override { return m_pixel; }
    size_t getDataSize(int32_t) const override { return sizeof(m_pixel); }
    // Nothing to free, since the pixel is stored inside the object.
    void releaseData() override {}

private:
    unsigned char m_pixel[4];
};

class ColorTexture : public Texture2D {
public:
    ColorTexture() { setImage(new ColorImage); }
};

// Guards cache and defaultKey. It is not recursive, so code that holds it must not call remove,
// clear or another function that locks it.
std::mutex cacheMutex;
// One key per resource source, ordered by the sources' own ordering (an empty
// handle first).
std::map<Handle<ResourceSource>, Handle<TextureKey> > cache;
Handle<TextureKey> defaultKey;

// Returns an empty handle for a missing source or a type other than png and dds. The warn flag
// only adds a log message; the PNG is loaded either way.
Handle<Image> readImage(const std::string& name, const Handle<ResourceSource>& source, bool flip, bool warn) {
    if (!source) {
        ENG_LOG_WARN(textureManagerLogger, "no source file found for image `%s', defaultTexture used.", name);
        return Handle<Image>();
    }
    const std::string type = source->getType();
    if (type == "png") {
        if (warn) ENG_LOG_ERROR(textureManagerLogger, "Loading uncompressed image: %s", source->getName());
        return ImageUtils::readPNG(source->openStream(), flip);
    }
    if (type == "dds") return ImageUtils::readDDS(source->openStream(), flip);
    return Handle<Image>();
}

} // namespace

Handle<TextureKey> TextureManager::getOrAdd(const std::string& name, const Handle<ResourceSource>& source, bool flip,
                                            bool warnUncompressed) {
    // Held through lookup, reading and insertion, so two threads asking for the same source cannot
    // both load it. The price is that other cache calls wait while an image is decoded.
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = cache.find(source);
    // A hit ignores name and flip: if a source was first loaded with flip off, a later request
    // with flip on gets that same key.
    if (found != cache.end()) return found->second;

    Handle<Image> image = readImage(name, source, flip, warnUncompressed);
    // Failures are not cached, so the next request reads the source again. This also means an
    // empty source never gets an entry.
    if (!image) {
        ENG_LOG_WARN(textureManagerLogger, "(image null) Could not load: `%s'", source);
        return Handle<TextureKey>();
    }
    ENG_LOG_DEBUG(textureManagerLogger, "add: `%s' flip=%d", source, flip ? 1 : 0);
    Handle<Texture> texture(new Texture2D);
    texture->setImage(image);
    // The constructor calls guessFormat, which takes no lock and so can run while cacheMutex is
    // held. An 8-bit RGBA image gets RGBA8 here, while DXT data keeps its native format. If the
    // guess throws, nothing has been inserted yet.
    Handle<TextureKey> key(new TextureKey(name, source, flip, TextureFormat::GuessUncompressed, texture));
    cache.insert(std::make_pair(source, key));
    return key;
}

Handle<TextureKey> TextureManager::add(const std::string& name, const Handle<ResourceSource>& source, bool flip) {
    return getOrAdd(name, source, flip, false);
}

Handle<TextureKey> TextureManager::addWarnUncompressed(const std::string& name, const Handle<ResourceSource>& source,
                                                       bool flip) {
    return getOrAdd(name, source, flip, true);
}

Handle<TextureKey> TextureManager::loadTexture(const std::string& name, bool flip) {
    // If no source is located, the name still appears in the warning that readImage logs.
    return add(name, ResourceLocatorTool::locate(0, name), flip);
}

Handle<TextureKey> TextureManager::loadTextureWarnUncompressed(const std::string& name) {
    return addWarnUncompressed(name, ResourceLocatorTool::locate(0, name), false);
}

// Bypasses the cache and its lock, so each call reads the image anew and the caller gets no key.
Handle<Image> TextureManager::loadImage(const std::string& name, const Handle<ResourceSource>& source, bool flip,
                                        bool warnUncompressed) {
    return readImage(name, source, flip, warnUncompressed);
}

// Erases by source, not by key identity, so whichever key is stored under the same source goes.
// The OpenGL id is left alone; TextureKey::release expires it after this call.
void TextureManager::remove(const TextureKey& key) {
    size_t count;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        count = cache.erase(key._source);
    }
    if (count > 0) {
        ENG_LOG_DEBUG(textureManagerLogger, "remove: `%s'", key._source);
    } else {
        ENG_LOG_WARN(textureManagerLogger, "not in cache: `%s'", key._source);
    }
}

// Expires the OpenGL textures of the cached keys and empties the cache. The default key is not in
// the cache and is kept.
void TextureManager::clear() {
    std::map<Handle<ResourceSource>, Handle<TextureKey> > dropped;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        for (auto& entry : cache) {
            TextureKey& key = *entry.second;
            if (key.textureId != 0) {
                RendererUtil::textureExpired(key.textureId);
                // Keys may still be held elsewhere. With the id at 0, a later release on them does
                // not expire the texture a second time.
                key.textureId = 0;
            }
        }
        dropped.swap(cache);
    }
    // The keys lose the cache's reference outside the lock.
}

void TextureManager::shutdown() { clear(); }

unsigned TextureManager::cacheSize() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return static_cast<unsigned>(cache.size());
}

// A concrete request is returned unchanged, even without an image; only the two guess values need
// one. A 16-bit RGB image gives RGB16 for GuessUncompressed, but CompressedRGB for
// GuessCompressed, where the data type is not looked at.
TextureFormat TextureManager::guessFormat(const Handle<Image>& image, TextureFormat requested) {
    if (requested != TextureFormat::GuessCompressed && requested != TextureFormat::GuessUncompressed) return requested;
    if (!image) throw Exception(__FILE__, __LINE__, "Unable to guess format type: image is null.");

    const ImageDataFormat dataFormat = image->getDataFormat();
    const ImageDataType dataType = image->getDataType();
    const bool compressed = requested == TextureFormat::GuessCompressed;
    switch (dataFormat) {
    case ImageDataFormat::RGB:
        if (compressed) return TextureFormat::CompressedRGB;
        if (dataType == ImageDataType::UnsignedByte) return TextureFormat::RGB8;
        if (dataType == ImageDataType::UnsignedShort) return TextureFormat::RGB16;
        // Leaves the switch for the data type exception at the end, as with RGB data of type
        // UnsignedShort4444.
        break;
    case ImageDataFormat::RGBA:
        if (compressed) return TextureFormat::CompressedRGBA;
        if (dataType == ImageDataType::UnsignedByte) return TextureFormat::RGBA8;
        if (dataType == ImageDataType::UnsignedShort) return TextureFormat::RGBA16;
        if (dataType == ImageDataType::UnsignedShort4444) return TextureFormat::RGBA4;
        break;
    case ImageDataFormat::Luminance:
        if (compressed) return TextureFormat::CompressedLuminance;
        if (dataType == ImageDataType::UnsignedByte) return TextureFormat::Luminance8;
        if (dataType == ImageDataType::UnsignedShort) return TextureFormat::Luminance16;
        break;
    case ImageDataFormat::LuminanceAlpha:
        // These stay as the format table has always had them: 8-bit grey and
        // alpha uploads as 4+4 bits, 16-bit as 8+8.
        if (compressed) return TextureFormat::CompressedLuminanceAlpha;
        if (dataType == ImageDataType::UnsignedByte) return TextureFormat::Luminance4Alpha4;
        if (dataType == ImageDataType::UnsignedShort) return TextureFormat::Luminance8Alpha8;
        break;
    // Data already compressed in the image maps straight to its native format, whichever guess was
    // requested.
    case ImageDataFormat::DXT1: return TextureFormat::NativeDXT1;
    case ImageDataFormat::DXT1A: return TextureFormat::NativeDXT1A;
    case ImageDataFormat::DXT3: return TextureFormat::NativeDXT3;
    case ImageDataFormat::DXT5: return TextureFormat::NativeDXT5;
    case ImageDataFormat::PVRTC2_RGB: return TextureFormat::NativePVRTC2_RGB;
    case ImageDataFormat::PVRTC2_RGBA: return TextureFormat::NativePVRTC2_RGBA;
    case ImageDataFormat::PVRTC4_RGB: return TextureFormat::NativePVRTC4_RGB;
    case ImageDataFormat::PVRTC4_RGBA: return TextureFormat::NativePVRTC4_RGBA;
    default: throw Exception(__FILE__, __LINE__, "Unsupported value for ImageDataFormat");
    }
    throw Exception(__FILE__, __LINE__, "Unsupported value for ImageDataType");
}

// Calling it again does nothing. newUniqueKey takes the key counter's mutex while cacheMutex is
// held, so code holding the counter's mutex must not lock this one.
void TextureManager::initDefaultTexture() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (defaultKey) return;
    Handle<TextureKey> key = TextureKey::newUniqueKey();
    key->setTexture(new ColorTexture);
    // Assigned only once the key is complete, so if setTexture throws, defaultKey stays empty and
    // a later call can try again.
    defaultKey = key;
}

// Gives an empty handle until initDefaultTexture has run.
Handle<TextureKey> TextureManager::defaultTexture() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return defaultKey;
}

} // namespace eng
