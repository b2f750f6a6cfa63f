// "cgo/fx/billboardplane": a square that faces the camera, drawn with the node's material.
#ifndef GAMECLIENT_CGO_FX_BILLBOARDPLANECGO_H
#define GAMECLIENT_CGO_FX_BILLBOARDPLANECGO_H

#include "cgo/FXNodeCGO.h"

namespace GameClient {

class BillboardPlaneCGO : public FXNodeCGO {
public:
    // Drawn in the transparent bucket unless "depthStyle" says otherwise.
    BillboardPlaneCGO();

    // The node fields, then "scale", "offset" and "orientToVelocity".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: a billboard node holding the mesh "FXBillboardQuad" of side "scale".
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    float scale = 0.75f;
    float offset = 1.0f;
    bool orientToVelocity = false;

protected:
    // The blend order of the glows and flashes (5).
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};

} // namespace GameClient

#endif
