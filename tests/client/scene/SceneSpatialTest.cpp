// Scene nodes on the fake scene: attachments in the world and under a node, transform listeners
// at an attachment's point, alpha fades, the once-only destroy and the deferred destroy.
#include "fx/FXContext.h"
#include "fx/SpatialFXController.h"
#include "fx/WithdrawType.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/controllers/AlphaController.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace {

using namespace GameClient;

// Records the world transforms it hears.
class Follower : public eng::TransformListener {
public:
    void transformInitialized(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    void transformUpdated(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    std::vector<glm::vec3> seen;
};

eng::EngTransform translation(const glm::vec3& t) {
    eng::EngTransform transform;
    transform.translation = t;
    return transform;
}

TEST(AttachmentTypeApply, TheOffsetFollowsTheParentOrOnlyItsPosition) {
    eng::EngTransform world;
    world.translation = glm::vec3(1.0f, 2.0f, 3.0f);
    world.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    world.scale = glm::vec3(2.0f);
    const eng::EngTransform offset = translation(glm::vec3(1.0f, 0.0f, 0.0f));
    const struct {
        const char* what;
        AttachmentType attachment;
        glm::vec3 translation;
        glm::vec3 scale;
    } cases[] = {
        {"identity: the parent", AttachmentType::localRoot(eng::EngTransform()), glm::vec3(1, 2, 3), glm::vec3(2)},
        {"identity, no rotation: keeps the scale", AttachmentType::localRoot(eng::EngTransform(), AttachmentType::Parent, true),
         glm::vec3(1, 2, 3), glm::vec3(2)},
        {"offset in the parent's frame", AttachmentType::localRoot(offset), glm::vec3(1, 2, 1), glm::vec3(2)},
        {"offset, no rotation: the parent's scale drops", AttachmentType::localRoot(offset, AttachmentType::Parent, true),
         glm::vec3(2, 2, 3), glm::vec3(1)},
    };
    for (const auto& c : cases) {
        const eng::EngTransform result = c.attachment.apply(world);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.translation[i], result.translation[i], 1e-5f) << c.what;
            EXPECT_NEAR(c.scale[i], result.scale[i], 1e-5f) << c.what;
        }
    }
    const AttachmentType local = AttachmentType::localNode(offset, "hand", AttachmentType::Source, true);
    AttachmentType expected = local;
    expected.kind = AttachmentType::World;
    EXPECT_EQ(expected, local.asWorld()) << "parent, point, name, flag and offset stay";
    EXPECT_EQ(glm::vec3(3.0f), local.withScale(glm::vec3(3.0f)).offset.scale);
    EXPECT_EQ(offset.translation, local.withScale(glm::vec3(3.0f)).offset.translation);
}

class SceneSpatialTest : public ::testing::Test {
protected:
    // A being whose model has a "hand" node one unit up.
    eng::Handle<BeingNode> beingWithHand() {
        eng::Handle<eng::Node> model(new eng::Node("monster.wolf"));
        eng::Handle<eng::Node> hand(new eng::Node("hand"));
        hand->setTranslation(glm::vec3(0.0f, 1.0f, 0.0f));
        model->attachChild(hand);
        eng::Handle<MonsterNode> wolf(new MonsterNode(kit.scene, model, "Wolf", "Wolf"));
        wolf->setPosition(glm::vec3(4.0f, 0.0f, 0.0f));
        kit.scene->addMonster(wolf);
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        return wolf;
    }

    testsupport::SceneKit kit;
};

TEST_F(SceneSpatialTest, ALocalAttachmentHangsTheChildUnderTheNamedNodeAndDetachTakesItOut) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<SceneSpatial> fx = kit.makeNode("fx");
    const AttachmentType atHand = AttachmentType::localNode(translation(glm::vec3(0, 0, 1)), "hand");
    ASSERT_TRUE(wolf->attach(atHand, fx, eng::Handle<SpatialFXController>()));
    EXPECT_TRUE(fx->isAttachedToScene());
    EXPECT_EQ("hand", fx->getSpatial()->getParent()->getName());
    EXPECT_EQ(glm::vec3(4.0f, 1.0f, 1.0f), fx->getWorldPosition());

    ASSERT_TRUE(wolf->detach(atHand, fx, eng::Handle<SpatialFXController>()));
    EXPECT_FALSE(fx->isAttachedToScene());
    EXPECT_EQ(nullptr, fx->getSpatial()->getParent());

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    EXPECT_FALSE(wolf->attach(AttachmentType::localNode(eng::EngTransform(), "tail"), fx,
                              eng::Handle<SpatialFXController>()));
    EXPECT_TRUE(capture.contains("name: hand")) << "the node's names are listed";
}

TEST_F(SceneSpatialTest, AWorldAttachmentPlacesTheChildOnceOnTheGrid) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<SceneSpatial> fx = kit.makeNode("fx");
    const AttachmentType above = AttachmentType::worldNode(translation(glm::vec3(0, 2, 0)), "hand",
                                                           AttachmentType::Parent, false);
    ASSERT_TRUE(wolf->attach(above, fx, eng::Handle<SpatialFXController>()));
    EXPECT_EQ(kit.grid->getWorldFXNode().get(), fx->getSpatial()->getParent());
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(4.0f, 3.0f, 0.0f), fx->getWorldPosition());
    wolf->setPosition(glm::vec3(8.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(4.0f, 3.0f, 0.0f), fx->getWorldPosition()) << "a world attachment does not follow";
    ASSERT_TRUE(wolf->detach(above, fx, eng::Handle<SpatialFXController>()));
    EXPECT_FALSE(fx->isAttachedToScene());
}

