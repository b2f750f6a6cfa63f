/*
 * A scene node that owns a fixed pool of particles and draws them as quads through one child mesh.
 * initParticles builds that mesh and gives each particle four vertices in its buffers, so it must
 * run before anything that touches them; the constructor calls it last. Each frame
 * updateGeometricState records the current and previous emission transforms, from which
 * getEmissionPoint places new particles, and keeps the bounds up to date. draw then has the living
 * particles write their quads and passes the mesh to the renderer.
 */
#include <eng/ParticleSystem>

#include <eng/BoundingBox>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/ParticleAnimation>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/Random>

#include <cmath>
#include <ostream>

static eng::Logger particleSystemLogger("com.corvane.eng.particle.ParticleSystem", __FILE__);

namespace eng {

namespace {

// The mesh that draws a system's quads. They are written in world
// coordinates, so the mesh keeps the identity world transform it was made
// with; its box is set by the system, never fitted to the vertices.
class ParticleMesh : public Mesh {
public:
    explicit ParticleMesh(const std::string& name) : Mesh(name) {
        m_modelBound = Handle<BoundingVolume>(new BoundingBox);
    }

    // Null or another kind of volume is replaced by a fresh box, so the casts to BoundingBox in
    // the system's setModelBound and updateParticleBound stay valid.
    void setModelBound(const Handle<BoundingVolume>& bound) override {
        if (!bound || bound->getType() != BoundingVolume::AABB) {
            ENG_LOG_WARN(particleSystemLogger, "Particle system can only have model bound AABB");
            m_modelBound = Handle<BoundingVolume>(new BoundingBox);
            return;
        }
        bound->clone(m_modelBound);
    }
    void updateModelBound() override {}
    void updateWorldTransform(bool) override {}
    void updateGeometricState(float time, bool) override {
        if (m_material) m_material->updateUpdaters(*this, time);
    }
    void print(std::ostream& os) const override { os << "[Particle Mesh name: " << getName() << "]"; }
};

float* arrayOf(const Handle<FloatBufferData>& data) { return data && data->buffer ? data->buffer->data() : nullptr; }

} // namespace

ParticleSystem::ParticleSystem(ParticleSystemManager* manager, const std::string& name, int32_t numParticles,
                               float throttle, const Handle<ParticleEmitter>& emitter, ParticleRenderMode renderMode,
                               ParticleBlendMode blendMode, ParticleProjectionMode projectionMode, int32_t sortHint,
                               const Handle<ParticleRamp>& ramp, const Handle<ParticleAnimation>& animation,
                               bool worldCoords, bool updateLocalAxis, bool randomStartAxis, float minStartSpeed,
                               float maxStartSpeed, float minStartSize, float maxStartSize, float minStartSpin,
                               float maxStartSpin, float minLifetime, float maxLifetime, float minAngle,
                               float maxAngle, float gravityForce, bool gravityEnabled, float floorHeight,
                               float floorBounce, bool floorEnabled, bool textureBlending, bool isLit,
                               int32_t animationFrames, int32_t animationCycles, bool randomTextureIndex,
                               float texWidth, float texHeight, const glm::vec3& originOffset,
                               const Handle<ParticleController>& controller)
    : Node(name), manager(manager), emitter(emitter), blendMode(blendMode), projectionMode(projectionMode),
      renderMode(renderMode), sortHint(sortHint), worldCoords(worldCoords), updateLocalAxis(updateLocalAxis),
      randomStartAxis(randomStartAxis), ramp(ramp), animation(animation), minStartSpeed(minStartSpeed),
      maxStartSpeed(maxStartSpeed), minStartSize(minStartSize), maxStartSize(maxStartSize),
      minStartSpin(minStartSpin), maxStartSpin(maxStartSpin), minLifetime(minLifetime), maxLifetime(maxLifetime),
      minAngle(minAngle), maxAngle(maxAngle), gravityForce(gravityForce), gravityEnabled(gravityEnabled),
      floor(glm::vec3(0.0f, 1.0f, 0.0f), floorHeight), floorBounceFactor(floorBounce), floorEnabled(floorEnabled),
      animationFrames(animationFrames), animationCycles(animationCycles), randomTextureIndex(randomTextureIndex),
      textureBlending(textureBlending), isLit(isLit), texWidth(texWidth), texHeight(texHeight),
      numParticles(numParticles), throttle(throttle), systemAngle(0.0f), originOffset(originOffset),
      controller(controller), modelBoundSet(false) {
    // Four vertices per particle must stay within 16-bit indices, and frame
    // numbers are taken modulo the frame count.
    if (numParticles < 0 || numParticles > MAX_PARTICLES)
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("particle system %s: pool of %d particles is outside 0 to %d",
                                                    name, numParticles, MAX_PARTICLES));
    if (animationFrames < 1)
        throw IllegalArgumentException(
            __FILE__, __LINE__,
            formatString("particle system %s: animationFrames %d is below 1", name, animationFrames));
    initParticles(true);
}

