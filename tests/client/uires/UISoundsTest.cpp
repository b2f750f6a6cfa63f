// The interface sounds and menu music: loaded through the "Sound" and "Music" locations from the
// sound tool's files on OpenAL's null driver, and the menu music's turns through the music
// manager on the toolkit's manual clock with sounds that only count.
#include "client/uires/UIResources.h"

#include "FakeSound.h"
#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/AudioUtil.h"
#include "audio/Channel.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "fx/MusicManager.h"
#include "fx/MusicTrack.h"
#include "resource/ResourceLocation.h"
#include "util/Configuration.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"
#include "support/GwenFixture.h"
#include "support/TempDir.h"

#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <Ice/Initialize.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace uisoundstest {

namespace UI = GameClient::UIResources;

// These resource names double as the ids the music manager reports, so the tests compare them with
// getCurrentMusicId as well as load by them.
const char* const MENU_MUSIC_1 = "ui.audio.menuMusic.01.ogg";
const char* const MENU_MUSIC_2 = "ui.audio.menuMusic.02.ogg";

// The UI resources are namespace globals that outlive a test, so both fixtures call this on
// teardown. A sound handle added to UIResources belongs in the list below too, or it carries over
// into the next test.
void resetUIResources() {
    // The empty context goes first because load writes to several of the globals cleared after it.
    UI::load(UI::Context());
    UI::styles = nullptr;
    UI::currentMenuMusic.clear();
    // -1 means that no menu piece is playing; 0 and 1 are the two pieces.
    UI::currentMenuMusicIndex = -1;
    UI::menuMusicTrack1.reset();
    UI::menuMusicTrack2.reset();
    for (eng::Handle<GameClient::Sound>* sound :
         {&UI::relicOffSound, &UI::relicReadySound, &UI::confirmSound, &UI::navigationSound, &UI::relicSelectSound,
          &UI::levelCompleteSound, &UI::rewardPresentSound, &UI::rewardDisplaySound, &UI::coinPickUpSound,
          &UI::levelStartSound, &UI::challengeSound, &UI::goalProgressSound, &UI::achievementSound,
          &UI::goalFailSound, &UI::menuMusic1, &UI::menuMusic2})
        *sound = nullptr;
}

