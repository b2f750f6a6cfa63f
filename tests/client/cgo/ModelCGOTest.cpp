// Model definitions loaded as the client loads them: materials and scene hints given to the meshes
// of a new instance, the target location, preparing the shared rendering type, the bound settings
// of skinned meshes (on the sample knight) and what is requested without a rendering type.
#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/ModelCGO.h"
#include "cgo/MonsterCGO.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "util/SpatialUtil.h"

#include <assetc/AssetWriter.h>

#include <eng/BoundingBox>
#include <eng/IOWriter>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include "client/cgo/ModelFixtures.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace modelcgotest {

using eng::Handle;
using GameClient::AttachmentType;
using GameClient::ModelCGO;
using modeltest::DefinitionWorld;

// Node "pair" { Mesh "listed", Mesh "other" }: two triangles.
const char* const PAIR_JSON = R"({"type": "Node", "name": "pair", "children": [
  {"type": "Mesh", "name": "listed", "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,1,0]},
   "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]}, "indexMode": "Triangles"},
  {"type": "Mesh", "name": "other", "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 0,0,1, 0,1,0]},
   "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]}, "indexMode": "Triangles"}]})";

// Turns the JSON text into an asset and that into container bytes, the form in which the tests put
// model files into the world for the client's own loader to read.
std::vector<unsigned char> containerOf(const std::string& json) {
    return eng::writeAssetContainer(assetc::assetFromJsonText(json));
}

// Wraps the raw pointer that findMesh gives back. Callers assert the handle before using it, so a
// wrong name ends the test instead of being dereferenced.
Handle<eng::Mesh> meshNamed(const Handle<eng::Spatial>& model, const std::string& name) {
    return Handle<eng::Mesh>(GameClient::SpatialUtil::findMesh(model.get(), name));
}

// The text of typeid's name depends on the compiler and may be mangled, but it contains the class
// name, so a substring is searched for instead of comparing whole names. A null material gives
// false.
bool isKind(const GameClient::MaterialCGOPtr& material, const char* kind) {
    return material && std::string(typeid(*material).name()).find(kind) != std::string::npos;
}

class ModelCGOTest : public ::testing::Test {
protected:
    // Defines the one named material the tests refer to. It has to be there before a definition
    // that names it is loaded.
    ModelCGOTest() {
        world.define("material.opaque.test", "cgo/material/opaque", "baseTexture = { baseName = \"prop.crate.01\" }");
    }
    // Declared before world, so it is already capturing while the world is built and is destroyed
    // after it.
    testsupport::CaptureAppender capture;
    DefinitionWorld world;
};

TEST_F(ModelCGOTest, WithoutAMaterialEachKindTakesItsDefault) {
    world.define("model.plain", "cgo/model/model", "");
    world.define("character.plain", "cgo/character", "");
    world.define("monster.plain", "cgo/monster", "");
    world.define("model.named", "cgo/model/model", "material = \"material.opaque.test\"");
    // The three definitions are equally empty, so the default material follows from the kind of
    // the definition alone: opaque for a plain model, with characters and monsters each having
    // their own.
    EXPECT_TRUE(isKind(world.load<ModelCGO>("model.plain")->getMaterial(), "OpaqueMaterialCGO"));
    EXPECT_TRUE(isKind(world.load<GameClient::CharacterCGO>("character.plain")->getMaterial(), "CharacterMaterialCGO"));
    EXPECT_TRUE(isKind(world.load<GameClient::MonsterCGO>("monster.plain")->getMaterial(), "MonsterMaterialCGO"));
    const GameClient::MaterialCGOPtr named = world.load<ModelCGO>("model.named")->getMaterial();
    ASSERT_TRUE(named);
    EXPECT_EQ("material.opaque.test", named->name);
}

TEST_F(ModelCGOTest, AListedMeshTakesItsOwnSettingsAndTheOthersTheModels) {
    // The rendering type named pair with type MODEL is read from this path, so the file must be
    // written before the definition is loaded.
    world.write("model/pair.afe", containerOf(PAIR_JSON));
    // "TRUE" is not the word true: collidable reads false.
    world.define("model.pair", "cgo/model/model",
                 "renderingType = { name = \"pair\", type = \"MODEL\" },"
                 "sceneHints = { cullHint = \"Never\", collidable = TRUE, pickType = \"PickChildren\" },"
                 "meshes = { listed = { material = \"material.opaque.test\" } }");
    Handle<ModelCGO> pair = world.load<ModelCGO>("model.pair");
    ASSERT_TRUE(pair);
    const Handle<eng::Spatial> model = pair->createModel();
    ASSERT_TRUE(model);
    EXPECT_NE(pair->getRenderingType()->getModel().get(), model.get()) << "an instance, not the shared model";

    const Handle<eng::Mesh> listed = meshNamed(model, "listed");
    const Handle<eng::Mesh> other = meshNamed(model, "other");
    ASSERT_TRUE(listed && other);
    // An entry under meshes replaces the model's settings as a whole, not key by key. The entry
    // for listed gives just a material, so its hints fall back to the engine's defaults, while
    // other has no entry and takes Never, false and PickChildren from the model.
    EXPECT_EQ(eng::CullHint::Dynamic, listed->getSceneHints()->cullHint) << "the engine's defaults, not the model's";
    EXPECT_TRUE(listed->getSceneHints()->collidable);
    EXPECT_EQ(eng::PickType::Pickable, listed->getSceneHints()->pickType);
    EXPECT_EQ(eng::CullHint::Never, other->getSceneHints()->cullHint);
    EXPECT_FALSE(other->getSceneHints()->collidable);
    EXPECT_EQ(eng::PickType::PickChildren, other->getSceneHints()->pickType);
    ASSERT_TRUE(listed->getMaterial() && other->getMaterial());
    EXPECT_NE(listed->getMaterial().get(), other->getMaterial().get()) << "each from its own material definition";
    EXPECT_EQ("material.opaque.test", pair->materialFor("listed")->name);
    // A mesh without an entry gets the model's material, and as the model names none, that is the
    // default opaque one.
    EXPECT_TRUE(isKind(pair->materialFor("other"), "OpaqueMaterialCGO"));
}

// The empty entry for other is not the same as no entry: the mesh no longer falls back to the
// model's material and has none of its own. Loading accepts this, and the failure comes when
// createModel reaches the mesh.
TEST_F(ModelCGOTest, AMeshDefinitionWithoutMaterialFailsWhenItsMeshIsMade) {
    world.write("model/pair.afe", containerOf(PAIR_JSON));
    world.define("model.pair", "cgo/model/model",
                 "renderingType = { name = \"pair\", type = \"MODEL\" }, meshes = { other = { } }");
    Handle<ModelCGO> pair = world.load<ModelCGO>("model.pair");
    ASSERT_TRUE(pair);
    EXPECT_THROW(pair->createModel(), eng::NullHandleException);
}

TEST_F(ModelCGOTest, TheTargetLocationDefaultsToAPointAboveTheRoot) {
    world.define("model.plain", "cgo/model/model", "");
    world.define("model.high", "cgo/model/model", "targetLocationOverride = { translate = { 0, 2.5, 0 } }");
    world.define("model.world", "cgo/model/model", "targetLocationOverride = { kind = \"World\", pointType = "
                                                  "\"AttachmentPoint\", pointName = \"head\", parent = \"Target\" }");
    // glm's quaternion constructor takes w first, so this is the identity rotation, with an offset
    // of 1.5 upwards and a scale of one.
    const eng::EngTransform above(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(1.0f));
    EXPECT_EQ(AttachmentType::localRoot(above), world.load<ModelCGO>("model.plain")->getTargetLocation());
    const AttachmentType high = world.load<ModelCGO>("model.high")->getTargetLocation();
    // An override changes just the keys it gives. With translate alone, kind, parent, point type
    // and point name keep the values of the default location.
    EXPECT_EQ(AttachmentType::Local, high.kind) << "the other defaults stay";
    EXPECT_EQ(AttachmentType::Parent, high.parent);
    EXPECT_EQ(AttachmentType::Node, high.pointType);
    EXPECT_EQ("", high.pointName);
    EXPECT_FLOAT_EQ(2.5f, high.offset.translation.y);
    const AttachmentType head = world.load<ModelCGO>("model.world")->getTargetLocation();
    // The reverse case: the override names kind, point and parent but no translate, so the offset
    // of 1.5 above stays in place.
    EXPECT_EQ(AttachmentType::worldAttachmentPoint(above, "head", AttachmentType::Target, false), head);
}

TEST_F(ModelCGOTest, PreparingTheRenderingTypeTwiceDiscardsItsGeometryOnce) {
    // Lowers the threshold of this logger to debug for the length of the test, so that the message
    // counted at the end is captured.
    testsupport::ScopedLogLevel debug("com.corvane.client.resource.RenderingType", eng::LEVEL_DEBUG);
    Handle<ModelCGO> coin = world.load<ModelCGO>("model.coin");
    ASSERT_TRUE(coin);
    ASSERT_TRUE(coin->getRenderingType()->isInitialized()) << "requested on the main thread";
    coin->prepareRenderingType();
    coin->prepareRenderingType();
    EXPECT_TRUE(coin->getRenderingType()->isDiscardRequested());
    // The second call finds the discard already requested and does nothing more, so callers may
    // prepare the same definition repeatedly.
    EXPECT_EQ(1u, capture.count("discarding geometry for `Model/coin'"));
}

TEST_F(ModelCGOTest, BonesBoundsFollowTheJointsOfTheKnightsPose) {
    world.define("model.knight", "cgo/model/model",
                 "renderingType = { name = \"knight\", type = \"ANIMATION\" }, boundsUpdate = \"Bones\","
                 "boundsScale = { 2, 2, 2 }, autoUpdate = true");
    Handle<ModelCGO> knight = world.load<ModelCGO>("model.knight");
    ASSERT_TRUE(knight);
    // The cast is needed for getSkeleton further down, and it also shows that type ANIMATION leads
    // to the animated class and not to the plain rendering type.
    Handle<GameClient::AnimatedRenderingType> type =
        eng::dynamicHandleCast<GameClient::AnimatedRenderingType>(knight->getRenderingType());
    ASSERT_TRUE(type) << "loaded through the animation location";
    EXPECT_TRUE(type->discardVertexData) << "the bones need no vertices";

    const Handle<eng::Spatial> model = knight->createModel();
    eng::SkinnedMesh* body = GameClient::SpatialUtil::findSkinnedMesh(model.get());
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->boundFromPose);
    EXPECT_TRUE(body->updateBoundOnPose);
    EXPECT_EQ(glm::vec3(2.0f), body->boundScale);
    // The order matters: the pose is built on the type's skeleton and given to the mesh, its
    // update works out where the joints are, and only then can updateModelBound derive a box from
    // them.
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(type->getSkeleton()));
    body->setCurrentPose(pose);
    pose->update();
    body->updateModelBound();
    const eng::BoundingBox* bound = dynamic_cast<const eng::BoundingBox*>(body->getModelBound().get());
    ASSERT_TRUE(bound);
    // The joints at rest: root (0, 0, 0), body (0, 1, 0), head (0, 1.6, 0), hand (0.4, 1.3, 0).
    EXPECT_NEAR(0.2f, bound->center.x, 1e-5f);
    EXPECT_NEAR(0.8f, bound->center.y, 1e-5f);
    // The joints span x from 0 to 0.4 and y from 0 to 1.6. That gives centres of 0.2 and 0.8 and
    // half extents of 0.2 and 0.8, which the scale of 2 turns into 0.4 and 1.6. Scaling leaves the
    // centre where it was.
    EXPECT_NEAR(0.4f, bound->xExtent, 1e-5f) << "twice the joints' half extent";
    EXPECT_NEAR(1.6f, bound->yExtent, 1e-5f);
}

