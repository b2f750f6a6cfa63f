// A sound that is not placed in the world (music, ambience, interface sounds, voice-overs): it plays
// at the listener, from audio decoded whole or streamed. A SoundConfig says how it sounds; the audio
// manager's load turns one into a Sound, which the caller then plays, stops and re-gains.
#ifndef GAMECLIENT_AUDIO_SOUND_H
#define GAMECLIENT_AUDIO_SOUND_H

#include <eng/Handle>

namespace GameClient {

class AudioData;

class SoundConfig : public virtual EngObject {
public:
    // The sound's decoded data; empty for a streamed sound.
    virtual eng::Handle<AudioData> getAudioData() = 0;
    // The setters answer the config itself, so that calls can be chained.
    // Music follows the manager's music gain instead of its sound gain.
    virtual eng::Handle<SoundConfig> setMusic(bool music) = 0;
    virtual eng::Handle<SoundConfig> setGain(float gain) = 0;
    virtual eng::Handle<SoundConfig> setLooping(bool looping) = 0;
    // Seconds into the sound where a looping stream starts again after its end.
    virtual eng::Handle<SoundConfig> setLoopStart(float seconds) = 0;
};
typedef eng::Handle<SoundConfig> SoundConfigPtr;

class Sound : public virtual EngObject {
public:
    // The sound's own gain: what setGain stored, else the config's. It leaves out the music or
    // sound gain and the duck factor that the output also applies, so fades can start from it.
    virtual float getGain() = 0;
    // Asks for a source; the sound plays from the next audio update. Nothing while it plays already
    // or when there is no output device.
    virtual void play() = 0;
    // Where the next start begins, in seconds, at most the duration. Streams always start at 0.
    virtual void setPlayhead(float seconds) = 0;
    virtual void setGain(float gain) = 0;
    virtual void stop() = 0;
    // True from play until the sound has ended or was stopped.
    virtual bool isPlaying() = 0;
    // Whether the manager's duck lowers this sound; it applies from the next gain update.
    virtual void setDuckable(bool duckable) = 0;
    virtual float getDuration() = 0;
    virtual eng::Handle<SoundConfig> getConfig() = 0;
};
typedef eng::Handle<Sound> SoundPtr;

} // namespace GameClient

#endif