// The sample content as the run tree's resources, with an OpenAL manager on the null driver.
class UISoundsOnOpenAL : public ::testing::Test {
protected:
    // userData points LOCALAPPDATA into the temporary directory, so dir has to exist before it.
    UISoundsOnOpenAL() : userData("LOCALAPPDATA", dir.path()) {
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        // The resources path is shared by the whole process, so the old one is kept for the
        // destructor to put back.
        previousResources = GameClient::getResourcesPath();
        GameClient::setResourcesPath(THQ_SAMPLE_CONTENT_DIR);
        GameClient::ResourceLocation::registerDirectoryLocators();
        eng::Handle<GameClient::AudioMetaDB> meta = new GameClient::AudioMetaDB(THQ_SAMPLE_CONTENT_DIR);
        meta->load(new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/audio.xml"));
        // The configuration starts without properties; a test that needs audio settings puts them
        // in before it calls load.
        configuration = new GameClient::Configuration(Ice::createProperties());
        audio = GameClient::createAudioManager(meta, configuration);
    }
    // The global sound handles are dropped while their manager still runs, and only then is it
    // shut down. The locators and the resources path are process-wide as well and are undone last.
    ~UISoundsOnOpenAL() override {
        resetUIResources();
        audio->shutdown();
        eng::ResourceLocatorTool::clear();
        GameClient::setResourcesPath(previousResources);
    }

    // Members are built in this order and destroyed in reverse: the environment variable is
    // restored before the directory it names goes away.
    testsupport::TempDir dir;
    testsupport::ScopedEnv userData;
    std::string previousResources;
    eng::Handle<GameClient::Configuration> configuration;
    eng::Handle<GameClient::AudioManager> audio;
};

TEST_F(UISoundsOnOpenAL, LoadFillsTheStyleTableEverySoundAndBothMusicRecords) {
    UI::Context context;
    context.audioManager = audio;
    context.musicManager = new GameClient::MusicManager;
    context.configuration = configuration;
    // The capture has to stand before load runs, or messages logged while loading would be missed.
    testsupport::CaptureAppender capture;
    UI::load(context);
    EXPECT_EQ(0u, capture.count("error reading"));
    ASSERT_TRUE(UI::styles);
    EXPECT_FALSE(UI::styles->getProperty("MenuItem.Color").empty());

    // relicSelectSound and achievementSound are left out here because the comparisons below show
    // them to be the same objects as two sounds in this list.
    for (const eng::Handle<GameClient::Sound>* sound :
         {&UI::relicOffSound, &UI::relicReadySound, &UI::confirmSound, &UI::navigationSound,
          &UI::levelCompleteSound, &UI::rewardPresentSound, &UI::rewardDisplaySound, &UI::coinPickUpSound,
          &UI::levelStartSound, &UI::challengeSound, &UI::goalProgressSound, &UI::goalFailSound, &UI::menuMusic1,
          &UI::menuMusic2})
        EXPECT_TRUE(*sound);
    EXPECT_EQ(UI::navigationSound, UI::relicSelectSound);
    EXPECT_EQ(UI::levelCompleteSound, UI::achievementSound);
    EXPECT_FALSE(UI::confirmSound->getConfig()->getAudioData() == nullptr); // decoded whole
    EXPECT_TRUE(UI::levelStartSound->getConfig()->getAudioData() == nullptr); // streamed

    // These are assertions, not expectations, because the lines below dereference the second
    // track.
    ASSERT_TRUE(UI::menuMusicTrack1);
    ASSERT_TRUE(UI::menuMusicTrack2);
    EXPECT_EQ(MENU_MUSIC_2, UI::menuMusicTrack2->source.name);
    EXPECT_EQ(GameContract::MUSIC, UI::menuMusicTrack2->source.type);
    EXPECT_FLOAT_EQ(1.0f, UI::menuMusicTrack2->gain);
    EXPECT_EQ(UI::menuMusic2, UI::menuMusicTrack2->sound);

    // The menu music plays through the music manager.
    UI::playMenuMusic(nullptr, 1);
    // The index counts from 0 while the file names count from 01, so index 1 is the second piece.
    EXPECT_EQ(MENU_MUSIC_2, context.musicManager->getCurrentMusicId());
    EXPECT_TRUE(UI::menuMusic2->isPlaying());
    // stopMenuMusic returns the index of the piece it stopped, which lets a caller start the same
    // piece again later.
    EXPECT_EQ(1, UI::stopMenuMusic());
    EXPECT_EQ("", context.musicManager->getCurrentMusicId());
    context.musicManager->stopAll();
}

// The same name fails as a sound and loads as a stream, because only loadStream goes on to the
// music location.
TEST_F(UISoundsOnOpenAL, AStreamIsLookedForInTheMusicLocationAfterTheSoundLocation) {
    testsupport::CaptureAppender capture;
    EXPECT_FALSE(UI::loadSound(audio, MENU_MUSIC_2));
    EXPECT_TRUE(UI::loadStream(audio, MENU_MUSIC_2, true, true));
    EXPECT_TRUE(UI::loadStream(audio, MENU_MUSIC_1, true, true));
    // A name that no location has: empty, without a message.
    EXPECT_FALSE(UI::loadSound(audio, "ui.audio.nothing.01.ogg"));
    EXPECT_FALSE(UI::loadStream(audio, "ui.audio.nothing.01.ogg", false, false));
    // The count covers every call above, so the failed loadSound of a music name must be silent
    // too.
    EXPECT_EQ(0u, capture.size());
}

// A file that is found but cannot be decoded gives one message, unlike a name that is not found,
// which gives none.
TEST_F(UISoundsOnOpenAL, ASoundThatDoesNotDecodeIsLoggedAndLeftEmpty) {
    testsupport::ScopedLogLevel warnings("com.corvane.client.UIResources", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    EXPECT_FALSE(UI::loadSound(audio, "test.brokenheaders.ogg"));
    EXPECT_EQ(1u, capture.size());
}

// An audio manager that makes nothing and records the settings it is given.
class SettingsOnlyAudio : public GameClient::AudioManager {
public:
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { return eng::Handle<GameClient::AudioMetaDB>(); }
    void restart() override {}
    void shutdown() override {}
    void releaseBuffers() override {}
    // The empty factory makes every stream fail, as the empty data from loadAudioData does for
    // sounds decoded whole; load must survive both.
    eng::Handle<GameClient::AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>&) override {
        return eng::Handle<GameClient::AudioStreamFactory>();
    }
    eng::Handle<GameClient::AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>&) override {
        return eng::Handle<GameClient::AudioData>();
    }
    eng::Handle<GameClient::Sound> load(const eng::Handle<GameClient::SoundConfig>&) override {
        return eng::Handle<GameClient::Sound>();
    }
    eng::Handle<GameClient::Foley> load(const eng::Handle<GameClient::FoleyConfig>&) override {
        return eng::Handle<GameClient::Foley>();
    }
    std::vector<eng::Handle<GameClient::Channel> > getChannels() override {
        return std::vector<eng::Handle<GameClient::Channel> >();
    }
    void setGain(float value) override { gain = value; }
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool value) override { mute = value; }
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float) override {}
    void duck() override {}
    void unduck() override {}

    // Starting at -1 and unmuted, the fields can match the test's 0.5 and true only if load really
    // passed the settings on.
    float gain = -1.0f;
    bool mute = false;
};

