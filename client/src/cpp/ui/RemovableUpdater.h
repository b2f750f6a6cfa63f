// Something the HUD updates once a frame with the frame time until it reports itself finished.
#ifndef GAMECLIENT_UI_REMOVABLEUPDATER_H
#define GAMECLIENT_UI_REMOVABLEUPDATER_H

#include <eng/Handle>

namespace GameClient {

class RemovableUpdater : public virtual EngObject {
public:
    // Called once, right after the updater was added.
    virtual void start() = 0;
    // True when the updater is finished and must be dropped.
    virtual bool update(float dt) = 0;
};
typedef eng::Handle<RemovableUpdater> RemovableUpdaterPtr;

} // namespace GameClient

#endif
