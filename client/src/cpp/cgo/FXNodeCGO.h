// The base of FX definitions that show a scene node of their own ("cgo/fx/node" is this class
// itself: an empty node whose child FX start at named keyframes). Each build copies the kind's
// prototype (or a new empty node), gives every mesh the definition's material and render settings
// and wraps the copy in an FXNodeController, which also files the children under their keyframe
// names on the node.
#ifndef GAMECLIENT_CGO_FXNODECGO_H
#define GAMECLIENT_CGO_FXNODECGO_H

#include "cgo/MaterialCGO.h"
#include "cgo/SpatialFXCGO.h"

#include <eng/Handle>
#include <eng/Spatial>

#include <cstdint>

namespace GameClient {

namespace SpatialUtil {
class AdjustSettings;
}

class FXNodeCGO : public SpatialFXCGO {
public:
    // The withdraw type defaults to the shared External instance.
    FXNodeCGO();

    // The spatial FX fields, then "children" ({ name = KEYFRAME, cgo = DEFINITION } elements),
    // "depthStyle" (an unknown name throws eng::IllegalArgumentException), "material" (the default
    // FX material when absent), "sortHint" and "mainCharacter".
    void read(LuaInputCapsule& capsule) override;

    // The node of one build: a copy of the prototype, or of a new empty node named
    // "FXNode DEFINITION", prepared by initializeSpatial2.
    eng::Handle<eng::Spatial> initializeSpatial();
    // Prepares a spatial as the FX's node: wrapped in a node named after it with "Node" appended
    // when it has children to carry but is no node; the material on every mesh; the render
    // settings. Answers the spatial to use.
    eng::Handle<eng::Spatial> initializeSpatial2(const eng::Handle<eng::Spatial>& spatial);
    // The material, the depth code, the sort hint (when not 0), the render flag and the settings
    // every FX node has (not collidable, not pickable, back faces culled), adjusted by setupSpatial,
    // on every mesh under the spatial.
    void applyRenderSettings(const eng::Handle<eng::Spatial>& spatial);
    // The same with another sort hint than the definition's (a particle layer's own).
    void applyRenderSettings(const eng::Handle<eng::Spatial>& spatial, int32_t sortHint);

    KeyframeFXTable children;
    // The render bucket of "depthStyle": Background 0, Transparent and None 3, Ortho 5; -1 leaves
    // the meshes' own.
    int32_t depthCode = -1;
    MaterialCGOPtr material;
    int32_t sortHint = 0;
    // Built only when the local player's character is the source or the target of the context.
    bool mainCharacter = false;
    // What each build copies; kinds set it in their finishLoading. Null: an empty node.
    eng::Handle<eng::Spatial> prototype;
    // Passed to the render settings; the particle kinds set it.
    bool renderFlag = false;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Lets a kind change the settings (or gather its meshes) before they are applied.
    virtual void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial);
};
typedef eng::Handle<FXNodeCGO> FXNodeCGOPtr;

} // namespace GameClient

#endif
