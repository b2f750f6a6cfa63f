// The quad and point light FX, the decal and ground marker FX, and the directional light, torch
// light, fog and collision FX: what they read, put into the scene and take out again.
#include "cgo/fx/DecalCGO.h"
#include "cgo/fx/DirectionalLightCGO.h"
#include "cgo/fx/DisableCollisionCGO.h"
#include "cgo/fx/FogCGO.h"
#include "cgo/fx/GroundMarkerCGO.h"
#include "cgo/fx/PointLightCGO.h"
#include "cgo/fx/QuadCGO.h"
#include "cgo/fx/TorchLightCGO.h"
#include "cgo/MaterialTypes.h"
#include "fx/FXLightController.h"
#include "fx/StaticFXContext.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/Tile.h"

#include "FXKindWorld.h"

#include <eng/LightManager>
#include <eng/MaterialDefines>
#include <eng/MaterialType>
#include <eng/Texture>
#include <eng/TextureSettings>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace quadlighttest {

using namespace GameClient;
using eng::Handle;

// The unit vector at `degrees` from the x axis in the xy plane.
glm::vec3 at(float degrees) {
    const float r = glm::radians(degrees);
    return glm::vec3(std::cos(r), std::sin(r), 0.0f);
}

// The table works in radians and cosines. At 85 degrees a turn of 0.063 is about 3.6 degrees,
// which leaves 81.4 degrees and a facing of 0.150. At 95 degrees 0.239 is about 13.7 degrees,
// which leads to 108.7 degrees and -0.321. So a quad is turned further towards the side already
// seen, and at 80 degrees or exactly edge-on it stays put.
TEST(QuadFX, TurnsOnlyAQuadSeenNearlyEdgeOn) {
    const glm::vec3 toCamera(1.0f, 0.0f, 0.0f);
    struct Case {
        float degrees;  // between the normal and the way to the camera
        float angle;    // the tilt
        float facing;   // n . c afterwards
    } cases[] = {{80.0f, 0.0f, 0.174f}, {85.0f, 0.063f, 0.150f}, {95.0f, -0.239f, -0.321f}, {90.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Exactly edge-on: cos 90 degrees is not quite 0 in floats.
        const glm::vec3 normal = c.degrees == 90.0f ? glm::vec3(0.0f, 1.0f, 0.0f) : at(c.degrees);
        const float angle = quadTiltAngle(normal, toCamera);
        // Only the size of the angle is compared here. Its direction is settled by the facing
        // check below, which fails if the quad turns the wrong way.
        EXPECT_NEAR(std::fabs(c.angle), std::fabs(angle), 0.002f);
        // Turned about c x n by the angle, as the controller turns the node.
        const glm::vec3 axis = glm::cross(toCamera, normal);
        // A normal parallel to the way to the camera has no axis, and normalising a zero vector
        // would give NaN. The four cases all have an axis of length near 1.
        const glm::vec3 turned = glm::length(axis) > 0.0f ? glm::angleAxis(angle, glm::normalize(axis)) * normal : normal;
        EXPECT_NEAR(c.facing, glm::dot(turned, toCamera), 0.002f);
    }
}

// Googletest constructs the fixture anew for each test, so nodes, fogs and listeners do not carry
// over. Global state such as eng::LightManager is outside it, and a test that counts lights has to
// reset it itself.
class QuadLightTest : public ::testing::Test {
protected:
    fxkinds::KindWorld world;
};

// Steps three frames with the camera held still: the first must leave the rotation alone, the
// second must tilt the quad, and the third must give the same result again instead of adding a
// second tilt to the first.
TEST_F(QuadLightTest, AQuadReadsItsDefaultsAndWaitsAFrameBeforeItTilts) {
    Handle<QuadCGO> quad = world.make<QuadCGO>("cgo/fx/quad", "scaleX = 2, scaleZ = 1");
    ASSERT_TRUE(quad);
    EXPECT_EQ(eng::QuadOrientation::YZ, quad->orient);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 0.0f), QuadCGO::normalAxis(quad->orient));
    EXPECT_TRUE(quad->reorientOutOfCameraPlane);
    EXPECT_EQ(3, quad->depthCode);

    // The camera 85 degrees off the quad's normal (1, 0, 0).
    world.kit.camera->location = 10.0f * at(85.0f);
    Handle<FXController> fx = quad->build(world.kit.scene, world.kit.mainCharacter, AttachmentType::localRoot(eng::EngTransform()),
                                          FXCGO::emptyContext());
    ASSERT_TRUE(fx);
    fx->deploy();
    const Handle<SceneSpatial>& node = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode();
    // A copy, not a reference, so that the comparison after the step sees the rotation as it was
    // before it.
    const glm::quat before = node->getSpatial()->getRotation();
    world.kit.step(0.016f);
    EXPECT_EQ(before, node->getSpatial()->getRotation()) << "the first update only lets the node settle";
    world.kit.step(0.016f);
    const glm::vec3 normal = node->getSpatial()->getWorldRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    // The same case as 85 degrees in the table above: the tilt brings the quad to a facing of
    // 0.150. The camera's location serves as the way to the camera, which takes the quad to be at
    // the origin.
    EXPECT_NEAR(0.150f, glm::dot(normal, glm::normalize(world.kit.camera->location)), 0.003f);
    world.kit.step(0.016f);
    EXPECT_NEAR(0.150f, glm::dot(node->getSpatial()->getWorldRotation() * glm::vec3(1.0f, 0.0f, 0.0f),
                                 glm::normalize(world.kit.camera->location)),
                0.003f)
        << "each frame starts again from the saved rotation";
}

