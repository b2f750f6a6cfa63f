// The texture cache: texture keys of the engine's texture manager by request, the grey
// placeholder for images that cannot be read, and "error.dds" as the default for missing names
// once the preload has fetched it. GL textures are made on the main thread by the bucket's
// initializer and deleted on the rendering thread by the renderer's deferred deletion.
#ifndef GAMECLIENT_RESOURCE_TEXTURECACHE_H
#define GAMECLIENT_RESOURCE_TEXTURECACHE_H

#include "resource/ResourceCache.h"

#include <eng/Texture>

#include <string>

namespace GameClient {

// A 1 x 1 texture of grey (127, 127, 127, 255).
class ColorTexture : public eng::Texture2D {
public:
    ColorTexture();
};

class TextureCache : public ResourceCache {
public:
    TextureCache();
    ~TextureCache() override;

    // Releases the GL textures of every cached key, then empties the maps.
    void clear() override;
    // Releases the request's GL texture, then forgets the request.
    void remove(const ResourceRequest& request) override;
    // The texture manager's key for the source, added with its report of uncompressed images when
    // the request's flag is set (a PNG then logs "Loading uncompressed image: NAME"); the
    // placeholder when the image cannot be read. Never empty. The key's GL creation goes to the
    // bucket.
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;
    // "error.dds" under Texture.
    ResourceRequest makeRequest() override;

    // remove of (Texture, name); a name never loaded changes nothing.
    void removeTexture(const std::string& name);

    const eng::Handle<eng::TextureKey>& getPlaceholderTexture() const { return m_placeholderTexture; }

private:
    void releaseGL(const Resource& resource) const;

    const eng::Handle<eng::TextureKey> m_placeholderTexture;
};

} // namespace GameClient

#endif
