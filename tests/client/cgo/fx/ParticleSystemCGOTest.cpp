// Particle FX: how their withdraw type must agree with their layers' looping, how long their
// particles keep the node in the scene, what a withdraw stops and when the node goes, the node
// kind over another definition's layers, and, drawn for real, particles round their attachment.
#include "cgo/fx/ParticleSystemCGO.h"
#include "fx/SpatialFXController.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Material>
#include <eng/Mesh>
#include <eng/ParticleController>
#include <eng/ParticleSystem>
#include <eng/TextureSettings>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace particlefxtest {

using namespace GameClient;

// One layer table over an inline configuration.
std::string layer(const std::string& name, bool loop, int maxLifetime, float size = 0.1f) {
    // Lifetimes are in milliseconds, and the shortest is half the longest by integer division.
    // Start sizes are fixed, and the speeds are tiny with gravity off, so particles stay close to
    // the emitter's sphere. The release rate of 40 is the value the withdraw tests look for. The
    // text must end in " }", because the drawing test cuts off those two characters to add a
    // material.
    std::ostringstream text;
    text << "{ name = \"" << name << "\", config = { script = \"cgo/particleConfig\", parameters = { numParticles = 16,"
         << " loop = " << (loop ? "true" : "false") << ", minLifetime = " << maxLifetime / 2
         << ", maxLifetime = " << maxLifetime << ", minStartSize = " << size << ", maxStartSize = " << size
         << ", minStartSpeed = 0.0001, maxStartSpeed = 0.0002, gravityEnabled = false,"
         << " emitter = { Sphere = { radius = 0.3 } }, flowControl = { enabled = true, releaseRate = 40 } } } }";
    return text.str();
}

// Writes the entries as a table with keys counted from 1. There is no comma before or after the
// result, so callers put other settings in front of it with their own ", ".
std::string layers(const std::vector<std::string>& entries) {
    std::string text = "layers = { ";
    for (size_t i = 0; i < entries.size(); ++i)
        text += "[" + std::to_string(i + 1) + "] = " + entries[i] + (i + 1 < entries.size() ? ", " : " ");
    return text + "}";
}

// The engine particle systems under the FX's node, in layer order.
std::vector<eng::ParticleSystem*> systemsOf(const FXControllerPtr& fx) {
    // The result holds plain pointers into the scene graph and keeps nothing alive, so the caller
    // must hold the FX while using them. An FX that is not spatial, or whose spatial has no
    // children, gives an empty list.
    std::vector<eng::ParticleSystem*> systems;
    const SpatialFXControllerPtr spatial = eng::dynamicHandleCast<SpatialFXController>(fx);
    if (!spatial) return systems;
    eng::Node* manager = spatial->getNode()->getSpatial()->asNode();
    if (!manager) return systems;
    for (const auto& child : manager->getChildren())
        if (eng::ParticleSystem* system = child->asParticleSystem()) systems.push_back(system);
    return systems;
}

