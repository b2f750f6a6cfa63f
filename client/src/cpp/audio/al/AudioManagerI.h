// The audio manager on OpenAL: prepares OpenAL's environment, opens the output device, creates
// the context, generates every source and buffer name once and shares them out to the source
// pool, the buffer pool and four voice channels; owns the listener.
//
// Open while it holds a device and context; Closed after a failed initialisation or shutdown,
// when every OpenAL step is skipped and sounds and foley stay silent. restart opens the chosen
// device again, without falling back to the default one.
//
// Sounds, foley and channels keep a plain pointer to the manager that made them and read the
// device state, the gains and the pools through the accessors below. It constructs
// SoundI(manager, name, SoundConfigI), FoleyI(manager, name, FoleyConfigI) and
// ChannelI(manager, source, bufferA, bufferB); a restart hands the same four channels the new
// device's names through ChannelI::rebind(source, bufferA, bufferB), since the voice chat holds
// them.
//
// Main thread only; the pool's timer thread makes OpenAL calls at the same time, which alMutex
// keeps apart.
#ifndef GAMECLIENT_AUDIO_AL_AUDIOMANAGERI_H
#define GAMECLIENT_AUDIO_AL_AUDIOMANAGERI_H

#include "audio/AudioManager.h"
#include "audio/al/BufferPool.h"
#include "audio/al/SourcePool.h"

#include <AL/alc.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>


namespace GameClient {

class AudioConfig;

namespace OpenAL {

class ChannelI;

// Points OpenAL at its configuration "alsoft.rc", log level 2 and log file "clientaudio.log" in the
// per-user data folder: environment variables OpenAL reads when it first starts, each set only
// when the user has not set it. The log is this process's own: while another copy of the game
// writes "clientaudio.log", it is "clientaudio-another-copy.log" (see eng::holdOwnLogFile).
// Call it before the first ALC call.
void prepareOpenALEnvironment();

class AudioManagerI : public AudioManager {
public:
    // Reads the gains and initialises OpenAL, falling back to the default device when the
    // configured one does not open. A failure leaves the manager Closed with a Warn line.
    explicit AudioManagerI(const eng::Handle<AudioConfig>& config);
    ~AudioManagerI() override;

    eng::Handle<AudioMetaDB> getAudioMetaDB() override;
    void restart() override;
    void shutdown() override;
    void releaseBuffers() override;
    eng::Handle<AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>& source) override;
    eng::Handle<AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>& source) override;
    eng::Handle<Sound> load(const eng::Handle<SoundConfig>& config) override;
    eng::Handle<Foley> load(const eng::Handle<FoleyConfig>& config) override;
    std::vector<eng::Handle<Channel> > getChannels() override;
    void setGain(float gain) override;
    void setSoundGain(float gain) override;
    void setMusicGain(float gain) override;
    void setMute(bool mute) override;
    void setListenerPosition(const glm::vec3& position) override;
    void setListenerOrientation(const glm::vec3& at, const glm::vec3& up) override;
    void setListenerVelocity(const glm::vec3& velocity) override;
    void update(float frameTime) override;
    void duck() override;
    void unduck() override;

    // For sounds, foley, channels and tests.
    bool hasDevice() const { return device != nullptr; }
    float getGain() const { return gain; }
    float getSoundGain() const { return soundGain; }
    float getMusicGain() const { return musicGain; }
    bool isMuted() const { return mute; }
    const glm::vec3& getListenerPosition() const { return listenerPosition; }
    const SourcePoolPtr& getSourcePool() const { return sourcePool; }
    const eng::Handle<BufferPool>& getBufferPool() const { return bufferPool; }
    size_t getSourceCount() const { return sourceNames.size(); }
    size_t getBufferCount() const { return bufferNames.size(); }

private:
    void initialise(bool allowDefaultDevice);
    std::string nextName();

    eng::Handle<AudioConfig> config;
    ALCdevice* device;
    ALCcontext* context;
    std::vector<unsigned> sourceNames;
    SourcePoolPtr sourcePool;
    std::vector<unsigned> bufferNames;
    eng::Handle<BufferPool> bufferPool;
    std::vector<eng::Handle<ChannelI> > channels;
    unsigned nameCounter;
    float gain;
    bool mute;
    float soundGain;
    float musicGain;
    glm::vec3 listenerPosition;
    eng::Handle<AudioMetaDB> metaDB;
};

} // namespace OpenAL
} // namespace GameClient

#endif
