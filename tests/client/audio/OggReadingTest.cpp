// The Ogg Vorbis reader over the sample sounds that the sound tool writes (content/sounds.txt): a
// 1 s mono tone of 440 Hz at 44.1 kHz, 0.3 s of stereo 660 Hz at 22.05 kHz whose right channel
// leads by a quarter cycle, a 1 s tone at 11025 Hz, and files damaged in their own ways.
#include "audio/al/OggAudioData.h"
#include "audio/al/OggAudioStream.h"
#include "audio/al/OggAudioStreamFactory.h"
#include "audio/al/OggInputStream.h"

#include <eng/Exception>
#include <eng/ResourceSource>

#include <AL/al.h>
#include <AL/alc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace oggreadingtest {

using GameClient::AudioMetaData;
using GameClient::OpenAL::OggAudioData;
using GameClient::OpenAL::OggAudioStream;
using GameClient::OpenAL::OggAudioStreamFactory;
using GameClient::OpenAL::OggInputStream;

eng::Handle<eng::ResourceSource> sample(const std::string& path) {
    return new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/" + path);
}

const char* const TONE = "sound/test.tone.ogg";
const char* const STEREO = "sound/test.stereo.ogg";
const char* const ODD_RATE = "sound/test.rate11025.ogg";

// The whole decoded PCM of a file, read in large budgets.
std::vector<unsigned char> decodeAll(const char* path) {
    OggInputStream decoder(sample(path));
    std::vector<unsigned char> all;
    std::vector<unsigned char> block(65536);
    for (int n; (n = decoder.read(static_cast<int>(block.size()), block.data())) != -1;)
        all.insert(all.end(), block.begin(), block.begin() + n);
    return all;
}

int16_t sampleAt(const std::vector<unsigned char>& pcm, size_t index) {
    int16_t v;
    std::memcpy(&v, &pcm[index * 2], 2);
    return v;
}

std::string readFailure(const char* path) {
    try {
        eng::Handle<OggAudioData> data(new OggAudioData(sample(path)));
    } catch (const eng::ReadException& e) {
        return e.message();
    }
    return "no failure";
}

TEST(OggAudioDataTest, DecodesWholeSoundsIntoTheirFormatAndDuration) {
    struct Case {
        const char* path;
        int format;
        int rate;
        size_t bytes; // frames encoded × bytes a frame
        float duration;
    } const cases[] = {
        {TONE, 0x1101, 44100, 88200, 1.0f},
        {STEREO, 0x1103, 22050, 6615 * 4, 0.3f},
        {ODD_RATE, 0x1101, 11025, 22050, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        eng::Handle<OggAudioData> data(new OggAudioData(sample(c.path)));
        EXPECT_EQ(c.format, data->getFormat());
        EXPECT_EQ(c.rate, data->getSampleRate());
        const size_t size = data->getData()->size();
        EXPECT_NEAR(double(c.bytes), double(size), 0.01 * c.bytes);
        EXPECT_EQ(size, data->getData()->capacity()) << "no slack left after growing";
        const int frameBytes = c.format == 0x1101 ? 2 : 4;
        EXPECT_EQ(0u, size % frameBytes);
        EXPECT_FLOAT_EQ(float(double(size) / frameBytes / c.rate), data->getDuration());
        EXPECT_NEAR(c.duration, data->getDuration(), 0.01);
        EXPECT_EQ(sample(c.path)->getName(), data->getName());
    }
}

TEST(OggAudioDataTest, SamplesKeepTheirScaleAndChannelOrder) {
    eng::Handle<OggAudioData> data(new OggAudioData(sample(STEREO)));
    const eng::ByteBuffer& pcm = *data->getData();
    const std::vector<unsigned char> bytes(pcm.begin(), pcm.end());
    // Against the waveform encoded, away from the ends where the codec's windows ramp: a swapped
    // channel, a wrong scale or a sign error leaves an error of the order of the signal.
    double error = 0.0, signal = 0.0;
    const size_t frames = bytes.size() / 4;
    for (size_t i = 1000; i + 1000 < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double expected = 16383.5 * std::sin(2.0 * M_PI * 660.0 * double(i) / 22050.0 + c * M_PI / 2);
            const double got = sampleAt(bytes, i * 2 + c);
            error += (got - expected) * (got - expected);
            signal += expected * expected;
        }
    }
    EXPECT_LT(std::sqrt(error / signal), 0.1);
}

