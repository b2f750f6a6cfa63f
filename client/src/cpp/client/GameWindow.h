// The platform-neutral half of the client's window: the frame timer, the main thread's task
// queues, the audio manager, the current scene and the canvas renderer, and the frame tick that
// the client's loop runs until the quit flag is set. GameWindowWin32 supplies the platform half
// (native window, GL context, event pump, display modes, buffer swap).
//
// One frame (tick), in this order:
//   1. timer update; dt = its scaled frame time
//   2. pumpEvents(dt): window events and the gamepad
//   3. audio manager update
//   4. music manager update
//   5. platform callbacks, then the voice chat
//   6. tasksRun cleared
//   7. the GUI renderer's frameTime = dt; the current scene's update (the GUI scene drains the
//      queues itself, setting tasksRun)
//   8. session tick
//   9. runTaskQueues when the queues were not drained yet (a level scene is shown)
//  10. render
//  11. swapBuffers
// There is no frame limiter: frames follow the buffer swap (the platform sets the swap interval).
//
// Main thread only; other threads only post to mainQueue and levelQueue, which lock themselves.
#ifndef GAMECLIENT_CLIENT_GAMEWINDOW_H
#define GAMECLIENT_CLIENT_GAMEWINDOW_H

#include "audio/AudioManager.h"
#include "fx/MusicManager.h"
#include "audio/AudioUtil.h"
#include "util/Configuration.h"

#include <eng/Clock>
#include <eng/ContextCapabilities>
#include <eng/Handle>
#include <eng/Timer>

#include <IceUtil/Time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace eng {
class CanvasRenderer;
class ExternalGamepadWrapper;
class ExternalKeyboardWrapper;
class ExternalMouseWrapper;
class MouseManager;
class PhysicalLayer;
class Scene;
} // namespace eng

namespace Platform {
class GuiPlatform;
class Service;
}

namespace Gwen {
namespace Controls {
class Canvas;
}
namespace Skin {
class TexturedBase;
}
} // namespace Gwen

namespace GameClient {

class Client;
class ControllerCanvas;
class ControlListing;
class CreditsCGO;
class MenuPanel;
class GameTaskQueue;
class MenuSkin;
class GWENRenderer;
class Session;

// The frame timer: the engine timer with a time scale. Its frame time is the engine timer's
// times the scale, and its time is the game time, the sum of those scaled frame times; a scale
// of 0 freezes the game while wall-clock frames go on.
class GameTimer : public eng::Timer {
public:
    // An empty clock means the monotonic clock.
    explicit GameTimer(const eng::Handle<eng::Clock>& clock = eng::Handle<eng::Clock>());

    // Game time.
    float getTimeInSeconds() const override;
    IceUtil::Time getTime() const override;
    // Microseconds: 1 000 000.
    int64_t getResolution() const override;
    // The engine timer's frame time times the scale.
    float getTimePerFrame() const override;
    // The engine timer's update, then the scaled frame time added to the game time.
    void update() override;
    // The engine timer's reset; the game time stays.
    void reset() override;

    void setTimeScale(float scale) { m_timeScale = scale; }
    float getTimeScale() const { return m_timeScale; }

private:
    float m_timeScale;
    IceUtil::Time m_gameTime;
};

// What the window takes from its owner. The client hands in its own services; tests hand in
// fakes.
struct GameWindowServices {
    // The user settings (display mode and size, vsync, gamma, mouse capture); required.
    eng::Handle<Configuration> configuration;
    // The clock of the frame timer and the task queues; empty means the monotonic clock.
    eng::Handle<eng::Clock> clock;
    // The platform service whose callbacks each frame delivers (step 5); may be null. Outlives
    // the window.
    Platform::Service* platform = nullptr;
    // The audio meta data the window makes its audio manager over ("audio.xml", which the
    // client may load into it later); without it the window has no audio.
    eng::Handle<AudioMetaDB> audioMetaDB;
    // An audio manager made by the owner instead (tests); the window then makes none.
    eng::Handle<AudioManager> audioManager;
};

// A rectangle in window pixels, origin at the lower left.
struct Viewport {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class GameWindow : public virtual EngObject {
public:
    // Records the calling thread as the main thread. `client` may be null (tests); it must
    // outlive the window. Throws eng::NullHandleException without a configuration.
    GameWindow(Client* client, const GameWindowServices& services);
    ~GameWindow() override;

