// An in-level challenge ("cgo/achievement"): its name, description and the text shown when it is
// completed. Showing a text deploys a short-lived FX controller that hands a pop-up to the HUD's
// achievement banner, where it waits its turn and then shows for five seconds with the icon and
// sound of its mode.
#ifndef GAMECLIENT_CGO_ACHIEVEMENTCGO_H
#define GAMECLIENT_CGO_ACHIEVEMENTCGO_H

#include "cgo/FXNodeCGO.h"
#include "fx/FXController.h"

#include <cstdint>
#include <string>

namespace GameClient {

class FXContext;
class LevelScene;

// How a pop-up shows: the banner's icon and sound of each.
enum AchievementPopupMode : int32_t { PopupChallenge = 0, PopupProgress = 1, PopupComplete = 2, PopupFail = 3 };

class AchievementCGO : public FXNodeCGO {
public:
    // The withdraw type is Time, 5 seconds, unless the definition names another.
    AchievementCGO();
    // The FX node keys, then "name", "description", "completedText".
    void read(LuaInputCapsule& capsule) override;

    // Shows completedText (Complete), formatted by the message context when one is given. The
    // pop-up belongs to the level scene, whose UI manager holds the banner. Main thread.
    virtual void showCompleted(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                               const eng::Handle<FXContext>& messageContext);

    std::string name;
    std::string description;
    std::string completedText;

protected:
    // Makes the hand-over controller and deploys it; it must end by itself.
    void showPopup(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                   AchievementPopupMode mode, const std::string& text, const eng::Handle<FXContext>& messageContext);
};
typedef eng::Handle<AchievementCGO> AchievementCGOPtr;

// Hands one pop-up to the HUD's banner when it is deployed, then ends at the next update.
class AddAchievementController : public FXController {
public:
    AddAchievementController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                             const AchievementCGOPtr& definition, AchievementPopupMode mode, const std::string& text,
                             const eng::Handle<FXContext>& messageContext);

    eng::Handle<FXCGO> getCGO() const override;
    void deployCallback() override;

    const eng::Handle<FXContext>& getContext() const { return context; }
    AchievementPopupMode getMode() const { return mode; }
    const std::string& getText() const { return text; }
    const eng::Handle<FXContext>& getMessageContext() const { return messageContext; }

private:
    eng::Handle<LevelScene> levelScene;
    eng::Handle<FXContext> context;
    AchievementCGOPtr definition;
    AchievementPopupMode mode;
    std::string text;
    eng::Handle<FXContext> messageContext;
};

} // namespace GameClient

#endif
