/*
 * Shows an achievement's text in two stages, each an FX controller. showPopup settles the final
 * text and deploys a hand-over controller, whose deployCallback builds the visible pop-up and puts
 * it in the banner's queue. The pop-up draws itself and starts its clock when it is deployed in
 * turn, and its withdrawal moves the queue on. Both stages reach the same banner through the level
 * scene's UI manager.
 */
#include "cgo/AchievementCGO.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "ui/Achievement.h"
#include "ui/UIManager.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger achievementCGOLogger("com.corvane.client.cgo.AchievementCGO", __FILE__);

CGOFactory<AchievementCGO> achievementCGOFactory("cgo/achievement");

// Used twice: as the definition's default withdraw time and as the time to live that the pop-up
// sets itself on deployment.
const float POPUP_SECONDS = 5.0f;

// The banner of the scene's UI; a scene without a UI manager throws eng::NullHandleException.
Achievement& bannerOf(const eng::Handle<LevelScene>& levelScene) {
    return *levelScene->uiManager->getAchievement();
}

// The pop-up on screen: shows its text while it stands at the front of the banner's queue.
class AchievementController : public FXController {
public:
    AchievementController(const eng::Handle<LevelScene>& levelScene, const AchievementCGOPtr& definition,
                          AchievementPopupMode mode, const std::string& text)
        : FXController(levelScene, definition->name, definition->withdrawType), levelScene(levelScene),
          definition(definition), mode(mode), text(text) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        Achievement& banner = bannerOf(levelScene);
        banner.show(mode, levelScene->uiManager.get(), text);
        // The clock starts here and not at queueing, so a pop-up that waited 5 seconds for its
        // turn still gets its full 5 on screen.
        setTimeToLive(POPUP_SECONDS);
        banner.playSound(mode);
    }

    void withdrawCallback() override {
        FXControllerManager* manager = getManager();
        // Checked before the banner is looked up, so a withdrawal during shutdown never touches
        // the UI.
        if (!manager || manager->isShuttingDown()) return;
        Achievement& banner = bannerOf(levelScene);
        // Only the pop-up on screen moves the queue on.
        if (!banner.isStopping() && banner.front() == this) banner.next();
    }

private:
    eng::Handle<LevelScene> levelScene;
    AchievementCGOPtr definition;
    AchievementPopupMode mode;
    std::string text;
};

} // namespace

// Set at construction so that it is in place before read runs, which can then replace it.
AchievementCGO::AchievementCGO() { withdrawType = WithdrawType::createTime(POPUP_SECONDS); }

void AchievementCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readString("name", name);
    capsule.readString("description", description);
    capsule.readString("completedText", completedText);
}

void AchievementCGO::showCompleted(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                                   const eng::Handle<FXContext>& messageContext) {
    showPopup(levelScene, context, PopupComplete, completedText, messageContext);
}

void AchievementCGO::showPopup(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                               AchievementPopupMode mode, const std::string& text,
                               const eng::Handle<FXContext>& messageContext) {
    // Formatted once, here, so both controllers carry the finished string; without a message
    // context the text is shown as written.
    const std::string shown = messageContext ? messageContext->format(text) : text;
    // The handle made from this keeps the definition alive for as long as a controller refers to
    // it, including the wait in the queue.
    eng::Handle<AddAchievementController> controller(new AddAchievementController(
        levelScene, context, AchievementCGOPtr(this), mode, shown, messageContext));
    controller->setHintMustAutowithdraw();
    controller->deploy();
}

// The base gets a withdraw time of zero instead of the definition's own, because this controller
// only hands over and must not linger as long as the pop-up does.
AddAchievementController::AddAchievementController(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<FXContext>& context,
                                                   const AchievementCGOPtr& definition, AchievementPopupMode mode,
                                                   const std::string& text, const eng::Handle<FXContext>& messageContext)
    : FXController(levelScene, definition->name, WithdrawType::createTime(0.0f)), levelScene(levelScene),
      context(context), definition(definition), mode(mode), text(text), messageContext(messageContext) {}

eng::Handle<FXCGO> AddAchievementController::getCGO() const { return definition; }

void AddAchievementController::deployCallback() {
    FXControllerPtr popup(new AchievementController(levelScene, definition, mode, text));
    // Queued, not deployed: showing the text and playing the sound are left to the pop-up's own
    // deployCallback.
    bannerOf(levelScene).enqueue(popup);
    setTimeToLive(0.0f);
}

} // namespace GameClient
