// The root of everything shown over a running level. The level makes one when it starts, calls
// update every frame, onViewportChanged on resizes and destroy when it ends.
//
// It owns the two HUD roots: the engine UI root (ClientHud: bars, icons, counters, overlays) and
// the Gwen HUD (a scene node with the in-level toolkit canvas: menus, chat, banners), drawn by one
// render pass in that order. It is also the head of the level's input chain: the HUD root's layer
// takes the window's input once per frame, consumes what lands on pickable HUD elements and
// forwards the rest to the Gwen HUD, which forwards what its canvas does not take to the level's
// layer (the player's controls, the chat trigger and the two game-menu triggers registered here).
//
// Every element gets a plain pointer to the manager, reads its screen frame and registers its
// per-frame updaters with it; the manager's destroy runs each element's teardown. A manager made
// with the default constructor (tests of other areas, a level without HUD) has the element
// objects but no roots and no input.
//
// Main thread only.
#ifndef GAMECLIENT_UI_UIMANAGER_H
#define GAMECLIENT_UI_UIMANAGER_H

#include "ui/AbilityListModelListener.h"
#include "ui/Achievement.h"
#include "ui/GameMenu.h"
#include "ui/GameOverMenu.h"
#include "ui/InteractOverlay.h"
#include "ui/LowHealthOverlay.h"
#include "ui/MoneyCounter.h"
#include "ui/Narrator.h"
#include "ui/NotificationArea.h"
#include "ui/PowerUpIconManager.h"
#include "ui/RemovableUpdater.h"
#include "ui/SpawnMenu.h"
#include "ui/StartGameTimer.h"
#include "ui/TargetHealth.h"
#include "ui/TaskTracker.h"
#include "ui/TimerCounter.h"

#include <eng/Handle>
#include <eng/LogicalLayer>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace eng {
class InputTrigger;
class RenderPass;
} // namespace eng

namespace GameClient {

class AbilityIconManager;
class ResourceLoaderBucket;
class ChatWindow;
class ClientHud;
class FPSCounter;
class GWENHud;
class Level;
class MouseCursorManager;
class PlayerHUD;
class ResourceLoaderBucket;
class StatusPanel;
class TeamCompass;

class UIManager : public AbilityListModelListener, public virtual EngObject {
public:
    // Where HUD elements place themselves, in window pixels with the origin at the bottom left.
    struct ScreenFrame {
        struct Rect {
            int32_t x;
            int32_t y;
            int32_t width;
            int32_t height;
        };
        int32_t originX = 0;
        int32_t originY = 0;
        int32_t windowWidth = 0;
        int32_t windowHeight = 0;
        // The window's scaled viewport.
        Rect viewport = Rect{0, 0, 0, 0};
        // The viewport less 10 pixels on every side.
        Rect inset = Rect{0, 0, 0, 0};
        float scale = 1.0f;

        void update(int32_t width, int32_t height, const Rect& scaledViewport, float uiScale) {
            originX = 0;
            originY = 0;
            windowWidth = width;
            windowHeight = height;
            viewport = scaledViewport;
            inset = Rect{viewport.x + 10, viewport.y + 10, viewport.width - 20, viewport.height - 20};
            scale = uiScale;
        }
    };

    // A manager of no level: the element objects only.
    UIManager();
    explicit UIManager(const AchievementPtr& banner);
    // The level's HUD (see the top of the file). `debugCommands` also offers the debug chat
    // commands. The level's window may lack its GUI (no Gwen HUD then: the HUD root forwards to the
    // level's layer directly) or be missing altogether (no roots' input then).
    UIManager(Level* level, bool debugCommands);
    ~UIManager() override;

