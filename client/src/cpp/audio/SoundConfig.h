// How a non-positional sound plays: its decoded data or stream, gain, music or effect, looping.
// Made by createSoundConfig (audio/AudioFactory.h); the setters answer the config itself so that
// calls chain.
#ifndef GAMECLIENT_AUDIO_SOUNDCONFIG_H
#define GAMECLIENT_AUDIO_SOUNDCONFIG_H

#include <eng/Handle>

namespace GameClient {

class AudioData;

class SoundConfig : public virtual EngObject {
public:
    // The static data of the sound; empty for a streamed one.
    virtual eng::Handle<AudioData> getAudioData() const = 0;
    // The sound follows the manager's music gain instead of its sound gain.
    virtual eng::Handle<SoundConfig> setMusic(bool music) = 0;
    // The sound's own gain.
    virtual eng::Handle<SoundConfig> setGain(float gain) = 0;
    virtual eng::Handle<SoundConfig> setLooping(bool looping) = 0;
    // Where a looping stream starts again after its end, in seconds.
    virtual eng::Handle<SoundConfig> setLoopStart(float seconds) = 0;
};
typedef eng::Handle<SoundConfig> SoundConfigPtr;

} // namespace GameClient

#endif
