// The static level's leaf builders with definitions loaded the way the client loads them (the FX
// stage's loader bucket over the sample content): static FX from a quoted id or inline text, and
// static models with and without a scene node, with the static geometry's render settings; and a
// tile's projection slots.
#include "client/cgo/fx/support/FXStage.h"

#include "cgo/AbstractModelCGO.h"
#include "fx/FXController.h"
#include "fx/WithdrawType.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/PropLevelBuilder.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/builder/StaticModelBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/SceneObjectNode.h"
#include "support/CaptureAppender.h"
#include "util/SpatialUtil.h"

#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace staticbuilderstest {

using namespace GameClient;

// Loading has two halves: loadResources() only queues work in the stage's bucket, and
// finishLoading() carries it out. What a builder loaded can be read only after the second.
class StaticBuildersTest : public ::testing::Test {
protected:
    // Wraps the same bucket on every call, so the work of all builders in a test waits in one
    // place for finishLoading().
    eng::Handle<ResourceLoaderBucket> bucket() { return eng::Handle<ResourceLoaderBucket>(stage.bucket); }
    // Runs the bucket's queued work to its end, as the level load does.
    void finishLoading() {
        // Ends when process() reports that it is done. The limit of 1000 slices makes a load that
        // never completes fail at the test's next check instead of hanging the run.
        for (int slices = 0; slices < 1000 && !stage.bucket->process(false); ++slices) {
        }
    }
    static AttachmentType onTheRoot() { return AttachmentType::localRoot(eng::EngTransform()); }

    fxstage::FXStage stage;
};

// Both cases define an FX with a time limit, of 1 and 2 seconds. A static FX has to last as long
// as its level, so the builder replaces the limit with the external withdraw type.
TEST_F(StaticBuildersTest, AStaticFXLoadsItsDefinitionFromAnIdOrFromTextAndNeverEndsByItself) {
    stage.define("fx.static.glow", "cgo/fx/node", "withdrawType = { time = { time = 1.0 } }");
    const struct {
        const char* what;
        std::string parameters;
    } cases[] = {
        {"a quoted id", "\"fx.static.glow\""},
        {"inline text", "{ script = \"cgo/fx/node\", parameters = { withdrawType = { time = { time = 2 } } } }"},
    };
    for (const auto& c : cases) {
        StaticFXBuilderPtr fx(new StaticFXBuilder(nullptr, "glow.1"));
        // The text is either a quoted id or a table with script and parameters; the builder tells
        // the two apart.
        fx->parameters = c.parameters;
        fx->loadResources(bucket());
        finishLoading();
        ASSERT_TRUE(fx->getCGO()) << c.what;
        EXPECT_EQ(WithdrawType::External, fx->getCGO()->withdrawType->kind) << c.what;
        // The text is used up by loading; from here on the builder relies on the loaded
        // definition.
        EXPECT_TRUE(fx->parameters.empty()) << c.what;
        // A builder with a definition but no attachment throws. The failure leaves it usable: once
        // the attachment is set, the same builder builds.
        EXPECT_THROW(fx->build(stage.scene, stage.prop, stage.prop), BuilderFailure) << "no attachment: " << c.what;
        fx->attachment = onTheRoot();
        const FXControllerPtr controller = fx->build(stage.scene, stage.prop, stage.prop);
        ASSERT_TRUE(controller) << c.what;
        EXPECT_FALSE(controller->isSelfWithdrawing()) << c.what;
    }

    StaticFXBuilderPtr empty(new StaticFXBuilder(nullptr, "nothing"));
    try {
        empty->loadResources(bucket());
        // Reached only if loadResources() did not throw; without it the test would pass silently
        // in that case.
        ADD_FAILURE() << "a static FX without parameters loads";
    } catch (const BuilderFailure& failure) {
        EXPECT_NE(std::string::npos, std::string(failure.what()).find("parameters are not configured"));
    }
    StaticFXBuilderPtr escaping(new StaticFXBuilder(nullptr, "escaping"));
    // The quoted name climbs out of the definitions with "..". Unlike missing parameters, this
    // does not throw: the builder just ends up without a definition.
    escaping->parameters = "\"../server/sgo/level.field\"";
    escaping->loadResources(bucket());
    EXPECT_FALSE(escaping->getCGO()) << "a quoted name outside the definitions is no definition";
    // No attachment is set here either, yet the result is null and not a BuilderFailure, so the
    // missing definition is noticed before the missing attachment.
    EXPECT_FALSE(escaping->build(stage.scene, stage.prop, stage.prop));
}

