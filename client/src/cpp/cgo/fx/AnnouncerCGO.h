// The announcer FX ("cgo/fx/announcer"): a spoken announcement with a picture and a line of text,
// shown by the HUD's narrator while the music is turned down. Announcements never overlap: the
// FX only queues its announcement with the narrator, which plays them one after the other; each
// ends when its sound has ended, at the latest one second after the sound's length.
//
//     parameters = { source = { name = "announce.ready.ogg", type = "SOUND" }, gain = 0.9,
//                    message = "Ready!", image = "king" }
#ifndef GAMECLIENT_CGO_FX_ANNOUNCERCGO_H
#define GAMECLIENT_CGO_FX_ANNOUNCERCGO_H

#include "cgo/FXCGO.h"

#include <GameContract/Asset.h>

#include <string>

namespace GameClient {

class Sound;

class AnnouncerCGO : public FXCGO {
public:
    AnnouncerCGO();

    // "source", "gain", "message", "image", "mainCharacter".
    void read(LuaInputCapsule& capsule) override;
    // Makes the sound of "source"; a sound that cannot be found or made is logged and the FX then
    // fails to build.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    const eng::Handle<Sound>& getSound() const { return sound; }

    GameContract::AssetId source;
    float gain = 1.0f;
    std::string message;
    std::string image;
    bool mainCharacter = false;

protected:
    // Throws BuilderFailure "no sound configured" without a sound.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;

private:
    eng::Handle<Sound> sound;
};
typedef eng::Handle<AnnouncerCGO> AnnouncerCGOPtr;

} // namespace GameClient

#endif
