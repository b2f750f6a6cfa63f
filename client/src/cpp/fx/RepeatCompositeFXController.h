// Plays a group of sub-FX again and again: after the delay, then at random intervals, a set
// number of times or until withdrawn. The composite definition builds each set of sub-FX as
// children of this controller when it asks for one.
#ifndef GAMECLIENT_FX_REPEATCOMPOSITEFXCONTROLLER_H
#define GAMECLIENT_FX_REPEATCOMPOSITEFXCONTROLLER_H

#include "fx/FXController.h"
#include "scene/node/AttachmentType.h"

#include <cstdint>

namespace GameClient {

class CompositeFXCGO;
class FXContext;
class SceneSpatial;

class RepeatCompositeFXController : public FXController {
public:
    // Takes the definition's withdraw type; `delay` is already drawn with its variance.
    RepeatCompositeFXController(const eng::Handle<LevelScene>& scene, const std::string& name,
                                const eng::Handle<CompositeFXCGO>& definition, const eng::Handle<SceneSpatial>& spatial,
                                const AttachmentType& attachment, const eng::Handle<FXContext>& context, float delay);
    ~RepeatCompositeFXController() override;

    eng::Handle<FXCGO> getCGO() const override;
    void withdrawCallback() override;
    void deployCallback() override;
    FXUpdateResult updateTime(float dt) override;

    // The definition adds a new set at once (deployNow) exactly when this is true.
    bool isReadyToFire() const { return isDeployed() && timer <= 0.0f; }
    float getTimer() const { return timer; }
    int32_t getRepeatsDone() const { return repeatsDone; }

private:
    void fire();
    void buildSet();
    float randomInterval() const;

    eng::Handle<LevelScene> scene;
    eng::Handle<SceneSpatial> spatial;
    AttachmentType attachment;
    eng::Handle<FXContext> context;
    eng::Handle<CompositeFXCGO> definition;
    float timer;
    float initialDelay;
    bool pendingFire;
    int32_t repeatsDone;
};
typedef eng::Handle<RepeatCompositeFXController> RepeatCompositeFXControllerPtr;

} // namespace GameClient

#endif
