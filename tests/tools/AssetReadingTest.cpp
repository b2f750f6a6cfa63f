// Containers described in JSON and written by the asset writer, read back into engine objects.
#include <assetc/AssetWriter.h>

#include <eng/AnimationState>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include "support/AssetSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace assetreadingtest {

namespace {

namespace IO = eng::IO;
using eng::Handle;

// Writes the described asset as a container file and reads the file back through the reader.
Handle<EngObject> writeAndRead(const std::string& json) {
    // The folder lives only as long as this call, so the file is read into memory before the asset
    // is built from it. Each test opens an AssetReaderScope before it calls this.
    testsupport::TempDir dir;
    const std::string path = dir.file("asset.afe");
    assetc::writeFile(path, eng::writeAssetContainer(assetc::assetFromJsonText(json)));
    const std::string bytes = dir.read("asset.afe");
    return testsupport::readContainer(testsupport::Bytes(bytes.begin(), bytes.end()));
}

// The root leaves out its parent and its bind pose. The elbow gives both, and its translation of
// -1 is what the skeleton test looks for.
const char* const SKELETON = R"({"type": "Skeleton", "name": "arm", "joints": [
    {"name": "root", "index": 0},
    {"name": "elbow", "index": 1, "parentIndex": 0, "inverseBindPose": {"translation": [-1, 0, 0]}}]})";

// Nine values make three vertices. With one weight per vertex there are three joint indices and
// three weights: the first vertex follows joint 0, the other two joint 1.
const char* const SKINNED = R"({"type": "SkinnedMesh", "name": "sleeve",
    "vertices": {"values": [0, 0, 0, 2, 0, 0, 2, 1, 0]}, "indexMode": "Triangles",
    "weightsPerVertex": 1, "jointIndices": [0, 1, 1], "weights": [1, 1, 1]})";

// The keyframes are out of time order, and one channel name ends in a number while the other has
// none; the tests below depend on both. For each time a channel has three translation values and
// four rotation values.
const char* const WALK = R"({"type": "AnimationState", "name": "walk.2", "wrapMode": "Loop",
    "keyframes": [{"time": 0.8, "name": "hit"}, {"time": 0.2, "name": "swing"}],
    "clip": {"name": "walk", "channels": [
        {"name": "_jnt1", "times": [0, 1.5], "translations": [1, 0, 0, 1, 0, 0], "rotations": [1, 0, 0, 0, 1, 0, 0, 0]},
        {"name": "root", "times": [0], "translations": [0, 0, 0], "rotations": [1, 0, 0, 0]}]}})";

TEST(AssetReading, NodeWithTwoMeshesBecomesAnEngineNodeWithTwoMeshes) {
    testsupport::AssetReaderScope reader;
    Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(writeAndRead(R"({
        "type": "Node", "name": "crate", "transform": {"translation": [0, 0, 5]},
        "children": [
            {"type": "Mesh", "name": "lid", "transform": {"translation": [0, 1, 0]},
             "vertices": {"values": [0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1]},
             "indices": {"type": "ByteIndexBufferData", "indices": [0, 1, 2, 1, 3, 2]}, "indexMode": "Triangles"},
            {"type": "Mesh", "name": "box",
             "vertices": {"values": [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0]}, "indexMode": "TriangleStrip"}
        ]})"));
    ASSERT_TRUE(node);
    EXPECT_EQ("crate", node->getName());
    EXPECT_EQ(glm::vec3(0, 0, 5), node->getTranslation());
    ASSERT_EQ(2u, node->getNumberOfChildren());
    std::vector<eng::Mesh*> meshes;
    // The plain pointers stay valid because `node` holds its children until the test ends. Both
    // are checked for null before use.
    for (const Handle<eng::Spatial>& child : node->getChildren()) meshes.push_back(child->asMesh());
    ASSERT_TRUE(meshes[0] && meshes[1]);
    EXPECT_EQ("lid", meshes[0]->getName());
    EXPECT_EQ(glm::vec3(0, 1, 0), meshes[0]->getTranslation());
    // Two triangles, 0-1-2 and 1-3-2, over four vertices: six indices.
    EXPECT_EQ(6, meshes[0]->getMeshData()->indexBuffer->getCount());
    EXPECT_EQ("box", meshes[1]->getName());
    // This mesh has no indices, so its size shows in the vertices: 12 values, three for each, make
    // 4.
    EXPECT_EQ(4, meshes[1]->getMeshData()->getVertexCount());
    // The description's "TriangleStrip" arrives in the engine as the number 1.
    EXPECT_EQ(1, meshes[1]->getMeshData()->indexMode);
}

