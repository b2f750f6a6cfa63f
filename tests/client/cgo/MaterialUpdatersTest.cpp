// The material updaters frame by frame, headless: the client updater over a window whose session
// is in a level (time, opacity, grey-out, gamma, fog), flipbooks and animated UVs.
#include "cgo/MaterialUpdaters.h"
#include "client/FogController.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"

#include "client/cgo/MaterialFixtures.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/Mesh>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace materialupdaterstest {

using eng::Handle;
using GameClient::MaterialCGOPtr;
using materialtest::MaterialScope;
using materialtest::defineOn;
using materialtest::uniform;
namespace names = GameClient::MaterialNames;

// The buffer holds sixteen floats, so count must be 16 or less. It starts uninitialised, which
// means the uniform must already have been written with at least count floats. For a uniform that
// may still be unwritten, use a zeroed buffer as cellOf does further down.
std::vector<float> floatsOf(eng::MaterialUniform& u, int count) {
    float values[16];
    u.getFloats(values);
    return std::vector<float>(values, values + count);
}

// A size mismatch ends this helper but not the calling test, because ASSERT_EQ returns from the
// function it stands in. The size check has to come first, since the loop indexes both vectors by
// the length of expected.
void expectNear(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
}

// A window whose session is in a level with a scene, the material types built over it, and a
// mesh for the updaters to read.
class MaterialUpdatersTest : public ::testing::Test {
protected:
    // The two gamma values are globals of the engine, not of the window, so they are saved here
    // before a test body can change them.
    MaterialUpdatersTest()
        : window(level.window), session(level.session), scene(level.scene), scope(new MaterialScope(window.get())) {
        savedGamma = eng::gamma;
        savedGammaEnabled = eng::gammaEnabled;
    }
    // Puts the global gamma settings back so that a test that changes them does not influence the
    // next one. The scope is released by hand, ahead of the mesh, scene, session and window
    // handles that the members still hold at this point.
    ~MaterialUpdatersTest() override {
        eng::gamma = savedGamma;
        eng::gammaEnabled = savedGammaEnabled;
        scope.reset();
    }

    // Must stay the first member: window, session and scene are initialised from it, and members
    // are initialised in the order of their declaration, not in that of the initialiser list. For
    // the same reason scope follows window.
    materialtest::LevelWindow level;
    Handle<materialtest::StubWindow> window;
    Handle<GameClient::Session> session;
    Handle<GameClient::LevelScene> scene;
    std::unique_ptr<MaterialScope> scope;
    Handle<eng::Mesh> mesh{new eng::Mesh};
    float savedGamma;
    bool savedGammaEnabled;
};

TEST_F(MaterialUpdatersTest, TimeAndOpacityFollowTheFrames) {
    Handle<eng::Material> material = scope->defineKind("cgo/sceneMaterial")->createMaterial();
    eng::MaterialUniform& time = *uniform(*material, "eng_Time");
    mesh->setOpacity(0.25f);
    material->updateUpdaters(*mesh, 0.1f);
    EXPECT_FLOAT_EQ(0.0f, time.getFloat());
    EXPECT_FLOAT_EQ(0.25f, uniform(*material, "opacity")->getFloat());
    material->updateUpdaters(*mesh, 0.2f);
    EXPECT_NEAR(0.1f, time.getFloat(), 1e-6f);
    material->updateUpdaters(*mesh, 0.5f);
    EXPECT_NEAR(0.3f, time.getFloat(), 1e-6f);

    // Without a session nothing moves.
    window->setSession(Handle<GameClient::Session>());
    // The mesh gets a new opacity so that a stale value can be told from a fresh one: 0.25 staying
    // in the uniform proves that the whole update was skipped, not just the clock.
    mesh->setOpacity(1.0f);
    material->updateUpdaters(*mesh, 0.5f);
    EXPECT_NEAR(0.3f, time.getFloat(), 1e-6f);
    EXPECT_FLOAT_EQ(0.25f, uniform(*material, "opacity")->getFloat());
}

