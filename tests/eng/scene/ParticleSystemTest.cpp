// Particle systems: pool and mesh, emission and life, ramps, frames, emitters and drawing.
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/ParticleAnimation>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/ParticleSystem>
#include <eng/Random>
#include <eng/RenderContext>
#include <eng/Renderer>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace particletest {

using eng::Handle;
using eng::Particle;
using eng::ParticleController;
using eng::ParticleSystem;

// What a test changes of an otherwise plain system: a point emitter, no
// speed, size 1, lives of one second.
struct Options {
    // Also the number of particles that burst at once when flow control is off.
    int pool = 4;
    bool worldCoords = false;
    bool updateLocalAxis = false;
    eng::ParticleRenderMode renderMode = eng::ParticleRenderMode::Billboard;
    // Distance per millisecond, so 0.01 over 100 ms moves a particle by 1.
    float speed = 0.0f;
    float size = 1.0f;
    float spin = 0.0f;
    // In milliseconds, whereas the controller's update takes seconds: a step of 0.1 ages a
    // particle by 100.
    float lifetime = 1000.0f;
    // Must be at least 1; the constructor throws on 0.
    int animationFrames = 1;
    bool randomTextureIndex = false;
    // The frame shown from age 0 on, through the single animation entry that makeSystem adds.
    int firstFrame = 0;
    Handle<eng::ParticleEmitter> emitter{new eng::PointEmitter};
    // A plain pointer, so a test that sets it must keep its own handle to the manager while the
    // system is in use.
    eng::ParticleSystemManager* manager = nullptr;
};

// Speed, size, spin and lifetime are each passed twice, as both ends of their range, so they do
// not vary between particles. Directions still vary, within a polar angle of 0 to 0.5.
Handle<ParticleSystem> makeSystem(const Options& o, Handle<ParticleController> controller = Handle<ParticleController>()) {
    if (!controller) controller = Handle<ParticleController>(new ParticleController);
    Handle<eng::ParticleRamp> ramp(new eng::ParticleRamp);
    // validate adds the missing start and end entries, so it has to run before compile for the
    // compiled ramp to include them.
    ramp->validate();
    ramp->compile();
    Handle<eng::ParticleAnimation> animation(new eng::ParticleAnimation);
    // An entry at offset 0 is already a start entry, so this animation needs no validate call.
    animation->entries.push_back(Handle<eng::ParticleAnimationEntry>(new eng::ParticleAnimationEntry(0, o.firstFrame)));
    return Handle<ParticleSystem>(new ParticleSystem(
        o.manager, "sparks", o.pool, 1.0f / 60, o.emitter, o.renderMode, eng::ParticleBlendMode::Additive,
        eng::ParticleProjectionMode::None, 0, ramp, animation, o.worldCoords, o.updateLocalAxis, false, o.speed,
        o.speed, o.size, o.size, o.spin, o.spin, o.lifetime, o.lifetime, 0.0f, 0.5f, 1.0f, false, 0.0f, 0.5f, false,
        false, false, o.animationFrames, 1, o.randomTextureIndex, 1.0f, 1.0f, glm::vec3(0), controller));
}

// Counts just the Alive state; particles that are still Fresh or already Dead are left out.
int alive(const ParticleSystem& system) {
    int n = 0;
    for (const Particle& p : system.particles) n += p.state == Particle::Alive ? 1 : 0;
    return n;
}

struct CountingListener : eng::ParticleFinishListener {
    // Counts the calls, so a test can tell one notification from a repeated one.
    void finished(ParticleSystem&) override { ++calls; }
    int calls = 0;
};

// Draws from a fixed seed, printed when a test fails.
class ParticleTest : public ::testing::Test {
protected:
    // Seeding before each test makes its random draws independent of which tests ran earlier.
    void SetUp() override { eng::globalRandom().setSeed(SEED); }
    // The trace text below repeats this number as a literal, so the two have to be changed
    // together.
    static constexpr uint64_t SEED = 20261214;
    ::testing::ScopedTrace trace{__FILE__, __LINE__, "random seed 20261214"};
};

// Records what reaches the material: one entry per draw.
struct RecordingMaterial : eng::Material {
    RecordingMaterial() : eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)) {}
    // Overrides the real apply, so these tests can draw without a GL context. The pointers do not
    // own the data and are good for as long as the mesh lives.
    void apply(eng::Renderer&, eng::Mesh&, eng::MeshData& data) override { drawn.push_back(&data); }
    std::vector<eng::MeshData*> drawn;
};

// The aliases give one fixture three suite names, so the output groups tests by subject while they
// share the seeding.
typedef ParticleTest ParticleSystemTest;
typedef ParticleTest ParticleControllerTest;
typedef ParticleTest ParticleEmitterTest;

