// Skinned meshes: their joint attributes, CPU skinning, the matrix palette and pose listening.
#include <eng/AnimationClip>
#include <eng/AttachmentPoint>
#include <eng/BoundingBox>
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IOWriter>
#include <eng/Logger>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/SkinnedMesh>

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::expectVec;
using testsupport::floats;
using testsupport::shorts;

namespace IO = eng::IO;
using eng::Handle;

// Sine and cosine of 45 degrees, the two parts of a quaternion that turns by 90 degrees.
const float S = std::sqrt(0.5f);

// Two joints: the root at the origin and joint 1 at (1, 0, 0).
Handle<eng::Skeleton> twoJoints() {
    IO::SkeletonPtr skeleton = new IO::Skeleton;
    skeleton->name = "arm";
    // The transform lists the rotation with w last, then translation and scale, whereas glm::quat
    // and the clip keys in this test take w first.
    skeleton->joints.push_back(IO::Joint{"root", 0, -32768, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1}});
    // The inverse bind moves by -1 in x, which puts the elbow at (1, 0, 0) in model space.
    skeleton->joints.push_back(IO::Joint{"elbow", 1, 0, {0, 0, 0, 1, -1, 0, 0, 1, 1, 1}});
    return eng::createSkeleton(skeleton);
}

// Three vertices: one on each joint alone, one halfway between them, all as a triangle fan.
IO::SkinnedMeshPtr armAsset() {
    IO::SkinnedMeshPtr mesh = new IO::SkinnedMesh;
    mesh->name = "sleeve";
    // Vertices 1 and 2 share the position (2, 0, 0), so any difference between them after skinning
    // comes from their weights alone.
    mesh->vertices = new IO::FloatBufferData(3, floats({0.5f, 0, 0, 2, 0, 0, 2, 0, 0}));
    mesh->normals = new IO::FloatBufferData(3, floats({0, 1, 0, 0, 1, 0, 0, 1, 0}));
    eng::Handle<eng::Buffer<unsigned short> > indices = shorts({0, 1, 2});
    mesh->indices = IO::IndexBufferDataPtr(new IO::ShortIndexBufferData(indices));
    mesh->indexMode = IO::TriangleFan;
    mesh->weightsPerVertex = 2;
    // Two entries per vertex, paired with the weights below: vertex 0 is (joint 0, 1), (joint 1,
    // 0), vertex 1 is (joint 1, 1), (joint 0, 0), and vertex 2 has both joints at 0.5.
    mesh->jointIndices = shorts({0, 1, 1, 0, 0, 1});
    mesh->weights = floats({1, 0, 1, 0, 0.5f, 0.5f});
    return mesh;
}

