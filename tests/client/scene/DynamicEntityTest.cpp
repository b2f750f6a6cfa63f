// The dynamic entity builder and node: a definition that cannot be found makes nothing and one
// Warn naming the builder's id; a built node carries the id and scale, runs one idle animation
// (also after a swap into the scene), and turns its torso by its facing; the first model of a
// rendering type drops the type's geometry, and the models after it leave the type alone.
#include "cgo/MonsterCGO.h"
#include "client/cgo/fx/support/FXStage.h"
#include "fx/AnimationFXController.h"
#include "resource/RenderingType.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/DynamicEntityNode.h"

#include "support/CaptureAppender.h"

#include <eng/AnimationManager>
#include <eng/Node>

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <sstream>
#include <string>

namespace dynamicentitytest {

using namespace GameClient;
using eng::Handle;

// A node filed under the scene root, as the concrete kinds file theirs in their own maps.
class RootedEntity : public DynamicEntityNode {
public:
    using DynamicEntityNode::DynamicEntityNode;
    // Hangs the spatial under the scene root first, so that attachedToScene() and the base's
    // addToScene() run with the node already in the scene graph.
    void addToScene() override {
        getLevelScene()->getSceneNodeRoot()->attachChild(getSpatial());
        attachedToScene();
        DynamicEntityNode::addToScene();
    }
};

// The smallest concrete builder: the base does the building and calls back for the display name
// and the node. createNode() wraps `this` in a Handle, so the tests make the builder with new and
// hold it in a Handle before they call build().
class RootedBuilder : public DynamicEntityBuilder {
public:
    RootedBuilder(LevelScene* scene, const std::string& cgoName, const std::string& id, float scale)
        : DynamicEntityBuilder(scene, cgoName, id, scale) {}
    const std::string& getName() const override { return name; }
    Handle<DynamicEntityNode> createNode() override {
        return new RootedEntity(Handle<DynamicEntityBuilder>(this), Handle<LevelScene>(levelScene));
    }
    // getName() returns a reference to this string, so it has to live as long as the builder.
    std::string name = "Wolf";
};

TEST(DynamicEntityBuilder, AMissingDefinitionMakesNothingAndOneWarnNamesTheBuilderById) {
    fxstage::FXStage stage;
    stage.kit.level->resourceManager = stage.bucket->getManager();
    // Counted before the build, so that a node left hanging under the root after the failure would
    // show.
    const size_t before = stage.scene->getSceneNodeRoot()->getChildren().size();
    testsupport::CaptureAppender capture;
    const Handle<RootedBuilder> builder(new RootedBuilder(stage.scene.get(), "monster.nowhere", "monster.x.1", 1.0f));
    builder->build();
    EXPECT_FALSE(builder->getNode());
    EXPECT_EQ(1u, capture.count("couldn't build entity `monster.x.1': couldn't find CGO `monster.nowhere'"));
    // The shorter text also matches a message about another id or with another reason; together
    // with the line above it proves that one message was logged in all.
    EXPECT_EQ(1u, capture.count("couldn't build entity"));
    EXPECT_EQ(before, stage.scene->getSceneNodeRoot()->getChildren().size());
}

TEST(DynamicEntityBuilder, ABuiltNodeCarriesTheIdAndScaleAndRunsOneIdleAnimation) {
    fxstage::FXStage stage;
    stage.kit.level->resourceManager = stage.bucket->getManager();
    // The builder gets no more than the definition's name, so the definition has to be loaded into
    // the stage before build().
    ASSERT_TRUE(stage.load<MonsterCGO>("monster.wolf"));
    const Handle<RootedBuilder> builder(new RootedBuilder(stage.scene.get(), "monster.wolf", "monster.wolf.7", 1.5f));
    builder->build();
    const Handle<DynamicEntityNode> node = builder->getNode();
    ASSERT_TRUE(node);
    EXPECT_EQ("monster.wolf.7", node->getName());
    EXPECT_EQ("Wolf", node->getDisplayName());
    EXPECT_EQ(glm::vec3(1.5f), node->getSpatial()->getScale());
    EXPECT_TRUE(node->getOrientationController());
    std::ostringstream printed;
    builder->print(printed);
    EXPECT_EQ("Wolf - monster.wolf.7", printed.str());
    std::ostringstream nodeText;
    node->print(nodeText);
    EXPECT_NE(std::string::npos, nodeText.str().find("[id = monster.wolf.7, spatial = ")) << nodeText.str();
    EXPECT_NE(std::string::npos, nodeText.str().find(", cgoId = monster.wolf]")) << nodeText.str();

    ASSERT_TRUE(node->getAnimationController());
    const Handle<AnimationFXController> first = node->getIdleAnimation();
    ASSERT_TRUE(first);
    // `first` is still held here, so its address cannot be reused and the comparison below really
    // tells two controllers apart.
    node->swapInScene();
    const Handle<AnimationFXController> second = node->getIdleAnimation();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isWithdrawn() || first->isDestroyed()) << "withdrawn at once";
    // The withdrawn animation and its replacement share the name "idle"; a short run shows that
    // ending the first does not stop the second.
    stage.run(0.1f);
    EXPECT_TRUE(node->getAnimationController()->getAnimationManager()->isPlaying("idle"));

