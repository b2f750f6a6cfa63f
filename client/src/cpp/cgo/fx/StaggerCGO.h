// "cgo/fx/stagger": makes the local player's controls waver while it runs, ramping in over a
// second and, when ended at once, out over another.
#ifndef GAMECLIENT_CGO_FX_STAGGERCGO_H
#define GAMECLIENT_CGO_FX_STAGGERCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class StaggerCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    StaggerCGO();

protected:
    // Only for a target context aimed at the live local hero, in a level with a player control.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
