// The FX definition bases: what they read, how build picks the attachment, guards the closing
// scene and converts failures, how an FX node is made and named and for whom it is built, the
// sample FX node definitions, and an FX node drawn with an FX material.
#include "cgo/FXCGO.h"
#include "cgo/FXNodeCGO.h"
#include "cgo/FXNodeController.h"
#include "cgo/SpatialFXCGO.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SimpleTargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLocation.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"

#include "client/cgo/MaterialFixtures.h"
#include "client/fx/FXFixtures.h"
#include "eng/render/RenderFixtures.h"
#include "support/PngSupport.h"

#include <eng/Exception>
#include <eng/Material>
#include <eng/Node>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/Renderer>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxdefinitiontest {

using namespace GameClient;
using eng::Handle;

// A definition made from its text through the type registry, as the definition cache makes it.
template <class T = FXCGO>
Handle<T> define(const std::string& text, ResourceLoaderBucket* bucket = nullptr, const std::string& name = "fx.test") {
    // The cast is needed because the buffer takes unsigned bytes. The range ends at size(), so the
    // string's terminating zero never reaches the parser.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    LuaStatePtr state = LuaParser(nullptr, name, buffer).createState();
    // The same name is passed for the definition's id, so the default "fx.test" is what turns up
    // in the failure messages checked further down.
    return AbstractCGOFactoryRegistry::instance().create<T>(name, *state, bucket, name);
}

// Callers pass only the inside of the parameters table, as keys separated by commas without outer
// braces. An empty string leaves an empty table, so every field then shows its default.
Handle<FXNodeCGO> node(const std::string& parameters, ResourceLoaderBucket* bucket = nullptr) {
    return define<FXNodeCGO>("{ script = \"cgo/fx/node\", parameters = { " + parameters + " } }", bucket);
}

// Records what build hands to the kind, and throws what it is told to.
class ProbeFXCGO : public FXCGO {
public:
    // Failure, Standard and Other stand for the exceptions that build must tell apart: its own
    // BuilderFailure, one derived from std::exception, and a thrown int that only a catch-all can
    // take.
    enum Throw { Nothing, Failure, Standard, Other };
    // Counts calls of buildImpl, not of build. A value of 0 after a build therefore proves that
    // build returned before it reached the kind.
    int builds = 0;
    // The attachment of the latest buildImpl call, after build has chosen between the caller's and
    // the definition's own.
    AttachmentType attachmentSeen;
    Throw toThrow = Nothing;

protected:
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType& attachment, const Handle<FXContext>&) override {
        // Count and attachment are recorded before the switch, so they are set even when this call
        // goes on to throw.
        ++builds;
        attachmentSeen = attachment;
        switch (toThrow) {
        case Failure: throw BuilderFailure(__FILE__, __LINE__, "no model");
        case Standard: throw std::runtime_error("boom");
        case Other: throw 7;
        case Nothing: break;
        }
        // The controller takes its name and withdraw type from this definition, so it behaves as
        // one a real kind would hand back.
        return fxtest::makeController(levelScene, name, withdrawType);
    }
};
// Registering happens during static initialisation, before a test runs. The path has to start with
// "test/", because the check of the registered type paths leaves out that prefix and would count
// any other path as a definition class.
CGOFactory<ProbeFXCGO> probeFactory("test/fx/probe");

