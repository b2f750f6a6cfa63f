// The music manager: its stack of music sets, single pieces over the set's music and the gain
// ramps, on recording sounds whose gains are checked step by step; and music tracks loaded from
// the sound tool's Ogg files and played through OpenAL Soft's null driver.
#include "fx/MusicManager.h"
#include "fx/MusicTrack.h"
#include "fx/SoundGainRamp.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioUtil.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/Configuration.h"
#include "util/GameTask.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <Ice/Initialize.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace musicmanagertest {

using GameClient::MusicManager;
using GameClient::MusicTrack;
using GameClient::SoundGainRamp;

// A sound that plays as long as the test says and remembers every gain it was given.
class RecordingSound : public GameClient::Sound {
public:
    explicit RecordingSound(float gain = 1.0f) : gain(gain) {}
    float getGain() override { return gain; }
    void play() override {
        if (!playing) ++plays;
        playing = true;
    }
    void setPlayhead(float) override {}
    void setGain(float g) override {
        gain = g;
        gains.push_back(g);
    }
    void stop() override {
        playing = false;
        ++stops;
    }
    bool isPlaying() override { return playing; }
    void setDuckable(bool) override {}
    float getDuration() override { return 1.0f; }
    eng::Handle<GameClient::SoundConfig> getConfig() override { return nullptr; }

    float gain;
    bool playing = false;
    int plays = 0;
    int stops = 0;
    std::vector<float> gains;
};
typedef eng::Handle<RecordingSound> RecordingSoundPtr;

MusicTrack track(const RecordingSoundPtr& sound, float gain, const char* name) {
    MusicTrack t;
    t.source.name = name;
    t.gain = gain;
    t.sound = sound;
    return t;
}

class MusicManagerTest : public ::testing::Test {
protected:
    // Updates in steps of 1/16 s, above the manager's period so that each update steps the ramps,
    // and exact in binary so that 2 s of steps end a ramp.
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 16.0f + 0.5f); ++i) manager->update(0.0625f);
    }

    eng::Handle<MusicManager> manager = new MusicManager;
    RecordingSoundPtr a = new RecordingSound, x = new RecordingSound, b = new RecordingSound,
                      y = new RecordingSound, t = new RecordingSound;
    MusicTrack musicA = track(a, 0.8f, "a.ogg"), ambientX = track(x, 0.6f, "x.ogg"), musicB = track(b, 0.9f, "b.ogg"),
               ambientY = track(y, 0.5f, "y.ogg"), piece = track(t, 1.0f, "t.ogg");
};

TEST(SoundGainRamp, StepsLinearlyToItsEndAndStopsTheSoundWhenAsked) {
    const struct {
        float from, to;
        bool stopAtEnd;
        std::vector<float> gains;
        int stops;
    } cases[] = {
        {1.0f, 0.0f, true, {0.75f, 0.5f, 0.25f, 0.0f}, 1},
        {0.0f, 0.8f, false, {0.2f, 0.4f, 0.6f, 0.8f}, 0},
        {0.5f, 0.5f, false, {0.5f, 0.5f, 0.5f, 0.5f}, 0},
    };
    for (const auto& c : cases) {
        RecordingSoundPtr sound = new RecordingSound(c.from);
        sound->playing = true;
        eng::Handle<SoundGainRamp> ramp = new SoundGainRamp(sound);
        ramp->start(c.stopAtEnd, 2.0f, c.to);
        std::vector<bool> goesOn;
        for (int i = 0; i < 4; ++i) goesOn.push_back(ramp->step(0.5f));
        EXPECT_EQ((std::vector<bool>{true, true, true, false}), goesOn) << c.from << " to " << c.to;
        ASSERT_EQ(c.gains.size(), sound->gains.size());
        for (size_t i = 0; i < c.gains.size(); ++i) EXPECT_NEAR(c.gains[i], sound->gains[i], 1e-6) << i;
        EXPECT_EQ(c.stops, sound->stops);
    }

    // Started again halfway, a ramp begins from where the gain is.
    RecordingSoundPtr sound = new RecordingSound(1.0f);
    eng::Handle<SoundGainRamp> ramp = new SoundGainRamp(sound);
    ramp->start(false, 2.0f, 0.0f);
    ramp->step(1.0f);
    ramp->start(false, 2.0f, 1.0f);
    ramp->step(1.0f);
    EXPECT_NEAR(0.75f, sound->gain, 1e-6);
}

