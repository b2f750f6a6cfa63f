/*
 * Decides at start-up whether the client gets real or silent audio, and wraps the configuration
 * and meta data in the settings object that both managers are built from. With audio disabled, the
 * silent manager answers every load with an inert object, so callers run the same code without
 * touching OpenAL. The config factories return the OpenAL classes behind their interfaces, and the
 * OpenAL manager's load casts them back. Listing the output devices needs no manager, only the
 * OpenAL environment prepared first.
 */
#include "audio/AudioFactory.h"

#include "audio/AudioData.h"
#include "audio/AudioManager.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "audio/AudioUtil.h"
#include "audio/Channel.h"
#include "audio/Foley.h"
#include "audio/Sound.h"
#include "audio/al/AudioManagerI.h"
#include "audio/al/FoleyConfigI.h"
#include "audio/al/SoundConfigI.h"
#include "util/Configuration.h"

#include <AL/alc.h>

namespace GameClient {

namespace {

// Holds no values of its own: each getter asks the configuration again. The meta data handle is
// the exception, fixed at construction.
class AudioConfigI : public AudioConfig {
public:
    AudioConfigI(const eng::Handle<AudioMetaDB>& metaDB, const eng::Handle<Configuration>& configuration)
        : metaDB(metaDB), configuration(configuration) {
        // A missing configuration fails here, at creation, instead of at the first getter that
        // would use it. The meta data handle is passed on unchecked.
        if (!configuration) eng::throwNullHandleException(__LINE__);
    }

    std::string getDevice() override { return configuration->getAudioDevice(); }
    float getGain() override { return configuration->getFloat("audio.gain", 1.0f); }
    float getMusicGain() override { return configuration->getFloat("audio.music.gain", 1.0f); }
    float getSoundGain() override { return configuration->getFloat("audio.sound.gain", 1.0f); }
    int getMaxChannels() override {
        return configuration->getProperties()->getPropertyAsIntWithDefault("audio.maxchannels", 32);
    }
    // Every value but 0 disables audio, so 2 or -1 counts like 1; a missing entry gives 0 and
    // leaves audio on.
    bool isDisabled() override {
        return configuration->getProperties()->getPropertyAsIntWithDefault("audio.disable", 0) != 0;
    }
    eng::Handle<AudioMetaDB> getAudioMetaDB() override { return metaDB; }

private:
    eng::Handle<AudioMetaDB> metaDB;
    eng::Handle<Configuration> configuration;
};

// The silent stand-ins the disabled manager hands out: they decode nothing and never play.
class AudioStreamI : public AudioStream {
public:
    // False is the stream contract's answer for "nothing more to give", so a player ends at once
    // and neither the block nor the OpenAL buffer is touched.
    bool fillBuffer(unsigned char*, int, unsigned) override { return false; }
    void rewind() override {}
    int skip(float) override { return 0; }
};

// Rate and channel count are 0 here, so code that divides by them must not run on a silent
// factory's values.
class AudioStreamFactoryI : public AudioStreamFactory {
public:
    int getSampleRate() const override { return 0; }
    int getChannels() const override { return 0; }
    float getDuration() const override { return 0.0f; }
    eng::Handle<AudioStream> create(bool, float) override { return eng::Handle<AudioStream>(new AudioStreamI); }
};

// Stands for a sound without samples: the data handle is empty, not a buffer of size 0, and the
// format 0 is neither of the two OpenAL formats the interface names. Check the handle before
// reading through it.
class AudioDataI : public AudioData {
public:
    std::string getName() const override { return std::string(); }
    void release() override {}
    using AudioData::release;
    eng::Handle<eng::Buffer<unsigned char> > getData() const override {
        return eng::Handle<eng::Buffer<unsigned char> >();
    }
    float getDuration() const override { return 0.0f; }
    int getSampleRate() const override { return 0; }
    int getFormat() const override { return 0; }
};

// isPlaying stays false even right after play, so code that waits for a sound to end carries on
// immediately. getConfig gives an empty handle, whatever config the sound was loaded from.
class SoundI : public Sound {
public:
    float getGain() override { return 0.0f; }
    void play() override {}
    void setPlayhead(float) override {}
    void setGain(float) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    void setDuckable(bool) override {}
    float getDuration() override { return 0.0f; }
    eng::Handle<SoundConfig> getConfig() override { return eng::Handle<SoundConfig>(); }
};

class FoleyI : public Foley {
public:
    void play() override {}
    void setPlayhead(float) override {}
    void setPosition(const glm::vec3&) override {}
    void setVelocity(const glm::vec3&) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
};

// The manager when audio is disabled: nothing opens OpenAL.
class DummyAudioManagerI : public AudioManager {
public:
    // Reads the meta data through the config at once, so the config must not be null.
    explicit DummyAudioManagerI(const eng::Handle<AudioConfig>& config)
        : config(config), metaDB(config->getAudioMetaDB()) {}

