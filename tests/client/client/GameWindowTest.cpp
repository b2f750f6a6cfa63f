// The platform-neutral window headless, over a fake platform window: the first start's display
// settings, the frame tick's step order and queue drains, scenes, the scaled viewport, the
// simulation scale and closing. GL calls go to the engine's null API.
#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"
#include "client/uires/UIResources.h"

#include "audio/AudioManager.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "fx/MusicManager.h"
#include "platform/PlatformService.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <algorithm>
#include <eng/BuiltInMaterials>
#include <eng/CanvasRenderer>
#include <eng/ColorRGBA>
#include <eng/Display>
#include <eng/Renderer>
#include <eng/Scene>

#include "WindowFixture.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <eng/Exception>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using GameClient::GameWindow;
using GameClient::GameWindowServices;

namespace gamewindowtest {

// The fakes of a test hold a reference to one such vector, so its order is the order of calls
// across window, scenes, tasks, music and audio. Tests compare it whole, which means an extra,
// missing or swapped step fails as well.
typedef std::vector<std::string> StepLog;

// std::to_string prints six decimals, so a frame of a quarter second reads "pump 0.250000". The
// tests' expected entries are spelled that way.
std::string withTime(const char* step, float seconds) { return std::string(step) + " " + std::to_string(seconds); }

// The platform window's part: a desktop of a given size, and a record of each pump and swap.
class FakePlatformWindow : public GameWindow {
public:
    // The log is kept by reference and must outlive the window. In the fixture it is a member,
    // while the windows are locals of a test body or temporaries, so they are destroyed first.
    FakePlatformWindow(const GameWindowServices& services, StepLog& log, int desktopWidth, int desktopHeight)
        : GameWindow(nullptr, services), m_log(log), m_desktopWidth(desktopWidth), m_desktopHeight(desktopHeight) {}

    // The base's open has to come first: it settles width and height from the settings or the
    // desktop, and the canvas is built from them. Run the other way round, the canvas would get
    // the sizes from before opening.
    void open() override {
        GameWindow::open();
        canvasRenderer->scene = emptyScene;
        canvasRenderer->setCanvas(eng::Canvas{width, height, false});
    }
    int getDesktopWidth() override { return m_desktopWidth; }
    int getDesktopHeight() override { return m_desktopHeight; }
    // There is no display to switch, so the sizes the tests read back come from the configuration
    // and the faked desktop alone.
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float frameTime) override { m_log.push_back(withTime("pump", frameTime)); }
    void swapBuffers() override { m_log.push_back("swap"); }

private:
    StepLog& m_log;
    int m_desktopWidth;
    int m_desktopHeight;
};

// The music of a music set, which tells when the music manager looks at it and when it stops.
class RecordingMusic : public GameClient::Sound {
public:
    // The music manager works through this interface. Its look at the music shows as a call of
    // isPlaying and its end as a call of stop; the other calls leave no entry, so they cannot
    // upset an exact comparison of the log.
    explicit RecordingMusic(StepLog& log) : m_log(log) {}
    float getGain() override { return 1.0f; }
    void play() override {}
    void setPlayhead(float) override {}
    void setGain(float) override {}
    void stop() override { m_log.push_back("music stop"); }
    // Answering true keeps the music counted as still playing, so it is there to be looked at
    // again in the next frame.
    bool isPlaying() override {
        m_log.push_back("music update");
        return true;
    }
    void setDuckable(bool) override {}
    float getDuration() override { return 1.0f; }
    eng::Handle<GameClient::SoundConfig> getConfig() override { return nullptr; }

private:
    StepLog& m_log;
};

// Puts one recording sound on the window's music manager. The second track of the set is left
// empty, so the music entries in the log come from this sound.
void pushMusic(GameClient::GameWindow& window, StepLog& log) {
    GameClient::MusicTrack music;
    music.sound = new RecordingMusic(log);
    window.getMusicManager()->pushMusicSet("level", music, GameClient::MusicTrack());
}