TEST_F(ParticleSystemTest, PoolAndFrameCountOutsideTheirRangesAreRefused) {
    // The nearest values outside the valid range on each side; 0 and MAX_PARTICLES themselves are
    // accepted.
    for (int pool : {-1, ParticleSystem::MAX_PARTICLES + 1}) {
        Options o;
        o.pool = pool;
        EXPECT_THROW(makeSystem(o), eng::IllegalArgumentException) << pool;
    }
    Options frames;
    frames.animationFrames = 0;
    EXPECT_THROW(makeSystem(frames), eng::IllegalArgumentException);

    Options largest;
    largest.pool = ParticleSystem::MAX_PARTICLES;
    Handle<ParticleSystem> system = makeSystem(largest);
    const eng::IndexBufferData& indices = *system->getParticleMesh()->getMeshData()->indexBuffer;
    EXPECT_EQ(2, indices.getBytesPerIndex());
    // The last quad ends with index 4 * MAX_PARTICLES - 1. That it equals 65535 means a pool of
    // 16384, the most that two-byte indices can address with four vertices each.
    EXPECT_EQ(65535, indices.get(6 * ParticleSystem::MAX_PARTICLES - 1)) << "the last index still fits";
}

TEST_F(ParticleSystemTest, TheMeshHoldsFourVerticesAndSixIndicesPerParticle) {
    Options o;
    o.pool = 3;
    Handle<ParticleSystem> system = makeSystem(o);
    const Handle<eng::Mesh>& mesh = system->getParticleMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(1u, system->getNumberOfChildren());
    EXPECT_EQ("sparks_mesh", mesh->getName());
    EXPECT_EQ(eng::RenderBucketType::Transparent, system->getSceneHints()->renderBucketType);
    // The mesh answers with the system's own hints, so a hint set on the system holds for its mesh
    // too.
    EXPECT_EQ(system->getSceneHints(), mesh->getSceneHints());
    EXPECT_EQ(eng::BoundingVolume::AABB, mesh->getModelBound()->getType());

    const eng::MeshData& data = *mesh->getMeshData();
    EXPECT_EQ(eng::DataMode::Arrays, data.dataMode);
    EXPECT_EQ(12, data.getVertexCount());
    ASSERT_EQ(18, data.indexBuffer->getCount());
    // The second particle starts at vertex 4 and its quad is split into the triangles (0, 1, 2)
    // and (0, 2, 3), each index raised by 4.
    const int second[] = {4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(second[i], data.indexBuffer->get(6 + i));
    const float* tex = data.textureCoords.at(0)->buffer->data();
    // Four vertices with two coordinates take 8 floats per particle, so floats 8 to 15 belong to
    // the second one.
    EXPECT_EQ((std::vector<float>{1, 0, 1, 1, 0, 1, 0, 0}), std::vector<float>(tex + 8, tex + 16));
    for (float v : *data.colorBuffer->buffer) ASSERT_EQ(0.0f, v) << "invisible until written";
    // vertexIndex is the particle's first vertex: 2 * 4 = 8.
    EXPECT_EQ(8, system->particles[2].vertexIndex);
    EXPECT_EQ(Particle::Fresh, system->particles[2].state);

    Options empty;
    empty.pool = 0;
    Handle<ParticleSystem> none = makeSystem(empty);
    ASSERT_TRUE(none->getParticleMesh());
    EXPECT_FALSE(none->getParticleMesh()->getMeshData()->vertexBuffer) << "an empty pool has no buffers";

    std::ostringstream text;
    system->print(text);
    EXPECT_EQ("[Particle System: sparks\n  numParticles = 3]\n", text.str());
    // A system makes no copy and returns a null handle, so callers must check the result.
    EXPECT_FALSE(system->makeCopy(true, true));

    // A non-box bound on the mesh is refused with a warning.
    testsupport::ScopedLogLevel level("com.corvane.eng.particle", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The sphere is dropped and the box stays in place, which code that casts the mesh's bound to
    // a box relies on.
    mesh->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingSphere(2.0f, glm::vec3(0))));
    EXPECT_TRUE(capture.contains("Particle system can only have model bound AABB"));
    EXPECT_EQ(eng::BoundingVolume::AABB, mesh->getModelBound()->getType());
}

