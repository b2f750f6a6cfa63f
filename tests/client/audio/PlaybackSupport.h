// What the tests of sounds, foley and voice channels share: an OpenAL manager on a driver chosen by
// the test's own "alsoft.rc" (null, or the wave writer whose file tells what was heard), tones made
// in memory as decoded data or as a stream, and the settings the manager reads.
//
// OpenAL Soft reads its configuration once per process; ctest runs every test in a process of its
// own, so each test may choose its driver.
#ifndef THQ_TESTS_CLIENT_AUDIO_PLAYBACKSUPPORT_H
#define THQ_TESTS_CLIENT_AUDIO_PLAYBACKSUPPORT_H

#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "audio/AudioUtil.h"
#include "audio/al/AudioManagerI.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/Stoppable.h"

#include "support/TempDir.h"

#include <eng/Buffer>
#include <eng/Handle>
#include <eng/Logger>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace playbacktest {

using GameClient::OpenAL::AudioManagerI;

// Interleaved 16-bit PCM of a sine tone, the same on every channel, from frame `firstFrame` on.
inline std::vector<int16_t> tonePcm(int rate, int channels, float seconds, float frequency, float amplitude = 0.5f,
                                    std::size_t firstFrame = 0) {
    std::size_t frames = static_cast<std::size_t>(rate * seconds);
    std::vector<int16_t> pcm(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(firstFrame + i) / rate;
        int16_t v = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * t)));
        for (int c = 0; c < channels; ++c) pcm[i * channels + c] = v;
    }
    return pcm;
}

// Decoded data of a tone, as the audio-data cache would hold it.
class ToneData : public GameClient::AudioData {
public:
    ToneData(float seconds, float frequency = 440.0f, int rate = 44100, int channels = 1)
        : m_rate(rate), m_channels(channels) {
        std::vector<int16_t> pcm = tonePcm(rate, channels, seconds, frequency);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
        m_pcm = new eng::Buffer<unsigned char>(bytes, bytes + pcm.size() * 2);
    }
    std::string getName() const override { return "tone"; }
    void release() override {}
    using EngObject::release;
    eng::Handle<eng::Buffer<unsigned char> > getData() const override { return m_pcm; }
    float getDuration() const override { return float(m_pcm->size()) / (2 * m_channels) / m_rate; }
    int getSampleRate() const override { return m_rate; }
    int getFormat() const override { return m_channels < 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

private:
    int m_rate;
    int m_channels;
    eng::Handle<eng::Buffer<unsigned char> > m_pcm;
};

// A mono tone decoded block by block, uploaded as the Ogg streams upload (under alMutex).
class ToneStream : public GameClient::AudioStream {
public:
    ToneStream(int rate, float seconds, float frequency, bool looping)
        : m_rate(rate), m_frames(static_cast<std::size_t>(rate * seconds)), m_frequency(frequency),
          m_looping(looping), m_next(0) {}
    bool fillBuffer(unsigned char* block, int size, unsigned bufferName) override {
        std::size_t wanted = static_cast<std::size_t>(size) / 2, made = 0;
        int16_t* out = reinterpret_cast<int16_t*>(block);
        while (made < wanted) {
            if (m_next == m_frames) {
                if (!m_looping) break;
                m_next = 0;
            }
            std::size_t n = std::min(wanted - made, m_frames - m_next);
            std::vector<int16_t> pcm = tonePcm(m_rate, 1, float(n) / m_rate, m_frequency, 0.5f, m_next);
            n = std::min(n, pcm.size());
            std::copy(pcm.begin(), pcm.begin() + n, out + made);
            made += n;
            m_next += n;
        }
        if (made == 0) return false;
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        alBufferData(bufferName, AL_FORMAT_MONO16, block, static_cast<ALsizei>(made * 2), m_rate);
        return alGetError() == AL_NO_ERROR;
    }
    void rewind() override { m_next = 0; }
    int skip(float seconds) override {
        std::size_t n = std::min(m_frames - m_next, static_cast<std::size_t>(seconds * m_rate));
        m_next += n;
        return n ? static_cast<int>(n) : -1;
    }

private:
    int m_rate;
    std::size_t m_frames;
    float m_frequency;
    bool m_looping;
    std::size_t m_next;
};

class ToneStreamFactory : public GameClient::AudioStreamFactory {
public:
    ToneStreamFactory(float seconds, float frequency = 440.0f, int rate = 44100)
        : m_seconds(seconds), m_frequency(frequency), m_rate(rate) {}
    int getSampleRate() const override { return m_rate; }
    int getChannels() const override { return 1; }
    float getDuration() const override { return m_seconds; }
    eng::Handle<GameClient::AudioStream> create(bool looping, float) override {
        return new ToneStream(m_rate, m_seconds, m_frequency, looping);
    }

private:
    float m_seconds;
    float m_frequency;
    int m_rate;
};

class TestAudioConfig : public GameClient::AudioConfig {
public:
    std::string getDevice() override { return device; }
    float getGain() override { return gain; }
    float getMusicGain() override { return musicGain; }
    float getSoundGain() override { return soundGain; }
    int getMaxChannels() override { return 32; }
    bool isDisabled() override { return false; }
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { return metaDB; }

