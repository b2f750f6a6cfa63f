// The one interface through which the client reaches sound: the resource caches load audio data
// and stream factories through it, FX, HUD and menu code create sounds and foley (positional
// sounds), the camera moves the listener, the options page sets gains, mute and the output
// device, the voice chat takes its playback channels from it, and the game window drives it once
// a frame and shuts it down at exit.
//
// Implementations: the OpenAL manager and the silent one used when audio is disabled; a factory
// chooses between them. Main thread only, except where an implementation says otherwise.
#ifndef GAMECLIENT_AUDIO_AUDIOMANAGER_H
#define GAMECLIENT_AUDIO_AUDIOMANAGER_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <vector>

namespace eng {
class ResourceSource;
}

namespace GameClient {

class AudioData;
class AudioMetaDB;
class AudioStreamFactory;
class Channel;
class Foley;
class FoleyConfig;
class Sound;
class SoundConfig;

class AudioManager : public virtual EngObject {
public:
    virtual eng::Handle<AudioMetaDB> getAudioMetaDB() = 0;
    // Closes the output and opens it again (another output device was chosen).
    virtual void restart() = 0;
    // Stops every sound and closes the output; the window calls it when it closes.
    virtual void shutdown() = 0;
    // Frees the loaded sound buffers; the level calls it when it is unloaded.
    virtual void releaseBuffers() = 0;

    // Both may give an empty handle (no meta data for the source).
    virtual eng::Handle<AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>& source) = 0;
    virtual eng::Handle<AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>& source) = 0;
    // May give an empty handle (the sound could not be made).
    virtual eng::Handle<Sound> load(const eng::Handle<SoundConfig>& config) = 0;
    virtual eng::Handle<Foley> load(const eng::Handle<FoleyConfig>& config) = 0;
    // The voice channels, one per peer that can be heard at a time.
    virtual std::vector<eng::Handle<Channel> > getChannels() = 0;

    virtual void setGain(float gain) = 0;
    virtual void setSoundGain(float gain) = 0;
    virtual void setMusicGain(float gain) = 0;
    virtual void setMute(bool mute) = 0;
    virtual void setListenerPosition(const glm::vec3& position) = 0;
    virtual void setListenerOrientation(const glm::vec3& at, const glm::vec3& up) = 0;
    virtual void setListenerVelocity(const glm::vec3& velocity) = 0;

    // Once a frame, with the seconds since the last frame.
    virtual void update(float frameTime) = 0;
    // Lowers the other sounds while something must be heard over them, and brings them back.
    virtual void duck() = 0;
    virtual void unduck() = 0;
};
typedef eng::Handle<AudioManager> AudioManagerPtr;

} // namespace GameClient

#endif
