// Animation FX on a being whose animation controller plays clips that the asset writer made,
// through the engine's animation manager, on a manual clock: each frame advances the animation,
// delivers its events, then updates the level's FX manager, as a level's frame does.
#include "cgo/Animation.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "fx/WithdrawType.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/BeingNode.h"
#include "scene/node/controllers/AnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AnimationEvent>
#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace animationfxtest {

using eng::Handle;
using GameClient::AnimationFXController;
using GameClient::AnimationFXControllerPtr;
using GameClient::AnimationSpecification;
using GameClient::AnimationSpecificationPtr;
using GameClient::AnimationVariantPtr;
using GameClient::AttachmentType;
using GameClient::FXCGO;
using GameClient::WithdrawType;
using testsupport::ClipSpec;

typedef std::vector<std::string> Names;

// Every keyframe the being reports to its keyframe listeners.
class HeardKeyframes : public GameClient::KeyframeListener {
public:
    // Both vectors grow by one entry per call, so the same index in heard and sources describes
    // the same keyframe. A source reads like "1:bite", the kind followed by the state name.
    void keyframeReached(int sourceKind, const std::string& stateName, const std::string& keyframe) override {
        heard.push_back(keyframe);
        sources.push_back(std::to_string(sourceKind) + ":" + stateName);
    }
    bool has(const std::string& keyframe) const { return std::find(heard.begin(), heard.end(), keyframe) != heard.end(); }
    Names heard;
    Names sources;
};

// An FX definition whose controllers record their lives in the kit's log.
class RecordingFXCGO : public FXCGO {
public:
    explicit RecordingFXCGO(const testsupport::EventLogPtr& log) : log(log) {}
    testsupport::EventLogPtr log;
    int built = 0;

protected:
    // Ignores the spatial, the attachment and the context: whichever keyframe asks for it, the
    // controller logs under "atA". built rises here, at construction, so a test can tell an FX
    // that was built from one that was also deployed, which shows in the log instead.
    Handle<GameClient::FXController> buildImpl(const Handle<GameClient::LevelScene>& levelScene,
                                               const Handle<GameClient::SceneSpatial>&, const AttachmentType&,
                                               const Handle<GameClient::FXContext>&) override {
        ++built;
        return new testsupport::RecordingFXController(levelScene, "atA", withdrawType, log, true);
    }
};

// Each test gets a fresh wolf with three clips that differ in wrap mode, and a listener whose
// lists pile up over the whole test, across all the FX made for that being.
class AnimationFXControllerTest : public ::testing::Test {
protected:
    // The clip times are what the tests count on: bite hits A at 0.5 s and B at 1.5 s of its 2.5
    // s, run hits step at 0.5 s of each 1 s round, and howl has no keyframes of its own. atA takes
    // kit.events, so kit has to be declared before it.
    AnimationFXControllerTest()
        : type(testsupport::animatedType("wolf", {ClipSpec{"bite", 2.5f, "Once", {{"A", 0.5f}, {"B", 1.5f}}},
                                                  ClipSpec{"run", 1.0f, "Loop", {{"step", 0.5f}}},
                                                  ClipSpec{"howl", 1.0f, "Clamp", {}}})),
          atA(new RecordingFXCGO(kit.events)) {
        GameClient::AnimationControllerBuilder::SpecificationMap specifications;
        // All three specifications file the same definition under "A", yet bite alone has a clip
        // keyframe of that name. A rise in atA->built therefore points to bite's A.
        for (const char* name : {"bite", "run", "howl"}) {
            AnimationSpecificationPtr specification(new AnimationSpecification);
            specification->animationName = name;
            specification->defaultFXs.insert(std::make_pair("A", Handle<FXCGO>(atA)));
            specification->buildVariants(std::string("wolf/") + name, type);
            specifications[name] = specification;
        }
        const Handle<eng::Spatial> model(type->createNodeInstance(true));
        Handle<GameClient::AnimationControllerBuilder> builder(
            new GameClient::AnimationControllerBuilder(events, model, type, specifications));
        // The being and the builder receive the same model instance, so the clips move the node
        // that the being shows.
        being = new GameClient::BeingNode(kit.scene, model, "Wolf", "wolf", Handle<GameClient::EntityCGO>(), builder);
        // On the scene its animation controller is registered and takes its updates.
        kit.scene->addMonster(being);
        being->getKeyframeFXManager()->addListener(listener);
    }

    // Returns an FX that is not yet deployed, which leaves room to set randomStart, playFromEnd or
    // the pending keyframes first. Without a variant the handle is null and the controller has no
    // clip to play.
    AnimationFXControllerPtr make(const std::string& animation, float duration, bool withVariant = true) {
        const AnimationVariantPtr variant =
            withVariant ? being->getAnimationController()->findAnimation(animation, false) : AnimationVariantPtr();
        return new AnimationFXController(being, animation, variant, AttachmentType::NONE, FXCGO::emptyContext(),
                                         duration);
    }