// Update and shutdown are logged because their place among the other steps is under test. Setters
// do nothing, so they may be called without changing the log, while calls that would have to
// return an object throw, so an unexpected use ends the test instead of passing unseen.
class RecordingAudioManager : public GameClient::AudioManager {
public:
    explicit RecordingAudioManager(StepLog& log) : m_log(log) {}
    // What the window never asks for (the sound types it would return are not needed here).
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { throw std::logic_error("not for the window"); }
    void restart() override {}
    void shutdown() override { m_log.push_back("audio shutdown"); }
    void releaseBuffers() override {}
    eng::Handle<GameClient::AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>&) override {
        throw std::logic_error("not for the window");
    }
    eng::Handle<GameClient::AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>&) override {
        throw std::logic_error("not for the window");
    }
    eng::Handle<GameClient::Sound> load(const eng::Handle<GameClient::SoundConfig>&) override {
        throw std::logic_error("not for the window");
    }
    eng::Handle<GameClient::Foley> load(const eng::Handle<GameClient::FoleyConfig>&) override {
        throw std::logic_error("not for the window");
    }
    std::vector<eng::Handle<GameClient::Channel> > getChannels() override { throw std::logic_error("not for the window"); }
    void setGain(float) override {}
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool) override {}
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float frameTime) override { m_log.push_back(withTime("audio", frameTime)); }
    void duck() override {}
    void unduck() override {}

private:
    StepLog& m_log;
};

// A scene that records its update and drawing; as the GUI scene does, its update may drain the
// window's queues.
class RecordingScene : public eng::Scene {
public:
    RecordingScene(StepLog& log, const std::string& name) : m_log(log), m_name(name) {}
    bool render(eng::Renderer&) override {
        m_log.push_back(m_name + " render");
        return true;
    }
    // The entry is written before the queues are drained, so tasks run from here stand after the
    // scene's own update in the log. It holds the total game time first, then the frame's share of
    // it.
    void update(float time, float frameTime) override {
        m_log.push_back(m_name + " update " + std::to_string(time) + " " + std::to_string(frameTime));
        if (drainOn) drainOn->runTaskQueues();
    }
    // Null leaves the queues to the window's tick. It is a plain pointer, so the scene does not
    // keep the window alive, and the window has to exist for as long as the scene is updated.
    GameWindow* drainOn = nullptr;

private:
    StepLog& m_log;
    std::string m_name;
};

// Posts itself again on every run, so a second drain in one frame would show a second entry.
class RepostingTask : public GameClient::GameTask {
public:
    // The queue is given as a function and looked up on each run, so a repost goes to the queue
    // the window has at that moment and the task holds no queue itself.
    RepostingTask(StepLog& log, const std::string& name, std::function<eng::Handle<GameClient::GameTaskQueue>()> queue)
        : m_log(log), m_name(name), m_queue(queue) {}
    void run(bool cancelled) override {
        m_log.push_back(cancelled ? m_name + " cancelled" : m_name);
        // A cancelled task must not post itself again, or a queue being emptied would be handed
        // new work by the very task it is dropping.
        if (!cancelled) m_queue()->enqueue(this);
    }

private:
    StepLog& m_log;
    std::string m_name;
    std::function<eng::Handle<GameClient::GameTaskQueue>()> m_queue;
};

// Runs once and leaves a different entry for a run than for a cancellation, so a log tells which
// of the two happened to a pending task.
class RecordingTask : public GameClient::GameTask {
public:
    RecordingTask(StepLog& log, const std::string& name) : m_log(log), m_name(name) {}
    void run(bool cancelled) override { m_log.push_back(cancelled ? m_name + " cancelled" : m_name); }

private:
    StepLog& m_log;
    std::string m_name;
};

