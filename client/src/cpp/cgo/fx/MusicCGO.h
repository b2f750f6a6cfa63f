// The music FX ("cgo/fx/music"): one piece of music over whatever the level plays (a fanfare on a
// victory, a theme while a boss fight lasts), through the music manager under the definition's
// name. It lasts while its piece is the current one: a later music FX takes over, and this one
// withdraws itself at its next frame. By default it plays only when the FX is about the local
// player's hero.
//
//     parameters = { music = { source = { name = "fanfare.ogg", type = "MUSIC" }, gain = 0.8 },
//                    withdrawType = { time = { time = 3 } } }
#ifndef GAMECLIENT_CGO_FX_MUSICCGO_H
#define GAMECLIENT_CGO_FX_MUSICCGO_H

#include "cgo/FXCGO.h"
#include "fx/MusicTrack.h"

namespace GameClient {

class MusicCGO : public FXCGO {
public:
    // "music", then "mainCharacter". The track loops unless the FX ends by itself (Self, Time).
    void read(LuaInputCapsule& capsule) override;
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    MusicTrack music;
    bool mainCharacter = true;

protected:
    // Nothing when "mainCharacter" is set and the context's target is another node than the
    // local player's character.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<MusicCGO> MusicCGOPtr;

// Reads a track from the field when it is a table; any other field leaves it as it is. Its loop
// flag follows the withdraw type: a track of an FX that lasts until withdrawn loops.
void readMusicTrack(LuaInputCapsule& capsule, const char* field, const WithdrawType& withdrawType,
                    MusicTrack& track);

} // namespace GameClient

#endif
