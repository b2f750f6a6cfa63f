// "cgo/fx/screenMessage": a line of text in screen space ("RESISTED", a damage number), drawn in
// bitmap-font glyphs in the orthographic bucket. Every frame it stands at the screen point of its
// anchor (an entity it follows, or the fixed point where it began) and drifts along a direction
// with a speed and an acceleration; with a view distance it instead stays on the screen while the
// local hero is near; in screen-position mode it stays at fixed screen coordinates. By default it
// lasts 5 s.
#ifndef GAMECLIENT_CGO_FX_SCREENMESSAGECGO_H
#define GAMECLIENT_CGO_FX_SCREENMESSAGECGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/BMFont>

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace GameClient {

class ScreenMessageCGO : public FXNodeCGO {
public:
    // Ends after 5 s, drawn in the orthographic bucket, unless the definition says otherwise.
    ScreenMessageCGO();

    // The node fields, then "text", "fontName", "fontSize", "bold", "speed", "accel", "theta",
    // "offset", "offsetIsPercentage", "screenPositions" and "viewDistance".
    void read(LuaInputCapsule& capsule) override;
    // The font of ("fontName", "fontSize", "bold").
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // The distance drifted after `elapsed` seconds: accel T^2 + speed T.
    float driftAt(float elapsed) const { return accel * elapsed * elapsed + speed * elapsed; }

    std::string text;
    std::string fontName = "opensans-semibold-dropshadow-stroke";
    int32_t fontSize = 18;
    bool bold = false;
    float speed = 0.0f;
    float accel = 10.0f;
    // Degrees: 0 drifts up the screen, 90 to the right.
    float theta = 0.0f;
    glm::vec2 offset = glm::vec2(0.0f, 0.0f);
    bool offsetIsPercentage = false;
    bool screenPositions = false;
    float viewDistance = 0.0f;
    eng::Handle<eng::BMFont> font;

protected:
    // BuilderFailure "cannot load font `NAME'" or "missing context, cannot build screen message";
    // no controller for a text that comes out empty or "0", or an attachment that names no node.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<ScreenMessageCGO> ScreenMessageCGOPtr;

} // namespace GameClient

#endif
