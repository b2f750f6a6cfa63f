// Effect agents in the level scene's agent map, and the light FX controller with the engine's
// light manager, on the fake scene.
#include "cgo/FXNodeCGO.h"
#include "contract/ActionResultI.h"
#include "fx/EffectAgent.h"
#include "fx/FXLightController.h"
#include "fx/SimpleTargetFXContext.h"
#include "support/scene/SceneKit.h"
#include "support/CaptureAppender.h"

#include <eng/Light>
#include <eng/LightManager>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace GameClient;

// Counts the updates the agent hands on.
class CountingUpdater : public EffectUpdater {
public:
    // Keeps only the size of the latest list, so a test can tell that the results arrived along
    // with the call.
    void update(const ActionResultIList& results) override {
        ++calls;
        lastCount = results.size();
    }
    int calls = 0;
    size_t lastCount = 0;
};

// Builds agents whose context has the wolf as target and the main character as the other party.
// Agents are returned without being filed in the scene, so that a test can choose how and when
// they enter it.
class EffectAgentTest : public ::testing::Test {
protected:
    eng::Handle<EffectAgent> makeAgent(const std::string& id) {
        const eng::Handle<FXContext> context(new SimpleTargetFXContext(wolf, kit.mainCharacter));
        return eng::Handle<EffectAgent>(new EffectAgent(kit.scene, id, context));
    }
    // An FX of the effect that only its agent ends.
    eng::Handle<testsupport::RecordingFXController> addShownFX(const eng::Handle<EffectAgent>& agent,
                                                                const std::string& name) {
        eng::Handle<testsupport::RecordingFXController> fx(
            new testsupport::RecordingFXController(kit.scene, name, WithdrawType::external(), kit.events, true));
        agent->addChild(fx, true);
        return fx;
    }

    testsupport::SceneKit kit;
    // Initialised through kit, so it must stay declared after it: members are built in order of
    // declaration.
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(4.0f, 0.0f, 0.0f));
};

TEST_F(EffectAgentTest, TheAgentIsBoundToItsContextsTargetAndFiledUnderItsId) {
    const eng::Handle<EffectAgent> agent = makeAgent("effect.1");
    EXPECT_EQ(eng::Handle<SceneSpatial>(wolf), agent->getTarget());
    EXPECT_TRUE(agent->isSelfWithdrawing());
    ASSERT_TRUE(agent->addToScene());
    EXPECT_TRUE(agent->isInScene());
    EXPECT_EQ(agent, kit.scene->findEffectAgent("effect.1"));
    // A context is required. The constructor itself throws, so no agent with a null context comes
    // to exist.
    EXPECT_THROW(EffectAgent(kit.scene, "effect.2", eng::Handle<FXContext>()), eng::NullHandleException);
}

// addToScene with an id already in use replaces the old agent and answers true, unlike the scene's
// own addEffectAgent, which refuses a duplicate.
TEST_F(EffectAgentTest, ASecondAgentOfOneIdDestroysTheFirstAndItsFX) {
    const eng::Handle<EffectAgent> first = makeAgent("effect.1");
    ASSERT_TRUE(first->addToScene());
    const auto firstFX = addShownFX(first, "first");
    first->deploy();

    const eng::Handle<EffectAgent> second = makeAgent("effect.1");
    ASSERT_TRUE(second->addToScene());
    const auto secondFX = addShownFX(second, "second");
    second->deploy();

    EXPECT_TRUE(first->isDestroyed());
    EXPECT_TRUE(firstFX->isDestroyed());
    EXPECT_FALSE(secondFX->isDestroyed());
    EXPECT_EQ(second, kit.scene->findEffectAgent("effect.1"));
    // The first effect has run through its withdraw and destroy before the second one deploys, so
    // the two are not shown together.
    EXPECT_EQ("first:deploy first:withdraw first:destroy second:deploy", kit.events->joined());
}

TEST_F(EffectAgentTest, ARemovingUpdateWithdrawsTheAgentNextFrameAndFreesItsId) {
    const eng::Handle<EffectAgent> agent = makeAgent("effect.1");
    ASSERT_TRUE(agent->addToScene());
    const eng::Handle<CountingUpdater> updater(new CountingUpdater);
    agent->addUpdater(updater);
    const auto shown = addShownFX(agent, "shown");
    agent->deploy();

    GameContract::EffectUpdatePtr update(new GameContract::EffectUpdate);
    update->id = "effect.1";
    update->results.push_back(new GameContract::HitResult);
    // The update is wrapped together with the level. Without the remove mark it only passes its
    // one result to the updater, and the step that follows leaves the agent running.
    agent->updateEffect(EffectUpdateI(update, kit.level));
    EXPECT_EQ(1, updater->calls);
    EXPECT_EQ(1u, updater->lastCount);
    kit.step(0.1f);
    EXPECT_FALSE(agent->isWithdrawn());

    // The same update is sent again, now marked as removing. Its results still go to the updater,
    // which is why the call count reaches 2, while the withdrawal itself waits for the next step.
    update->remove = true;
    agent->updateEffect(EffectUpdateI(update, kit.level));
    EXPECT_EQ(2, updater->calls);
    EXPECT_EQ(agent, kit.scene->findEffectAgent("effect.1")) << "still there until the next frame";
    kit.step(0.1f);
    EXPECT_TRUE(agent->isWithdrawn());
    EXPECT_TRUE(shown->isWithdrawn() || shown->isDestroyed()) << "the effect's FX end with it";
    EXPECT_FALSE(kit.scene->findEffectAgent("effect.1"));

    // The id is free for a new effect.
    EXPECT_TRUE(makeAgent("effect.1")->addToScene());
}

