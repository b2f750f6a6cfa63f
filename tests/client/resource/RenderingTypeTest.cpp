/*
 * These tests pin down how rendering types prepare models: vertex reduction, collision trees, GL
 * upload and discard, animation groups, attachment transforms and animation managers. Small
 * helpers turn JSON descriptions into engine objects and read mesh buffers back as plain vectors,
 * so that expectations can be written as literal lists. Reading a description needs an
 * AssetReaderScope, which both fixtures hold as a member. Tests that upload to GL use the second
 * fixture, which adds a render scope over a GL context; the others run without one. Where the
 * outcome of a step is visible only in the log, a capture appender and a scoped log level are set
 * up before that step.
 */
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLocation.h"

#include "cgo/AnimationVariant.h"
#include "util/SpatialUtil.h"

#include <eng/AnimationManager>
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/RendererUtil>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include "client/resource/RenderingFixtures.h"
#include "eng/render/RenderFixtures.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>


using eng::Handle;
using GameClient::AnimatedRenderingType;
using GameClient::RenderingType;
using GameClient::ResourceLocation;

namespace {

// Takes the location by reference but passes its address on, so callers hand in ResourceLocation's
// own static objects and not temporaries. The model is read afresh on each call, so two types made
// from the same JSON share no mesh data that reduction or discarding could change.
Handle<RenderingType> typeOf(const std::string& json, const ResourceLocation& location,
                             const std::string& name = "crate") {
    GameClient::RenderingTypeArgs args;
    args.name = name;
    args.model = renderingfixture::nodeOf(json);
    args.location = &location;
    return new RenderingType(args);
}

// The raw pointer belongs to the type's model, so the caller has to keep the type's handle alive
// while using it.
eng::Mesh* meshOf(const Handle<RenderingType>& type) {
    return GameClient::SpatialUtil::findFirstMesh(type->getModel().get());
}

// Reads through get(), which gives plain ints whatever the buffer's width, so the same expectation
// works for byte, short and int indices.
std::vector<int> indicesOf(const eng::MeshData& data) {
    std::vector<int> out;
    for (int i = 0; i < data.indexBuffer->getCount(); ++i) out.push_back(data.indexBuffer->get(i));
    return out;
}

std::vector<float> valuesOf(const Handle<eng::FloatBufferData>& data) {
    return std::vector<float>(data->buffer->begin(), data->buffer->end());
}

// Mesh data of `vertices` positions (i, 0, 0), with vertex `vertices - 1` a copy of vertex 0, drawn
// as one list of every vertex in order, or without indices.
Handle<eng::MeshData> lastRepeatsFirst(int vertices, bool withIndices) {
    // For 4 vertices the x values are 0, 1, 2, 0: one duplicate pair, and it always involves the
    // last vertex. Reduction should therefore remove exactly one vertex and send index `vertices -
    // 1` to 0.
    Handle<eng::MeshData> data(new eng::MeshData);
    Handle<eng::Buffer<float> > positions = eng::createVector3Buffer(vertices);
    for (int i = 0; i < vertices; ++i) {
        (*positions)[i * 3] = static_cast<float>(i == vertices - 1 ? 0 : i);
        (*positions)[i * 3 + 1] = (*positions)[i * 3 + 2] = 0.0f;
    }
    data->setVertexBuffer(Handle<eng::FloatBufferData>(new eng::FloatBufferData(positions, 3)));
    if (withIndices) {
        data->indexBuffer = new eng::IndexBufferData(vertices, vertices);
        for (int i = 0; i < vertices; ++i) data->indexBuffer->put(i, i);
    }
    return data;
}

// The reader is a member so that it exists before a test body builds its first asset and outlives
// every local handle of that body.
class RenderingTypeTest : public ::testing::Test {
protected:
    testsupport::AssetReaderScope reader;
};

} // namespace

