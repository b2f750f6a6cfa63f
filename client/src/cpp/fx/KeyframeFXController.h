// The keyframe controller that plays no animation: deploying it hits "start", withdrawing or
// destroying it hits "finish". FX filed under "start" therefore appear with it, and FX that end at
// the keyframe "finish" end with it: the FX of an entity effect for its duration, or of a being's
// movement animations while they play.
#ifndef GAMECLIENT_FX_KEYFRAMEFXCONTROLLER_H
#define GAMECLIENT_FX_KEYFRAMEFXCONTROLLER_H

#include "fx/AbstractKeyframeFXController.h"

namespace GameClient {

class KeyframeFXController : public AbstractKeyframeFXController {
public:
    // Withdraw type: the shared External instance.
    KeyframeFXController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                         const AttachmentType& attachment, const eng::Handle<FXContext>& context);

protected:
    void stopIfPlaying() override;
    void play() override;
};
typedef eng::Handle<KeyframeFXController> KeyframeFXControllerPtr;

} // namespace GameClient

#endif
