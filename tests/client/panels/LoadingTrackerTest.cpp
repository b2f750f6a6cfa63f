// The loading tracker and its asset listener on the toolkit's test canvas: what the worker threads
// report reaches the display only through the main thread's queue, the dots and the streaming
// counter follow the manual clock, and finish hands over to the display. Built also with
// ThreadSanitizer (label client_loading), where the threads' hand-off is checked.
#include "panels/LoadingTracker.h"

#include "util/GameTask.h"

#include "support/GwenFixture.h"

#include <Gwen/Anim.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace LoadingTrackerTest {

using GameClient::LoadingTracker;

// A display that records what it is told, on a plain control of the canvas.
class RecordingDisplay : public GameClient::LoadingAdapter {
public:
    explicit RecordingDisplay(Gwen::Controls::Base* canvas) : control(new Gwen::Controls::Base(canvas, "Display")) {}
    Gwen::Controls::Base* getControl() override { return control; }
    void setTexture(const std::string& name) override { textures.push_back(name); }
    void setStatus(const std::string& text) override { status = text; }
    void setStream(const std::string& text) override { stream = text; }
    void loadingComplete() override { ++completions; }

    Gwen::Controls::Base* control;
    std::vector<std::string> textures;
    std::string status;
    std::string stream;
    int completions = 0;
};

class LoadingTrackerTest : public gwentest::GwenTest {
protected:
    LoadingTrackerTest()
        : queue(new GameClient::GameTaskQueue(clock)), tracker(new LoadingTracker(queue)), display(canvas) {
        tracker->setLoadingAdapter(&display);
        queue->run(); // the streaming state the tracker starts in
    }
    ~LoadingTrackerTest() override {
        tracker->setLoadingAdapter(nullptr);
        queue->destroy();
    }

    // A frame of the given length: the queue's tasks, then the toolkit's animations.
    void step(double seconds) {
        advance(seconds);
        queue->run();
        frame();
    }

    eng::Handle<GameClient::GameTaskQueue> queue;
    eng::Handle<LoadingTracker> tracker;
    RecordingDisplay display;
};

TEST_F(LoadingTrackerTest, ReportsOfOtherThreadsReachTheDisplayOnlyThroughTheMainQueue) {
    std::thread worker([this] {
        const GameClient::AssetManagerListenerPtr listener = tracker->getAssetListener();
        listener->setRemaining(12);
        listener->downloading("model.knight", 0, 2048);
        listener->setRemaining(5);
        listener->setTexture("field");
    });
    worker.join();
    // Nothing reached the display before the main thread ran its queue.
    EXPECT_TRUE(display.textures.empty() || display.textures.back().empty());
    step(0.1);
    ASSERT_FALSE(display.textures.empty());
    EXPECT_EQ("field", display.textures.back());
    EXPECT_EQ("Streaming Asset Count : 7 / 12", display.status);
    EXPECT_EQ("model.knight", display.stream);

    // The total follows the largest remaining count seen since the last drop: 12, 5, 9 is 0 / 9.
    tracker->getAssetListener()->setRemaining(12);
    tracker->getAssetListener()->setRemaining(5);
    tracker->getAssetListener()->setRemaining(9);
    step(0.1);
    EXPECT_EQ("Streaming Asset Count : 0 / 9", display.status);
}

TEST_F(LoadingTrackerTest, ManyThreadsReportWhileTheMainThreadRunsFrames) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, t] {
            const GameClient::AssetManagerListenerPtr listener = tracker->getAssetListener();
            for (int i = 0; i < 200; ++i) {
                listener->setRemaining(200 - i);
                listener->downloading("asset." + std::to_string(t) + "." + std::to_string(i), i, 1024);
                if (i % 50 == 0) tracker->updateLoadState(GameClient::LoadStreaming, std::string());
                if (i % 40 == 0) listener->setTexture("level." + std::to_string(i));
            }
        });
    }
    for (int f = 0; f < 50; ++f) step(0.02);
    for (std::thread& worker : workers) worker.join();
    step(0.02);
    step(0.02);
    EXPECT_EQ(GameClient::LoadStreaming, tracker->getState());
    EXPECT_EQ(0u, display.status.find("Streaming Asset Count : "));
    EXPECT_EQ("level.160", tracker->getTextureName());
}

TEST_F(LoadingTrackerTest, TheDotsBreatheBetweenNoneAndTwentyOneStepAQuarterSecond) {
    tracker->updateLoadState(GameClient::LoadLevelAssets, std::string());
    step(0.1);
    auto dots = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += ". ";
        return text;
    };
    // Frames of 0.1 s: a step every third frame (0.3 s past the last), up to twenty, then down.
    auto steps = [this](int n) {
        for (int i = 0; i < 3 * n; ++i) step(0.1);
    };
    steps(1);
    EXPECT_EQ("Loading level assets " + dots(1), display.status);
    steps(1);
    EXPECT_EQ("Loading level assets " + dots(2), display.status);
    steps(18);
    EXPECT_EQ("Loading level assets " + dots(20), display.status);
    steps(1);
    EXPECT_EQ("Loading level assets " + dots(19), display.status);
    steps(19);
    EXPECT_EQ("Loading level assets ", display.status);
    steps(1);
    EXPECT_EQ("Loading level assets " + dots(1), display.status);

    // The caller's text stands in for the state's.
    tracker->updateLoadState(GameClient::LoadBuilding, "Building Grids");
    step(0.1);
    steps(1);
    EXPECT_EQ("Building Grids " + dots(1), display.status);
}

TEST_F(LoadingTrackerTest, FinishStopsTheUpdaterAndTellsTheDisplayOnce) {
    tracker->updateLoadState(GameClient::LoadLevelAssets, "Loading");
    step(0.3);
    ASSERT_FALSE(display.status.empty());
    tracker->finish();
    EXPECT_EQ(1, display.completions);
    EXPECT_EQ("", display.status);
    EXPECT_EQ(nullptr, tracker->getAnimatedControl());
    step(0.3);
    EXPECT_EQ(GameClient::LoadComplete, tracker->getState());
    EXPECT_EQ("", display.status);
    EXPECT_EQ("", display.stream);
}

TEST_F(LoadingTrackerTest, AnotherDisplayIsClearedThenGivenTheCurrentTexts) {
    tracker->getAssetListener()->setTexture("field");
    step(0.1);
    RecordingDisplay second(canvas);
    second.status = "old";
    tracker->setLoadingAdapter(&second);
    // The texts were emptied: the new display hears the empty texture and status.
    EXPECT_EQ(std::vector<std::string>({"", ""}), second.textures);
    EXPECT_EQ("", second.status);
    EXPECT_EQ(second.control, tracker->getAnimatedControl());
}

} // namespace LoadingTrackerTest