TEST_F(RenderingTypeTest, SkinnedMeshWhoseLastVertexRepeatsTheFirstEndsWithThreeVertices) {
    // The reduction message is logged at debug level during construction, so both the capture and
    // the lowered level must be in place before typeOf runs.
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.resource", eng::LEVEL_DEBUG);
    Handle<RenderingType> type = typeOf(renderingfixture::skinnedCrateJson(), ResourceLocation::Model);
    eng::MeshData& data = *meshOf(type)->getMeshData();

    EXPECT_EQ(3, data.getVertexCount());
    EXPECT_EQ(eng::IndexDataType::Byte, data.indexBuffer->getWidth());
    // The indices went in as 0 1 2 3 2 1. Vertex 3 merges into 0, so the second triangle 3 2 1
    // becomes 0 2 1 and the others keep their numbers.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 1}), indicesOf(data)) << "the last vertex's index now names the first";
    // The duplicate differed only in colour and weight: it merges, and the survivor keeps its own.
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), valuesOf(data.colorBuffer));
    // The two merged vertices had weights 1 and 0.5; the first one's weight stays, with no
    // averaging.
    EXPECT_FLOAT_EQ(1.0f, (*data.jointWeightBuffer->buffer)[0]);
    for (const Handle<eng::FloatBufferData>& array :
         {data.vertexBuffer, data.normalBuffer, data.colorBuffer, data.textureCoords[0], data.jointIndexBuffer,
          data.jointWeightBuffer}) {
        // Every parallel array must shrink together, or the attributes would no longer line up: 3
        // vertices give 9 floats for positions, 12 for colours and 6 for texture coordinates.
        EXPECT_EQ(3u * array->getValuesPerTuple(), array->buffer->limit());
        EXPECT_EQ(array->buffer->limit(), array->buffer->capacity()) << "shrunk to the exact size";
    }
    EXPECT_TRUE(capture.contains("Vertex reduction complete on: body old vertex count: 4 new vertex count: 3 in"));
    EXPECT_TRUE(capture.contains("RenderingType: Model/crate"));
    ASSERT_TRUE(meshOf(type)->getModelBound());
    EXPECT_EQ(eng::BoundingVolume::Type::AABB, meshOf(type)->getModelBound()->getType());
}

TEST_F(RenderingTypeTest, DistinctVerticesAndPlainMeshesStayAsTheyAre) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.resource", eng::LEVEL_DEBUG);
    Handle<eng::MeshData> data = lastRepeatsFirst(4, true);
    (*data->vertexBuffer->buffer)[9] = 7.0f; // the last vertex no longer repeats
    // Kept to show that a mesh without duplicates retains the very same index buffer object, not
    // an equal rebuilt one.
    eng::IndexBufferData* before = data->indexBuffer.get();
    EXPECT_FALSE(RenderingType::reduceVertices("distinct", *data));
    EXPECT_EQ(before, data->indexBuffer.get());
    EXPECT_EQ(4, data->getVertexCount());
    EXPECT_TRUE(capture.contains("Vertex reduction complete on: distinct no change. vertex count: 4 in"));

    // Only skinned meshes are reduced.
    Handle<RenderingType> plain = typeOf(R"({"type": "Node", "name": "n", "children": [
        {"type": "Mesh", "name": "m", "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,0,0]},
         "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]}, "indexMode": "Triangles"}]})",
                                         ResourceLocation::Model);
    // Vertices 0 and 2 have the same position, so a count of 3 shows that the reduction was not
    // run on this mesh.
    EXPECT_EQ(3, meshOf(plain)->getMeshData()->getVertexCount());
}

TEST_F(RenderingTypeTest, IndexWidthFollowsTheNewVertexCount) {
    // The width goes by the vertex count after the merge, not by the highest index. 256 vertices
    // become 255 and fit Byte; 257 become 256 and get Short, although their highest index, 255,
    // would still fit a byte. In the same way 65537 become 65536 and get Int.
    const struct {
        int vertices;
        eng::IndexDataType width;
    } cases[] = {{256, eng::IndexDataType::Byte}, {257, eng::IndexDataType::Short}, {65537, eng::IndexDataType::Int}};
    for (const auto& c : cases) {
        Handle<eng::MeshData> data = lastRepeatsFirst(c.vertices, true);
        ASSERT_TRUE(RenderingType::reduceVertices("m", *data));
        EXPECT_EQ(c.vertices - 1, data->getVertexCount());
        EXPECT_EQ(c.width, data->indexBuffer->getWidth()) << c.vertices - 1 << " vertices";
        // The last index named the duplicate, so it has to come back as 0 in every width.
        EXPECT_EQ(0, data->indexBuffer->get(c.vertices - 1));
    }
}