TEST_F(ParticleSystemTest, EmissionTransformsFollowTheNode) {
    Options o;
    o.worldCoords = true;
    Handle<ParticleSystem> system = makeSystem(o);
    EXPECT_TRUE(system->emitTransform.isIdentity());
    system->setTranslation(glm::vec3(5, 2, 0));
    system->updateGeometricState(0, true);
    EXPECT_EQ(glm::vec3(5, 2, 0), system->emitTransform.translation);
    // The first update sets both transforms. Were the previous one still the identity, the first
    // particles would be strewn between the origin and (5, 2, 0).
    EXPECT_EQ(system->emitTransform, system->previousEmitTransform) << "the first frame does not interpolate";
    EXPECT_EQ(glm::vec3(5, 2, 0), system->getWorldTranslation());

    system->setTranslation(glm::vec3(7, 2, 0));
    system->updateGeometricState(0, true);
    EXPECT_EQ(glm::vec3(5, 2, 0), system->previousEmitTransform.translation);
    // The fraction runs back from the current place to the previous one: 0 gives x = 7, and 0.5
    // gives the middle of 5 and 7.
    EXPECT_EQ(glm::vec3(6, 2, 0), system->interpolateEmitPoint(0.5f, glm::vec3(0)));
    EXPECT_EQ(glm::vec3(7, 2, 0), system->interpolateEmitPoint(0.0f, glm::vec3(0)));

    // In local mode the emission stays at the origin: particles follow the node.
    Handle<ParticleSystem> local = makeSystem(Options());
    local->setTranslation(glm::vec3(5, 2, 0));
    local->setScale(glm::vec3(2));
    local->updateGeometricState(0, true);
    EXPECT_EQ(glm::vec3(0), local->emitTransform.translation);
    EXPECT_EQ(glm::vec3(2), local->emitTransform.scale);
    // The scale of 2 sits in the emission transform, so the node's world scale stays 1; otherwise
    // it would be applied twice.
    EXPECT_EQ(glm::vec3(1), local->getWorldScale()) << "the quads carry the scale";
}

TEST_F(ParticleControllerTest, FlowControlEmitsAtTheReleaseRate) {
    Handle<ParticleController> controller(new ParticleController);
    controller->flowEnabled = true;
    // Ten per second is one particle for each step of 0.1 s.
    controller->setReleaseRate(10);
    Options o;
    o.pool = 10;
    // Ten seconds of life outlast the whole test, so no particle dies and the count is the sum of
    // all emissions.
    o.lifetime = 10000;
    Handle<ParticleSystem> system = makeSystem(o, controller);
    system->updateGeometricState(0, true);
    const int expected[] = {2, 2, 3, 4}; // emitting 2, 0, 1, 1
    for (int count : expected) {
        controller->update(0.1f, system);
        EXPECT_EQ(count, alive(*system)) << "time " << controller->currentTime;
    }
    // The accumulator carries fractions, so rounding of the clock never loses a particle for long.
    for (int i = 0; i < 4; ++i) controller->update(0.1f, system);
    EXPECT_NEAR(8, alive(*system), 1);
    EXPECT_TRUE(controller->active);
    for (int i = 0; i < 4; ++i) controller->update(0.1f, system);
    // Twelve steps have run by now, enough for more than ten particles at this rate, but each one
    // needs a free slot.
    EXPECT_EQ(10, alive(*system)) << "the pool caps the living particles";

    // Steps closer together than the throttle are merged.
    const float before = controller->previousTime;
    // A step this short does not run yet: previousTime stays put, and the time is carried over to
    // the next call, which then covers 0.02.
    controller->update(0.01f, system);
    EXPECT_EQ(before, controller->previousTime);
    controller->update(0.01f, system);
    EXPECT_NEAR(before + 0.02f, controller->previousTime, 1e-5f);
}

TEST_F(ParticleControllerTest, AOneShotEndsOnceWhenTheLastParticleDies) {
    Handle<ParticleController> controller(new ParticleController);
    controller->cycle = ParticleController::Once;
    Handle<CountingListener> listener(new CountingListener);
    controller->addFinishListener(listener);
    Options o;
    o.pool = 3;
    // The first step emits at age 0 and the next two bring the age to 100 and 200. The fourth
    // reaches 300, past 250, and kills all three.
    o.lifetime = 250;
    Handle<ParticleSystem> system = makeSystem(o, controller);
    system->updateGeometricState(0, true);

    controller->update(0.1f, system);
    EXPECT_EQ(3, alive(*system)) << "without flow control the whole pool bursts at once";
    controller->update(0.1f, system);
    controller->update(0.1f, system);
    EXPECT_EQ(3, alive(*system));
    EXPECT_EQ(0, listener->calls);
    controller->update(0.1f, system);
    EXPECT_EQ(0, alive(*system));
    EXPECT_EQ(1, listener->calls);
    EXPECT_FALSE(controller->active);
    // The list is emptied once the listeners are told, so the further step below cannot notify
    // them again. A listener that wants the next run must be added anew.
    EXPECT_TRUE(controller->finishListeners.empty());
    controller->update(0.1f, system);
    EXPECT_EQ(1, listener->calls);

    // A restart brings every slot back.
    system->resetParticles();
    EXPECT_TRUE(controller->active);
    controller->update(0.1f, system);
    EXPECT_EQ(3, alive(*system));
}

