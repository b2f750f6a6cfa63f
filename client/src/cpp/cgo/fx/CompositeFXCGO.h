// The composite FX definition: sub-FX played together under one composite controller, once or
// repeatedly. So far what the repeat composite controller reads of it and the build of each
// repeated set.
#ifndef GAMECLIENT_CGO_FX_COMPOSITEFXCGO_H
#define GAMECLIENT_CGO_FX_COMPOSITEFXCGO_H

#include "cgo/FXCGO.h"

#include <cstdint>

namespace GameClient {

class RepeatCompositeFXController;

class CompositeFXCGO : public FXCGO {
public:
    CompositeFXCGO() { withdrawType = WithdrawType::external(); }

    // Builds one set of sub-FX as children of the repeat controller, deployed at once when the
    // controller is ready to fire.
    virtual void buildRepeatInstances(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                      const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                      const eng::Handle<RepeatCompositeFXController>& controller) {
        (void)levelScene, (void)node, (void)attachment, (void)context, (void)controller;
    }

    // 0: played once; above 0: that many firings; below 0: until withdrawn.
    int32_t repeatCount = 0;
    float repeatInterval = 0.0f;
    float repeatIntervalVariance = 0.0f;
    // A withdrawn composite withdraws its sub-FX at once instead of letting them play.
    bool forceWithdraw = false;
};
typedef eng::Handle<CompositeFXCGO> CompositeFXCGOPtr;

} // namespace GameClient

#endif
