// An OpenAL Soft context on its null driver for the tests of the pools and the stream player, with
// the per-user folder in a temporary directory, and the small fakes those tests share.
#ifndef THQ_TESTS_CLIENT_AUDIO_OPENALFIXTURE_H
#define THQ_TESTS_CLIENT_AUDIO_OPENALFIXTURE_H

#include "audio/AudioData.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "audio/al/Source.h"
#include "audio/al/Stoppable.h"

#include "support/TempDir.h"

#include <eng/Buffer>

#include <AL/al.h>
#include <AL/alc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace audiotest {

class OpenALTest : public ::testing::Test {
protected:
    // The driver must be chosen before SetUp first opens a device, since OpenAL Soft reads this
    // variable when it initialises.
    OpenALTest() : userData("LOCALAPPDATA", dir.path()), device(nullptr), context(nullptr) {
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    }

    void SetUp() override {
        device = alcOpenDevice(nullptr);
        ASSERT_NE(nullptr, device);
        context = alcCreateContext(device, nullptr);
        ASSERT_NE(nullptr, context);
        alcMakeContextCurrent(context);
    }

    // Runs even when an assertion in SetUp failed, hence the null checks. The context is released,
    // then destroyed, before its device closes.
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }

    // EXPECT is used because ASSERT cannot return from a non-void function. An error left unread
    // by earlier calls also fails here.
    std::vector<unsigned> genBuffers(int n) {
        std::vector<unsigned> names(n);
        alGenBuffers(n, names.data());
        EXPECT_EQ(AL_NO_ERROR, alGetError());
        return names;
    }
    std::vector<unsigned> genSources(int n) {
        std::vector<unsigned> names(n);
        alGenSources(n, names.data());
        EXPECT_EQ(AL_NO_ERROR, alGetError());
        return names;
    }
    // A failed query returns 0 and leaves its error pending for the next alGetError.
    static int sourceInt(unsigned source, ALenum what) {
        ALint value = 0;
        alGetSourcei(source, what, &value);
        return value;
    }

    // Declared before userData, which takes its path during construction and is destroyed first.
    testsupport::TempDir dir;
    testsupport::ScopedEnv userData;
    ALCdevice* device;
    ALCcontext* context;
};

// Silent mono PCM that counts how often it is read for an upload.
class CountingData : public GameClient::AudioData {
public:
    // The default 4410 bytes are 2205 samples of 2 bytes, or 0.05 s at 44100 Hz.
    explicit CountingData(int bytes = 4410) : pcm(new eng::Buffer<unsigned char>(bytes)), reads(0) {
        std::fill(pcm->begin(), pcm->end(), 0);
    }
    std::string getName() const override { return "counting"; }
    void release() override {}
    using EngObject::release;
    // Hands out the same buffer each time; getDuration reads pcm directly, so it leaves the count
    // alone.
    eng::Handle<eng::Buffer<unsigned char> > getData() const override {
        ++reads;
        return pcm;
    }
    float getDuration() const override { return float(pcm->size()) / 2 / 44100; }
    int getSampleRate() const override { return 44100; }
    int getFormat() const override { return AL_FORMAT_MONO16; }

    eng::Handle<eng::Buffer<unsigned char> > pcm;
    mutable int reads;
};

class FixedFactory : public GameClient::AudioStreamFactory {
public:
    FixedFactory(int rate, int channels) : rate(rate), channels(channels) {}
    int getSampleRate() const override { return rate; }
    int getChannels() const override { return channels; }
    float getDuration() const override { return 1.0f; }
    // Yields a null handle, so this factory suits only tests that never use the stream.
    eng::Handle<GameClient::AudioStream> create(bool, float) override { return eng::Handle<GameClient::AudioStream>(); }

    int rate;
    int channels;
};

// A user of a buffer that only says where it is.
class User : public GameClient::OpenAL::Stoppable {
public:
    // Leaves the caller's handles untouched.
    void stop(Stoppable*, GameClient::OpenAL::SourcePtr&, eng::Handle<GameClient::OpenAL::AudioStreamPlayer>&,
              eng::Handle<GameClient::OpenAL::AudioBuffer>&) override {}
    glm::vec3 getPosition() override { return glm::vec3(0.0f); }
};

} // namespace audiotest

#endif