    // Makes the UI render pass (HUD root, then Gwen HUD) and hands it to the level's scene; both
    // roots' layers forget the input that happened before.
    virtual void attachToScene();
    // The frame's step: input, updaters, FPS counter, the HUD tree's geometric state.
    virtual void update(float dt);
    // Re-reads the window and lays every top-level HUD element out again. The arguments are not
    // used: the window is read.
    virtual void onViewportChanged(int32_t width, int32_t height);
    // The old name of the resize notification.
    void resize(int32_t width, int32_t height) { onViewportChanged(width, height); }
    // Tears the HUD down before the level drops the manager: each element's teardown unregisters
    // what it registered; an updater still registered afterwards is logged and dropped.
    virtual void destroy();
    // The HUD's resources that come with the level (the low-health overlay's image, the warning
    // sound, the cursor images): the level's loading asks for them while it fills its bucket. The
    // results only fill the caches. Any thread.
    static void requestResources(ResourceLoaderBucket& bucket);
    // Escape and gamepad Start: nothing while the death or spawn menu shows; else closes the game
    // menu when open, or opens it and stops the player.
    virtual void toggleGameMenu();

    // The per-frame updaters: an updater is added once (adding it again keeps one entry, and
    // reset is called each time), updated every frame until it answers true, and dropped then.
    void addUpdater(const RemovableUpdaterPtr& updater);
    void removeUpdater(const RemovableUpdaterPtr& updater);
    // Step 2 of update: each updater in set order; one that answers true is dropped at once, and
    // updaters added or removed by an update count from the next frame.
    void updateRemovables(float dt);
    std::set<RemovableUpdaterPtr> updaters;

    // The ability list's hero changed: the five ability icon managers are bound again.
    void characterNameChanged(const std::string& shortName) override;
    // Fills the chat window's command table; the debug commands only with the flag.
    void registerChatCommands(bool debugCommands);

    const ScreenFrame& getScreenFrame() const { return screenFrame; }
    Level* getLevel() const { return level; }
    const eng::Handle<ClientHud>& getHud() const { return hud; }
    const eng::Handle<GWENHud>& getGwenHud() const { return gwenHud; }
    const eng::Handle<eng::RenderPass>& getUiPass() const { return uiPass; }
    const eng::Handle<FPSCounter>& getFpsCounter() const { return fpsCounter; }
    const eng::Handle<MouseCursorManager>& getMouseCursorManager() const { return mouseCursorManager; }
    // Relic slots 0 to 2; all three exist whenever the manager has a level.
    const std::vector<eng::Handle<AbilityIconManager> >& getRelicIconManagers() const { return relicIconManagers; }
    const eng::Handle<AbilityIconManager>& getPrimaryIconManager() const { return primaryIconManager; }
    const eng::Handle<AbilityIconManager>& getSecondaryIconManager() const { return secondaryIconManager; }
    // The player's panel at the bottom; empty without the window's GUI.
    const eng::Handle<PlayerHUD>& getPlayerHud() const { return playerHud; }
    // The player's two hero ids at their attack tier ("character.knight.03" for attack level 2).
    const std::vector<std::string>& getCharacterIds() const { return characterIds; }

    // The three in-level menus: controls of the Gwen HUD's canvas, which owns them; null without
    // the Gwen HUD.
    SpawnMenu* getSpawnMenu() const { return spawnMenu; }
    // The chat window: a control of the Gwen HUD canvas, which owns it; null without the Gwen HUD.
    ChatWindow* getChatWindow() const { return chatWindow; }
    MainGameMenu* getGameMenu() const { return gameMenu; }
    const AchievementPtr& getAchievement() const { return achievement; }
    const NarratorPtr& getNarrator() const { return narrator; }
    const TaskTrackerPtr& getTaskTracker() const { return taskTracker; }
    const NotificationAreaPtr& getNotificationArea() const { return notificationArea; }
    const PowerUpIconManagerPtr& getPowerUpIconManager() const { return powerUpIconManager; }
    const InteractOverlayPtr& getInteractOverlay() const { return interactOverlay; }
    const StartGameTimerPtr& getStartGameTimer() const { return startGameTimer; }
    GameOverMenu* getGameOverMenu() const { return gameOverMenu; }
    const MoneyCounterPtr& getMoneyCounter() const { return moneyCounter; }
    // Null without the window's GUI.
    const TimerCounterPtr& getTimerCounter() const { return timerCounter; }
    const TargetHealthPtr& getTargetHealth() const { return targetHealth; }
    // Null without a level scene.
    const LowHealthOverlayPtr& getLowHealthOverlay() const { return lowHealthOverlay; }
    // The party's portrait cards and the team compass; null without the window's GUI or a scene.
    const eng::Handle<StatusPanel>& getStatusPanel() const { return statusPanel; }
    const eng::Handle<TeamCompass>& getTeamCompass() const { return teamCompass; }

