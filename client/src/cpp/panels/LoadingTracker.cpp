// The loading tracker and its asset listener. Kept apart from the loading panel's controls so that
// the ThreadSanitizer build can test the hand-off between threads without the rest of the menus;
// both log under the loading panel's logger, which lives here.
#include "panels/LoadingTracker.h"

#include "util/GameTask.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Base.h>
#include <Gwen/Clock.h>

#include <IceUtil/Mutex.h>

#include <eng/Logger>

#include <algorithm>

namespace GameClient {

eng::Logger loadingPanelLogger("com.corvane.client.panels.LoadingPanel", __FILE__);

namespace {

const float LOADING_DOT_PERIOD = 0.25f;
const int LOADING_MAX_DOTS = 20;
// Longest time one frame may add. It exceeds the dot period, so even a clamped frame can still
// move the dots one step.
const float LOADING_MAX_STEP = 0.3f;

// The tracker's listener: the asset manager reports on any thread; every member is read and
// written under the listener's mutex.
class AssetManagerListenerI : public AssetManagerListener, public IceUtil::Mutex {
public:
    explicit AssetManagerListenerI(LoadingTracker* tracker) : tracker(tracker) {}

    void downloading(const std::string& name, int, int64_t size) override {
        IceUtil::Mutex::Lock lock(*this);
        // Repeated reports of the same asset in a row are logged once.
        if (name == lastAsset) return;
        ENG_LOG_INFO(loadingPanelLogger, "[%d/%d] downloading `%s' (size = %.2fKB)", total - remaining, total, name,
                     static_cast<double>(size) / 1024.0);
        lastAsset = name;
    }
    void setRemaining(int count) override {
        IceUtil::Mutex::Lock lock(*this);
        // A rising count starts a new total, while a falling one only marks progress. Reports of
        // 10, 9, 8 give a total of 10 with 2 done; a following 12 makes it 12 with 0 done.
        if (count > remaining) total = count;
        remaining = count;
    }
    void setTexture(const std::string& name) override {
        {
            IceUtil::Mutex::Lock lock(*this);
            texture = name;
        }
        // Only posts a task: the queue's lock is never taken under this one.
        tracker->updateTexture(name);
    }

