/*
 * Picks a random point on a flat ring around center, from a random radius and a random angle in
 * the plane perpendicular to axis, which must have unit length or the ring is distorted.
 */
#include <eng/ParticleEmitter>

#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Random>

#include <cmath>

static eng::Logger ringLogger("com.corvane.eng.particle.Ring", __FILE__);

namespace eng {

glm::vec3 Ring::getRandomPoint() const {
    RandomGen& random = globalRandom();
    // The square root spreads points evenly over the annulus's area.
    const float inner2 = innerRadius * innerRadius;
    const float r = std::sqrt(randomUnitFloat(random) * (outerRadius * outerRadius - inner2) + inner2);
    glm::vec3 p = glm::cross(axis, glm::vec3(1, 0, 0));
    // An axis along x gives a zero cross product, so y is used instead.
    if (glm::dot(p, p) < 2.220446e-16f) p = glm::cross(axis, glm::vec3(0, 1, 0));
    p = normalizeSafe(p);
    const glm::vec3 q = glm::cross(axis, p);
    const float phi = randomUnitFloat(random) * TWO_PI;
    return center + p * (r * fastCos(phi)) + q * (r * fastSin(phi));
}

} // namespace eng
