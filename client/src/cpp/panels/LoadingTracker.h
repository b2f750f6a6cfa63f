// The loading screen and what drives it while a level loads:
//   LoadingTracker  collects the level's loading states and its asset manager's progress reports,
//                   which may come from other threads, and turns them into texts and a picture
//                   name on the main thread (every report from outside reaches the texts as a
//                   game task on the main thread's queue);
//   LoadingAdapter  the display the tracker drives;
// The menus' display is the loading panel (LoadingPanel.h).
#ifndef GAMECLIENT_PANELS_LOADINGTRACKER_H
#define GAMECLIENT_PANELS_LOADINGTRACKER_H

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace Gwen {
namespace Controls {
class Base;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class GameTask;
class GameTaskQueue;
class GameWindow;

// The loading phases the tracker knows (see LoadingTracker::update for their status lines).
enum LoadState {
    LoadNone = 0,
    LoadBuilding = 1,     // "Building level" (or the caller's text)
    LoadQuiet = 2,        // no status line
    LoadInitializing = 3, // "Initializing"
    LoadPreloading = 4,   // "Preloading assets"
    LoadLevelAssets = 5,  // "Loading level assets"
    LoadStreaming = 6,    // "Streaming Asset Count : done / total"
    LoadComplete = 7      // posted by finish
};

// The display a loading tracker drives. Main thread.
class LoadingAdapter {
public:
    virtual ~LoadingAdapter() {}
    // The control that carries the tracker's updater animation.
    virtual Gwen::Controls::Base* getControl() = 0;
    virtual void setTexture(const std::string& name) = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setStream(const std::string& text) = 0;
    virtual void loadingComplete() = 0;
};

// What the level's asset manager reports while it loads; any thread.
class AssetManagerListener : public virtual EngObject {
public:
    // An asset being streamed: its name, its index (unused) and its size in bytes.
    virtual void downloading(const std::string& name, int index, int64_t size) = 0;
    // The number of assets still to come.
    virtual void setRemaining(int count) = 0;
    // The picture to show: the level's id.
    virtual void setTexture(const std::string& name) = 0;
};
typedef eng::Handle<AssetManagerListener> AssetManagerListenerPtr;

class LoadingTracker : public virtual EngObject {
public:
    // Posts to the window's main-thread queue.
    explicit LoadingTracker(GameWindow& window);
    // Posts to this queue (a level of no window passes none: nothing is then ever applied).
    explicit LoadingTracker(const eng::Handle<GameTaskQueue>& mainQueue);
    ~LoadingTracker() override;

    // Any thread: the state and its text reach the tracker as a task on the main queue.
    virtual void updateLoadState(int32_t state, const std::string& text);
    // Any thread: the picture name reaches the display as a task on the main queue.
    virtual void updateTexture(const std::string& name);
    // After a teleport's grid rebuild: state 7 with the texts emptied.
    virtual void gridRebuilt() { updateLoadState(LoadComplete, std::string()); }
    // Main thread: attaches a display (clearing its texts, then passing the current ones and
    // starting the updater on its control) or detaches with null.
    virtual void setLoadingAdapter(LoadingAdapter* adapter);
    // Main thread: loading is complete; state 7 is posted, the status emptied, the updater
    // stopped and the display told.
    virtual void finish();
    // Main thread: one step of the dots and the streaming counter, `dt` in seconds.
    void update(float dt);
    // Main thread (the state task): enters the state with the caller's text.
    void applyState(int32_t state, const std::string& text);
    void setStatusText(const std::string& text);
    void setStreamText(const std::string& text);
    void applyTexture(const std::string& name);

    const AssetManagerListenerPtr& getAssetListener() const { return listener; }
    int32_t getState() const { return state; }
    const std::string& getStatusText() const { return statusText; }
    const std::string& getStreamText() const { return streamText; }
    const std::string& getDetailText() const { return detailText; }
    const std::string& getTextureName() const { return textureName; }
    LoadingAdapter* getAdapter() const { return adapter; }
    Gwen::Controls::Base* getAnimatedControl() const { return animatedControl; }

protected:
    // A tracker that posts nowhere (test doubles that override what they use).
    LoadingTracker();

private:
    void post(GameTask* task);

    eng::Handle<GameTaskQueue> queue;
    AssetManagerListenerPtr listener;
    std::string textureName;
    std::string statusText;
    std::string streamText;
    std::string detailText;
    LoadingAdapter* adapter;
    Gwen::Controls::Base* animatedControl;
    int32_t state;
    float elapsed;
    float lastDotTime;
    int dotCount;
    int dotStep;
};
typedef eng::Handle<LoadingTracker> LoadingTrackerPtr;

} // namespace GameClient

#endif