ParticleSystem::~ParticleSystem() {}

// The controller must be set, as its throttle is written at once. Without rebuildMesh the child
// mesh stays, but its buffers are still replaced and refilled. A pool of zero returns early and
// leaves a new mesh without buffers.
void ParticleSystem::initParticles(bool rebuildMesh) {
    controller->throttle = throttle;
    if (rebuildMesh) {
        if (m_particleMesh) detachChild(m_particleMesh);
        m_particleMesh = createMesh(getName() + "_mesh");
        m_particleMesh->setMaterial(material, true);
        SceneHints* hints = m_particleMesh->getSceneHints();
        hints->renderBucketType = RenderBucketType::Transparent;
        hints->unnamed3 = false;
        attachChild(m_particleMesh);
    }
    particles.resize(static_cast<std::size_t>(numParticles));
    if (numParticles <= 0) return;

    const int n = numParticles;
    MeshData& data = *m_particleMesh->getMeshData();
    data.indexMode = static_cast<int>(IndexMode::Triangles);
    Handle<Buffer<unsigned short> > indices = createShortBuffer(6 * n);
    unsigned short* index = indices->data();
    // Each quad is two triangles sharing the diagonal from corner 0 to corner 2. Particle 1 starts
    // at v = 4 and gets the indices 4, 5, 6 and 4, 6, 7.
    for (int i = 0; i < n; ++i) {
        const unsigned short v = static_cast<unsigned short>(4 * i);
        const unsigned short quad[6] = {v, static_cast<unsigned short>(v + 1), static_cast<unsigned short>(v + 2),
                                        v, static_cast<unsigned short>(v + 2), static_cast<unsigned short>(v + 3)};
        std::copy(quad, quad + 6, index + 6 * i);
    }
    data.setIndexBuffer(indices);

    Handle<Buffer<float> > positions = createVector3Buffer(4 * n);
    Handle<Buffer<float> > colors = createVector4Buffer(4 * n);
    Handle<Buffer<float> > texCoords = createVector2Buffer(4 * n);
    // Invisible until a particle is written: every corner at the origin, colour 0.
    std::fill(positions->begin(), positions->end(), 0.0f);
    std::fill(colors->begin(), colors->end(), 0.0f);
    static const float corners[8] = {1, 0, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < n; ++i) {
        // This counts vertices, not floats: particle 2 gets 8, and its positions begin at float 3
        // * 8 = 24, as resetParticles computes it.
        particles[i].vertexIndex = 4 * i;
        std::copy(corners, corners + 8, texCoords->data() + 8 * i);
    }
    data.setVertexBuffer(positions);
    data.setColorBuffer(colors);
    data.setTextureBuffer(texCoords);
}

