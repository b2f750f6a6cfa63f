// Keyframes turned into FX: a node's keyframe FX manager and the keyframe FX controllers build the
// definitions filed under a keyframe, end the FX that end at a keyframe, tell listeners, and stay
// sound while what they deploy changes their own tables.
#include "FXFixtures.h"

#include "cgo/FXCGO.h"
#include "fx/AbstractKeyframeTriggeredFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SimpleTargetFXContext.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/SceneSpatial.h"

#include "support/CaptureAppender.h"

#include <eng/Node>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace keyframefxtest {

using namespace GameClient;
using eng::Handle;
using fxtest::RecordingPtr;

// Builds a recording controller with its withdraw type, remembers every one, and can fail or run a
// hook on each controller it builds.
class ProbeFX : public FXCGO {
public:
    // The name and withdraw type are the definition's own fields; buildImpl hands both to each
    // controller it makes, so the type given here decides how those controllers end.
    ProbeFX(const std::string& id, const WithdrawTypePtr& type) {
        name = id;
        withdrawType = type;
    }
    // Keeps a handle to each controller in build order, so a test can still ask one whether it was
    // destroyed after the code under test has dropped it.
    std::vector<RecordingPtr> built;
    std::vector<FXContextPtr> contexts;
    bool fail = false;
    // Runs inside the build, before the controller is returned. A test can therefore set the
    // controller's deploy hook here and have it in place when the controller is deployed.
    std::function<void(const RecordingPtr&)> onBuild;

protected:
    FXControllerPtr buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&, const AttachmentType&,
                              const FXContextPtr& context) override {
        // Throws before anything is recorded, so a failed build leaves built and contexts
        // untouched. The message starts with the definition's name, which the log checks look for:
        // "broken" gives "broken has no model".
        if (fail) throw BuilderFailure(__FILE__, __LINE__, name + " has no model");
        RecordingPtr controller = fxtest::makeController(levelScene, name, withdrawType);
        built.push_back(controller);
        // Pushed in step with built, so contexts[i] is the context that built[i] was made with; an
        // empty handle is recorded too.
        contexts.push_back(context);
        if (onBuild) onBuild(controller);
        return controller;
    }
};
typedef Handle<ProbeFX> ProbePtr;

// Makes the type for FX that last until a keyframe. The kind alone does not say which one, so the
// keyframe's name is set on the new type before it is shared.
WithdrawTypePtr endingAt(const std::string& keyframe) {
    WithdrawTypePtr type(new WithdrawType(WithdrawType::Keyframe));
    type->keyframe = keyframe;
    return type;
}

// Hears keyframes and runs a hook on each.
class Listener : public KeyframeListener {
public:
    // Files each call as "kind:state:keyframe", so kind 1, state "run" and keyframe "footstep"
    // give "1:run:footstep". The entry is written before the hook runs, so a listener that removes
    // itself in its hook has still heard that keyframe.
    void keyframeReached(int sourceKind, const std::string& stateName, const std::string& keyframe) override {
        heard.push_back(std::to_string(sourceKind) + ":" + stateName + ":" + keyframe);
        if (hook) hook();
    }
    std::vector<std::string> heard;
    std::function<void()> hook;
};

// gtest makes a new fixture for each test, so the filed FX, kept controllers and listeners of one
// test's node do not reach the next.
class KeyframeTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    // The scene comes from the LevelFixture base, which is constructed before the node member that
    // needs it. The spatial is a bare node with no animations, and its name "node" is what the
    // print test expects to see.
    KeyframeTest() : node(new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Node("node")))) {}

    // Hides the inherited fx() that manager() returns: in these tests fx() is the keyframe manager
    // of this one node, not the scene's FX manager.
    KeyframeFXManager& fx() { return *node->getKeyframeFXManager(); }
    // Leaves the context empty unless a test gives one, which is what lets the manager's default
    // context come into play. The state name that listeners hear for such a hit is empty.
    void hit(const std::string& keyframe, const FXContextPtr& context = FXContextPtr()) {
        fx().keyframeHit(scene, node, keyframe, AttachmentType::DEFAULT, context, Handle<SceneSpatial>());
    }
    ProbePtr probe(const std::string& id, const WithdrawTypePtr& type) { return ProbePtr(new ProbeFX(id, type)); }
    static bool ended(const RecordingPtr& controller) { return controller->isDestroyed(); }

    Handle<SceneSpatial> node;
};