    // One frame of the level: the animation, its events, then the FX.
    void frame(float dt = 0.1f) {
        // The order matters: a finish or cancel delivered by dispatchEvents can set the FX's end
        // before updateTime looks at it, so the FX ends in this frame and not one later.
        being->getAnimationController()->update(dt, being->getSpatial());
        events->dispatchEvents();
        kit.fx().updateTime(dt);
    }
    // Tests done before each frame, so it runs no frame when the condition already holds. t grows
    // by the same 0.1 s that frame() takes by default, and the two must stay equal for limit to
    // mean seconds. The default of 5 s is twice the length of bite. A failed ASSERT_TRUE leaves
    // this helper but not the calling test, which goes on with its next line.
    void runUntil(const std::function<bool()>& done, float limit = 5.0f) {
        for (float t = 0.0f; t < limit && !done(); t += 0.1f) frame();
        ASSERT_TRUE(done()) << "not within " << limit << " s";
    }

    // Members are built in this order and torn down in reverse: the reader is there before type
    // loads its clips and outlives it, and the kit outlives the being placed on its scene.
    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    Handle<GameClient::AnimatedRenderingType> type;
    Handle<eng::AnimationEventManager> events = new eng::AnimationEventManager;
    Handle<RecordingFXCGO> atA;
    Handle<GameClient::BeingNode> being;
    Handle<HeardKeyframes> listener = new HeardKeyframes;
};

TEST_F(AnimationFXControllerTest, TheWithdrawTypeFollowsTheClipAndTheDuration) {
    struct Case {
        const char* animation;
        float duration;
        bool withVariant;
        WithdrawType::Kind kind;
        // Read right after deploy(). A value of -1 means that no time limit runs, 0 that the next
        // FX update ends it.
        float timeToLiveAtPlay;
    } cases[] = {
        {"run", 0.0f, true, WithdrawType::External, -1.0f},  // looping: its creator ends it
        {"run", 2.5f, true, WithdrawType::Self, 2.5f},
        {"bite", 2.5f, true, WithdrawType::Self, -1.0f},     // play-once: ends at its finish
        {"howl", 0.0f, true, WithdrawType::External, -1.0f}, // holds its last frame
        {"bite", 0.0f, false, WithdrawType::Self, 0.0f},      // nothing to play: ends next frame
    };
    for (const Case& c : cases) {
        // The two run rows show the duration at work: 0 leaves the loop External, while 2.5 makes
        // it Self with 2.5 s to live. For bite the same 2.5 sets no limit, since the clip's own
        // finish ends the FX.
        AnimationFXControllerPtr fx = make(c.animation, c.duration, c.withVariant);
        EXPECT_EQ(c.kind, fx->getWithdrawType()->kind) << c.animation << " " << c.duration;
        fx->deploy();
        EXPECT_EQ(c.withVariant, fx->isPlaying()) << c.animation;
        EXPECT_FLOAT_EQ(c.timeToLiveAtPlay, fx->getTimeToLive()) << c.animation << " " << c.duration;
        // Ends this case's FX before the next one starts on the same being, so that isPlaying()
        // there speaks of its own clip.
        fx->destroy();
    }

    // A play-once clip made to loop must be ended by its creator.
    AnimationFXControllerPtr bite = make("bite", 0.0f);
    // The second argument asks for the withdraw type to follow the new mode. bite starts as Self,
    // and looping it would leave no finish to end it, so it becomes External.
    bite->setWrapMode(eng::AnimationState::Loop, true);
    EXPECT_EQ(WithdrawType::External, bite->getWithdrawType()->kind);
    EXPECT_EQ(eng::AnimationState::Loop, bite->wrapModeOverride);
    // With false the type stays as it was, even though Once would by itself allow Self.
    bite->setWrapMode(eng::AnimationState::Once, false);
    EXPECT_EQ(WithdrawType::External, bite->getWithdrawType()->kind) << "only when asked";
}