    // Set when the manager was made with the debug chat commands.
    bool extraCommands = false;
    bool attached = false;
    bool destroyed = false;

    // The HUD screen's rectangle in pixels (left, top, width, height) as the FX read it: the
    // screen frame's viewport, kept in step with it.
    struct Rect {
        int32_t left;
        int32_t top;
        int32_t width;
        int32_t height;
    };
    // The HUD root's visible flag: cleared while something covers the whole screen.
    bool hudVisible = true;
    int32_t screenWidth = 1280;
    int32_t screenHeight = 720;
    Rect hudViewport = Rect{0, 0, 1280, 720};

    // Pointer state of the HUD root's mouse handling (ClientHud).
    bool pointerOverHud = false;
    bool pressStartedOverHud = false;

private:
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // The screen frame (and the FX's copy) from the window; unchanged without a window.
    void updateScreenFrame();
    // The chat window's place on the canvas, from the screen frame.
    void placeChatWindow();
    // Step 22 and 23 of construction: the five ability icon managers.
    void createIconManagers();

    eng::Handle<GWENHud> gwenHud;
    Level* level = nullptr;
    eng::Handle<eng::RenderPass> uiPass;
    eng::Handle<ClientHud> hud;
    eng::Handle<StatusPanel> statusPanel;
    eng::Handle<TeamCompass> teamCompass;
    AchievementPtr achievement;
    NarratorPtr narrator;
    TaskTrackerPtr taskTracker = TaskTrackerPtr(new TaskTracker(this));
    NotificationAreaPtr notificationArea = NotificationAreaPtr(new NotificationArea());
    PowerUpIconManagerPtr powerUpIconManager = PowerUpIconManagerPtr(new PowerUpIconManager());
    InteractOverlayPtr interactOverlay = InteractOverlayPtr(new InteractOverlay());
    StartGameTimerPtr startGameTimer = StartGameTimerPtr(new StartGameTimer());
    GameOverMenu* gameOverMenu = nullptr;
    MoneyCounterPtr moneyCounter = MoneyCounterPtr(new MoneyCounter());
    TimerCounterPtr timerCounter;
    TargetHealthPtr targetHealth = TargetHealthPtr(new TargetHealth());
    LowHealthOverlayPtr lowHealthOverlay;
    ChatWindow* chatWindow = nullptr;
    eng::Handle<PlayerHUD> playerHud;
    MainGameMenu* gameMenu = nullptr;
    SpawnMenu* spawnMenu = nullptr;
    eng::Handle<FPSCounter> fpsCounter;
    std::vector<eng::Handle<AbilityIconManager> > relicIconManagers;
    eng::Handle<AbilityIconManager> primaryIconManager;
    eng::Handle<AbilityIconManager> secondaryIconManager;
    std::vector<std::string> characterIds;
    eng::Handle<MouseCursorManager> mouseCursorManager;
    ScreenFrame screenFrame;
    // Escape and gamepad Start on the level's layer.
    std::vector<eng::Handle<eng::InputTrigger> > menuTriggers;
};
typedef eng::Handle<UIManager> UIManagerPtr;

} // namespace GameClient

#endif