TEST(OggAudioDataTest, BadFilesFailWithTheirMessage) {
    struct Case {
        const char* path;
        const char* message;
    } const cases[] = {
        {"sound/test.notogg.ogg", "Input does not appear to be an Ogg bitstream."},
        {"sound/test.cutheaders.ogg", "unexpected EOF"},
        {"sound/test.brokenheaders.ogg", "no vorbis data"},
        {"sound/test.noaudio.ogg", "no audio data"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, readFailure(c.path)) << c.path;
}

TEST(OggAudioDataTest, DecodingStopsAtItsSizeLimit) {
    // The 1 s tone is 88200 bytes: it fits a limit of exactly that size, and one frame less is
    // refused rather than cut.
    eng::Handle<OggAudioData> fits(new OggAudioData(sample(TONE), 88200));
    EXPECT_EQ(88200u, fits->getData()->size());
    EXPECT_THROW(eng::Handle<OggAudioData>(new OggAudioData(sample(TONE), 88198)), eng::ReadException);
    EXPECT_EQ(size_t(64) << 20, OggAudioData::MAX_BYTES);
}

TEST(OggInputStreamTest, ReadsWholeFramesInAnyBudgetAndEndsOnce) {
    // A block of rate × channels bytes at 11025 Hz is not whole frames of a stereo stream, nor is
    // an odd budget of a mono one; each read stays within its budget in whole frames.
    struct Case {
        const char* path;
        int budget;
        int frameBytes;
    } const cases[] = {{ODD_RATE, 11025, 2}, {STEREO, 22050 * 2 + 2, 4}, {STEREO, 3, 4}, {TONE, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " budget " + std::to_string(c.budget));
        OggInputStream decoder(sample(c.path));
        std::vector<unsigned char> block(c.budget + 16, 0xAB);
        size_t total = 0;
        int reads = 0;
        for (int n; (n = decoder.read(c.budget, block.data())) != -1 && reads < 100000; ++reads) {
            ASSERT_LE(n, c.budget);
            ASSERT_EQ(0, n % c.frameBytes);
            total += n;
            if (c.budget < c.frameBytes) break; // under one frame: full at once, nothing decoded
        }
        if (c.budget < c.frameBytes) {
            EXPECT_EQ(0u, total);
            continue;
        }
        EXPECT_LT(reads, 100000) << "the stream never ended";
        EXPECT_EQ(decodeAll(c.path).size(), total);
        // After the end nothing is written.
        std::fill(block.begin(), block.end(), 0xAB);
        EXPECT_EQ(-1, decoder.read(c.budget, block.data()));
        EXPECT_EQ(-1, decoder.skip(100));
        EXPECT_EQ(0xAB, block[0]);
    }
}

TEST(OggInputStreamTest, SkipDropsExactlyTheFramesAsked) {
    const std::vector<unsigned char> all = decodeAll(STEREO);
    OggInputStream decoder(sample(STEREO));
    // 1001 interleaved samples of a stereo stream are 500 whole frames.
    EXPECT_EQ(1000, decoder.skip(1001));
    std::vector<unsigned char> next(400);
    ASSERT_EQ(400, decoder.read(400, next.data()));
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 2000, all.begin() + 2400), next);
}

// An OpenAL device and context on the null driver, and one buffer to upload into.
class OggAudioStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 0);
        device = alcOpenDevice(nullptr);
        ASSERT_TRUE(device);
        context = alcCreateContext(device, nullptr);
        ASSERT_TRUE(context);
        alcMakeContextCurrent(context);
        alGenBuffers(1, &buffer);
        ASSERT_EQ(AL_NO_ERROR, alGetError());
    }
    void TearDown() override {
        if (buffer) alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
    int uploadedBytes() {
        ALint size = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        return size;
    }
    static eng::Handle<OggAudioStream> stream(const char* path, int rate, int channels, bool looping,
                                              float loopStart = 0.0f) {
        AudioMetaData meta;
        meta.sampleRate = rate;
        meta.channels = channels;
        meta.duration = 1.0f;
        eng::Handle<OggAudioStreamFactory> factory(new OggAudioStreamFactory(meta, sample(path)));
        eng::Handle<OggAudioStream> s = eng::dynamicHandleCast<OggAudioStream>(factory->create(looping, loopStart));
        s->rewind();
        return s;
    }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint buffer = 0;
};

