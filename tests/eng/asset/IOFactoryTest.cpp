// The asset object factory: which decoded roots become engine objects, and how.
#include <eng/AnimationState>
#include <eng/IOConvert>
#include <eng/IOFactory>
#include <eng/IOModel.h>
#include <eng/IOWriter>
#include <eng/Node>
#include <eng/Skeleton>

#include "support/AssetSupport.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::floats;

namespace IO = eng::IO;
using eng::Handle;

TEST(AssetFactory, CreatesBuildersForItsSevenTypesOnly) {
    Ice::ValueFactoryPtr factory = eng::createAssetObjectFactory();
    const std::vector<std::string>& ids = eng::assetBuilderTypeIds();
    ASSERT_EQ(7u, ids.size());
    EXPECT_EQ("::eng::IO::Node", ids[0]);
    EXPECT_EQ("::eng::IO::AnimationState", ids[6]);
    // These names get a null object and not an exception. Two of them, Spatial and
    // FloatBufferData, belong to the same module as the built types, so sharing a prefix isn't
    // enough to get a builder.
    for (const char* other : {"::eng::IO::FloatBufferData", "::eng::IO::Font", "::eng::IO::Spatial",
                              "::GameContract::IO::Animation", "::nobody"}) {
        EXPECT_FALSE(factory->create(other)) << other;
    }
    for (const std::string& built : ids) {
        Ice::ObjectPtr made = factory->create(built);
        ASSERT_TRUE(made) << built;
        // A builder still reports the id of the type it was asked for, although its class also
        // derives from IOBuilder.
        EXPECT_EQ(built, made->ice_id());
        EXPECT_TRUE(dynamic_cast<eng::IOBuilder*>(made.get())) << built;
    }
}

TEST(AssetFactory, NodesKeepTheChildrenThatBuild) {
    testsupport::AssetReaderScope reader;
    // Numbers five to seven are the translation, which the built child must report as (1, 2, 3).
    IO::Transform moved = {0, 0, 0, 1, 1, 2, 3, 1, 1, 1};
    IO::NodePtr inner = new IO::Node("inner", moved, {});
    // Of three children only the last can be built: the first is null and the second is a plain
    // Spatial, which has no builder. The rest of the node must survive that. The missing transform
    // becomes the identity.
    IO::NodePtr root = new IO::Node("root", IceUtil::None, {IO::SpatialPtr(), new IO::Spatial("plain", IceUtil::None), inner});

    Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(testsupport::readPayload(eng::encodeAsset(root)));
    ASSERT_TRUE(node);
    EXPECT_EQ("root", node->getName());
    EXPECT_TRUE(node->getLocalTransform().isIdentity());
    ASSERT_EQ(1u, node->getNumberOfChildren()) << "the null and the plain spatial are left out";
    const Handle<eng::Spatial>& child = node->getChildren().front();
    EXPECT_EQ("inner", child->getName());
    EXPECT_EQ(node.get(), child->getParent());
    EXPECT_EQ(glm::vec3(1, 2, 3), child->getTranslation());

    // Null is treated in two ways: buildFromIO returns an empty handle for it, while constructing
    // a Node directly from a null pointer throws.
    EXPECT_FALSE(eng::buildFromIO(IO::SpatialPtr()));
    EXPECT_FALSE(eng::buildFromIO(new IO::Spatial("plain", IceUtil::None)));
    EXPECT_THROW(eng::Node(IO::NodePtr()), IceUtil::NullHandleException);
}

