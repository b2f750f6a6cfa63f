/*
 * Hands play and stop on to the inherited keyframeHit as the names "start" and "finish". No
 * playing state is kept here, so each call hits its keyframe again.
 */
#include "fx/KeyframeFXController.h"

namespace GameClient {

KeyframeFXController::KeyframeFXController(const eng::Handle<LevelScene>& levelScene,
                                           const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                           const eng::Handle<FXContext>& context)
    : AbstractKeyframeFXController(levelScene, node, attachment, context, WithdrawType::external()) {}

void KeyframeFXController::stopIfPlaying() { keyframeHit("finish"); }

void KeyframeFXController::play() { keyframeHit("start"); }

} // namespace GameClient
