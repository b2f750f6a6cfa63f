// "cgo/fx/audioDistort": makes the local player's sound wobble. While it runs, the audio listener
// circles the player's hero at speed instead of following the camera, which gives every playing
// sound a Doppler sway.
#ifndef GAMECLIENT_CGO_FX_AUDIODISTORTCGO_H
#define GAMECLIENT_CGO_FX_AUDIODISTORTCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class AudioDistortCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    AudioDistortCGO();

protected:
    // Only for a target context aimed at the local player's hero while he is alive.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
