// The FX that change how a node looks: light attenuation, colour ramps and glows, material swaps
// and texture swaps, and what each puts back when it ends.
#include "cgo/MaterialTypes.h"
#include "cgo/fx/AttenuationCGO.h"
#include "cgo/fx/ColorRampCGO.h"
#include "cgo/fx/ColoredGlowCGO.h"
#include "cgo/fx/MaterialSwapCGO.h"
#include "cgo/fx/MeshColour.h"
#include "cgo/fx/TextureSwapCGO.h"

#include "FXKindWorld.h"

#include <eng/BuiltInMaterials>
#include <eng/Light>
#include <eng/Material>
#include <eng/MaterialDefines>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/Quad>
#include <eng/Technique>
#include <eng/TextureSettings>

#include <gtest/gtest.h>

namespace lookfxtest {

using namespace GameClient;
using eng::Handle;

// Checks that looks-changing FX alter a node while deployed and give back what they found. The
// fixture owns one scene world, and model() builds small nodes of quads in it. The tests build a
// definition from script text, build a controller from it for a node, deploy it, step the scene
// clock and compare the mesh, light or highlight with worked values. State is read straight from
// the live mesh, material or light before, during and after the run, so the order of deploy, step
// and withdraw is what carries the meaning.
class LookTest : public ::testing::Test {
protected:
    // A scene node of the kit with meshes "body" and "head", each with a material of its own.
    Handle<SceneSpatial> model(const std::vector<std::string>& meshes = {"body", "head"}) {
        // The node and its quads are finished before SceneSpatial wraps them, because a scene node
        // records its meshes' own materials when it is made. A mesh attached later would have no
        // recorded material to go back to.
        Handle<eng::Node> root(new eng::Node("model"));
        for (const std::string& name : meshes) {
            Handle<eng::Quad> quad(new eng::Quad(name, 1.0f, 1.0f, eng::QuadOrientation::XY, false));
            Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
            // A technique is chosen here because the texture swap test reaches the texture units
            // through currentTechnique, which has to be set by then.
            material->setTechnique("default");
            quad->setMaterial(material, true);
            root->attachChild(quad);
        }
        return Handle<SceneSpatial>(new SceneSpatial(world.kit.scene, root));
    }
    static eng::ColorRGBA colour(eng::Mesh& mesh) {
        // The colour is passed to getMeshColour as an out parameter, and its result is not looked
        // at, so callers should use meshes whose colour has been set, by hand or by an FX.
        eng::ColorRGBA c;
        getMeshColour(mesh, c);
        return c;
    }

