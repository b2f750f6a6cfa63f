// A non-positional sound (music, ambience, interface sounds, voice-overs), played at the listener.
// Made by the audio manager's load from a SoundConfig. play only registers the sound; the source
// pool gives it a source at its next update and drops it when it has finished. Main thread only.
#ifndef GAMECLIENT_AUDIO_SOUND_H
#define GAMECLIENT_AUDIO_SOUND_H

#include <eng/Handle>

namespace GameClient {

class SoundConfig;

class Sound : public virtual EngObject {
public:
    // The sound's own gain: what setGain stored, else the config's. Music and duck factors that
    // the source also carries are not part of it.
    virtual float getGain() = 0;
    virtual void play() = 0;
    // Where the next start begins, clamped to the duration.
    virtual void setPlayhead(float seconds) = 0;
    virtual void setGain(float gain) = 0;
    virtual void stop() = 0;
    // From play until the sound has finished or was stopped.
    virtual bool isPlaying() = 0;
    // Whether the manager's duck lowers this sound (true by default).
    virtual void setDuckable(bool duckable) = 0;
    virtual float getDuration() = 0;
    virtual eng::Handle<SoundConfig> getConfig() = 0;
};
typedef eng::Handle<Sound> SoundPtr;

} // namespace GameClient

#endif