Handle<Mesh> ParticleSystem::createMesh(const std::string& name) {
    Handle<Mesh> mesh(new ParticleMesh(name));
    Handle<MeshData> data(new MeshData);
    data->dataMode = DataMode::Arrays;
    mesh->setMeshData(data);
    return mesh;
}

// Hints set on the system land on the mesh that is drawn; the node's own serve only while there is
// no mesh.
SceneHints* ParticleSystem::getSceneHints() {
    return m_particleMesh ? m_particleMesh->getSceneHints() : Node::getSceneHints();
}

const SceneHints* ParticleSystem::getSceneHints() const {
    return m_particleMesh ? static_cast<const Mesh&>(*m_particleMesh).getSceneHints() : Node::getSceneHints();
}

float* ParticleSystem::positionArray() { return arrayOf(m_particleMesh->getMeshData()->vertexBuffer); }

float* ParticleSystem::colorArray() { return arrayOf(m_particleMesh->getMeshData()->colorBuffer); }

float* ParticleSystem::texCoordArray() {
    const std::vector<Handle<FloatBufferData> >& units = m_particleMesh->getMeshData()->textureCoords;
    return units.empty() ? nullptr : arrayOf(units[0]);
}

// Unlike the array getters, the three mark methods do not test for missing buffers, so they must
// not be called for an empty pool. resetParticles checks its pointer first for that reason.
void ParticleSystem::markPositionsDirty() { m_particleMesh->getMeshData()->vertexBuffer->dirty = true; }

void ParticleSystem::markColorsDirty() { m_particleMesh->getMeshData()->colorBuffer->dirty = true; }

void ParticleSystem::markTexCoordsDirty() { m_particleMesh->getMeshData()->textureCoords.at(0)->dirty = true; }

void ParticleSystem::draw(Renderer& renderer) {
    // An empty pool has a mesh without vertex data: there is nothing to draw,
    // and handing it to the material would fail on the missing buffers.
    if (numParticles <= 0) return;
    const Handle<Camera> camera = Camera::getCurrentCamera();
    // Quads are written at draw time because they are given the current camera, which may differ
    // from one draw to the next. Particles in other states are not rewritten.
    for (Particle& particle : particles) {
        if (particle.state == Particle::Alive) particle.writeQuad(*this, camera.get());
    }
    m_particleMesh->draw(renderer);
}

void ParticleSystem::updateGeometricState(float time, bool initiator) {
    // The previous call stripped rotation and scale from the world transform and left the flag
    // set, so the full transform is rebuilt here before it is read.
    if (m_dirtyFlags & DirtyFlag::Transform) updateWorldTransform(false);
    m_particleMesh->updateGeometricState(time, false);

    glm::vec3 s(1.0f);
    // A mesh emitter's world transform takes the place of the node's own, so its mesh has to be
    // updated first. For other emitters s stays 1.
    if (emitter && emitter->getType() == EmitterType::Mesh) {
        const Handle<Mesh>& emitterMesh = static_cast<MeshEmitter&>(*emitter).mesh;
        emitterMesh->updateGeometricState(time, false);
        m_worldTransform = emitterMesh->getWorldTransform();
        s = m_worldTransform.scale;
    }

    const glm::quat worldRotation = m_worldTransform.rotation;
    EngTransform next;
    next.rotation = worldRotation;
    next.scale = m_localTransform.scale * s;
    // World rotation is the parent's times the local one, so multiplying by the inverse local
    // rotation leaves the parent's. In local coordinates emission stays around the origin, with
    // rotation and scale still applied.
    if (worldCoords) {
        // The parent's rotation turns the origin offset.
        const glm::quat parentRotation = worldRotation * glm::inverse(m_localTransform.rotation);
        next.translation = m_worldTransform.translation + parentRotation * originOffset;
    } else {
        next.translation = glm::vec3(0.0f);
    }
    // Before the first frame there is no previous transform to come from.
    previousEmitTransform = emitTransform.isIdentity() ? next : emitTransform;
    // The old value has to be saved before this assignment, since interpolateEmitPoint blends
    // between the two.
    emitTransform = next;

    // Both sides are full transforms, because transformAtBound is stored before the stripping
    // below. A node that has not moved skips the work.
    if (modelBound && transformAtBound != m_worldTransform) {
        Handle<BoundingVolume> moved;
        modelBound->transform(m_worldTransform, moved);
        if (worldCoords && !initiator) {
            // Particles emitted earlier stay where they were: the bound grows.
            m_worldBound = m_particleMesh->getModelBound()->merge(moved);
        } else if (modelBoundSet) {
            m_particleMesh->getModelBound()->transform(m_worldTransform, m_worldBound);
        }
    }

    if (floorEnabled) floor.constant = m_worldTransform.translation.y;

    // The quads carry rotation and scale themselves.
    transformAtBound = m_worldTransform;
    // This has to follow the emission transform, the bounds and transformAtBound, which all need
    // the real rotation and scale.
    m_worldTransform.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    m_worldTransform.scale = glm::vec3(1.0f);
    m_worldMatrixDirty = true;
    notifyTransformListeners();

    // Particles move every frame: stay dirty for the next one.
    propagateDirtyDown(DirtyFlag::Transform | DirtyFlag::Bound);
    if (m_parent) m_parent->propagateDirtyUp(DirtyFlag::Bound);
    propagateDirtyUp(DirtyFlag::Bound);
}

