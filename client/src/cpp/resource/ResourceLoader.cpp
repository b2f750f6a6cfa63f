/*
 * Builds the client's caches once and applies snapshot, restore and clear to them as a group. Each
 * cache is held twice, by a typed handle for direct access and in a base-class list that the group
 * calls walk and buckets index by slot.
 */
#include "resource/ResourceLoader.h"

#include "audio/AudioManager.h"
#include "resource/AudioCache.h"
#include "resource/CGOCache.h"
#include "resource/DefinitionReader.h"
#include "resource/QuadCache.h"
#include "resource/RenderingTypeCache.h"
#include "resource/ShaderSourceCache.h"
#include "resource/SourceCache.h"
#include "resource/TextureCache.h"
#include "ui/FontLibrary.h"

namespace GameClient {

ResourceLoader::ResourceLoader(const eng::Handle<AudioManager>& audioManager, const eng::Handle<FontLibrary>& fontLibrary,
                               const eng::Handle<DefinitionReader>& definitions)
    : m_fontLibrary(fontLibrary), m_definitions(definitions) {
    // The push order must match CacheSlot, because getCache indexes the list unchecked:
    // SHADER_SOURCE_CACHE is 6, so it needs the seventh push. A cache inserted midway without its
    // enum entry would send later slots' requests to the wrong cache.
    m_textureCache = new TextureCache();
    m_caches.push_back(m_textureCache);
    m_sourceCache = new SourceCache();
    m_caches.push_back(m_sourceCache);
    m_cgoCache = new CGOCache(definitions);
    m_caches.push_back(m_cgoCache);
    m_renderingTypeCache = new RenderingTypeCache();
    m_caches.push_back(m_renderingTypeCache);
    m_audioDataCache = new AudioDataCache(audioManager);
    m_caches.push_back(m_audioDataCache);
    m_audioStreamFactoryCache = new AudioStreamFactoryCache(audioManager);
    m_caches.push_back(m_audioStreamFactoryCache);
    m_shaderSourceCache = new ShaderSourceCache();
    m_caches.push_back(m_shaderSourceCache);
    m_quadCache = new QuadCache();
}

ResourceLoader::~ResourceLoader() {}

void ResourceLoader::snapshot() {
    for (const ResourceCachePtr& cache : m_caches) cache->snapshot();
    m_quadCache->snapshot();
}

// This drops only the caches' own handles; a resource that a bucket still holds lives on until
// that bucket releases it.
void ResourceLoader::restoreToSnapshot() {
    for (const ResourceCachePtr& cache : m_caches) cache->restoreToSnapshot();
    m_quadCache->restoreToSnapshot();
}

void ResourceLoader::clearAll() {
    for (const ResourceCachePtr& cache : m_caches) cache->clear();
    // The reader is optional, so a loader built without one still clears its caches.
    if (m_definitions) m_definitions->setShuttingDown();
}

} // namespace GameClient
