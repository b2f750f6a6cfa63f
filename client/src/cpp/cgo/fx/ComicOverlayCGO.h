// "cgo/fx/comicOverlay": covers the screen with a picture on a black background and hides the HUD
// while it shows. The picture fits inside the HUD viewport keeping its aspect; it is loaded when
// the overlay is built and dropped from the texture cache when the overlay goes.
#ifndef GAMECLIENT_CGO_FX_COMICOVERLAYCGO_H
#define GAMECLIENT_CGO_FX_COMICOVERLAYCGO_H

#include "cgo/FXNodeCGO.h"

#include <glm/vec2.hpp>

#include <string>

namespace GameClient {

class ComicOverlayCGO : public FXNodeCGO {
public:
    // Drawn in the orthographic bucket unless "depthStyle" says otherwise.
    ComicOverlayCGO();

    // The node fields ("sortHint" is then always 100), "textureName" and "basis".
    void read(LuaInputCapsule& capsule) override;

    // The picture's size (k bw, k bh) in a viewport: the largest that fits keeping the aspect.
    static glm::vec2 fitPicture(const glm::vec2& picture, float viewportWidth, float viewportHeight);

    std::string textureName;
    // The picture's size in picture units; (0, 0) takes the texture's own.
    glm::vec2 basis = glm::vec2(0.0f, 0.0f);

protected:
    // No controller without a scene node, for another player's character when "mainCharacter" is
    // set, without the picture, or for a picture of no size.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
