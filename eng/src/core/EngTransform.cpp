/*
 * Composes and applies transforms made of a scale, a rotation and a translation, acting on a point
 * in that order. Points can be mapped forward, mapped back, or carried by an equivalent 4x4
 * matrix.
 */
#include <eng/EngTransform>

#include <eng/Logger>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

static eng::Logger engTransformLogger("com.corvane.eng.Transform", __FILE__);

namespace eng {

void EngTransform::preMultiply(const EngTransform& parent) {
    scale = parent.scale * scale;
    rotation = parent.rotation * rotation;
    // The child's offset passes through the parent's scale and rotation first. Without rotation, a
    // parent scale of 2 and translation of 10 turn a child translation of 3 into 16.
    translation = parent.translation + parent.rotation * (parent.scale * translation);
}

glm::vec3 EngTransform::transformPoint(const glm::vec3& point) const {
    return rotation * (scale * point) + translation;
}

glm::vec3 EngTransform::inverseTransformPoint(const glm::vec3& point) const {
    glm::vec3 p = point - translation;
    // conjugate / |q|^2, applied with the unit-quaternion formula like the forward
    // rotation: exact for unit rotations only.
    float lengthSquared =
        rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    glm::quat inverse(rotation.w / lengthSquared, -rotation.x / lengthSquared, -rotation.y / lengthSquared,
                      -rotation.z / lengthSquared);
    p = inverse * p;
    // Undoes the forward steps in reverse order, scale last. No scale component may be zero.
    return p / scale;
}

void EngTransform::toMatrix(glm::mat4& out) const {
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    float length =
        std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w);
    // A zero quaternion has no direction to normalize, so q stays the identity.
    if (length > 0.0f)
        q = glm::quat(rotation.w / length, rotation.x / length, rotation.y / length, rotation.z / length);
    glm::mat3 r = glm::mat3_cast(q);
    for (int c = 0; c < 3; ++c) {
        // Scaling the columns, not the rows, makes the matrix scale before it rotates, as
        // transformPoint does.
        glm::vec3 column = r[c] * scale[c];
        out[c] = glm::vec4(column, 0.0f);
    }
    out[3] = glm::vec4(translation, 1.0f);
}

glm::mat4 EngTransform::toMatrix() const {
    glm::mat4 m;
    toMatrix(m);
    return m;
}

// Exact comparison without tolerance: a rotation with w of -1 turns nothing, yet is not reported
// as identity.
bool EngTransform::isIdentity() const {
    return translation.x == 0.0f && translation.y == 0.0f && translation.z == 0.0f && scale.x == 1.0f &&
           scale.y == 1.0f && scale.z == 1.0f && rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f &&
           rotation.w == 1.0f;
}

} // namespace eng
