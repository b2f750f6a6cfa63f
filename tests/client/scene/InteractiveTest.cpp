// What the player can use: a scene object's answers to the player control and the HUD, its use
// reaching the level facade, the scene-graph dump; and the colour picker's colours.
#include "cgo/MaterialTypes.h"
#include "cgo/SceneObjectCGO.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/Interactive.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/SceneObjectNode.h"

#include "support/GLContext.h"
#include "support/scene/SceneKit.h"

#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Node>
#include <eng/Quad>
#include <eng/Renderer>
#include <eng/ShaderManager>
#include <eng/Technique>

#include <fstream>

#include <gtest/gtest.h>

#include <sstream>

namespace interactivetest {

using namespace GameClient;
using eng::Handle;

// The level requests of the player's uses.
class InteractFacade : public testsupport::RecordingLevelFacade {
public:
    // Keeps the entity ids in the order of use; a repeated use appears twice.
    void interact(const std::string& entityId) override { used.push_back(entityId); }
    std::vector<std::string> used;
};

// A door whose uses end in a recording facade. The definition is kept as a member because the door
// reads it live: a test may change it after the door was built.
class SceneObjectInteractionTest : public ::testing::Test {
protected:
    SceneObjectInteractionTest() : definition(new SceneObjectCGO), facade(new InteractFacade) {
        // The scene is where a use finds its facade, so replacing it here redirects the door's
        // requests into the list that the tests read.
        kit.scene->levelFacade = facade;
        door = new SceneObjectNode(kit.scene, new eng::Node("door.01"), "Door", "door", definition);
    }
    // The destructor's body runs before any member goes, so the door is destroyed while its scene,
    // inside the kit, still exists.
    ~SceneObjectInteractionTest() override { door->destroy(); }

    testsupport::SceneKit kit;
    Handle<SceneObjectCGO> definition;
    Handle<InteractFacade> facade;
    Handle<SceneObjectNode> door;
};

// The icon and the prompt are worked out from the lock at the moment they are asked for: the same
// door gives 1 and a prompt when open, and 2 and an empty prompt when locked.
TEST_F(SceneObjectInteractionTest, ALockedObjectShowsTheLockAndNoPrompt) {
    const struct {
        bool locked;
        int32_t iconKind;
        const char* prompt;
    } cases[] = {{false, 1, "Press 'E'"}, {true, 2, ""}};
    for (const auto& c : cases) {
        door->locked = c.locked;
        EXPECT_EQ(c.iconKind, door->getIconKind()) << c.locked;
        EXPECT_EQ(c.prompt, door->getPrompt()) << c.locked;
    }
    EXPECT_EQ(3.0f, door->getInteractRange());
    EXPECT_EQ(1, door->getMarkerMode());
    // Changing the shared definition moves the marker mode from 1 to 2 on a door that already
    // exists, so the door holds no copy of this setting.
    definition->highlightEdgeIcons = true;
    EXPECT_EQ(2, door->getMarkerMode());
    EXPECT_TRUE(door->completesOnPress());
    EXPECT_EQ(door.get(), door->getNode().get());
    EXPECT_EQ(5, door->getEntityKind());
}

// canInteract(true) takes the timeout after a use into account, canInteract(false) leaves it out;
// both need interactionEnabled. With the default of 0.5 s the door is still resting after 0.3 s
// and ready again after 0.6 s.
TEST_F(SceneObjectInteractionTest, AUseReachesTheLevelAndWaitsOutItsTimeout) {
    EXPECT_FALSE(door->canInteract(false));
    door->interactionEnabled = true;
    ASSERT_TRUE(door->canInteract(true));
    // The use goes through the interface, as it does for a caller that knows nothing of scene
    // objects.
    Interactive& usable = *door;
    usable.interact();
    EXPECT_EQ(std::vector<std::string>{"door.01"}, facade->used);
    EXPECT_FALSE(door->canInteract(true)) << "not again within the timeout";
    EXPECT_TRUE(door->canInteract(false)) << "the icon stays";
    door->updateTime(0.3f);
    EXPECT_FALSE(door->canInteract(true));
    door->updateTime(0.3f);
    EXPECT_TRUE(door->canInteract(true)) << "0.5 s by default";

    // The facade is looked up at the time of use and not remembered by the door, so taking it from
    // the scene makes the very next use throw.
    kit.scene->levelFacade = nullptr;
    EXPECT_THROW(usable.interact(), eng::NullHandleException) << "no facade to reach";
}

// The count has its own singular form, "[1 child]", and a node without children shows no count at
// all. Each level of depth adds two spaces.
TEST(SceneGraphDump, ANodeCountsItsChildrenAndIndentsThem) {
    const Handle<eng::Node> root(new eng::Node("root"));
    const Handle<eng::Node> arm(new eng::Node("arm"));
    root->attachChild(arm);
    arm->attachChild(new eng::Node("hand"));
    arm->attachChild(new eng::Node("thumb"));
    std::ostringstream dump;
    dumpNode(*root, 0, dump);
    const std::string text = dump.str();
    EXPECT_NE(std::string::npos, text.find("name: `root' [1 child]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n  ")) << "the child two spaces in";
    EXPECT_NE(std::string::npos, text.find("name: `arm' [2 children]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n    ")) << "grandchildren four spaces in";
    EXPECT_NE(std::string::npos, text.find("name: `thumb'\n")) << text;
}

// Needs a GL context, so the kit and the picker are created in SetUp after the context and
// released before it.
class ColorPickerTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        // A skip in the base's SetUp returns from that function alone. Without this check the kit
        // would be built without a context. TearDown still runs after a skip and then finds both
        // handles empty.
        if (IsSkipped()) return;
        kit.reset(new testsupport::SceneKit);
        kit->level->mainCamera = kit->camera;
        picker = new ColorPicker(kit->level.get());
    }
    void TearDown() override {
        // The reverse of SetUp: the picker was built on the kit's level and goes first, then the
        // kit, then the context.
        picker = nullptr;
        kit.reset();
        testsupport::GLContextTest::TearDown();
    }
    // The monster is not added to the scene's map; a test registers it with the picker itself.
    Handle<MonsterNode> monster(const std::string& id) {
        return new MonsterNode(kit->scene, new eng::Node(id), id, id);
    }

    std::unique_ptr<testsupport::SceneKit> kit;
    Handle<ColorPicker> picker;
};

