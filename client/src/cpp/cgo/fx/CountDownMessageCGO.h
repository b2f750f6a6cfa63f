// "cgo/fx/countDownMessage": a line of text on the screen whose first "%d" counts the whole
// seconds of "duration" down (3.7 s shows 3, 2, 1), then goes. It builds its own node and text:
// none of the node kind's prototype, children, material or render settings reach it.
#ifndef GAMECLIENT_CGO_FX_COUNTDOWNMESSAGECGO_H
#define GAMECLIENT_CGO_FX_COUNTDOWNMESSAGECGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/BMFont>

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace GameClient {

class CountDownMessageCGO : public FXNodeCGO {
public:
    // The node fields, then "text", "duration" (a time value), "fontName", "fontSize" and
    // "offset" (fractions of the level's screen rectangle).
    void read(LuaInputCapsule& capsule) override;
    // The font of ("fontName", "fontSize"); empty when it cannot be had.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    std::string text;
    float duration = 0.0f;
    std::string fontName = "opensans-semibold-dropshadow";
    int32_t fontSize = 18;
    glm::vec2 offset = glm::vec2(0.5f, 0.8f);
    eng::Handle<eng::BMFont> font;

protected:
    // BuilderFailure "invalid font size `N'", "cannot load font `NAME'" or "missing context,
    // cannot build screen message".
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

// The text with the two characters of its first "%d" replaced by n; a text without "%d" as it is.
std::string replaceFirstCount(const std::string& text, int32_t n);

} // namespace GameClient

#endif