// The system keeps its own handle so that initParticles can give the material to a rebuilt mesh.
// Without replace, a material already held stays.
void ParticleSystem::setMaterial(const Handle<Material>& newMaterial, bool replace) {
    if (replace || !material) material = newMaterial;
    Node::setMaterial(newMaterial, replace);
}

void ParticleSystem::print(std::ostream& os) const {
    os << "[Particle System: " << getName() << "\n  numParticles = " << numParticles << "]\n";
}

void ParticleSystem::refreshWorldBound() {
    m_dirtyFlags |= DirtyFlag::Bound;
    Node::updateWorldBound(true);
}

// Needs an emitter. A mesh emitter ignores fraction: world coordinates apply the mesh's full
// transform, local ones only its scale. A point emitter uses the origin without asking for a
// point, and the remaining types are interpolated between the last two emission transforms.
void ParticleSystem::getEmissionPoint(glm::vec3& out, float fraction) {
    const EmitterType type = emitter->getType();
    if (type == EmitterType::Mesh) {
        const Handle<Mesh>& mesh = static_cast<MeshEmitter&>(*emitter).mesh;
        const glm::vec3 p = emitter->getPoint();
        out = worldCoords ? mesh->getWorldTransform().transformPoint(p) : p * mesh->getWorldScale();
        return;
    }
    const glm::vec3 p = type == EmitterType::Point ? glm::vec3(0.0f) : emitter->getPoint();
    out = interpolateEmitPoint(fraction, p);
}

// Spreads emission along the path moved since the last frame. With x at 10 before and 14 now, a
// fraction of 0.25 gives 11 and 1 gives 14; a fraction of 0 skips the blend and uses the current
// transform.
glm::vec3 ParticleSystem::interpolateEmitPoint(float fraction, const glm::vec3& point) const {
    const glm::vec3 current = emitTransform.transformPoint(point);
    if (fraction < 2.220446e-16f) return current;
    const glm::vec3 previous = previousEmitTransform.transformPoint(point);
    return previous + (current - previous) * fraction;
}

// The polar angle is measured from the y axis in radians, so minAngle = maxAngle = 0 points
// straight up. It is uniform in angle, not in area, which makes directions denser near the axis.
glm::vec3 ParticleSystem::randomDirection() const {
    RandomGen& random = globalRandom();
    const float azimuth = randomUnitFloat(random) * TWO_PI;
    const float polar = minAngle + randomUnitFloat(random) * (maxAngle - minAngle);
    const float sinPolar = fastSin(polar);
    return glm::vec3(sinPolar * fastCos(azimuth), fastCos(polar), sinPolar * fastSin(azimuth));
}

