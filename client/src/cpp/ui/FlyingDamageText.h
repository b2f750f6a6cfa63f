// A damage number that flies away from the hit along the horizontal direction of the blow and
// upward; bigger numbers are written larger.
#ifndef GAMECLIENT_UI_FLYINGDAMAGETEXT_H
#define GAMECLIENT_UI_FLYINGDAMAGETEXT_H

#include "ui/SceneTextController.h"

#include <glm/geometric.hpp>

#include <string>

namespace GameClient {

class FlyingDamageText : public SceneText {
public:
    static constexpr float Duration = 1.0f;
    static constexpr float HorizontalSpeed = 2.0f;
    static constexpr float UpwardSpeed = 5.0f;

    FlyingDamageText(int damage, const glm::vec3& position, const glm::vec3& direction, const eng::ColorRGBA& colour)
        : SceneText(std::to_string(damage), position, colour, scaleOf(damage), Duration), damage(damage) {
        glm::vec3 flat(direction.x, 0.0f, direction.z);
        const float length = glm::length(flat);
        velocity = length > 0.0f ? flat / length * HorizontalSpeed : glm::vec3(0.0f);
        velocity.y = UpwardSpeed;
    }

    // 0.6 below 50, 0.7 from 50 to 74, 0.8 above.
    static float scaleOf(int damage) { return damage < 50 ? 0.6f : damage < 75 ? 0.7f : 0.8f; }

    int damage;
};

} // namespace GameClient

#endif