TEST_F(StaticBuildersTest, APlainModelIsOnlyGeometryAndAModelWithAStaticFXGetsASceneNode) {
    stage.define("fx.static.glow", "cgo/fx/node", "withdrawType = { time = { time = 1.0 } }");
    // The key is column 2, row -1. Two different values, one of them negative, would reveal
    // swapped or clamped coordinates below.
    TileBuilderPtr tile(new TileBuilder(nullptr, "tile", TileKey(2.0f, -1.0f), ProjectionMap()));
    StaticModelBuilderPtr plain(new StaticModelBuilder(nullptr, "coin.plain"));
    // The two models name the same definition in two ways: this one through its id, the other
    // through a quoted configuration text.
    plain->cgoId = "model.coin";
    plain->transform.translation = glm::vec3(1.0f, 0.0f, 2.0f);
    StaticModelBuilderPtr lit(new StaticModelBuilder(nullptr, "coin.lit"));
    lit->cgoConfig = "\"model.coin\"";
    lit->inTile = true;
    StaticFXBuilderPtr glow(new StaticFXBuilder(nullptr, "glow"));
    glow->parameters = "\"fx.static.glow\"";
    glow->attachment = onTheRoot();
    // The FX is added before the model loads and is not loaded on its own here, so the model's
    // loadResources() has to load its FX too.
    lit->addStaticFX(glow);
    for (const auto& model : {plain, lit}) model->loadResources(bucket());
    finishLoading();
    ASSERT_TRUE(plain->getModel());
    ASSERT_TRUE(lit->getModel()) << "a quoted definition text names the definition";

    // No static FX means no scene node: the model is a bare node with the builder's name and
    // transform, which saves the level a SceneSpatial for each piece of geometry.
    plain->build(stage.scene, tile);
    ASSERT_TRUE(plain->getNode());
    EXPECT_EQ("coin.plain", plain->getNode()->getName());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), plain->getNode()->getTranslation());
    EXPECT_FALSE(plain->getSceneSpatial()) << "no FX, no keyframe FX, not animated";
    EXPECT_FALSE(plain->getObstructionNode(false)) << "no munged obstruction asked for";

    lit->build(stage.scene, tile);
    ASSERT_TRUE(lit->getSceneSpatial());
    // Because inTile was set, the scene node carries the cell of the tile it was built with, (2,
    // -1).
    EXPECT_TRUE(lit->getSceneSpatial()->hasTile);
    EXPECT_EQ(2.0f, lit->getSceneSpatial()->tileColumn);
    EXPECT_EQ(-1.0f, lit->getSceneSpatial()->tileRow);
    std::vector<FXControllerPtr> built;
    // The FX are built in a separate call after the model, since they need its scene node to
    // exist; each controller is appended to the caller's list.
    lit->buildStaticFXs(stage.prop, built);
    EXPECT_EQ(1u, built.size());
}

