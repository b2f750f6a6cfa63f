// "cgo/fx/directionalLight": replaces the level's sun light and its light factors when built. It
// has no controller: the light stays until another directional light FX replaces it.
#ifndef GAMECLIENT_CGO_FX_DIRECTIONALLIGHTCGO_H
#define GAMECLIENT_CGO_FX_DIRECTIONALLIGHTCGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/ColorRGBA>

namespace GameClient {

class DirectionalLightCGO : public FXNodeCGO {
public:
    // The FX fields only (not those of the node kinds), then the four light factors and the
    // "ambient", "diffuse" and "specular" colours (a malformed colour keeps its default).
    void read(LuaInputCapsule& capsule) override;

    float projectionFactor = 1.0f;
    float monsterFactor = 1.0f;
    float characterFactor = 1.0f;
    float mainCharacterFactor = 1.0f;
    eng::ColorRGBA ambient = eng::ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    eng::ColorRGBA diffuse = eng::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    eng::ColorRGBA specular = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

protected:
    // Puts the new light (pointing along the up axis turned by the attachment's offset rotation)
    // and the factors into the level scene, replacing its light in the light manager; answers no
    // controller.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
