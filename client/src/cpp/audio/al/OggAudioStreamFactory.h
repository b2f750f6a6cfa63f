// Makes the streams of one Ogg Vorbis resource; rate, channels and duration come from its entry in
// the audio meta data, so nothing is opened until a stream plays. Immutable: any thread.
#ifndef GAMECLIENT_AUDIO_AL_OGGAUDIOSTREAMFACTORY_H
#define GAMECLIENT_AUDIO_AL_OGGAUDIOSTREAMFACTORY_H

#include "audio/AudioStreamFactory.h"
#include "audio/AudioUtil.h"

#include <eng/ResourceSource>

namespace GameClient {
namespace OpenAL {

class OggAudioStreamFactory : public AudioStreamFactory {
public:
    OggAudioStreamFactory(const AudioMetaData& meta, const eng::Handle<eng::ResourceSource>& source);

    int getSampleRate() const override { return m_meta.sampleRate; }
    int getChannels() const override { return m_meta.channels; }
    float getDuration() const override { return m_meta.duration; }
    // The loop start is kept within the sound's duration.
    eng::Handle<AudioStream> create(bool looping, float loopStart) override;
    void print(std::ostream& os) const override;

private:
    AudioMetaData m_meta;
    eng::Handle<eng::ResourceSource> m_source;
};

} // namespace OpenAL
} // namespace GameClient

#endif
