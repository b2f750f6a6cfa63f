/*
 * Carries one particle from birth to death and writes its quad into the system's shared vertex
 * arrays. reset draws the start values and takes a snapshot of the emitter transform; the caller
 * then marks the particle Alive and sets its position before startMotion chooses direction and
 * speed. update advances it step by step, and writeQuad turns the result into vertices. World
 * position and velocity are computed on demand, controlled by stale bits in flags. Steps arrive in
 * seconds, while age and lifetime count milliseconds.
 */
#include <eng/Particle>

#include <eng/Camera>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/ParticleAnimation>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/ParticleSystem>
#include <eng/Random>

#include <algorithm>
#include <cmath>

static eng::Logger particleLogger("com.corvane.eng.particle.Particle", __FILE__);

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const renderModeNames[] = {"Billboard", "HorizontalBillboard", "VelocityAligned", "VerticalBillboard"};
// Follows the order of the names, not of the values: VelocityAligned sorts before
// VerticalBillboard, so 3 comes before 2.
const int renderModeValues[] = {0, 1, 3, 2};

const char* const blendModeNames[] = {"Additive", "Modulated", "Multiply"};
const int blendModeValues[] = {0, 1, 2};

const char* const projectionModeNames[] = {"None", "Projection1", "Projection2"};
const int projectionModeValues[] = {0, 1, 2};

const char* const emitterTypeNames[] = {"Box", "LineSegment", "Mesh", "Point", "Rectangle", "Ring", "Sphere"};
const int emitterTypeValues[] = {6, 0, 1, 2, 4, 3, 5};

// Speeds below this start a particle in orbit mode (when the system asks for it).
const float ORBIT_SPEED = 1e-4f;

float unit() { return randomUnitFloat(globalRandom()); }

