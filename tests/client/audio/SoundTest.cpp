// Sounds on OpenAL's null driver: the gain a sound's source gets, where a static sound starts, how
// the source pool registers, starts and reaps sounds, and a stream that finds no buffers.
#include "PlaybackSupport.h"

#include "audio/Sound.h"
#include "audio/al/BufferPool.h"
#include "audio/al/SoundI.h"
#include "audio/al/SourcePool.h"

#include "support/CaptureAppender.h"

namespace playbacktest {

using GameClient::OpenAL::SoundI;

class SoundTest : public PlaybackFixture {
protected:
    eng::Handle<SoundI> load(const eng::Handle<GameClient::SoundConfig>& config) {
        return eng::dynamicHandleCast<SoundI>(manager->load(config));
    }
    eng::Handle<SoundI> load(const eng::Handle<GameClient::AudioData>& data) {
        return load(GameClient::createSoundConfig(data));
    }
    size_t freeSources() { return manager->getSourcePool()->getFreeSourceCount(); }
};

TEST_F(SoundTest, TheSourceGainIsTheCategoryGainTimesTheSoundsOwnGainTimesTheDuckWhenDuckable) {
    config().musicGain = 0.5f;
    config().soundGain = 0.8f;
    openNull();
    manager->duck();
    manager->update(0.5f); // the duck fade is over: factor 0.2

    struct Row {
        bool music;
        bool duckable;
        float sourceGain;
    };
    const Row rows[] = {{true, true, 0.1f}, {true, false, 0.5f}, {false, true, 0.16f}, {false, false, 0.8f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "music=" << row.music << " duckable=" << row.duckable);
        eng::Handle<SoundI> sound = load(GameClient::createSoundConfig(new ToneData(2.0f))->setMusic(row.music));
        sound->setDuckable(row.duckable);
        sound->play();
        manager->update(0.0f);
        ASSERT_TRUE(sound->getSource());
        EXPECT_NEAR(row.sourceGain, sound->getSource()->getGain(), 1e-5f);
        // The sound's own gain leaves the music gain and the duck out: a fade starts from it.
        EXPECT_FLOAT_EQ(1.0f, sound->getGain());
        sound->setGain(0.5f);
        EXPECT_FLOAT_EQ(0.5f, sound->getGain());
        EXPECT_NEAR(row.sourceGain * 0.5f, sound->getSource()->getGain(), 1e-5f);
        sound->stop();
    }

    // Ducking follows a playing sound: back to the music gain once the unduck fade is over.
    eng::Handle<SoundI> music = load(GameClient::createSoundConfig(new ToneData(2.0f))->setMusic(true));
    music->play();
    manager->update(0.0f);
    EXPECT_NEAR(0.1f, music->getSource()->getGain(), 1e-5f);
    manager->unduck();
    manager->update(0.5f);
    EXPECT_NEAR(0.5f, music->getSource()->getGain(), 1e-5f);
}

TEST_F(SoundTest, AStaticSoundStartsAtItsPlayheadAndOneSetPastItsEndStopsWithoutASource) {
    openNull();
    pauseOutput();
    eng::Handle<SoundI> sound = load(new ToneData(2.0f));
    sound->setPlayhead(1.5f);
    sound->play();
    manager->update(0.0f);
    ASSERT_TRUE(sound->getSource());
    EXPECT_EQ(66150, sourceInt(sound->getSource()->getName(), AL_SAMPLE_OFFSET));
    sound->stop();
    manager->update(0.0f);

    size_t free = freeSources();
    eng::Handle<SoundI> late = load(new ToneData(2.0f));
    late->setPlayhead(5.0f);
    EXPECT_FLOAT_EQ(2.0f, late->getPlayhead()); // clamped to the duration
    late->play();
    EXPECT_TRUE(late->isPlaying());
    manager->update(0.0f);
    EXPECT_FALSE(late->isPlaying());
    EXPECT_FALSE(late->getSource());
    EXPECT_EQ(free, freeSources());
    EXPECT_EQ(0u, manager->getSourcePool()->getSoundCount());
}

TEST_F(SoundTest, PlayRegistersOnceAndAStopBeforeTheUpdateNeverTakesASource) {
    openNull();
    size_t free = freeSources();
    eng::Handle<SoundI> sound = load(new ToneData(1.0f));
    sound->play();
    sound->play();
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(SoundI::Pending, sound->getState());
    EXPECT_EQ(1u, manager->getSourcePool()->getSoundCount());

    sound->stop();
    EXPECT_FALSE(sound->isPlaying());
    manager->update(0.0f);
    EXPECT_EQ(0u, manager->getSourcePool()->getSoundCount());
    EXPECT_EQ(free, freeSources());
    EXPECT_FALSE(sound->getSource());
}

TEST_F(SoundTest, AStaticSoundPastItsDurationIsReapedOnlyOnceItsSourceHasStopped) {
    openNull();
    pauseOutput();
    size_t free = freeSources();
    eng::Handle<SoundI> sound = load(new ToneData(0.1f));
    sound->play();
    manager->update(0.0f);
    ASSERT_TRUE(sound->getSource());
    unsigned source = sound->getSource()->getName();

    // The frames say it is over, but the held mixer has not played it yet.
    manager->update(1.0f);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(AL_PLAYING, sourceInt(source, AL_SOURCE_STATE));

    resumeOutput();
    ASSERT_TRUE(waitFor([&] { return sourceInt(source, AL_SOURCE_STATE) != AL_PLAYING; }));
    manager->update(0.0f);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(sound->getSource());
    EXPECT_EQ(free, freeSources());
}

TEST_F(SoundTest, AStreamThatFindsNoBufferPairStopsAndGivesItsSourceBack) {
    openNull();
    testsupport::ScopedLogLevel debug("com.corvane.client.audio.al.SoundI", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    eng::Handle<GameClient::AudioStreamFactory> music = new ToneStreamFactory(5.0f);
    eng::Handle<SoundI> first = load(GameClient::createSoundConfig(music));
    first->play();
    manager->update(0.0f);
    ASSERT_EQ(SoundI::Playing, first->getState());

    // Use up every other buffer name: the stream's buffer exists, but a second pair cannot be made.
    GameClient::OpenAL::BufferPool& pool = *manager->getBufferPool();
    PlaceHolder holder;
    std::vector<eng::Handle<GameClient::AudioData> > fillers;
    while (pool.getFreeCount() > 0) {
        fillers.push_back(new ToneData(0.01f));
        ASSERT_TRUE(pool.get(fillers.back(), &holder));
    }

    size_t free = freeSources();
    eng::Handle<SoundI> second = load(GameClient::createSoundConfig(music));
    second->play();
    manager->update(0.0f);
    EXPECT_FALSE(second->isPlaying());
    EXPECT_FALSE(second->getSource());
    EXPECT_FALSE(second->getStreamPlayer());
    EXPECT_EQ(free, freeSources());
    EXPECT_EQ(1u, capture.count("no buffer available"));
    EXPECT_EQ(SoundI::Playing, first->getState());
}

TEST_F(SoundTest, ASoundPlayingWhenTheOutputReopensStopsWithoutTouchingTheNewDevicesSources) {
    openNull();
    eng::Handle<SoundI> before = load(new ToneData(2.0f));
    before->play();
    manager->update(0.0f);
    ASSERT_TRUE(before->getSource());
    unsigned oldName = before->getSource()->getName();

    manager->restart();
    ASSERT_TRUE(manager->hasDevice());
    // The new device hands out the same names again; the first free one goes to a new sound.
    eng::Handle<SoundI> after = load(new ToneData(2.0f));
    after->play();
    manager->update(0.0f);
    ASSERT_TRUE(after->getSource());
    ASSERT_EQ(oldName, after->getSource()->getName());

    EXPECT_FALSE(before->isPlaying());
    before->stop();
    before->setGain(0.0f);
    EXPECT_EQ(AL_PLAYING, sourceInt(oldName, AL_SOURCE_STATE));
    EXPECT_FLOAT_EQ(1.0f, after->getSource()->getGain());
    after->stop();
    manager->update(0.0f);
    EXPECT_EQ(manager->getSourceCount() - 4, freeSources());
}

} // namespace playbacktest