TEST_F(QuadLightTest, StaticQuadsAndDecalsDrawTenThousandBeforeTheirMaterial) {
    for (const char* script : {"cgo/fx/quad", "cgo/fx/decal"}) {
        SCOPED_TRACE(script);
        // Adding 7 to the pointer skips "cgo/fx/", so the two definitions get the ids
        // fx.static.quad and fx.static.decal.
        Handle<FXNodeCGO> definition =
            world.make<FXNodeCGO>(script, "scaleX = 1, scaleZ = 1", std::string("fx.static.") + (script + 7));
        ASSERT_TRUE(definition);
        Handle<FXContext> still(new StaticFXContext(world.kit.mainCharacter, Handle<StaticFXBuilder>()));
        // Builds a new controller for the given context and reads the sort hint from the technique
        // its material currently uses, so both contexts are measured on the same definition.
        auto sortHint = [&](const Handle<FXContext>& context) {
            Handle<SpatialFXController> fx = eng::dynamicHandleCast<SpatialFXController>(
                definition->build(world.kit.scene, world.kit.mainCharacter, context));
            eng::Mesh* mesh = fx->getNode()->getSpatial()->asMesh();
            return mesh->getMaterial()->currentTechnique->renderSettings->sortHint;
        };
        // Compared as a difference, so the test holds whatever hint the material itself brings.
        EXPECT_EQ(sortHint(FXCGO::emptyContext()) - 10000, sortHint(still));
    }
}

TEST_F(QuadLightTest, APointLightReachesItsRangeAndLivesATenthOfASecond) {
    Handle<PointLightCGO> light = world.make<PointLightCGO>("cgo/fx/pointLight", "range = 10, intensity = 2");
    ASSERT_TRUE(light);
    // Both expected values fit 1 / (0.03 * range * range): range 10 gives 1 / 3 and range 5 gives
    // 1 / 0.75. Halving the range makes the factor four times as large.
    EXPECT_NEAR(1.0f / 3.0f, light->makeLight()->quadratic, 1e-6f);
    EXPECT_NEAR(1.0f / 0.75f, quadraticAttenuationForRange(5.0f), 1e-5f);
    Handle<FXLightController> fx = eng::dynamicHandleCast<FXLightController>(light->build(
        world.kit.scene, world.kit.mainCharacter, AttachmentType::worldRoot(), FXCGO::emptyContext()));
    // The light is there as soon as the controller is built, before it is deployed.
    ASSERT_TRUE(fx && fx->getLight());
    EXPECT_FLOAT_EQ(2.0f, fx->getLight()->intensity);
    fx->deploy();
    world.kit.step(0.05f);
    EXPECT_TRUE(fx->isDeployed());
    // The steps add up to 0.11 seconds, just past the tenth of a second; after the first, at 0.05,
    // the light must still be on.
    world.kit.step(0.06f);
    EXPECT_FALSE(fx->isDeployed());
}

TEST_F(QuadLightTest, AnotherDirectionalOrTorchLightReplacesTheFirst) {
    // The light list is shared by the whole process, so lights left by another test would spoil
    // the count of two below.
    eng::LightManager::reset();
    Handle<FXCGO> sun = world.make<FXCGO>("cgo/fx/directionalLight", "monsterFactor = 0.5", "fx.sun");
    Handle<FXCGO> torch = world.make<FXCGO>("cgo/fx/torchLight", "range = 10, offsetY = 3", "fx.torch");
    ASSERT_TRUE(sun && torch);
    // Each definition is built twice. These builds act on the scene directly and return an empty
    // handle, and the four of them must leave two lights, one of each kind.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(sun->build(world.kit.scene, world.kit.mainCharacter)) << "nothing to deploy";
        EXPECT_FALSE(torch->build(world.kit.scene, world.kit.mainCharacter));
    }
    EXPECT_EQ(2u, eng::LightManager::getLights().size());
    ASSERT_TRUE(world.kit.scene->directionalLight);
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.0f), world.kit.scene->directionalLight->direction);
    EXPECT_FLOAT_EQ(0.5f, world.kit.scene->monsterEntityFactor);
    EXPECT_FLOAT_EQ(3.0f, world.kit.scene->getLightHeight());
    eng::LightManager::reset();
}