TEST_F(RenderingTypeTest, MeshWithoutIndicesGetsTheRemappedSequence) {
    Handle<eng::MeshData> data = lastRepeatsFirst(6, false);
    ASSERT_TRUE(RenderingType::reduceVertices("m", *data));
    // A mesh drawn without indices relies on vertex order, which the merge breaks, so reduction
    // has to create a buffer: 0 to 5 in order, with 5 sent to 0.
    ASSERT_TRUE(data->indexBuffer);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 0}), indicesOf(*data));

    // A strip's unrolled triangles are a list: the mode follows.
    Handle<eng::MeshData> strip = lastRepeatsFirst(4, false);
    strip->indexMode = static_cast<int>(eng::IndexMode::TriangleStrip);
    ASSERT_TRUE(RenderingType::reduceVertices("strip", *strip));
    EXPECT_EQ(static_cast<int>(eng::IndexMode::Triangles), strip->indexMode);
    // Four strip vertices make the triangles 0 1 2 and 2 1 3, the second one turned to keep the
    // winding. With 3 merged into 0 they read 0 1 2 and 2 1 0.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 0}), indicesOf(*strip));
}

TEST_F(RenderingTypeTest, IndicesOrArraysOutsideTheVerticesFailTheLoadUnchanged) {
    Handle<eng::MeshData> data = lastRepeatsFirst(4, true);
    data->indexBuffer = new eng::IndexBufferData(3, 9);
    data->indexBuffer->put(0, 0);
    data->indexBuffer->put(1, 9); // no vertex 9
    data->indexBuffer->put(2, 1);
    // Taken before the call, to show that the bad index is found before any array is rewritten.
    // The mesh does hold a duplicate, so a late check would leave it half reduced.
    const std::vector<float> positions = valuesOf(data->vertexBuffer);
    EXPECT_THROW(RenderingType::reduceVertices("m", *data), eng::IllegalArgumentException);
    EXPECT_EQ(positions, valuesOf(data->vertexBuffer));
    EXPECT_EQ(4, data->getVertexCount());

    Handle<eng::MeshData> shortNormals = lastRepeatsFirst(4, true);
    // Six floats at 3 per tuple cover two vertices while the positions cover four, so the arrays
    // cannot be compared or compacted as one set.
    shortNormals->normalBuffer = new eng::FloatBufferData(6, 3); // two vertices' worth
    EXPECT_THROW(RenderingType::reduceVertices("m", *shortNormals), eng::IllegalArgumentException);
    EXPECT_EQ(4, shortNormals->getVertexCount());
}

TEST_F(RenderingTypeTest, NavigationAndObstructionModelsArePickableWithCollisionTrees) {
    for (const ResourceLocation* location : {&ResourceLocation::NavMesh, &ResourceLocation::Obstruction}) {
        // A fresh model for each location, since building the type changes the scene hints and the
        // mesh data.
        Handle<eng::Node> model = renderingfixture::nodeOf(renderingfixture::navMeshJson());
        // All three levels start as NotPickable, so finding Pickable afterwards proves that the
        // type set it on each node and on the mesh, and that it was not a default.
        for (eng::Spatial* s : {(eng::Spatial*)model.get(), model->findChild("part").get(), model->findChild("tri").get()})
            s->getSceneHints()->pickType = eng::PickType::NotPickable;
        GameClient::RenderingTypeArgs args{"floor", model, location};
        Handle<RenderingType> type(new RenderingType(args));
        EXPECT_TRUE(type->isCollisionDataCreated());
        for (eng::Spatial* s : {(eng::Spatial*)model.get(), model->findChild("part").get(), model->findChild("tri").get()})
            EXPECT_EQ(eng::PickType::Pickable, s->getSceneHints()->pickType) << s->getName();
        eng::MeshData& data = *meshOf(type)->getMeshData();
        EXPECT_TRUE(data.collisionTree);

        // No buffer objects, no discard: no GL is touched, so no context is needed.
        type->requestDiscardGeometry();
        type->initialize();
        EXPECT_TRUE(type->isInitialized());
        EXPECT_EQ(eng::DataMode::Arrays, data.dataMode);
        EXPECT_TRUE(data.vertexBuffer->buffer->hasData());
    }
    // The same description under the Model location gets no collision tree, so the location
    // decides and not the geometry.
    Handle<RenderingType> model = typeOf(renderingfixture::navMeshJson(), ResourceLocation::Model);
    EXPECT_FALSE(model->isCollisionDataCreated());
    EXPECT_FALSE(meshOf(model)->getMeshData()->collisionTree);
}

