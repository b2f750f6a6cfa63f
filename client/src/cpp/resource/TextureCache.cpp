/*
 * Turns image sources into texture keys of the engine's texture manager, with one shared
 * placeholder key for images that yield none. load hands the key to the bucket for its GL
 * creation. clear and remove go the other way: they copy the handles out under the lock, release
 * the GL textures, and only then let the base class drop the map entries.
 */
#include "resource/TextureCache.h"

#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "util/Utils.h"

#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/TextureManager>

#include <exception>
#include <vector>

static eng::Logger textureCacheLogger("com.corvane.client.resource.TextureCache", __FILE__);

namespace GameClient {

namespace {

// The texture is set on the key directly, so the placeholder needs no source and no load through
// the manager.
eng::Handle<eng::TextureKey> newPlaceholder() {
    eng::Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->setTexture(new ColorTexture);
    return key;
}

} // namespace

ColorTexture::ColorTexture() { setImage(new ColorImage); }

TextureCache::TextureCache() : m_placeholderTexture(newPlaceholder()) {}

TextureCache::~TextureCache() {}

ResourceRequest TextureCache::makeRequest() {
    const ResourceLocation& location = ResourceLocation::Texture;
    return ResourceRequest{this, &location, "error.dds", location.stripExtension("error.dds"), 1};
}

ResourceCache::Resource TextureCache::load(const ResourceRequest& request, const Source& source,
                                           ResourceLoaderBucket* bucket) {
    const std::string name = source ? source->getName() : std::string();
    eng::Handle<eng::TextureKey> key;
    try {
        key = request.flag ? eng::TextureManager::addWarnUncompressed(name, source, true)
                           : eng::TextureManager::add(name, source, true);
    } catch (const std::exception& e) {
        // The image readers throw for files they cannot decode; such a file shows the placeholder
        // like one the manager turned down.
        ENG_LOG_WARN(textureCacheLogger, "%s: cannot read the image: %s", source, e.what());
    }
    if (!key) key = m_placeholderTexture;
    // The placeholder is queued like any other key when it stands in; with a null bucket nothing
    // is queued.
    if (bucket) bucket->addTextureInitializer(key);
    return key;
}

void TextureCache::releaseGL(const Resource& resource) const {
    eng::Handle<eng::TextureKey> key = eng::dynamicHandleCast<eng::TextureKey>(resource);
    eng::TextureManager::remove(*key);
    // The placeholder stands in for every unreadable image and lives with the cache: its GL
    // texture stays while other requests still show it.
    if (key == m_placeholderTexture) return;
    // An id of 0 means there is no GL texture to expire. Resetting the id keeps a second release
    // of the same key, should two requests hold it, from expiring the texture twice.
    if (key->textureId != 0) {
        eng::RendererUtil::textureExpired(key->textureId);
        key->textureId = 0;
    }
}

void TextureCache::clear() {
    std::vector<Resource> textures;
    {
        // The lock covers only the copying, so it is not held during the calls into the texture
        // manager and renderer; the copied handles keep the keys alive until then.
        Lock lock(*this);
        for (const auto& entry : loaded) textures.push_back(entry.second);
    }
    for (const Resource& texture : textures) releaseGL(texture);
    ResourceCache::clear();
}

void TextureCache::remove(const ResourceRequest& request) {
    Resource texture;
    {
        Lock lock(*this);
        const auto found = loaded.find(request);
        // An unknown request leaves the handle empty, and the GL release is skipped.
        if (found != loaded.end()) texture = found->second;
    }
    if (texture) releaseGL(texture);
    ResourceCache::remove(request);
}

void TextureCache::removeTexture(const std::string& name) {
    const ResourceLocation& location = ResourceLocation::Texture;
    // The flag given here does not matter: comparing requests ignores it, so a texture loaded with
    // flag 0 is the same key. The name must be spelled as in the load.
    remove(ResourceRequest{this, &location, name, location.stripExtension(name), 1});
}

} // namespace GameClient