TEST_F(QuadLightTest, FogsAreLevelOrLocationFogsAndNearIsAWholeNumber) {
    FogController& fogs = *world.kit.scene->fogController;
    // A maxRadius of 0 makes a level fog, while 9 makes a location fog. The near distance of 2.5
    // is kept as 2, so it is not rounded up.
    Handle<FogCGO> level = world.make<FogCGO>("cgo/fx/fog", "minRadius = 5, maxRadius = 0, near = 2.5", "fx.fog.level");
    Handle<FogCGO> local = world.make<FogCGO>("cgo/fx/fog", "minRadius = 5, maxRadius = 9", "fx.fog.local");
    ASSERT_TRUE(level && local);
    EXPECT_EQ(2, level->nearDistance);
    Handle<FXController> a = level->build(world.kit.scene, world.kit.mainCharacter);
    Handle<FXController> b = local->build(world.kit.scene, world.kit.mainCharacter);
    a->deploy();
    b->deploy();
    EXPECT_EQ(1u, fogs.levelFogs.size());
    EXPECT_EQ(1u, fogs.locationFogs.size());
    // No frame is stepped before the checks, so withdraw(true) has to take the fog out of its list
    // at once.
    a->withdraw(true);
    b->withdraw(true);
    EXPECT_TRUE(fogs.levelFogs.empty());
    EXPECT_TRUE(fogs.locationFogs.empty());
}

// Two deployed controllers overlap on one character. A plain flag cleared by the first withdrawal
// would turn collision back on too early; it may return only when the last one has gone.
TEST_F(QuadLightTest, CollisionStaysOffWhileAnyDisableCollisionRuns) {
    Handle<FXCGO> off = world.make<FXCGO>("cgo/fx/disableCollision", "");
    MainCharacterNode& hero = *world.kit.mainCharacter;
    hero.active = true;
    Handle<CharacterNode> other = world.kit.addCharacter("character.other", glm::vec3(3, 0, 0));
    EXPECT_FALSE(off->build(world.kit.scene, other)) << "only for the player's own character";
    Handle<FXController> first = off->build(world.kit.scene, world.kit.mainCharacter);
    Handle<FXController> second = off->build(world.kit.scene, world.kit.mainCharacter);
    first->deploy();
    second->deploy();
    first->withdraw(true);
    EXPECT_TRUE(hero.collisionDisabled) << "the second one still runs";
    second->withdraw(true);
    EXPECT_FALSE(hero.collisionDisabled);
}

class GroundTest : public QuadLightTest {
protected:
    Handle<GroundMarkerCGO> marker() {
        return world.make<GroundMarkerCGO>(
            "cgo/fx/groundMarker", "scaleX = 2, scaleZ = 2, attachmentTypeOverride = { kind = \"Local\" }", "fx.marker");
    }
    // Expects a controller with a node whose spatial is a mesh; neither the cast nor the mesh is
    // checked here. The colour is returned by value, so it can be kept and compared with a later
    // one.
    static eng::ColorRGBA colourOf(const Handle<FXController>& fx) {
        eng::Mesh* mesh = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial()->asMesh();
        return mesh->getMaterial()->currentTechnique->renderSettings->diffuse;
    }
    static void expectColour(const eng::ColorRGBA& expected, const eng::ColorRGBA& actual) {
        EXPECT_NEAR(expected.r, actual.r, 1e-4f);
        EXPECT_NEAR(expected.g, actual.g, 1e-4f);
        EXPECT_NEAR(expected.b, actual.b, 1e-4f);
        EXPECT_NEAR(expected.a, actual.a, 1e-4f);
    }
};

// With tiles of 10, x = -0.5 lies in column -1, which rounding towards zero would turn into column
// 0. An x of -0.0 equals 0 and must land in column 0 despite its sign bit.
TEST_F(GroundTest, TilesAreFoundByCellWithNegativeZeroInCellZero) {
    GridNode& grid = *world.kit.grid;
    grid.tileSize = 10.0f;
    std::vector<TilePtr> tiles;
    for (int column : {-1, 0})
        tiles.push_back(new Tile(world.kit.scene, new eng::Node("tile"), TileKey(column, 0), BuiltinTextureMap(), 10.0f, 1));
    grid.registerTiles(tiles);
    ASSERT_TRUE(grid.findTile(glm::vec3(-0.5f, 0.0f, 1.0f)));
    EXPECT_EQ(TileKey(-1, 0), grid.findTile(glm::vec3(-0.5f, 0.0f, 1.0f))->getKey());
    EXPECT_EQ(TileKey(0, 0), grid.findTile(glm::vec3(-0.0f, 0.0f, 1.0f))->getKey());
}