TEST_F(MusicManagerTest, PushingASetFadesTheTopOutAndPoppingItBringsTheOneBelowBack) {
    manager->pushMusicSet("A", musicA, ambientX);
    EXPECT_TRUE(a->playing && x->playing);
    EXPECT_FLOAT_EQ(0.8f, a->gain);
    EXPECT_FLOAT_EQ(0.6f, x->gain);

    manager->pushMusicSet("B", musicB, ambientY);
    EXPECT_TRUE(b->playing && y->playing);
    EXPECT_FLOAT_EQ(0.9f, b->gain);
    EXPECT_FLOAT_EQ(0.5f, y->gain);
    run(1.0);
    EXPECT_NEAR(0.4f, a->gain, 1e-4) << "halfway down";
    EXPECT_NEAR(0.3f, x->gain, 1e-4);
    EXPECT_TRUE(a->playing);
    run(1.0);
    EXPECT_FLOAT_EQ(0.0f, a->gain);
    EXPECT_FALSE(a->playing) << "faded out over 2 s, then stopped";
    EXPECT_FALSE(x->playing);

    manager->popMusicSet("B");
    EXPECT_TRUE(a->playing);
    EXPECT_FLOAT_EQ(0.8f, a->gain) << "a starts again at its gain";
    EXPECT_EQ(2, a->plays);
    run(2.0);
    EXPECT_FALSE(b->playing);
    EXPECT_FALSE(y->playing);
    EXPECT_TRUE(a->playing && x->playing);
}

TEST_F(MusicManagerTest, PoppingASetBelowTheTopLeavesTheTopPlayingAndAnUnknownIdChangesNothing) {
    manager->pushMusicSet("A", musicA, ambientX);
    manager->pushMusicSet("B", musicB, ambientY);
    run(2.0);
    const std::vector<float> gainsOfB = b->gains;

    manager->popMusicSet("unknown");
    manager->popMusicSet("A");
    run(2.0);
    EXPECT_TRUE(b->playing && y->playing);
    EXPECT_EQ(gainsOfB, b->gains) << "b is not touched";
    EXPECT_FALSE(a->playing);

    // B is the only set left: popping it ends every sound, and a pop on the empty stack is
    // ignored.
    manager->popMusicSet("B");
    manager->popMusicSet("B");
    run(2.0);
    EXPECT_FALSE(b->playing || y->playing || a->playing || x->playing);
}

TEST_F(MusicManagerTest, TheSameSetPushedTwicePlaysOnWithoutABreakUntilTheSecondPop) {
    manager->pushMusicSet("A", musicA, ambientX);
    manager->pushMusicSet("A", musicA, ambientX);
    run(2.0);
    EXPECT_TRUE(a->playing && x->playing);
    EXPECT_EQ(0, a->stops);
    EXPECT_FLOAT_EQ(0.8f, a->gain) << "the fade was cancelled";

    manager->popMusicSet("A");
    run(2.0);
    EXPECT_TRUE(a->playing);
    EXPECT_FLOAT_EQ(0.8f, a->gain);
    manager->popMusicSet("A");
    run(2.0);
    EXPECT_FALSE(a->playing);
    EXPECT_FLOAT_EQ(0.0f, a->gain);
}