TEST_F(UISoundsOnOpenAL, LoadAppliesTheAudioSettingsAndSoundsWithoutMetaDataStayEmpty) {
    configuration->getProperties()->setProperty("audio.gain", "0.5");
    configuration->getProperties()->setProperty("audio.mute", "1");
    eng::Handle<SettingsOnlyAudio> settings = new SettingsOnlyAudio;
    UI::Context context;
    context.audioManager = settings;
    context.configuration = configuration;
    testsupport::ScopedLogLevel warnings("com.corvane.client.UIResources", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    UI::load(context);
    EXPECT_FLOAT_EQ(0.5f, settings->gain);
    EXPECT_TRUE(settings->mute);
    EXPECT_FALSE(UI::confirmSound);
    EXPECT_FALSE(UI::menuMusic1);
    // Without a sound there is no track record either, so an empty track is how a piece that did
    // not load shows itself.
    EXPECT_FALSE(UI::menuMusicTrack1);
    // Sounds decoded whole and streamed ones fail with different messages, so one of each is
    // checked.
    EXPECT_TRUE(capture.contains("no audio data for `ui.audio.mouseConfirm.01.ogg'"));
    EXPECT_TRUE(capture.contains("no audio stream for `ui.audio.menuMusic.02.ogg'"));
}

// The menu music's turns, with the music manager and counting sounds.
class MenuMusicTest : public gwentest::GwenTest {
protected:
    // The context has no audio manager, so the tracks are put in by hand, after load, which fills
    // the same globals. The counting sounds are ready by then, since their member initialisers run
    // before this body.
    MenuMusicTest() : music(new GameClient::MusicManager) {
        UI::Context context;
        context.musicManager = music;
        UI::load(context);
        UI::menuMusicTrack1 = track(MENU_MUSIC_1, first);
        UI::menuMusicTrack2 = track(MENU_MUSIC_2, second);
    }
    // The manager stops its music before the reset frees the tracks and drops the global sounds.
    ~MenuMusicTest() override {
        music->stopAll();
        resetUIResources();
    }

    static std::unique_ptr<GameClient::MusicTrack> track(const char* name, const eng::Handle<uirestest::FakeSound>& sound) {
        std::unique_ptr<GameClient::MusicTrack> t(new GameClient::MusicTrack);
        t->source.name = name;
        t->source.type = GameContract::MUSIC;
        t->looping = true;
        t->sound = sound;
        return t;
    }
    // Frames of 0.1 s on the toolkit clock, the music manager updated with them.
    void run(double seconds) {
        // The small margin absorbs rounding: ten additions of 0.1 give slightly less than 1.0, so
        // without it run(1.0) would take an eleventh step.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            advance(0.1);
            frame();
            // The manager is told the elapsed time directly, so this value must match the clock
            // step or fades and menu timers would drift apart.
            music->update(0.1f);
        }
    }

    eng::Handle<GameClient::MusicManager> music;
    eng::Handle<uirestest::FakeSound> first = new uirestest::FakeSound;
    eng::Handle<uirestest::FakeSound> second = new uirestest::FakeSound;
};

