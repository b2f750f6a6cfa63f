// A message that rises over a point of the scene for a second and fades in its last half second
// ("RESISTED" over a being).
#ifndef GAMECLIENT_UI_FLOATINGMESSAGETEXT_H
#define GAMECLIENT_UI_FLOATINGMESSAGETEXT_H

#include "ui/SceneTextController.h"

#include <algorithm>

namespace GameClient {

class FloatingMessageText : public SceneText {
public:
    static constexpr float Duration = 1.0f;
    static constexpr float Fade = 0.5f;
    static constexpr float RiseSpeed = 1.0f;

    // The scale is held to at most 1.
    FloatingMessageText(const std::string& text, const glm::vec3& position, const eng::ColorRGBA& colour, float scale)
        : SceneText(text, position, colour, std::min(scale, 1.0f), Duration) {
        velocity = glm::vec3(0.0f, RiseSpeed, 0.0f);
    }
};

} // namespace GameClient

#endif