TEST_F(OggAudioStreamTest, ALoopingBlockCrossesTheEndIntoTheLoopStart) {
    const std::vector<unsigned char> all = decodeAll(TONE);
    // 0.5 s at 44.1 kHz mono is 22050 samples, 44100 bytes, into the stream.
    for (const float loopStart : {0.0f, 0.5f}) {
        SCOPED_TRACE(loopStart);
        eng::Handle<OggAudioStream> s = stream(TONE, 44100, 1, true, loopStart);
        const int block = 10000;
        std::vector<unsigned char> pcm(block);
        size_t at = 0;
        while (at + block <= all.size()) {
            ASSERT_TRUE(s->fillBuffer(pcm.data(), block, buffer));
            EXPECT_EQ(block, uploadedBytes());
            at += block;
        }
        // This block holds the end of the sound and, right after it, the sound from the loop start.
        ASSERT_TRUE(s->fillBuffer(pcm.data(), block, buffer));
        EXPECT_EQ(block, uploadedBytes());
        const size_t tail = all.size() - at;
        const size_t from = loopStart > 0.0f ? 44100 : 0;
        EXPECT_TRUE(std::equal(all.begin() + at, all.end(), pcm.begin()));
        EXPECT_TRUE(std::equal(pcm.begin() + tail, pcm.end(), all.begin() + from));
    }
}

TEST_F(OggAudioStreamTest, AStreamThatEndsUploadsItsLastPartAndThenNothing) {
    // Blocks of rate × channels bytes, which at 11025 Hz are no whole number of stereo frames:
    // the mono stream at that rate takes whole frames of each and ends.
    eng::Handle<OggAudioStream> s = stream(ODD_RATE, 11025, 1, false);
    std::vector<unsigned char> pcm(11025);
    int calls = 0, uploaded = 0;
    while (calls < 100 && s->fillBuffer(pcm.data(), 11025, buffer)) {
        ++calls;
        uploaded += uploadedBytes();
        EXPECT_EQ(0, uploadedBytes() % 2);
    }
    EXPECT_LT(calls, 100) << "the stream never ended";
    EXPECT_EQ(int(decodeAll(ODD_RATE).size()), uploaded);
    const int last = uploadedBytes();
    EXPECT_FALSE(s->fillBuffer(pcm.data(), 11025, buffer));
    EXPECT_EQ(last, uploadedBytes()) << "nothing uploaded at the end";
}

TEST_F(OggAudioStreamTest, ALoopingStreamWithNothingToPlayGivesUp) {
    std::vector<unsigned char> pcm(4096);
    // No audio at all, and a loop start past the end (kept to the sound's 1 s, which skips all of
    // it): after one wrap that yields nothing the stream stops instead of wrapping for ever.
    eng::Handle<OggAudioStream> empty = stream("sound/test.noaudio.ogg", 44100, 1, true);
    EXPECT_FALSE(empty->fillBuffer(pcm.data(), 4096, buffer));
    eng::Handle<OggAudioStream> late = stream(TONE, 44100, 1, true, 1.0e9f);
    EXPECT_FLOAT_EQ(1.0f, late->getLoopStart());
    int calls = 0;
    while (calls < 100 && late->fillBuffer(pcm.data(), 4096, buffer)) ++calls;
    EXPECT_LT(calls, 100);
}

TEST_F(OggAudioStreamTest, HeadersThatDisagreeWithTheMetaDataFail) {
    struct Case {
        int rate;
        int channels;
    } const cases[] = {{44100, 2}, {22050, 1}};
    for (const Case& c : cases) {
        AudioMetaData meta;
        meta.sampleRate = c.rate;
        meta.channels = c.channels;
        eng::Handle<OggAudioStreamFactory> factory(new OggAudioStreamFactory(meta, sample(TONE)));
        eng::Handle<GameClient::AudioStream> s = factory->create(false, 0.0f);
        EXPECT_THROW(s->rewind(), eng::ReadException) << c.rate << " Hz, " << c.channels << " channels";
    }
}

} // namespace oggreadingtest