// A colour is a running count times 256 plus 255. Counts 1, 2 and 3 give 511, 767 and 1023.
// Removing the second monster frees 767, but the count goes on to 4 and the next colour is 1279.
TEST_F(ColorPickerTest, ColoursCountUpFromTheFirstAndRemovingThePickedEntityClearsIt) {
    std::vector<Handle<MonsterNode> > monsters;
    for (const char* id : {"monster.a", "monster.b", "monster.c"}) {
        monsters.push_back(monster(id));
        monsters.back()->auxiliaryValue = static_cast<int32_t>(picker->addEntity(monsters.back()));
    }
    EXPECT_EQ(511, monsters[0]->getAuxiliaryValue());
    EXPECT_EQ(767, monsters[1]->getAuxiliaryValue());
    EXPECT_EQ(1023, monsters[2]->getAuxiliaryValue());
    EXPECT_FALSE(picker->getPickedEntity()) << "nothing read yet";

    picker->removeEntity(monsters[1]);
    EXPECT_EQ(2u, picker->getEntries().size());
    const Handle<MonsterNode> d = monster("monster.d");
    EXPECT_EQ(1279u, picker->addEntity(d)) << "colours are never reused";
}

TEST_F(ColorPickerTest, TheBackgroundsWhiteIsNeverHandedOut) {
    // Unsigned arithmetic: the count goes back to the first before it reaches white, passing over
    // the colours still registered.
    const Handle<MonsterNode> a = monster("monster.a");
    EXPECT_EQ(511u, picker->addEntity(a));
    // One count below 0xFFFFFF, whose colour would be 0xFFFFFFFF, the white of the background.
    // This count still gives 0xFFFFFEFF; the next one starts again at 1, finds 511 taken by the
    // monster and moves on to 767.
    picker->nextColour = 0xFFFFFEu;
    EXPECT_EQ(0xFFFFFEFFu, picker->assignColour(a)) << "the last colour below white";
    EXPECT_EQ(767u, picker->assignColour(a)) << "then the first free one again";
}