// Its entry marks the point in the frame at which the platform service hands out its pending
// callbacks.
class StatsListener : public Platform::Listener {
public:
    explicit StatsListener(StepLog& log) : m_log(log) {}
    void onUserStatsReceived(uint64_t, int) override { m_log.push_back("platform callback"); }

private:
    StepLog& m_log;
};

// Time stands still here unless a test moves the manual clock, which is what makes the frame times
// in the logs exact. A test fills in services before it makes the window, since the window
// receives them in its constructor.
class GameWindowTest : public windowtest::WindowFixture {
protected:
    // The window comes back constructed but not opened, because some tests look at queues, closing
    // or threads without any display settings applied. A test that needs an audio manager or a
    // platform must set it in services before this call.
    eng::Handle<FakePlatformWindow> makeWindow(const std::string& properties, int desktopWidth = 1920,
                                               int desktopHeight = 1080) {
        services.configuration = configure(properties);
        services.clock = clock;
        return new FakePlatformWindow(services, log, desktopWidth, desktopHeight);
    }
    // The clock takes microseconds: 0.25 becomes 250000. The window notices nothing until its next
    // tick measures the time since the one before.
    void advance(double seconds) { clock->advance(IceUtil::Time::microSecondsDouble(seconds * 1e6)); }

    StepLog log;
    eng::Handle<eng::ManualClock> clock = new eng::ManualClock;
    GameWindowServices services;
};

