// The composite FX ("cgo/fx/composite"): how FX definitions are combined. It lists other FX
// ("subFXs") and builds all of them, a random number of times, for one use, under one composite
// controller, optionally after a random delay, and optionally again and again at random
// intervals under a repeat composite controller.
//
//     parameters = {
//         delay = 0.2, delayVariance = 0.5, minNumInstances = 1, maxNumInstances = 3,
//         subFXs = {
//             [1] = { name = "hit", cgo = "fx.hit.animation.01" },
//             [2] = { name = "withdraw", cgo = "fx.puff.01" },   -- played when the composite ends
//         },
//     }
//
// Sub-FX are built in the order of their names; entries named "withdraw" are built with the others
// but played only when the composite is withdrawn (a repeating composite plays them like the
// others).
#ifndef GAMECLIENT_CGO_FX_COMPOSITEFXCGO_H
#define GAMECLIENT_CGO_FX_COMPOSITEFXCGO_H

#include "cgo/FXCGO.h"

#include <cstdint>

namespace GameClient {

class CompositeFXController;
class RepeatCompositeFXController;

class CompositeFXCGO : public FXCGO {
public:
    // The sub-FX entries of this name are played when the composite is withdrawn.
    static const char* const WITHDRAW_ENTRY;

    CompositeFXCGO();

    void read(LuaInputCapsule& capsule) override;

    // Builds one set of sub-FX as children of the repeat controller, deployed at once when the
    // controller is ready to fire.
    virtual void buildRepeatInstances(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                      const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                      const eng::Handle<RepeatCompositeFXController>& controller);
    // Builds the sub-FX of one use: children that the composite deploys after its delay, and its
    // withdraw FX.
    virtual void buildInstances(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                const eng::Handle<CompositeFXController>& controller);

    // How many times the list of sub-FX is built for one use (or one repetition): a draw between
    // "minNumInstances" and "maxNumInstances", the largest count being half as likely as the
    // others; 0 or less builds nothing.
    int32_t drawInstanceCount() const;

    float delay = 0.0f;
    float delayVariance = 0.0f;
    int32_t minNumInstances = 1;
    int32_t maxNumInstances = 1;
    // 0: played once; above 0: that many firings; below 0: until withdrawn.
    int32_t repeatCount = 0;
    float repeatInterval = 0.0f;
    float repeatIntervalVariance = 0.0f;
    // A withdrawn composite withdraws its sub-FX at once instead of letting them play.
    bool forceWithdraw = false;
    KeyframeFXTable subFXs;

protected:
    // A repeat composite when "repeatCount" is not 0 (refused with the Self withdraw type: it
    // would never end), else a composite.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<CompositeFXCGO> CompositeFXCGOPtr;

} // namespace GameClient

#endif