// "FXParticleSystem CONFIGURATION - LAYER"
bool named(const eng::ParticleSystem* system, const std::string& ending) {
    // The prefix is 17 characters long, including its space. The size check comes before the
    // subtraction, which would wrap round for a name shorter than the ending.
    const std::string& name = system->getName();
    return name.compare(0, 17, "FXParticleSystem ") == 0 && name.size() > ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Asks whether the node is in the scene, which is not the same as being deployed: a withdrawn
// particle FX stays attached while its last particles live.
bool attached(const FXControllerPtr& fx) {
    const SpatialFXControllerPtr spatial = eng::dynamicHandleCast<SpatialFXController>(fx);
    return spatial && spatial->isAttached();
}

TEST(ParticleFX, TheWithdrawTypeMustAgreeWithTheLayersLooping) {
    // Rows without a withdrawType use the kind's default, External, which needs at least one
    // looping layer. Self needs the opposite, and Time and Keyframe accept either.
    struct Case {
        const char* what;
        std::string parameters;
        const char* warning; // null: builds
    } cases[] = {
        {"self with a looping layer", "withdrawType = { self = { } }, " + layers({layer("a", false, 500), layer("b", true, 500)}),
         "fx.p: self withdraw particle system deployed with looping layer"},
        {"time with a looping layer", "withdrawType = { time = { time = 1 } }, " + layers({layer("a", true, 500)}), nullptr},
        {"external without looping layers", layers({layer("a", false, 500)}),
         "fx.p: external withdraw particle system deployed with no looping layers"},
        {"external with a looping layer", layers({layer("a", true, 500)}), nullptr},
        {"keyframe without looping layers", "withdrawType = { keyframe = { keyframe = \"end\" } }, " + layers({layer("a", false, 500)}),
         nullptr},
        // A layer without a configuration makes no system and does not loop.
        {"self with a named layer without configuration",
         "withdrawType = { self = { } }, " + layers({layer("a", false, 500), "{ name = \"empty\" }"}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stage for each case keeps the log apart, so a warning left by an earlier row
        // cannot satisfy a later one.
        fxstage::FXStage stage;
        stage.define("fx.p", "cgo/fx/particle", c.parameters);
        const FXCGOPtr definition = stage.load("fx.p");
        ASSERT_TRUE(definition);
        if (c.warning) {
            try {
                stage.build(definition, stage.monster);
                // Reached only if the build did not throw. The failure is recorded without leaving
                // the loop, so the remaining cases still run.
                ADD_FAILURE() << "built";
            } catch (const BuilderFailure& failure) {
                EXPECT_EQ("", failure.message()) << "the warning says it all";
            }
            EXPECT_TRUE(stage.log.contains(c.warning));
        } else {
            const FXControllerPtr fx = stage.build(definition, stage.monster);
            ASSERT_TRUE(fx);
            // Each row that builds has exactly one layer with a configuration. In the last row
            // this also shows that the layer without one adds no system.
            EXPECT_EQ(1u, systemsOf(fx).size());
        }
    }

    fxstage::FXStage stage;
    // Here the reason travels in the exception's message, whereas a looping mismatch throws an
    // empty message and puts its reason in the log.
    stage.define("fx.none", "cgo/fx/particle", "withdrawType = { self = { } }");
    try {
        stage.build("fx.none", stage.monster);
        ADD_FAILURE() << "built without layers";
    } catch (const BuilderFailure& failure) {
        EXPECT_EQ("particle system has no layers `fx.none'", failure.message());
    }
}

// The FX node's material lays the projected texture of the tile under the parent onto every
// layer's mesh; on a tile without projection textures, or with a material that takes no
// projection (none, or unlit), the meshes keep what their layers gave them.
TEST(ParticleFX, TheTileUnderTheParentProjectsOntoEveryLayer) {
    struct Case {
        const char* what;
        const char* material;
        bool onProjectedTile;
        bool projected;
    } cases[] = {
        {"projection 1 on the projected tile", "receivesProjectionLight = \"Projection1\"", true, true},
        {"projection 1 on a plain tile", "receivesProjectionLight = \"Projection1\"", false, false},
        {"no projection", "receivesProjectionLight = \"None\"", true, false},
        {"unlit", "isLit = false, receivesProjectionLight = \"Projection1\"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fxstage::FXStage stage;
        // Two layers are used so that a projection applied to the first mesh alone would fail.
        stage.define("fx.p", "cgo/fx/particle",
                     std::string("material = { script = \"cgo/material/particle\", parameters = { ") + c.material +
                         " } }, " + layers({layer("a", true, 500), layer("b", true, 500)}));
        // The monster stands on the projected cell (0, 0), the other hero on cell (-1, 0).
        const eng::Handle<SceneSpatial> parent =
            c.onProjectedTile ? eng::Handle<SceneSpatial>(stage.monster) : eng::Handle<SceneSpatial>(stage.otherHero);
        // The FX is built but never deployed, so what is checked below is what the build alone put
        // on the meshes.
        const FXControllerPtr fx = stage.build("fx.p", parent);
        ASSERT_TRUE(fx);
        const std::vector<eng::ParticleSystem*> systems = systemsOf(fx);
        ASSERT_EQ(2u, systems.size());
        // Taken from the tile itself, so the comparison asks for this very texture rather than for
        // just some texture in the unit.
        const eng::Handle<eng::TextureKey> ground = stage.projectedTile->getTextures().at("TileProjection1").first;
        ASSERT_TRUE(ground);
        for (eng::ParticleSystem* system : systems) {
            ASSERT_TRUE(system->getParticleMesh() && system->getParticleMesh()->getMaterial());
            const eng::Material& material = *system->getParticleMesh()->getMaterial();
            ASSERT_TRUE(material.currentTechnique);
            // Checks both directions: a projected case must have the ground texture in unit 1, and
            // the others must not have it there.
            EXPECT_EQ(c.projected, material.currentTechnique->textureSettings->units[1].texture == ground)
                << system->getName();
        }
    }
}

TEST(ParticleFX, TheLongestLifeKeepsTheNodeAndAWithdrawStopsEmissionAtOnce) {
    fxstage::FXStage stage;
    // The one-shot layer outlives the looping one, so the expected 3.0 s can come neither from the
    // first layer nor from looping layers alone. The looping layer is still needed for the default
    // External withdraw type. A fadeOutTime of 1.0 differs from both lifetimes, which shows that
    // the longest life wins over it.
    stage.define("fx.p", "cgo/fx/particle",
                 "fadeOutTime = 1.0, " + layers({layer("short", true, 1500), layer("long", false, 3000)}));
    const eng::Handle<ParticleSystemCGO> definition = stage.load<ParticleSystemCGO>("fx.p");
    ASSERT_TRUE(definition);
    const FXControllerPtr fx = stage.build(definition, stage.monster);
    ASSERT_TRUE(fx);
    EXPECT_FLOAT_EQ(3.0f, fx->getRemainingTime());
    EXPECT_FLOAT_EQ(3.0f, eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->remainingTimeFloor)
        << "the node lingers for the longest life";
    EXPECT_FLOAT_EQ(1.0f, definition->fadeOutTime) << "the shared definition is left as it was read";

    const std::vector<eng::ParticleSystem*> systems = systemsOf(fx);
    ASSERT_EQ(2u, systems.size());
    EXPECT_TRUE(named(systems[0], " - short")) << systems[0]->getName();
    EXPECT_TRUE(named(systems[1], " - long")) << systems[1]->getName();
    std::ostringstream printed;
    fx->print(printed);
    // The printed text must contain the layer's system name set off by spaces, so a name that is
    // only part of a longer word does not count.
    EXPECT_NE(std::string::npos, printed.str().find(" " + systems[1]->getName() + " "));

    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_TRUE(attached(fx));
    // The state before the withdraw, for comparison: both layers release 40 particles, and the
    // cycle follows each layer's loop setting.
    for (eng::ParticleSystem* system : systems) {
        EXPECT_TRUE(system->getController()->active);
        EXPECT_EQ(40, system->getController()->releaseRate);
    }
    EXPECT_EQ(eng::ParticleController::Loop, systems[0]->getController()->cycle);
    EXPECT_EQ(eng::ParticleController::Once, systems[1]->getController()->cycle);
    stage.run(0.5f);

    fx->withdraw(false);
    // The withdraw acts on the controllers immediately, without a frame in between. Flow control
    // stays enabled with a rate of 0, and the looping layer is switched to Once, so neither layer
    // replaces its dead particles.
    for (eng::ParticleSystem* system : systems) {
        EXPECT_EQ(0, system->getController()->releaseRate) << "no new particles";
        EXPECT_TRUE(system->getController()->flowEnabled);
        EXPECT_EQ(eng::ParticleController::Once, system->getController()->cycle);
    }
    // Counted after the withdraw, while the FX is still waiting for its particles, so that the
    // lower count later can be put down to the end of that wait.
    const size_t timed = stage.fx().getTimedCount();
    // The wait is 3.0 s from the withdraw: 2.9 s falls just short of it, and the next 0.2 s
    // carries it to 3.1 s. The 0.5 s spent deployed does not count.
    stage.run(2.9f, 0.1f);
    EXPECT_TRUE(attached(fx)) << "the particles in flight live on";
    stage.run(0.2f, 0.1f);
    EXPECT_FALSE(attached(fx)) << "detached 3.0 s after the withdraw";
    EXPECT_LT(stage.fx().getTimedCount(), timed) << "Stop: off the timed list";
    EXPECT_FALSE(fx->isDestroyed()) << "kept for a later deploy";

    // A later deploy starts the flow again.
    ASSERT_TRUE(fx->deploy());
    EXPECT_TRUE(attached(fx));
    // The withdraw had overwritten this rate with 0, so a redeploy has to bring back the
    // configured 40. The pointers in systems are still good because the FX was kept, not
    // destroyed.
    EXPECT_EQ(40, systems[0]->getController()->releaseRate);
}

TEST(ParticleFX, ASelfParticleFXLivesItsLongestLifeTwice) {
    fxstage::FXStage stage;
    stage.define("fx.p", "cgo/fx/particle", "withdrawType = { self = { } }, " + layers({layer("a", false, 1000)}));
    const FXControllerPtr fx = stage.build("fx.p", stage.monster);
    ASSERT_TRUE(fx);
    // Set before the deploy, so that the manager ends the FX when its time runs out and the test
    // need not call withdraw itself.
    fx->setHintMustAutowithdraw();
    ASSERT_TRUE(stage.deploy(fx));
    // The first of the two lives: 1000 ms of being deployed. The withdraw then starts a second 1.0
    // s in which the remaining particles die.
    EXPECT_FLOAT_EQ(1.0f, fx->getTimeToLive());
    stage.run(1.1f, 0.1f);
    EXPECT_TRUE(fx->isWithdrawn()) << "withdrawn by the manager when its time ran out";
    EXPECT_TRUE(attached(fx)) << "emission stopped, the node still shows the particles";
    // The total is now 2.2 s. Even if the withdraw came only in the last 0.1 s step of the first
    // run, at 1.1 s, the second life is over by 2.1 s.
    stage.run(1.1f, 0.1f);
    EXPECT_FALSE(attached(fx));
}

TEST(ParticleFX, AnImmediateWithdrawLetsTheParticlesLiveOutBeforeTheDestroy) {
    fxstage::FXStage stage;
    stage.define("fx.p", "cgo/fx/particle", layers({layer("a", true, 2000)}));
    const FXControllerPtr fx = stage.build("fx.p", stage.monster);
    ASSERT_TRUE(stage.deploy(fx));
    // Even with true, the FX is not destroyed on the spot: it is marked for destruction and given
    // its longest particle life, 2.0 s. The runs below stop at 1.9 s and 2.1 s, on either side of
    // that limit.
    fx->withdraw(true);
    EXPECT_TRUE(fx->isDestroyPending());
    EXPECT_FLOAT_EQ(2.0f, fx->getTimeToLive());
    stage.run(1.9f, 0.1f);
    EXPECT_FALSE(fx->isDestroyed());
    stage.run(0.2f, 0.1f);
    EXPECT_TRUE(fx->isDestroyed());
}

TEST(ParticleFX, ANodeShowsTheLayersOfAnotherDefinitionUnderItsOwnSettings) {
    fxstage::FXStage stage;
    // The longest life belongs to the last layer, so the 2.5 s expected below requires all the
    // borrowed layers to be looked at.
    stage.define("fx.layers", "cgo/fx/particle",
                 layers({layer("one", true, 500), layer("two", false, 500), layer("three", false, 2500)}));
    // The withdraw type comes from the node definition and the layers from the one it names. With
    // Time, the mix of looping and one-shot layers is accepted.
    stage.define("fx.node", "cgo/fx/particlenode", "cgo = \"fx.layers\", withdrawType = { time = { time = 1 } }");
    const FXControllerPtr fx = stage.build("fx.node", stage.monster);
    ASSERT_TRUE(fx);
    EXPECT_EQ("fx.node/fx.layers", fx->getName());
    const std::vector<eng::ParticleSystem*> systems = systemsOf(fx);
    ASSERT_EQ(3u, systems.size());
    const char* names[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(named(systems[i], std::string(" - ") + names[i])) << systems[i]->getName();
    EXPECT_FLOAT_EQ(2.5f, fx->getRemainingTime());
    // The scene node carries only the name of the definition that supplied the layers, while the
    // controller's name joins both ids with a slash.
    EXPECT_EQ("FXParticleSystem fx.layers", eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial()->getName());

    // Without a cgo there is nothing to borrow layers from. The build fails like a particle
    // definition without layers, and the message names the node definition.
    stage.define("fx.node.empty", "cgo/fx/particlenode", "");
    try {
        stage.build("fx.node.empty", stage.monster);
        ADD_FAILURE() << "built without layers";
    } catch (const BuilderFailure& failure) {
        EXPECT_EQ("particle system has no layers `fx.node.empty'", failure.message());
    }
}

TEST(ParticleFX, TheOlderFormIsWarnedAboutAndAFailingLayerEndsTheList) {
    fxstage::FXStage stage;
    // Two separate problems in one definition: a config beside the layers, which is the older
    // form, and a second layer whose emitter kind does not exist.
    stage.define("fx.old", "cgo/fx/particle",
                 "config = { script = \"cgo/particleConfig\", parameters = { emitter = { Point = { } } } }, " +
                     layers({layer("a", true, 500), "{ config = { script = \"cgo/particleConfig\", parameters = { "
                                                    "emitter = { Nowhere = { } } } } }",
                             layer("c", true, 500)}));
    // Neither problem makes the load fail. The definition comes back usable, so the checks look at
    // the log and at what was read.
    const eng::Handle<ParticleSystemCGO> definition = stage.load<ParticleSystemCGO>("fx.old");
    ASSERT_TRUE(definition);
    EXPECT_TRUE(stage.log.contains("old style particle system found: particle will not appear"));
    // Only "a" is left. Reading stops at the second layer, so "c" is missing although it is valid.
    EXPECT_EQ(1u, definition->layers.size()) << "the layers before the failing one stay";
    EXPECT_EQ(4, definition->depthCode) << "drawn after the ordinary transparent bucket";
    EXPECT_TRUE(definition->renderFlag);
}

// Runs on the fixture that can render, whose stage is reached through a pointer.
class ParticleFXGLTest : public fxstage::FXStageGLTest {};

TEST_F(ParticleFXGLTest, TwoLayersDrawRoundTheirAttachmentAndLeaveTheBackgroundAfterTheDetach) {
    // Starts with a comma and ends with the layer's own closing brace, so it can take the place of
    // the final " }" of a layer's text.
    const std::string material =
        ", material = { script = \"cgo/material/particle\", parameters = { blendStyle = \"Additive\", baseTexture = { baseName = \"fx.spark.01\" } } } }";
    // The sizes of 1.0 and 1.5, against the usual 0.1, make the particles large enough to cover
    // pixels.
    std::string sparks = layer("sparks", false, 600, 1.0f);
    std::string smoke = layer("smoke", false, 900, 1.5f);
    sparks.replace(sparks.size() - 2, 2, material);
    smoke.replace(smoke.size() - 2, 2, material);
    // Both layers are one-shot, as the Self withdraw type demands; a looping one would stop the
    // build.
    stage->define("fx.two", "cgo/fx/particle", "withdrawType = { self = { } }, " + layers({sparks, smoke}));
    const FXControllerPtr fx = stage->build("fx.two", stage->hero);
    ASSERT_TRUE(fx);
    fx->setHintMustAutowithdraw();
    ASSERT_TRUE(stage->deploy(fx));
    // Early enough to find particles alive: the shortest lifetimes are 300 ms for the sparks and
    // 450 ms for the smoke.
    stage->run(0.3f);

    const fxstage::Picture during = stage->render();
    // The hero stands at the world origin, so this is the pixel at which the FX is attached.
    const glm::vec2 centre = stage->screenPoint(glm::vec3(0.0f));
    int lit = 0;
    int litNear = 0;
    for (int y = 0; y < during.height; ++y) {
        for (int x = 0; x < during.width; ++x) {
            // Pixels within 8 of black count as background, and everything else counts as drawn by
            // the particles.
            if (during.near(x, y, 0, 0, 0, 8)) continue;
            ++lit;
            // Near means less than 12 pixels from the attachment in both x and y, a square rather
            // than a circle.
            if (std::abs(x - centre.x) < 12 && std::abs(y - centre.y) < 12) ++litNear;
        }
    }
    // Needed beside the next check, which would also hold for an empty picture, where both counts
    // are 0.
    EXPECT_GT(lit, 0) << "particles are drawn";
    EXPECT_EQ(lit, litNear) << "all of them round the attachment at (" << centre.x << ", " << centre.y << ")";

    // The longest life is 0.9 s, lived once while deployed and once more after the withdraw, about
    // 1.8 s in all. The total of 2.3 s is well beyond that.
    stage->run(2.0f);
    EXPECT_FALSE(attached(fx));
    EXPECT_EQ(0, stage->render().countOther(0, 0, 0, 8)) << "only the background once detached";
}

} // namespace particlefxtest
