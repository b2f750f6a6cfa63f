// The one place that decides which audio manager the client gets and that reads the audio
// settings; the factories of sound and foley configs; the output devices for the options page.
#ifndef GAMECLIENT_AUDIO_AUDIOFACTORY_H
#define GAMECLIENT_AUDIO_AUDIOFACTORY_H

#include <eng/Exception>
#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

class AudioData;
class AudioManager;
class AudioMetaDB;
class AudioStreamFactory;
class Configuration;
class FoleyConfig;
class SoundConfig;

// The audio manager's failure to open or set up OpenAL.
class AudioException : public eng::Exception {
public:
    AudioException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override { return "AudioException"; }
};

// The audio settings, read from the configuration at every call (nothing is cached), so options
// saved while running are seen by the next read.
class AudioConfig : public virtual EngObject {
public:
    virtual std::string getDevice() = 0;  // "audio.device"
    virtual float getGain() = 0;          // "audio.gain", 1.0
    virtual float getMusicGain() = 0;     // "audio.music.gain", 1.0
    virtual float getSoundGain() = 0;     // "audio.sound.gain", 1.0
    virtual int getMaxChannels() = 0;     // "audio.maxchannels", 32
    virtual bool isDisabled() = 0;        // "audio.disable" not 0
    virtual eng::Handle<AudioMetaDB> getAudioMetaDB() = 0;
};
typedef eng::Handle<AudioConfig> AudioConfigPtr;

// The settings over a configuration and meta data, as createAudioManager makes them.
eng::Handle<AudioConfig> createAudioConfig(const eng::Handle<AudioMetaDB>& metaDB,
                                           const eng::Handle<Configuration>& configuration);

// The silent manager when "audio.disable" is set, else the OpenAL one; the OpenAL manager's
// constructor opens the output device. Called once by the game window.
eng::Handle<AudioManager> createAudioManager(const eng::Handle<AudioMetaDB>& metaDB,
                                             const eng::Handle<Configuration>& configuration);

// Configs of sounds played from decoded data or streamed: gain 1, neither music nor looping,
// loop start 0.
eng::Handle<SoundConfig> createSoundConfig(const eng::Handle<AudioData>& data);
eng::Handle<SoundConfig> createSoundConfig(const eng::Handle<AudioStreamFactory>& factory);

// Configs of foley played from decoded data or streamed: gain 1, rolloff 1, reference and
// maximum distance -1 (unset), priority 0, not looping.
eng::Handle<FoleyConfig> createFoleyConfig(const eng::Handle<AudioData>& data);
eng::Handle<FoleyConfig> createFoleyConfig(const eng::Handle<AudioStreamFactory>& factory);

// The names of the output devices OpenAL offers, in its order; empty when it names none. Needs no
// audio manager.
std::vector<std::string> getAudioDeviceNames();
// The names of an OpenAL device list: zero-terminated names ended by an empty one; none for null.
std::vector<std::string> splitAudioDeviceList(const char* list);

} // namespace GameClient

#endif
