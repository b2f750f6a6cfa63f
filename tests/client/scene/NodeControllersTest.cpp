// The spatial controllers of a node on the kit's scene: the alpha fade's start, end and refusals,
// and the animation controller over clips that the asset writer made: the choice among variants,
// a request that cannot play, the speed of a timed request and the layers of the prop's and the
// scene object's controllers.
#include "cgo/AnimationVariant.h"
#include "cgo/FXCGO.h"
#include "cgo/SceneObjectCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/controllers/AlphaController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/controllers/PropAnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AnimationManager>

#include <gtest/gtest.h>

namespace nodecontrollerstest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

// Drives a node's fade and animation controllers with explicit time steps and reads their state
// directly. A fade is registered for updates only while it has time left, so the alpha tests
// follow isRegistered, remaining and currentAlpha from start to end. The animation tests share one
// rendering type made of short clips; each takes its own model and builder from it, then hands
// requests to a controller. HeardRequest writes the callbacks it receives into a list owned by the
// test, which makes their order and timing visible.
class NodeAlphaTest : public ::testing::Test {
protected:
    NodeAlphaTest() : wolf(kit.addMonster("monster.wolf", glm::vec3(0.0f))) {}
    testsupport::SceneKit kit;
    Handle<BeingNode> wolf;
};

TEST_F(NodeAlphaTest, AFadeWithoutDurationNeverRegistersAndTheLastFrameAppliesExactlyTheTarget) {
    // The arguments are the duration, the starting alpha and the target. With no duration the
    // target applies at once, and a target of 0 also culls the node.
    wolf->setAlpha(0.0f, 1.0f, 0.0f);
    const Handle<AlphaController> fade = wolf->getAlphaController();
    ASSERT_TRUE(fade);
    EXPECT_FALSE(fade->isRegistered());
    // A remaining time of -1 marks a fade that is not running; a finished fade returns to it as
    // well.
    EXPECT_EQ(-1.0f, fade->remaining);
    EXPECT_EQ(eng::CullHint::Always, wolf->getSpatial()->getSceneHints()->cullHint);

    wolf->setAlpha(0.3f, 0.0f, 0.25f);
    EXPECT_EQ(fade.get(), wolf->getAlphaController().get()) << "one controller per node, rewritten in place";
    EXPECT_TRUE(fade->isRegistered());
    kit.step(0.1f);
    // 0.1 of 0.3 seconds is a third of the way from 0 to 0.25, about 0.083.
    EXPECT_NEAR(0.25f / 3.0f, fade->currentAlpha, 1e-5f);
    // Only 0.2 seconds were left, so this step overshoots; the fade has to stop at its target and
    // unregister itself.
    kit.step(1.0f);
    EXPECT_EQ(0.25f, fade->currentAlpha) << "exactly the target";
    EXPECT_FALSE(fade->isRegistered());
    EXPECT_EQ(-1.0f, fade->remaining);

    // A fade that restarts while running goes on from where it is, in the time it still had.
    wolf->setAlpha(1.0f, 1.0f, 0.0f);
    kit.step(0.5f);
    wolf->setAlpha(2.0f, 1.0f, 1.0f);
    // Half a second into the fade from 1 to 0 the alpha is 0.5. The new fade starts there and not
    // at the 1 passed in, which avoids a visible jump, and its duration is 1.5 instead of the 2
    // asked for.
    EXPECT_NEAR(0.5f, fade->fromAlpha, 1e-5f);
    EXPECT_NEAR(1.5f, fade->duration, 1e-5f);
}

TEST_F(NodeAlphaTest, AControllerRefusesUpdatesWhileUnregisteredAndForgetsItsNodeWhenTheNodeGoes) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.eng.AbstractSpatialController", eng::LEVEL_WARN);
    // Built directly and not through setAlpha, so nothing has registered it. With duration 0 it
    // already holds its target, 0.5.
    const Handle<AlphaController> fade(new AlphaController(wolf.get(), 0.0f, 1.0f, 0.5f));
    fade->update(0.1f, wolf->getSpatial());
    EXPECT_EQ(1u, capture.count("being updated but is not registered"));
    EXPECT_EQ(0.5f, fade->currentAlpha) << "changes nothing";

    // A second start adds nothing: one update a frame.
    fade->duration = fade->remaining = 1.0f;
    fade->start();
    fade->start();
    EXPECT_TRUE(fade->isRegistered());
    kit.step(0.1f);
    // One update takes 0.1 from 1.0; a controller registered twice would be at 0.8.
    EXPECT_NEAR(0.9f, fade->remaining, 1e-5f);
    EXPECT_EQ(1u, capture.count("being updated but is not registered"));
    wolf->destroy();
    // The test's handle lets the fade outlive its node, so the node has to clear the fade's
    // reference to it when it goes.
    EXPECT_EQ(nullptr, fade->getNode());
    EXPECT_FALSE(fade->isRegistered());
    fade->stop();
    fade->start();
    EXPECT_FALSE(fade->isRegistered()) << "start and stop do nothing without a node";
}