    fxkinds::KindWorld world;
};

TEST_F(LookTest, AttenuationMovesTheLightAndEndsAtItsStopTime) {
    Handle<AttenuationCGO> definition = world.make<AttenuationCGO>(
        "cgo/fx/attenuation", "form = \"Linear\", startTime = 1, stopTime = 3, intensityMin = 0, intensityMax = 2");
    ASSERT_TRUE(definition);
    Handle<eng::Light> light(new eng::Light("lamp"));
    Handle<SceneSpatial> node(new SceneSpatial(world.kit.scene, light));
    Handle<FXController> fx = definition->build(world.kit.scene, node);
    fx->deploy();
    // Four steps of 0.5 s bring the clock to 2 s, halfway between start 1 and stop 3. The linear
    // form then gives half of the span from 0 to 2, which is 1.
    world.kit.step(0.5f, 4);
    EXPECT_NEAR(1.0f, light->intensity, 1e-4f);
    EXPECT_TRUE(fx->isDeployed());
    // Two more steps reach exactly 3 s, so reaching the stop time is enough to end the FX; it need
    // not be passed.
    world.kit.step(0.5f, 2);
    EXPECT_FALSE(fx->isDeployed()) << "withdrawn when 3 s have passed";

    // Starting and stopping at once: the end values at once, no division by nothing.
    Handle<AttenuationCGO> instant = world.make<AttenuationCGO>(
        "cgo/fx/attenuation", "startTime = 2, stopTime = 2, intensityMin = 0, intensityMax = 4, rangeMin = 1, rangeMax = 10",
        "fx.instant");
    // With startTime equal to stopTime the elapsed share would be 0 / 0. At 2 s the maximum values
    // are expected instead: intensity 4 and range 10.
    float intensity = 0.0f, range = 0.0f;
    ASSERT_TRUE(instant->valuesAt(2.0f, intensity, range));
    EXPECT_FLOAT_EQ(4.0f, intensity);
    EXPECT_FLOAT_EQ(10.0f, range);
    EXPECT_FALSE(world.make<AttenuationCGO>("cgo/fx/attenuation", "form = \"Cosine\"", "fx.bad")) << "an unknown form";
}

TEST_F(LookTest, AColourRampBlendsInHSVAndPutsTheColoursBack) {
    Handle<ColorRampCGO> definition = world.make<ColorRampCGO>(
        "cgo/fx/colorRamp", "colorStart = { 1, 0, 0, 1 }, colorEnd = { 0, 0, 1, 0 }, period = 2, form = \"Linear\"");
    ASSERT_TRUE(definition);
    bool ended = false;
    // One second of a two second period is a blend of 0.5. Red has hue 0 and blue hue 240, so the
    // middle is hue 120, a full green, with alpha halfway from 1 to 0. A blend in RGB would give a
    // dark purple and fail here.
    const eng::ColorRGBA halfway = definition->colourAt(definition->blendAt(1.0f, ended));
    const eng::ColorRGBA expected = ColorRampCGO::fromHSV(glm::vec4(120.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_NEAR(expected.r, halfway.r, 1e-5f);
    EXPECT_NEAR(expected.g, halfway.g, 1e-5f);
    EXPECT_NEAR(0.5f, halfway.a, 1e-5f);
    EXPECT_FALSE(ended);

    Handle<SceneSpatial> node = model();
    eng::Mesh& body = *node->getSpatial()->asNode()->getChildren().front()->asMesh();
    // The mesh gets a colour that is neither end of the ramp, so that finding green 0.3 again at
    // the end can only come from restoring it.
    setMeshColour(body, eng::ColorRGBA(0.2f, 0.3f, 0.4f, 1.0f));
    Handle<FXController> fx = definition->build(world.kit.scene, node);
    fx->deploy();
    world.kit.step(0.5f, 2);
    EXPECT_NEAR(expected.g, colour(body).g, 1e-4f);
    // The clock now stands at 2 s, the full period. The controller must survive this step so that
    // the end colour gets drawn, and the short step after it does the withdrawing.
    world.kit.step(0.5f, 2);
    EXPECT_TRUE(fx->isDeployed()) << "the end colour is shown for one frame";
    world.kit.step(0.016f);
    EXPECT_FALSE(fx->isDeployed());
    EXPECT_NEAR(0.3f, colour(body).g, 1e-6f) << "the old colour is back";
}

TEST_F(LookTest, ColourRampsWithoutAPeriodSitAtTheirEnd) {
    // A period of zero leaves nothing to divide the time by, so these forms must answer with the
    // end colour, a blend of 1, even at 0.5 s.
    for (const char* form : {"Linear", "Sawtooth", "Sin"}) {
        SCOPED_TRACE(form);
        Handle<ColorRampCGO> definition =
            world.make<ColorRampCGO>("cgo/fx/colorRamp", std::string("period = 0, form = \"") + form + "\"", std::string("fx.") + form);
        bool ended = false;
        EXPECT_FLOAT_EQ(1.0f, definition->blendAt(0.5f, ended));
    }
    // With a period of 2 the blend climbs to 1 at 1 s and is back at 0 at 2 s, so this form
    // returns to the start colour within one period.
    Handle<ColorRampCGO> saw = world.make<ColorRampCGO>("cgo/fx/colorRamp", "period = 2, form = \"Sawtooth\"", "fx.saw");
    bool ended = false;
    EXPECT_FLOAT_EQ(1.0f, saw->blendAt(1.0f, ended)) << "the end colour at half the period";
    EXPECT_NEAR(0.0f, saw->blendAt(2.0f, ended), 1e-6f);
}

TEST_F(LookTest, WithdrawingTheNewerGlowShowsTheOlder) {
    Handle<ColoredGlowCGO> red = world.make<ColoredGlowCGO>("cgo/fx/coloredGlow", "color = { 1, 0, 0, 1 }", "fx.red");
    Handle<ColoredGlowCGO> blue = world.make<ColoredGlowCGO>("cgo/fx/coloredGlow", "color = { 0, 0, 1, 1 }", "fx.blue");
    Handle<SceneSpatial> node = world.kit.mainCharacter;
    const AttachmentType root = AttachmentType::localRoot(eng::EngTransform());
    Handle<FXController> older = red->build(world.kit.scene, node, root, FXCGO::emptyContext());
    Handle<FXController> newer = blue->build(world.kit.scene, node, root, FXCGO::emptyContext());
    // The deploy order makes blue the newer glow on the same node. Withdrawing it must leave the
    // red one's claim on the highlight standing, and the highlight goes out when that is withdrawn
    // too.
    older->deploy();
    newer->deploy();
    newer->withdraw(true);
    EXPECT_TRUE(node->isHighlighted());
    older->withdraw(true);
    EXPECT_FALSE(node->isHighlighted());
}

TEST_F(LookTest, MaterialSwapsEndInAnyOrderAndKeepSkinning) {
    Handle<MaterialSwapCGO> first = world.make<MaterialSwapCGO>("cgo/fx/materialSwap", "meshName = \"body\"", "fx.first");
    Handle<MaterialSwapCGO> second = world.make<MaterialSwapCGO>(
        "cgo/fx/materialSwap", "meshName = \"body\", inheritBlendTexture = false", "fx.second");
    ASSERT_TRUE(first && second);
    // The node keeps its meshes' own materials when it is made.
    Handle<eng::Node> root(new eng::Node("model"));
    Handle<eng::Quad> quad(new eng::Quad("body", 1.0f, 1.0f, eng::QuadOrientation::XY, false));
    // The mesh's own material is made from the first swap's material, so its type knows the
    // SKINNED define that is switched on next. It must be on the mesh before the SceneSpatial is
    // made.
    const Handle<eng::Material> own = first->material->createMaterial();
    own->setDefine(MaterialNames::SKINNED(), true);
    quad->setMaterial(own, true);
    root->attachChild(quad);
    Handle<SceneSpatial> node(new SceneSpatial(world.kit.scene, root));
    eng::Mesh& body = *quad;
    Handle<FXController> a = first->build(world.kit.scene, node);
    Handle<FXController> b = second->build(world.kit.scene, node);
    a->deploy();
    const Handle<eng::Material> swappedA = body.getMaterial();
    ASSERT_NE(own, swappedA);
    // The define's place in the list is looked up in the swapped material's own type, since its
    // bytes are indexed by that list. The check for a negative index has to come before the cast
    // to size_t.
    const int32_t skinned = swappedA->getType()->defineType->indexOf(MaterialNames::SKINNED());
    ASSERT_GE(skinned, 0);
    EXPECT_TRUE(swappedA->defines.bytes[static_cast<size_t>(skinned)] & eng::MaterialDefineList::SWITCH)
        << "a skinned mesh keeps deforming";
    b->deploy();
    const Handle<eng::Material> swappedB = body.getMaterial();
    // The swap that began first ends first. If it simply put back what it had found, it would wipe
    // out the second swap, which is still deployed.
    a->withdraw(true);
    EXPECT_EQ(swappedB, body.getMaterial()) << "the second swap still runs";
    // Redeploying must not leave a second entry behind: one withdraw has to be enough. The mesh
    // then returns to its own material and not to swappedA, although swappedA was on it when the
    // second swap began.
    b->redeploy();
    b->withdraw(true);
    EXPECT_EQ(own, body.getMaterial()) << "a redeployed swap still ends with its withdraw";
}

TEST_F(LookTest, ATextureSwapNamesItsTextureAndPutsTheOldSettingsBack) {
    // The sample glow ring, written by the texture tool.
    Handle<TextureSwapCGO> named =
        world.make<TextureSwapCGO>("cgo/fx/textureSwap", "textureName = \"fx.glow.ring.01.png\"", "fx.named");
    Handle<TextureSwapCGO> based =
        world.make<TextureSwapCGO>("cgo/fx/textureSwap", "textureName = { baseName = \"x.png\" }", "fx.based");
    // A plain string loses its .png ending, while a baseName given in a table is kept as written.
    EXPECT_EQ("fx.glow.ring.01", named->textureName);
    EXPECT_EQ("x.png", based->textureName);
    Handle<SceneSpatial> node = model({"first", "second", "third"});
    eng::Mesh& first = *node->getSpatial()->asNode()->getChildren().front()->asMesh();
    // This is a reference into the live material, so the later checks see what the swap writes
    // there and what it puts back.
    eng::TextureUnitSettings& unit = first.getMaterial()->currentTechnique->textureSettings->units[0];
    // Both filters start at nearest neighbour. The swap sets the minification filter to bilinear,
    // so a restore that forgot it would show.
    unit.minificationFilter = eng::MinificationFilter::NearestNeighborNoMipMaps;
    unit.magnificationFilter = eng::MagnificationFilter::NearestNeighbor;
    const Handle<eng::TextureKey> before = unit.texture;
    Handle<FXController> fx = named->build(world.kit.scene, node);
    ASSERT_TRUE(fx);
    fx->deploy();
    EXPECT_EQ(named->texture, unit.texture) << "the first mesh only";
    EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, unit.minificationFilter);
    EXPECT_EQ(eng::WrapMode::EdgeClamp, unit.wrapS);
    fx->withdraw(true);
    EXPECT_EQ(before, unit.texture);
    EXPECT_EQ(eng::MinificationFilter::NearestNeighborNoMipMaps, unit.minificationFilter);
    EXPECT_EQ(eng::MagnificationFilter::NearestNeighbor, unit.magnificationFilter);
}

} // namespace lookfxtest
