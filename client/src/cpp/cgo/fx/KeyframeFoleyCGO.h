// The keyframe foley FX ("cgo/fx/keyframeFoley"): positional sounds timed to a node's animation.
// Under each keyframe name it holds sounds; each time the node it is attached to reaches a keyframe
// of that name, one of that name's sounds, picked at random, plays where the attachment is at that
// moment (footsteps, weapon whooshes). It lasts until its caller ends it.
//
//     keyframes = {
//         [1] = { keyframe = "step", foley = { source = { "foley.step.a.ogg", "foley.step.b.ogg" } } },
//         [2] = { name = "land", cgo = { source = { "foley.land.ogg" }, gain = 0.5 } },
//     }
#ifndef GAMECLIENT_CGO_FX_KEYFRAMEFOLEYCGO_H
#define GAMECLIENT_CGO_FX_KEYFRAMEFOLEYCGO_H

#include "cgo/FXCGO.h"
#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class FoleyConfig;

// The sounds of one keyframe entry and how they play.
class KeyframeFoleyEntry : public LuaReadable {
public:
    // "source" (names of foley sounds), "gain", "referenceDistance", "maxDistance", "priority".
    void read(LuaInputCapsule& capsule) override;

    // Taken only when above 0; otherwise the configuration keeps its own.
    float maxDistance = -1.0f;
    float referenceDistance = -1.0f;
    int32_t priority = 5;
    std::vector<std::string> sources;
    float gain = 1.0f;
    // One per source that could be found, in source order; filled when the definition loads.
    std::vector<eng::Handle<FoleyConfig> > configs;
};

class KeyframeFoleyCGO : public FXCGO {
public:
    typedef std::multimap<std::string, KeyframeFoleyEntry> EntryTable;

    void read(LuaInputCapsule& capsule) override;
    // Every sound streams; one that cannot be found is left out with a Warn line.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    const EntryTable& getKeyframes() const { return keyframes; }

protected:
    // A controller with sounds of its own; one without any sound plays nothing.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;

private:
    EntryTable keyframes;
};
typedef eng::Handle<KeyframeFoleyCGO> KeyframeFoleyCGOPtr;

} // namespace GameClient

#endif