// Returns the change to add to the velocity, or zero for no bounce. Falling at (0, -2, 0) onto an
// upward floor with factor 0.5, the reflected velocity is (0, 1, 0) and the result (0, 3, 0). The
// speed test keeps the division below away from zero.
glm::vec3 ParticleSystem::floorBounce(const glm::vec3& velocity, const glm::vec3& position) const {
    const float speed = glm::length(velocity);
    if (floor.pseudoDistance(position) > 0.0f || !(speed > 1e-4f)) return glm::vec3(0.0f);
    const glm::vec3 v = velocity / speed;
    const float cosine = glm::dot(floor.normal, v);
    // Only motion against the normal bounces, so a particle already leaving the floor is not
    // turned back. The clamp matters because rounding can push the cosine past 1, where acos gives
    // NaN.
    if (!(std::acos(std::min(std::max(cosine, -1.0f), 1.0f)) > HALF_PI)) return glm::vec3(0.0f);
    const float k = 2.0f * cosine;
    return (v - floor.normal * k) * floorBounceFactor * speed - velocity;
}

// A given box fixes the bound and stops updateParticleBound from fitting it; null returns to
// fitting.
void ParticleSystem::setModelBound(const Handle<BoundingBox>& box) {
    if (!box) {
        modelBoundSet = false;
        modelBound = Handle<BoundingBox>();
        return;
    }
    modelBoundSet = true;
    modelBound = box;
    BoundingBox& meshBox = static_cast<BoundingBox&>(*m_particleMesh->getModelBound());
    meshBox.center = box->center;
    meshBox.setExtents(box->getExtents());
}

// Fits the box to the living particles. One at x = 3 with half size 1 and one at x = 7 with half
// size 2 span 2 to 9, so the centre is 5.5 and the extent 3.5. With none alive the box shrinks to
// the origin.
void ParticleSystem::updateParticleBound() {
    if (modelBoundSet) return;
    BoundingBox& box = static_cast<BoundingBox&>(*m_particleMesh->getModelBound());
    const glm::vec3& scale = emitTransform.scale;
    bool any = false;
    glm::vec3 low(0.0f), high(0.0f);
    for (Particle& particle : particles) {
        if (particle.state != Particle::Alive) continue;
        const glm::vec3& p = particle.getWorldPosition(*this);
        const glm::vec3 half = glm::abs(particle.size * 0.5f * scale);
        // The first living particle seeds both corners; starting from the zero vectors would
        // always pull the origin into the box.
        if (!any) {
            low = p - half;
            high = p + half;
            any = true;
        } else {
            low = glm::min(low, p - half);
            high = glm::max(high, p + half);
        }
    }
    box.center = (low + high) * 0.5f;
    box.setExtents((high - low) * 0.5f);
    refreshWorldBound();
}

void ParticleSystem::resetParticles() {
    float* positions = numParticles > 0 ? positionArray() : nullptr;
    for (Particle& particle : particles) {
        if (positions) {
            // Copying corner 0 over the other three leaves triangles without area, so the old
            // quads vanish until they are written again.
            float* v = positions + 3 * particle.vertexIndex;
            for (int corner = 1; corner < 4; ++corner) std::copy(v, v + 3, v + 3 * corner);
        }
        particle.state = Particle::Ready;
    }
    if (positions) markPositionsDirty();
    controller->releaseAccumulator = 0.0f;
    controller->currentTime = 0.0f;
    controller->previousTime = 0.0f;
    controller->active = true;
    // Prewarming comes last because it has to start from ready particles and a controller with its
    // times at zero.
    if (manager && manager->prewarm) controller->prewarm(*this);
}

} // namespace eng