// Each row is a settings file and what opening makes of it on a 1920 x 1080 desktop. The desktop
// is taken when neither a mode nor a size is named and screenauto is not 1; otherwise missing keys
// fall back to 1024 x 768 and full screen.
TEST_F(GameWindowTest, OpenTakesTheDesktopOnTheFirstStartAndTheStoredSettingsAfterwards) {
    struct Case {
        const char* properties;
        int width;
        int height;
        bool fullscreen;
    } cases[] = {
        // First start: the desktop in full screen, saved.
        {"", 1920, 1080, true},
        {"screenauto=0\nvsync=0\n", 1920, 1080, true},
        // A file that names the mode or the size holds the player's choice, also without
        // "screenauto" (the README's keys for a window).
        {"screenauto=0\nscreenwidth=800\nscreenheight=600\ndisplaymode=WINDOWED\n", 800, 600, false},
        {"displaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\n", 1024, 768, false},
        {"displaymode=BORDERLESS_WINDOWED\n", 1024, 768, false},
        {"screenwidth=1280\nscreenheight=720\n", 1280, 720, true},
        // Narrower than 4:3: the menus are scaled by the width, or they would overflow its sides.
        {"screenwidth=1280\nscreenheight=1024\ndisplaymode=WINDOWED\n", 1280, 1024, false},
        // Later starts keep what is stored.
        {"screenauto=1\nscreenwidth=1024\nscreenheight=768\ndisplaymode=WINDOWED\n", 1024, 768, false},
        {"screenauto=1\ndisplaymode=BORDERLESS_WINDOWED\n", 1024, 768, false},
        {"screenauto=1\n", 1024, 768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        eng::Handle<FakePlatformWindow> window = makeWindow(c.properties);
        window->open();
        EXPECT_EQ(c.width, window->getWidth());
        EXPECT_EQ(c.height, window->getHeight());
        EXPECT_EQ(c.fullscreen, window->isFullscreen());
        // These are engine-wide values that outlast the window, so each row also shows that
        // opening overwrites what the previous row left behind.
        EXPECT_EQ(c.width, eng::screenWidth);
        EXPECT_EQ(c.height, eng::screenHeight);
        // The interface is designed for 1024 x 768 and takes the smaller of the two ratios. 1920 x
        // 1080 gives 1.40625 by height and 1.875 by width, so height decides; 1280 x 1024 gives
        // 1.333 by height and 1.25 by width, so width does.
        EXPECT_FLOAT_EQ(std::min(c.height / 768.0f, c.width / 1024.0f), eng::guiScaleFactor);
        EXPECT_FLOAT_EQ(eng::guiScaleFactor, GameClient::UIResources::uiScale);
    }
}

TEST_F(GameWindowTest, FirstStartSavesTheDesktopSizeInFullScreen) {
    eng::Handle<FakePlatformWindow> window = makeWindow("vsync=0\n");
    window->open();
    // What the next start reads.
    eng::Handle<GameClient::Configuration> saved = configure(readProperties());
    EXPECT_EQ(1920, saved->getProperties()->getPropertyAsInt("screenwidth"));
    EXPECT_EQ(1080, saved->getScreenHeight());
    EXPECT_EQ(GameClient::DisplayMode::FULLSCREEN, saved->getDisplayMode());
    EXPECT_EQ(1, saved->getProperties()->getPropertyAsInt("screenauto"));
    // The fallback of 1 is the opposite of the stored 0, so a vsync key lost while saving would
    // show as 1 and fail here.
    EXPECT_EQ(0, saved->getProperties()->getPropertyAsIntWithDefault("vsync", 1));
}

// The file is compared as text. Naming a mode and a size already counts as a choice, so opening
// must not add screenauto or any other key to it.
TEST_F(GameWindowTest, TheReadmesWindowSettingsOpenAWindowAndAreNotRewritten) {
    const std::string settings = "displaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\n";
    eng::Handle<FakePlatformWindow> window = makeWindow(settings);
    window->open();
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_EQ(settings, readProperties());
}

// Mode names are matched by case: "windowed" is not WINDOWED. Had it been accepted, the window
// would not be in full screen.
TEST_F(GameWindowTest, ADisplayModeThatNamesNoneOpensInFullScreen) {
    // Loading dropped it, with a Warn: the default mode.
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\ndisplaymode=windowed\n");
    window->open();
    EXPECT_TRUE(window->isFullscreen());
    // Put on the settings behind loading's back, it is still refused.
    window->getConfiguration()->getProperties()->setProperty("displaymode", "WINDOWD");
    // Opening the same window again reads the settings afresh, so the value set just above reaches
    // the check without going through loading.
    EXPECT_THROW(window->open(), eng::IllegalArgumentException);
}

TEST_F(GameWindowTest, OpenSetsTheEngineGamma) {
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\ngammaCorrected=1\ngamma=2.2\n");
    window->open();
    EXPECT_TRUE(eng::gammaEnabled);
    EXPECT_FLOAT_EQ(2.2f, eng::gamma);
    // The second window has no gamma keys. Gamma is engine-wide, so opening must put back 1.0 and
    // switch the correction off, rather than leave the first window's 2.2 in force.
    makeWindow("screenauto=1\n")->open();
    EXPECT_FALSE(eng::gammaEnabled);
    EXPECT_FLOAT_EQ(1.0f, eng::gamma);
}

// Two frames are traced: one whose scene drains the queues during its update, one in which the
// tick has to do it. The reposting tasks leave one entry per drain, so a frame that drained twice
// would list "main task" twice.
TEST_F(GameWindowTest, TickRunsItsStepsInOrderAndDrainsTheQueuesOncePerFrame) {
    testsupport::TempDir platformFolder;
    Platform::Service platform;
    Platform::Settings settings;
    settings.folder = platformFolder.path();
    platform.start(settings);
    StatsListener listener(log);
    platform.addListener(&listener);
    services.platform = &platform;
    services.audioManager = new RecordingAudioManager(log);

    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    window->open();
    // The tasks wait in the window's own queues, so they capture a plain pointer: a handle in them
    // would make the window keep itself alive.
    GameWindow* w = window.get();
    window->getMainQueue()->enqueue(new RepostingTask(log, "main task", [w] { return w->getMainQueue(); }));
    window->getLevelQueue()->enqueue(new RepostingTask(log, "level task", [w] { return w->getLevelQueue(); }));

    // The GUI scene drains the queues itself: the tick does not drain them again.
    eng::Handle<RecordingScene> gui = new RecordingScene(log, "gui");
    gui->drainOn = w;
    window->setScene(gui.get());
    pushMusic(*window, log);
    // Asked for before the frame, so that an answer is pending when the tick reaches the platform
    // service. It is not asked again, which is why the second frame has no platform callback.
    ASSERT_TRUE(platform.requestCurrentStats());
    advance(0.25);
    window->tick();
    EXPECT_EQ((StepLog{"pump 0.250000", "audio 0.250000", "music update", "platform callback", "gui update 0.250000 0.250000",
                       "main task", "level task", "gui render", "swap"}),
              log);

    // A level scene is shown: no current scene, the tick drains the queues after the session.
    log.clear();
    eng::Handle<RecordingScene> level = new RecordingScene(log, "level");
    // Showing a level takes the current scene away. The tick then draws the level scene but does
    // not update it, hence no "level update" below, and the tasks reposted in the first frame are
    // run by the tick itself before drawing.
    window->setLevelScene(level);
    EXPECT_EQ(nullptr, window->getCurrentScene());
    advance(0.5);
    window->tick();
    EXPECT_EQ((StepLog{"pump 0.500000", "audio 0.500000", "music update", "main task", "level task", "level render", "swap"}), log);
    // Shut down while the listener still exists: locals are destroyed in reverse order, so the
    // listener would go before the service.
    platform.shutdown();
}

TEST_F(GameWindowTest, SetSceneWithTheCurrentSceneChangesNothing) {
    // The recorder and its scope are declared before the window, so the window is destroyed while
    // the recording API is still in place.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped(&gl);
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    window->open();
    eng::Handle<RecordingScene> menu = new RecordingScene(log, "menu");
    eng::Handle<RecordingScene> other = new RecordingScene(log, "other");
    eng::Renderer& renderer = *window->getCanvasRenderer()->renderer;

    window->setScene(menu.get());
    // Unlike the default clear colour, so a reset by the repeated setScene would be visible.
    const eng::ColorRGBA fog(0.5f, 0.25f, 0.125f, 1.0f);
    renderer.setClearColor(fog);
    // Drops the calls made so far, so the check for an empty list sees just those of setting the
    // same scene again.
    gl.clearCalls();
    window->setScene(menu.get());
    EXPECT_EQ(fog, renderer.clearColor);
    EXPECT_TRUE(gl.calls().empty());
    EXPECT_EQ(menu.get(), window->getCanvasRenderer()->scene.get());

    // Another scene starts from the engine's default clear colour.
    window->setScene(other.get());
    EXPECT_EQ(eng::Renderer::defaultClearColor(), renderer.clearColor);
    // The list was emptied before the repeated setScene, so this single black call belongs to the
    // change to the other scene.
    EXPECT_EQ((std::vector<std::string>{testsupport::glCall("clearColor", 0.0f, 0.0f, 0.0f, 1.0f)}),
              gl.callsOf("clearColor"));
    EXPECT_EQ(other.get(), window->getCurrentScene());
    EXPECT_EQ(other.get(), window->getCanvasRenderer()->scene.get());
}

// The offset is half of what the scaled size leaves free: at half scale (1024 - 512) / 2 = 256. It
// is taken before the size is truncated: (1366 - 1024.5) / 2 = 170.75 gives 170, where using the
// truncated 1024 would give 171.
TEST_F(GameWindowTest, ScaledViewportIsCentredAndTruncated) {
    struct Case {
        const char* size;
        float scale;
        GameClient::Viewport expected;
    } cases[] = {
        {"screenwidth=1024\nscreenheight=768\n", 1.0f, {0, 0, 1024, 768}},
        {"screenwidth=1024\nscreenheight=768\n", 0.5f, {256, 192, 512, 384}},
        // 170.75, 96, 1024.5 and 576 before truncation.
        {"screenwidth=1366\nscreenheight=768\n", 0.75f, {170, 96, 1024, 576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        eng::Handle<FakePlatformWindow> window = makeWindow(std::string("screenauto=1\n") + c.size);
        window->open();
        window->setUiScale(c.scale);
        const GameClient::Viewport v = window->getScaledViewport();
        EXPECT_EQ(c.expected.x, v.x);
        EXPECT_EQ(c.expected.y, v.y);
        EXPECT_EQ(c.expected.width, v.width);
        EXPECT_EQ(c.expected.height, v.height);
    }
}

// The pump and the scene receive scaled time, so at zero they still run each frame, with a frame
// time of 0 and the total held at 1 second. No audio manager is set and no music pushed, so those
// steps leave no entry.
TEST_F(GameWindowTest, SimulationScaleZeroFreezesGameTimeWhileFramesGoOn) {
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    window->open();
    eng::Handle<RecordingScene> scene = new RecordingScene(log, "scene");
    window->setScene(scene.get());
    advance(1.0);
    window->tick();
    window->setSimulationScale(0.0f);
    log.clear();
    advance(1.0);
    window->tick();
    advance(1.0);
    window->tick();
    EXPECT_EQ((StepLog{"pump 0.000000", "scene update 1.000000 0.000000", "scene render", "swap", "pump 0.000000",
                       "scene update 1.000000 0.000000", "scene render", "swap"}),
              log);
    // Wall-clock frames still measure: back at half speed, a second counts half.
    window->setSimulationScale(0.5f);
    advance(1.0);
    window->tick();
    // One second at full speed plus half of the last one. The two frozen seconds are gone for
    // good; had the clock not been measured during them, all three would be halved now and the
    // total would be 2.5.
    EXPECT_FLOAT_EQ(1.5f, window->getTimer()->getTimeInSeconds());
    EXPECT_FLOAT_EQ(0.5f, window->getTimer()->getTimePerFrame());
}

TEST_F(GameWindowTest, ResetLevelQueueRunsThePendingTasksCancelledAndStartsAFreshQueue) {
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    // The queue exists without opening the window. Holding on to it also keeps its address taken,
    // so the new queue cannot land there and the comparison of the two pointers below means
    // something.
    eng::Handle<GameClient::GameTaskQueue> old = window->getLevelQueue();
    old->enqueue(new RecordingTask(log, "level task"));
    window->resetLevelQueue();
    EXPECT_EQ((StepLog{"level task cancelled"}), log);
    EXPECT_NE(old.get(), window->getLevelQueue().get());
    window->getLevelQueue()->enqueue(new RecordingTask(log, "next level task"));
    window->runTaskQueues();
    EXPECT_EQ((StepLog{"level task cancelled", "next level task"}), log);
}

// The level task leaves no entry: closing neither runs nor cancels what waits in the level queue,
// which has resetLevelQueue for that. The music is stopped before the audio manager it plays
// through is shut down.
TEST_F(GameWindowTest, CloseCancelsTheMainAndOtherQueuesStopsTheMusicThenShutsTheAudioDown) {
    services.audioManager = new RecordingAudioManager(log);
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    pushMusic(*window, log);
    window->getMainQueue()->enqueue(new RecordingTask(log, "main task"));
    window->getOtherQueue()->enqueue(new RecordingTask(log, "other task"));
    window->getLevelQueue()->enqueue(new RecordingTask(log, "level task"));
    window->close();
    EXPECT_EQ((StepLog{"main task cancelled", "other task cancelled", "music stop", "audio shutdown"}), log);
    EXPECT_FALSE(window->getMusicManager());
    // A late post from another thread is refused, not run and not a crash.
    window->getMainQueue()->enqueue(new RecordingTask(log, "late task"));
    window->getMainQueue()->run();
    // Still the four entries from closing, so the late task was neither run nor reported as
    // cancelled.
    EXPECT_EQ(4u, log.size());
}

// The thread that constructs a window becomes the main thread. The flag starts as true, so it
// takes the other thread's answer to make the last check pass, and the join comes before the flag
// is read.
TEST_F(GameWindowTest, ConstructionRecordsTheMainThread) {
    eng::Handle<FakePlatformWindow> window = makeWindow("screenauto=1\n");
    EXPECT_TRUE(GameWindow::isMainThread());
    bool other = true;
    std::thread thread([&other] { other = GameWindow::isMainThread(); });
    thread.join();
    EXPECT_FALSE(other);
}

// Default services hold a null configuration handle, and the constructor throws on it, so no
// half-made window is left to open.
TEST_F(GameWindowTest, AWindowWithoutConfigurationIsRefused) {
    GameWindowServices none;
    EXPECT_THROW(FakePlatformWindow(none, log, 1920, 1080), eng::NullHandleException);
}

TEST(GameTimer, ScalesFrameTimeAndGameTimeButNotTheResolution) {
    eng::Handle<eng::ManualClock> clock = new eng::ManualClock;
    eng::Handle<GameClient::GameTimer> timer = new GameClient::GameTimer(clock);
    EXPECT_EQ(1000000, timer->getResolution());
    timer->setTimeScale(2.0f);
    clock->advance(IceUtil::Time::milliSeconds(100));
    // The 100 milliseconds on the clock are doubled when the timer is updated: 0.2 seconds for
    // this frame, and 200 milliseconds added to the game time.
    timer->update();
    EXPECT_FLOAT_EQ(0.2f, timer->getTimePerFrame());
    EXPECT_EQ(IceUtil::Time::milliSeconds(200), timer->getTime());
    // Resetting the wall-clock timer keeps the game time.
    timer->reset();
    EXPECT_EQ(IceUtil::Time::milliSeconds(200), timer->getTime());
}

} // namespace gamewindowtest

namespace gamewindowtest {

// Width and height in pixels. Comparing two lists also compares their order.
typedef std::vector<std::pair<int32_t, int32_t> > Sizes;

// A mode passes at 24 or 32 bits, at least 1024 x 720, and a width of at least 4/3 of its height.
// 1152 x 864 is exactly 4:3 and must not be lost to rounding; 1280 x 719 fails by one row. 1024 x
// 768 and 1920 x 1080 are each reported at both depths and offered once.
TEST(DisplayModes, OnlyWideEnough32BitModesOfAtLeast1024By720AreOfferedOnceEachBySize) {
    typedef GameClient::GameWindowWin32::ModeInfo Mode;
    const std::vector<Mode> reported = {
        {1920, 1080, 32}, {1280, 1024, 32}, // 5:4 is too narrow
        {1152, 864, 32},                    // 4:3 passes
        {1024, 768, 24},                    // 24 bits count as 32
        {1600, 900, 16}, {800, 600, 32}, {1280, 719, 32}, {1024, 768, 32}, {1280, 720, 32}, {1920, 1080, 24},
    };
    // Sorted by number of pixels, not by width: 1280 x 720 has 921600 and comes before 1152 x 864
    // with 995328.
    EXPECT_EQ((Sizes{{1024, 768}, {1280, 720}, {1152, 864}, {1920, 1080}}),
              GameClient::GameWindowWin32::filterDisplayModes(reported));
    EXPECT_TRUE(GameClient::GameWindowWin32::filterDisplayModes({}).empty());
}

TEST(DisplayModes, ADesktopNarrowerThan4To3AlsoOffersTheModesOfItsOwnShape) {
    typedef GameClient::GameWindowWin32::ModeInfo Mode;
    const Mode desktop54 = {1280, 1024, 24};
    // A virtual display that reports its one mode: nothing passes the filter but the desktop's own.
    EXPECT_EQ((Sizes{{1280, 1024}}), GameClient::GameWindowWin32::offeredDisplayModes({{1280, 1024, 24}}, desktop54));
    // Besides the 4:3 and wider modes, the 5:4 ones (32 bits, at least 1024 x 720), by pixel count.
    const std::vector<Mode> reported = {{1280, 1024, 32}, {1024, 768, 32}, {1600, 1280, 32}, {1000, 800, 32},
                                        {1280, 1024, 16}, {1152, 864, 32}, {1280, 960, 32}};
    // 1600 x 1280 passes because it has the desktop's 5:4 shape. 1000 x 800 has that shape too but
    // is under 1024 wide, and the 16-bit report of 1280 x 1024 is dropped while the 32-bit one
    // counts.
    EXPECT_EQ((Sizes{{1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1280}}),
              GameClient::GameWindowWin32::offeredDisplayModes(reported, desktop54));
    // The desktop itself, even when the list lacks it.
    EXPECT_EQ((Sizes{{1024, 768}, {1280, 1024}}),
              GameClient::GameWindowWin32::offeredDisplayModes({{1024, 768, 32}}, desktop54));
    // A desktop of a shape the filter keeps changes nothing.
    EXPECT_EQ(GameClient::GameWindowWin32::filterDisplayModes(reported),
              GameClient::GameWindowWin32::offeredDisplayModes(reported, Mode{1920, 1080, 24}));
    // A desktop of zero size adds neither a shape nor a mode of its own, so the result is the
    // plain filtered list.
    EXPECT_EQ(GameClient::GameWindowWin32::filterDisplayModes(reported),
              GameClient::GameWindowWin32::offeredDisplayModes(reported, Mode{0, 0, 0}));
}

class ClampTest : public windowtest::WindowFixture {};

// The configuration is changed in place. At 1600 x 1200 the width fits within 1920 but 1200
// exceeds 1080, so both values are replaced and no mixed size such as 1600 x 1080 arises. An empty
// mode list gives nothing to clamp to and leaves the settings alone.
TEST_F(ClampTest, AConfiguredSizeBeyondTheLargestModeBecomesThatMode) {
    struct Case {
        const char* size;
        Sizes modes;
        int width;
        int height;
    } cases[] = {
        {"screenwidth=2560\nscreenheight=1440\n", {{1024, 768}, {1920, 1080}}, 1920, 1080},
        // One direction beyond is enough; both take the largest mode's.
        {"screenwidth=1600\nscreenheight=1200\n", {{1024, 768}, {1920, 1080}}, 1920, 1080},
        {"screenwidth=1600\nscreenheight=900\n", {{1024, 768}, {1920, 1080}}, 1600, 900},
        // The defaults, 1024 x 768, against a smaller largest mode.
        {"", {{800, 600}}, 800, 600},
        {"screenwidth=2560\nscreenheight=1440\n", {}, 2560, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        eng::Handle<GameClient::Configuration> config = configure(c.size);
        GameClient::GameWindowWin32::clampToLargestMode(*config, c.modes);
        EXPECT_EQ(c.width, config->getProperties()->getPropertyAsIntWithDefault("screenwidth", 1024));
        EXPECT_EQ(c.height, config->getScreenHeight());
    }
}

// Numbers are not padded, not even the last one, which prints as 7 and not 007. Sorting such names
// as text therefore does not give their order in time: "2026-12-31" comes before "2026-3-4".
TEST(Screenshots, AreNamedAfterTheLocalTimeWithoutLeadingZeros) {
    EXPECT_EQ("screenshot (2026-3-4) (5-6-7-8).png", GameClient::GameWindowWin32::screenshotName(2026, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ("screenshot (2026-12-31) (23-59-59-999).png",
              GameClient::GameWindowWin32::screenshotName(2026, 12, 31, 23, 59, 59, 999));
}

} // namespace gamewindowtest
