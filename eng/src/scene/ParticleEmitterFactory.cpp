/*
 * Picks random emission points for the emitter shapes from one global random generator. Sphere,
 * rectangle and box each turn unit draws into a point of their shape, while the mesh emitter
 * leaves the choice to its mesh data. The draws come in a fixed order, so reordering them changes
 * the points that a given generator state produces.
 */
#include <eng/ParticleEmitter>

#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Random>

#include <cmath>
#include <ostream>

// Spelled so in every log configuration that names it.
static eng::Logger particleEmitterFactoryLogger("com.corvane.eng.particle.ParicleEmitterFactory", __FILE__);

namespace eng {

namespace {
float drawUnit() { return randomUnitFloat(globalRandom()); }
} // namespace

glm::vec3 ParticleSphere::getPoint() {
    const float a = drawUnit() * TWO_PI;
    const float c = drawUnit() * TWO_PI;
    const float r = emitFromShell ? radius : radius * drawUnit();
    glm::vec3 point(r * fastSin(c) * fastCos(a), r * fastCos(c), r * fastSin(c) * fastSin(a));
    if (emitFromHemisphere) point.y = std::fabs(point.y);
    return point;
}

// The weights sum to 1 and u and v vary independently, so the points fill a parallelogram whose
// fourth corner is b + c - a. For u = v = 0.5 the result is the midpoint of b and c.
glm::vec3 Rectangle3::getRandomPoint() const {
    const float u = drawUnit();
    const float v = drawUnit();
    return a * (1.0f - u - v) + b * u + c * v;
}

void Rectangle3::print(std::ostream& os) const {
    os << "Rectangle3 [A: " << a << " B: " << b << " C: " << c << "]\n";
}

RingEmitter::RingEmitter(float innerRadius, float outerRadius, bool relativeDirection)
    : relativeDirection(relativeDirection) {
    ring.innerRadius = innerRadius;
    ring.outerRadius = outerRadius;
}

glm::vec3 BoxEmitter::getPoint() {
    // Length along x, width along z, height along y, drawn in that order.
    const float x = e1 - 2.0f * e1 * drawUnit();
    const float z = e2 - 2.0f * e2 * drawUnit();
    const float y = e3 - 2.0f * e3 * drawUnit();
    return glm::vec3(x, y, z);
}

MeshEmitter::MeshEmitter(const Handle<Mesh>& mesh, bool onlyVertices) : mesh(mesh), onlyVertices(onlyVertices) {
    if (mesh && mesh->getMeshData() && mesh->getMeshData()->interleaved)
        ENG_LOG_WARN(particleEmitterFactoryLogger, "Mesh emitters can not be set to interleaved");
}

MeshEmitter::~MeshEmitter() {}

glm::vec3 MeshEmitter::getPoint() {
    MeshData& data = *mesh->getMeshData();
    return onlyVertices ? data.getRandomVertex(true) : data.getRandomSurfacePoint(true);
}

} // namespace eng
