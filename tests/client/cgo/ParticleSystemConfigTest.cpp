// Particle system definitions: emitter shapes, flow, ramps and animations read from their text,
// and the engine systems they make, each with its own controller and emitter over one shared ramp
// and animation.
#include "cgo/ParticleConfigEmitter.h"
#include "cgo/ParticleSystemConfigCGO.h"
#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "cgo/AbstractModelCGO.h"
#include "fx/AnimationFXController.h"

#include "DefinitionTexts.h"
#include "support/CaptureAppender.h"

#include <eng/BoundingBox>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/ParticleAnimation>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/ParticleSystem>

#include <gtest/gtest.h>

#include <string>

namespace particleconfigtest {

using definitiontexts::defineKind;
using eng::Handle;
using GameClient::ParticleSystemConfigCGO;
using GameClient::ParticleSystemConfigCGOPtr;

// Takes the inside of the parameter table without its braces, so an empty string makes a
// definition that sets nothing.
ParticleSystemConfigCGOPtr config(const std::string& parameters) {
    return defineKind<ParticleSystemConfigCGO>("cgo/particleConfig", parameters);
}

// The owner handed over is null, which serves for the shapes that emit without a model. A mesh
// shape looks into its owner and throws on a null one, so the mesh test calls createParticleSystem
// itself with an owner of its own.
Handle<eng::ParticleSystem> systemOf(const ParticleSystemConfigCGOPtr& cgo) {
    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("effect", false));
    return cgo->createParticleSystem(manager.get(), Handle<GameClient::SceneSpatial>());
}

TEST(ParticleSystemConfig, EmitterShapesMakeTheirEngineEmitters) {
    // Each row pairs the Lua text of one shape with the engine type expected from it. Parameters a
    // shape leaves out take their defaults, so Point and Sphere can be empty tables.
    struct Case {
        const char* emitter;
        eng::EmitterType type;
    } cases[] = {
        {"{ Point = { } }", eng::EmitterType::Point},
        {"{ Sphere = { } }", eng::EmitterType::Sphere},
        {"{ Box = { length = 2 } }", eng::EmitterType::Box},
        {"{ Ring = { innerRadius = 0.5 } }", eng::EmitterType::Ring},
        {"{ Rectangle = { pointB = { 1, 0, 0 }, pointC = { 0, 0, 1 } } }", eng::EmitterType::Rectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emitter);
        // Goes the whole way for each row: text to definition, definition to engine system.
        // SCOPED_TRACE names the row when one fails.
        const Handle<eng::ParticleSystem> system = systemOf(config(std::string("emitter = ") + c.emitter));
        ASSERT_TRUE(system->emitter);
        EXPECT_EQ(c.type, system->emitter->getType());
    }

    const ParticleSystemConfigCGOPtr sphere = config("emitter = { Sphere = { } }");
    // The cast proves that the key `Sphere' picked the sphere's configuration class; the fields
    // checked after it are that class's defaults, as the table is empty.
    auto* shape = dynamic_cast<GameClient::ParticleConfigSphere*>(sphere->emitter.get());
    ASSERT_TRUE(shape);
    EXPECT_FLOAT_EQ(1.0f, shape->radius);
    EXPECT_TRUE(shape->relativeDirection);
    EXPECT_FALSE(shape->emitFromHemisphere || shape->emitFromShell);
    // The system held while its emitter is looked at: it owns the emitter.
    const Handle<eng::ParticleSystem> sphereSystem = systemOf(sphere);
    // The same defaults once more on the engine's side, so that a value lost between the
    // definition and the emitter shows up here.
    auto* emitter = dynamic_cast<eng::SphereEmitter*>(sphereSystem->emitter.get());
    ASSERT_TRUE(emitter);
    EXPECT_FLOAT_EQ(1.0f, emitter->sphere.radius);
    EXPECT_TRUE(emitter->relativeDirection);

    // The systems stay held while their emitters are looked at.
    const Handle<eng::ParticleSystem> boxSystem = systemOf(config("emitter = { Box = { length = 2 } }"));
    auto* box = dynamic_cast<eng::BoxEmitter*>(boxSystem->emitter.get());
    ASSERT_TRUE(box);
    // Only the length is given. It lands in e1, while the two other edges keep their default of 1,
    // which makes (2, 1, 1).
    EXPECT_EQ(glm::vec3(2, 1, 1), glm::vec3(box->e1, box->e2, box->e3));
    const Handle<eng::ParticleSystem> rectangleSystem =
        systemOf(config("emitter = { Rectangle = { pointB = { 1, 0, 0 }, pointC = { 0, 0, 1 } } }"));
    auto* rectangle = dynamic_cast<eng::RectangleEmitter*>(rectangleSystem->emitter.get());
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(glm::vec3(1, 0, 0), rectangle->rectangle.b);
}