    eng::Handle<AudioMetaDB> getAudioMetaDB() override { return metaDB; }
    void restart() override {}
    void shutdown() override {}
    void releaseBuffers() override {}
    // Gives a factory for any source without looking it up in the meta data, where the OpenAL
    // manager answers an empty handle for an unlisted one.
    eng::Handle<AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>&) override {
        return eng::Handle<AudioStreamFactory>(new AudioStreamFactoryI);
    }
    eng::Handle<AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>&) override {
        return eng::Handle<AudioData>(new AudioDataI);
    }
    // The config is ignored, so even an empty one yields a sound; the OpenAL manager throws for
    // that.
    eng::Handle<Sound> load(const eng::Handle<SoundConfig>&) override { return eng::Handle<Sound>(new SoundI); }
    eng::Handle<Foley> load(const eng::Handle<FoleyConfig>&) override { return eng::Handle<Foley>(new FoleyI); }
    // No voice channels exist in silent mode, so callers must cope with an empty list.
    std::vector<eng::Handle<Channel> > getChannels() override { return std::vector<eng::Handle<Channel> >(); }
    void setGain(float) override {}
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool) override {}
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float) override {}
    void duck() override {}
    void unduck() override {}

private:
    eng::Handle<AudioConfig> config;
    eng::Handle<AudioMetaDB> metaDB;
};

} // namespace

eng::Handle<AudioConfig> createAudioConfig(const eng::Handle<AudioMetaDB>& metaDB,
                                           const eng::Handle<Configuration>& configuration) {
    return eng::Handle<AudioConfig>(new AudioConfigI(metaDB, configuration));
}

eng::Handle<AudioManager> createAudioManager(const eng::Handle<AudioMetaDB>& metaDB,
                                             const eng::Handle<Configuration>& configuration) {
    // The disable setting is read once, here. Changing it later does not swap the manager, since
    // the choice is made by constructing one class or the other.
    const eng::Handle<AudioConfig> config = createAudioConfig(metaDB, configuration);
    if (config->isDisabled()) return eng::Handle<AudioManager>(new DummyAudioManagerI(config));
    return eng::Handle<AudioManager>(new OpenAL::AudioManagerI(config));
}

// The result must stay a SoundConfigI underneath: AudioManagerI::load casts to that class and
// throws when the cast gives nothing.
eng::Handle<SoundConfig> createSoundConfig(const eng::Handle<AudioData>& data) {
    return eng::Handle<SoundConfig>(new OpenAL::SoundConfigI(data));
}

eng::Handle<SoundConfig> createSoundConfig(const eng::Handle<AudioStreamFactory>& factory) {
    return eng::Handle<SoundConfig>(new OpenAL::SoundConfigI(factory));
}

// As with sounds, the manager's load accepts only the FoleyConfigI made here, because it corrects
// the distances through that class.
eng::Handle<FoleyConfig> createFoleyConfig(const eng::Handle<AudioData>& data) {
    return eng::Handle<FoleyConfig>(new OpenAL::FoleyConfigI(data));
}

eng::Handle<FoleyConfig> createFoleyConfig(const eng::Handle<AudioStreamFactory>& factory) {
    return eng::Handle<FoleyConfig>(new OpenAL::FoleyConfigI(factory));
}

std::vector<std::string> getAudioDeviceNames() {
    // Must precede the first OpenAL call, because OpenAL Soft reads its ALSOFT_ variables when it
    // starts up; set later, they would miss the log file and level.
    OpenAL::prepareOpenALEnvironment();
    // The extension's list covers all outputs; without it the older specifier still gives a list.
    // The null device asks about the library itself, so nothing has to be open.
    const char* list = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")
                           ? alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER)
                           : alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    return splitAudioDeviceList(list);
}

std::vector<std::string> splitAudioDeviceList(const char* list) {
    std::vector<std::string> names;
    if (!list) return names;
    // Zero-terminated names, one after another, ended by an empty one.
    while (*list) {
        // The string constructor stops at the name's zero, and the step of size + 1 passes it. For
        // "A\0BC\0\0" the pointer moves by 2 to "BC", then by 3 to the final zero, which ends the
        // loop with two names.
        const std::string name(list);
        names.push_back(name);
        list += name.size() + 1;
    }
    return names;
}

} // namespace GameClient