    std::string device;
    float gain = 1.0f;
    float musicGain = 1.0f;
    float soundGain = 1.0f;
    eng::Handle<GameClient::AudioMetaDB> metaDB = new GameClient::AudioMetaDB();
};

// A buffer user that only holds a place, to use up the buffer pool's names.
class PlaceHolder : public GameClient::OpenAL::Stoppable {
public:
    void stop(Stoppable*, eng::Handle<GameClient::OpenAL::Source>&, eng::Handle<GameClient::OpenAL::AudioStreamPlayer>&,
              eng::Handle<GameClient::OpenAL::AudioBuffer>&) override {}
    glm::vec3 getPosition() override { return glm::vec3(1000.0f); }
};

inline void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

// Polls `done` every 10 ms for up to `seconds`; whether it came true.
inline bool waitFor(const std::function<bool()>& done, double seconds = 30.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The manager over the driver a test asks for, in a per-user folder of the test's own.
class PlaybackFixture : public ::testing::Test {
protected:
    PlaybackFixture()
        : m_localAppData("LOCALAPPDATA", m_home.path()), m_conf("ALSOFT_CONF"), m_drivers("ALSOFT_DRIVERS"),
          m_logLevel("ALSOFT_LOGLEVEL"), m_logFile("ALSOFT_LOGFILE"), m_config(new TestAudioConfig()) {}

    ~PlaybackFixture() override {
        if (manager) manager->shutdown();
    }

    std::string userFolder() const { return m_home.path() + "/Brindlemoor/Thornquill"; }

    // Opens the manager on OpenAL's null driver.
    void openNull() { open("drivers=null\n"); }

    // Opens the manager on the wave writer; what it plays goes to wavePath().
    void openWave() {
        open("drivers=wave\nchannels=stereo\nfrequency=44100\nhrtf=false\n[wave]\nfile=" + wavePath() + "\n");
    }
    std::string wavePath() const { return m_home.path() + "/heard.wav"; }

    void open(const std::string& alsoftRc) {
        // A second test in one process (a whole-program run, --gtest_repeat) would get the first
        // one's driver, wave file and log: say so rather than fail on a device that is not there.
        static std::string configuredFolder;
        if (configuredFolder.empty()) configuredFolder = userFolder();
        EXPECT_EQ(configuredFolder, userFolder())
            << "OpenAL Soft read its configuration for an earlier test of this process: run each audio test "
               "in a process of its own, as ctest does (--gtest_filter with one test)";
        makeFolders(userFolder());
        std::ofstream(userFolder() + "/alsoft.rc") << alsoftRc;
        manager = new AudioManagerI(m_config);
        ASSERT_TRUE(manager->hasDevice());
    }

    TestAudioConfig& config() { return *m_config; }

    // Holds the mixer still, so source offsets stay where they were set.
    void pauseOutput() {
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
        auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
        ASSERT_NE(nullptr, pause);
        pause(device);
    }
    void resumeOutput() {
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
        auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
        ASSERT_NE(nullptr, resume);
        resume(device);
    }

    static int sourceInt(unsigned source, ALenum what) {
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        ALint value = -1;
        alGetSourcei(source, what, &value);
        return value;
    }
    static int bufferInt(unsigned buffer, ALenum what) {
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    }

    eng::Handle<AudioManagerI> manager;

private:
    testsupport::TempDir m_home;
    testsupport::ScopedEnv m_localAppData;
    testsupport::ScopedEnv m_conf;
    testsupport::ScopedEnv m_drivers;
    testsupport::ScopedEnv m_logLevel;
    testsupport::ScopedEnv m_logFile;
    eng::Handle<TestAudioConfig> m_config;
};

} // namespace playbacktest

#endif