TEST_F(KeyframeTest, TheManagerKeepsAnFXFiledUnderAFromAUntilB) {
    ProbePtr fromAToB = probe("a-to-b", endingAt("B"));
    ProbePtr timed = probe("timed", WithdrawType::createTime(2.0f));
    fx().addKeyframeFX("A", fromAToB);
    fx().addKeyframeFX("A", timed);
    // An empty definition is filed among the real ones; the hits below must get past it without
    // failing.
    fx().addKeyframeFX("A", FXCGOPtr());

    hit("A");
    hit("A");
    // Two hits on A with two real definitions build four controllers. Only the two that end at B
    // are kept, each with its own entry under B, so the counts below are two and not four.
    ASSERT_EQ(2u, fromAToB->built.size()) << "every hit builds the definition again";
    EXPECT_TRUE(fromAToB->built[0]->isDeployed() && fromAToB->built[1]->isDeployed());
    EXPECT_EQ(2u, fx().getKeyframeWithdrawals().count("B"));
    EXPECT_EQ(2u, fx().getControllers().size()) << "the timed FX ends by itself and is not kept";
    // A keyframe that nothing is filed under and nothing ends at leaves the running FX alone.
    hit("C");
    EXPECT_FALSE(ended(fromAToB->built[0]));

    // Ending at B clears the withdrawal entries but not the list of controllers. The two tables
    // are emptied at different times, so a controller in the list may already be destroyed.
    hit("B");
    EXPECT_TRUE(ended(fromAToB->built[0]) && ended(fromAToB->built[1])) << "both A hits end at B";
    EXPECT_TRUE(fx().getKeyframeWithdrawals().empty());
    EXPECT_EQ(2u, fx().getControllers().size()) << "kept until the next immediate withdrawAll";
    EXPECT_FALSE(ended(timed->built[0]));
    fx().withdrawAll(true);
    EXPECT_TRUE(fx().getControllers().empty());
}

TEST_F(KeyframeTest, AFailingDefinitionIsLoggedAndTheNextOneBuilt) {
    ProbePtr broken = probe("broken", WithdrawType::external());
    broken->fail = true;
    ProbePtr next = probe("next", WithdrawType::external());
    // The failing definition is filed ahead of the good one, so an exception that escaped from its
    // build would keep the second from being built.
    fx().addKeyframeFX("hit", broken);
    fx().addKeyframeFX("hit", next);
    // The capture and the log level must be in place before the hit, since the warning is written
    // during it.
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.fx", eng::LEVEL_WARN);
    hit("hit");
    EXPECT_TRUE(capture.contains("failed to build effect: broken has no model"));
    ASSERT_EQ(1u, next->built.size());
    EXPECT_TRUE(next->built[0]->isDeployed());
}

TEST_F(KeyframeTest, AttachedControllersAreKeptByHowTheyEnd) {
    RecordingPtr timed = fxtest::makeController(scene, "timed", WithdrawType::createTime(1.0f));
    RecordingPtr atK = fxtest::makeController(scene, "k", endingAt("K"));
    RecordingPtr external = fxtest::makeController(scene, "external", WithdrawType::external());
    // Of the three, the timed one is not kept, which leaves two controllers. The one ending at K
    // is both in the list and under its keyframe, so it is counted in both tables.
    fx().addController(timed, timed->getWithdrawType());
    fx().addController(atK, atK->getWithdrawType());
    fx().addController(external, external->getWithdrawType());
    EXPECT_EQ(2u, fx().getControllers().size());
    EXPECT_EQ(1u, fx().getKeyframeWithdrawals().count("K"));
    // An empty controller and an empty withdraw type are each refused with an exception, unlike an
    // empty definition, which addKeyframeFX accepts.
    EXPECT_THROW(fx().addController(FXControllerPtr(), WithdrawType::self()), eng::NullHandleException);
    EXPECT_THROW(fx().addController(external, WithdrawTypePtr()), eng::NullHandleException);

    // These two are deployed by the test itself, after they were added, so that the withdrawals
    // below act on running FX.
    atK->deploy();
    external->deploy();
    external->setTimeToLive(3.0f);
    EXPECT_FLOAT_EQ(3.0f, fx().getRemainingTime());
    hit("K");
    EXPECT_TRUE(atK->isDestroyed()) << "withdrawn immediately at its keyframe";

    fx().withdrawAll(false);
    EXPECT_EQ(1, external->count("withdraw"));
    // The two are the external controller and the one already destroyed at K; a plain withdraw
    // drops neither.
    EXPECT_EQ(2u, fx().getControllers().size()) << "a plain withdraw keeps them for their owner";
    // Deployed once more so that the immediate withdrawal has a running controller to end; its
    // withdraw count then goes from one to two.
    external->deploy();
    fx().withdrawAll(true);
    EXPECT_EQ(2, external->count("withdraw"));
    EXPECT_TRUE(fx().getControllers().empty());
}