// Static level geometry and level props get the render settings of the level's static meshes: a
// blended one sorts with the transparent geometry in the order its blending gives, an opaque one
// is left as its material made it.
TEST_F(StaticBuildersTest, StaticModelsAndLevelPropsTakeTheStaticGeometrySettings) {
    // The transparent material script is what makes this model blended; the same definition serves
    // the static model and, through its id, the prop.
    const std::string glass =
        "renderingType = { name = \"coin\", type = \"MODEL\" }, material = { script = \"cgo/material/transparent\", "
        "parameters = { baseTexture = { baseName = \"prop.crate.01\" } } }";
    stage.define("model.test.glass", "cgo/model/model", glass);
    stage.define("prop.test.glass", "cgo/prop/prop", "name = \"Glass\", model = \"model.test.glass\"");
    TileBuilderPtr tile(new TileBuilder(nullptr, "tile", TileKey(0.0f, 0.0f), ProjectionMap()));
    struct Case {
        const char* what;
        StaticModelBuilderPtr builder;
        bool blended;
    };
    StaticModelBuilderPtr walls(new StaticModelBuilder(nullptr, "walls"));
    walls->cgoId = "model.field.walls";
    StaticModelBuilderPtr pane(new StaticModelBuilder(nullptr, "pane"));
    pane->cgoId = "model.test.glass";
    // Held as a StaticModelBuilder like the others, so all three cases run through the same load
    // and build calls.
    StaticModelBuilderPtr prop(
        new PropLevelBuilder(nullptr, "prop.level.glass", "prop.test.glass", PropIndexRanges(), PropIndexRanges()));
    const Case cases[] = {{"an opaque static model", walls, false},
                          {"a blended static model", pane, true},
                          {"a blended level prop", prop, true}};
    // All builders queue their work first, then one finishLoading() serves them together.
    for (const Case& c : cases) c.builder->loadResources(bucket());
    finishLoading();
    for (const Case& c : cases) {
        // Adds the case's name to the failures below, which come from nested loops and would
        // otherwise not tell which model failed.
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.builder->getModel());
        c.builder->build(stage.scene, tile);
        SpatialUtil::GatherMeshes gather;
        c.builder->getNode()->acceptVisitor(gather, true);
        // With no meshes the loop below would check nothing and the case would pass.
        ASSERT_FALSE(gather.meshes.empty());
        for (const eng::Handle<eng::Mesh>& mesh : gather.meshes) {
            // The settings are read from the material's current technique, the one the mesh is
            // drawn with.
            const eng::RenderSettings& state = *mesh->getMaterial()->currentTechnique->renderSettings;
            EXPECT_EQ(c.blended, state.blend);
            EXPECT_EQ(c.blended ? eng::RenderBucketType::Transparent : eng::RenderBucketType::Opaque,
                      mesh->getSceneHints()->renderBucketType);
            // Blending with one minus the source's alpha, and no blend mode asked for, sorts as
            // glass; the opaque material's unset order (-1) stays.
            EXPECT_EQ(c.blended ? static_cast<int>(eng::BlendOrderHint::GlassLike) : -1,
                      static_cast<int>(state.blendOrderHint));
        }
    }
}

TEST_F(StaticBuildersTest, AModelWithoutDefinitionWarnsAndItsTileBuildsOnWithoutIt) {
    // Must exist before loading, because the first warning comes while loading and the second
    // while building.
    testsupport::CaptureAppender capture;
    TileBuilderPtr tile(new TileBuilder(nullptr, "tile", TileKey(0.0f, 0.0f), ProjectionMap()));
    // Has neither an id nor a configuration text, so it has nothing to load.
    StaticModelBuilderPtr nothing(new StaticModelBuilder(nullptr, "model.none"));
    StaticModelBuilderPtr coin(new StaticModelBuilder(nullptr, "coin"));
    coin->cgoId = "model.coin";
    tile->addChild(nothing);
    tile->addChild(coin);
    tile->load(bucket());
    // The tile's own load covers scene objects only, so its static models are loaded one by one
    // here.
    for (const auto& model : {nothing, coin}) model->loadResources(bucket());
    finishLoading();
    // Exactly one warning: the model without definition gives it once, and the coin gives none.
    EXPECT_EQ(1u, capture.count("CGO config or ID are not configured"));

    GridNodePtr grid(new GridNode(stage.scene, eng::Handle<eng::Node>(new eng::Node("grid")), 28.0f, 3));
    const TilePtr built = tile->buildTile(stage.scene, grid);
    // The quotes around the model are empty because no id was ever set; the builder's own name is
    // what identifies the culprit.
    EXPECT_EQ(1u, capture.count("couldn't get model `' for model `model.none'"));
    tile->attachToGrid(stage.scene, grid);
    // Counted after attachToGrid(), so both building and attaching have skipped the model that has
    // nothing to show.
    EXPECT_EQ(1u, built->getSpatial()->asNode()->getNumberOfChildren()) << "the coin alone";
    // The tile was made with an empty projection map, yet both slot names must be present in its
    // textures.
    for (const char* slot : {"TileProjection1", "TileProjection2"})
        EXPECT_EQ(1u, tile->getTextures().count(slot)) << "a tile without projections still has " << slot;
}

