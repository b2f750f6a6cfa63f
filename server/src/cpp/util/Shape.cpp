#include "util/Shape.h"

#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Random>

#include <cmath>

namespace LevelServer {

Circle::Circle(const glm::vec3& center, float radius)
    : m_center(center), m_radius(radius), m_radiusSquared(radius * radius) {}

glm::vec3 Circle::getRandomInternalPoint() const {
    const float u1 = eng::randomUnitFloat(sharedRandom());
    const float u2 = eng::randomUnitFloat(sharedRandom());
    const float angle = u1 * 3.1415927f * 2.0f;
    const float distance = m_radius * u2;
    return glm::vec3(m_center.x + std::sin(angle) * distance, m_center.y, m_center.z + std::cos(angle) * distance);
}

bool Circle::containsPoint(const glm::vec3& point) const {
    const float dx = m_center.x - point.x;
    const float dz = m_center.z - point.z;
    return m_radiusSquared > dx * dx + dz * dz;
}

} // namespace LevelServer
