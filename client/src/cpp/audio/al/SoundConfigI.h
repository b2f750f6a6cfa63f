// The OpenAL sound config: decoded data or a stream factory (exactly one of them), gain, music
// flag, looping and loop start.
#ifndef GAMECLIENT_AUDIO_AL_SOUNDCONFIGI_H
#define GAMECLIENT_AUDIO_AL_SOUNDCONFIGI_H

#include "audio/AudioData.h"
#include "audio/AudioStreamFactory.h"
#include "audio/SoundConfig.h"

namespace GameClient {
namespace OpenAL {

// The constructor used fixes the kind of playback, since no setter changes the data, the factory
// or the streamed flag. SoundI copies the gain when it is constructed, so a later setGain here
// does not reach it, whereas it reads the music flag at each gain calculation.
class SoundConfigI : public SoundConfig {
public:
    explicit SoundConfigI(const eng::Handle<AudioData>& data);
    explicit SoundConfigI(const eng::Handle<AudioStreamFactory>& factory);

    eng::Handle<AudioData> getAudioData() const override { return audioData; }
    eng::Handle<SoundConfig> setMusic(bool music) override;
    eng::Handle<SoundConfig> setGain(float gain) override;
    eng::Handle<SoundConfig> setLooping(bool looping) override;
    eng::Handle<SoundConfig> setLoopStart(float seconds) override;

    const eng::Handle<AudioStreamFactory>& getStreamFactory() const { return streamFactory; }
    float getGain() const { return gain; }
    bool isMusic() const { return music; }
    bool isLooping() const { return looping; }
    float getLoopStart() const { return loopStart; }
    bool isStreamed() const { return streamed; }

private:
    float gain;
    eng::Handle<AudioStreamFactory> streamFactory;
    // Left empty by the factory constructor; SoundI tests this handle, not the streamed flag, to
    // choose between static and streamed playback.
    eng::Handle<AudioData> audioData;
    bool looping;
    bool music;
    float loopStart;
    bool streamed;
};

} // namespace OpenAL
} // namespace GameClient

#endif
