// Messages over a point of the scene ("RESISTED" over a being, "+7" gains). The basic one stands
// for 2.5 s and vanishes; the floating one rises, holds half a second, then fades and is gone
// after 0.75 s.
#ifndef GAMECLIENT_UI_FLOATINGMESSAGETEXT_H
#define GAMECLIENT_UI_FLOATINGMESSAGETEXT_H

#include "ui/SceneTextController.h"

#include <algorithm>
#include <string>

namespace GameClient {

class BasicMessageText : public SceneText {
public:
    BasicMessageText(const std::string& text, const glm::vec3& position, const eng::ColorRGBA& colour, float scale)
        : SceneText("BasicMessageText", text, position, colour, scale, 2.5f) {}
    bool update(float dt) override {
        timer -= dt;
        return timer <= 0.0f;
    }
};

class FloatingMessageText : public BasicMessageText {
public:
    static constexpr float Hold = 0.5f;
    static constexpr float RiseSpeed = 1.0f;

    // The size is held to at most 1.
    FloatingMessageText(const std::string& text, const glm::vec3& position, const eng::ColorRGBA& colour, float scale)
        : BasicMessageText(text, position, colour, std::min(scale, 1.0f)) {
        timer = Hold;
        velocity = glm::vec3(0.0f, RiseSpeed, 0.0f);
    }

    bool update(float dt) override {
        timer -= dt;
        position += velocity * dt;
        placeNode();
        if (timer <= 0.0f) fade(dt);
        return opacity == 0.0f;
    }
};

} // namespace GameClient

#endif