// The define has to be on whenever the fade is above zero, while the uniform carries the amount.
// Going from 0.5 to 1.0 changes the uniform alone; defines.changed is raised just when the fade
// leaves zero or returns to it.
TEST_F(MaterialUpdatersTest, GreyOutSwitchesTheDefineOnceEachWay) {
    Handle<eng::Material> material = scope->defineKind("cgo/material/fx")->createMaterial();
    eng::MaterialUniform& grey = *uniform(*material, "grayScale");
    struct Step {
        float fade;
        bool on;
        float uniform;
        bool switched;
    } steps[] = {
        {0.0f, false, 0.0f, false}, {0.5f, true, 0.5f, true},  {0.5f, true, 0.5f, false},
        {1.0f, true, 1.0f, false},  {0.0f, false, 0.0f, true}, {0.0f, false, 0.0f, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fade);
        // Cleared before the update, so that the flag tells what this step did and not what an
        // earlier step or the creation of the material left behind.
        material->defines.changed = false;
        scene->greyscaleFade = step.fade;
        material->updateUpdaters(*mesh, 0.016f);
        EXPECT_EQ(step.on, defineOn(*material, names::GRAYSCALE()));
        EXPECT_EQ(step.switched, material->defines.changed);
        EXPECT_FLOAT_EQ(step.uniform, grey.getFloat());
    }
    // A level without a scene leaves the material as it is.
    level.level->scene = nullptr;
    material->updateUpdaters(*mesh, 0.016f);
    EXPECT_FALSE(defineOn(*material, names::GRAYSCALE()));
}

TEST_F(MaterialUpdatersTest, GammaAndFogFollowTheSettingsAndTheLevel) {
    // Both settings are in place before the material is made, because the first check reads the
    // uniform before a frame has run.
    eng::gammaEnabled = true;
    eng::gamma = 2.2f;
    Handle<eng::Material> material = scope->defineKind("cgo/material/opaque")->createMaterial();
    eng::MaterialUniform& gamma = *uniform(*material, "gamma");
    // No update has happened yet, so 2.2 was written while the material was being created.
    EXPECT_FLOAT_EQ(2.2f, gamma.getFloat());
    eng::gamma = 1.8f;
    material->updateUpdaters(*mesh, 0.016f);
    EXPECT_FLOAT_EQ(1.8f, gamma.getFloat());
    eng::gammaEnabled = false;
    material->updateUpdaters(*mesh, 0.016f);
    EXPECT_FLOAT_EQ(1.0f, gamma.getFloat());
    // 3.0 is a marker that no setting would produce. With gamma already off, an updater that wrote
    // 1.0 in each frame would overwrite it; its survival shows that the write happens on the
    // change from on to off.
    gamma.setFloat(3.0f);
    material->updateUpdaters(*mesh, 0.016f);
    EXPECT_FLOAT_EQ(3.0f, gamma.getFloat()) << "switched off once, not every frame";

    // No fog in the scene: the integer templates stay until there is one.
    material->updateUpdaters(*mesh, 0.016f);
    // The type tells whether the updater has written: the template holds an Int, and the first fog
    // write turns the uniform into a Float. Reading the type avoids relying on the template's
    // value.
    EXPECT_EQ(eng::UniformType::Int, uniform(*material, "fogStart")->type);
    scene->fogController = new GameClient::FogController(level.level.get());
    scene->fogController->color = glm::vec4(0.5f, 0.25f, 0.0f, 1.0f);
    scene->fogController->start = 20.0f;
    scene->fogController->end = 80.0f;
    material->updateUpdaters(*mesh, 0.016f);
    EXPECT_EQ(eng::UniformType::Float, uniform(*material, "fogStart")->type);
    EXPECT_FLOAT_EQ(20.0f, uniform(*material, "fogStart")->getFloat());
    EXPECT_FLOAT_EQ(80.0f, uniform(*material, "fogEnd")->getFloat());
    expectNear({0.5f, 0.25f, 0.0f, 1.0f}, floatsOf(*uniform(*material, "fogColor"), 4));

}