TEST_F(AnimationFXControllerTest, APlayOnceClipEndsTheFXAtItsFinish) {
    AnimationFXControllerPtr fx = make("bite", 2.5f);
    // Filled by hand before deploy() so that the list can be read while nothing has been hit yet.
    // The clip's own keyframes stand in time order between start, begin and end, finish.
    fx->initPendingKeyframes();
    EXPECT_EQ((Names{"start", "begin", "A", "B", "end", "finish"}),
              Names(fx->getPendingKeyframes().begin(), fx->getPendingKeyframes().end()));
    fx->setHintMustAutowithdraw();
    ASSERT_TRUE(fx->deploy());
    ASSERT_TRUE(fx->getAnimationState());

    // Stops in the very frame that delivers the finish, which is what lets the checks below tell
    // an end in that frame from one a frame later.
    runUntil([&] { return listener->has("finish"); });
    EXPECT_EQ((Names{"start", "begin", "A", "B", "end", "finish"}), listener->heard);
    EXPECT_EQ("1:bite", listener->sources.back()) << "reported as an animation event of its state";
    EXPECT_TRUE(fx->getPendingKeyframes().empty());
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_EQ(1, atA->built) << "the FX filed at A, built once";
    // The whole log is a single deploy: the FX built at A has recorded no withdraw or destroy,
    // although the FX that started it has ended.
    EXPECT_EQ("atA:deploy", kit.events->joined());

    // The clip's events come before the FX update of the same frame, which ends it.
    EXPECT_TRUE(fx->isDestroyed()) << "withdrawn in the frame of its finish";
    frame();
    EXPECT_EQ(6u, listener->heard.size()) << "nothing is hit twice";
}

TEST_F(AnimationFXControllerTest, AWithdrawAfterAKeyframeHitsTheRestInOrder) {
    AnimationFXControllerPtr fx = make("bite", 0.0f);
    fx->initPendingKeyframes();
    fx->deploy();
    runUntil([&] { return listener->has("A"); });
    EXPECT_EQ((Names{"start", "begin", "A"}), listener->heard);
    // A is hit at 0.5 s, so about 2 s of the 2.5 remain. The bound of 1.5 leaves slack for the 0.1
    // s frames.
    EXPECT_GT(fx->getRemainingTime(), 1.5f) << "the rest of the clip";

    // No frame runs between this call and the next check, so B, end and finish are reported from
    // within withdraw() itself, ahead of the clip, which has not yet reached B.
    fx->withdraw(false);
    EXPECT_EQ((Names{"start", "begin", "A", "B", "end", "finish"}), listener->heard);
    EXPECT_TRUE(fx->getPendingKeyframes().empty());
    EXPECT_TRUE(fx->isPlaying()) << "a play-once clip runs to its end";

    // Its state finishes after the withdraw: no second "finish".
    runUntil([&] { return !fx->isPlaying(); });
    // The state does reach its own finish later, but the pending list was emptied by the withdraw,
    // so the keyframe is not reported again.
    EXPECT_EQ(1, std::count(listener->heard.begin(), listener->heard.end(), "finish"));
}

TEST_F(AnimationFXControllerTest, ACancelEndsEvenAnExternalFX) {
    AnimationFXControllerPtr fx = make("run", 0.0f);
    ASSERT_EQ(WithdrawType::External, fx->getWithdrawType()->kind);
    // Starts the loop at 0, or the number of steps below would vary from run to run.
    fx->randomStart = false;
    fx->deploy();
    // 24 frames are 2.4 s: step falls at 0.5 and 1.5 s, and the third would come at 2.5 s.
    for (int i = 0; i < 24; ++i) frame();
    EXPECT_TRUE(fx->isDeployed()) << "a loop without duration plays on";
    EXPECT_EQ(2, std::count(listener->heard.begin(), listener->heard.end(), "step"));

    testsupport::CaptureAppender capture;
    // The messages looked for below are logged at debug level, so the level has to be lowered for
    // the capture to see them.
    testsupport::ScopedLogLevel debug("com.corvane.client.fx.AnimationFXController", eng::LEVEL_DEBUG);
    // Stopped from outside, the state fades out and reports that it finished: a looping FX
    // without duration still waits for its creator.
    being->getAnimationController()->stop(fx->getAnimationState());
    frame();
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_TRUE(capture.contains(": finished: state=`run'"));
    EXPECT_TRUE(fx->isDeployed());
    // A canceled state (the engine's answer to a play it refuses or drops) ends it whatever its kind.
    fx->animationCanceled(fx->getAnimationState());
    EXPECT_FLOAT_EQ(0.0f, fx->getTimeToLive());
    EXPECT_TRUE(capture.contains(": canceled: state=`run'"));
    frame();
    EXPECT_FALSE(fx->isDeployed());

    // Withdrawing a looping FX stops its state, which then reports the cancel.
    AnimationFXControllerPtr again = make("run", 0.0f);
    again->deploy();
    frame();
    ASSERT_TRUE(again->isPlaying());
    // Unlike bite, which runs on to its end after a withdraw, a loop would never finish, so here
    // the state itself is stopped. The three frames give it 0.3 s to fade and report.
    again->withdraw(false);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(again->isPlaying());
    EXPECT_TRUE(capture.contains(": stop: state=`run'"));
}