glm::vec3 vertex(const eng::MeshData& data, int v) {
    const eng::Buffer<float>& p = *data.vertexBuffer->buffer;
    return glm::vec3(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
}

TEST(SkinnedMesh, AClipTurningOneJointSkinsHalfWeightedVerticesHalfway) {
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(twoJoints()));
    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh(armAsset()));
    // With GPU skinning off the mesh keeps a second MeshData for the skinned result, which
    // getSkinnedData returns.
    mesh->setGpuSkinning(false);
    // Joins the pose as a listener, so a later pose update skins the mesh without a call from
    // here.
    mesh->setCurrentPose(pose);

    Handle<eng::Node> model(new eng::Node("model"));
    Handle<eng::Node> glove(new eng::Node("glove"));
    model->attachChild(mesh);
    model->attachChild(glove);
    glove->setTranslation(glm::vec3(1, 0, 0));
    Handle<eng::AttachmentPoint> hand(new eng::AttachmentPoint("hand", 1, glove, false));
    pose->addListener(hand.get());

    // The clip turns joint 1 by 90 degrees about z over one second.
    IO::AnimationChannelPtr turn = new IO::AnimationChannel(
        "_jnt1", {0, 1}, floats({1, 0, 0, 1, 0, 0}), IceUtil::None, floats({1, 0, 0, 0, S, 0, 0, S}));
    // Both translation keys repeat (1, 0, 0), the elbow's offset from the root, so the elbow turns
    // in place.
    Handle<eng::AnimationClip> clip = eng::createAnimationClip(new IO::AnimationClip("bend", {turn}));
    // Time 1 is the last key, the full turn. No pose->update() follows, so this helper has to
    // update the pose for the mesh and the glove to move.
    testsupport::poseFromClip(*pose, *clip, 1.0f);

    const eng::MeshData& skinned = *mesh->getSkinnedData();
    expectVec(glm::vec3(0.5f, 0, 0), vertex(skinned, 0)); // on the root only
    expectVec(glm::vec3(1, 1, 0), vertex(skinned, 1));    // on the elbow only: turned about (1, 0, 0)
    // The root leaves the vertex at (2, 0, 0) and the elbow takes it to (1, 1, 0); equal weights
    // give the mean, (1.5, 0.5, 0).
    expectVec(glm::vec3(1.5f, 0.5f, 0), vertex(skinned, 2)); // half and half: halfway
    const eng::Buffer<float>& normals = *skinned.normalBuffer->buffer;
    // Element 3 is the x of vertex 1's normal, which turns from (0, 1, 0) to (-1, 0, 0).
    EXPECT_NEAR(-1.0f, normals[3], 1e-5) << "the elbow's normal turns with it";
    expectVec(glm::vec3(0.5f, 0, 0), vertex(*mesh->getMeshData(), 0)); // the source stays as it was

    // The palette is what CPU skinning used: global times inverse bind, per joint.
    for (size_t j = 0; j < 2; ++j) {
        const glm::mat4 expected =
            eng::multiply(pose->getGlobalTransforms()[j], pose->getSkeleton()->getJoints()[j].inverseBind).toMatrix();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(expected[c][r], pose->getSkinMatrices()[j][c][r], 1e-6);
    }
    const glm::vec4 viaPalette = pose->getSkinMatrices()[1] * glm::vec4(2, 0, 0, 1);
    expectVec(glm::vec3(1, 1, 0), glm::vec3(viaPalette));

    // The attached glove follows the elbow: its offset (1, 0, 0) turned by 90 degrees.
    expectVec(glm::vec3(1, 1, 0), glove->getTranslation());
    // The pose holds a plain pointer to the attachment point, which is destroyed before the pose
    // when the test ends.
    pose->removeListener(hand.get());
}

TEST(SkinnedMesh, JointAttributesAreWidenedToFourPerVertex) {
    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh(armAsset()));
    // The count stays that of the asset, although the buffers below hold four values per vertex;
    // writing the asset back depends on it.
    EXPECT_EQ(2, mesh->getWeightsPerVertex());
    const eng::MeshData& data = *mesh->getMeshData();
    ASSERT_TRUE(data.jointIndexBuffer && data.jointWeightBuffer);
    EXPECT_EQ(4, data.jointIndexBuffer->getValuesPerTuple());
    // Joint numbers are stored as floats. The padding names joint 0, which does no harm because
    // its weight is 0.
    EXPECT_EQ(std::vector<float>({0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}),
              std::vector<float>(data.jointIndexBuffer->buffer->begin(), data.jointIndexBuffer->buffer->end()));
    EXPECT_EQ(std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}),
              std::vector<float>(data.jointWeightBuffer->buffer->begin(), data.jointWeightBuffer->buffer->end()));

    // The asset form narrows them back.
    IO::SkinnedMeshPtr back = IO::SkinnedMeshPtr::dynamicCast(mesh->createIOObject());
    ASSERT_TRUE(back);
    EXPECT_EQ(2, back->weightsPerVertex);
    EXPECT_EQ(std::vector<unsigned short>({0, 1, 1, 0, 0, 1}),
              std::vector<unsigned short>(back->jointIndices->begin(), back->jointIndices->end()));
    EXPECT_EQ(0.5f, (*back->weights)[5]);

    // Joint lists replaced by ones too short for the vertices are written empty, not read past.
    mesh->getMeshData()->jointIndexBuffer = Handle<eng::FloatBufferData>(new eng::FloatBufferData(floats({0, 1}), 4));
    back = IO::SkinnedMeshPtr::dynamicCast(mesh->createIOObject());
    ASSERT_TRUE(back);
    // Three vertices at four values each need 12 joint numbers and the buffer has 2. The weights
    // are judged separately and keep their 3 * 2 values.
    EXPECT_EQ(0u, back->jointIndices->limit());
    EXPECT_EQ(6u, back->weights->limit());
}