TEST_F(ParticleControllerTest, LoopsEmitAgainAndEmptyPoolsFinishAtTheFirstStep) {
    Options o;
    o.pool = 2;
    o.lifetime = 150;
    Handle<ParticleController> looping(new ParticleController);
    Handle<ParticleSystem> system = makeSystem(o, looping);
    looping->update(0.1f, system);
    looping->update(0.1f, system);
    looping->update(0.1f, system); // age 200 >= 150: dies and is emitted again
    EXPECT_EQ(2, alive(*system));
    // Age 0 shows that dying and being emitted again happen within the same step, leaving no step
    // with an empty slot.
    EXPECT_EQ(0.0f, system->particles[0].age);

    Options empty;
    empty.pool = 0;
    Handle<ParticleController> controller(new ParticleController);
    // The first step brings the clock to 0.1, before the window opens. The second reaches 0.2,
    // runs, and finds nothing that could live.
    controller->minTime = 0.15f;
    Handle<CountingListener> listener(new CountingListener);
    controller->addFinishListener(listener);
    Handle<ParticleSystem> none = makeSystem(empty, controller);
    controller->update(0.1f, none);
    EXPECT_EQ(0, listener->calls) << "before the time window nothing runs";
    controller->update(0.1f, none);
    EXPECT_EQ(1, listener->calls);
    // This controller has the same default cycle that emitted again above, yet with no slots to
    // fill it still ends.
    EXPECT_FALSE(controller->active);

    // A flow-controlled effect that ran dry restarts when it is given a rate.
    controller->flowEnabled = true;
    controller->setReleaseRate(5);
    EXPECT_TRUE(controller->active);
}

TEST_F(ParticleControllerTest, OutOfViewLoopsFreezeWhileOneShotsKeepAgeing) {
    // The context is made current before the camera is, and is cleared at the end so that it does
    // not leak into later tests.
    eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
    Handle<eng::Camera> camera(new eng::Camera(32, 32));
    camera->update(); // at the origin, looking along +z
    eng::Camera::setCurrentCamera(camera);
    // A known state, so the check after the update can show that the cull test restored it.
    camera->setPlaneState(5);

    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("fx", false));
    for (int cycle : {ParticleController::Loop, ParticleController::Once}) {
        Options o;
        o.manager = manager.get();
        Handle<ParticleController> controller(new ParticleController);
        controller->cycle = cycle;
        Handle<ParticleSystem> system = makeSystem(o, controller);
        // Culling needs a bound to test. The default system has none of its own here, hence the
        // assertion on the world bound below.
        system->setModelBound(Handle<eng::BoundingBox>(new eng::BoundingBox(glm::vec3(0), 1, 1, 1)));
        system->setTranslation(glm::vec3(0, 0, -50)); // behind the camera
        system->updateGeometricState(0, true);
        ASSERT_TRUE(system->getWorldBound());
        controller->update(0.1f, system);
        EXPECT_EQ(0, alive(*system)) << cycle;
        // Neither cycle emits while out of view. The loop's clock stands still at 0, while the
        // one-shot's moves on to 0.1 so that it can still come to its end.
        EXPECT_FLOAT_EQ(cycle == ParticleController::Once ? 0.1f : 0.0f, controller->currentTime) << cycle;
        EXPECT_EQ(5u, camera->getPlaneState()) << "the camera's plane state is left as it was";

        manager->cullSystems = false;
        controller->update(0.1f, system);
        EXPECT_EQ(4, alive(*system)) << cycle;
        // Both passes share the manager, so culling must be on again before the second one starts.
        manager->cullSystems = true;
    }
    eng::RenderContext::setCurrent(Handle<eng::RenderContext>());
}

TEST_F(ParticleSystemTest, ParticlesLiveAndMoveByTheirSettings) {
    // Lifetime 0 dies in its first update.
    Options brief;
    brief.lifetime = 0;
    brief.pool = 1;
    Handle<ParticleController> once(new ParticleController);
    // With the one-shot cycle the slot stays Dead; a loop would fill it again in the same step.
    once->cycle = ParticleController::Once;
    Handle<ParticleSystem> flash = makeSystem(brief, once);
    once->update(0.1f, flash);
    // The first update emits the particle and this one is the first to age it.
    once->update(0.1f, flash);
    EXPECT_EQ(Particle::Dead, flash->particles[0].state);

    // A negative start spin turns the ramp's spin around.
    Options spun;
    spun.pool = 1;
    spun.spin = -0.5f;
    Handle<ParticleSystem> system = makeSystem(spun);
    system->ramp->entries.back()->spin = 2.0f;
    system->getController()->update(0.1f, system);
    system->getController()->update(0.5f, system); // age 500: ramp spin 1
    // Halfway to the end entry's spin of 2 the ramp gives 1. The negative start spin flips it to
    // -1, and adding the start value of -0.5 gives -1.5.
    EXPECT_FLOAT_EQ(-1.5f, system->particles[0].angle);

    // Speed carries the particle along its direction, per millisecond.
    Options moving;
    moving.pool = 1;
    moving.speed = 0.01f;
    Handle<ParticleSystem> mover = makeSystem(moving);
    mover->getController()->update(0.1f, mover);
    mover->getController()->update(0.1f, mover);
    const Particle& p = mover->particles[0];
    // The fast sine and cosine keep directions within a few percent of unit length.
    EXPECT_NEAR(1.0f, glm::length(p.position), 0.07f) << "0.01 per ms over 100 ms";
    // Speed times time is exactly 1, so the position equals the direction, whatever error the
    // direction's own length carries.
    EXPECT_EQ(glm::length(p.direction), glm::length(p.position));
    EXPECT_GE(p.direction.y, std::cos(0.5f) - 0.01f) << "within the polar angle range";
}