TEST_F(KeyframeTest, TakingTheEffectAgentsWithdrawsEverythingElse) {
    FXContextPtr context(new SimpleTargetFXContext(node, node));
    Handle<EffectAgent> first(new EffectAgent(scene, "effect.1", context));
    // The ordinary controller is added between the two agents, so the result must leave it out and
    // still give the agents in the order they were added.
    RecordingPtr other = fxtest::makeController(scene, "node fx", WithdrawType::external());
    Handle<EffectAgent> second(new EffectAgent(scene, "effect.2", context));
    other->deploy();
    for (const FXControllerPtr& controller : std::vector<FXControllerPtr>{first, other, second})
        fx().addController(controller, WithdrawType::external());

    const std::vector<Handle<EffectAgent> > agents = fx().takeEffectAgents();
    ASSERT_EQ(2u, agents.size());
    EXPECT_EQ(first, agents[0]);
    EXPECT_EQ(second, agents[1]);
    // Taking the agents empties the manager: the caller now holds them through the returned
    // handles, while the controller that is not an agent is destroyed.
    EXPECT_TRUE(other->isDestroyed());
    EXPECT_TRUE(fx().getControllers().empty());
}

TEST_F(KeyframeTest, ListenersHearEveryKeyframeInOrderAndMayLeaveWhileTheyHear) {
    Handle<Listener> first(new Listener);
    Handle<Listener> second(new Listener);
    fx().addListener(first);
    fx().addListener(second);
    // The first listener now has two entries, around the second. Its hook removes both during its
    // first call, so it must hear "step" once; a walk over a plain copy of the list would call it
    // a second time.
    fx().addListener(first);
    // The first listener leaves (both of its entries) while it hears the keyframe; the walk goes on.
    first->hook = [this, first] { fx().removeListener(first); };
    hit("step");
    EXPECT_EQ(std::vector<std::string>({"0::step"}), first->heard);
    EXPECT_EQ(std::vector<std::string>({"0::step"}), second->heard);
    EXPECT_EQ(1u, fx().getListeners().size());
    // Sent straight to the listeners, without a keyframe hit, this carries a source kind and state
    // name of its own. Only the second listener is still registered to hear it.
    fx().dispatchKeyframe(KeyframeListener::AnimationEvent, "run", "footstep");
    EXPECT_EQ("1:run:footstep", second->heard.back());
}

TEST_F(KeyframeTest, AHitWithoutContextUsesTheDefaultContextAndClearForgetsIt) {
    ProbePtr definition = probe("fx", WithdrawType::external());
    fx().addKeyframeFX("show", definition);
    hit("show");
    ASSERT_EQ(1u, definition->contexts.size());
    EXPECT_FALSE(definition->contexts[0]) << "no default context: built with none";

    // The default applies to hits made after it is set and only when the hit brings no context;
    // the third hit shows that a given context wins over it.
    FXContextPtr fallback(new FXContext(node));
    fx().setDefaultContext(fallback);
    hit("show");
    EXPECT_EQ(fallback, definition->contexts[1]);
    FXContextPtr given(new FXContext(node));
    hit("show", given);
    EXPECT_EQ(given, definition->contexts[2]);

    // Clearing drops the definitions, the controllers and the default context together, and also
    // destroys the running controllers rather than just letting go of them.
    fx().clear();
    EXPECT_TRUE(fx().getKeyframeFX().empty());
    EXPECT_TRUE(fx().getControllers().empty());
    EXPECT_FALSE(fx().getDefaultContext());
    for (const RecordingPtr& controller : definition->built) EXPECT_TRUE(controller->isDestroyed());
}