TEST(SkinnedMesh, RefusesAssetsItCannotSkin) {
    testsupport::CaptureAppender capture;
    IO::SkinnedMeshPtr tooMany = armAsset();
    tooMany->weightsPerVertex = 5;
    try {
        eng::SkinnedMesh mesh(tooMany);
        ADD_FAILURE() << "built";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Skinned mesh has too many weights per vertex.  Maximum is 4.", e.message());
    }
    // The log names the mesh and its count, which the exception's text leaves out.
    EXPECT_TRUE(capture.contains("Skinned mesh sleeve has too many 5 weights per vertex.  Maximum is 4."));

    IO::SkinnedMeshPtr none = armAsset();
    none->weightsPerVertex = 0;
    // The variable needs a name: eng::SkinnedMesh(none); would declare a variable called none and
    // not use the asset.
    EXPECT_THROW(eng::SkinnedMesh m(none), eng::IllegalArgumentException);

    IO::SkinnedMeshPtr shortWeights = armAsset();
    // Three vertices with two weights each need 6 values, so 5 is one too few.
    shortWeights->weights = floats({1, 0, 1, 0, 0.5f});
    EXPECT_THROW(eng::SkinnedMesh m(shortWeights), eng::IllegalArgumentException);
    IO::SkinnedMeshPtr shortJoints = armAsset();
    shortJoints->jointIndices = shorts({0, 1});
    EXPECT_THROW(eng::SkinnedMesh m(shortJoints), eng::IllegalArgumentException);
}

TEST(SkinnedMesh, CpuCopyKeepsThePrimitivesAndUnknownJointsAreSkipped) {
    IO::SkinnedMeshPtr asset = armAsset();
    asset->jointIndices = shorts({0, 7, 1, 0, 0, 1}); // vertex 0 names joint 7 with weight 0
    asset->weights = floats({0, 0, 1, 0, 0.5f, 0.5f});
    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh(asset));
    mesh->setGpuSkinning(false);
    const eng::MeshData& copy = *mesh->getSkinnedData();
    // The index buffer is shared with the source and not duplicated; only the vertex data differs
    // between the two.
    EXPECT_EQ(mesh->getMeshData()->indexBuffer.get(), copy.indexBuffer.get());
    EXPECT_EQ(2, copy.indexMode);
    EXPECT_EQ(3, copy.getVertexCount());

    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(twoJoints()));
    mesh->setCurrentPose(pose);
    pose->update();
    // The result is a plain weighted sum with no fallback to the unskinned position, so weights
    // that add up to 0 give the origin.
    expectVec(glm::vec3(0), vertex(copy, 0)); // all weights 0: the origin

    (*mesh->getMeshData()->jointWeightBuffer->buffer)[1] = 1.0f; // joint 7 now matters
    testsupport::ScopedLogLevel level("com.corvane.eng.SkinnedMesh", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // Changing a weight does not change the pose, so an update would notify nobody and the mesh is
    // skinned directly. Only positions are asked for.
    mesh->skin(copy.vertexBuffer->buffer, Handle<eng::Buffer<float> >());
    EXPECT_TRUE(capture.contains("joint 7 is not in a pose of 2 joints"));
    // An unknown joint adds nothing even with weight 1, and its share is not passed on to other
    // joints.
    expectVec(glm::vec3(0), vertex(copy, 0));
}

TEST(SkinnedMesh, PosesAreJoinedLeftAndLeftOnDestruction) {
    Handle<eng::SkeletonPose> first(new eng::SkeletonPose(twoJoints()));
    Handle<eng::SkeletonPose> second(new eng::SkeletonPose(twoJoints()));
    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh(armAsset()));

    // GPU skinning never touches the own mesh data.
    mesh->setCurrentPose(first);
    first->localTransforms[1].rotation = glm::quat(S, 0, 0, S);
    first->update();
    // The elbow has turned, yet the vertex keeps its bind position, since the source data is the
    // input for every later skinning.
    expectVec(glm::vec3(2, 0, 0), vertex(*mesh->getMeshData(), 1));

    mesh->setGpuSkinning(false);
    mesh->setCurrentPose(second);
    // Setting a pose has to leave the previous one, or the mesh would be skinned by both.
    EXPECT_EQ(0u, first->getListenerCount());
    EXPECT_EQ(1u, second->getListenerCount());
    second->update(); // nothing changed, but a new listener hears the next update
    // The second pose is still the bind pose; a leftover of the first one's turn would show as (1,
    // 1, 0).
    expectVec(glm::vec3(2, 0, 0), vertex(*mesh->getSkinnedData(), 1));

    Handle<eng::SkinnedMesh> copy = eng::dynamicHandleCast<eng::SkinnedMesh>(mesh->makeCopy(true, true));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isGpuSkinning());
    // The copy follows the same pose as a listener of its own, so each of the two meshes has to
    // leave it separately.
    EXPECT_EQ(2u, second->getListenerCount());

    // These are the last handles, so both meshes are destroyed here, and their destructors have to
    // take them out of the pose.
    mesh = nullptr;
    copy = nullptr;
    EXPECT_EQ(0u, second->getListenerCount());
    // The update notifies listeners only when something has changed.
    second->localTransforms[0].translation.x = 1;
    second->update(); // would reach freed listeners if they had stayed
}

