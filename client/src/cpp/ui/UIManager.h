// The in-game UI of one level, reached through the level scene. So far it holds the HUD's
// achievement banner and its narrator.
#ifndef GAMECLIENT_UI_UIMANAGER_H
#define GAMECLIENT_UI_UIMANAGER_H

#include "ui/Achievement.h"
#include "ui/Narrator.h"

#include <eng/Handle>

namespace GameClient {

class UIManager : public virtual EngObject {
public:
    UIManager() : achievement(new Achievement()), narrator(new Narrator()) {}
    explicit UIManager(const AchievementPtr& banner) : achievement(banner), narrator(new Narrator()) {}

    const AchievementPtr& getAchievement() const { return achievement; }
    const NarratorPtr& getNarrator() const { return narrator; }

private:
    AchievementPtr achievement;
    NarratorPtr narrator;
};
typedef eng::Handle<UIManager> UIManagerPtr;

} // namespace GameClient

#endif
