// "cgo/fx/sound": plays a sound once. The sound is loaded with the definition and shared by every
// use, so a use while it still plays does not start it again. The controller ends in the frame
// after its deploy; the sound plays on to its end.
#ifndef GAMECLIENT_CGO_FX_SOUNDCGO_H
#define GAMECLIENT_CGO_FX_SOUNDCGO_H

#include "audio/Sound.h"
#include "cgo/FXCGO.h"

#include <GameContract/Asset.h>

namespace GameClient {

class SoundCGO : public FXCGO {
public:
    SoundCGO();

    // The FX fields, then "source" ({ name, type }) and "gain".
    void read(LuaInputCapsule& capsule) override;
    // Loads the sound through the audio manager with the gain; warns "cannot locate sound `NAME'"
    // when it is not found.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    GameContract::AssetId source;
    float gain = 1.0f;
    eng::Handle<Sound> sound;

protected:
    // BuilderFailure "no sound configured" without a loaded sound.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
