// "cgo/fx/simpleModel": a static model shown at the FX's attachment, from a rendering type or a
// model definition (whose node takes the textures of the level tile it stands on). It may be worn
// by an animated being (its skinned mesh follows the wearer's pose), pass an expansion factor to
// its material, and record random surface points for a child particle system's mesh emitter.
#ifndef GAMECLIENT_CGO_FX_SIMPLEMODELCGO_H
#define GAMECLIENT_CGO_FX_SIMPLEMODELCGO_H

#include "cgo/AbstractModelCGO.h"
#include "cgo/FXNodeCGO.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class RenderingType;

class SimpleModelCGO : public FXNodeCGO {
public:
    // The node fields, then "renderingTypeName", "modelCGO" (whose material, when it has one,
    // becomes the node's), "worn", "doubleSided", "disableZWrite", "expansionFactor",
    // "randomPointCount".
    void read(LuaInputCapsule& capsule) override;
    // Requests the rendering type (asset type 0); the answer may be empty.
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // Makes the prototype (and the random points); without any model throws BuilderFailure
    // "missing resource `NAME'".
    void finishLoading(GameWindow* window) override;

    std::string renderingTypeName;
    eng::Handle<AbstractModelCGO> modelCGO;
    bool worn = false;
    bool doubleSided = false;
    bool disableZWrite = false;
    float expansionFactor = 0.0f;
    int32_t randomPointCount = 0;
    eng::Handle<RenderingType> renderingType;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Cull mode and the render bucket of the first mesh's technique.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<SimpleModelCGO> SimpleModelCGOPtr;

} // namespace GameClient

#endif
