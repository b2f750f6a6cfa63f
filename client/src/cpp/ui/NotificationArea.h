// The HUD's notification area: short centred lines of text just below the target health panel,
// each fading in over 0.5 s when added and out over 0.5 s when removed. The area is two thirds of
// the window wide, lays itself out again after every change and hides itself once the last
// notification has faded out. The notification FX controller adds a notification when it deploys
// and removes it by its id when it is withdrawn.
//
// An area made without a UI manager (a manager of no level, or a window without GUI) keeps the
// notifications' texts and styles only: no labels, and a removal is immediate. Main thread only.
#ifndef GAMECLIENT_UI_NOTIFICATIONAREA_H
#define GAMECLIENT_UI_NOTIFICATIONAREA_H

#include <eng/Handle>
#include <eng/TextTypes>
#include <eng/UIContainer>

#include <cstdint>
#include <map>
#include <string>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class NotificationArea : public eng::UIPanel {
public:
    // One notification shown or fading in.
    struct Notification {
        std::string text;
        eng::FontStyle style;
        // Null in an area without UI manager.
        eng::Handle<eng::UILabel> label;
    };

    // The texts only (see above).
    NotificationArea();
    // The HUD's area: its labels in a column, hidden while empty. Needs the text factory.
    explicit NotificationArea(UIManager* uiManager);
    ~NotificationArea() override;

    // Adds a notification fading in; ids count up from 1 and are never reused during a level.
    virtual uint32_t addNotificationInternal(const std::string& text, const eng::FontStyle& style);
    // Starts the fade-out of the notification; false when the id is not shown (never given, or
    // removed already).
    virtual bool removeNotification(uint32_t id);

    // Two thirds of the window wide, at most half its height, centred, its lower edge 20 pixels
    // below the target health panel.
    void doLayout() override;

    // The fades' end of a label: gone from the children; the area hides once nothing is left.
    void labelFadedOut(const eng::Handle<eng::UILabel>& label);

    std::map<uint32_t, Notification> notifications;
    uint32_t lastId;

private:
    UIManager* uiManager;
};
typedef eng::Handle<NotificationArea> NotificationAreaPtr;

} // namespace GameClient

#endif