// Without a boundsUpdate key the bounds come from the vertices. Discarding these after upload
// would leave nothing to compute them from, so the flag on the rendering type has to stay false
// for a skinned model.
TEST_F(ModelCGOTest, VertexBoundsKeepTheVertexDataOfASkinnedModel) {
    world.define("model.knight", "cgo/model/model", "renderingType = { name = \"knight\", type = \"ANIMATION\" }");
    Handle<ModelCGO> knight = world.load<ModelCGO>("model.knight");
    ASSERT_TRUE(knight);
    EXPECT_EQ(GameClient::BoundsUpdateVert, knight->getBoundsUpdate());
    EXPECT_FALSE(knight->getRenderingType()->discardVertexData);
    // Looks at the shared model of the rendering type, since no instance is made in this test.
    eng::SkinnedMesh* body = GameClient::SpatialUtil::findSkinnedMesh(knight->getRenderingType()->getModel().get());
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->boundFromPose);
    // A model without skinned meshes has no vertices to keep.
    world.define("model.coin2", "cgo/model/model", "renderingType = { name = \"coin\", type = \"MODEL\" }");
    EXPECT_TRUE(world.load<ModelCGO>("model.coin2")->getRenderingType()->discardVertexData);
}

TEST_F(ModelCGOTest, WithoutARenderingTypeNothingIsRequestedAndNoModelMade) {
    // The same two triangles serve as obstruction and navigation mesh. The files exist, so a null
    // result below means that the mesh was not requested and not that it could not be found.
    world.write("obstruction/block.afe", containerOf(PAIR_JSON));
    world.write("navmesh/floor.afe", containerOf(PAIR_JSON));
    const std::string obstructions = "obstructionMesh = \"block\", dynamicObstructionMesh = \"block\", navMesh = \"floor\"";
    world.define("model.none", "cgo/model/navigable", obstructions);
    world.define("model.wrongtype", "cgo/model/navigable",
                 "renderingType = { name = \"knight\", type = \"MODEL\" }, " + obstructions);
    // The control case: the same obstruction keys with a rendering type that does load, which ties
    // the missing obstructions above to the missing rendering type.
    world.define("model.coin3", "cgo/model/navigable",
                 "renderingType = { name = \"coin\", type = \"MODEL\" }, " + obstructions);

    Handle<GameClient::NavigableModelCGO> none = world.load<GameClient::NavigableModelCGO>("model.none");
    ASSERT_TRUE(none);
    EXPECT_TRUE(capture.contains("model.none: cannot load rendering type `'"));
    EXPECT_FALSE(none->getObstruction());
    EXPECT_FALSE(none->getDynamicObstruction());
    EXPECT_TRUE(none->getNavMesh()) << "the navigation mesh is asked for all the same";
    // A missing rendering type does not make the definition itself fail to load. Users must
    // therefore expect a null model, and preparing such a definition has to do nothing.
    EXPECT_FALSE(none->createModel());
    none->prepareRenderingType();

    EXPECT_TRUE(world.load<ModelCGO>("model.wrongtype"));
    EXPECT_TRUE(capture.contains("model.wrongtype: cannot load rendering type `knight'")) << "models are not animations";

    Handle<GameClient::NavigableModelCGO> coin = world.load<GameClient::NavigableModelCGO>("model.coin3");
    ASSERT_TRUE(coin);
    EXPECT_TRUE(coin->getObstruction());
    // Both keys name block, and they receive the same object rather than two loads of one file.
    EXPECT_EQ(coin->getObstruction().get(), coin->getDynamicObstruction().get());
    // No key was given for the alternate obstruction; it stays null instead of falling back to one
    // of the others.
    EXPECT_FALSE(coin->getAlternateObstruction());
    EXPECT_TRUE(coin->getNavMesh());
}

