// The FX controllers of one level. It keeps every controller alive until it has been destroyed,
// updates those that asked for per-frame work (the timed list) once a frame, and destroys whatever
// is left when the level goes. Controllers that need no per-frame work cost nothing per frame.
//
// The lists are linked lists and each controller keeps its own places in them, so joining,
// leaving and erasing take constant time. Callbacks may create, deploy, withdraw and destroy
// controllers while the manager walks its lists. Main thread only.
#ifndef GAMECLIENT_FX_FXCONTROLLERMANAGER_H
#define GAMECLIENT_FX_FXCONTROLLERMANAGER_H

#include "fx/FXController.h"

#include <eng/Handle>

#include <list>
#include <vector>

namespace GameClient {

class FXControllerManager : public virtual EngObject {
public:
    FXControllerManager();
    // Controllers that outlive the manager (held elsewhere) forget it.
    ~FXControllerManager() override;

    FXControllerManager(const FXControllerManager&) = delete;
    FXControllerManager& operator=(const FXControllerManager&) = delete;

    // Called by FXController's constructor only.
    void addController(FXController* controller);
    // Puts the controller on the timed list unless it is on it already.
    void addTimed(FXController* controller);
    // Called as a controller is destroyed: its children end or are released, it leaves its
    // parent, and the next update erases it.
    void controllerDestroyed(FXController* controller);

    // Once per frame: erases the controllers destroyed since the last update, then updates the
    // timed ones, withdrawing or destroying those that answer so.
    void updateTime(float dt);
    // At the level's teardown: destroys every controller and leaves the lists empty.
    void destroyAll();
    // Set by destroyAll and never cleared; callbacks skip their follow-up work while it is set.
    bool isShuttingDown() const { return shuttingDown; }

    size_t getControllerCount() const { return controllers.size(); }
    size_t getTimedCount() const { return timedCount; }
    size_t getPendingEraseCount() const { return pendingErase.size(); }

private:
    void erasePending(bool log);
    void removeTimed(FXController* controller);

    static const size_t NotTimed = static_cast<size_t>(-1);

    std::list<eng::Handle<FXController>> controllers;
    // The timed controllers in the order they asked, in one array: the frame walk reads them one
    // after the other. A controller taken off leaves a hole (null), which the next walk closes.
    std::vector<FXController*> timed;
    size_t timedCount;
    std::vector<eng::Handle<FXController>> pendingErase;
    bool shuttingDown;
};
typedef eng::Handle<FXControllerManager> FXControllerManagerPtr;

} // namespace GameClient

#endif
