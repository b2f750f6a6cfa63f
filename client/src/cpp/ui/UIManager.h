// The in-game UI of one level, reached through the level scene. So far it holds the HUD's
// achievement banner.
#ifndef GAMECLIENT_UI_UIMANAGER_H
#define GAMECLIENT_UI_UIMANAGER_H

#include "ui/Achievement.h"

#include <eng/Handle>

#include <vector>

namespace GameClient {

class UIManager : public virtual EngObject {
public:
    UIManager() : achievement(new Achievement()) {}
    explicit UIManager(const AchievementPtr& banner) : achievement(banner) {}

    const AchievementPtr& getAchievement() const { return achievement; }

    // The HUD elements updated every frame while they show (the trip-zone arrows among them).
    std::vector<eng::Handle<EngObject> > updateList;

private:
    AchievementPtr achievement;
};
typedef eng::Handle<UIManager> UIManagerPtr;

} // namespace GameClient

#endif