    // Reads the display settings: on the first start (isFirstStart) the desktop's size becomes
    // the configured size in full screen and is saved; then width, height and fullscreen are
    // taken from the configuration and handed to the engine. The platform window runs this
    // before it creates its native window. Throws eng::IllegalArgumentException for a display
    // mode that names none (loading the configuration drops such a value).
    virtual void open();
    // "screenauto" is 0 and none of "displaymode", "screenwidth" and "screenheight" is set: the
    // settings hold no choice of the player's yet.
    static bool isFirstStart(const Configuration& config);
    // Confines the pointer to the window, or frees it. Here: no effect.
    virtual void setMouseCaptured(bool captured);
    virtual bool isGamepadConnected();
    // The client's menu hub; null without a client or hub.
    virtual MenuPanel* getMenuHub() const;
    // The credits ("config.credits") through the client; empty without a client or definition.
    virtual eng::Handle<CreditsCGO> getCredits() const;
    virtual int getDefaultFontSize();
    virtual int getDesktopWidth() = 0;
    virtual int getDesktopHeight() = 0;
    // After the display settings changed (video options).
    virtual void applyDisplayMode(bool modeChanged, bool sizeChanged) = 0;
    // Window events and the gamepad; `frameTime` in seconds.
    virtual void pumpEvents(float frameTime) = 0;
    virtual void swapBuffers() = 0;

    // One frame (see the top of this file).
    void tick();
    // Sets tasksRun, then runs mainQueue and then levelQueue once each.
    void runTaskQueues();
    // Makes `scene` the current scene (updated each frame) and hands it to the canvas renderer,
    // with the engine's default clear colour; nothing at all when it is current already.
    void setScene(eng::Scene* scene);
    // Shows a level's scene: no current scene any more, the canvas renderer draws `scene`.
    void setLevelScene(const eng::Handle<eng::Scene>& scene);
    // The window scaled by uiScale about its centre, truncated to whole pixels.
    Viewport getScaledViewport() const;
    // Runs the old level queue's pending tasks as cancelled and starts a fresh one.
    void resetLevelQueue();
    // The window's drawable measures `w` x `h` now (the window manager or the player resized the
    // window, or a display-mode change did): the picture fills it. Width and height, the engine's
    // screen size, the canvas renderer (viewport and camera), the GUI renderer's clip flip, the
    // GUI canvas (laid out again; the mouse is mapped through the height) and a current level (its
    // size, post effects' frame buffers, camera and HUD with its canvas) take the new size. The
    // configured size and the GUI scale stay as they are: a size the player did not choose is not
    // stored. Nothing for a size below one pixel or the size it has.
    void resizeDrawable(int32_t w, int32_t h);
    // The time scale of the frame timer: 1 normal, 0 frozen.
    void setSimulationScale(float scale);
    // What the video hardware supports, as the canvas renderer's context found it; empty before
    // the window made its GL context.
    eng::Handle<eng::ContextCapabilities> getRenderCapabilities() const;
    // Builds the GUI renderer (window height), the textured skin ("DefaultSkin.png", then the
    // default font "opensans-semibold"; the skin image's kept pixels are dropped after its colours
    // were sampled), the UI texture atlases, the menu skin cut from them (eng::NullHandleException
    // when not even "error.dds" is found) and the canvas sized to the window; called once by the
    // client after open and after buildGwenMaterialType. A second call does nothing.
    void createGui();
    // Destroys mainQueue, then otherQueue (pending tasks run cancelled; later posts are refused
    // and logged), stops the music and shuts the audio manager down.
    void close();

    // Whether the caller runs on the thread that constructed the (last) window.
    static bool isMainThread();

    // The logged-in session, ticked by each frame (step 8); empty while there is none.
    void setSession(const eng::Handle<Session>& current);
    const eng::Handle<Session>& getSession() const { return session; }