TEST(AssetReading, SkeletonsSkinnedMeshesAndAnimationStates) {
    testsupport::AssetReaderScope reader;
    Handle<eng::Skeleton> skeleton = eng::dynamicHandleCast<eng::Skeleton>(writeAndRead(SKELETON));
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(1, skeleton->findJoint("elbow"));
    // The position in getJoints() is the index that findJoint gave for "elbow".
    EXPECT_EQ(glm::vec3(-1, 0, 0), skeleton->getJoints()[1].inverseBind.translation);

    Handle<eng::SkinnedMesh> mesh = eng::dynamicHandleCast<eng::SkinnedMesh>(writeAndRead(SKINNED));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(1, mesh->getWeightsPerVertex());
    // The buffer holds 12 units for three vertices, four for each, although the description gives
    // a single joint index per vertex.
    EXPECT_EQ(12u, mesh->getMeshData()->jointIndexBuffer->buffer->limit());

    Handle<eng::AnimationState> state = eng::dynamicHandleCast<eng::AnimationState>(writeAndRead(WALK));
    ASSERT_TRUE(state);
    EXPECT_EQ("walk.2", state->name);
    EXPECT_EQ(eng::AnimationState::Loop, state->wrapMode);
    // The description states no length. 1.5 is the latest time in the clip's channels; the last
    // keyframe is earlier, at 0.8.
    EXPECT_EQ(1.5f, state->length);
    ASSERT_EQ(2u, state->events.size());
    // "hit" at 0.8 stands first in the description, but "swing" at 0.2 has to come first here.
    EXPECT_EQ("swing", state->events[0].name) << "keyframes sorted by time";
    const std::vector<Handle<eng::AnimationChannel> >& channels = state->clip->getChannels();
    ASSERT_EQ(2u, channels.size());
    // The joint comes from the channel's name: "_jnt1" gives 1, while "root" has no number and
    // gives -1. The state is read without a skeleton, so the joint called "root" in SKELETON plays
    // no part. The highest joint is then 1.
    EXPECT_EQ(1, channels[0]->getJoint());
    EXPECT_EQ(-1, channels[1]->getJoint());
    EXPECT_EQ(1, state->clip->getMaxJoint());
}

TEST(AssetReading, FontsElevationsAndAnimationsComeWrapped) {
    testsupport::AssetReaderScope reader;
    // A font comes back inside a wrapper object; unwrap takes out the IO data, which is then
    // checked field by field without an engine object.
    IO::FontPtr font = IO::FontPtr::dynamicCast(testsupport::unwrap(writeAndRead(R"({"type": "Font", "name": "serif",
        "info": {"face": "Serif", "size": 24, "padding": [1, 2, 3, 4], "spacing": [1, 1]},
        "common": {"lineHeight": 30, "base": 24, "scaleW": 256, "scaleH": 256, "pages": 1},
        "pages": [{"id": 0, "file": "serif_0.png"}],
        "chars": [{"id": 65, "width": 10, "xadvance": 11}, {"id": 66}]})")));
    ASSERT_TRUE(font && font->info && font->common);
    EXPECT_EQ(24, font->info->size);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), font->info->padding);
    ASSERT_EQ(2u, font->chars.size());
    EXPECT_EQ(11, font->chars[0]->xadvance);
    // The description has no kernings, and that reads back as an empty list.
    EXPECT_TRUE(font->kernings.empty());

    GameContract::IO::ElevationDataPtr elevation = GameContract::IO::ElevationDataPtr::dynamicCast(
        testsupport::unwrap(writeAndRead(R"({"type": "ElevationData", "originX": 10, "maxZ": 20,
            "heights": [1, 2, 3, 4, 5, null, 7, 8]})")));
    ASSERT_TRUE(elevation);
    EXPECT_EQ(10.0f, elevation->originX);
    EXPECT_EQ(20.0f, elevation->maxZ);
    // The null counts as a height: all eight values are there, and the sixth, at index 5, is NaN.
    ASSERT_EQ(8u, elevation->heights->limit());
    EXPECT_TRUE(std::isnan((*elevation->heights)[5]));

    // The three descriptions above are put in whole as members of a larger one. The "idle" state
    // has no "type", unlike WALK: a member's class can follow from where it stands.
    const std::string animationJson = std::string(R"({"type": "Animation", "leadingValue": 3, "trailingValue": 4,
        "model": {"type": "Node", "name": "body", "children": [)") + SKINNED + R"(]},
        "skeleton": )" + SKELETON + R"(, "states": [)" + WALK + R"(, {"name": "idle", "clip": {"channels": []},
        "keyframes": [{"time": 2, "name": "end"}]}],
        "namedJoints": [{"name": "hand", "jointIndex": 1}]})";
    GameContract::IO::AnimationPtr animation =
        GameContract::IO::AnimationPtr::dynamicCast(testsupport::unwrap(writeAndRead(animationJson)));
    ASSERT_TRUE(animation);
    EXPECT_EQ(3, animation->leadingValue);
    EXPECT_EQ(4, animation->trailingValue);
    ASSERT_EQ(1u, animation->namedJoints.size());
    EXPECT_EQ("hand", animation->namedJoints[0].name);
    ASSERT_EQ(2u, animation->states.size());
    // "idle" has a clip without channels, and its keyframe survives the round trip all the same.
    EXPECT_EQ("end", animation->states[1]->keyframes.back().name);

    // Its members build into the engine's objects on request.
    Handle<eng::Spatial> model = eng::buildFromIO(animation->model);
    // The animation holds IO data for its model, skeleton and states, so the calls from here on
    // test the conversion functions directly, where the earlier tests had the reader do that work.
    ASSERT_TRUE(model && model->asNode());
    EXPECT_TRUE(eng::dynamicHandleCast<eng::SkinnedMesh>(model->asNode()->getChildren().front()));
    EXPECT_EQ(2u, eng::createSkeleton(animation->skeleton)->getJointCount());
    EXPECT_EQ("walk.2", eng::createAnimationState(animation->states[0])->name);
}

} // namespace

} // namespace assetreadingtest