// Scene objects load and build in the tile's pass of their own (the members' pass leaves them
// alone), always make their node, take their cell from the level's grid, hide an invisible
// definition's meshes and send a train to the scene's trains; a missing definition costs only
// that scene object.
TEST_F(StaticBuildersTest, SceneObjectsAreBuiltInTheirOwnPassAndFiledByTheGridsCell) {
    testsupport::CaptureAppender capture;
    stage.define("sceneObject.door", "cgo/sceneobject", "invisible = true");
    stage.define("sceneObject.cart", "cgo/sceneobject", "isTrain = true");
    // The builders of this test get the manager behind the stage's bucket, where the two
    // definitions above can be found by name.
    ResourceManager* context = stage.bucket->getManager();
    TileBuilderPtr tile(new TileBuilder(context, "tile", TileKey(-1.0f, 0.0f), ProjectionMap()));
    const struct {
        const char* id;
        // The third script was never defined. It sits last in the list, beside two good ones, to
        // show that its loss does not touch them.
        const char* script;
    } objects[] = {{"door.1", "sceneObject.door"}, {"cart.1", "sceneObject.cart"}, {"gate.1", "sceneObject.none"}};
    std::vector<SceneObjectBuilderPtr> builders;
    for (const auto& object : objects) {
        SceneObjectBuilderPtr builder(new SceneObjectBuilder(context, object.id, object.script));
        builder->cgoId = "model.coin";
        builder->inTile = true;
        // In cells of 10 units, x = -0.5 lies in column -1 and z = 3 in row 0. Cutting toward zero
        // instead of rounding down would give column 0.
        builder->transform.translation = glm::vec3(-0.5f, 0.0f, 3.0f);
        tile->addChild(builder);
        builders.push_back(builder);
    }
    StaticModelBuilderPtr plain(new StaticModelBuilder(context, "coin.plain"));
    plain->cgoId = "model.coin";
    tile->addChild(plain);
    // This test of the builder's kind is what separates the tile's two groups of children.
    EXPECT_TRUE(isSceneObjectBuilder(*builders[0]));
    EXPECT_FALSE(isSceneObjectBuilder(*plain));

    tile->load(bucket());
    EXPECT_FALSE(plain->getModel()) << "the tile's load is the scene objects' only";
    plain->loadResources(bucket());
    finishLoading();
    ASSERT_TRUE(builders[0]->getSceneObjectCGO());
    ASSERT_TRUE(builders[0]->getModel());

    // The members' pass comes first and makes the tile's node; the scene objects follow in the
    // next call.
    tile->build(stage.scene, tile);
    tile->buildSceneObjects(stage.scene);
    EXPECT_EQ(1u, capture.count("couldn't find CGO `sceneObject.none' for scene object `gate.1'"));
    // The plain model was loaded above, so its missing node comes from being passed over and not
    // from a lack of resources.
    EXPECT_FALSE(plain->getNode()) << "the scene objects' pass builds nothing else";
    // Two out of three: the gate has no definition and is left out. The others keep the order in
    // which they were added, so index 0 is the door.
    ASSERT_EQ(2u, tile->getSceneObjects().size());
    const eng::Handle<SceneObjectNode> door = tile->getSceneObjects()[0];
    EXPECT_EQ("door.1", door->getName());
    EXPECT_TRUE(door->hasTile);
    // The stage's grid: 10-unit cells in a window of 3.
    EXPECT_EQ(-1.0f, door->tileColumn);
    EXPECT_EQ(0.0f, door->tileRow);
    int drawn = 0;
    // Counts through a reference to the local variable, so the result can be read after the
    // visitor has gone over the node.
    struct CountVisible : eng::MeshVisitor {
        int& drawn;
        explicit CountVisible(int& drawn) : drawn(drawn) {}
        void visitMesh(eng::Mesh* mesh) override { drawn += mesh->visible ? 1 : 0; }
    } count(drawn);
    builders[0]->getNode()->acceptVisitor(count, true);
    EXPECT_EQ(0, drawn) << "an invisible scene object keeps its meshes, none drawn";

    // The gate's builder is in this loop too, although it has built nothing, so attaching has to
    // cope with a builder without a node.
    for (const auto& builder : builders) builder->attachToParent(tile, stage.scene);
    const eng::Handle<SceneSpatial> cart = builders[1]->getSceneSpatial();
    // A train leaves its tile for the scene's own train root, while the door stays under the node
    // of the tile that it was built for.
    EXPECT_EQ(stage.scene->getTrainNodeRoot().get(), cart->getSpatial()->getParent());
    EXPECT_EQ(tile->getNode().get(), door->getSpatial()->getParent());
}

} // namespace staticbuilderstest