TEST_F(RenderingTypeTest, HeightInstancesAndNullModels) {
    Handle<RenderingType> tower = typeOf(renderingfixture::towerJson(), ResourceLocation::Model, "tower");
    EXPECT_FLOAT_EQ(3.0f, tower->getHeight());
    Handle<eng::Spatial> copy = tower->createInstance();
    ASSERT_TRUE(copy && copy->asNode());
    eng::Mesh* copied = GameClient::SpatialUtil::findFirstMesh(copy.get());
    // The instance has a mesh object of its own but points to the type's mesh data, so a change to
    // that data shows in both.
    EXPECT_NE(meshOf(tower), copied);
    EXPECT_EQ(meshOf(tower)->getMeshData().get(), copied->getMeshData().get()) << "shared mesh data";

    // The missing model is rejected in the constructor, so no type without a model comes into
    // being.
    GameClient::RenderingTypeArgs none{"none", Handle<eng::Node>(), &ResourceLocation::Model};
    EXPECT_THROW(RenderingType type(none), eng::NullHandleException);
}

namespace {

class RenderingTypeGLTest : public testsupport::GLContextTest {
protected:
    // When the base class skips the test, `scope` stays null. TearDown still runs then, which is
    // why it checks the pointer.
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        if (IsSkipped()) return;
        scope.reset(new rendertest::RenderScope);
    }
    void TearDown() override {
        if (scope) {
            // By now the test body's handles are gone. What they left behind is flushed while the
            // render scope and the context still exist; the scope goes next and the base class's
            // part last.
            eng::RendererUtil::flushExpired();
            scope.reset();
        }
        testsupport::GLContextTest::TearDown();
    }

    testsupport::AssetReaderScope reader;
    std::unique_ptr<rendertest::RenderScope> scope;
};

} // namespace

TEST_F(RenderingTypeGLTest, InitializeUploadsOnceAndDiscardsWhatWasAskedFor) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.resource", eng::LEVEL_DEBUG);
    Handle<RenderingType> early = typeOf(renderingfixture::skinnedCrateJson(), ResourceLocation::Model);
    // Set before the request, because it decides what the discard spares: here positions and joint
    // indices survive, while normals, colours, texture coordinates and indices are freed.
    early->discardVertexData = false;
    early->requestDiscardGeometry();
    eng::MeshData& data = *meshOf(early)->getMeshData();
    // A request made before initialize() is only remembered, since freeing the arrays now would
    // leave nothing to upload.
    EXPECT_TRUE(data.normalBuffer->buffer->hasData()) << "nothing before the upload";

    early->initialize();
    EXPECT_EQ(eng::DataMode::VBO, data.dataMode);
    EXPECT_NE(0u, data.vertexBuffer->getVBOId());
    EXPECT_NE(0u, data.indexBuffer->getVBOId());
    EXPECT_TRUE(data.vertexBuffer->buffer->hasData()) << "vertex data kept on request";
    EXPECT_TRUE(data.jointIndexBuffer->buffer->hasData());
    EXPECT_FALSE(data.normalBuffer->buffer->hasData());
    EXPECT_FALSE(data.colorBuffer->buffer->hasData());
    EXPECT_FALSE(data.textureCoords[0]->buffer->hasData());
    EXPECT_FALSE(data.indexBuffer->hasBuffer());
    EXPECT_TRUE(capture.contains("RenderingType: setupVBO `Model/crate/body'"));
    EXPECT_TRUE(capture.contains("RenderingType: discarding geometry for `Model/crate' (discardIndices=1)"));

    // The second round must neither make a new buffer object nor log anything, so the id is noted
    // and the capture emptied first.
    const unsigned vbo = data.vertexBuffer->getVBOId();
    capture.clear();
    early->initialize();
    early->requestDiscardGeometry();
    EXPECT_EQ(vbo, data.vertexBuffer->getVBOId());
    EXPECT_EQ(0u, capture.size()) << "both act once";

    // Asked after the upload: freed at once.
    Handle<RenderingType> late = typeOf(renderingfixture::skinnedCrateJson(), ResourceLocation::Model);
    // This type keeps the default for discardVertexData, so its positions are freed as well. The
    // vertex count stays 3 even without the client-side array.
    late->initialize();
    eng::MeshData& lateData = *meshOf(late)->getMeshData();
    EXPECT_TRUE(lateData.vertexBuffer->buffer->hasData());
    late->requestDiscardGeometry();
    EXPECT_FALSE(lateData.vertexBuffer->buffer->hasData());
    EXPECT_EQ(3, lateData.getVertexCount());
}