// The encoding lets an instance refer back to one already read. A payload that makes a node its own
// descendant must fail to decode (building it would recurse without end); a child shared by two
// places builds once per place.
TEST(AssetFactory, CyclicNodesAreRefusedAndSharedChildrenBuildPerPlace) {
    testsupport::AssetReaderScope reader;
    // The cycle takes two steps: root has to exist before inner can list it as a child, and only
    // then can inner be put under root.
    IO::NodePtr root = new IO::Node("root", IceUtil::None, {});
    IO::NodePtr inner = new IO::Node("inner", IceUtil::None, {root});
    root->children = {inner};
    const testsupport::Bytes cyclic = eng::encodeAsset(root);
    inner->children.clear(); // break the cycle for the reference counts
    EXPECT_THROW(testsupport::readPayload(cyclic), Ice::MarshalException);

    IO::NodePtr shared = new IO::Node("shared", IceUtil::None, {});
    // The same object now sits in three places, twice under inner and once under root. Unlike the
    // cycle above this has an end, so it must decode.
    inner->children = {shared, shared};
    root->children = {inner, shared};
    Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(testsupport::readPayload(eng::encodeAsset(root)));
    ASSERT_TRUE(node);
    ASSERT_EQ(2u, node->getNumberOfChildren());
    EXPECT_EQ("shared", node->getChildren().back()->getName());
    Handle<eng::Node> builtInner = eng::dynamicHandleCast<eng::Node>(node->getChildren().front());
    ASSERT_TRUE(builtInner);
    ASSERT_EQ(2u, builtInner->getNumberOfChildren());
    // An engine spatial has one parent, so a shared child can't be one object in several places.
    // Each place gets its own copy, even two places under the same parent.
    EXPECT_NE(builtInner->getChildren().front().get(), builtInner->getChildren().back().get());
}

TEST(AssetFactory, SkeletonsClipsAndStatesBuildEngineObjects) {
    testsupport::AssetReaderScope reader;
    IO::Joint root = {"root", 0, -32768, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1}};
    Handle<eng::Skeleton> skeleton = eng::dynamicHandleCast<eng::Skeleton>(
        testsupport::readPayload(eng::encodeAsset(new IO::Skeleton("sk", {root}))));
    ASSERT_TRUE(skeleton);
    EXPECT_EQ("sk", skeleton->getName());
    EXPECT_EQ(1u, skeleton->getJointCount());

    // The joint index comes from the digits in the channel name, so "_jnt4" makes the highest
    // joint 4. There are two times, so the value lists hold two groups: six numbers at three per
    // time and eight at four per time. The last time, 1.5, becomes the length of the clip.
    IO::AnimationChannelPtr channel =
        new IO::AnimationChannel("_jnt4", {0, 1.5f}, floats({0, 0, 0, 1, 1, 1}), IceUtil::None, floats({1, 0, 0, 0, 1, 0, 0, 0}));
    IO::AnimationClipPtr clip = new IO::AnimationClip("clip", {channel});
    Handle<eng::AnimationClip> engineClip =
        eng::dynamicHandleCast<eng::AnimationClip>(testsupport::readPayload(eng::encodeAsset(clip)));
    ASSERT_TRUE(engineClip);
    EXPECT_EQ(4, engineClip->getMaxJoint());
    EXPECT_EQ(1.5f, engineClip->getMaxTime());

    // The later keyframe is listed first on purpose. The built state must order its events by
    // time, so "swing" at 0.2 comes before "hit" at 0.8.
    IO::KeyframeSeq keyframes = {IO::Keyframe{0.8f, "hit"}, IO::Keyframe{0.2f, "swing"}};
    IO::AnimationStatePtr state = new IO::AnimationState("attack", 1, 0, clip, IO::Once, IO::Normal, keyframes, {});
    Handle<eng::AnimationState> engineState =
        eng::dynamicHandleCast<eng::AnimationState>(testsupport::readPayload(eng::encodeAsset(state)));
    ASSERT_TRUE(engineState);
    EXPECT_EQ("swing", engineState->events[0].name);
    EXPECT_EQ(1.5f, engineState->length);
}

TEST(AssetFactory, WrappersHoldTheirObjectOrNothing) {
    // The extra parentheses are needed: without them the line would declare a function and not an
    // object.
    eng::IOWrapper empty((Ice::ObjectPtr()));
    EXPECT_FALSE(empty.object());
    IO::FontPtr font = new IO::Font;
    {
        eng::IOWrapper wrapper(font);
        // One reference belongs to the local pointer and one to the wrapper. The count returns to
        // 1 once the wrapper is gone, so it neither leaks the object nor releases it twice.
        EXPECT_EQ(2, font->__getRef());
    }
    EXPECT_EQ(1, font->__getRef());
}

} // namespace