// Two stages of failure are kept apart. An emitter table without exactly one shape, a value that
// is no table or a missing emitter still gives a definition, only with a null emitter. A single
// shape with an unknown name, or with a value that is no table, makes the reading itself throw.
TEST(ParticleSystemConfig, AMalformedEmitterLeavesNoneAndAnUnknownShapeFails) {
    for (const char* parameters : {"emitter = { Box = { }, Point = { } }", "emitter = { }", "emitter = \"Point\"", ""}) {
        SCOPED_TRACE(parameters);
        const ParticleSystemConfigCGOPtr cgo = config(parameters);
        EXPECT_FALSE(cgo->emitter);
        // The missing emitter is noticed only when a system is made from the definition, not when
        // the definition is read.
        EXPECT_THROW(systemOf(cgo), eng::NullHandleException);
    }
    EXPECT_THROW(config("emitter = { Cone = { } }"), GameClient::LuaException);
    try {
        // The shape's name is known here but its value is a number, so the failure is about the
        // field and the message names it.
        config("emitter = { Sphere = 1 }");
        ADD_FAILURE() << "a shape that is no table was read";
    } catch (const GameClient::LuaException& e) {
        EXPECT_EQ("no field `Sphere'", e.message());
    }
}

TEST(ParticleSystemConfig, RampAndAnimationEndsAreCompletedOnceAtRead) {
    // The capture and the log level have to be in place before the definition is read, because the
    // warnings counted below are logged during that read.
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.eng.particle", eng::LEVEL_WARN);
    const ParticleSystemConfigCGOPtr bare = config("emitter = { Point = { } }");
    EXPECT_EQ(1u, capture.count("Ramp missing start entry, adding default."));
    EXPECT_EQ(1u, capture.count("Ramp missing end entry, adding default."));
    EXPECT_EQ(1u, capture.count("Animation missing start entry, adding default."));
    // An empty ramp gets a start and an end, hence two entries. An animation needs only a start,
    // hence one.
    EXPECT_EQ(2u, bare->ramp->entries.size());
    EXPECT_EQ(1u, bare->animation->entries.size());
    // Forgets the warnings of the read, so that the count below covers the making of the two
    // systems alone.
    capture.clear();
    const Handle<eng::ParticleSystem> first = systemOf(bare);
    const Handle<eng::ParticleSystem> second = systemOf(bare);
    EXPECT_EQ(0u, capture.size()) << "systems share what the definition built";
    // Addresses are compared, not contents: both systems point at the very ramp the definition
    // holds, so changing it through one system would show in the other and in the definition.
    EXPECT_EQ(bare->ramp.get(), first->ramp.get());
    EXPECT_EQ(first->ramp.get(), second->ramp.get());
    EXPECT_EQ(first->animation.get(), second->animation.get());
    // The controller and the emitter belong to one system each, so two systems from one definition
    // can run independently.
    EXPECT_NE(first->getController().get(), second->getController().get());
    EXPECT_NE(first->emitter.get(), second->emitter.get());

    const ParticleSystemConfigCGOPtr middle =
        config("ramp = { [1] = { offset = 0.5, hasSize = true, size = 2, hasColor = true, color = { 1, 0, 0, 1 } } }, "
               "animation = { [1] = { offset = 0, frame = 2 }, [2] = { offset = 0.5, frame = \"3\" } }");
    // The one entry at 0.5 is neither start nor end, so defaults are put around it at 0 and 1. The
    // animation already has an entry at 0 and stays at two.
    ASSERT_EQ(3u, middle->ramp->entries.size());
    EXPECT_FLOAT_EQ(0.0f, middle->ramp->entries[0]->offset);
    EXPECT_FLOAT_EQ(0.5f, middle->ramp->entries[1]->offset);
    EXPECT_FLOAT_EQ(1.0f, middle->ramp->entries[2]->offset);
    const eng::ParticleRampEntry& entry = *middle->ramp->entries[1];
    EXPECT_FLOAT_EQ(2.0f, entry.size);
    EXPECT_EQ(glm::vec4(1, 0, 0, 1), entry.color);
    // The text raises only hasSize and hasColor, yet alpha and spin are flagged as well once the
    // ramp is complete.
    EXPECT_TRUE(entry.hasAlpha && entry.hasSpin) << "the engine fills what the entry left unset";
    ASSERT_EQ(2u, middle->animation->entries.size());
    // The frame was written as the string "3" and is read as the number 3.
    EXPECT_EQ(3, middle->animation->entries[1]->frame);
}

