// One layer of background sound as a definition names it: the sound to stream, the gain it plays
// at (and fades back in to), where a loop restarts, and whether it loops. A plain value that the
// music sets and the music FX copy; the sound it loads is shared by every copy.
#ifndef GAMECLIENT_FX_MUSICTRACK_H
#define GAMECLIENT_FX_MUSICTRACK_H

#include <eng/Handle>

#include <GameContract/Asset.h>

#include <ostream>
#include <string>

namespace GameClient {

class LuaInputCapsule;
class ResourceLoaderBucket;
class Sound;

class MusicTrack {
public:
    MusicTrack();

    // "source" as an asset id, "gain" (1.0 when missing), "loopOffset" (0 when missing).
    void read(LuaInputCapsule& capsule);
    // Makes the streamed music sound of the source through the bucket and the client's audio
    // manager; nothing for an empty source; a source the bucket cannot find is logged (Warn) and
    // leaves the sound as it was.
    void loadDependencies(ResourceLoaderBucket* bucket);

    GameContract::AssetId source;
    float gain;
    float loopOffset;
    // Set by the owner before loading.
    bool looping;
    eng::Handle<Sound> sound;
};

// A track stands for its source name in log lines.
std::ostream& operator<<(std::ostream& os, const MusicTrack& track);

} // namespace GameClient

#endif