// How far an error reaches depends on where it stands. An unknown enumeration name in the model's
// own keys rejects the whole definition, one inside a mesh entry costs that entry, and a vector of
// the wrong length leaves its default. All of them are logged.
TEST_F(ModelCGOTest, BadNamesAndVectorsOfTheModelKeys) {
    struct Case {
        const char* parameters;
        bool loads;
        const char* logged;
    } cases[] = {
        {"boundsUpdate = \"Joints\"", false, "unknown enumeration value Joints"},
        {"sceneHints = { cullHint = \"Sometimes\" }", false, "unknown enumeration value Sometimes"},
        {"meshes = { a = { sceneHints = { pickType = \"Pick\" } } }", true, "unknown enumeration value Pick"},
        {"boundsScale = { 1, 2 }", true, "vec3 encoded incorrectly"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Two cases log the same kind of message, so the capture is emptied first; otherwise text
        // from an earlier case could satisfy a later check.
        capture.clear();
        // A fresh id for each case, model.case1 to model.case4, keeps a definition already loaded
        // under the same name from being handed back.
        const std::string id = "model.case" + std::to_string(++n);
        world.define(id, "cgo/model/model", c.parameters);
        Handle<ModelCGO> model = world.load<ModelCGO>(id);
        EXPECT_EQ(c.loads, static_cast<bool>(model)) << c.parameters;
        EXPECT_TRUE(capture.contains(c.logged)) << c.parameters;
        if (model) {
            // Reached by the two cases that load. For the two-number vector, this shows that the
            // scale stayed at 1, 1, 1 and did not take over the 1 and 2 that were given.
            EXPECT_EQ(glm::vec3(1.0f), model->getBoundsScale()) << c.parameters;
            EXPECT_TRUE(model->getMeshes().empty()) << "a failing mesh is skipped: " << c.parameters;
        }
    }
}

} // namespace modelcgotest