TEST_F(AnimationFXControllerTest, PlayingFromTheEndLetsOnlyTheEndsThrough) {
    AnimationFXControllerPtr fx = make("bite", 0.0f);
    // Has to be set before deploy(), which starts the clip.
    fx->playFromEnd = true;
    fx->deploy();
    // Hands A in directly, so the check does not depend on whether the clip passes it. A has an FX
    // filed in the specification, so letting it through would raise built to 1.
    fx->keyframeHit("A");
    EXPECT_EQ(0, atA->built) << "a clip keyframe builds nothing";
    runUntil([&] { return listener->has("finish"); });
    // start and begin are held back as well as A and B.
    EXPECT_EQ((Names{"end", "finish"}), listener->heard);
    EXPECT_EQ(0, atA->built);
}

TEST_F(AnimationFXControllerTest, WithoutAnimationControllerTheDurationEndsTheFX) {
    // Made without a controller builder, so this being has nothing that could play a clip.
    Handle<GameClient::BeingNode> statue(new GameClient::BeingNode(kit.scene, new eng::Node("statue"), "Statue", "statue"));
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.fx.AnimationFXController", eng::LEVEL_DEBUG);
    AnimationFXControllerPtr timed(new AnimationFXController(statue, "bite", AnimationVariantPtr(), AttachmentType::NONE,
                                                             FXCGO::emptyContext(), 1.0f));
    EXPECT_TRUE(timed->getKeyframeFX().empty());
    AnimationFXControllerPtr untimed(new AnimationFXController(statue, "bite", AnimationVariantPtr(),
                                                               AttachmentType::NONE, FXCGO::emptyContext(), 0.0f));
    timed->deploy();
    untimed->deploy();
    EXPECT_TRUE(capture.contains(": play: no animation controller"));
    // Two updates make 0.2 s: enough for the FX with duration 0, far short of the 1 s of the
    // other.
    kit.fx().updateTime(0.1f);
    kit.fx().updateTime(0.1f);
    EXPECT_FALSE(untimed->isDeployed()) << "ended at the next frame";
    EXPECT_TRUE(timed->isDeployed());
    // Ten more bring the total to 1.2 s, past the 1 s duration with room for rounding.
    for (int i = 0; i < 10; ++i) kit.fx().updateTime(0.1f);
    EXPECT_FALSE(timed->isDeployed());

    std::ostringstream printed;
    timed->print(printed);
    // The text is compared to the letter, spaces and quotes included, so a change to the wording
    // of print() must be made here too. The variant and the state print as null because neither
    // was ever set.
    EXPECT_NE(std::string::npos, printed.str().find("' debug name=`' variant=`(null)' duration=`1' ' animationState=' (null)' "))
        << printed.str();

    // Without a variant the keyframe FX come from the specification the controller has.
    EXPECT_EQ(1u, make("bite", 0.0f, false)->getKeyframeFX().count("A"));
    // A null spatial is refused in the constructor, before any deploy.
    EXPECT_THROW(AnimationFXControllerPtr(new AnimationFXController(Handle<GameClient::SceneSpatial>(), "bite",
                                                                    AnimationVariantPtr(), AttachmentType::NONE,
                                                                    FXCGO::emptyContext(), 0.0f)),
                 eng::NullHandleException);
}

TEST_F(AnimationFXControllerTest, AnAnimationReferenceAddsItsFXToTheChosenVariant) {
    GameClient::KeyframeFXTable own;
    // B is filed here and A in the specification, so the two sources can be told apart in the
    // merged table.
    own.insert(std::make_pair("B", Handle<FXCGO>(atA)));
    // The capitalized name comes out in lower case, which is how the specification map spells its
    // keys.
    GameClient::Animation bite("Bite", own, GameClient::KeyframeDefinitionList());
    EXPECT_EQ("bite", bite.name);
    const AnimationVariantPtr chosen = being->getAnimationController()->findAnimation("bite", false);
    const AnimationVariantPtr variant = bite.createVariant(being);
    ASSERT_TRUE(variant);
    // Merging yields a variant object of its own, while the choice made by the controller remains
    // a separate one.
    EXPECT_NE(chosen, variant);
    EXPECT_EQ(chosen->state, variant->state) << "the state is shared, so the controller plays it";
    EXPECT_EQ(1u, variant->fxs.count("A"));
    EXPECT_EQ(1u, variant->fxs.count("B"));

    EXPECT_EQ(chosen, GameClient::Animation("bite").createVariant(being)) << "without FX of its own: the choice itself";
    // Without a name there is no clip to choose, so the result is null and not an error.
    EXPECT_FALSE(GameClient::Animation().createVariant(being));
    Handle<GameClient::BeingNode> statue(new GameClient::BeingNode(kit.scene, new eng::Node("statue"), "Statue", "statue"));
    EXPECT_FALSE(bite.createVariant(statue)) << "no animation controller";
}

} // namespace animationfxtest
