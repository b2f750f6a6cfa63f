// What is actually heard: OpenAL Soft's wave writer records the mix into a WAV file, which these
// tests read back after the output is closed.
#include "PlaybackSupport.h"

#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/FoleyI.h"
#include "audio/al/SoundI.h"
#include "audio/al/SourcePool.h"

#include "support/WaveSupport.h"

#include <eng/ResourceSource>

#include <iostream>
#include <sys/stat.h>

namespace playbacktest {

using GameClient::OpenAL::FoleyI;
using GameClient::OpenAL::SoundI;

namespace {
const double SILENCE = 0.01; // RMS of a 10 ms window below which nothing is heard
} // namespace

class AudioHeardTest : public PlaybackFixture {
protected:
    // Seconds of sound the wave writer has put in its file so far. It mixes on its own clock,
    // which falls behind the wall clock on a loaded machine or under a sanitizer, so the tests
    // count time in what it wrote: 44.1 kHz stereo of 32-bit floats.
    double writtenSeconds() const {
        struct stat st;
        return ::stat(wavePath().c_str(), &st) == 0 ? st.st_size / (44100.0 * 8) : 0.0;
    }
    // Runs frames until the mixer has moved the source on from its first sample. A source that
    // starts playing can take the mixer a while to pick up when the machine is loaded (and a second
    // or so under ThreadSanitizer); what was heard is measured from there.
    void runUntilMixed(const std::function<eng::Handle<GameClient::OpenAL::Source>()>& source) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            eng::Handle<GameClient::OpenAL::Source> s = source();
            if (s && sourceInt(s->getName(), AL_SAMPLE_OFFSET) > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            manager->update(0.016f);
        }
        ADD_FAILURE() << "the mixer never played the source";
    }
    // Runs frames of about 16 ms, as the game window does, until the writer has written `seconds`
    // more (or `until` holds).
    void runFrames(double seconds, const std::function<bool()>& until = nullptr) {
        const double target = writtenSeconds() + seconds;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(10.0 * seconds + 10.0);
        auto last = std::chrono::steady_clock::now();
        while (writtenSeconds() < target && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            auto now = std::chrono::steady_clock::now();
            manager->update(std::chrono::duration<float>(now - last).count());
            last = now;
            if (until && until()) return;
        }
    }
    testsupport::WaveFile heard() {
        manager->shutdown(); // the writer completes the file when the device closes
        testsupport::WaveFile wave;
        std::string error;
        EXPECT_TRUE(testsupport::readWave(wavePath(), wave, error)) << error;
        EXPECT_EQ(2u, wave.channels.size());
        std::cout << "heard: " << wave.seconds() << " s written, " << wave.secondsAbove(SILENCE)
                  << " s of sound, longest gap " << wave.longestGapInside(SILENCE) << " s; played at "
                  << m_playedAt << " s, stopped at " << m_stoppedAt << " s" << std::endl;
        return wave;
    }
    double m_playedAt = 0, m_stoppedAt = 0;
};

TEST_F(AudioHeardTest, AHalfSecondToneIsHeardForHalfASecondAtItsPitchAndThenReaped) {
    openWave();
    size_t free = manager->getSourcePool()->getFreeSourceCount();
    eng::Handle<SoundI> sound = eng::dynamicHandleCast<SoundI>(
        manager->load(GameClient::createSoundConfig(new ToneData(0.5f, 440.0f))));
    sound->play();
    runFrames(10.0, [&] { return !sound->isPlaying(); });
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(free, manager->getSourcePool()->getFreeSourceCount());
    runFrames(0.2);

    testsupport::WaveFile wave = heard();
    EXPECT_NEAR(0.5, wave.secondsAbove(SILENCE), 0.05);
    EXPECT_NEAR(440.0, wave.frequency(0, SILENCE), 10.0);
    EXPECT_NEAR(wave.rms(0, 0, wave.frames()), wave.rms(1, 0, wave.frames()), 0.01); // at the listener
}

TEST_F(AudioHeardTest, ALoopingOneSecondStreamPlaysOnWithoutAGapAndLeavesTheTimerWhenStopped) {
    // The sound tool's one-second loop, decoded from Ogg Vorbis on the timer thread as music is.
    const std::string root = THQ_SAMPLE_CONTENT_DIR;
    config().metaDB = new GameClient::AudioMetaDB(root);
    config().metaDB->load(new eng::FileResourceSource(root + "/audio.xml"));
    openWave();
    eng::Handle<GameClient::AudioStreamFactory> loop =
        manager->createAudioStreamFactory(new eng::FileResourceSource(root + "/music/test.loop.ogg"));
    ASSERT_TRUE(loop);
    ASSERT_FLOAT_EQ(1.0f, loop->getDuration());
    eng::Handle<SoundI> sound =
        eng::dynamicHandleCast<SoundI>(manager->load(GameClient::createSoundConfig(loop)->setLooping(true)));
    m_playedAt = writtenSeconds();
    sound->play();
    runUntilMixed([&] { return sound->getSource(); });
    runFrames(3.5);
    ASSERT_TRUE(sound->isPlaying());
    eng::Handle<GameClient::OpenAL::AudioStreamPlayer> player = sound->getStreamPlayer();
    ASSERT_TRUE(player);
    m_stoppedAt = writtenSeconds();
    sound->stop();
    EXPECT_FALSE(player->isActive());
    // The next refill run drops the stopped player: nothing but this test holds it then.
    EXPECT_TRUE(waitFor([&] { return player->getRefCount() == 1; }));
    runFrames(0.3);

    testsupport::WaveFile wave = heard();
    // At least the 3.5 s it played for (the mixer may apply the stop a little late).
    EXPECT_GE(wave.secondsAbove(SILENCE), 3.3);
    EXPECT_LT(wave.longestGapInside(SILENCE), 0.1);
    EXPECT_NEAR(440.0, wave.frequency(0, SILENCE), 10.0);
}

TEST_F(AudioHeardTest, AFoleyToTheListenersRightIsLouderOnTheRightAndOneOutOfRangeIsSilent) {
    openWave();
    manager->setListenerOrientation(glm::vec3(0, 0, -1), glm::vec3(0, 1, 0)); // right is +x
    eng::Handle<GameClient::FoleyConfig> config =
        GameClient::createFoleyConfig(new ToneData(1.0f, 440.0f))->setLooping(true);
    eng::Handle<FoleyI> far = eng::dynamicHandleCast<FoleyI>(manager->load(config));
    far->setPosition(glm::vec3(20, 0, 0));
    far->play();
    runFrames(0.6);
    EXPECT_TRUE(far->isPlaying());
    EXPECT_FALSE(far->getSource());
    far->stop();

    eng::Handle<FoleyI> near = eng::dynamicHandleCast<FoleyI>(manager->load(config));
    near->setPosition(glm::vec3(5, 0, 0));
    m_playedAt = writtenSeconds();
    near->play();
    runUntilMixed([&] { return near->getSource(); });
    runFrames(0.6);
    m_stoppedAt = writtenSeconds();
    near->stop();
    runFrames(0.1);

    testsupport::WaveFile wave = heard();
    // Nothing is heard before the near one starts: the far one was silent.
    EXPECT_GE(wave.firstAbove(SILENCE), m_playedAt - 0.05);
    EXPECT_GE(wave.secondsAbove(SILENCE), 0.5);
    double left = wave.rms(0, 0, wave.frames());
    double right = wave.rms(1, 0, wave.frames());
    EXPECT_GT(right, 0.01);
    EXPECT_GT(right, 2.0 * left);
}

} // namespace playbacktest