TEST_F(MaterialUpdatersTest, AFlipbookStepsThroughItsSheet) {
    GameClient::FlipbookSettings settings;
    settings.width = 4;
    settings.period = 1.6f;
    settings.loop = false;
    Handle<eng::Material> material(new eng::Material(GameClient::MaterialTypes::flipbook()));
    GameClient::FlipbookMaterialUpdater updater(settings, *material);
    // The sheet is square, so a width of 4 gives 4 * 4 = 16 frames, and 1.6 s / 16 = 0.1 s for
    // each.
    EXPECT_NEAR(0.1f, updater.frameTime, 1e-7f);
    updater.update(*mesh, 0.05f);
    // Frames run from left to right and from the top row down, while v counts from the bottom.
    // Frame 0 is column 0 of the top row, so its corner is u = 0, v = 1 - 1/4 = 0.75.
    expectNear({0.0f, 0.75f}, floatsOf(*uniform(*material, "flipbookUV"), 2));
    // Before frame 0 comes frame 15.
    expectNear({0.75f, 0.0f}, floatsOf(*uniform(*material, "flipbookUV1"), 2));
    // 0.05 s is half of the 0.1 s that frame 0 lasts, hence a blend of 0.5 between flipbookUV1,
    // the previous frame, and flipbookUV, the current one.
    EXPECT_NEAR(0.5f, uniform(*material, "flipbookBlendRatio")->getFloat(), 1e-4f);
    updater.update(*mesh, 0.5f); // 0.55 s: frame 5
    // Frame 5 is column 1, row 1: u = 1/4 and v = 1 - 2/4 = 0.5.
    expectNear({0.25f, 0.5f}, floatsOf(*uniform(*material, "flipbookUV"), 2));
    updater.update(*mesh, 1.05f); // 1.6 s, the end: the last frame stays
    expectNear({0.75f, 0.0f}, floatsOf(*uniform(*material, "flipbookUV"), 2));
    // The previous frame stays at 14, column 2 of the bottom row, so u = 2/4 and v = 0.
    expectNear({0.5f, 0.0f}, floatsOf(*uniform(*material, "flipbookUV1"), 2));
    updater.update(*mesh, 3.0f);
    expectNear({0.75f, 0.0f}, floatsOf(*uniform(*material, "flipbookUV"), 2));

    settings.loop = true;
    GameClient::FlipbookMaterialUpdater looping(settings, *material);
    // One whole period brings a looping flipbook back to frame 0 with elapsed at zero, where the
    // earlier updater stopped on frame 15. Both updaters write to the same material, so the
    // uniforms show whichever ran last.
    looping.update(*mesh, 1.6f);
    EXPECT_NEAR(0.0f, looping.elapsed, 1e-6f);
    expectNear({0.0f, 0.75f}, floatsOf(*uniform(*material, "flipbookUV"), 2));
    expectNear({0.75f, 0.0f}, floatsOf(*uniform(*material, "flipbookUV1"), 2));

    // A width whose square overflows 32 bits still gives a frame time, and stays inside the sheet.
    settings.width = 70000;
    // 70000 squared is 4,900,000,000, more than the 4,294,967,295 an unsigned 32-bit number can
    // hold. The frame time is then about 3.3e-10 s, tiny but still above zero, which matters
    // because elapsed time is divided into frames by it.
    GameClient::FlipbookMaterialUpdater wide(settings, *material);
    EXPECT_GT(wide.frameTime, 0.0f);
    wide.update(*mesh, 1.0f);
    const std::vector<float> uv = floatsOf(*uniform(*material, "flipbookUV"), 2);
    EXPECT_TRUE(uv[0] >= 0.0f && uv[0] < 1.0f && uv[1] >= 0.0f && uv[1] < 1.0f);
}

TEST_F(MaterialUpdatersTest, AnimatedUVsScrollAndTurn) {
    Handle<eng::Material> material(new eng::Material(GameClient::MaterialTypes::animatedUV()));
    struct Case {
        bool repeating;
        float u;
    } cases[] = {{true, 0.5f}, {false, 1.5f}};
    // Three seconds at a period of two are 1.5 turns of U. Repeating keeps the fraction, 0.5;
    // without it the offset grows on to 1.5. V and the rotation have no period set here and stay
    // at zero offset and the identity matrix.
    for (const Case& c : cases) {
        GameClient::AnimatedUVSettings settings;
        settings.repeating = c.repeating;
        settings.periodU = 2.0f;
        GameClient::AnimatedUVMaterialUpdater updater(window.get(), settings, *material);
        updater.update(*mesh, 3.0f);
        expectNear({c.u, 0.0f}, floatsOf(*uniform(*material, "auvTranslation"), 2));
        expectNear({1, 0, 0, 1}, floatsOf(*uniform(*material, "auvRotationMatrix"), 4));
    }
    GameClient::AnimatedUVSettings turning;
    turning.periodRotate = 4.0f;
    turning.periodV = -4.0f;
    GameClient::AnimatedUVMaterialUpdater updater(window.get(), turning, *material);
    updater.update(*mesh, 1.0f);
    // One second of a four second turn is 90 degrees, with cosine 0 and sine 1, which gives 0, 1,
    // -1, 0.
    expectNear({0, 1, -1, 0}, floatsOf(*uniform(*material, "auvRotationMatrix"), 4));
    // A negative period scrolls backwards: 1 / -4 = -0.25, which wraps up to 0.75 and so stays
    // within 0 to 1.
    expectNear({0.0f, 0.75f}, floatsOf(*uniform(*material, "auvTranslation"), 2));

    // On the game clock the material follows the window's time, whatever the frame says.
    GameClient::AnimatedUVSettings global;
    global.useGlobalTime = true;
    global.periodU = 10.0f;
    GameClient::AnimatedUVMaterialUpdater clocked(window.get(), global, *material);
    // The 5 seconds passed in would give 5 / 10 = 0.5 if the frame's length were used; the check
    // below expects the window's time divided by the period instead.
    clocked.update(*mesh, 5.0f);
    EXPECT_NEAR(window->getTimer()->getTimeInSeconds() / 10.0f, floatsOf(*uniform(*material, "auvTranslation"), 1)[0],
                1e-5f);
}