// The default depends on the kind: without a withdrawType the probe gets Self, while the FX node
// gets External. Self and Time end by themselves. Keyframe and External do not, as they wait for
// something outside the FX.
TEST(FXDefinitions, WithdrawTypesDecideWhetherTheFXEndsByItself) {
    struct Case {
        const char* script;
        const char* withdrawType;
        WithdrawType::Kind kind;
        bool autoWithdrawn;
    } cases[] = {
        {"test/fx/probe", "", WithdrawType::Self, true},
        {"cgo/fx/node", "", WithdrawType::External, false},
        {"cgo/fx/node", "withdrawType = { time = { time = 2 } }", WithdrawType::Time, true},
        {"cgo/fx/node", "withdrawType = { keyframe = { keyframe = \"end\" } }", WithdrawType::Keyframe, false},
        {"test/fx/probe", "withdrawType = { external = { } }", WithdrawType::External, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.withdrawType);
        // The third row, for example, becomes { script = "cgo/fx/node", parameters = {
        // withdrawType = { time = { time = 2 } } } }. The outer "time" chooses the kind and the
        // inner one is its value.
        FXCGOPtr definition = define(std::string("{ script = \"") + c.script + "\", parameters = { " + c.withdrawType + " } }");
        ASSERT_TRUE(definition);
        EXPECT_EQ(c.kind, definition->withdrawType->kind);
        EXPECT_EQ(c.autoWithdrawn, definition->isAutoWithdrawn());
    }
    // The table above compares only the kind, so the value inside it is read back here once.
    FXCGOPtr timed = define("{ script = \"cgo/fx/node\", parameters = { withdrawType = { time = { time = 2 } } } }");
    EXPECT_FLOAT_EQ(2.0f, timed->withdrawType->time);
}

TEST(FXDefinitions, ANodeReadsItsFieldsAndTakesTheDefaultFXMaterial) {
    Handle<FXNodeCGO> bare = node("");
    ASSERT_TRUE(bare);
    // -1 stands for a definition without a depthStyle. It cannot be mistaken for a style, since
    // the styles checked below give 0, 3 and 5.
    EXPECT_EQ(-1, bare->depthCode);
    EXPECT_EQ(0, bare->sortHint);
    EXPECT_FALSE(bare->mainCharacter);
    EXPECT_TRUE(bare->children.empty());
    EXPECT_FLOAT_EQ(0.0f, bare->fadeInTime);
    EXPECT_EQ(AttachmentType::NONE, bare->attachmentTypeOverride);
    ASSERT_TRUE(bare->material) << "the default FX material";
    EXPECT_EQ(3, bare->material->renderBucket) << "FX materials draw in the transparent bucket";
    EXPECT_TRUE(bare->material->name.empty());

    // Every value here differs from the default checked above, so a key that was not read would
    // show. The children are a Lua list, but the definition files them by their name key, and a
    // name may occur twice.
    Handle<FXNodeCGO> full = node(
        "fadeInTime = 0.25, fadeOutTime = 0.5, sortHint = 4, mainCharacter = true, depthStyle = \"Ortho\","
        "attachmentTypeOverride = { kind = \"World\" },"
        "children = { [1] = { cgo = { script = \"test/fx/probe\", parameters = { } }, name = \"start\" },"
        "             [2] = { cgo = { script = \"test/fx/probe\", parameters = { } }, name = \"hit\" },"
        "             [3] = { cgo = { script = \"cgo/fx/node\", parameters = { } }, name = \"start\" } }");
    ASSERT_TRUE(full);
    EXPECT_FLOAT_EQ(0.25f, full->fadeInTime);
    EXPECT_FLOAT_EQ(0.5f, full->fadeOutTime);
    EXPECT_EQ(4, full->sortHint);
    EXPECT_TRUE(full->mainCharacter);
    EXPECT_EQ(AttachmentType::WORLD, full->attachmentTypeOverride);
    ASSERT_EQ(3u, full->children.size());
    // The children with equal names are both kept; a plain map would have dropped one of them.
    EXPECT_EQ(2u, full->children.count("start"));
    EXPECT_TRUE(eng::dynamicHandleCast<ProbeFXCGO>(full->children.find("hit")->second));
    // upper_bound gives the place just after the last "start", so one step back is the last of the
    // two. That is entry 3, the FX node, while entry 1 is a probe; the cast would fail if the
    // order were turned round.
    EXPECT_TRUE(eng::dynamicHandleCast<FXNodeCGO>(std::prev(full->children.upper_bound("start"))->second))
        << "equal names keep their order";

    struct Depth {
        const char* style;
        int code;
    } depths[] = {{"Background", 0}, {"Transparent", 3}, {"None", 3}, {"Ortho", 5}};
    // "Transparent" and "None" share code 3, so the code alone does not tell which of the two was
    // written.
    for (const Depth& d : depths) EXPECT_EQ(d.code, node(std::string("depthStyle = \"") + d.style + "\"")->depthCode) << d.style;
    // Style names are case-sensitive. An unknown one fails the whole definition instead of falling
    // back to -1.
    EXPECT_THROW(node("depthStyle = \"ortho\""), eng::IllegalArgumentException);
}

