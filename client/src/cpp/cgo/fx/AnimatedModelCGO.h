// "cgo/fx/animatedModel": an animated model put into the scene as an FX node, playing an animation
// from the moment it is first attached. The model is a rendering type (an animated model resource)
// or a model definition; the animation starts through the new node's "create" keyframe FX.
#ifndef GAMECLIENT_CGO_FX_ANIMATEDMODELCGO_H
#define GAMECLIENT_CGO_FX_ANIMATEDMODELCGO_H

#include "cgo/AbstractModelCGO.h"
#include "cgo/Animation.h"
#include "cgo/FXNodeCGO.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class RenderingType;

class AnimatedModelCGO : public FXNodeCGO {
public:
    // The animation defaults to "idle" without keyframe FX; withdraw type External.
    AnimatedModelCGO();

    // The node fields, then "renderingTypeName", "animation", "doubleSided", "model".
    void read(LuaInputCapsule& capsule) override;
    // Without "model": requests the rendering type and builds the map's variants on it under
    // "DEFINITION/ENTRY".
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // Without "model": the prototype becomes an instance of the rendering type; a missing one
    // throws BuilderFailure "missing resource `NAME'".
    void finishLoading(GameWindow* window) override;

    std::string renderingTypeName;
    eng::Handle<Animation> animation;
    bool doubleSided = false;
    eng::Handle<AbstractModelCGO> model;
    // Filled while loading; empty with "model" or when the resource is missing.
    eng::Handle<RenderingType> renderingType;
    // Animation specifications of the model, by name; derived kinds fill it.
    AnimationSpecificationMap animations;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // No face culling when double-sided, else back faces culled.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<AnimatedModelCGO> AnimatedModelCGOPtr;

} // namespace GameClient

#endif