TEST_F(MusicManagerTest, ASinglePieceSilencesTheSetsMusicWhichComesBackWhenThePieceEnds) {
    manager->pushMusicSet("A", musicA, ambientX);
    manager->playMusic("F", piece);
    EXPECT_EQ("F", manager->getCurrentMusicId());
    EXPECT_TRUE(t->playing);
    run(2.0);
    EXPECT_FLOAT_EQ(0.0f, a->gain);
    EXPECT_TRUE(a->playing) << "the set's music runs on, silent";
    EXPECT_TRUE(x->playing);
    EXPECT_FLOAT_EQ(0.6f, x->gain) << "the ambience is not the music";

    manager->stopMusic("G");
    EXPECT_EQ("F", manager->getCurrentMusicId()) << "another id does nothing";
    EXPECT_TRUE(t->playing);

    // The piece does not loop and ends by itself: the next update notices.
    t->playing = false;
    manager->update(0.05f);
    EXPECT_EQ("", manager->getCurrentMusicId());
    run(1.0);
    EXPECT_NEAR(0.4f, a->gain, 0.03f) << "coming back";
    run(1.0);
    EXPECT_FLOAT_EQ(0.8f, a->gain);

    // stopMusic of the current piece fades it out and stops it.
    manager->playMusic("F", piece);
    manager->stopMusic("F");
    run(2.0);
    EXPECT_FALSE(t->playing);
    EXPECT_FLOAT_EQ(0.8f, a->gain);
}

TEST_F(MusicManagerTest, UpdatesGatherTheirTimeUntilThePeriodAndStepTheRampsOnce) {
    manager->pushMusicSet("A", musicA, ambientX);
    manager->pushMusicSet("B", musicB, ambientY);
    a->gains.clear();
    manager->update(0.03f);
    EXPECT_TRUE(a->gains.empty());
    manager->update(0.03f);
    ASSERT_EQ(1u, a->gains.size());
    EXPECT_NEAR(0.8f * (1.0f - 0.06f / 2.0f), a->gains[0], 1e-5) << "one step of 0.06 s";
}

TEST_F(MusicManagerTest, StopEndsEverySoundAtOnceAndStopAllEndsTheFadesToo) {
    manager->pushMusicSet("A", musicA, ambientX);
    manager->pushMusicSet("B", musicB, ambientY);
    manager->playMusic("F", piece);
    run(0.5);
    manager->stop();
    EXPECT_FALSE(b->playing || y->playing || t->playing);
    EXPECT_EQ("F", manager->getCurrentMusicId()) << "the id is left";
    // The fade-out of a goes on, on the stopped sound, to its end.
    const size_t before = a->gains.size();
    run(1.5);
    EXPECT_GT(a->gains.size(), before);
    EXPECT_FLOAT_EQ(0.0f, a->gain);

    manager->pushMusicSet("A", musicA, ambientX);
    manager->pushMusicSet("B", musicB, ambientY);
    manager->stopAll();
    EXPECT_FALSE(a->playing || x->playing || b->playing || y->playing);
    const size_t after = a->gains.size();
    run(2.0);
    EXPECT_EQ(after, a->gains.size()) << "no ramp is left";
    // A set without sounds still stacks; it plays nothing.
    manager->pushMusicSet("C", MusicTrack(), MusicTrack());
    manager->popMusicSet("C");
}

GameClient::LuaStatePtr stateOf(const std::string& text) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    return GameClient::LuaParser(nullptr, "music", buffer).createState();
}

MusicTrack readTrack(const std::string& text) {
    GameClient::LuaStatePtr state = stateOf(text);
    GameClient::LuaInputCapsule capsule(*state, nullptr);
    MusicTrack track;
    track.read(capsule);
    return track;
}

TEST(MusicTrack, ReadsItsSourceGainAndLoopOffset) {
    const MusicTrack empty = readTrack("{ }");
    EXPECT_EQ("", empty.source.name);
    EXPECT_EQ(GameContract::UNKNOWN, empty.source.type);
    EXPECT_FLOAT_EQ(1.0f, empty.gain);
    EXPECT_FLOAT_EQ(0.0f, empty.loopOffset);

    const MusicTrack full =
        readTrack("{ source = { name = \"theme.ogg\", type = \"MUSIC\" }, gain = 0.4, loopOffset = 2.5 }");
    EXPECT_EQ("theme.ogg", full.source.name);
    EXPECT_EQ(GameContract::MUSIC, full.source.type);
    EXPECT_FLOAT_EQ(0.4f, full.gain);
    EXPECT_FLOAT_EQ(2.5f, full.loopOffset);
}

