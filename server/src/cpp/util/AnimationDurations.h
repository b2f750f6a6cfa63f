// How long the clips of an animation asset run, for the level scripts that wait for an
// animation to play out (the level's Lua getAnimationDurations).
//
// An animation asset (GameContract::IO::Animation) holds animation states, each naming one
// clip; a clip's keys are the times of its channels. The duration table of an asset maps each
// state's name, made a key as below, to the time of its clip's last key (the largest last time
// of its channels; 0 for a clip without keys or without a clip):
//
//   - a name whose characters after its first '.' are all decimal digits, or which ends at that
//     '.', is cut there ("attack.01" and "attack." give "attack"; "attack.left" stays whole);
//   - the key is then lower-cased ("Idle.Loop" gives "idle.loop");
//   - the first state with a given key wins.
//
// Each asset is loaded (asset type ANIMATION) and decoded once; its table is cached under the
// name as given, byte for byte, and copied out on every request. An asset that is no animation
// is logged at Error ("error while reading `<name>'") and gives an empty table, uncached.
// Failures of loading and decoding pass to the caller, and nothing is cached.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_UTIL_ANIMATIONDURATIONS_H
#define LEVELSERVER_UTIL_ANIMATIONDURATIONS_H

#include <eng/Handle>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace GameContract {
struct AssetId;
}

namespace LevelServer {

class AnimationDurations : public virtual EngObject {
public:
    typedef std::map<std::string, float> DurationTable;
    // What reads an asset's bytes.
    typedef std::function<std::vector<unsigned char>(const GameContract::AssetId&)> AssetSource;

    // Reads through the loader's load (the level's AssetLoader, scripting/AssetLoader.h). The
    // call is made where the loader's class is known, so that these utilities need not link the
    // scripting layer. An empty loader is the null-handle failure at the first request.
    template <class Loader>
    explicit AnimationDurations(const eng::Handle<Loader>& loader)
        : m_source([loader](const GameContract::AssetId& id) { return loader->load(id); }) {}
    ~AnimationDurations() override;

    AnimationDurations(const AnimationDurations&) = delete;
    AnimationDurations& operator=(const AnimationDurations&) = delete;

    // A copy of the asset's table.
    DurationTable getDurations(const std::string& name);

    // The key of a clip name (exposed for its rule's sake).
    static std::string clipKey(const std::string& name);

private:
    AssetSource m_source;
    std::map<std::string, DurationTable> m_cache;
};

} // namespace LevelServer

#endif