// What a keyframe deploys may file FX and attach controllers on the same node while the hit walks
// its tables: the hit builds what was filed when it began, and nothing is lost.
TEST_F(KeyframeTest, FXThatChangeTheManagerWhileItHitsAKeyframeLeaveItSound) {
    ProbePtr late = probe("late", endingAt("hit"));
    ProbePtr editor = probe("editor", WithdrawType::external());
    // The hook is set while the editor is being built and runs when the manager deploys it, which
    // is in the middle of the walk over the entries for "hit".
    editor->onBuild = [this, late](const RecordingPtr& controller) {
        controller->hooks["deploy"] = [this, late] {
            fx().addKeyframeFX("hit", late);
            RecordingPtr attached = fxtest::makeController(scene, "attached", endingAt("hit"));
            attached->deploy();
            fx().addController(attached, attached->getWithdrawType());
        };
        // Withdrawing an editor calls withdrawAll again from inside withdrawAll, so the outer call
        // must cope with its controllers being taken away beneath it.
        controller->hooks["withdraw"] = [this] { fx().withdrawAll(true); };
    };
    fx().addKeyframeFX("hit", editor);
    hit("hit");
    EXPECT_EQ(1u, editor->built.size());
    EXPECT_TRUE(late->built.empty()) << "filed during the hit: built at the next one";
    // This hit begins with the editor and the one "late" entry filed by the first hit, so it
    // builds one of each. The second editor files "late" again, but that entry has to wait for
    // another hit.
    hit("hit");
    EXPECT_EQ(2u, editor->built.size());
    ASSERT_EQ(1u, late->built.size());
    EXPECT_TRUE(late->built[0]->isDestroyed()) << "ends at the keyframe that built it";
    // Each editor empties the manager again while it is withdrawn.
    fx().withdrawAll(true);
    EXPECT_TRUE(fx().getControllers().empty());
    EXPECT_TRUE(editor->built[0]->isDestroyed() && editor->built[1]->isDestroyed());
}

TEST_F(KeyframeTest, AKeyframeControllerShowsItsStartFXUntilItIsWithdrawn) {
    ProbePtr whileOn = probe("while-on", endingAt("finish"));
    ProbePtr once = probe("once", WithdrawType::self());
    Handle<KeyframeFXController> controller(new KeyframeFXController(scene, node, AttachmentType::DEFAULT, FXContextPtr()));
    EXPECT_EQ(WithdrawType::External, controller->getWithdrawType()->kind);
    // Deploying the controller hits "start" and withdrawing it hits "finish", so FX filed under
    // "start" that end at "finish" last as long as the controller is on.
    controller->addKeyframeFX(KeyframeFXTable{{"start", whileOn}, {"start", once}});

    EXPECT_TRUE(controller->deploy());
    ASSERT_EQ(1u, whileOn->built.size());
    EXPECT_TRUE(whileOn->built[0]->isDeployed());
    EXPECT_EQ(1u, controller->getKeyframeWithdrawals().count("finish"));
    // Two FX were built, but the one that withdraws itself is not tracked, so only the other
    // counts as spawned.
    EXPECT_EQ(1u, controller->getSpawned().size());

    controller->withdraw(false);
    EXPECT_TRUE(whileOn->built[0]->isDestroyed()) << "ends at finish";
    EXPECT_FALSE(once->built[0]->isDestroyed()) << "ends by itself";
    EXPECT_TRUE(controller->getSpawned().empty());

    controller->deploy();
    EXPECT_EQ(2u, whileOn->built.size()) << "a second deploy hits start again";
    // Destroying ends the FX of the second deploy as well, although no withdraw came before it.
    controller->destroy();
    EXPECT_TRUE(whileOn->built[1]->isDestroyed());
    controller->keyframeHit("start");
    EXPECT_EQ(2u, whileOn->built.size()) << "a destroyed controller ignores hits";
}

TEST_F(KeyframeTest, AKeyframeControllerEndsAtoBFXAtBAndLogsWhatFailsToBuild) {
    ProbePtr broken = probe("broken", WithdrawType::external());
    broken->fail = true;
    ProbePtr fromAToB = probe("a-to-b", endingAt("B"));
    Handle<KeyframeFXController> controller(new KeyframeFXController(scene, node, AttachmentType::DEFAULT, FXContextPtr()));
    controller->addKeyframeFX(KeyframeFXTable{{"A", broken}, {"A", fromAToB}});
    RecordingPtr child = fxtest::makeController(scene, "child", WithdrawType::external());
    controller->addKeyframeChild("A", child);
    // An empty child is accepted here, and the hits on A below must pass over it.
    controller->addKeyframeChild("A", FXControllerPtr());
    // Deploying hits "start", under which nothing is filed here, so neither the FX nor the child
    // is set off yet.
    controller->deploy();
    EXPECT_FALSE(child->isDeployed()) << "children wait for their keyframe";

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.fx", eng::LEVEL_WARN);
    controller->keyframeHit("A");
    controller->keyframeHit("A");
    // One failure is logged for each hit on A, and each time the definition filed after the broken
    // one is still built. This wording differs from the manager's own message for a failed build.
    EXPECT_EQ(2u, capture.count("error building effect\nbroken has no model"));
    ASSERT_EQ(2u, fromAToB->built.size());
    EXPECT_TRUE(child->isDeployed());
    EXPECT_EQ(1, child->count("reset")) << "the second hit deploys the child again";
    // B ends the FX built by both hits, but not the child: its withdraw type is external, so it
    // stays until its controller is destroyed.
    controller->keyframeHit("B");
    EXPECT_TRUE(fromAToB->built[0]->isDestroyed() && fromAToB->built[1]->isDestroyed());
    EXPECT_FALSE(child->isDestroyed());

    controller->destroy();
    EXPECT_TRUE(child->isDestroyed()) << "children go with the controller";
    EXPECT_TRUE(controller->getKeyframeChildren().empty());
}