TEST_F(MaterialUpdatersTest, DefinitionsInstallTheirUpdatersOnTheirOwnCopies) {
    MaterialCGOPtr flipbook = scope->defineKind("cgo/material/flipbook", "flipbookPeriod = 1.6, loop = false");
    MaterialCGOPtr animated = scope->defineKind("cgo/material/animatedUV", "periodU = 2");
    Handle<eng::Material> flipping = flipbook->createMaterial();
    Handle<eng::Material> scrolling = animated->createMaterial();
    // Slot 0 holds the client updater that the material type brings along, and slot 1 the one the
    // definition adds from its parameters. The casts below depend on that order.
    ASSERT_EQ(2u, flipping->updaters.size());
    ASSERT_EQ(2u, scrolling->updaters.size());
    EXPECT_TRUE(dynamic_cast<GameClient::FlipbookMaterialUpdater*>(flipping->updaters[1].get()));
    EXPECT_TRUE(dynamic_cast<GameClient::AnimatedUVMaterialUpdater*>(scrolling->updaters[1].get()));
    flipping->updateUpdaters(*mesh, 1.6f);
    expectNear({0.75f, 0.0f}, floatsOf(*uniform(*flipping, "flipbookUV"), 2));
    scrolling->updateUpdaters(*mesh, 3.0f);
    expectNear({0.5f, 0.0f}, floatsOf(*uniform(*scrolling, "auvTranslation"), 2));
    // The shared types are not touched.
    EXPECT_EQ(1u, GameClient::MaterialTypes::flipbook()->updaterFactories.size());
    // A definition adds its factory to a copy of the type. Were it added to the shared type,
    // materials of other definitions would get this one's updater too, and the count would grow
    // with each definition loaded.
    EXPECT_EQ(1u, GameClient::MaterialTypes::animatedUV()->updaterFactories.size());
}

