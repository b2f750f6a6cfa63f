// The munge node: which props it accepts by their ranges' mesh names, the bounds it refuses, and
// hiding and showing a prop's triangles in its private index copies, which leave the source
// buffers untouched.
#include "scene/builder/PropLevelBuilder.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <gtest/gtest.h>

#include <vector>

namespace MungePropTest {

using namespace GameClient;
using eng::Handle;

// Builds a munge over a model of two meshes, registers props on index ranges of the first and
// reads back which indices that mesh would draw. The fixture fills both index buffers before it
// makes the munge, and keeps a handle on the first mesh's starting buffer so that later changes
// can be compared with it. A prop has to be accepted by tryAddProp before hideProp and showProp
// have a range to work on. The fixture's munge is never added to the scene, which the last test
// depends on.
class MungePropTest : public ::testing::Test {
protected:
    // A munge of one mesh "merged" of ten 16-bit indices 1..10, and a second mesh "other".
    MungePropTest() {
        const Handle<eng::Node> model(new eng::Node("munge.1"));
        for (const char* name : {"merged", "other"}) {
            const Handle<eng::Mesh> mesh(new eng::Mesh(name));
            const Handle<eng::MeshData> data(new eng::MeshData);
            data->indexBuffer = new eng::IndexBufferData(10, 1000);
            // No stored index is 0, so a zero read back later can only come from hiding.
            for (int i = 0; i < 10; ++i) data->indexBuffer->put(i, i + 1);
            mesh->setMeshData(data);
            model->attachChild(mesh);
            meshes.push_back(mesh);
        }
        source = meshes[0]->getMeshData()->indexBuffer;
        munge = new MungePropNode(AbstractSceneNodeBuilderPtr(), kit.scene, model, Handle<AbstractModelCGO>(),
                                  Handle<AnimationControllerBuilder>());
    }
    Handle<PropNode> prop(const std::string& id) {
        return new PropNode(kit.scene, Handle<eng::Spatial>(new eng::Node(id)), id, id);
    }
    std::vector<int> merged() const {
        std::vector<int> values;
        // Looked up again on each call, because the mesh gets another buffer once a prop is
        // accepted; a stored handle such as source would show the old one.
        const Handle<eng::IndexBufferData>& buffer = meshes[0]->getMeshData()->indexBuffer;
        for (int i = 0; i < buffer->getCount(); ++i) values.push_back(buffer->get(i));
        return values;
    }

    // Declared first, so the scene is destroyed after the munge that was built on it.
    testsupport::SceneKit kit;
    std::vector<Handle<eng::Mesh> > meshes;
    Handle<eng::IndexBufferData> source;
    Handle<MungePropNode> munge;
};

TEST_F(MungePropTest, APropIsAcceptedByItsMeshNamesAndRangesOutsideTheBufferAreRefused) {
    const Handle<PropNode> named = prop("prop.a");
    // The end of a range is exclusive: 3 to 6 covers positions 3, 4 and 5.
    EXPECT_TRUE(munge->tryAddProp(named.get(), PropIndexRanges{PropIndexRange("merged", 3, 6)}, PropIndexRanges()));
    EXPECT_EQ(munge.get(), named->munge);
    const Handle<PropNode> stranger = prop("prop.b");
    // "merge" is only the beginning of "merged", so this fails if names are compared by prefix
    // instead of as a whole.
    EXPECT_FALSE(munge->tryAddProp(stranger.get(), PropIndexRanges{PropIndexRange("merge", 0, 3)}, PropIndexRanges()));
    EXPECT_FALSE(stranger->munge);

    testsupport::ScopedLogLevel warnings("com.corvane.scene.node.MungePropNode", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Handle<PropNode> past = prop("prop.c");
    // The last valid position is 9. The first range would reach position 10, the second starts
    // before the buffer and the third ends before it begins.
    for (const PropIndexRange& bad : {PropIndexRange("merged", 8, 11), PropIndexRange("merged", -1, 2),
                                      PropIndexRange("merged", 5, 4)})
        EXPECT_FALSE(munge->tryAddProp(past.get(), PropIndexRanges{bad}, PropIndexRanges()))
            << bad.first << ".." << bad.end;
    EXPECT_EQ(3u, capture.count("outside its 10 indices"));
    // Only prop.a is listed; a refused prop leaves no entry behind.
    EXPECT_EQ(1u, munge->propList.size());
}

TEST_F(MungePropTest, HidingZeroesExactlyThePropsRangeAndShowingRestoresTheSourceValues) {
    const Handle<PropNode> a = prop("prop.a");
    ASSERT_TRUE(munge->tryAddProp(a.get(), PropIndexRanges{PropIndexRange("merged", 3, 6)}, PropIndexRanges()));
    EXPECT_NE(source.get(), meshes[0]->getMeshData()->indexBuffer.get()) << "drawn from a private copy";
    munge->hideProp(a.get());
    // Positions 3 to 5 held 4, 5 and 6. Three equal indices make a triangle without area, so
    // nothing is drawn while the buffer keeps its length and the other ranges keep their
    // positions.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 0, 0, 7, 8, 9, 10}), merged());
    EXPECT_TRUE(meshes[0]->getMeshData()->indexBuffer->dirty);
    // The second hide must not take the zeros for the values to restore, or the show below would
    // bring back 0, 0, 0 instead of 4, 5, 6.
    munge->hideProp(a.get());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 0, 0, 7, 8, 9, 10}), merged()) << "idempotent";
    EXPECT_EQ(4, source->get(3)) << "the source stays";
    munge->showProp(a.get());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), merged());
    munge->showProp(a.get());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), merged());

    const Handle<PropNode> unknown = prop("prop.z");
    munge->hideProp(unknown.get());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), merged()) << "a prop it does not know";
}

TEST_F(MungePropTest, AMungeThatNeverEnteredTheSceneLeavesTheScenesMungeListAlone) {
    // Both munges have a model named "munge.1", but only this one enters the scene. If destroy
    // removed the list entry by name without asking whether its own node was in the scene, it
    // would drop this one.
    const Handle<MungePropNode> other(new MungePropNode(kit.scene, Handle<eng::Spatial>(new eng::Node("munge.1"))));
    other->addToScene();
    munge->destroy();
    EXPECT_TRUE(munge->isDestroyed());
    EXPECT_EQ(1u, kit.scene->getMungeProps().count("munge.1")) << "the one of that name in the scene stays";
}

} // namespace MungePropTest
