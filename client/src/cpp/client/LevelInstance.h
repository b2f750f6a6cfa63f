// The client's side of one level the player is in. The client session makes it when a level is
// entered, lets it enter, updates it once per frame until the update answers false, and asks it
// to go with destroy; a level it lets go without waiting for that (tearDown) is torn down at once.
//
// It carries the level from being entered to being played: it registers the level observer ("o")
// and the level callback ("l"), has its dependency list read (AssetManager), reads the level's
// description (LevelData), loads the resources on the worker thread (loadAssets) and finishes
// them on the main thread one bucket slice per frame (processAssets), asks the server to let the
// player enter, waits for the subscription to complete, then swaps its scene into the window.
// While playing it runs the per-frame update of its parts and applies the server's teleports; its
// teardown takes everything down in a fixed order.
//
// Main thread, except loadAssets on the client's worker executor: while that runs (assetsPending)
// the teardown waits, or, in tearDown, leaves what the worker reads to the worker's completion; the
// worker hands its results back only as tasks on levelQueue, which hold the level. The level can
// outlive its session that way (the client destroys and drops a session whose level still loads):
// the teardown forgets the session, and nothing that runs after it reaches the session.
//
// The level's fields that the scene, the FX and the servants read are public; test kits derive
// from the level with its default constructor and give it only what they need.
#ifndef GAMECLIENT_CLIENT_LEVELINSTANCE_H
#define GAMECLIENT_CLIENT_LEVELINSTANCE_H

#include "audio/AudioManager.h"
#include "client/CameraControl.h"
#include "client/Goal.h"
#include "client/PlayerControl.h"
#include "fx/FXControllerManager.h"
#include "fx/MusicManager.h"
#include "panels/PlayMenus.h"
#include "scene/node/LevelScene.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/Camera>
#include <eng/Handle>
#include <eng/LogicalLayer>

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <GameContract/Level.h>

namespace eng {
class Node;
class Renderer;
} // namespace eng

namespace GameClient {

class AssetManager;
class LevelData;
class MenuPanel;
class PlayerInput;
class ResourceLoaderBucket;
class ResourceManager;
class Session;
class SessionHelper;

// The edge of a level tile in world units, which projected tile textures are laid out by: 28
// until a level description sets it. Main thread.
inline float levelTileSize = 28.0f;

class Level : public MainCharacterListener, public virtual EngObject {
public:
    // Load states the level passes to its loading tracker.
    enum LoadState : int32_t {
        LoadStep = 1,           // a step with a text
        LoadWaitPreload = 4,    // waiting for the client's start-up preload
        LoadReadLevel = 5,      // reading the level file and queueing its resources
        LoadDependencies = 6,   // reading the level's dependency list
        LoadGridRebuilt = 7     // a teleport has rebuilt the grid
    };

    // A level of no session (test kits): only the FX controller manager; the rest is given.
    Level();
    // The level the session enters over the client's resource manager: the loading tracker, the
    // input layer, the asset manager, the camera and player controls, the scene, the FX manager,
    // the player input and the level observer, with their listeners registered.
    Level(Session* session, const eng::Handle<ResourceManager>& resourceManager);
    ~Level() override;

    // Registers the servants through the helper, makes the facade (`facade` without router, with
    // "timeout.level"), the UI manager, and starts loading: at once on a checkpoint reload, after
    // the dependency step when the start-up preload is done, else once it is.
    virtual void enter(const eng::Handle<SessionHelper>& helper, const GameContract::LevelFacadePrx& facade);
    // Once per frame; false once the level has been torn down (the session then drops it).
    virtual bool update(float dt);
    // Asks for the teardown, which the next update that finds no loading work pending carries out.
    virtual void destroy();
    // The session lets the level go without waiting for another frame (its own destroy, a level
    // entered over this one): destroy, and the teardown at once. Its servants are gone before the
    // level can be, and the cycles through its scene and HUD are broken. While the worker still
    // loads the assets, what the worker reads (the level description, the asset manager, the
    // resource manager) stays until the loader's completion reaches the main thread.
    void tearDown();
    // The server has ended the level (its results, or the move to the next lobby): the teardown
    // as destroy, but the facade goes without a destroy request. The server let the facade go with
    // the level's lobby, and a request on a connection it has let go makes it close that
    // connection at once.
    void ended();
    virtual const LoadingTrackerPtr& getLoadingTracker() const { return loadingTracker; }

    // The level observer's word that the server has sent the level's initial state: input
    // triggers, the camera on the first character, the scene swap, the goal state request.
    virtual void subscribeCompleted();
    // The level callback's teleport to a packed position: the grid is rebuilt around it and the
    // camera put there at once.
    virtual void moveTo(const GameContract::Vector& position);