TEST_F(ParticleSystemTest, GravityAndTheFloorTurnParticlesBack) {
    Options o;
    o.pool = 1;
    Handle<ParticleSystem> system = makeSystem(o);
    system->floorEnabled = true;
    system->floorBounceFactor = 0.5f;
    system->floor.constant = 0.0f;
    // The first argument is the velocity and the second the position. The result is a change to
    // add to the velocity: -2 + 3 = 1, which is the bounce factor 0.5 times the speed of 2.
    const glm::vec3 bounce = system->floorBounce(glm::vec3(0, -2, 0), glm::vec3(0, -0.1f, 0));
    EXPECT_NEAR(3.0f, bounce.y, 1e-6f) << "downward 2 becomes upward 1";
    EXPECT_EQ(glm::vec3(0), system->floorBounce(glm::vec3(0, -2, 0), glm::vec3(0, 0.1f, 0))) << "above the floor";
    EXPECT_EQ(glm::vec3(0), system->floorBounce(glm::vec3(0, 2, 0), glm::vec3(0, -0.1f, 0))) << "moving up";

    system->gravityEnabled = true;
    system->gravityForce = 0.002f;
    // The floor is switched off again so that gravity alone acts on the particle.
    system->floorEnabled = false;
    system->getController()->update(0.1f, system);
    system->getController()->update(0.1f, system);
    EXPECT_LT(system->particles[0].forceVelocity.y, 0.0f);
    system->getController()->update(0.1f, system);
    // Displacement is checked one step after velocity, since the velocity has to build up before
    // it can move the particle.
    EXPECT_LT(system->particles[0].forceDisplacement.y, 0.0f);
}