    Client* getClient() const { return client; }
    const eng::Handle<Configuration>& getConfiguration() const { return configuration; }
    const eng::Handle<GameTimer>& getTimer() const { return timer; }
    const eng::Handle<GameTaskQueue>& getMainQueue() const { return mainQueue; }
    const eng::Handle<GameTaskQueue>& getLevelQueue() const { return levelQueue; }
    const eng::Handle<GameTaskQueue>& getOtherQueue() const { return otherQueue; }
    const eng::Handle<AudioManager>& getAudioManager() const { return audioManager; }
    // Null once the window has closed.
    const eng::Handle<MusicManager>& getMusicManager() const { return musicManager; }
    const eng::Handle<eng::CanvasRenderer>& getCanvasRenderer() const { return canvasRenderer; }
    const eng::Handle<eng::PhysicalLayer>& getPhysicalLayer() const { return physicalLayer; }
    const eng::Handle<eng::MouseManager>& getMouseManager() const { return mouseManager; }
    eng::Scene* getCurrentScene() const { return currentScene; }
    const eng::Handle<eng::Scene>& getEmptyScene() const { return emptyScene; }
    // Null before createGui.
    GWENRenderer* getGuiRenderer() const { return guiRenderer.get(); }
    Gwen::Skin::TexturedBase* getSkin() const { return skin.get(); }
    Gwen::Controls::Canvas* getCanvas() const { return canvas; }
    // The menus' skin over the textured skin; null before createGui.
    MenuSkin* getMenuSkin() const;
    // Set by the GUI scene once its update ran the task queues this frame.
    bool areTasksRun() const { return tasksRun; }
    void setTasksRun() { tasksRun = true; }
    bool isQuit() const { return quit; }
    void setQuit() { quit = true; }
    // The display modes the player may choose, (width, height), ascending by pixel count; empty
    // before the platform window listed them.
    const std::vector<std::pair<int32_t, int32_t> >& getDisplayModes() const { return displayModes; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isFullscreen() const { return fullscreen; }
    float getUiScale() const { return uiScale; }
    void setUiScale(float scale) { uiScale = scale; }

protected:
    // Takes fullscreen, width and height from the configuration and hands the size, the gamma
    // settings and the GUI scale to the engine.
    void readDisplaySettings();
    // resizeDrawable's work without its test for an unchanged size: a display-mode change has
    // set width and height already, and everything drawn still has to follow them.
    void applyPictureSize(int32_t w, int32_t h);

    Client* client;
    // Atomic so that a signal handler may ask for the end as closing the window does.
    std::atomic<bool> quit;
    eng::Handle<GameTimer> timer;
    // Display modes the platform offers, (width, height), ascending by pixel count.
    std::vector<std::pair<int32_t, int32_t> > displayModes;
    eng::Handle<eng::ExternalKeyboardWrapper> keyboardWrapper;
    eng::Handle<eng::ExternalMouseWrapper> mouseWrapper;
    eng::Handle<eng::ExternalGamepadWrapper> gamepadWrapper;
    eng::Handle<eng::MouseManager> mouseManager;
    eng::Handle<eng::PhysicalLayer> physicalLayer;
    // Not run by the frame tick.
    eng::Handle<GameTaskQueue> otherQueue;
    // Ice dispatches, replies, session-helper events, the preload's main-thread step.
    eng::Handle<GameTaskQueue> mainQueue;
    // The current level's tasks; a fresh queue for each level.
    eng::Handle<GameTaskQueue> levelQueue;
    eng::Handle<Session> session;
    bool tasksRun;
    eng::Handle<AudioManager> audioManager;
    eng::Handle<MusicManager> musicManager;
    // Rendered while no other scene is set.
    eng::Handle<eng::Scene> emptyScene;
    // The scene the tick updates (the GUI scene); null while a level scene is shown.
    eng::Scene* currentScene;
    int width;
    int height;
    bool fullscreen;
    float uiScale;
    eng::Handle<eng::CanvasRenderer> canvasRenderer;
    // The GUI: deleted canvas first, then skin, then renderer, then the toolkit's clipboard and
    // cursors (a control may still set the cursor while it goes).
    std::unique_ptr<Platform::GuiPlatform> guiPlatform;
    std::unique_ptr<GWENRenderer> guiRenderer;
    std::unique_ptr<Gwen::Skin::TexturedBase> skin;
    eng::Handle<MenuSkin> menuSkin;
    Gwen::Controls::Canvas* canvas;
    // Made by createGui when "Test.ControlListing" names a file: each frame's visible controls,
    // written whenever they changed, and once more with every screenshot.
    std::unique_ptr<ControlListing> controlListing;
    // The hub's current panel when the listing last took the scene's entities (compared only).
    const void* listedPanel = nullptr;
    // Fresh entity positions into the listing when the current panel changed or when asked
    // (`requested`), then the listing written if it changed or was asked for; true when written.
    bool updateControlListing(bool requested);

    eng::Handle<Configuration> configuration;
    Platform::Service* platform;
    // Of the timer and the queues; empty means the monotonic clock.
    eng::Handle<eng::Clock> clock;

private:
    // Step 10: the canvas renderer draws its scene; nothing before a GL context was made for it.
    void render();

    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
};
typedef eng::Handle<GameWindow> GameWindowPtr;

} // namespace GameClient

#endif
