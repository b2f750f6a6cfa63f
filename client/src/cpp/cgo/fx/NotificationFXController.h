// A line of text in the level's notification area for the life of an FX controller: deploying
// adds the notification, withdrawing removes it. Client code builds it directly (there is no
// definition kind), typically with a Time withdraw type so that the message goes by itself:
//
//     FXControllerPtr note(new NotificationFXController(scene, WithdrawType::createTime(5.0f),
//                                                        "Failed: " + goal, style));
//     note->setHintMustAutowithdraw();
//     note->deploy();
#ifndef GAMECLIENT_CGO_FX_NOTIFICATIONFXCONTROLLER_H
#define GAMECLIENT_CGO_FX_NOTIFICATIONFXCONTROLLER_H

#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "ui/NotificationArea.h"

#include <eng/TextTypes>

#include <cstdint>
#include <string>

namespace GameClient {

class NotificationFXController : public FXController {
public:
    // A level scene without a notification area throws eng::NullHandleException.
    NotificationFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<WithdrawType>& withdrawType,
                             const std::string& text, const eng::FontStyle& style);

    // Adds the notification (the formatting context's text when one is set).
    void deployCallback() override;
    // Removes it, except while the level is torn down (the area goes with it).
    void withdrawCallback() override;

    uint32_t getNotificationId() const { return notificationId; }

    // When set, the text shown is its format of the text.
    eng::Handle<FXContext> formattingContext;

private:
    NotificationAreaPtr notificationArea;
    std::string text;
    uint32_t notificationId;
    eng::FontStyle style;
};
typedef eng::Handle<NotificationFXController> NotificationFXControllerPtr;

} // namespace GameClient

#endif