TEST_F(MenuMusicTest, TheSamePieceTwiceChangesNothing) {
    Gwen::Controls::Base* menu = new Gwen::Controls::Base(canvas);
    UI::playMenuMusic(menu, 0);
    UI::playMenuMusic(menu, 0);
    EXPECT_EQ(1, first->plays);
    EXPECT_EQ(MENU_MUSIC_1, music->getCurrentMusicId());
    EXPECT_EQ(MENU_MUSIC_1, UI::currentMenuMusic);
    EXPECT_EQ(0, UI::currentMenuMusicIndex);
}

// The timeline is 10 s of the first piece, then 3, 52 and 6 s of the second. At 65 s the first
// piece's 60 s are over but the second has played only 55; at 71 s it has played 61 and has ended.
TEST_F(MenuMusicTest, TheOtherPieceReplacesTheFirstWhoseTimerThenEndsWithoutStoppingIt) {
    Gwen::Controls::Base* menu = new Gwen::Controls::Base(canvas);
    UI::playMenuMusic(menu, 0);
    run(10.0);
    UI::playMenuMusic(menu, 1);
    EXPECT_EQ(MENU_MUSIC_2, music->getCurrentMusicId());
    EXPECT_EQ(1, second->plays);
    run(3.0);
    EXPECT_EQ(1, first->stops); // faded out and stopped by the music manager
    // 60 s after the first piece started, the second plays on ...
    run(52.0);
    EXPECT_EQ(1, UI::currentMenuMusicIndex);
    EXPECT_EQ(0, second->stops);
    // ... until 60 s after its own start.
    run(6.0);
    EXPECT_EQ(-1, UI::currentMenuMusicIndex);
    EXPECT_EQ("", music->getCurrentMusicId());
    // The timer has already cleared the state, so a later stop finds nothing and returns -1.
    EXPECT_EQ(-1, UI::stopMenuMusic());
}

// 65 s is past the 60 s after which a piece started with a control ends; with a null control no
// such limit applies.
TEST_F(MenuMusicTest, WithoutAControlTheMusicPlaysUntilStopped) {
    UI::playMenuMusic(nullptr, 1);
    run(65.0);
    EXPECT_EQ(1, UI::currentMenuMusicIndex);
    EXPECT_EQ(1, UI::stopMenuMusic());
    EXPECT_EQ(-1, UI::currentMenuMusicIndex);
    EXPECT_EQ("", UI::currentMenuMusic);
}

// The level's piece is started on the manager directly, so the menu music's own index stays at -1
// and stopMenuMusic must not touch a piece it did not start.
TEST_F(MenuMusicTest, StoppingWithNothingPlayingLeavesTheMusicManagerAlone) {
    eng::Handle<uirestest::FakeSound> levelPiece = new uirestest::FakeSound;
    music->playMusic("level.piece", *track("level.piece", levelPiece));
    EXPECT_EQ(-1, UI::stopMenuMusic());
    EXPECT_EQ("level.piece", music->getCurrentMusicId());
}

// Each refused request comes while the first piece plays: a missing track, an index too high and
// one below zero. None may stop that piece or change the stored index.
TEST_F(MenuMusicTest, APieceThatDidNotLoadOrAnotherIndexPlaysNothing) {
    UI::playMenuMusic(nullptr, 0);
    UI::menuMusicTrack2.reset();
    UI::playMenuMusic(nullptr, 1);
    UI::playMenuMusic(nullptr, 2);
    UI::playMenuMusic(nullptr, -1);
    EXPECT_EQ(0, UI::currentMenuMusicIndex);
    EXPECT_EQ(MENU_MUSIC_1, music->getCurrentMusicId());
    EXPECT_EQ(0, first->stops);
}

} // namespace uisoundstest
