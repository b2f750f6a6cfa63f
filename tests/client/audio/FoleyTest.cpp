// Foley on OpenAL's null driver: the audible range, copies of one sound nearby sharing a source,
// time that runs on out of range, and where the playhead lands.
#include "PlaybackSupport.h"

#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "audio/al/FoleyI.h"
#include "audio/al/SourcePool.h"

#include "support/CaptureAppender.h"

namespace playbacktest {

using GameClient::OpenAL::FoleyI;

// Follows foleys from play() through waiting, playing and stopping, with the manager's update() as
// their clock. A foley asks for a source in play() and gets one, if it is in range, at a later
// update, so the tests step time by chosen amounts and then read its state. Counts of free sources
// taken before and after show that sources return to the pool. Where a test compares an exact
// sample offset, it pauses the output first.
class FoleyTest : public PlaybackFixture {
protected:
    // The cast gives the tests access to the state, source and stream player behind the public
    // interface. The position is set before play(), so the first update already judges the range
    // by it.
    eng::Handle<FoleyI> load(const eng::Handle<GameClient::FoleyConfig>& config, const glm::vec3& position) {
        eng::Handle<FoleyI> foley = eng::dynamicHandleCast<FoleyI>(manager->load(config));
        foley->setPosition(position);
        return foley;
    }
    size_t freeSources() { return manager->getSourcePool()->getFreeSourceCount(); }
};

TEST_F(FoleyTest, TheDefaultRangeOfFifteenUnitsIncludesItsEdge) {
    openNull();
    struct Row {
        float x;
        bool heard;
    };
    const Row rows[] = {{15.0f, true}, {15.01f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        eng::Handle<FoleyI> foley = load(GameClient::createFoleyConfig(new ToneData(2.0f)), glm::vec3(row.x, 0, 0));
        foley->play();
        manager->update(0.0f);
        // A foley out of range holds no source at all, so it costs the pool nothing while it
        // waits.
        EXPECT_EQ(row.heard, bool(foley->getSource()));
        EXPECT_EQ(row.heard ? FoleyI::Playing : FoleyI::Waiting, foley->getState());
        EXPECT_TRUE(foley->isPlaying()); // waiting out of range still counts as playing
        foley->stop();
        manager->update(0.0f);
    }
}

TEST_F(FoleyTest, ACopyStartingNearAnotherTakesOverItsSourceUnlessFarOrLooping) {
    openNull();
    struct Row {
        float apart;
        bool looping;
        bool shared;
    };
    // The second copy sits at (1, 0, apart), about 2.2 or 5.1 units from the origin. Both are well
    // inside the range of 15, so only the gap between the copies and the looping flag decide the
    // outcome.
    const Row rows[] = {{2.0f, false, true}, {5.0f, false, false}, {2.0f, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "apart=" << row.apart << " looping=" << row.looping);
        // Both foleys are loaded from this one config, which makes them copies of the same sound.
        eng::Handle<GameClient::FoleyConfig> config =
            GameClient::createFoleyConfig(new ToneData(2.0f))->setLooping(row.looping);
        size_t free = freeSources();
        eng::Handle<FoleyI> first = load(config, glm::vec3(1, 0, 0));
        first->play();
        manager->update(0.1f);
        ASSERT_EQ(FoleyI::Playing, first->getState());
        // Read now, because the first foley may lose its source to the second.
        unsigned firstSource = first->getSource()->getName();

        eng::Handle<FoleyI> second = load(config, glm::vec3(1, 0, row.apart));
        second->play();
        manager->update(0.1f);
        ASSERT_EQ(FoleyI::Playing, second->getState());
        if (row.shared) {
            // The copy that was taken over ends for good; it does not go back to waiting for
            // another source.
            EXPECT_EQ(FoleyI::Stopped, first->getState());
            EXPECT_EQ(firstSource, second->getSource()->getName());
            EXPECT_EQ(free - 1, freeSources());
        } else {
            EXPECT_EQ(FoleyI::Playing, first->getState());
            EXPECT_NE(firstSource, second->getSource()->getName());
            EXPECT_EQ(free - 2, freeSources());
        }
        first->stop();
        second->stop();
        manager->update(0.0f);
        EXPECT_EQ(free, freeSources());
    }
}

TEST_F(FoleyTest, TimeRunsOnOutOfRangeSoAFoleyComingIntoRangeStartsWhereItWouldBe) {
    openNull();
    pauseOutput();
    eng::Handle<GameClient::FoleyConfig> config = GameClient::createFoleyConfig(new ToneData(2.0f));
    eng::Handle<FoleyI> comes = load(config, glm::vec3(20, 0, 0));
    eng::Handle<FoleyI> stays = load(config, glm::vec3(0, 0, 20));
    comes->play();
    stays->play();
    // Three steps of 0.5 s put both foleys 1.5 s into their 2 s tone while they are out of range.
    for (int i = 0; i < 3; ++i) manager->update(0.5f);
    EXPECT_EQ(FoleyI::Waiting, comes->getState());
    EXPECT_FALSE(comes->getSource());

    comes->setPosition(glm::vec3(5, 0, 0));
    // A step of zero lets the foley claim a source without moving its time on.
    manager->update(0.0f);
    ASSERT_EQ(FoleyI::Playing, comes->getState());
    // 1.5 s at 44100 samples a second is sample 66150.
    EXPECT_EQ(66150, sourceInt(comes->getSource()->getName(), AL_SAMPLE_OFFSET));

    // The other one's time runs out before it ever came near: it ends without having played.
    manager->update(0.4f);
    // 1.5 s plus 0.4 s is 1.9 s, still short of the 2 s length; the next 0.2 s takes it past the
    // end.
    EXPECT_EQ(FoleyI::Waiting, stays->getState());
    manager->update(0.2f);
    EXPECT_FALSE(stays->isPlaying());
}

TEST_F(FoleyTest, APlayheadPastTheEndWrapsWhenLoopingAndOtherwiseEndsAtTheStart) {
    openNull();
    // The stop message is logged at debug level, so the level must be lowered for the capture to
    // see it.
    testsupport::ScopedLogLevel debug("com.corvane.client.audio.al.FoleyI", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    eng::Handle<GameClient::FoleyConfig> config = GameClient::createFoleyConfig(new ToneData(2.0f));
    eng::Handle<FoleyI> looping = load(GameClient::createFoleyConfig(new ToneData(2.0f))->setLooping(true), glm::vec3(0));
    looping->setPlayhead(5.0f);
    // Whole turns of the 2 s loop are dropped: 5 s less two turns leaves 1 s.
    EXPECT_FLOAT_EQ(1.0f, looping->getPlayhead());

    size_t free = freeSources();
    eng::Handle<FoleyI> once = load(config, glm::vec3(0));
    once->setPlayhead(5.0f);
    // Without looping the playhead is held at the tone's length, 2 s, so the next update finds
    // nothing left to play and ends the foley.
    EXPECT_FLOAT_EQ(2.0f, once->getPlayhead());
    once->play();
    manager->update(0.0f);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_EQ(free, freeSources());
    EXPECT_TRUE(capture.contains(": stopped"));

    // A second play while it waits for its source changes nothing; a stop when stopped says nothing.
    once->play();
    once->play();
    // A foley that has ended can be played again, and playing it twice still enters it in the pool
    // once.
    EXPECT_EQ(1u, manager->getSourcePool()->getFoleyCount());
    once->stop();
    // Drops what the first stop logged, so that any message counted below comes from the second.
    capture.clear();
    once->stop();
    EXPECT_EQ(0u, capture.size());
}

TEST_F(FoleyTest, ALoopingFoleyThatLosesItsSourceWaitsWithItsTimeRunningAndResumesWhereItWouldBe) {
    openNull();
    pauseOutput();
    eng::Handle<FoleyI> foley =
        load(GameClient::createFoleyConfig(new ToneData(2.0f))->setLooping(true), glm::vec3(3, 0, 0));
    foley->play();
    manager->update(0.0f);
    // The step before this one gave the foley its source; this one moves its time to 0.5 s.
    manager->update(0.5f);
    ASSERT_EQ(FoleyI::Playing, foley->getState());

    // The pool takes its source for a nearer one.
    eng::Handle<GameClient::OpenAL::Source> source = foley->grab();
    ASSERT_TRUE(source);
    // grab() hands the source to the caller, who has to return it to the pool or it stays out of
    // use.
    manager->getSourcePool()->releaseSource(source);
    EXPECT_EQ(FoleyI::Waiting, foley->getState());
    EXPECT_TRUE(foley->isPlaying());

    manager->update(2.0f); // 2.5 s into a 2 s loop
    ASSERT_EQ(FoleyI::Playing, foley->getState());
    // 0.5 s before the loss plus 2 s makes 2.5 s, which wraps to 0.5 s in the 2 s loop, or sample
    // 22050.
    EXPECT_FLOAT_EQ(0.5f, foley->getPlayhead());
    EXPECT_EQ(22050, sourceInt(foley->getSource()->getName(), AL_SAMPLE_OFFSET));
}

TEST_F(FoleyTest, AStreamedFoleyPlaysThroughItsOwnPlayerUntilStopped) {
    openNull();
    size_t free = freeSources();
    eng::Handle<GameClient::AudioStreamFactory> stream = new ToneStreamFactory(2.0f);
    eng::Handle<FoleyI> foley = load(GameClient::createFoleyConfig(stream), glm::vec3(2, 0, 0));
    foley->play();
    manager->update(0.0f);
    ASSERT_EQ(FoleyI::Playing, foley->getState());
    // Kept in a handle of its own, since the foley drops its player on stop and the test still
    // asks it whether it is active.
    eng::Handle<GameClient::OpenAL::AudioStreamPlayer> player = foley->getStreamPlayer();
    ASSERT_TRUE(player);
    unsigned source = foley->getSource()->getName();
    // The foley counts as playing before its stream has started on the source, so the OpenAL state
    // has to be polled.
    EXPECT_TRUE(waitFor([&] { return sourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));

    foley->stop();
    EXPECT_FALSE(player->isActive());
    EXPECT_FALSE(foley->getStreamPlayer());
    // No update runs after stop(), so the source must be back in the pool by the time the call
    // returns.
    EXPECT_EQ(free, freeSources());
    // A buffer left queued would stay attached to a source that the pool can now hand to another
    // sound.
    EXPECT_EQ(0, sourceInt(source, AL_BUFFERS_QUEUED));
}

} // namespace playbacktest
