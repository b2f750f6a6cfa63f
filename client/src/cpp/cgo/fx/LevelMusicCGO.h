// The level music FX ("cgo/fx/levelmusic"): the music and ambient sound of a level, or of a region
// of it, while the FX is deployed, optionally after an intro: it pushes a music set under the
// definition's name onto the music manager's stack and pops it when withdrawn. With an intro, the
// set plays the intro for "introDuration" seconds and is then replaced, under the same name, by
// the set with "music".
#ifndef GAMECLIENT_CGO_FX_LEVELMUSICCGO_H
#define GAMECLIENT_CGO_FX_LEVELMUSICCGO_H

#include "cgo/FXCGO.h"
#include "fx/MusicTrack.h"

namespace GameClient {

class LevelMusicCGO : public FXCGO {
public:
    // "music", "ambient", "intro", then "introDuration".
    void read(LuaInputCapsule& capsule) override;
    // Loads "music", "ambient" and "intro", in this order.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    MusicTrack music;
    MusicTrack ambient;
    MusicTrack intro;
    // 0 or less: no intro.
    float introDuration = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<LevelMusicCGO> LevelMusicCGOPtr;

} // namespace GameClient

#endif