namespace {

// The asset always describes a clip, which is dropped from the built state when `withClip` is
// false.
Handle<eng::AnimationState> state(const std::string& name, bool withClip) {
    eng::IO::AnimationStatePtr asset =
        eng::IO::AnimationStatePtr::dynamicCast(renderingfixture::assetOf(renderingfixture::stateJson(name)));
    Handle<eng::AnimationState> built(new eng::AnimationState(asset));
    if (!withClip) built->clip = nullptr;
    return built;
}

// Takes model and skeleton from the animation asset but the states from the caller; those in the
// JSON are not used. `handJoint` goes straight into the attachment point, so a bad joint number
// reaches the type's constructor and not the asset. The skeleton has two joints, which makes 0 and
// 1 the valid values.
Handle<AnimatedRenderingType> animated(const std::vector<Handle<eng::AnimationState> >& states, int handJoint = 1) {
    // Decoded by the asset reader, whose classes build the engine's objects.
    GameContract::IO::AnimationPtr asset = GameContract::IO::AnimationPtr::dynamicCast(
        testsupport::roundTrip(renderingfixture::assetOf(renderingfixture::animationJson())));
    GameClient::AnimatedRenderingTypeArgs args;
    args.name = "crate";
    args.model = eng::dynamicHandleCast<eng::Node>(eng::buildFromIO(asset->model));
    args.location = &ResourceLocation::Animation;
    args.assetValue = 7;
    args.skeleton = new eng::Skeleton(asset->skeleton);
    args.animationStates = states;
    args.attachmentPoints.push_back(GameClient::AttachmentPoint("hand", handJoint));
    return new AnimatedRenderingType(args);
}

// A null list and an empty one both give an empty vector, so tests that must tell them apart check
// the pointer themselves.
std::vector<std::string> namesOf(const AnimatedRenderingType::StateList* list) {
    std::vector<std::string> names;
    if (list)
        for (const Handle<eng::AnimationState>& s : *list) names.push_back(s->name);
    return names;
}

} // namespace

TEST_F(RenderingTypeTest, NumberedStatesFormGroups) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warn("com.corvane.client.resource", eng::LEVEL_WARN);
    Handle<AnimatedRenderingType> type =
        animated({state("attack.01", true), state("attack.02", true), state("idle", true), state("run.2b", true),
                  state("walk.", true), state("cast.03", false), state("pose", false)});

    // A state joins the group named before its dot when what follows is all digits: "attack.01"
    // goes to "attack". "run.2b" fails that and forms a group under its full name, while the empty
    // suffix of "walk." passes and gives "walk".
    EXPECT_EQ((std::vector<std::string>{"attack.01", "attack.02"}), namesOf(type->findAnimationGroup("attack")));
    EXPECT_EQ((std::vector<std::string>{"idle"}), namesOf(type->findAnimationGroup("idle")));
    EXPECT_EQ((std::vector<std::string>{"run.2b"}), namesOf(type->findAnimationGroup("run.2b")));
    EXPECT_EQ(nullptr, type->findAnimationGroup("run"));
    EXPECT_EQ((std::vector<std::string>{"walk."}), namesOf(type->findAnimationGroup("walk")));
    // The numbered state without clip: warned, its group stays empty, it is no animation.
    ASSERT_NE(nullptr, type->findAnimationGroup("cast"));
    EXPECT_TRUE(type->findAnimationGroup("cast")->empty());
    EXPECT_FALSE(type->findAnimation("cast.03"));
    EXPECT_TRUE(capture.contains("Loaded animation cast for AnimatedRenderingType crate with no clip"));
    // An unnumbered one is kept.
    EXPECT_TRUE(type->findAnimation("pose"));
    EXPECT_TRUE(type->findAnimation("attack.02"));
    EXPECT_EQ(7, type->getAssetValue());
    EXPECT_EQ(3, meshOf(type)->getMeshData()->getVertexCount()) << "the rendering type part reduces";
}