// A request that records what its listener side hears.
class HeardRequest : public AnimationFXController {
public:
    HeardRequest(const Handle<SceneSpatial>& node, const Handle<AnimationVariant>& variant, float duration,
                 std::vector<std::string>& heard)
        : AnimationFXController(node, "swing", variant, AttachmentType::NONE, FXCGO::emptyContext(), duration),
          heard(heard) {}
    // The base class is still called after recording, so the request behaves like an ordinary one.
    void animationStarted(const Handle<eng::AnimationState>& state) override {
        heard.push_back("started");
        AnimationFXController::animationStarted(state);
    }
    void animationFinished(const Handle<eng::AnimationState>& state) override {
        heard.push_back("finished");
        AnimationFXController::animationFinished(state);
    }
    // A reference to the test's own list, which therefore has to live longer than the request.
    std::vector<std::string>& heard;
};

class NodeAnimationTest : public ::testing::Test {
protected:
    // The names carry the tests: the three numbered swings are variants of "swing", while
    // "idle.hit" and "ability.open" contain the names of other clips, to show which layer rule
    // applies. All but "idle.hit" are made with wrap mode Once.
    NodeAnimationTest()
        : type(testsupport::animatedType("wolf", {ClipSpec{"swing.01", 1.0f, "Once", {}},
                                                  ClipSpec{"swing.02", 1.0f, "Once", {}},
                                                  ClipSpec{"swing.03", 1.0f, "Once", {}},
                                                  ClipSpec{"idle.hit", 1.0f, "Loop", {}},
                                                  ClipSpec{"hit", 1.0f, "Once", {}}, ClipSpec{"open", 1.0f, "Once", {}},
                                                  ClipSpec{"ability.open", 1.0f, "Once", {}}})) {}

    // Returns the builder and also puts a fresh model into the argument. The two belong together,
    // so a node made with this builder must get this model.
    Handle<AnimationControllerBuilder> builder(Handle<eng::Spatial>& model) {
        model = type->createNodeInstance(true);
        return new AnimationControllerBuilder(events, model, type, AnimationControllerBuilder::SpecificationMap());
    }
    Handle<BeingNode> addWolf() {
        Handle<eng::Spatial> model;
        // A statement of its own, because the order in which arguments are evaluated is not fixed:
        // called inside the constructor's argument list, builder might fill model only after it
        // had been read.
        const Handle<AnimationControllerBuilder> animations = builder(model);
        Handle<BeingNode> wolf(new BeingNode(kit.scene, model, "Wolf", "wolf", Handle<EntityCGO>(), animations));
        kit.scene->addMonster(wolf);
        return wolf;
    }

    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    Handle<AnimatedRenderingType> type;
    Handle<eng::AnimationEventManager> events = new eng::AnimationEventManager;
};

TEST_F(NodeAnimationTest, VariantsChosenInTurnCycleInListOrder) {
    const Handle<BeingNode> wolf = addWolf();
    AnimationController& controller = *wolf->getAnimationController();
    ASSERT_EQ(3u, controller.countAnimations("swing"));
    std::vector<std::string> chosen;
    // Four picks among three variants, so the last has to repeat the first.
    for (int i = 0; i < 4; ++i) {
        controller.advanceAnimation("swing", false);
        chosen.push_back(controller.getCurrentAnimation("swing")->state->name);
    }
    // Gives the expected successor of a name, so the test holds whichever variant the controller
    // picks first.
    const auto next = [](const std::string& name) {
        return name == "swing.01" ? std::string("swing.02") : name == "swing.02" ? "swing.03" : "swing.01";
    };
    for (size_t i = 1; i < chosen.size(); ++i) EXPECT_EQ(next(chosen[i - 1]), chosen[i]) << i;
    EXPECT_EQ(chosen[0], chosen[3]) << "wraps to the first";
    EXPECT_EQ("swing.02", controller.findAnimation("swing.02", false)->state->name) << "a state's own name finds it";
    EXPECT_FALSE(controller.findAnimation("roar", false));
}