TEST_F(SceneSpatialTest, AListenerFollowsTheAttachmentsPointWithItsOffset) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<Follower> follower(new Follower);
    const AttachmentType atHand = AttachmentType::localNode(translation(glm::vec3(1, 0, 0)), "hand");
    atHand.addTransformListener(wolf, eng::Handle<FXContext>(), follower);
    ASSERT_EQ(1u, follower->seen.size()) << "told at once";
    EXPECT_EQ(glm::vec3(5.0f, 1.0f, 0.0f), follower->seen.back());
    wolf->setPosition(glm::vec3(6.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(7.0f, 1.0f, 0.0f), follower->seen.back());
    atHand.removeTransformListener(wolf, eng::Handle<FXContext>(), follower);
    const size_t heard = follower->seen.size();
    wolf->setPosition(glm::vec3(0.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    EXPECT_EQ(heard, follower->seen.size());
}

TEST_F(SceneSpatialTest, AFadeOutEndsHiddenAndAFadeInShowsTheNodeFirst) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    wolf->setAlpha(0.5f, 1.0f, 0.0f);
    ASSERT_TRUE(wolf->getAlphaController());
    EXPECT_NEAR(0.5f, wolf->getRemainingTime(), 1e-5f);
    kit.step(0.25f);
    EXPECT_NEAR(0.5f, wolf->getAlphaController()->currentAlpha, 1e-5f);
    EXPECT_EQ(eng::CullHint::Dynamic, wolf->getSpatial()->getSceneHints()->cullHint);
    kit.step(0.3f);
    EXPECT_EQ(-1.0f, wolf->getAlphaController()->remaining);
    EXPECT_EQ(eng::CullHint::Always, wolf->getSpatial()->getSceneHints()->cullHint);

    wolf->setAlpha(0.5f, 0.01f, 1.0f);
    EXPECT_EQ(eng::CullHint::Dynamic, wolf->getSpatial()->getSceneHints()->cullHint);
    kit.step(0.5f);
    EXPECT_EQ(1.0f, wolf->getAlphaController()->currentAlpha);
    EXPECT_FALSE(wolf->getAlphaController()->isRegistered());

    wolf->getSpatial()->getSceneHints()->cullHint = eng::CullHint::Never;
    wolf->setAlpha(0.0f, 1.0f, 0.5f);
    EXPECT_EQ(eng::CullHint::Never, wolf->getSpatial()->getSceneHints()->cullHint) << "never changed by a fade";
}

TEST_F(SceneSpatialTest, DestroyRunsOnceLeavesTheSceneAndThenTakesOnlySelfEndingFX) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<testsupport::RecordingFXController> lasting(new testsupport::RecordingFXController(
        kit.scene, "lasting", WithdrawType::external(), kit.events));
    const eng::Handle<testsupport::RecordingFXController> timed(new testsupport::RecordingFXController(
        kit.scene, "timed", WithdrawType::createTime(1.0f), kit.events));
    ASSERT_TRUE(lasting->deploy());
    EXPECT_TRUE(wolf->addFXController(lasting, lasting->getWithdrawType()));

    wolf->destroyLater();
    EXPECT_FALSE(wolf->isDestroyed());
    kit.step(0.1f);
    EXPECT_TRUE(wolf->isDestroyed());
    EXPECT_FALSE(wolf->isAttachedToScene());
    EXPECT_TRUE(lasting->isWithdrawn()) << "the node's FX end with it";
    EXPECT_FALSE(wolf->isAlive());
    EXPECT_FALSE(wolf->addFXController(timed, timed->getWithdrawType())) << "a dead being refuses every FX";

    const eng::Handle<SceneSpatial> plain = kit.makeNode("plain");
    plain->destroy();
    plain->destroy();
    EXPECT_FALSE(plain->addFXController(lasting, lasting->getWithdrawType()));
    EXPECT_TRUE(plain->addFXController(timed, timed->getWithdrawType()));
}

TEST_F(SceneSpatialTest, TheKitsBeingsAreFiledAndFoundByKind) {
    const eng::Handle<CharacterNode> squire = kit.addCharacter("character.squire.01", glm::vec3(1, 0, 0));
    const eng::Handle<MonsterNode> wolf = kit.addMonster("monster.wolf", glm::vec3(2, 0, 0));
    EXPECT_EQ(squire.get(), kit.scene->findBeing("character.squire.01"));
    EXPECT_EQ(wolf.get(), kit.scene->findEntity("monster.wolf"));
    EXPECT_EQ(nullptr, kit.scene->findCharacter("monster.wolf"));
    EXPECT_TRUE(kit.scene->getMainCharacter()->isMainCharacter());
    EXPECT_TRUE(squire->isCharacter());
    EXPECT_FALSE(squire->isMainCharacter());
    EXPECT_EQ(glm::vec3(2, 0, 0), wolf->getWorldPosition());
    kit.scene->removeMonster(wolf);
    EXPECT_EQ(nullptr, kit.scene->findMonster("monster.wolf"));
    EXPECT_FALSE(wolf->isAttachedToScene());
}

} // namespace
