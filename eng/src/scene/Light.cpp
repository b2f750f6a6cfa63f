/*
 * Sets the default values of a light and gives attenuated lights a box as world bound, sized from
 * their linear and quadratic factors.
 */
#include <eng/Light>

#include <eng/BoundingBox>

#include <cmath>
#include <ostream>

namespace eng {

Light::Light()
    : type(Point), enabled(true), direction(0.0f, -1.0f, 0.0f), ambient(0.4f, 0.4f, 0.4f, 1.0f),
      diffuse(1.0f, 1.0f, 1.0f, 1.0f), specular(1.0f, 1.0f, 1.0f, 1.0f), attenuate(false), constant(1.0f),
      linear(0.0f), quadratic(0.0f) {}

Light::Light(const std::string& name) : Light() { setName(name); }

Light::~Light() {}

void Light::updateWorldBound(bool) {
    // A bound that already exists is kept, and a light with neither factor gets none.
    if (!m_worldBound && (quadratic > 0.0f || linear > 0.0f)) {
        // With linear 0 and quadratic 1 this is 0.2 / 0.02 * 2 = 20.
        const float extent = (std::sqrt(linear * linear + 0.04f * quadratic) + linear) / 0.02f * 2.0f;
        m_worldBound = Handle<BoundingVolume>(new BoundingBox(getWorldTranslation(), extent, extent, extent));
    }
    m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Bound);
}

void Light::print(std::ostream& os) const { os << "[Light name: " << getName() << "]"; }

} // namespace eng
