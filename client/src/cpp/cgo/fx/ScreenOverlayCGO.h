// "cgo/fx/screenOverlay": a flat quad over the screen in the orthographic bucket, drawn with the
// node's material. Sized from the screen when the definition finishes loading, placed (fixed, or
// at a random point with a random size) when built; it can be kept to the local player's hero,
// or to overlays whose anchor is near that hero.
#ifndef GAMECLIENT_CGO_FX_SCREENOVERLAYCGO_H
#define GAMECLIENT_CGO_FX_SCREENOVERLAYCGO_H

#include "cgo/FXNodeCGO.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace GameClient {

class ScreenOverlayCGO : public FXNodeCGO {
public:
    enum Type : int32_t { Normal = 0, Square = 1 };

    // Drawn in the orthographic bucket unless "depthStyle" says otherwise.
    ScreenOverlayCGO();

    // The node fields, then "type" (an unknown name throws eng::IllegalArgumentException),
    // "scale", "center", "centerRandomize", "scaleRandomOffset", "mainCharacter" (true by default
    // here) and "maxDistance".
    void read(LuaInputCapsule& capsule) override;
    // The quad "FXScreenOverlay NAME" for the screen of this moment, at its centre point.
    void finishLoading(GameWindow* window) override;
    // The quad for a screen of that size in pixels.
    void makePrototype(int32_t width, int32_t height);

    Type type = Normal;
    glm::vec2 scale = glm::vec2(1.0f, 1.0f);
    glm::vec2 center = glm::vec2(0.5f, 0.5f);
    bool centerRandomize = false;
    glm::vec2 scaleRandomOffset = glm::vec2(0.0f, 0.0f);
    // For a character as parent: built only for the local player's hero.
    bool overlayMainCharacter = true;
    // Above 0: shown only while the anchor is within this distance of the local player's hero.
    float maxDistance = -1.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // No face culling.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<ScreenOverlayCGO> ScreenOverlayCGOPtr;

} // namespace GameClient

#endif
