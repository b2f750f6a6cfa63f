// The foley FX: short positional sounds that follow a node of the scene (footsteps, impacts,
// grunts, ambient loops). FoleyCGO reads the list of sounds and their settings and prepares one
// audio configuration per sound when it loads; four kinds derive from it, each with a controller
// of its own:
//
//     "cgo/fx/simpleFoley"     one sound, once
//     "cgo/fx/loopingFoley"    one sound in a loop, or the sounds one after another, until withdrawn
//     "cgo/fx/repeatingFoley"  a sound, a pause of "replayPeriod" after its end, the next, ...
//     "cgo/fx/vocalization"    a voice on a being: one at a time, the same line not again too soon
//
// The choice of the next sound lives in the definition and is shared by every FX built from it,
// so successive plays of one definition step through its sounds whichever FX plays them: with
// "sequence" in list order, otherwise at random but never the same sound twice in a row.
#ifndef GAMECLIENT_CGO_FX_FOLEYCGO_H
#define GAMECLIENT_CGO_FX_FOLEYCGO_H

#include "cgo/FXCGO.h"

#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class Foley;
class FoleyConfig;

class FoleyCGO : public FXCGO {
public:
    // Sounds shorter than this are decoded into memory (when "memory" allows); others stream.
    static constexpr float MEMORY_LIMIT_SECONDS = 1.0f;

    void read(LuaInputCapsule& capsule) override;
    // One configuration per "source" that can be found, in order; the others are logged (Warn).
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // Each new configuration passes through here before it is kept; the base keeps it unchanged.
    virtual eng::Handle<FoleyConfig> configure(const eng::Handle<FoleyConfig>& config) { return config; }
    // Moves the shared current index on to the next sound to play.
    void advance();
    // One new Foley per configuration, through the level's audio manager. Throws BuilderFailure
    // "NAME: no foleys to play" when there is none; the first build also fixes the first sound.
    std::vector<eng::Handle<Foley> > makeFoleys(const eng::Handle<LevelScene>& levelScene);

    const std::vector<eng::Handle<FoleyConfig> >& getConfigs() const { return configs; }
    int32_t getFirstIndex() const { return firstIndex; }
    int32_t getCurrentIndex() const { return currentIndex; }

    std::vector<std::string> sources;
    float gain = 1.0f;
    float maxDistance = -1.0f;
    float referenceDistance = -1.0f;
    int32_t priority = 5;
    // Chance that a deploy (simple, vocalization) or a replay (repeating) plays at all.
    float probability = 1.0f;
    bool firstSourceRandom = true;
    bool sequence = false;
    // Short sounds are decoded into memory; false streams every sound.
    bool memory = true;

protected:
    std::vector<eng::Handle<FoleyConfig> > configs;
    // -1 until the first build.
    int32_t firstIndex = -1;
    int32_t currentIndex = 0;
};
typedef eng::Handle<FoleyCGO> FoleyCGOPtr;

class SimpleFoleyCGO : public FoleyCGO {
protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

class LoopingFoleyCGO : public FoleyCGO {
public:
    LoopingFoleyCGO();
    // Loops natively unless the sounds follow one another.
    eng::Handle<FoleyConfig> configure(const eng::Handle<FoleyConfig>& config) override;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

class RepeatingFoleyCGO : public FoleyCGO {
public:
    RepeatingFoleyCGO();
    void read(LuaInputCapsule& capsule) override;

    // The pause between the end of one sound and the start of the next.
    float replayPeriod = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

class VocalizationFoleyCGO : public FoleyCGO {
public:
    void read(LuaInputCapsule& capsule) override;

    // May cut off a vocalization already playing on the being.
    bool overrideType = false;
    // How long the being refuses this vocalization again.
    float timeout = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