    // Reads the level file and hands the resource loading to the worker. The level's id is checked
    // first: one that could name a file outside the level folder is refused like a missing file.
    virtual void loadLevel();
    // Shows the level's scene: once per loading phase (from the subscription or the first main
    // character), then the goals and the game menu (or, on a checkpoint reload, activate).
    void swapScene();
    // The server refused the activate: the start menu opens again for another START.
    virtual void activateFailed();
    // A new main character swaps the scene in and settles on the ground.
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override;
    // The chat trigger and the forwarding of input to the player's layer.
    void registerInputTriggers();
    // The player input's layer, to which the level's layer forwards input.
    void setPlayerLayer(const eng::Handle<eng::LogicalLayer>& layer) { playerLayer = layer; }
    // The camera of the window's canvas renderer (eng::NullHandleException without one).
    eng::Camera& getCamera();
    // The window of the session's client (the HUD's input, GUI and size); null without one.
    virtual GameWindow* getWindow() const;
    // The client's menu hub; null without one.
    virtual MenuPanel* getMenuPanel() const;
    // The player's loadout (heroes, relics, coins) that the menu hub keeps; null without one.
    virtual CharacterConfigModel* getCharacterConfigModel() const;

    // --- tasks (each gets the cancelled flag of its queue) ---

    // Worker thread: the dependency list filtered, the bucket filled, processAssets posted to
    // `levelQueue`, the window's level queue as loadLevel found it. It reads nothing of the
    // session, which may be gone by the time it runs.
    void loadAssets(bool cancelled, const eng::Handle<GameTaskQueue>& levelQueue);
    void waitForPreload(bool cancelled);
    void logoutAfterFailure(bool cancelled);
    void setLoadState(bool cancelled, int32_t state);
    void setLoadStateText(bool cancelled, int32_t state, const std::string& text);
    // One bucket slice per frame; when the bucket is done, the static scene is built and the
    // enter request sent.
    void processAssets(bool cancelled, const eng::Handle<ResourceLoaderBucket>& bucket);

    // The names of intro textures that never load with a level, in ascending byte order.
    static const std::vector<std::string>& introTextureExclusions();
    // The dependency list as a level loads it: each TEXTURE entry's name without its extension,
    // and those the exclusion list names dropped (the last entry takes the place of a dropped
    // one, so the order is not kept).
    static void filterDependencies(std::vector<GameContract::AssetId>& deps);
    // A level id that may name the level's files: not empty, no separator, no "..", no NUL.
    static bool isSafeLevelId(const std::string& id);

    bool isLoading() const { return loading; }
    bool isDestroyed() const { return destroyed; }
    bool isAssetsPending() const { return assetsPending; }
    const eng::Handle<eng::LogicalLayer>& getLogicalLayer() const { return logicalLayer; }
    const eng::Handle<eng::LogicalLayer>& getPlayerLayer() const { return playerLayer; }
    const eng::Handle<AssetManager>& getAssetManager() const { return assetManager; }
    const eng::Handle<LevelFacade>& getFacade() const { return facade; }
    LevelData* getLevelData() const { return levelData.get(); }
    const eng::Handle<PlayerInput>& getPlayerInput() const { return playerInput; }
    const GameContract::LevelObserverPtr& getLevelObserver() const { return levelObserver; }

    // The goal of that id; empty when the level has none.
    GoalPtr getGoal(const std::string& id) const {
        const auto found = goals.find(id);
        return found == goals.end() ? GoalPtr() : found->second;
    }

    // The level's scene, which the materials read each frame; empty until the level has one.
    const eng::Handle<LevelScene>& getLevelScene() const { return scene; }

    // The player's level requests: the scene's facade; null without a scene or facade.
    LevelFacade* getLevelFacade() const { return scene ? scene->levelFacade.get() : nullptr; }

    // Every FX controller of the level; it lives as long as the level.
    const eng::Handle<FXControllerManager>& getFXControllerManager() const { return fxControllerManager; }

    eng::Handle<LevelScene> scene;
    // The client's audio manager and the game window's music manager, which the level's sound and
    // music FX play through; handed in by whoever makes the level, empty where it plays silent.
    eng::Handle<AudioManager> audioManager;
    eng::Handle<MusicManager> musicManager;