TEST_F(RenderingTypeTest, AttachmentTransformsAtEventsAreComputedOnceAndUnknownPointsAreTheIdentity) {
    Handle<AnimatedRenderingType> type = animated({state("attack.01", true), state("idle", true)});
    Handle<GameClient::AnimationVariant> attack(new GameClient::AnimationVariant(type->findAnimation("attack.01")));

    // "hit" is at 1 s, where the joint's channel ends at (1,2,0); at time 0 it is at (0,2,0). The
    // x value alone therefore tells which time was used.
    const eng::EngTransform hit = type->getAttachmentTransformAtEvent(attack, "hit", "hand");
    EXPECT_NEAR(1.0f, hit.translation.x, 1e-5f);
    EXPECT_NEAR(2.0f, hit.translation.y, 1e-5f);
    // An event the animation does not have is taken at time 0.
    const eng::EngTransform start = type->getAttachmentTransformAtEvent(attack, "nothing", "hand");
    EXPECT_NEAR(0.0f, start.translation.x, 1e-5f);
    EXPECT_NEAR(2.0f, start.translation.y, 1e-5f);

    const eng::EngTransform none = type->getAttachmentTransformAtEvent(attack, "hit", "foot");
    EXPECT_EQ(glm::vec3(0.0f), none.translation);
    EXPECT_EQ(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), none.rotation);
    EXPECT_EQ(glm::vec3(1.0f), none.scale);
    // Cached per key: a changed state does not move an answer already given.
    type->findAnimation("attack.01")->events.clear();
    // With its events cleared the state no longer has "hit", and a new computation would fall back
    // to time 0 and give x = 0. Getting 1 again shows that the stored answer was used.
    EXPECT_NEAR(1.0f, type->getAttachmentTransformAtEvent(attack, "hit", "hand").translation.x, 1e-5f);
}

TEST_F(RenderingTypeTest, AttachmentJointOutsideTheSkeletonFailsTheLoad) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel error("com.corvane.client.resource", eng::LEVEL_ERROR);
    // Two joints allow the numbers 0 and 1, so 2 is the first one too high and -1 covers the lower
    // bound.
    EXPECT_THROW(animated({state("idle", true)}, 2), eng::IllegalArgumentException);
    EXPECT_THROW(animated({state("idle", true)}, -1), eng::IllegalArgumentException);
    EXPECT_TRUE(capture.contains("AnimatedRenderingType crate: attachment point hand names joint 2 of 2"));
    EXPECT_THROW(animated({state("idle", true), Handle<eng::AnimationState>()}), eng::NullHandleException);
}

TEST_F(RenderingTypeTest, AnimationManagersGetTheirOwnPoseAndVariants) {
    Handle<AnimatedRenderingType> type =
        animated({state("attack.01", true), state("attack.02", true), state("idle", true)});
    // Passing false asks for separate mesh data, unlike createInstance(), whose copy shares it
    // with the type.
    Handle<eng::Node> instance = type->createNodeInstance(false);
    eng::SkinnedMesh* skinned = GameClient::SpatialUtil::findSkinnedMesh(instance.get());
    ASSERT_NE(nullptr, skinned);
    EXPECT_NE(meshOf(type)->getMeshData().get(), skinned->getMeshData().get()) << "own mesh data asked for";

    // Filled by createAnimationManager, keyed by group name with one variant for each state of the
    // group in order, so index 1 of "attack" is "attack.02".
    AnimatedRenderingType::VariantMap variants;
    Handle<eng::AnimationManager> manager =
        type->createAnimationManager(Handle<eng::AnimationEventManager>(), instance, variants);
    // The mesh and the manager must hold the same pose object, or what the manager computes would
    // not reach the mesh.
    EXPECT_EQ(manager->getPose().get(), skinned->getCurrentPose().get());
    EXPECT_EQ(3u, manager->getStates().size());
    ASSERT_EQ(2u, variants["attack"].size());
    EXPECT_EQ(manager->getState("attack.02"), variants["attack"][1]->state.get());
    // Variants refer to the manager's own states, so playing one instance leaves the type's
    // states, shared by all instances, untouched.
    EXPECT_NE(type->findAnimation("attack.02").get(), variants["attack"][1]->state.get()) << "the manager's copy";
    EXPECT_EQ(1u, variants["idle"].size());
}