// A definition that makes the same material every time gives each mesh a copy of one prepared
// material: each copy's updaters work on that copy alone (a flipbook's steps too), and a change
// to one mesh's material reaches no other mesh's, nor the next one's.
TEST_F(MaterialUpdatersTest, EachMeshOfADefinitionGetsAMaterialWithUpdatersOfItsOwn) {
    // The fog start serves as a trace of the updater: a material it has run on holds the Float 20,
    // one it has not reached still holds the Int template.
    scene->fogController = new GameClient::FogController(level.level.get());
    scene->fogController->start = 20.0f;
    struct Case {
        const char* script;
        const char* parameters;
    } cases[] = {{"cgo/material/opaque", ""}, {"cgo/material/flipbook", "flipbookPeriod = 1.6, loop = false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MaterialCGOPtr definition = scope->defineKind(c.script, c.parameters);
        Handle<eng::Mesh> first(new eng::Mesh("first")), second(new eng::Mesh("second")), third(new eng::Mesh("third"));
        definition->applyToMesh(first);
        definition->applyToMesh(second);
        eng::Material& a = *first->getMaterial();
        eng::Material& b = *second->getMaterial();
        ASSERT_NE(&a, &b);
        ASSERT_EQ(a.updaters.size(), b.updaters.size());
        EXPECT_EQ(a.defines.bytes, b.defines.bytes);
        // An updater keeps state such as elapsed time and refers to one material, so two materials
        // sharing an updater object would step each other's animation.
        for (size_t i = 0; i < a.updaters.size(); ++i) EXPECT_NE(a.updaters[i].get(), b.updaters[i].get());
        const auto* client = dynamic_cast<const GameClient::ClientMaterialUpdater*>(b.updaters[0].get());
        ASSERT_TRUE(client);
        // The copied updater must be bound to the copy. If it still referred to the prepared
        // material, or to the first mesh's, its writes would land there and this mesh would stand
        // still.
        EXPECT_EQ(&b, &client->material);
        EXPECT_EQ(uniform(b, "opacity"), &b.uniforms[static_cast<size_t>(client->opacityIndex)]);

        const bool flipbook = uniform(a, "flipbookUV") != nullptr;
        // The cell as it stands (a uniform not yet written has no value: zeros).
        const auto cellOf = [](eng::MaterialUniform& u) {
            float values[16] = {};
            u.getFloats(values);
            return std::vector<float>(values, values + 2);
        };
        // Taken before the first material is updated, so that the later comparison shows whether
        // that update leaked into the second.
        const std::vector<float> secondCell = flipbook ? cellOf(*uniform(b, "flipbookUV")) : std::vector<float>();
        a.currentTechnique->renderSettings->diffuse = eng::ColorRGBA(0.125f, 0.25f, 0.5f, 1.0f);
        a.updateUpdaters(*first, 1.6f);
        EXPECT_FLOAT_EQ(20.0f, uniform(a, "fogStart")->getFloat()) << "the updater of the first wrote its own";
        EXPECT_EQ(eng::UniformType::Int, uniform(b, "fogStart")->type) << "and not the second's";
        if (flipbook) {
            expectNear({0.75f, 0.0f}, floatsOf(*uniform(a, "flipbookUV"), 2));
            expectNear(secondCell, cellOf(*uniform(b, "flipbookUV")));
        }
        // The third mesh gets its material after the first one's was changed and updated, so a
        // change that had reached the prepared material would show up here.
        definition->applyToMesh(third);
        eng::Material& next = *third->getMaterial();
        EXPECT_EQ(b.currentTechnique->renderSettings->diffuse.r, next.currentTechnique->renderSettings->diffuse.r);
        EXPECT_NE(0.125f, next.currentTechnique->renderSettings->diffuse.r);
        EXPECT_EQ(eng::UniformType::Int, uniform(next, "fogStart")->type);
    }
}

// The copies of the prepared material read its values until their updaters write: the first
// frame of one mesh gives that mesh's material values of its own and leaves its sibling and the
// next mesh's copy on the prepared values.
TEST_F(MaterialUpdatersTest, ACopysFirstWriteReachesNeitherItsSiblingsNorThePreparedMaterial) {
    scene->fogController = new GameClient::FogController(level.level.get());
    scene->fogController->start = 20.0f;
    MaterialCGOPtr definition = scope->defineKind("cgo/material/opaque", "");
    Handle<eng::Mesh> first(new eng::Mesh("first")), second(new eng::Mesh("second")), third(new eng::Mesh("third"));
    definition->applyToMesh(first);
    definition->applyToMesh(second);
    const eng::Material& a = *first->getMaterial();
    const eng::Material& b = *second->getMaterial();
    // Finds the uniform by its index in the material type and reads it through a const material,
    // so the checks use const access alone on storage that may be shared.
    const auto fogStartOf = [](const eng::Material& m) -> const eng::MaterialUniform& {
        return m.uniforms[static_cast<size_t>(m.getType()->indexOfUniform(
            Handle<eng::MaterialUniformName>(new eng::MaterialUniformName("fogStart"))))];
    };
    EXPECT_TRUE(a.uniforms.isShared());
    EXPECT_EQ(a.uniforms.data(), b.uniforms.data()) << "made without copying the values";

    // The first frame writes uniforms, and that write moves this material to storage of its own.
    // The sibling keeps the shared block, which is why it still shows the Int template.
    first->getMaterial()->updateUpdaters(*first, 0.5f);
    EXPECT_FALSE(a.uniforms.isShared());
    EXPECT_FLOAT_EQ(20.0f, fogStartOf(a).getFloat());
    EXPECT_EQ(eng::UniformType::Int, fogStartOf(b).type) << "the sibling";
    definition->applyToMesh(third);
    const eng::Material& next = *third->getMaterial();
    EXPECT_EQ(b.uniforms.data(), next.uniforms.data()) << "both still on the prepared values";
    EXPECT_EQ(eng::UniformType::Int, fogStartOf(next).type) << "the prepared material";

    // Now the second material leaves the prepared values as well. It ends with a block different
    // from the first one's although both hold 20, and the third still reads the template.
    second->getMaterial()->updateUpdaters(*second, 0.5f);
    EXPECT_FLOAT_EQ(20.0f, fogStartOf(b).getFloat());
    EXPECT_NE(a.uniforms.data(), b.uniforms.data());
    EXPECT_EQ(eng::UniformType::Int, fogStartOf(next).type);
}

} // namespace materialupdaterstest
