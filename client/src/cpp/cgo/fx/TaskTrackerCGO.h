// "cgo/fx/taskTracker": sets the title and the text of the HUD's task tracker when deployed (both
// empty hide it); "final" lets the tracker hide itself a second later. Ends in the next frame.
#ifndef GAMECLIENT_CGO_FX_TASKTRACKERCGO_H
#define GAMECLIENT_CGO_FX_TASKTRACKERCGO_H

#include "cgo/FXCGO.h"

#include <string>

namespace GameClient {

class TaskTrackerCGO : public FXCGO {
public:
    // The FX fields, then "category", "value" and "final".
    void read(LuaInputCapsule& capsule) override;

    std::string category;
    std::string value;
    bool final = false;

protected:
    // A missing scene node throws eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
