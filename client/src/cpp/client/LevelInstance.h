// The client's side of one level the player is in, as the client session drives it: the session
// makes it on entering a level, lets it enter the game, updates it once per frame until the
// update answers false, and asks it to go with destroy. What the level does between entering and
// its end is its own.
#ifndef GAMECLIENT_CLIENT_LEVELINSTANCE_H
#define GAMECLIENT_CLIENT_LEVELINSTANCE_H

#include "audio/AudioManager.h"
#include "client/CameraControl.h"
#include "client/PlayerControl.h"
#include "fx/FXControllerManager.h"
#include "fx/MusicManager.h"
#include "panels/PlayMenus.h"
#include "scene/node/LevelScene.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/Camera>
#include <eng/Handle>

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include <GameContract/Level.h>

namespace eng {
class Renderer;
}

namespace GameClient {

class ResourceManager;
class SessionHelper;

// The edge of a level tile in world units, which projected tile textures are laid out by: 28
// until a level description sets it. Main thread.
inline float levelTileSize = 28.0f;

class Level : public virtual EngObject {
public:
    Level() : fxControllerManager(new FXControllerManager) {}

    // Registers the level's servants through the helper and starts loading; `facade` is the level
    // server's facade for this player.
    virtual void enter(const eng::Handle<SessionHelper>& helper, const GameContract::LevelFacadePrx& facade) = 0;
    // Once per frame; false once the level has been torn down (the session then drops it).
    virtual bool update(float dt) = 0;
    // Asks for the teardown, which the next update that finds no loading work pending carries out.
    virtual void destroy() = 0;
    virtual const LoadingTrackerPtr& getLoadingTracker() const = 0;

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
    // The client's settings ("SSAO", "bloom", "FXAA" choose the post effects); needed with a
    // renderer that has frame-buffer objects.
    eng::Handle<Configuration> configuration;
    // The level's in-game UI; may be empty.
    eng::Handle<UIManager> uiManager;
    // Set once the level has failed: nothing hits the player's hero any more.
    bool levelFailed = false;
    // The player's two heroes (character definition ids), in the party's order.
    std::vector<std::string> partyCharacterIds;

protected:
    // The teardown's last steps with the scene: every FX still running is destroyed while the
    // scene it plays in still stands (their withdraw and destroy callbacks touch its nodes), then
    // the scene goes.
    void tearDownScene() {
        fxControllerManager->destroyAll();
        if (scene) scene->destroy();
        scene = nullptr;
    }

private:
    eng::Handle<FXControllerManager> fxControllerManager;
};
typedef eng::Handle<Level> LevelPtr;

} // namespace GameClient

#endif
