// Something the HUD updates once a frame with the frame time until it reports itself finished.
#ifndef GAMECLIENT_UI_REMOVABLEUPDATER_H
#define GAMECLIENT_UI_REMOVABLEUPDATER_H

#include <eng/Handle>

namespace GameClient {

class RemovableUpdater : public virtual EngObject {
public:
    // Called each time the updater is added to the UI manager's set (most do nothing; some
    // restart their animation clock).
    virtual void reset() = 0;
    // True when the updater is finished and must be dropped.
    virtual bool update(float dt) = 0;
};
typedef eng::Handle<RemovableUpdater> RemovableUpdaterPtr;

} // namespace GameClient

#endif