    // Leaving the scene and destroying are separate steps: the first lets go of the idle
    // animation, the second of the orientation controller.
    node->detachedFromScene();
    EXPECT_FALSE(node->getIdleAnimation());
    node->destroy();
    EXPECT_FALSE(node->getOrientationController());
}

TEST(DynamicEntityNode, TheTorsoTurnsByTheFacingAtTheModelsPlace) {
    fxstage::FXStage stage;
    const Handle<DynamicEntityNode> node(
        new DynamicEntityNode(stage.scene, Handle<eng::Spatial>(new eng::Node("entity")), "E", Handle<EntityCGO>()));
    // The torso is compared in world space, so the world transform has to be brought up to date
    // after the move.
    node->setPosition(glm::vec3(3.0f, 1.0f, -2.0f));
    node->getSpatial()->updateGeometricState(0.0f, true);
    // The yaw turns +Z about the y axis, so the model's front ends at (sin yaw, 0, cos yaw):
    // facing +X is a quarter turn, with sin 1 and cos 0. A zero facing has no direction and counts
    // as yaw 0.
    const struct {
        glm::vec3 facing;
        float yaw;
    } cases[] = {{glm::vec3(0.0f), 0.0f},
                 {glm::vec3(1.0f, 0.0f, 0.0f), 1.5707964f},
                 {glm::vec3(0.0f, 0.0f, -1.0f), 3.1415927f},
                 {glm::vec3(-1.0f, 0.0f, 0.0f), -1.5707964f}};
    for (const auto& c : cases) {
        node->facingDirection = c.facing;
        const eng::EngTransform torso = node->getTorsoTransform();
        const glm::vec3 ahead = torso.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(std::sin(c.yaw), ahead.x, 1e-5f) << c.yaw;
        EXPECT_NEAR(std::cos(c.yaw), ahead.z, 1e-5f) << c.yaw;
        EXPECT_EQ(glm::vec3(3.0f, 1.0f, -2.0f), torso.translation);
    }
    node->destroy();
    // A facing of +X would turn the torso by 90 degrees if it were still applied; after destroy()
    // it must make no difference.
    node->facingDirection = glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(node->getSpatial()->getWorldTransform().rotation, node->getTorsoTransform().rotation)
        << "without an orientation controller: the model's";
}

class DynamicEntityGLTest : public fxstage::FXStageGLTest {};

TEST_F(DynamicEntityGLTest, TheFirstModelOfARenderingTypeDropsItsGeometryOnceForAll) {
    stage->kit.level->resourceManager = stage->bucket->getManager();
    // Set to debug so that the discard message counted at the end can reach the capture.
    testsupport::ScopedLogLevel debug("com.corvane.client.resource.RenderingType", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    // Loaded with a GL context: the rendering type is uploaded, and its geometry may go.
    const Handle<MonsterCGO> wolf = stage->load<MonsterCGO>("monster.wolf");
    ASSERT_TRUE(wolf);
    ASSERT_TRUE(wolf->getRenderingType());
    // Three nodes of one definition share one rendering type. The request must stand after the
    // first build already, and the second and third must not repeat it.
    for (const char* id : {"monster.wolf.1", "monster.wolf.2", "monster.wolf.3"}) {
        const Handle<RootedBuilder> builder(new RootedBuilder(stage->scene.get(), "monster.wolf", id, 1.0f));
        builder->build();
        ASSERT_TRUE(builder->getNode()) << id;
        EXPECT_TRUE(wolf->getRenderingType()->isDiscardRequested()) << id;
    }
    EXPECT_EQ(1u, capture.count("RenderingType: discarding geometry for")) << "once for all models";
}

} // namespace dynamicentitytest
