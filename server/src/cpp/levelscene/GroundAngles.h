#pragma once
// Angles and distances on the ground plane, shared by the scene's queries and listener filters.

#include <glm/vec3.hpp>

#include <cmath>

namespace LevelServer {

constexpr float TWO_PI = 6.2831855f;
// Beyond this many turns a whole-turn loop would take long or, once a step of 2pi no longer
// changes the float, forever; such angles are first reduced by fmod.
constexpr float MANY_TURNS = 1024.0f * TWO_PI;

// Into [0, 2pi] by whole turns: subtract while above 2pi, add while below 0.
inline float wrapClosed(float angle) {
    if (!std::isfinite(angle)) return angle;
    if (std::fabs(angle) > MANY_TURNS) angle = std::fmod(angle, TWO_PI);
    while (angle > TWO_PI) angle -= TWO_PI;
    while (angle < 0.0f) angle += TWO_PI;
    return angle;
}

// Into [0, 2pi) by whole turns.
inline float wrapHalfOpen(float angle) {
    if (!std::isfinite(angle)) return angle;
    if (std::fabs(angle) > MANY_TURNS) angle = std::fmod(angle, TWO_PI);
    while (angle >= TWO_PI) angle -= TWO_PI;
    while (angle < 0.0f) angle += TWO_PI;
    return angle;
}

// Squared distance on the ground plane.
inline float groundDistanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace LevelServer