    // The streaming counter's values, read together.
    void read(std::string& asset, int& totalOut, int& remainingOut) {
        IceUtil::Mutex::Lock lock(*this);
        asset = lastAsset;
        totalOut = total;
        remainingOut = remaining;
    }

private:
    // A plain pointer: the tracker holds this listener through a handle, and a counted pointer
    // back would keep both alive forever.
    LoadingTracker* tracker;
    int total = 0;
    int remaining = 0;
    std::string lastAsset;
    std::string texture;
};

class StateTask : public GameTask {
public:
    StateTask(LoadingTracker* tracker, int32_t state, const std::string& text)
        : tracker(tracker), state(state), text(text) {}
    void run(bool cancelled) override {
        if (!cancelled) tracker->applyState(state, text);
    }

private:
    // Counted, so the tracker outlives its last other owner until the queued task is gone.
    eng::Handle<LoadingTracker> tracker;
    int32_t state;
    std::string text;
};

class SetTextureTask : public GameTask {
public:
    SetTextureTask(LoadingTracker* tracker, const std::string& name) : tracker(tracker), name(name) {}
    void run(bool cancelled) override {
        if (!cancelled) tracker->applyTexture(name);
    }

private:
    eng::Handle<LoadingTracker> tracker;
    std::string name;
};

// The tracker's frame step on its display's control; ends once the tracker animates another
// control (another display, none, or finished).
class Updater : public Gwen::Anim::Animation {
public:
    explicit Updater(LoadingTracker* tracker) : tracker(tracker), last(Gwen::GetClockSeconds()) {}
    void Think() override {
        // The tracker may have moved to another control since the last frame; this keeps a stale
        // animation from advancing it as well.
        if (Finished()) return;
        const double now = Gwen::GetClockSeconds();
        // Clamped to 0..0.3 s. As last takes the real time, the rest of a long stall is dropped,
        // not caught up on later frames: a 2 s stall counts as 0.3.
        const float dt = std::min(LOADING_MAX_STEP, std::max(0.0f, static_cast<float>(now - last)));
        last = now;
        tracker->update(dt);
    }
    bool Finished() override { return tracker->getAnimatedControl() != Control(); }

private:
    eng::Handle<LoadingTracker> tracker;
    double last;
};

// Returns null for states without a text of their own. A state added to the dotted cases of update
// needs a template here too, since update formats the result without a check.
const char* stateTemplate(int32_t state) {
    switch (state) {
    case LoadBuilding: return "Building level %s";
    case LoadInitializing: return "Initializing %s";
    case LoadPreloading: return "Preloading assets %s";
    case LoadLevelAssets: return "Loading level assets %s";
    default: return nullptr;
    }
}

} // namespace

bool isSafeLevelPictureId(const std::string& id) {
    if (id.empty() || id.find("..") != std::string::npos) return false;
    // A list of allowed characters, so slashes, backslashes, colons, spaces and non-ASCII bytes
    // all fail: "city_02.v1" passes, "maps/city" does not.
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// In LoadNone update does nothing; without a queue to deliver a state task, the tracker stays
// there.
LoadingTracker::LoadingTracker()
    : adapter(nullptr), animatedControl(nullptr), state(LoadNone), elapsed(0.0f), lastDotTime(0.0f), dotCount(0),
      dotStep(0) {
    listener = new AssetManagerListenerI(this);
}

LoadingTracker::LoadingTracker(const eng::Handle<GameTaskQueue>& mainQueue) : LoadingTracker() {
    queue = mainQueue;
    // The first task the main thread runs puts the tracker into the streaming state.
    updateLoadState(LoadStreaming, detailText);
}

LoadingTracker::~LoadingTracker() {}

void LoadingTracker::post(GameTask* task) {
    // The handle takes the task before the queue is tested, so without a queue the task is
    // released and the request dropped.
    const GameTaskPtr held(task);
    if (queue) queue->enqueue(held);
}

// Changes nothing by itself: the state switches when the main thread runs the task, so a caller
// must not expect it on return.
void LoadingTracker::updateLoadState(int32_t newState, const std::string& text) {
    post(new StateTask(this, newState, text));
}

void LoadingTracker::updateTexture(const std::string& name) { post(new SetTextureTask(this, name)); }

void LoadingTracker::applyTexture(const std::string& name) {
    // The name is remembered even without an adapter, and a repeat of it does not reach the
    // display again.
    if (textureName == name) return;
    textureName = name;
    if (adapter) adapter->setTexture(name);
}

void LoadingTracker::applyState(int32_t newState, const std::string& text) {
    ENG_LOG_DEBUG(loadingPanelLogger, "StateTask %s / %s", newState, text);
    state = newState;
    detailText = text;
    // Restarts the dots from none, growing. elapsed and lastDotTime run on, as only their
    // difference counts, so the first dot may come sooner than a full period.
    dotCount = 0;
    dotStep = 1;
    setStatusText(std::string());
    setStreamText(std::string());
}

void LoadingTracker::setStatusText(const std::string& text) {
    // update calls this on every frame; the comparison spares the display a new text and layout
    // when nothing changed.
    if (text == statusText) return;
    statusText = text;
    if (adapter) adapter->setStatus(text);
}

void LoadingTracker::setStreamText(const std::string& text) {
    if (text == streamText) return;
    streamText = text;
    if (adapter) adapter->setStream(text);
}

void LoadingTracker::setLoadingAdapter(LoadingAdapter* newAdapter) {
    // Replaced first, so the clearing calls below go to the new display and the old one hears
    // nothing. The state is kept: with detailText empty, a dotted state continues on the new
    // display with its template text.
    adapter = newAdapter;
    detailText.clear();
    if (!textureName.empty()) {
        textureName.clear();
        if (adapter) adapter->setTexture(textureName);
    }
    if (!statusText.empty()) {
        statusText.clear();
        if (adapter) adapter->setStatus(statusText);
    }
    if (!streamText.empty()) {
        streamText.clear();
        if (adapter) adapter->setStream(streamText);
    }
    if (!adapter) {
        // Makes a running Updater report itself finished, which ends it.
        animatedControl = nullptr;
        return;
    }
    adapter->setTexture(textureName);
    adapter->setStatus(statusText);
    adapter->setStream(streamText);
    // Must be the control the Updater is added to, or the Updater would count as finished on its
    // first frame.
    animatedControl = adapter->getControl();
    if (animatedControl) Gwen::Anim::Add(animatedControl, new Updater(this));
}

void LoadingTracker::finish() {
    detailText.clear();
    // Only queued: loadingComplete below runs before the state becomes LoadComplete.
    updateLoadState(LoadComplete, detailText);
    setStatusText(std::string());
    Gwen::Controls::Base* control = animatedControl;
    // Cleared before the cancel, so that an Updater still being stepped sees itself as finished.
    // The cancel in turn precedes loadingComplete, where a display may start animations of its
    // own.
    animatedControl = nullptr;
    if (control) Gwen::Anim::Cancel(control);
    if (adapter) adapter->loadingComplete();
}

void LoadingTracker::update(float dt) {
    switch (state) {
    case LoadBuilding:
    case LoadQuiet:
    case LoadInitializing:
    case LoadPreloading:
    case LoadLevelAssets: {
        // Leaves the status blank, as applyState set it, and stops the dot clock.
        if (state == LoadQuiet) return;
        elapsed += dt;
        // At 0.1 s a frame the dots move on every third frame, as 0.3 is the first sum above 0.25.
        if (elapsed > lastDotTime + LOADING_DOT_PERIOD) {
            dotCount += dotStep;
            lastDotTime = elapsed;
            // The count swings between 0 and 20: it climbs to 20, turns, falls to 0 and turns
            // again, so a full swing is 40 steps, a little over 10 s.
            if (dotCount >= LOADING_MAX_DOTS) {
                dotStep = -1;
            } else if (dotCount == 0) {
                dotStep = 1;
            }
        }
        std::string dots;
        for (int i = 0; i < dotCount; ++i) dots += ". ";
        // A detail text given with the state replaces the template.
        if (!detailText.empty()) {
            setStatusText(eng::formatString("%s %s", detailText, dots));
        } else {
            setStatusText(eng::formatString(stateTemplate(state), dots));
        }
        break;
    }
    case LoadStreaming: {
        std::string asset;
        int total = 0;
        int remaining = 0;
        // The cast relies on the constructor having stored this listener type. Reading the values
        // under one lock keeps total and remaining from different reports from being mixed.
        static_cast<AssetManagerListenerI*>(listener.get())->read(asset, total, remaining);
        // Nothing shows until a first asset is reported. After that, a total of 10 with 8
        // remaining reads "2 / 10".
        if (!asset.empty()) {
            setStatusText(eng::formatString("Streaming Asset Count : %d / %d", total - remaining, total));
            setStreamText(asset);
        }
        break;
    }
    default: break;
    }
}

} // namespace GameClient