// The sample definitions of the run tree: one timed parent, FX nodes inheriting from it.
TEST(FXDefinitions, TheSampleFXNodesInheritOneTimedParent) {
    // The folder must be registered before the first ResourceLocation::CGO.open below, which finds
    // the sample texts through it.
    eng::Handle<eng::ResourceLocator> folder(new eng::DirectoryResourceLocator(THQ_CGO_CONTENT_DIR));
    eng::ResourceLocatorTool::addLocator(ResourceLocation::CGO.kind, folder);
    // The samples are created through a ScriptingManager and not through define above, which
    // parses a single text on its own.
    Handle<ScriptingManager> scripting(new ScriptingManager());
    struct Sample {
        const char* id;
        float time;
        AttachmentType::Kind attachment;
        int depthCode;
    } samples[] = {
        {"fx.resistedMessage.01", 1.5f, AttachmentType::World, 5},
        {"fx.blockMessage.01", 1.0f, AttachmentType::World, 5},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.id);
        Handle<FXNodeCGO> definition =
            scripting->createCGO<FXNodeCGO>(nullptr, s.id, ResourceLocation::CGO.open(s.id));
        ASSERT_TRUE(definition);
        EXPECT_EQ(WithdrawType::Time, definition->withdrawType->kind);
        // The time differs between the samples (1.5 and 1.0), while fadeOutTime is 0.25 in both.
        // Together they show that a child can have its own withdraw time and still keep what it
        // inherits.
        EXPECT_FLOAT_EQ(s.time, definition->withdrawType->time);
        EXPECT_TRUE(definition->isAutoWithdrawn());
        EXPECT_FLOAT_EQ(0.25f, definition->fadeOutTime) << "from the parent";
        // Only the kind is compared, because the table holds an AttachmentType::Kind and not a
        // whole attachment.
        EXPECT_EQ(s.attachment, definition->attachmentTypeOverride.kind);
        EXPECT_EQ(s.depthCode, definition->depthCode);
        EXPECT_TRUE(definition->material);
    }
    // The locators are registered in a static tool shared by the whole program, so the folder is
    // taken out again; later tests would otherwise search it too.
    eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, folder);
}

// The level scene comes from LevelFixture. GoogleTest makes a new fixture object for each test, so
// what one test does to its fixture is not carried over to the next.
class FXBuildTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    // The name matters beyond telling nodes apart: the name of an FX node is put together from
    // that of its parent.
    Handle<SceneSpatial> sceneNode(const std::string& name) {
        return Handle<SceneSpatial>(new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Node(name))));
    }
    Handle<CharacterNode> character(const std::string& name) {
        return Handle<CharacterNode>(new CharacterNode(scene, Handle<eng::Spatial>(new eng::Node(name)), name, name));
    }
    // Returns the probe's own type and not FXCGO, so that tests can set toThrow and read back
    // builds and attachmentSeen.
    Handle<ProbeFXCGO> probe(const std::string& parameters = "") {
        return define<ProbeFXCGO>("{ script = \"test/fx/probe\", parameters = { " + parameters + " } }");
    }
};