TEST_F(ParticleSystemTest, RampsGainMissingEndsAndInterpolate) {
    testsupport::ScopedLogLevel level("com.corvane.eng.particle", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    eng::ParticleRamp ramp;
    Handle<eng::ParticleRampEntry> middle(new eng::ParticleRampEntry(0.5f));
    middle->size = 2.0f;
    // The has flags mark which attributes an entry sets itself; velocity, spin and mass are left
    // unset here.
    middle->hasSize = true;
    middle->color = glm::vec4(1, 0, 0, 1);
    middle->hasColor = true;
    middle->alpha = 0.5f;
    middle->hasAlpha = true;
    ramp.entries.push_back(middle);
    ramp.validate();
    EXPECT_TRUE(capture.contains("Ramp missing start entry, adding default."));
    EXPECT_TRUE(capture.contains("Ramp missing end entry, adding default."));
    ASSERT_EQ(3u, ramp.entries.size());
    EXPECT_EQ(0.0f, ramp.entries[0]->offset);
    EXPECT_EQ(1.0f, ramp.entries[2]->offset);

    // The same lookups run on the plain entries and then on the compiled ramp, and both have to
    // give the same values.
    for (bool compile : {false, true}) {
        if (compile) ramp.compile();
        // The caller keeps the cursor between lookups, so a particle whose age rises can go on
        // from its last segment. It must start at 0 for a new life.
        uint32_t cursor = 0;
        glm::vec3 velocity, local;
        glm::vec4 color;
        float spin, size, mass;
        ramp.getValues(0.25f, cursor, velocity, local, color, spin, size, mass);
        // Offset 0.25 is halfway from the added start entry with size 0 to the middle one with
        // size 2. The colour is likewise halfway from opaque white to red with alpha 0.5.
        EXPECT_FLOAT_EQ(1.0f, size) << compile;
        EXPECT_EQ(glm::vec4(1, 0.5f, 0.5f, 0.75f), color) << "alpha from the alpha attribute";
        EXPECT_EQ(glm::vec3(0), velocity);
        ramp.getValues(0.75f, cursor, velocity, local, color, spin, size, mass);
        EXPECT_FLOAT_EQ(1.0f, size) << compile;
        if (compile) {
            EXPECT_EQ(1u, cursor) << "the cursor moved to the second segment";
        }
    }
    EXPECT_TRUE(ramp.compiled);

    std::ostringstream text;
    middle->print(text);
    EXPECT_EQ("ParticleRampEntry: prev+50% age...\n color: #ff0000 a: 100% size: 2\n mass: 1\n spin: 0\n",
              text.str());

    eng::ParticleAnimation animation;
    animation.entries.push_back(Handle<eng::ParticleAnimationEntry>(new eng::ParticleAnimationEntry(0.5f, 3)));
    animation.validate();
    EXPECT_TRUE(capture.contains("Animation missing start entry, adding default."));
    ASSERT_EQ(2u, animation.entries.size());
    Options o;
    Handle<ParticleSystem> system = makeSystem(o);
    // Two cycles over a life of 1000 take 500 each, and the entry at 0.5 begins 250 into a cycle.
    // Age 500 therefore starts over with frame 0, and age 800 is 300 into the second cycle, giving
    // frame 3.
    system->animationCycles = 2;
    const struct {
        float age;
        int frame;
    } frames[] = {{0, 0}, {249, 0}, {250, 3}, {500, 0}, {800, 3}};
    for (const auto& f : frames) EXPECT_EQ(f.frame, animation.getFrame(f.age, 1000, *system)) << f.age;
}

TEST_F(ParticleSystemTest, FramesMapToCellsOfTheSheet) {
    const struct {
        int frame;
        float uLeft, uRight, vLow, vHigh;
    } cases[] = {{0, 0, 0.25f, 0.75f, 1}, {5, 0.25f, 0.5f, 0.5f, 0.75f}, {15, 0.75f, 1, 0, 0.25f}};
    for (const auto& c : cases) {
        Options o;
        o.pool = 1;
        o.animationFrames = 16;
        o.firstFrame = c.frame;
        Handle<ParticleSystem> system = makeSystem(o);
        Handle<eng::Renderer> renderer(new eng::Renderer);
        system->setMaterial(Handle<eng::Material>(new RecordingMaterial), true);
        renderer->drawingQueue = true;
        // The update comes first, since a particle has to be emitted before drawing can write its
        // cell.
        system->getController()->update(0.1f, system);
        system->draw(*renderer);
        const float* tex = system->texCoordArray();
        // The corners follow the mesh's vertex order: right low, right high, left high, left low.
        const std::vector<float> expected = {c.uRight, c.vLow, c.uRight, c.vHigh, c.uLeft, c.vHigh, c.uLeft, c.vLow};
        EXPECT_EQ(expected, std::vector<float>(tex, tex + 8)) << "frame " << c.frame;
    }
}

TEST_F(ParticleSystemTest, TheWholePoolDrawsInOneCallWithQuadsFacingTheCamera) {
    Options o;
    o.pool = 5;
    Handle<ParticleSystem> system = makeSystem(o);
    Handle<RecordingMaterial> material(new RecordingMaterial);
    system->setMaterial(material, true);
    system->setTranslation(glm::vec3(1, 2, 3));
    system->updateGeometricState(0, true);
    system->getController()->update(0.1f, system);
    ASSERT_EQ(5, alive(*system));
    system->particles[4].kill(*system);

    Handle<eng::Renderer> renderer(new eng::Renderer);
    renderer->drawingQueue = true;
    system->draw(*renderer);
    // One entry for five slots, one of them dead: the pool goes out whole and dead particles are
    // not drawn separately or cut out.
    ASSERT_EQ(1u, material->drawn.size());
    EXPECT_EQ(system->getParticleMesh()->getMeshData().get(), material->drawn[0]);

    // Without a camera: left (1, 0, 0), up (0, 1, 0); size 1 around the particle.
    const float* v = system->positionArray();
    // The particle sits at the node's place (1, 2, 3), and each corner is 1 away from it in x and
    // in y.
    const std::vector<float> corners = {0, 1, 3, 0, 3, 3, 2, 3, 3, 2, 1, 3};
    EXPECT_EQ(corners, std::vector<float>(v, v + 12));
    EXPECT_EQ(1.0f, system->colorArray()[3]) << "opaque white from the ramp";
    // The killed particle has vertices 16 to 19, which are floats 48 to 59. Coinciding corners
    // cover no area, so the dead slot can stay in the draw call.
    EXPECT_EQ(glm::vec3(v[48], v[49], v[50]), glm::vec3(v[57], v[58], v[59])) << "a dead particle's quad is collapsed";

    const eng::BoundingBox& box = static_cast<const eng::BoundingBox&>(*system->getParticleMesh()->getModelBound());
    EXPECT_EQ(glm::vec3(1, 2, 3), box.center);
    EXPECT_EQ(glm::vec3(0.5f), box.getExtents()) << "living particles, half their size each way";
}

TEST_F(ParticleSystemTest, QuadsThatAreNotWritten) {
    // Velocity-aligned at rest: a collapsed quad.
    Options resting;
    resting.pool = 1;
    resting.renderMode = eng::ParticleRenderMode::VelocityAligned;
    Handle<ParticleSystem> system = makeSystem(resting);
    system->setMaterial(Handle<eng::Material>(new RecordingMaterial), true);
    Handle<eng::Renderer> renderer(new eng::Renderer);
    renderer->drawingQueue = true;
    system->getController()->update(0.1f, system);
    system->particles[0].position = glm::vec3(4, 0, 0);
    // The world position is cached, so after writing position by hand this flag must be raised or
    // the draw would use the old place.
    system->particles[0].flags |= Particle::WorldPositionStale;
    system->draw(*renderer);
    const float* v = system->positionArray();
    // Without a velocity there is no direction to lay the quad along, so all four corners fall on
    // the particle: x is 4, y and z are 0.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(i % 3 == 0 ? 4.0f : 0.0f, v[i]) << i;

    // Orbiting systems leave a particle of age 0 where it was.
    Options orbit;
    orbit.pool = 1;
    orbit.updateLocalAxis = true;
    Handle<ParticleSystem> orbiting = makeSystem(orbit);
    orbiting->setMaterial(Handle<eng::Material>(new RecordingMaterial), true);
    float* positions = orbiting->positionArray();
    // The fill value stands out, so any write to the quad would show.
    std::fill(positions, positions + 12, 7.0f);
    // A single update emits the particle and leaves it at age 0, the case under test.
    orbiting->getController()->update(0.1f, orbiting);
    orbiting->draw(*renderer);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(7.0f, positions[i]) << i;
}

TEST_F(ParticleSystemTest, WorldModeLeavesEmittedParticlesBehind) {
    for (bool world : {true, false}) {
        Options o;
        o.pool = 1;
        // A life this long keeps the second update from emitting the particle again at the new
        // place.
        o.lifetime = 10000;
        o.worldCoords = world;
        Handle<ParticleSystem> system = makeSystem(o);
        system->setModelBound(Handle<eng::BoundingBox>(new eng::BoundingBox(glm::vec3(0), 1, 1, 1)));
        system->updateGeometricState(0, true);
        system->getController()->update(0.1f, system);
        system->setTranslation(glm::vec3(10, 0, 0));
        system->updateGeometricState(0, false);
        system->getController()->update(0.1f, system);
        Particle& particle = system->particles[0];
        // In world mode the particle stays where it was emitted; in local mode it moves along with
        // the node.
        EXPECT_EQ(world ? glm::vec3(0) : glm::vec3(10, 0, 0), particle.getWorldPosition(*system)) << world;

        const eng::BoundingBox* bound = dynamic_cast<const eng::BoundingBox*>(system->getWorldBound().get());
        ASSERT_TRUE(bound) << world;
        if (world) {
            // The union of x from -1 to 1 and 9 to 11 runs from -1 to 11, so the centre is 5 and
            // the half width 6. In local mode the old place is dropped.
            EXPECT_EQ(glm::vec3(5, 0, 0), bound->center) << "the bound grows over both places";
            EXPECT_EQ(6.0f, bound->xExtent);
        } else {
            EXPECT_EQ(glm::vec3(10, 0, 0), bound->center);
            EXPECT_EQ(1.0f, bound->xExtent);
        }
    }
}

TEST_F(ParticleControllerTest, ARestartPrewarmsWithCullingOff) {
    // The flag is true here, unlike in the other tests, and makes a restart run the system ahead.
    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("fx", true));
    Options o;
    o.manager = manager.get();
    Handle<ParticleSystem> system = makeSystem(o);
    manager->attachChild(system);
    system->resetParticles();
    const Handle<ParticleController>& controller = system->getController();
    EXPECT_NEAR(1.0f, controller->currentTime, 1e-5f) << "ten steps of a tenth of the longest life";
    EXPECT_EQ(4, alive(*system));
    // The first of the ten steps emits at age 0, and the other nine add 100 ms each.
    EXPECT_NEAR(900.0f, system->particles[0].age, 1e-2f);
    EXPECT_TRUE(manager->cullSystems) << "culling is switched back on";
}