// The rotation taking +Y to v along the shortest arc. Straight down has no
// single shortest arc: half a turn about z is taken. No direction: identity.
glm::quat rotationFromUp(const glm::vec3& v) {
    const float length = glm::length(v);
    // Written as a negated comparison so that a NaN length also yields the identity.
    if (!(length > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // Half-angle form: w is |v| plus the dot product with +Y, and the rest is the cross product of
    // +Y and v. For v = (1, 0, 0) this is (1, 0, 0, -1), which normalizes to a quarter turn about
    // -z. The sum shrinks to zero for a vector pointing straight down.
    glm::quat q(length + v.y, v.z, 0.0f, -v.x); // w, x, y, z
    const float norm = glm::length(q);
    if (!(norm > 0.0f)) return glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
    return q / norm;
}

} // namespace

ENG_DEFINE_ENUM_NAMES(ParticleRenderMode, renderModeNames, renderModeValues)
ENG_DEFINE_ENUM_NAMES(ParticleBlendMode, blendModeNames, blendModeValues)
ENG_DEFINE_ENUM_NAMES(ParticleProjectionMode, projectionModeNames, projectionModeValues)
ENG_DEFINE_ENUM_NAMES(EmitterType, emitterTypeNames, emitterTypeValues)

Particle::Particle()
    : vertexIndex(0), position(0.0f), worldPosition(0.0f), forceVelocity(0.0f), forceDisplacement(0.0f),
      rampVelocity(0.0f), localVelocity(0.0f), previousOrbitOffset(0.0f), direction(0.0f), speed(0.0f),
      initialVelocity(0.0f), orbitRadius(0.0f), orbitAngle1(0.0f), orbitAngle2(0.0f), worldVelocity(0.0f),
      orientation(1.0f, 0.0f, 0.0f, 0.0f), snapshotRotation(1.0f, 0.0f, 0.0f, 0.0f), snapshotTranslation(0.0f),
      snapshotScale(1.0f), startSize(0.0f), startSpin(0.0f), size(0.0f), angle(0.0f), mass(0.0f), color(1.0f),
      state(Fresh), lifetime(0.0f), age(0.0f), rampCursor(0), frame(0), lastFrame(-1), flags(0) {}

// Depends on speed, so startMotion must draw the speed before asking. Nothing here changes speed
// afterwards, so the answer holds for the particle's life unless the system's setting changes.
bool Particle::orbits(const ParticleSystem& system) const { return system.updateLocalAxis && speed < ORBIT_SPEED; }

// Prepares a slot for reuse. The system needs at least one ramp entry, and an animation entry too
// unless the texture index is random, since at(0) throws on an empty list.
void Particle::reset(ParticleSystem& system) {
    age = 0.0f;
    rampCursor = 0;
    // Starting from the smaller end and adding the absolute difference lets the two limits be
    // given in either order: 5 and 2 draw from 2 upwards across a width of 3.
    startSize = std::min(system.minStartSize, system.maxStartSize) +
                unit() * std::fabs(system.minStartSize - system.maxStartSize);
    startSpin = std::min(system.minStartSpin, system.maxStartSpin) +
                unit() * std::fabs(system.minStartSpin - system.maxStartSpin);

    const ParticleRampEntry& first = *system.ramp->entries.at(0);
    size = first.size + startSize;
    mass = first.mass;
    angle = first.spin + startSpin;
    color = glm::vec4(first.color.r, first.color.g, first.color.b, first.alpha);
    // Must come before the snapshot call below: a slot still marked Alive would keep its old
    // transform in world mode.
    state = Ready;

    lifetime = system.minLifetime + unit() * (system.maxLifetime - system.minLifetime);

    direction = glm::vec3(0.0f);
    speed = 0.0f;
    rampVelocity = glm::vec3(0.0f);
    localVelocity = glm::vec3(0.0f);
    forceVelocity = glm::vec3(0.0f);
    forceDisplacement = glm::vec3(0.0f);
    previousOrbitOffset = glm::vec3(0.0f);
    orbitRadius = orbitAngle1 = orbitAngle2 = 0.0f;
    flags = WorldPositionStale | Moved | VelocityStale | OrientationStale;
    // No real frame is -1, so the next writeQuad writes the texture coordinates.
    lastFrame = -1;

    if (system.randomTextureIndex)
        frame = static_cast<int32_t>((globalRandom().nextInt() / 2u) % static_cast<uint32_t>(system.frameCount()));
    else
        frame = system.animation->entries.at(0)->frame;
    snapshot(system);
}

// In local mode the controller refreshes this before each update, so living particles follow their
// emitter. In world mode the translation is zero because position already holds world coordinates.
void Particle::snapshot(ParticleSystem& system) {
    // Once emitted in world mode a particle keeps the transform it left with.
    if (state == Alive && system.worldCoords) return;
    snapshotRotation = system.emitTransform.rotation;
    snapshotScale = system.emitTransform.scale;
    snapshotTranslation = system.worldCoords ? glm::vec3(0.0f) : system.getWorldTranslation() + system.originOffset;
}

void Particle::startMotion(ParticleSystem& system) {
    // position must already hold the emission point; the ring and orbit code below need it in the
    // emitter's own space.
    const glm::vec3 local = system.emitTransform.inverseTransformPoint(position);

    const EmitterType type = system.emitter->getType();
    if (type == EmitterType::Ring && static_cast<RingEmitter&>(*system.emitter).relativeDirection) {
        const Ring& ring = static_cast<RingEmitter&>(*system.emitter).ring;
        const glm::vec3 offset = local - ring.center;
        // Tilts the direction from the ring's axis towards the outward radius, more strongly near
        // the rim. Halfway out with maxAngle at a quarter of pi, k is 0.5 * 0.5 = 0.25; at the rim
        // with half of pi or more, k is 1 and the particle leaves sideways.
        const float k = (glm::length(offset) / ring.outerRadius) * (std::min(system.maxAngle, HALF_PI) / HALF_PI);
        const glm::vec3 axis = normalizeSafe(ring.axis);
        direction = normalizeSafe(axis + (normalizeSafe(offset) - axis) * k);
    } else if (type == EmitterType::Sphere && static_cast<SphereEmitter&>(*system.emitter).relativeDirection) {
        direction = normalizeSafe(position - system.interpolateEmitPoint(0.0f, glm::vec3(0.0f)));
    } else {
        direction = system.randomDirection();
    }

    speed = std::min(system.minStartSpeed, system.maxStartSpeed) +
            unit() * std::fabs(system.minStartSpeed - system.maxStartSpeed);

    if (orbits(system)) {
        // The emission point's distance from the local origin becomes the orbit radius. This must
        // be read before position is replaced below.
        orbitRadius = glm::length(local);
        if (system.randomStartAxis && orbitRadius > 0.0f) {
            const glm::vec3 l = local / orbitRadius;
            // Clamping guards acos against rounding just beyond 1. acos covers just half a turn,
            // so the signs of position.z and position.y choose the other half.
            orbitAngle1 = std::acos(std::min(std::max(l.x, -1.0f), 1.0f));
            orbitAngle2 = std::acos(std::min(std::max(l.z, -1.0f), 1.0f));
            if (position.z > 0.0f) orbitAngle1 = -orbitAngle1;
            if (position.y > 0.0f) orbitAngle2 = -orbitAngle2;
        }
        // The orbit is added to position by update, so the particle starts from the point obtained
        // for a zero offset rather than from its place on the emitter.
        position = system.interpolateEmitPoint(0.0f, glm::vec3(0.0f));
    }

    forceVelocity = glm::vec3(0.0f);
    forceDisplacement = glm::vec3(0.0f);
    // In local mode getWorldPosition applies this rotation to the whole position. World mode skips
    // it there, so the direction is rotated once here.
    if (system.worldCoords) direction = snapshotRotation * direction;
    flags |= WorldPositionStale | Moved | VelocityStale;
}

// Returns true when the slot is free for reuse, including the step in which the particle dies, and
// false while it lives on.
bool Particle::update(float dt, ParticleSystem& system) {
    if (state != Alive) return true;
    age += dt * 1000.0f;
    if (age >= lifetime) {
        kill(system);
        return true;
    }

    const glm::vec3 oldRampVelocity = rampVelocity;
    float rampSpin = 0.0f;
    float rampSize = 0.0f;
    // Reads the ramp at the fraction of life used up: age 500 of lifetime 2000 gives 0.25. A zero
    // lifetime uses 0 to avoid the division. rampCursor stays with the particle between calls and
    // is set back to 0 by reset.
    system.ramp->getValues(lifetime > 0.0f ? age / lifetime : 0.0f, rampCursor, rampVelocity, localVelocity, color,
                           rampSpin, rampSize, mass);
    rampVelocity *= snapshotScale;

    // The orientation depends on direction and ramp velocity, so it is rebuilt just after a reset
    // or when the ramp velocity changes. It makes +Y in the ramp's local velocity point along the
    // flight.
    if ((flags & OrientationStale) || rampVelocity != oldRampVelocity) {
        orientation = rotationFromUp(direction + rampVelocity);
        flags &= static_cast<uint8_t>(~OrientationStale);
    }

    const bool orbit = orbits(system);
    if (!orbit) {
        previousOrbitOffset = localVelocity;
    } else {
        // While orbiting, the ramp's local velocity is read differently: x and z are turning rates
        // per millisecond, and y times 1000 is added to the radius.
        const float radius = localVelocity.y * 1000.0f + orbitRadius;
        const float a1 = localVelocity.x * age + orbitAngle1;
        const float a2 = localVelocity.z * age + orbitAngle2;
        glm::vec2 n(localVelocity.x, localVelocity.z);
        n = normalizeSafe(n);
        // Blends two circles weighted by their turning rates. A positive x with zero z gives (cos
        // a1, 0, sin a1) times the radius, a circle in the xz plane; a positive z alone gives one
        // in the yz plane.
        const glm::vec3 offset(fastCos(a1) * n.x * radius, fastSin(a2) * n.y * radius,
                               (fastCos(a2) * n.y + fastSin(a1) * n.x) * radius);
        // The change since the last step is a displacement, not a velocity, which is why it is
        // later added without the factor ms.
        localVelocity = offset - previousOrbitOffset;
        previousOrbitOffset = offset;
    }
    localVelocity = snapshotScale * (orientation * localVelocity);

    size = std::max(0.0f, startSize + rampSize);
    // A negative start spin turns the ramp's spin round as well: start -1 with ramp 0.5 gives
    // -1.5, so the particle keeps turning the same way.
    angle = startSpin >= 0.0f ? rampSpin + startSpin : startSpin - rampSpin;

    if (flags & VelocityStale) initialVelocity = direction * speed * snapshotScale;

    const float ms = dt * 1000.0f;
    position += (initialVelocity + rampVelocity) * ms;
    if (orbit)
        position += localVelocity; // already one step
    else
        position += localVelocity * ms;
    // Displacement from forces is kept apart from position because it is in world axes and must
    // not be rotated with the emitter.
    forceDisplacement += forceVelocity * ms;

    // Position and velocity inputs have changed, so both cached world values are recomputed at the
    // next request.
    flags |= WorldPositionStale | VelocityStale;
    return false;
}

const glm::vec3& Particle::getWorldPosition(ParticleSystem& system) {
    if (flags & WorldPositionStale) {
        if (system.worldCoords)
            worldPosition = position + forceDisplacement;
        else
            worldPosition = snapshotRotation * position + snapshotTranslation + forceDisplacement;
        flags &= static_cast<uint8_t>(~WorldPositionStale);
    }
    return worldPosition;
}

// Force velocity is added after the rotation since it is already in world axes. Once the stale bit
// is cleared, later changes to forceVelocity show up here after the next update.
const glm::vec3& Particle::getWorldVelocity(ParticleSystem& system) {
    if (flags & VelocityStale) {
        initialVelocity = direction * speed * snapshotScale;
        if (system.worldCoords)
            worldVelocity = initialVelocity + rampVelocity + localVelocity + forceVelocity;
        else
            worldVelocity = snapshotRotation * (initialVelocity + rampVelocity + localVelocity) + forceVelocity;
        flags &= static_cast<uint8_t>(~VelocityStale);
    }
    return worldVelocity;
}

void Particle::kill(ParticleSystem& system) {
    state = Dead;
    float* positions = system.positionArray();
    if (!positions) return;
    float* v = positions + 3 * vertexIndex;
    // Collapses the quad onto its first vertex, giving it no area, so the dead particle disappears
    // without any change to the indices.
    for (int corner = 1; corner < 4; ++corner) std::copy(v, v + 3, v + 3 * corner);
    system.markPositionsDirty();
}

// Writes the four vertices starting at vertexIndex. Without a camera, fixed directions stand in
// for its left, up and view vectors.
void Particle::writeQuad(ParticleSystem& system, const Camera* camera) {
    // An orbiting particle has no place until its first update.
    if (system.updateLocalAxis && age == 0.0f) return;

    const glm::vec3 left = camera ? camera->left : glm::vec3(1, 0, 0);
    const glm::vec3 up = camera ? camera->up : glm::vec3(0, 1, 0);
    const glm::vec3 viewDirection = camera ? camera->direction : glm::vec3(0, 1, 0);
    glm::vec3 x(0.0f);
    glm::vec3 y(0.0f);
    switch (system.renderMode) {
    case ParticleRenderMode::Billboard:
        x = left;
        y = up;
        break;
    case ParticleRenderMode::HorizontalBillboard:
        x = left;
        y = glm::cross(x, glm::vec3(0, 1, 0));
        break;
    case ParticleRenderMode::VerticalBillboard:
        x = left;
        y = glm::vec3(0, 1, 0);
        break;
    case ParticleRenderMode::VelocityAligned: {
        const glm::vec3& velocity = getWorldVelocity(system);
        // A motionless particle has no direction to align with; x and y then stay zero and the
        // quad collapses to a point.
        if (velocity != glm::vec3(0.0f)) {
            x = glm::normalize(velocity);
            y = glm::cross(viewDirection, x);
        }
        break;
    }
    }

    const float theta = system.systemAngle + angle;
    const float c = fastCos(theta) * size;
    const float s = fastSin(theta) * size;
    const glm::vec3& scale = system.emitTransform.scale;
    // r and u are the quad's half-sides, turned by theta. At angle 0 with size 2 and unit scale, a
    // billboard measures 4 by 4.
    const glm::vec3 r = (x * c + y * s) * scale;
    const glm::vec3 u = (-x * s + y * c) * scale;
    const glm::vec3& p = getWorldPosition(system);
    const glm::vec3 corners[4] = {p - r - u, p - r + u, p + r + u, p + r - u};

    float* positions = system.positionArray() + 3 * vertexIndex;
    float* colors = system.colorArray() + 4 * vertexIndex;
    for (int i = 0; i < 4; ++i) {
        positions[3 * i] = corners[i].x;
        positions[3 * i + 1] = corners[i].y;
        positions[3 * i + 2] = corners[i].z;
        colors[4 * i] = color.r;
        colors[4 * i + 1] = color.g;
        colors[4 * i + 2] = color.b;
        colors[4 * i + 3] = color.a;
    }
    system.markPositionsDirty();
    system.markColorsDirty();

    const int32_t frames = system.frameCount();
    // A randomly chosen frame is kept for life; otherwise the animation picks the frame from the
    // particle's age.
    if (frames > 1 && !system.randomTextureIndex) frame = system.animation->getFrame(age, lifetime, system);
    if (frame == lastFrame) return;

    // The sheet is a square grid of frames; frame 0 is its top-left cell.
    const float n = std::sqrt(static_cast<float>(frames));
    // Wraps any frame number into the sheet, negative ones included: -1 of 16 becomes 15.
    const int32_t k = ((frame % frames) + frames) % frames;
    const float col = std::fmod(static_cast<float>(k), n);
    // Rows count from the bottom because v grows upwards. Frame 6 of 16 has n = 4, col 2 and row
    // 2, so with a full-size texture both u and v run from 0.5 to 0.75.
    const float row = n - std::floor(static_cast<float>(k) / n) - 1.0f;
    const float uLeft = system.texWidth * col / n;
    const float uRight = system.texWidth * (col + 1.0f) / n;
    // The added 1 - texHeight moves the sheet to the top when it fills just part of the texture.
    const float vLow = system.texHeight * row / n + 1.0f - system.texHeight;
    const float vHigh = system.texHeight * (row + 1.0f) / n + 1.0f - system.texHeight;
    float* tex = system.texCoordArray() + 2 * vertexIndex;
    // Same order as corners. In the billboard modes x is the camera's left, so the corners at -r
    // appear on the right and take uRight.
    const float coords[8] = {uRight, vLow, uRight, vHigh, uLeft, vHigh, uLeft, vLow};
    std::copy(coords, coords + 8, tex);
    system.markTexCoordsDirty();
    lastFrame = frame;
}

} // namespace eng
