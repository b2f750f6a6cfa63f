// Plays a group of sub-FX once, after a delay: the composite definition builds the sub-FX as
// children (not deployed with the composite) and the withdraw FX, and this controller deploys the
// children when the delay has passed and the withdraw FX when it is withdrawn. A composite whose
// children all end by themselves ends itself as soon as it has deployed them.
#ifndef GAMECLIENT_FX_COMPOSITEFXCONTROLLER_H
#define GAMECLIENT_FX_COMPOSITEFXCONTROLLER_H

#include "fx/FXController.h"

#include <vector>

namespace GameClient {

class CompositeFXCGO;
class SceneSpatial;

class CompositeFXController : public FXController {
public:
    // `delay` is already drawn with the definition's variance.
    CompositeFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& spatial,
                          const std::string& name, const eng::Handle<CompositeFXCGO>& definition,
                          const eng::Handle<WithdrawType>& withdrawType, float delay);
    ~CompositeFXController() override;

    eng::Handle<FXCGO> getCGO() const override;
    void withdrawCallback() override;
    void deployCallback() override;
    void resetCallback() override;
    void destroyCallback() override;
    FXUpdateResult updateTime(float dt) override;

    // A sub-FX played when the composite is withdrawn; it carries HintMustAutowithdraw.
    void addWithdrawFX(const eng::Handle<FXController>& controller);
    const std::vector<eng::Handle<FXController>>& getWithdrawFX() const { return withdrawFX; }
    float getDelayRemaining() const { return delayRemaining; }
    float getDelay() const { return delay; }

private:
    void deployChildren(bool selfWithdrawingOnly);

    float delayRemaining;
    float delay;
    std::vector<eng::Handle<FXController>> withdrawFX;
    eng::Handle<SceneSpatial> spatial;
    eng::Handle<CompositeFXCGO> definition;
};
typedef eng::Handle<CompositeFXController> CompositeFXControllerPtr;

} // namespace GameClient

#endif