TEST_F(GroundTest, AMungedDecalOnAProjectionTileTakesItsGroundTexture) {
    BuiltinTextureMap textures;
    // A newly made unique key, so finding it in the decal's material shows that it came from this
    // tile.
    const Handle<eng::TextureKey> ground = eng::TextureKey::newUniqueKey();
    textures["TileProjection1"] = std::make_pair(ground, AtlasInfoPtr());
    world.kit.grid->registerTiles({TilePtr(new Tile(world.kit.scene, new eng::Node("tile"), TileKey(0, 0), textures, 28.0f, 1))});
    Handle<DecalCGO> decal = world.make<DecalCGO>(
        "cgo/fx/decal", "scaleX = 2, scaleZ = 2, material = { script = \"cgo/material/mungedDecal\", parameters = { } }");
    ASSERT_TRUE(decal);
    Handle<FXController> fx = decal->build(world.kit.scene, world.kit.mainCharacter, AttachmentType::worldRoot(),
                                           FXCGO::emptyContext());
    fx->deploy();
    eng::Mesh* mesh = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial()->asMesh();
    ASSERT_TRUE(mesh && mesh->getMaterial());
    const eng::Material& material = *mesh->getMaterial();
    EXPECT_EQ(ground, material.currentTechnique->textureSettings->units[1].texture);
    const int32_t projection = material.getType()->defineType->indexOf(MaterialNames::PROJECTION());
    // The index is used below to reach into the define bytes, so a material type without the
    // define has to stop the test here.
    ASSERT_GE(projection, 0);
    // Tests the SWITCH bit alone; other bits in the same byte do not matter.
    EXPECT_TRUE(material.defines.bytes[static_cast<size_t>(projection)] & eng::MaterialDefineList::SWITCH);
}

TEST_F(GroundTest, OtherPlayersMarkersTakeTheirColourAndNoPlayerKeepsTheMaterials) {
    Handle<GroundMarkerCGO> definition = marker();
    ASSERT_TRUE(definition);
    Handle<CharacterNode> cyan = world.kit.addCharacter("character.cyan", glm::vec3(3, 0, 0));
    cyan->playerIndex = 1;
    Handle<CharacterNode> nobody = world.kit.addCharacter("character.nobody", glm::vec3(6, 0, 0));
    Handle<FXController> own = definition->build(world.kit.scene, nobody);
    // Read before the cyan marker is built and again after it, so a colour written into a material
    // that both markers share would be noticed.
    const eng::ColorRGBA materialColour = colourOf(own);
    expectColour(eng::ColorRGBA(0.0f, 1.0f, 1.0f, 1.0f), colourOf(definition->build(world.kit.scene, cyan)));
    expectColour(materialColour, colourOf(own));
}

TEST_F(GroundTest, TheLocalMarkerFlashesOnceWhenTheThresholdIsReached) {
    Handle<GroundMarkerCGO> definition = marker();
    MainCharacterNode& hero = *world.kit.mainCharacter;
    hero.playerIndex = 0;
    hero.specialAbilityThreshold = 50.0f;
    // Below the threshold of 50 and set before the build, because the faded colour is expected
    // straight after deploy, without a step.
    hero.energy = 10.0f;
    Handle<FXController> fx = definition->build(world.kit.scene, world.kit.mainCharacter);
    ASSERT_TRUE(fx);
    fx->deploy();
    const eng::ColorRGBA yellow(1.0f, 1.0f, 0.0f, 1.0f);
    expectColour(GroundMarkerCGO::fadedColour(yellow), colourOf(fx));
    auto tell = [&](float energy) {
        // Goes through a copy of the set, so a listener that adds or removes listeners while being
        // told cannot break the loop. The new energy is only passed on; this does not write
        // hero.energy.
        const std::set<StatListenerPtr> listeners = hero.healthListeners;
        for (const StatListenerPtr& listener : listeners) listener->statChanged(StatListener::ENERGY, energy);
    };
    struct Case {
        float energy;
        bool full;
    } steps[] = {{50.0f, true}, {60.0f, true}, {20.0f, false}, {10.0f, false}, {55.0f, true}};
    // 50 already counts as full, 60 stays full, 20 and 10 fade the marker again, and 55 shows that
    // it can fill a second time.
    for (const Case& step : steps) {
        SCOPED_TRACE(step.energy);
        tell(step.energy);
        expectColour(step.full ? yellow : GroundMarkerCGO::fadedColour(yellow), colourOf(fx));
    }
    fx->withdraw(true);
    // The marker listens through healthListeners even for energy, and its withdrawal has to remove
    // it from that set.
    EXPECT_TRUE(hero.healthListeners.empty());
}

} // namespace quadlighttest