// Reads a whole shader file from the directory set by the build. A file that cannot be opened
// gives an empty string, not an error.
std::string shaderText(const std::string& name) {
    std::ifstream in(std::string(THQ_SHADER_DIR) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A material whose colour-pick technique is the project's own.
eng::Handle<eng::Material> pickableMaterial() {
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    type->addUniform(MaterialNames::pickColor());
    // Both techniques are built from the same pair of shader texts; they differ in name alone.
    for (const char* name : {"default", "colorpick"}) {
        eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType(name));
        technique->vertexSource =
            eng::ShaderManager::sourceFromString(shaderText("entity.colorpick.vert").c_str(), eng::ShaderType::Vertex);
        technique->fragmentSource =
            eng::ShaderManager::sourceFromString(shaderText("entity.colorpick.frag").c_str(), eng::ShaderType::Fragment);
        type->techniques.push_back(technique);
    }
    type->updateDefines();
    eng::Handle<eng::Material> material(new eng::Material(type));
    material->setTechnique("default");
    return material;
}

// Runs real picks: the monster's mesh is drawn in its registered colour, and the colour found
// under the cursor is turned back into the entity.
TEST_F(ColorPickerTest, ThePickReadsTheEntityUnderTheCursorAndNothingOverEmptyGround) {
    eng::Renderer renderer;
    kit->level->renderer = &renderer;
    // A monster whose 2x2 quad stands at the origin, where the kit's camera looks.
    const Handle<eng::Node> model(new eng::Node("monster.target"));
    const Handle<eng::Mesh> body(new eng::Quad("body", 2.0f, 2.0f, eng::QuadOrientation::XY, false));
    body->setMaterial(pickableMaterial(), true);
    model->attachChild(body);
    const Handle<MonsterNode> target(new MonsterNode(kit->scene, model, "Target", "target"));
    // The model has to have its world placement before it is drawn, and no scene update runs in
    // this test to compute it.
    model->updateGeometricState(0.0f, true);
    // These three values together make the monster pickable. Further down, clearing vulnerable
    // alone is enough to take it out of the pick.
    target->alignment = 1;
    target->vulnerable = true;
    target->vulnerabilityState = 1;
    target->auxiliaryValue = static_cast<int32_t>(picker->addEntity(target));
    ASSERT_EQ(1u, picker->getEntries().at(target).size()) << "its pickable mesh carries the colour";
    kit->camera->update();

    // The first cursor lies on the quad, the second far out on empty ground. The first is then
    // repeated to show that a miss clears the result and does not stop the next pick from finding
    // the monster again.
    const struct {
        glm::vec2 cursor;
        bool hit;
    } cases[] = {{glm::vec2(640.0f, 512.0f), true}, {glm::vec2(20.0f, 20.0f), false}, {glm::vec2(640.0f, 512.0f), true}};
    for (const auto& c : cases) {
        kit->level->cursorPosition = c.cursor;
        picker->pick();
        EXPECT_EQ(c.hit ? target.get() : nullptr, picker->getPickedEntity().get()) << c.cursor.x;
        if (!c.hit) {
            EXPECT_EQ(ColorPicker::BACKGROUND, picker->getPickedColour());
        }
    }

    // A monster that cannot be picked now is not drawn; the timer holds the next pick back.
    target->vulnerable = false;
    picker->pick();
    EXPECT_FALSE(picker->getPickedEntity());
    target->vulnerable = true;
    // With time left on the timer pick() returns early and the empty result of the previous pick
    // stays, although the monster could be picked again.
    picker->timer = 0.05f;
    picker->pick();
    EXPECT_FALSE(picker->getPickedEntity()) << "no pick while the timer runs";
    picker->removeEntity(target);
    // The renderer is a local of this test and dies with it, while the kit lives on until
    // TearDown. The level must not keep the pointer.
    kit->level->renderer = nullptr;
}

} // namespace interactivetest
