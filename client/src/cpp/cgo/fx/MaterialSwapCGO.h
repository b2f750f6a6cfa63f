// "cgo/fx/materialSwap": while deployed, the meshes of a scene node show another material (a hero
// turned to stone, a shielded glow). The swap pushes a set of material overrides onto the node
// and the withdraw removes that set again, so several swaps can run on one node and end in any
// order.
#ifndef GAMECLIENT_CGO_FX_MATERIALSWAPCGO_H
#define GAMECLIENT_CGO_FX_MATERIALSWAPCGO_H

#include "cgo/FXCGO.h"
#include "cgo/MaterialCGO.h"

#include <string>

namespace GameClient {

class MaterialSwapCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    MaterialSwapCGO();

    // The FX fields, then "meshName", "material" (named or inline; the default FX material when
    // absent) and "inheritBlendTexture".
    void read(LuaInputCapsule& capsule) override;

    // The one mesh to swap; empty (or a name the node lacks) swaps every mesh of the node's list.
    std::string meshName;
    MaterialCGOPtr material;
    // The new material blends in the old one's first texture.
    bool inheritBlendTexture = true;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<MaterialSwapCGO> MaterialSwapCGOPtr;

} // namespace GameClient

#endif
