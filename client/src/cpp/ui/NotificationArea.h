// The HUD's notification area: short centred lines of text below the target health panel, each
// fading in when added and out when removed. So far the notifications shown by id with their
// styles; the labels and fades join with the HUD. Main thread.
#ifndef GAMECLIENT_UI_NOTIFICATIONAREA_H
#define GAMECLIENT_UI_NOTIFICATIONAREA_H

#include <eng/Handle>
#include <eng/TextTypes>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace GameClient {

class NotificationArea : public virtual EngObject {
public:
    // Adds a notification; ids count up from 1 and are never reused during a level.
    virtual uint32_t addNotificationInternal(const std::string& text, const eng::FontStyle& style) {
        const uint32_t id = ++lastId;
        notifications[id] = std::make_pair(text, style);
        return id;
    }
    // Starts the fade-out of the notification; false when the id is not shown.
    virtual bool removeNotification(uint32_t id) { return notifications.erase(id) != 0; }

    std::map<uint32_t, std::pair<std::string, eng::FontStyle> > notifications;
    uint32_t lastId = 0;
};
typedef eng::Handle<NotificationArea> NotificationAreaPtr;

} // namespace GameClient

#endif
