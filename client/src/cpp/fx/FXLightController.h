// The spatial FX controller of a light FX: besides placing its node it adds the node's engine
// light to the engine's light manager while deployed. The light stops lighting at the withdraw,
// even while the node still fades out.
#ifndef GAMECLIENT_FX_FXLIGHTCONTROLLER_H
#define GAMECLIENT_FX_FXLIGHTCONTROLLER_H

#include "cgo/FXNodeController.h"

#include <eng/Handle>
#include <eng/Light>

#include <string>

namespace GameClient {

class LevelScene;

class FXLightController : public FXNodeController {
public:
    // The light is the node's engine spatial when that is a light, else null (deploy and withdraw
    // then only meet the light manager's warnings). A null definition or node throws
    // eng::NullHandleException.
    FXLightController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& node,
                      const eng::Handle<SceneSpatial>& anchor, const AttachmentType& attachment,
                      const FXNodeCGOPtr& definition, const eng::Handle<FXContext>& context);
    ~FXLightController() override;

    const eng::Handle<eng::Light>& getLight() const { return light; }

protected:
    void deployCallback() override;
    void withdrawCallback() override;

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<eng::Light> light;
};
typedef eng::Handle<FXLightController> FXLightControllerPtr;

} // namespace GameClient

#endif
