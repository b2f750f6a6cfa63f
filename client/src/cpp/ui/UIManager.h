// The in-game UI of one level, reached through the level scene. So far it holds the HUD's
// achievement banner and its narrator, task tracker and notification area, the HUD root's visible
// flag and the HUD screen's size and viewport.
#ifndef GAMECLIENT_UI_UIMANAGER_H
#define GAMECLIENT_UI_UIMANAGER_H

#include "ui/Achievement.h"
#include "ui/InteractOverlay.h"
#include "ui/GameMenu.h"
#include "ui/GameOverMenu.h"
#include "ui/MoneyCounter.h"
#include "ui/Narrator.h"
#include "ui/NotificationArea.h"
#include "ui/PowerUpIconManager.h"
#include "ui/RemovableUpdater.h"
#include "ui/SpawnMenu.h"
#include "ui/StartGameTimer.h"
#include "ui/TargetHealth.h"
#include "ui/TaskTracker.h"

#include <eng/Handle>
#include <eng/LogicalLayer>

#include <cstdint>
#include <set>
#include <vector>

namespace GameClient {

class ChatWindow;

class UIManager : public virtual EngObject {
public:
    UIManager() : achievement(new Achievement()), narrator(new Narrator()) {}
    explicit UIManager(const AchievementPtr& banner) : achievement(banner), narrator(new Narrator()) {}
    // The level's UI; with `extraCommands` it also offers the extra chat commands. `inputLayer`
    // (may be empty) is the level's input layer, to which the UI forwards the input it checks.
    UIManager(const eng::Handle<eng::LogicalLayer>& inputLayer, bool extraCommands)
        : extraCommands(extraCommands), achievement(new Achievement()), narrator(new Narrator()),
          inputLayer(inputLayer) {}

    // The switch to the in-level display, when the level's scene is shown.
    virtual void attachToScene() { attached = true; }
    // The frame's step: so far the input the HUD checks, which reaches the level's layer.
    virtual void update(float dt) {
        if (inputLayer) inputLayer->checkTriggers(dt);
        updateRemovables(dt);
    }
    // The updaters run every frame with the frame time; those that answer true are dropped.
    void addRemovableUpdater(const RemovableUpdaterPtr& updater) { removableUpdaters.insert(updater); }
    void updateRemovables(float dt) {
        const std::set<RemovableUpdaterPtr> current = removableUpdaters;
        for (const RemovableUpdaterPtr& updater : current) {
            if (updater->update(dt)) removableUpdaters.erase(updater);
        }
    }
    std::set<RemovableUpdaterPtr> removableUpdaters;
    const SpawnMenuPtr& getSpawnMenu() const { return spawnMenu; }
    virtual void destroy() {
        destroyed = true;
        inputLayer = nullptr;
    }
    // The chat window: a control of the Gwen HUD canvas, which owns it; null without the Gwen HUD.
    ChatWindow* getChatWindow() const { return chatWindow; }
    const GameMenuPtr& getGameMenu() const { return gameMenu; }
    bool extraCommands = false;
    bool attached = false;
    bool destroyed = false;

    const AchievementPtr& getAchievement() const { return achievement; }
    const NarratorPtr& getNarrator() const { return narrator; }
    const TaskTrackerPtr& getTaskTracker() const { return taskTracker; }
    const NotificationAreaPtr& getNotificationArea() const { return notificationArea; }
    const PowerUpIconManagerPtr& getPowerUpIconManager() const { return powerUpIconManager; }
    const InteractOverlayPtr& getInteractOverlay() const { return interactOverlay; }
    const StartGameTimerPtr& getStartGameTimer() const { return startGameTimer; }
    const GameOverMenuPtr& getGameOverMenu() const { return gameOverMenu; }
    const MoneyCounterPtr& getMoneyCounter() const { return moneyCounter; }
    const TargetHealthPtr& getTargetHealth() const { return targetHealth; }

    // The HUD screen's rectangle in pixels (left, top, width, height).
    struct Rect {
        int32_t left;
        int32_t top;
        int32_t width;
        int32_t height;
    };

    // Lays the HUD out again for the window's new size.
    virtual void resize(int32_t width, int32_t height) {
        screenWidth = width;
        screenHeight = height;
        hudViewport = Rect{0, 0, width, height};
    }

    // The HUD root's visible flag: cleared while something covers the whole screen.
    bool hudVisible = true;
    // The window's size and the HUD viewport inside it, in pixels.
    int32_t screenWidth = 1280;
    int32_t screenHeight = 720;
    Rect hudViewport = Rect{0, 0, 1280, 720};

    // The HUD elements updated every frame while they show (the trip-zone arrows among them).
    std::vector<eng::Handle<EngObject> > updateList;

private:
    AchievementPtr achievement;
    NarratorPtr narrator;
    TaskTrackerPtr taskTracker = TaskTrackerPtr(new TaskTracker());
    NotificationAreaPtr notificationArea = NotificationAreaPtr(new NotificationArea());
    PowerUpIconManagerPtr powerUpIconManager = PowerUpIconManagerPtr(new PowerUpIconManager());
    InteractOverlayPtr interactOverlay = InteractOverlayPtr(new InteractOverlay());
    StartGameTimerPtr startGameTimer = StartGameTimerPtr(new StartGameTimer());
    GameOverMenuPtr gameOverMenu = GameOverMenuPtr(new GameOverMenu());
    MoneyCounterPtr moneyCounter = MoneyCounterPtr(new MoneyCounter());
    TargetHealthPtr targetHealth = TargetHealthPtr(new TargetHealth());
    ChatWindow* chatWindow = nullptr;
    GameMenuPtr gameMenu = GameMenuPtr(new GameMenu());
    SpawnMenuPtr spawnMenu = SpawnMenuPtr(new SpawnMenu());
    eng::Handle<eng::LogicalLayer> inputLayer;
};
typedef eng::Handle<UIManager> UIManagerPtr;

} // namespace GameClient

#endif
