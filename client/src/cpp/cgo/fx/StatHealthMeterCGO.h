// "cgo/fx/statHealthMeter": an entity's health as a row of quad FX segments near it. Each segment
// stands for an equal share of the maximum health and fades out as that share is lost; all of them
// go from green through yellow to red as the health falls. The meter follows the entity's health
// listener reports.
#ifndef GAMECLIENT_CGO_FX_STATHEALTHMETERCGO_H
#define GAMECLIENT_CGO_FX_STATHEALTHMETERCGO_H

#include "cgo/FXNodeCGO.h"
#include "lua/LuaReadable.h"

#include <eng/ColorRGBA>

#include <string>
#include <vector>

namespace GameClient {

// One segment: the name of its quad FX definition.
class StatHealthMeterEffect : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    std::string effect;
};

class StatHealthMeterCGO : public FXNodeCGO {
public:
    // The node fields, then "source": the segments in order ({ [1] = { effect = NAME }, ... }); a
    // segment that fails to read is logged and ends the list.
    void read(LuaInputCapsule& capsule) override;
    // Loads the definition of every segment.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // The segments' fills (each in [0, 1]) and their colour for a health: with no segments or no
    // maximum every segment is empty and the colour is red.
    static void meter(float maximum, float current, size_t segments, std::vector<float>& fills,
                      eng::ColorRGBA& colour);

    std::vector<StatHealthMeterEffect> source;
    // The definitions of the segments, as loaded, in the order of "source".
    std::vector<eng::Handle<CGO> > effects;

protected:
    // The node must be an entity, else BuilderFailure.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