TEST_F(FXBuildTest, TheOverrideAttachmentWinsOverTheCallersUnlessItIsNone) {
    Handle<SceneSpatial> parent = sceneNode("p");
    // A local attachment differs from both NONE and WORLD, so each of the three outcomes below can
    // be told from the others.
    const AttachmentType given = AttachmentType::localNode(eng::EngTransform(), "Hand");

    Handle<ProbeFXCGO> plain = probe();
    FXControllerPtr fx = plain->build(scene, parent, given, FXCGO::emptyContext());
    ASSERT_TRUE(fx);
    EXPECT_FALSE(fx->isDeployed()) << "build does not deploy";
    EXPECT_EQ(given, plain->attachmentSeen);
    // Without an attachment argument build hands NONE to the kind. The probe still held the value
    // of the call before, so this also shows that it was recorded anew.
    plain->build(scene, parent);
    EXPECT_EQ(AttachmentType::NONE, plain->attachmentSeen);

    Handle<ProbeFXCGO> world = probe("attachmentTypeOverride = { kind = \"World\" }");
    // The caller passes the same attachment as before, yet the kind sees only the override. It is
    // chosen in build, before buildImpl, so a kind need not look at the override itself.
    world->build(scene, parent, given, FXCGO::emptyContext());
    EXPECT_EQ(AttachmentType::WORLD, world->attachmentSeen);
}

TEST_F(FXBuildTest, AClosingSceneBuildsNothing) {
    Handle<ProbeFXCGO> definition = probe();
    Handle<SceneSpatial> parent = sceneNode("p");
    // The parent is made first, while the scene is still alive; after this call only build is left
    // to run.
    scene->destroy();
    // A closing scene is not an error: the caller gets a null handle and no exception, and must
    // check for it.
    EXPECT_FALSE(definition->build(scene, parent));
    EXPECT_EQ(0, definition->builds);
}

