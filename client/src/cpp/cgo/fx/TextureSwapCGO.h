// "cgo/fx/textureSwap": while deployed, one mesh of the node shows another texture, clamped and
// linearly filtered; the withdraw puts the mesh's own texture settings back.
#ifndef GAMECLIENT_CGO_FX_TEXTURESWAPCGO_H
#define GAMECLIENT_CGO_FX_TEXTURESWAPCGO_H

#include "cgo/FXCGO.h"

#include <eng/Texture>

#include <string>

namespace GameClient {

class TextureSwapCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    TextureSwapCGO();

    // The FX fields, then "meshName" and "textureName": a text loses a final ".png", ".pvr",
    // ".dds" or ".gnf"; a table's "baseName" is taken as it is.
    void read(LuaInputCapsule& capsule) override;
    // Requests the texture under the texture location.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    std::string meshName;
    std::string textureName;
    eng::Handle<eng::TextureKey> texture;

protected:
    // BuilderFailure "DEFINITION: missing texture `NAME'" without the texture, and
    // "DEFINITION: missing mesh `NAME'" when the node has no such (or no first) mesh.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