TEST_F(EffectAgentTest, TheSceneRefusesDuplicatesAndRemovedIds) {
    const eng::Handle<EffectAgent> agent = makeAgent("effect.1");
    ASSERT_TRUE(agent->addToScene());
    {
        // The capture and the raised log level last only for this block, so the attempts with the
        // blocked id run without them.
        testsupport::CaptureAppender capture;
        testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
        // Goes straight to the scene instead of through addToScene. Here the agent already filed
        // stays, and the newcomer is refused with a warning.
        EXPECT_FALSE(kit.scene->addEffectAgent(makeAgent("effect.1")));
        EXPECT_TRUE(capture.contains("attempted to add a duplicate effect agent `effect.1'"));
    }
    kit.scene->blockEffectAgentId("effect.2");
    // The refusal uses up the block: the first attempt answers false, and the second one with the
    // same id is accepted.
    EXPECT_FALSE(makeAgent("effect.2")->addToScene());
    EXPECT_TRUE(makeAgent("effect.2")->addToScene()) << "a blocked id refuses once";
}

// The light manager is static and would carry lights from one test to the next, so it is reset on
// both sides of each test. The check for an empty light list depends on this.
class FXLightControllerTest : public ::testing::Test {
protected:
    void SetUp() override { eng::LightManager::reset(); }
    void TearDown() override { eng::LightManager::reset(); }

    eng::Handle<FXLightController> makeController(const eng::Handle<eng::Spatial>& spatial) {
        eng::Handle<FXNodeCGO> definition(new FXNodeCGO);
        definition->name = "fx.torch";
        // Kept in the fixture so that a test can ask about attachment after the controller has
        // acted. Another call replaces it.
        node = new SceneSpatial(kit.scene, spatial);
        return eng::Handle<FXLightController>(new FXLightController(
            kit.scene, node, kit.mainCharacter, AttachmentType::DEFAULT, definition, eng::Handle<FXContext>()));
    }
    // Counts instead of searching, because a light added twice would give 2 where a plain search
    // would still succeed.
    size_t listed(const eng::Handle<eng::Light>& light) const {
        const auto& lights = eng::LightManager::getLights();
        return static_cast<size_t>(std::count(lights.begin(), lights.end(), light));
    }

    testsupport::SceneKit kit;
    eng::Handle<SceneSpatial> node;
};

TEST_F(FXLightControllerTest, TheLightLightsFromDeployToWithdrawAndARedeployAddsItOnce) {
    const eng::Handle<eng::Light> light(new eng::Light("torch"));
    const eng::Handle<FXLightController> controller = makeController(light);
    EXPECT_EQ(light, controller->getLight());
    ASSERT_TRUE(controller->deploy());
    EXPECT_EQ(1u, listed(light));
    EXPECT_TRUE(node->isAttachedToScene());

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    // The false answer, the unchanged count and the absent warning together show that the
    // controller did not even try to add the light again, rather than relying on the manager to
    // turn it down.
    EXPECT_FALSE(controller->deploy()) << "a second deploy only resets";
    EXPECT_EQ(1u, listed(light));
    EXPECT_FALSE(capture.contains("Attempt to re-add a light"));

    controller->withdraw(false);
    EXPECT_EQ(0u, listed(light));
}

TEST_F(FXLightControllerTest, ANodeThatIsNoLightIsPlacedAndOnlyWarnsTheLightManager) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    // A plain node takes the place of the light, so getLight answers null. Deploying and
    // withdrawing still reach the light manager, which logs a warning each time and keeps its list
    // empty.
    const eng::Handle<FXLightController> controller = makeController(new eng::Node("notALight"));
    EXPECT_FALSE(controller->getLight());
    ASSERT_TRUE(controller->deploy());
    EXPECT_TRUE(node->isAttachedToScene());
    EXPECT_TRUE(capture.contains("Attempt to add a null light"));
    controller->withdraw(true);
    EXPECT_TRUE(capture.contains("Attempt to remove light not in lightManager"));
    EXPECT_TRUE(eng::LightManager::getLights().empty());
}

} // namespace
