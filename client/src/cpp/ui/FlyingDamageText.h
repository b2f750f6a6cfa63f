// Damage numbers over beings. The basic one stands for a second and vanishes; the flying one
// leaves the hit along the horizontal direction of the blow and upward, falls back, fades from
// half a second and is gone after 0.75 s. Bigger numbers are written larger.
#ifndef GAMECLIENT_UI_FLYINGDAMAGETEXT_H
#define GAMECLIENT_UI_FLYINGDAMAGETEXT_H

#include "ui/SceneTextController.h"

#include <glm/geometric.hpp>

#include <string>

namespace GameClient {

class BasicDamageText : public SceneText {
public:
    // The number at the font's own size.
    BasicDamageText(int damage, const glm::vec3& position, const eng::ColorRGBA& colour)
        : SceneText("BasicDamageText", std::to_string(damage), position, colour, 1.0f, 1.0f), damage(damage) {
        sized = false;
    }
    bool update(float dt) override {
        timer -= dt;
        return timer <= 0.0f;
    }
    bool isDamageText() const override { return true; }

    int damage;
};

class FlyingDamageText : public BasicDamageText {
public:
    static constexpr float HorizontalSpeed = 2.0f;
    static constexpr float UpwardSpeed = 5.0f;
    static constexpr float Gravity = 20.0f;

    FlyingDamageText(int damage, const glm::vec3& position, const glm::vec3& direction, const eng::ColorRGBA& colour)
        : BasicDamageText(damage, position, colour) {
        sized = true;
        scale = scaleOf(damage);
        glm::vec3 flat(direction.x, 0.0f, direction.z);
        const float length = glm::length(flat);
        if (length > 0.0f) flat /= length;
        velocity = flat * HorizontalSpeed;
        velocity.y = UpwardSpeed;
    }

    // Rises, falls, and once falling faster than it rose fades out; finished when faded.
    bool update(float dt) override {
        position += velocity * dt;
        placeNode();
        velocity.y -= Gravity * dt;
        if (velocity.y < -UpwardSpeed) fade(dt);
        return opacity == 0.0f;
    }

    // From a quarter of the damage in whole steps: 0.6 below 50, 0.7 to 74, 0.8 from 75; a
    // negative quarter (-25 and below) 0.8.
    static float scaleOf(int damage) {
        const int q = damage / 25;
        if (q < 0) return 0.8f;
        if (q <= 1) return 0.6f;
        if (q == 2) return 0.7f;
        return 0.8f;
    }
};

} // namespace GameClient

#endif