TEST(ParticleSystemConfig, ARampEntrySetsOnlyWhatItsFlagsRaise) {
    // The text covers the combinations of flag and value: alpha has a value with its flag lowered,
    // spin and velocityY have both, and localVelocityX has a value with no flag at all.
    const std::string text = "{ e = { offset = 0.25, hasAlpha = false, alpha = 0.5, hasSpin = true, spin = 3, "
                             "hasVelocityY = true, velocityY = 2, localVelocityX = 4 } }";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    // The buffer takes the text as a pair of pointers without a terminating zero, so its size is
    // exactly the text's.
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, "particle.x", buffer).createState();
    GameClient::LuaInputCapsule capsule(*state, nullptr);
    GameClient::ParticleConfigRamp ramp;
    // Reads one entry straight from the parsed state rather than through a definition, so the
    // engine has not yet completed a ramp around it and the unset flags can still be seen.
    capsule.readNested("e", ramp);
    const eng::ParticleRampEntry& entry = *ramp.getEntry();
    EXPECT_FLOAT_EQ(0.25f, entry.offset);
    EXPECT_FALSE(entry.hasAlpha);
    // With hasAlpha lowered, the 0.5 in the text is not taken over.
    EXPECT_NE(0.5f, entry.alpha);
    EXPECT_TRUE(entry.hasSpin);
    EXPECT_FLOAT_EQ(3.0f, entry.spin);
    EXPECT_TRUE(entry.hasVelocityY);
    // localVelocityX = 4 alone does not raise its flag; a value without its flag counts as unset.
    EXPECT_FALSE(entry.hasVelocityX || entry.hasLocalVelocityX || entry.hasColor || entry.hasSize);
    EXPECT_FLOAT_EQ(2.0f, entry.velocity.y);
}

TEST(ParticleSystemConfig, TheSystemTakesTheDefinitionsValues) {
    // Only the emitter is given, so the checks on this system describe the defaults: a looping
    // controller without flow control, lifetimes from 1 to 2 and no model bound.
    const ParticleSystemConfigCGOPtr looping = config("emitter = { Point = { } }");
    const Handle<eng::ParticleSystem> system = systemOf(looping);
    EXPECT_EQ("Particle System", system->getName());
    EXPECT_EQ(eng::ParticleController::Loop, system->getController()->cycle);
    EXPECT_FALSE(system->getController()->flowEnabled);
    EXPECT_FLOAT_EQ(1.0f, system->minLifetime) << "lifetimes go to the engine in milliseconds, unchanged";
    EXPECT_FLOAT_EQ(2.0f, system->maxLifetime);
    EXPECT_FALSE(system->isModelBoundSet());

    const ParticleSystemConfigCGOPtr once = config(
        "emitter = { Point = { } }, loop = false, numParticles = 12, minLifetime = 250, "
        "flowControl = { enabled = true, releaseRate = 20, releaseVariance = 0.5 }, rotation = { 0, 1.5707964, 0 }, "
        "scale = { 2, 2, 2 }, boundCenter = { 1, 2, 3 }, boundExtent = { 0, 0, 1 }, blendMode = \"Modulated\"");
    const Handle<eng::ParticleSystem> shot = systemOf(once);
    EXPECT_EQ(eng::ParticleController::Once, shot->getController()->cycle);
    EXPECT_TRUE(shot->getController()->flowEnabled);
    // Unlike the variance, the release rate is compared as an integer.
    EXPECT_EQ(20, shot->getController()->releaseRate);
    EXPECT_FLOAT_EQ(0.5f, shot->getController()->releaseVariance);
    EXPECT_EQ(12, shot->numParticles);
    EXPECT_FLOAT_EQ(250.0f, shot->minLifetime);
    EXPECT_EQ(eng::ParticleBlendMode::Modulated, shot->blendMode);
    EXPECT_EQ(glm::vec3(2.0f), shot->getScale());
    // The rotation is read as angles in radians, and 1.5707964 about y carries the x axis onto the
    // z axis. The check below takes the absolute value, so it does not fix the sense of the turn.
    const glm::vec3 turned = shot->getRotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(0.0f, turned.x, 1e-5f);
    EXPECT_NEAR(1.0f, std::abs(turned.z), 1e-5f) << "a quarter turn about y";
    // One axis of the extent other than zero, here z, is enough for the bound to be set.
    ASSERT_TRUE(shot->isModelBoundSet());
    EXPECT_EQ(glm::vec3(1, 2, 3), shot->getModelBound()->center);

    // With an extent of zero on all three axes no bound is set, even though a centre is given.
    EXPECT_FALSE(systemOf(config("emitter = { Point = { } }, boundCenter = { 1, 2, 3 }, boundExtent = { 0, 0, 0 }"))
                     ->isModelBoundSet());
}

