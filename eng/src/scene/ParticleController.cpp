/*
 * Drives a particle system over time: it ages living particles, applies gravity and floor bounce,
 * and refills free slots. The clock pair currentTime and previousTime decides how long each step
 * is, and with flow enabled an accumulator decides how many particles may start. prewarm runs the
 * same update ahead of time so an effect can begin already filled.
 */
#include <eng/ParticleController>

#include <eng/BoundingVolume>
#include <eng/Camera>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/ParticleSystem>
#include <eng/Random>

#include <limits>

static eng::Logger particleControllerLogger("com.corvane.eng.particle.ParticleController", __FILE__);

namespace eng {

namespace {

// True when the system's bound lies wholly outside the current camera's view.
// The camera's plane state is left as it was found.
bool outOfView(ParticleSystem& system, float previousTime) {
    if (!system.manager || !system.manager->cullSystems) return false;
    if (!(previousTime > 0.0f || system.isModelBoundSet())) return false;
    const Handle<Camera> camera = Camera::getCurrentCamera();
    if (!camera || !system.getWorldBound()) return false;
    const uint32_t planeState = camera->getPlaneState();
    const bool outside = camera->contains(system.getWorldBound()) == FrustumIntersect::Outside;
    camera->setPlaneState(planeState);
    return outside;
}

} // namespace

ParticleController::ParticleController()
    : cycle(Loop), minTime(0.0f), maxTime(std::numeric_limits<float>::max()), speed(1.0f), active(true),
      releaseVariance(0.0f), releaseRate(0), releaseAccumulator(0.0f), currentTime(0.0f), previousTime(0.0f),
      throttle(0.016666668f), flowEnabled(false) {}

ParticleController::~ParticleController() { finishListeners.clear(); }

// A flow controller that went inactive at rate 0 wakes up here.
void ParticleController::setReleaseRate(int32_t rate) {
    if (!active && flowEnabled && releaseRate == 0) active = true;
    releaseRate = rate;
}

void ParticleController::update(float time, const Handle<Spatial>& spatial) {
    if (!active) return;
    ParticleSystem* found = spatial->asParticleSystem();
    if (!found) {
        ENG_LOG_ERROR(particleControllerLogger, "particle controller on %s, which is no particle system", spatial);
        return;
    }
    ParticleSystem& system = *found;

    // A looping effect freezes while unseen; a one-shot keeps ageing on its clock.
    if (outOfView(system, previousTime)) {
        // previousTime isn't moved, so the first step after the effect comes back into view covers
        // the whole hidden span at once.
        if (cycle == Once) currentTime += speed * time;
        return;
    }

    currentTime += speed * time;
    const float d = currentTime - previousTime;
    // Steps closer together than the throttle are merged.
    if (previousTime > 0.0f && d < throttle * speed) return;

    if (minTime <= currentTime && currentTime <= maxTime) {
        int n = 0;
        if (flowEnabled) {
            const float variance = (randomUnitFloat(globalRandom()) - 0.5f) * releaseVariance + 1.0f;
            // Fractions carry over to later steps: rate 100 with d = 0.016 and no variance adds
            // 1.6, so one particle starts and 0.6 remains. In a first step two start and -0.4
            // remains, so the early particle is paid back later.
            releaseAccumulator += variance * static_cast<float>(releaseRate) * d;
            // The very first step emits one more, so an effect shows at once.
            n = static_cast<int>(previousTime <= 0.0f ? releaseAccumulator + 1.0f : releaseAccumulator);
            if (n < 1)
                n = 0;
            else
                releaseAccumulator -= static_cast<float>(n);
        }
        const int total = n;

        bool finished = true;
        for (Particle& particle : system.particles) {
            if (particle.state == Particle::Alive) {
                // The transform must be refreshed before update, which uses its scale.
                particle.snapshot(system);
                const bool gone = particle.update(d, system);
                if (particle.state == Particle::Alive) {
                    // Forces are added after the move, so they affect displacement from the next
                    // step on.
                    if (system.gravityEnabled)
                        particle.forceVelocity.y -= particle.snapshotScale.y * system.gravityForce * d;
                    if (system.floorEnabled) {
                        const glm::vec3 velocity = particle.getWorldVelocity(system);
                        const glm::vec3 position = particle.getWorldPosition(system);
                        particle.forceVelocity += particle.snapshotScale * system.floorBounce(velocity, position);
                    }
                }
                if (!gone) {
                    finished = false;
                    continue;
                }
            }
            // A particle that died in this step can be reborn at once. Without flow there is no
            // limit on restarts; with flow, n is the number still allowed. In a Once cycle dead
            // slots stay dead.
            if (!flowEnabled || n > 0) {
                if (!(particle.state == Particle::Dead && cycle == Once)) {
                    finished = false;
                    particle.reset(system);
                    // The order matters: reset takes the snapshot while the slot isn't Alive, and
                    // startMotion needs the emission point in position.
                    particle.state = Particle::Alive;
                    system.getEmissionPoint(particle.position,
                                            total > 0 ? static_cast<float>(n) / static_cast<float>(total) : 0.0f);
                    particle.startMotion(system);
                    if (flowEnabled) --n;
                }
            }
            // A positive rate means more particles are still to come, so an idle step doesn't end
            // the effect.
            if (flowEnabled && n == 0 && releaseRate > 0) finished = false;
        }

        if (finished) {
            active = false;
            // Listeners may drop this controller: keep the list alive through the calls.
            std::vector<Handle<ParticleFinishListener> > listeners;
            // The swap also empties the member list, so a listener must be registered again to
            // hear of another finish.
            listeners.swap(finishListeners);
            for (const Handle<ParticleFinishListener>& listener : listeners) listener->finished(system);
        } else if (system.numParticles > 0) {
            system.markPositionsDirty();
            system.markColorsDirty();
            system.markTexCoordsDirty();
        }
        system.updateParticleBound();
    }
    // Also advanced outside the minTime to maxTime window, so waiting time isn't simulated as one
    // large step on entry.
    previousTime = currentTime;
}

// Simulates one maximum lifetime in steps of a tenth, such as 0.2 seconds for 2000 ms. Culling is
// switched off meanwhile, since an unseen looping system would not advance, and its setting is
// restored afterwards.
void ParticleController::prewarm(ParticleSystem& system) {
    system.updateGeometricState(0.0f, true);
    ParticleSystemManager* manager = system.manager;
    const bool cull = manager ? manager->cullSystems : false;
    if (manager) manager->cullSystems = false;
    const float total = system.maxLifetime / 1000.0f;
    const float step = total / 10.0f;
    const Handle<Spatial> spatial(&system);
    for (float sum = 0.0f; sum < total; sum += step) update(step, spatial);
    if (manager) manager->cullSystems = cull;
    system.updateGeometricState(0.0f, true);
}

} // namespace eng