TEST_F(KeyframeTest, KeyframeFXAreRemovedOneEntryAtATime) {
    ProbePtr step = probe("step", WithdrawType::self());
    Handle<KeyframeFXController> controller(new KeyframeFXController(scene, node, AttachmentType::DEFAULT, FXContextPtr()));
    controller->addKeyframeFX(KeyframeFXTable{{"step", step}, {"step", step}});
    // Each entry of the given table takes out at most one match. "step" is filed twice and named
    // once, so one stays, and the pair under "other" matches nothing although its definition is
    // filed under "step".
    controller->removeKeyframeFX(KeyframeFXTable{{"step", step}, {"other", step}});
    EXPECT_EQ(1u, controller->getKeyframeFX().count("step"));

    std::ostringstream text;
    Handle<KeyframeFXController> bare(new KeyframeFXController(scene, Handle<SceneSpatial>(), AttachmentType::DEFAULT,
                                                               FXContextPtr()));
    bare->print(text);
    const std::string printed = text.str();
    // The expected ending is 18 characters long, so this compares just the tail of the text and
    // leaves what is printed before it open.
    EXPECT_EQ(": spatial=`(null)'", printed.substr(printed.size() - 18));
    std::ostringstream named;
    controller->print(named);
    EXPECT_NE(std::string::npos, named.str().find(": spatial=`node'"));
}

// What a keyframe deploys may edit the controller's own tables while the hit walks them.
TEST_F(KeyframeTest, FXThatEditTheirKeyframeControllerDuringAHitLeaveItSound) {
    Handle<KeyframeFXController> controller(new KeyframeFXController(scene, node, AttachmentType::DEFAULT, FXContextPtr()));
    ProbePtr second = probe("second", endingAt("hit"));
    ProbePtr first = probe("first", WithdrawType::external());
    // The first definition's deploy removes both entries, its own included, and files the second
    // again, all before the running hit has reached the second.
    first->onBuild = [controller, second, first](const RecordingPtr& built) {
        built->hooks["deploy"] = [controller, second, first] {
            controller->removeKeyframeFX(KeyframeFXTable{{"hit", second}, {"hit", first}});
            controller->addKeyframeFX(KeyframeFXTable{{"hit", second}});
        };
    };
    controller->addKeyframeFX(KeyframeFXTable{{"hit", first}, {"hit", second}});
    controller->deploy();
    controller->keyframeHit("hit");
    EXPECT_EQ(1u, first->built.size());
    EXPECT_EQ(1u, second->built.size()) << "built from the entries the hit began with";
    EXPECT_TRUE(second->built[0]->isDestroyed()) << "ends at the keyframe that built it";
    // Only the second definition is still filed after the edits, so this hit adds one to its count
    // and none to the first's.
    controller->keyframeHit("hit");
    EXPECT_EQ(1u, first->built.size());
    EXPECT_EQ(2u, second->built.size());
}

// The smallest concrete subclass: it passes its node and a fixed name to the base and notes the
// keyframe names, leaving out source kind and state.
class Triggered : public AbstractKeyframeTriggeredFXController {
public:
    explicit Triggered(const Handle<SceneSpatial>& node) : AbstractKeyframeTriggeredFXController(node, "foley") {}
    void keyframeReached(int, const std::string&, const std::string& keyframe) override { heard.push_back(keyframe); }
    std::vector<std::string> heard;
};

TEST_F(KeyframeTest, ATriggeredControllerIsEndedWithItsParentsAndNeedsANode) {
    Handle<Triggered> triggered(new Triggered(node));
    EXPECT_FALSE(triggered->isSelfWithdrawing());
    EXPECT_EQ(WithdrawType::External, triggered->getWithdrawType()->kind);
    triggered->deploy();
    EXPECT_TRUE(fx().getListeners().empty()) << "a node without animations reports no keyframe events";
    triggered->destroy();
    // The node is checked during construction, so a controller without one never comes into being.
    EXPECT_THROW(Triggered(Handle<SceneSpatial>()), eng::NullHandleException);
}

} // namespace keyframefxtest