// A mesh shape emits from the owner's mesh by name, else its first mesh, else a point.
TEST(ParticleSystemConfig, AMeshShapeFindsTheOwnersMesh) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.cgo", eng::LEVEL_WARN);
    Handle<eng::Node> model(new eng::Node("model"));
    Handle<eng::Mesh> body(new eng::Mesh("body"));
    Handle<eng::Mesh> hand(new eng::Mesh("hand"));
    // The order of attaching matters: body goes first, so it is the mesh taken when a name matches
    // none.
    model->attachChild(body);
    model->attachChild(hand);
    Handle<GameClient::SceneSpatial> owner(new GameClient::SceneSpatial(Handle<GameClient::LevelScene>(), model));

    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("effect", false));
    // The system is released when the lambda returns. The mesh pointer stays good because the
    // test's own handles hold both meshes, and it is only compared. Null means that the emitter is
    // no mesh emitter.
    auto meshOf = [&](const std::string& parameters) {
        const Handle<eng::ParticleSystem> system =
            defineKind<ParticleSystemConfigCGO>("cgo/particleConfig", parameters)->createParticleSystem(manager.get(), owner);
        auto* emitter = dynamic_cast<eng::MeshEmitter*>(system->emitter.get());
        return emitter ? emitter->mesh.get() : nullptr;
    };
    EXPECT_EQ(hand.get(), meshOf("emitter = { Mesh = { meshName = \"hand\", onlyVertices = true } }"));
    EXPECT_EQ(body.get(), meshOf("emitter = { Mesh = { meshName = \"tail\" } }"));
    EXPECT_EQ(0u, capture.size()) << "a mesh name that names no mesh falls back silently";

    // An owner whose model is a node without a mesh, so neither the name nor the first mesh can be
    // found.
    Handle<GameClient::SceneSpatial> bare(
        new GameClient::SceneSpatial(Handle<GameClient::LevelScene>(), Handle<eng::Spatial>(new eng::Node("empty"))));
    const Handle<eng::ParticleSystem> point =
        config("emitter = { Mesh = { meshName = \"tail\" } }")->createParticleSystem(manager.get(), bare);
    // The fallback to a point is the last resort and, unlike the fallback to another mesh, it logs
    // a warning.
    EXPECT_EQ(eng::EmitterType::Point, point->emitter->getType());
    EXPECT_TRUE(capture.contains(
        "No mesh named \"tail\" (or other suitable mesh) found for mesh emitter, using point emitter."));
    // The point emitter stands in for a missing mesh, not for a missing owner: a null owner
    // throws.
    EXPECT_THROW(config("emitter = { Mesh = { } }")->createParticleSystem(manager.get(), Handle<GameClient::SceneSpatial>()),
                 eng::NullHandleException);
}

} // namespace particleconfigtest
