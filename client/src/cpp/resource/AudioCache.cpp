/*
 * Loads sounds through the audio manager, as decoded data in one cache and as stream factories in
 * the other. In both, a read error becomes an empty resource with a warning, while other
 * exceptions reach the caller. Only the data cache overrides clear and remove, because its entries
 * own buffers to hand back: it takes them out of the base's maps under the lock and releases them
 * after unlocking.
 */
#include "resource/AudioCache.h"

#include "audio/AudioData.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"

#include <eng/Exception>
#include <eng/Logger>

#include <vector>

namespace GameClient {

namespace {

eng::Logger audioCacheLogger("com.corvane.client.resource.AudioCache", __FILE__);

// Every cached resource is audio data; anything else is a fault of the cache's own and fails as
// an empty handle does.
void releaseData(const eng::Handle<EngObject>& resource) {
    eng::Handle<AudioData> data = eng::dynamicHandleCast<AudioData>(resource);
    data->release();
}

} // namespace

AudioDataCache::AudioDataCache(const eng::Handle<AudioManager>& audioManager) : m_audioManager(audioManager) {}

AudioDataCache::~AudioDataCache() {}

void AudioDataCache::clear() {
    std::vector<Resource> dropped;
    {
        // Both maps are emptied under one lock, so no other thread taking it sees one cleared
        // without the other.
        Lock lock(*this);
        for (std::map<ResourceRequest, Resource>::const_iterator it = loaded.begin(); it != loaded.end(); ++it)
            dropped.push_back(it->second);
        loaded.clear();
        sources.clear();
    }
    // Given back without the cache's lock: the manager takes locks of its own.
    for (const Resource& resource : dropped) releaseData(resource);
}

void AudioDataCache::remove(const ResourceRequest& request) {
    Resource dropped;
    {
        Lock lock(*this);
        std::map<ResourceRequest, Resource>::iterator it = loaded.find(request);
        if (it != loaded.end()) {
            // This handle keeps the data alive past the erase, until it is released below.
            dropped = it->second;
            loaded.erase(it);
        }
        sources.erase(request);
    }
    // Empty when the request was not loaded, so removing the same sound twice releases it once.
    if (dropped) releaseData(dropped);
}

ResourceCache::Resource AudioDataCache::load(const ResourceRequest& request, const Source& source,
                                             ResourceLoaderBucket*) {
    try {
        return Resource(m_audioManager->loadAudioData(source));
    } catch (const eng::ReadException& e) {
        ENG_LOG_WARN(audioCacheLogger, "%s: error reading\n%s", request, e);
        return Resource();
    }
}

AudioStreamFactoryCache::AudioStreamFactoryCache(const eng::Handle<AudioManager>& audioManager)
    : m_audioManager(audioManager) {}

AudioStreamFactoryCache::~AudioStreamFactoryCache() {}

ResourceCache::Resource AudioStreamFactoryCache::load(const ResourceRequest& request, const Source& source,
                                                      ResourceLoaderBucket*) {
    try {
        return Resource(m_audioManager->createAudioStreamFactory(source));
    } catch (const eng::ReadException& e) {
        ENG_LOG_WARN(audioCacheLogger, "%s: error reading\n%s", request, e);
        return Resource();
    }
}

} // namespace GameClient
