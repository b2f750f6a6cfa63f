// The caches of the client's sounds: decoded whole (AudioDataCache) or opened as a stream each
// time they play (AudioStreamFactoryCache); either serves the Foley, Sound and Music locations.
// The audio manager makes the resource from the located source; a sound it cannot read counts as
// missing. The audio-data cache gives a sound's buffer back whenever it drops the sound.
#ifndef GAMECLIENT_RESOURCE_AUDIOCACHE_H
#define GAMECLIENT_RESOURCE_AUDIOCACHE_H

#include "resource/ResourceCache.h"

#include <eng/Handle>

namespace GameClient {

class AudioManager;

class AudioDataCache : public ResourceCache {
public:
    explicit AudioDataCache(const eng::Handle<AudioManager>& audioManager);
    ~AudioDataCache() override;

    // Release the buffer of every dropped sound, exactly once, then forget it as the base does.
    void clear() override;
    void remove(const ResourceRequest& request) override;
    // The manager's decoded data; empty, with a warning, when the sound cannot be read.
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;

private:
    eng::Handle<AudioManager> m_audioManager;
};

class AudioStreamFactoryCache : public ResourceCache {
public:
    explicit AudioStreamFactoryCache(const eng::Handle<AudioManager>& audioManager);
    ~AudioStreamFactoryCache() override;

    // The manager's stream factory; empty, with a warning, when the sound cannot be read.
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;

private:
    eng::Handle<AudioManager> m_audioManager;
};

} // namespace GameClient

#endif
