// The in-game UI of one level, reached through the level scene. So far it holds the HUD's
// achievement banner and its narrator, task tracker and notification area, the HUD root's visible
// flag and the HUD screen's size and viewport.
#ifndef GAMECLIENT_UI_UIMANAGER_H
#define GAMECLIENT_UI_UIMANAGER_H

#include "ui/Achievement.h"
#include "ui/InteractOverlay.h"
#include "ui/Narrator.h"
#include "ui/NotificationArea.h"
#include "ui/PowerUpIconManager.h"
#include "ui/TaskTracker.h"

#include <eng/Handle>

#include <cstdint>
#include <vector>

namespace GameClient {

class UIManager : public virtual EngObject {
public:
    UIManager() : achievement(new Achievement()), narrator(new Narrator()) {}
    explicit UIManager(const AchievementPtr& banner) : achievement(banner), narrator(new Narrator()) {}

    const AchievementPtr& getAchievement() const { return achievement; }
    const NarratorPtr& getNarrator() const { return narrator; }
    const TaskTrackerPtr& getTaskTracker() const { return taskTracker; }
    const NotificationAreaPtr& getNotificationArea() const { return notificationArea; }
    const PowerUpIconManagerPtr& getPowerUpIconManager() const { return powerUpIconManager; }
    const InteractOverlayPtr& getInteractOverlay() const { return interactOverlay; }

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
};
typedef eng::Handle<UIManager> UIManagerPtr;

} // namespace GameClient

#endif
