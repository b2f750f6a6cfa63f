// Owns every resource cache of the client. The snapshot, restore and clear of the whole set walk
// the caches in construction order (texture, source, definition, rendering type, audio data, audio
// stream factory, shader source); the quad cache, which is not a ResourceCache, follows the
// snapshot and the restore but not the clear.
#ifndef GAMECLIENT_RESOURCE_RESOURCELOADER_H
#define GAMECLIENT_RESOURCE_RESOURCELOADER_H

#include "resource/ResourceCache.h"

#include <eng/Handle>

#include <vector>

namespace GameClient {

class AudioDataCache;
class AudioManager;
class AudioStreamFactoryCache;
class CGOCache;
class DefinitionReader;
class FontLibrary;
class QuadCache;
class RenderingTypeCache;
class ShaderSourceCache;
class SourceCache;
class TextureCache;

class ResourceLoader : public virtual EngObject {
public:
    // Positions in getCaches(), the order the caches are built in.
    enum CacheSlot {
        TEXTURE_CACHE = 0,
        SOURCE_CACHE,
        CGO_CACHE,
        RENDERING_TYPE_CACHE,
        AUDIO_DATA_CACHE,
        AUDIO_STREAM_FACTORY_CACHE,
        SHADER_SOURCE_CACHE
    };

    ResourceLoader(const eng::Handle<AudioManager>& audioManager, const eng::Handle<FontLibrary>& fontLibrary,
                   const eng::Handle<DefinitionReader>& definitions);
    ~ResourceLoader() override;

    // Main thread; no bucket may be working requests meanwhile.
    void snapshot();
    void restoreToSnapshot();
    // Empties every cache (the quad cache stays) and tells the definition reader that the client
    // is shutting down.
    void clearAll();

    const eng::Handle<TextureCache>& getTextureCache() const { return m_textureCache; }
    const eng::Handle<SourceCache>& getSourceCache() const { return m_sourceCache; }
    const eng::Handle<CGOCache>& getCGOCache() const { return m_cgoCache; }
    const eng::Handle<RenderingTypeCache>& getRenderingTypeCache() const { return m_renderingTypeCache; }
    const eng::Handle<ShaderSourceCache>& getShaderSourceCache() const { return m_shaderSourceCache; }
    const eng::Handle<AudioDataCache>& getAudioDataCache() const { return m_audioDataCache; }
    const eng::Handle<AudioStreamFactoryCache>& getAudioStreamFactoryCache() const { return m_audioStreamFactoryCache; }
    const eng::Handle<QuadCache>& getQuadCache() const { return m_quadCache; }
    const std::vector<ResourceCachePtr>& getCaches() const { return m_caches; }
    ResourceCache* getCache(CacheSlot slot) const { return m_caches[slot].get(); }
    const eng::Handle<FontLibrary>& getFontLibrary() const { return m_fontLibrary; }
    const eng::Handle<DefinitionReader>& getDefinitionReader() const { return m_definitions; }

private:
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    eng::Handle<FontLibrary> m_fontLibrary;
    eng::Handle<DefinitionReader> m_definitions;
    eng::Handle<TextureCache> m_textureCache;
    eng::Handle<SourceCache> m_sourceCache;
    eng::Handle<CGOCache> m_cgoCache;
    eng::Handle<RenderingTypeCache> m_renderingTypeCache;
    eng::Handle<ShaderSourceCache> m_shaderSourceCache;
    eng::Handle<AudioDataCache> m_audioDataCache;
    eng::Handle<AudioStreamFactoryCache> m_audioStreamFactoryCache;
    std::vector<ResourceCachePtr> m_caches;
    eng::Handle<QuadCache> m_quadCache;
};
typedef eng::Handle<ResourceLoader> ResourceLoaderPtr;

} // namespace GameClient

#endif