TEST(SkinnedMesh, BoundsFromThePoseOrTheSkinnedVertices) {
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(twoJoints()));
    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh(armAsset()));
    // The bound's type is chosen by the caller; updateModelBound then fits this empty box.
    mesh->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->setCurrentPose(pose);
    pose->localTransforms[1].rotation = glm::quat(S, 0, 0, S);
    pose->update();

    mesh->updateModelBound(); // GPU skinning: fitted to a skinned scratch copy
    // This reference is used again after the second update, so the checks rely on the box being
    // refitted in place and not replaced.
    const eng::BoundingBox& box = static_cast<const eng::BoundingBox&>(*mesh->getModelBound());
    EXPECT_NEAR(0.5f, box.yExtent, 1e-5); // skinned vertices span y 0 to 1
    EXPECT_NEAR(0.5f, box.center.y, 1e-5);

    // Now only the joint positions count. The elbow's turn does not move the elbow itself, so both
    // joints have y = 0 and the height comes from the padding alone.
    mesh->boundFromPose = true;
    mesh->boundPadding = glm::vec3(1);
    mesh->updateModelBound(); // the joints at (0, 0, 0) and (1, 0, 0), padded
    EXPECT_NEAR(0.5f, box.center.x, 1e-5);
    EXPECT_NEAR(0.0f, box.center.y, 1e-5);
    EXPECT_GE(box.yExtent, 1.0f);
}

TEST(SkinnedMesh, OldSkinnedMeshesBuildLikeSkinnedMeshes) {
    testsupport::AssetReaderScope reader;
    IO::SkinnedMeshPtr current = armAsset();
    // The old form also carries a skeleton of its own, for which the current form has no field. It
    // is given another name and no joints, so using it would not go unnoticed.
    IO::OldSkinnedMeshPtr old = new IO::OldSkinnedMesh(current->name, current->transform, current->vertices,
                                                       current->normals, current->colors, current->textureCoords,
                                                       current->indices, current->indexMode, 2, current->jointIndices,
                                                       current->weights, new IO::Skeleton("ignored", {}));
    // Both forms are encoded and read back, so the comparison covers the reader's choice of class
    // as well as the constructor.
    Handle<eng::SkinnedMesh> fromOld = eng::dynamicHandleCast<eng::SkinnedMesh>(testsupport::readPayload(eng::encodeAsset(old)));
    Handle<eng::SkinnedMesh> fromNew =
        eng::dynamicHandleCast<eng::SkinnedMesh>(testsupport::readPayload(eng::encodeAsset(current)));
    ASSERT_TRUE(fromOld && fromNew);
    EXPECT_EQ(fromNew->getName(), fromOld->getName());
    EXPECT_EQ(fromNew->getWeightsPerVertex(), fromOld->getWeightsPerVertex());
    const eng::MeshData& a = *fromOld->getMeshData();
    const eng::MeshData& b = *fromNew->getMeshData();
    EXPECT_EQ(b.getVertexCount(), a.getVertexCount());
    EXPECT_EQ(b.indexMode, a.indexMode);
    // Compares the widened buffers, four values per vertex, so a difference in padding would fail
    // as well.
    EXPECT_EQ(std::vector<float>(b.jointWeightBuffer->buffer->begin(), b.jointWeightBuffer->buffer->end()),
              std::vector<float>(a.jointWeightBuffer->buffer->begin(), a.jointWeightBuffer->buffer->end()));
    EXPECT_EQ(std::vector<float>(b.jointIndexBuffer->buffer->begin(), b.jointIndexBuffer->buffer->end()),
              std::vector<float>(a.jointIndexBuffer->buffer->begin(), a.jointIndexBuffer->buffer->end()));
}

} // namespace