TEST_F(ParticleEmitterTest, MeshEmittersStartOnTheMesh) {
    Handle<eng::Mesh> mesh(new eng::Mesh("emitter"));
    Handle<eng::MeshData> data(new eng::MeshData);
    Handle<eng::Buffer<float> > positions = eng::createVector3Buffer(3);
    // All three corners are the same point, so whichever spot on the triangle is drawn, the result
    // is (2, 0, 0) and can be compared exactly.
    const float corners[9] = {2, 0, 0, 2, 0, 0, 2, 0, 0};
    std::copy(corners, corners + 9, positions->data());
    data->setVertexBuffer(positions);
    mesh->setMeshData(data);
    mesh->setTranslation(glm::vec3(0, 5, 0));
    mesh->setScale(glm::vec3(2));
    for (bool world : {true, false}) {
        Options o;
        o.pool = 1;
        o.worldCoords = world;
        o.emitter = Handle<eng::ParticleEmitter>(new eng::MeshEmitter(mesh, true));
        Handle<ParticleSystem> system = makeSystem(o);
        system->updateGeometricState(0, true);
        EXPECT_EQ(glm::vec3(0, 5, 0), system->getWorldTranslation()) << "the system takes the mesh's place";
        glm::vec3 point;
        // The fraction has no effect here, as the first update leaves the current and the previous
        // transform equal.
        system->getEmissionPoint(point, 0.5f);
        // The mesh's scale turns (2, 0, 0) into (4, 0, 0) in both modes. World mode adds the
        // translation of 5 in y, while in local mode the system's own place supplies it.
        EXPECT_EQ(world ? glm::vec3(4, 5, 0) : glm::vec3(4, 0, 0), point) << world;
    }
}