TEST_F(NodeAnimationTest, ARequestThatCannotPlayHearsStartedAndFinishedAtTheNextUpdate) {
    const Handle<BeingNode> wolf = addWolf();
    AnimationController& controller = *wolf->getAnimationController();
    std::vector<std::string> heard;
    const Handle<HeardRequest> request(new HeardRequest(wolf, controller.getAnimation("swing", "swing.01"), 0.0f, heard));
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel errors("com.corvane.client.scene.node.controllers.AnimationController", eng::LEVEL_ERROR);
    // A failed play returns an empty handle but does not drop the request. It gets both callbacks
    // at the next update, so code that waits for the end of an animation is not left hanging.
    EXPECT_FALSE(controller.play(request, 7, false));
    EXPECT_TRUE(capture.contains("play of variant `swing.01' failed"));
    EXPECT_TRUE(heard.empty()) << "not before the update";
    kit.step(0.1f);
    EXPECT_EQ((std::vector<std::string>{"started", "finished"}), heard);
    // Emptied so that a repeated answer in the second step would show.
    heard.clear();
    kit.step(0.1f);
    EXPECT_TRUE(heard.empty()) << "answered once";
    // An unknown mode name throws and does not fall back to a default.
    EXPECT_THROW(AnimationController::parsePlayMode("Fade"), eng::IllegalArgumentException);
    EXPECT_EQ(AnimationController::Queue, AnimationController::parsePlayMode("Queue"));
}

TEST_F(NodeAnimationTest, ATimedRequestPlaysItsClipInItsDuration) {
    const Handle<BeingNode> wolf = addWolf();
    AnimationController& controller = *wolf->getAnimationController();
    std::vector<std::string> heard;
    // Pairs of requested duration and expected speed. The clip lasts one second, so filling 2
    // seconds takes speed 0.5, while duration 0 means its natural speed. Both requests use the
    // same variant, so the second also shows that the earlier 0.5 does not stick.
    for (const auto& c : {std::make_pair(2.0f, 0.5f), std::make_pair(0.0f, 1.0f)}) {
        const Handle<HeardRequest> request(
            new HeardRequest(wolf, controller.getAnimation("swing", "swing.02"), c.first, heard));
        const Handle<eng::AnimationState> state = controller.play(request, AnimationController::Play, true);
        ASSERT_TRUE(state) << c.first;
        EXPECT_FLOAT_EQ(c.second, state->speed) << "duration " << c.first;
    }
}

TEST_F(NodeAnimationTest, PropsAndSceneObjectsPutTheirStatesOnLayersByName) {
    Handle<eng::Spatial> model;
    const Handle<SceneSpatial> crate(new SceneSpatial(kit.scene, new eng::Node("crate")));
    const Handle<PropAnimationController> prop(new PropAnimationController(crate.get(), builder(model)));
    // Looks the state up with at(), which throws on a missing name, so a clip that was never
    // loaded cannot pass for one on layer 0.
    const auto layer = [](const AnimationController& controller, const std::string& name) {
        return controller.getAnimationManager()->getStates().at(name)->layer;
    };
    // This name contains both "idle" and "hit". It lands on layer 0 and not on the 2 that "hit"
    // gets, so the order of the rules matters.
    EXPECT_EQ(0, layer(*prop, "idle.hit")) << "the first rule wins";
    EXPECT_EQ(2, layer(*prop, "hit"));
    EXPECT_EQ(1, layer(*prop, "open"));

    const Handle<SceneObjectCGO> definition(new SceneObjectCGO);
    // Replaces the prop's model with a second instance, so the door and the prop do not share one;
    // it has to run before the door is constructed with model.
    const Handle<AnimationControllerBuilder> animations = builder(model);
    Handle<SceneObjectNode> door(new SceneObjectNode(kit.scene, model, "Door", "door", definition, animations));
    const AnimationController& controller = *door->getAnimationController();
    EXPECT_EQ(door->getSceneObjectAnimationController().get(), &controller);
    // The same clip is on layer 1 for a prop, so the layer depends on the kind of controller and
    // not on the clip alone.
    EXPECT_EQ(0, layer(controller, "open"));
    // The clip was made with Once; the scene object's controller changes the mode on its state.
    EXPECT_EQ(eng::AnimationState::Clamp, controller.getAnimationManager()->getStates().at("open")->wrapMode)
        << "a visual state holds its last frame";
    EXPECT_EQ(1, layer(controller, "ability.open"));
    EXPECT_EQ(2, layer(controller, "hit"));

    // An invulnerable scene object refuses every request without queueing it.
    std::vector<std::string> heard;
    door->invulnerable = true;
    const Handle<HeardRequest> request(
        new HeardRequest(door, door->getAnimationController()->getAnimation("open", ""), 0.0f, heard));
    EXPECT_FALSE(door->getAnimationController()->play(request, AnimationController::Play, false));
    door->destroy();
}

} // namespace nodecontrollerstest
