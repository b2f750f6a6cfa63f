/*
 * Shows a text in the notification area from deploy to withdraw. The id received when the text is
 * added is kept, because the withdraw needs it to remove that same notification.
 */
#include "cgo/fx/NotificationFXController.h"

#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"
#include "ui/UIManager.h"

#include <eng/Exception>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger notificationFXControllerLogger("com.corvane.client.cgo.fx.NotificationMessageCGO", __FILE__);

NotificationAreaPtr areaOf(const eng::Handle<LevelScene>& scene) {
    if (!scene || !scene->uiManager || !scene->uiManager->getNotificationArea())
        throw eng::NullHandleException(__FILE__, __LINE__);
    return scene->uiManager->getNotificationArea();
}

} // namespace

// The base class is initialised before the members, so the early check has to sit in its argument:
// the comma expression runs areaOf, drops the result and passes on the scene.
NotificationFXController::NotificationFXController(const eng::Handle<LevelScene>& scene,
                                                   const eng::Handle<WithdrawType>& withdrawType,
                                                   const std::string& text, const eng::FontStyle& style)
    // The area is looked up before the controller registers with the level's manager, so that a
    // scene without one leaves nothing registered.
    : FXController((areaOf(scene), scene), std::string(), withdrawType), notificationArea(areaOf(scene)), text(text),
      notificationId(0), style(style) {}

void NotificationFXController::deployCallback() {
    // Formatting happens at deploy and leaves the stored text unchanged, so each deploy formats
    // the original text with the context set at that time.
    const std::string shown = formattingContext ? formattingContext->format(text) : text;
    notificationId = notificationArea->addNotificationInternal(shown, style);
}

void NotificationFXController::withdrawCallback() {
    // A controller without a manager still removes its notification.
    if (getManager() && getManager()->isShuttingDown()) return;
    notificationArea->removeNotification(notificationId);
}

} // namespace GameClient