TEST_F(FXBuildTest, FailuresOfAKindBecomeBuilderFailuresNamingTheDefinition) {
    struct Case {
        ProbeFXCGO::Throw toThrow;
        // A part of the expected message, looked up with find, since build puts the definition's
        // id in front of the exceptions it converts.
        const char* message;
    } cases[] = {
        {ProbeFXCGO::Failure, "no model"},
        {ProbeFXCGO::Standard, "failed to build: boom"},
        {ProbeFXCGO::Other, "failed to build: unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Handle<ProbeFXCGO> definition = probe();
        definition->toThrow = c.toThrow;
        try {
            definition->build(scene, sceneNode("p"));
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run when
            // build does not throw.
            ADD_FAILURE() << "no failure";
        } catch (const BuilderFailure& failure) {
            EXPECT_NE(std::string::npos, failure.message().find(c.message)) << failure.message();
            // For a thrown runtime_error("boom") the text contains "[id = fx.test]: failed to
            // build: boom". The kind's own BuilderFailure gets no such prefix, which is why that
            // case compares the whole message.
            if (c.toThrow != ProbeFXCGO::Failure) {
                EXPECT_NE(std::string::npos, failure.message().find("[id = fx.test]: failed to build")) << failure.message();
            } else {
                EXPECT_EQ("no model", failure.message()) << "passes unchanged";
            }
        }
    }
}

TEST_F(FXBuildTest, ANodeIsNamedUnderItsParentAndCarriesTheChildrenOnItsKeyframes) {
    Handle<FXNodeCGO> definition =
        node("children = { [1] = { cgo = { script = \"test/fx/probe\", parameters = { } }, name = \"show\" } }");
    // The name is changed after the definition has been read, and the new one is used: names are
    // taken when build runs, not when the text is parsed.
    definition->name = "x";
    FXControllerPtr built = definition->build(scene, sceneNode("p"));
    Handle<FXNodeController> controller = eng::dynamicHandleCast<FXNodeController>(built);
    ASSERT_TRUE(controller);
    EXPECT_EQ("x", controller->getName());
    EXPECT_EQ(definition, controller->getCGO());
    ASSERT_TRUE(controller->getNode());
    // The parent's name, then "/FXNode ", then the definition's name: "p" and "x" give "p/FXNode
    // x".
    EXPECT_EQ("p/FXNode x", controller->getNode()->getSpatial()->getName());
    // The child definitions end up in the keyframe FX manager of the newly made node, filed under
    // the keyframe name they had in the children list.
    const KeyframeFXTable& filed = controller->getNode()->getKeyframeFXManager()->getKeyframeFX();
    ASSERT_EQ(1u, filed.count("show"));

    // A null parent throws, unlike a closing scene, which returns a null handle. Callers have to
    // deal with both outcomes.
    EXPECT_THROW(definition->build(scene, Handle<SceneSpatial>()), BuilderFailure) << "no parent node";
}

// The flag is checked against both characters of a target context. When the player is neither of
// them, build returns a null handle instead of throwing.
TEST_F(FXBuildTest, AMainCharacterFXIsBuiltOnlyWhenThePlayersCharacterTakesPart) {
    Handle<FXNodeCGO> definition = node("mainCharacter = true");
    Handle<SceneSpatial> parent = sceneNode("p");
    Handle<CharacterNode> first = character("first");
    Handle<CharacterNode> second = character("second");
    Handle<MainCharacterNode> player(new MainCharacterNode(scene, Handle<eng::Spatial>(new eng::Node("me")), "me", "me"));

    EXPECT_FALSE(definition->build(scene, parent, FXContextPtr(new SimpleTargetFXContext(first, second))))
        << "two other characters";
    // A context that names no characters counts as one without the player.
    EXPECT_FALSE(definition->build(scene, parent, FXCGO::emptyContext())) << "no target context";
    EXPECT_TRUE(definition->build(scene, parent, FXContextPtr(new SimpleTargetFXContext(player, first))));
    // The player may stand in either place of the context; the row above has him first, this one
    // second.
    EXPECT_TRUE(definition->build(scene, parent, FXContextPtr(new SimpleTargetFXContext(first, player))));
    // The same two characters as in the first check, but without the flag. This proves that
    // mainCharacter held that FX back and not the context.
    EXPECT_TRUE(node("")->build(scene, parent, FXContextPtr(new SimpleTargetFXContext(first, second))));
}

// The size is tested first, so a pixel without four components gives false instead of being
// indexed. Alpha is not compared. The tolerance allows for rounding in the colour buffer: for an
// expected 255, 247 passes and 246 does not.
bool near(const std::vector<int>& pixel, int r, int g, int b, int tolerance = 8) {
    return pixel.size() == 4 && std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

// A quad FX whose kind sets its prototype, drawn through the FX node's preparation.
class QuadFXCGO : public FXNodeCGO {
public:
    // Setting the prototype is all a kind has to do to be drawn; initializeSpatial makes the node
    // of each build from it.
    QuadFXCGO() { prototype = new eng::Quad("quad", 1.0f, 1.0f, eng::QuadOrientation::XY, false); }
};
CGOFactory<QuadFXCGO> quadFactory("test/fx/quad");

class FXNodeGLTest : public rendertest::OffscreenGLTest {
protected:
    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or fatal failure in the base only leaves the base's SetUp, not this one. Without
        // this return the lines below would run without the GL setup they need.
        if (IsSkipped() || HasFatalFailure()) return;
        // The level comes first because the material scope is given its window.
        level.reset(new materialtest::LevelWindow);
        materials.reset(new materialtest::MaterialScope(level->window.get()));
        // Blue, so that a pixel nothing was drawn on cannot be taken for the red of the quad.
        eng::gl().clearColor(0, 0, 1, 1);
        scope->camera->apply(renderer);
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the materials hold on to the level's window, and
        // both must go before the base takes down its GL setup.
        materials.reset();
        level.reset();
        rendertest::OffscreenGLTest::TearDown();
    }

    std::vector<int> draw(eng::Mesh& mesh) {
        // The world transform must be brought up to date after the move, before render uses it.
        mesh.setTranslation(glm::vec3(0.0f, 0.0f, 1.5f));
        mesh.updateGeometricState(0.0f, true);
        // Depth is cleared along with colour, so that nothing drawn earlier can hide the quad.
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mesh.render(renderer);
        return target->pixel(16, 16);
    }

    eng::Renderer renderer;
    // Declared before materials, so that it is destroyed after them even if TearDown does not run.
    std::unique_ptr<materialtest::LevelWindow> level;
    std::unique_ptr<materialtest::MaterialScope> materials;
};

TEST_F(FXNodeGLTest, AQuadFXDrawsWithItsFXMaterialInItsDepthStyle) {
    // A white picture, tinted by the material's colour.
    const std::vector<unsigned char> png = testsupport::rgbaPng({"....", "....", "....", "...."});
    // The picture must be in the folder before the material asks for it; baseName "white" is
    // looked up as white.png.
    materials->dir.write("white.png", std::string(png.begin(), png.end()));
    const std::string text =
        "{ script = \"test/fx/quad\", parameters = { depthStyle = \"Transparent\", sortHint = 2,"
        "  material = { script = \"cgo/material/fx\", parameters = { blendStyle = \"Modulated\", isLit = false,"
        "               baseTexture = { baseName = \"white\" }, color = { 1, 0, 0, 1 } } } } }";
    // The bucket is passed along so that the material inside the definition can load its texture.
    Handle<FXNodeCGO> definition = define<FXNodeCGO>(text, materials->bucket.get());
    ASSERT_TRUE(definition);
    Handle<eng::Spatial> first = definition->initializeSpatial();
    Handle<eng::Spatial> second = definition->initializeSpatial();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "each build has its own node";
    // Without children the mesh itself is the result, not a node around it, so asMesh works here.
    eng::Mesh* mesh = first->asMesh();
    ASSERT_TRUE(mesh && mesh->getMaterial());
    EXPECT_EQ(eng::RenderBucketType::Transparent, mesh->getSceneHints()->renderBucketType);
    EXPECT_FALSE(mesh->getSceneHints()->collidable);
    EXPECT_EQ(eng::PickType::NotPickable, mesh->getSceneHints()->pickType);
    const eng::RenderSettings& settings = *mesh->getMaterial()->currentTechnique->renderSettings;
    EXPECT_FALSE(settings.depthWrite) << "the transparent bucket writes no depth";
    // The material's own parameters give no sort hint; the 2 is the FX node's and is carried into
    // the render settings of its material.
    EXPECT_EQ(2, settings.sortHint);
    const std::vector<int> pixel = draw(*mesh);
    // White times the material colour (1, 0, 0) is pure red, and isLit = false keeps lights from
    // changing it. A missing texture or an unused colour would give another result.
    EXPECT_TRUE(near(pixel, 255, 0, 0)) << pixel[0] << " " << pixel[1] << " " << pixel[2];
    EXPECT_TRUE(near(target->pixel(0, 31), 0, 0, 255)) << "outside the quad: the clear colour";

    // Child FX need a node to hang on: a lone mesh is wrapped.
    Handle<FXNodeCGO> withChildren = define<FXNodeCGO>(
        "{ script = \"test/fx/quad\", parameters = { children = { [1] = { cgo = { script = \"test/fx/probe\","
        " parameters = { } }, name = \"show\" } } } }",
        materials->bucket.get());
    Handle<eng::Spatial> wrapped = withChildren->initializeSpatial();
    ASSERT_TRUE(wrapped->asNode());
    // The wrapping node takes the mesh's name with "Node" added, so "quad" becomes "quadNode".
    EXPECT_EQ("quadNode", wrapped->getName());
}

} // namespace fxdefinitiontest
