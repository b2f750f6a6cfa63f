// "cgo/fx/decal": a flat horizontal quad laid on the ground at the FX's attachment (scorch marks,
// area markers). A decal whose material takes tile projection blends with the ground texture of
// the tile it lies on, chosen once when it shows.
#ifndef GAMECLIENT_CGO_FX_DECALCGO_H
#define GAMECLIENT_CGO_FX_DECALCGO_H

#include "cgo/FXNodeCGO.h"
#include "cgo/FXNodeController.h"

namespace GameClient {

class DecalCGO : public FXNodeCGO {
public:
    // Depth style "None" (the transparent bucket) unless "depthStyle" says otherwise.
    DecalCGO();

    // The node fields, then "scaleX" and "scaleZ".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: a mesh "FXDecalQuad" on the bucket's shared upward-facing quad.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    float scaleX = 0.0f;
    float scaleZ = 0.0f;

protected:
    // The decal raised 0.001 above its attachment; a static context lowers its sort hints by 10000.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // No face culling; the blend order is the material's own when it names one, else 6 for
    // additive materials and 2 for the rest.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<DecalCGO> DecalCGOPtr;

// The controller of decals and of the ground markers under other characters.
class DecalFXController : public FXNodeController {
public:
    DecalFXController(const MaterialCGOPtr& material, const eng::Handle<SceneSpatial>& node,
                      const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                      const DecalCGOPtr& definition, const eng::Handle<FXContext>& context);

protected:
    // Attaches, fades in, plays "show" and lays the tile's ground texture on the meshes.
    bool attachAndShowImpl() override;

    MaterialCGOPtr material;
};
typedef eng::Handle<DecalFXController> DecalFXControllerPtr;

} // namespace GameClient

#endif