TEST_F(ParticleEmitterTest, PointsStayInsideTheirShapes) {
    // After the radius come three flags: surface only, upper half only, and directions relative to
    // the centre.
    eng::SphereEmitter hemisphere(2.0f, false, true, false);
    // The arguments are half sizes along x, z and y, in that order.
    eng::BoxEmitter box(1, 2, 3);
    eng::RingEmitter ring(1.0f, 2.0f, false);
    glm::vec3 reach(0);
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 h = hemisphere.getPoint();
        ASSERT_GE(h.y, 0.0f) << i;
        // The fast sine and cosine stretch lengths by up to an eighth.
        ASSERT_LE(glm::length(h), 2.0f * 1.13f) << i;
        const glm::vec3 b = box.getPoint();
        ASSERT_LE(std::fabs(b.x), 1.0f) << i;
        ASSERT_LE(std::fabs(b.z), 2.0f) << i;
        ASSERT_LE(std::fabs(b.y), 3.0f) << i;
        // Keeps the largest distance seen on each axis, because the limits above would also hold
        // for an emitter that returned just the centre.
        reach = glm::max(reach, glm::abs(b));
        const glm::vec3 r = ring.getPoint();
        ASSERT_NEAR(0.0f, r.y, 1e-6f) << "in the plane across the axis";
        // The slack on both radii again allows for the fast sine and cosine.
        ASSERT_GE(glm::length(r), 1.0f * 0.93f);
        ASSERT_LE(glm::length(r), 2.0f * 1.07f);
    }
    EXPECT_GT(reach.y, 2.5f) << "height runs along y";
    EXPECT_GT(reach.z, 1.5f) << "width runs along z";

    eng::SphereEmitter shell(2.0f, true, false, false);
    for (int i = 0; i < 100; ++i) ASSERT_GE(glm::length(shell.getPoint()), 2.0f * 0.9f) << "on the shell";
    eng::RectangleEmitter rectangle(glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1));
    const glm::vec3 q = rectangle.getPoint();
    // The rectangle is spanned by the x and z directions, so y has to be exactly 0.
    EXPECT_EQ(0.0f, q.y);

    EXPECT_EQ(eng::EmitterType::Box, eng::enumFromName<eng::EmitterType>("Box"));
    EXPECT_EQ(eng::EmitterType::Ring, eng::enumFromName<eng::EmitterType>("Ring"));
    EXPECT_EQ("Point", eng::enumToName(eng::EmitterType::Point));
    // Names must match in case; an unknown one throws and does not fall back to a default.
    EXPECT_THROW(eng::enumFromName<eng::EmitterType>("box"), eng::IllegalArgumentException);
}

TEST_F(ParticleEmitterTest, RelativeDirectionsPointAwayFromTheCentre) {
    Options o;
    o.pool = 8;
    // Starting on the surface keeps each position away from the centre, where normalize would have
    // no direction to return.
    o.emitter = Handle<eng::ParticleEmitter>(new eng::SphereEmitter(1.0f, true, false, true));
    Handle<ParticleSystem> system = makeSystem(o);
    system->getController()->update(0.1f, system);
    for (const Particle& p : system->particles) {
        // Plain systems have speed 0, so the position is still the starting point and must be
        // parallel to the direction.
        EXPECT_NEAR(1.0f, glm::dot(p.direction, glm::normalize(p.position)), 1e-5f);
    }

    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("fx", false));
    // The manager takes in particle systems alone. A plain node is refused, and the unchanged
    // count of 0 is returned.
    EXPECT_EQ(0, manager->attachChild(Handle<eng::Spatial>(new eng::Node("plain"))));
    EXPECT_EQ(1, manager->attachChild(system));
    EXPECT_TRUE(manager->cullSystems);
}

} // namespace particletest
