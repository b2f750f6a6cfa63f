// "cgo/fx/particle" and "cgo/fx/particlenode": particle FX. A particle definition lists layers,
// each a particle configuration with a material; every build makes one engine particle system per
// layer below one particle system manager node. A particle node definition shows the layers of a
// particle definition with node settings of its own. Both build the same controller, which starts
// the flow when attached, stops emission when withdrawn and keeps the node in the scene until the
// particles in flight have lived out their life.
#ifndef GAMECLIENT_CGO_FX_PARTICLESYSTEMCGO_H
#define GAMECLIENT_CGO_FX_PARTICLESYSTEMCGO_H

#include "cgo/FXNodeCGO.h"
#include "cgo/MaterialCGO.h"
#include "cgo/ParticleSystemConfigCGO.h"

#include <eng/Handle>

#include <string>
#include <vector>

namespace eng {
class ParticleSystem;
}

namespace GameClient {

// One layer: a configuration and the material of its particles.
class ParticleSystemLayerReader : public LuaReadable {
public:
    // "name", "config", "material" (the default particle material when absent).
    void read(LuaInputCapsule& capsule) override;
    // The layer's material on every mesh of the system, whose mesh data is set to buffer mode 1.
    void initialize(const eng::Handle<eng::ParticleSystem>& system) const;

    std::string name;
    ParticleSystemConfigCGOPtr config;
    MaterialCGOPtr material;
};
typedef eng::Handle<ParticleSystemLayerReader> ParticleSystemLayerReaderPtr;

class ParticleSystemCGO : public FXNodeCGO {
public:
    // Depth code 4 (drawn after the ordinary transparent bucket) and the blended render flag.
    ParticleSystemCGO();

    // The node fields, then "config" (the older form: warned about and dropped), "layers" and
    // "warmUp".
    void read(LuaInputCapsule& capsule) override;

    std::vector<ParticleSystemLayerReaderPtr> layers;
    bool warmUp = false;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Particles are drawn double-sided.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<ParticleSystemCGO> ParticleSystemCGOPtr;

class ParticleSystemNodeCGO : public FXNodeCGO {
public:
    // The same two defaults as the particle definition.
    ParticleSystemNodeCGO();

    // The node fields, then "cgo"; the node then takes the referenced definition's material.
    void read(LuaInputCapsule& capsule) override;

    ParticleSystemCGOPtr cgo;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<ParticleSystemNodeCGO> ParticleSystemNodeCGOPtr;

} // namespace GameClient

#endif