    // The level's screen rectangle in pixels, in the orthographic space of the HUD (origin at the
    // bottom left): where screen texts of the level are placed.
    struct ScreenRect {
        int32_t left;
        int32_t top;
        int32_t width;
        int32_t height;
    };
    ScreenRect screenRect = ScreenRect{0, 0, 1280, 720};
    // The player's camera and control of this level (the scene follows the camera); empty where
    // the level has none (tests).
    eng::Handle<CameraControl> cameraControl;
    eng::Handle<PlayerControl> playerControl;
    // While set, the camera control places the audio listener at the camera's target every frame;
    // an FX that moves the listener itself clears it and gives it back.
    bool audioListenerFollowsCamera = true;
    // The client's resource manager, through which the level loads what it needs while it runs;
    // not owned, null where the level has none (tests).
    ResourceManager* resourceManager = nullptr;
    // The characters whose alternate texture is in use in this level, by id; the character builder
    // and the tornado FX give a character its alternate texture only when its base id is listed.
    std::vector<std::string> altTextureCharacterIds;
    // The window's renderer (not owned; null without a window), its main camera, and the mouse
    // cursor's position on the screen in pixels (origin at the bottom left): what the colour
    // picker reads.
    eng::Renderer* renderer = nullptr;
    eng::Handle<eng::Camera> mainCamera;
    glm::vec2 cursorPosition = glm::vec2(0.0f);
    // What else the level scene reads of the level's window; set by whoever makes the level (the
    // client, or a test). The window's size in pixels.
    int32_t windowWidth = 1280;
    int32_t windowHeight = 720;
    // Run at the end of every frame's drawing; may be empty.
    eng::Handle<GameTaskQueue> renderTaskQueue;
    // The level's timer: its tasks run on the main thread (the window's level queue); may be empty.
    eng::Handle<GameTaskQueue> taskQueue;
    // The client's settings ("SSAO", "bloom", "FXAA" choose the post effects); needed with a
    // renderer that has frame-buffer objects.
    eng::Handle<Configuration> configuration;
    // The level's in-game UI; may be empty.
    eng::Handle<UIManager> uiManager;
    // Set once the level has failed: nothing hits the player's hero any more.
    bool levelFailed = false;
    // The session that entered the level, not counted (the session holds the level); null for a
    // level of no session (tests) and once the level is torn down, after which the session may go
    // while the level still lives on in the worker's task or a queued one.
    Session* session = nullptr;
    // The level's id, as the lobby named it.
    std::string levelId;
    // The level's goals by id.
    std::map<std::string, GoalPtr> goals;
    // The player's ability list as the HUD shows it; may be empty.
    AbilityListModelPtr abilityListModel;
    // The player's two heroes (character definition ids), in the party's order.
    std::vector<std::string> partyCharacterIds;
    // The level clock in seconds: the sum of the frame times given to update (tests set it).
    float levelClock = 0.0f;

protected:
    // The teardown, from update once destroyed and no worker task is pending, or from tearDown;
    // it runs once.
    void cleanup();
    // The dependency step: reads the list (the asset manager then lets the level load).
    void loadDependencies();
    // Posts logoutAfterFailure to levelQueue.
    void loadFailed();
    // The window of the session's client; null without one.
    GameWindow* window() const { return getWindow(); }

    // The teardown's last steps with the scene: every FX still running is destroyed while the
    // scene it plays in still stands (their withdraw and destroy callbacks touch its nodes), then
    // the scene goes.
    void tearDownScene() {
        fxControllerManager->destroyAll();
        if (scene) scene->destroy();
        scene = nullptr;
    }

    bool loading = true;
    bool destroyed = false;
    // Set by ended: the server has no facade left to destroy.
    bool endedByServer = false;
    // The start menu was opened (or the level activated by itself): once per level.
    bool startOffered = false;
    // True while loadAssets runs on the worker: the teardown waits for it to clear.
    bool assetsPending = false;
    // Set once the teardown has run.
    bool tornDown = false;
    LoadingTrackerPtr loadingTracker;
    eng::Handle<eng::LogicalLayer> logicalLayer;
    eng::Handle<AssetManager> assetManager;
    // Alive from reading the level file until the scene is built.
    std::unique_ptr<LevelData> levelData;
    GameContract::LevelObserverPtr levelObserver;
    eng::Handle<eng::LogicalLayer> playerLayer;
    // Keeps the resource manager (also reachable as resourceManager) while the level lives.
    eng::Handle<ResourceManager> heldResourceManager;
    eng::Handle<PlayerInput> playerInput;
    eng::Handle<LevelFacade> facade;
    eng::Handle<SessionHelper> sessionHelper;

private:
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Releases what the worker reads while it loads the assets.
    void releaseLoading();

    eng::Handle<FXControllerManager> fxControllerManager;
};
typedef eng::Handle<Level> LevelPtr;

} // namespace GameClient

#endif