// The sound tool's Ogg files as the run tree's music, an OpenAL manager on the null driver and a
// resource manager with it, as the client has them.
class MusicOnOpenAL : public ::testing::Test {
protected:
    MusicOnOpenAL() : userData("LOCALAPPDATA", dir.path()) {
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        previousResources = GameClient::getResourcesPath();
        GameClient::setResourcesPath(THQ_SAMPLE_CONTENT_DIR);
        GameClient::ResourceLocation::registerDirectoryLocators();
        eng::Handle<GameClient::AudioMetaDB> meta = new GameClient::AudioMetaDB(THQ_SAMPLE_CONTENT_DIR);
        meta->load(new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/audio.xml"));
        configuration = new GameClient::Configuration(Ice::createProperties());
        audio = GameClient::createAudioManager(meta, configuration);
        GameClient::ResourceServices services;
        services.mainQueue = mainQueue;
        services.audioManager = audio;
        services.configuration = configuration;
        resources = new GameClient::ResourceManager(services);
    }
    ~MusicOnOpenAL() override {
        manager->stopAll();
        audio->shutdown();
        mainQueue->destroy();
        eng::ResourceLocatorTool::clear();
        GameClient::setResourcesPath(previousResources);
    }

    MusicTrack load(const std::string& name, float gain, bool looping) {
        MusicTrack track;
        track.source.name = name;
        track.source.type = GameContract::MUSIC;
        track.gain = gain;
        track.looping = looping;
        GameClient::ResourceLoaderBucketPtr bucket = resources->createBucket();
        track.loadDependencies(bucket.get());
        return track;
    }
    // Frames of 1/60 s in real time, as the window runs them: the audio manager, then the music.
    // Counted, so that the ramps see `seconds` however slowly a loaded machine runs them.
    void frames(float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f + 0.5f); ++frame) {
            audio->update(1.0f / 60.0f);
            manager->update(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Frames until `done` holds; false after half a minute (OpenAL's mixer plays on its own
    // thread, which a loaded machine may hold back).
    bool framesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frames(1.0f / 60.0f);
        }
        return true;
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv userData;
    std::string previousResources;
    eng::Handle<GameClient::Configuration> configuration;
    eng::Handle<GameClient::AudioManager> audio;
    GameClient::GameTaskQueuePtr mainQueue = new GameClient::GameTaskQueue;
    GameClient::ResourceManagerPtr resources;
    eng::Handle<MusicManager> manager = new MusicManager;
};

TEST_F(MusicOnOpenAL, TracksStreamTheirMusicAndASinglePieceEndsByItself) {
    const MusicTrack musicA = load("test.music.a.ogg", 0.7f, true);
    const MusicTrack ambientX = load("test.ambient.x.ogg", 0.5f, true);
    const MusicTrack piece = load("test.piece.ogg", 1.0f, false);
    ASSERT_TRUE(musicA.sound && ambientX.sound && piece.sound);
    EXPECT_FLOAT_EQ(0.3f, piece.sound->getDuration());

    manager->pushMusicSet("A", musicA, ambientX);
    frames(0.2f);
    EXPECT_TRUE(musicA.sound->isPlaying());
    EXPECT_TRUE(ambientX.sound->isPlaying());
    EXPECT_FLOAT_EQ(0.7f, musicA.sound->getGain());

    // The piece lasts 0.3 s and does not loop: after it the set's music comes back.
    manager->playMusic("F", piece);
    frames(0.15f);
    EXPECT_TRUE(piece.sound->isPlaying());
    EXPECT_LT(musicA.sound->getGain(), 0.7f);
    EXPECT_TRUE(framesUntil([&] { return !piece.sound->isPlaying() && manager->getCurrentMusicId().empty(); }))
        << "the piece never ended: " << manager->getCurrentMusicId();
    frames(2.1f);
    EXPECT_FLOAT_EQ(0.7f, musicA.sound->getGain());
    EXPECT_TRUE(musicA.sound->isPlaying()) << "looping, it ran on under the piece";

    // A source the bucket cannot find leaves the track without sound.
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.fx", eng::LEVEL_WARN);
    const MusicTrack missing = load("no.such.music.ogg", 1.0f, true);
    EXPECT_FALSE(missing.sound);
    EXPECT_EQ(1u, capture.count("cannot locate sound `no.such.music.ogg'"));
}

} // namespace musicmanagertest
