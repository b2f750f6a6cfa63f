/*
 * Drives recording controllers through their life and checks state flags, callback counts and time
 * to live after each step. Operations called on a controller change its state and run its
 * callbacks, while the level's manager walks the timed controllers and ends those whose time runs
 * out. Tests hook into callbacks to set a fade-out, to throw, or to end other controllers in the
 * middle of an operation. Manager and scene come from the level fixture, so some tests step whole
 * frames and others call the manager's update directly. An ended controller remains in the
 * manager's list until a later frame erases it, which matters wherever counts or references are
 * compared.
 */
#include "FXFixtures.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxcontrollertest {

using GameClient::FXController;
using GameClient::FXUpdateResult;
using GameClient::WithdrawType;
using fxtest::RecordingPtr;

class FXControllerTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    RecordingPtr make(const eng::Handle<WithdrawType>& type = WithdrawType::external(), const std::string& name = "fx") {
        return fxtest::makeController(scene, name, type);
    }
};

// One operation on a controller; "fade" withdraws immediately with a callback that gives the
// controller half a second of fade-out, so it stays alive with destroy pending.
int perform(FXController& controller, const std::string& operation) {
    // The answer is 1 or 0 for operations that return a bool and -1 for those that return nothing;
    // the comma runs the void call first and then yields the -1.
    if (operation == "deploy") return controller.deploy() ? 1 : 0;
    if (operation == "redeploy") return controller.redeploy(), -1;
    if (operation == "withdraw") return controller.withdraw(false) ? 1 : 0;
    // Both words make the same call. What makes it a fade is the withdraw hook, which the caller
    // must have set to grant more time.
    if (operation == "withdrawNow" || operation == "fade") return controller.withdraw(true) ? 1 : 0;
    if (operation == "destroy") return controller.destroy(), -1;
    if (operation == "ttl") return controller.setTimeToLive(3.0f), -1;
    // A misspelt operation in a table fails the test instead of passing as a step without effect.
    ADD_FAILURE() << "no operation " << operation;
    return -1;
}

// Each row brings a fresh controller into a state, performs one operation and compares everything
// visible. Withdrawing a deployed controller immediately sets its time to 0 and destroys it in the
// same call; if the withdraw callback sets 0.5, destroy stays pending and the controller lives on.
// A controller that was never deployed is destroyed without a withdraw callback, and a destroyed
// one refuses whatever is asked.
TEST_F(FXControllerTest, EveryStateAnswersEveryOperationAsTheLifecycleSays) {
    const uint8_t D = FXController::Deployed, W = FXController::Withdrawn, P = FXController::DestroyPending,
                  X = FXController::Destroyed;
    // A time to live of -1 means that none is running. The callback counts include those from the
    // preparing steps, which is why deploying again after a withdraw shows 2 deploys.
    struct Case {
        std::vector<std::string> before;
        const char* operation;
        int answer; // 1 true, 0 false, -1 none
        uint8_t flags;
        // deploy, reset, redeploy, withdraw, destroy callbacks after the operation
        std::vector<int> callbacks;
        float ttl;
    } cases[] = {
        {{}, "deploy", 1, D, {1, 0, 0, 0, 0}, -1.0f},
        {{"deploy"}, "deploy", 0, D, {1, 1, 0, 0, 0}, -1.0f},
        {{"deploy"}, "redeploy", -1, D, {1, 0, 1, 0, 0}, -1.0f},
        {{}, "redeploy", -1, 0, {0, 0, 0, 0, 0}, -1.0f},
        {{"deploy"}, "withdraw", 1, W, {1, 0, 0, 1, 0}, -1.0f},
        {{"deploy"}, "withdrawNow", 1, W | P | X, {1, 0, 0, 1, 1}, 0.0f},
        {{"deploy"}, "fade", 1, W | P, {1, 0, 0, 1, 0}, 0.5f},
        {{"deploy", "withdraw"}, "deploy", 1, D, {2, 0, 0, 1, 0}, -1.0f},
        {{"deploy", "withdraw"}, "withdraw", 1, W, {1, 0, 0, 1, 0}, -1.0f},
        {{"deploy", "fade"}, "deploy", 0, W | P, {1, 0, 0, 1, 0}, 0.5f},
        {{}, "withdrawNow", 1, X, {0, 0, 0, 0, 1}, -1.0f},
        {{}, "withdraw", 1, 0, {0, 0, 0, 0, 0}, -1.0f},
        {{}, "destroy", -1, X, {0, 0, 0, 0, 1}, -1.0f},
        {{"deploy"}, "destroy", -1, W | P | X, {1, 0, 0, 1, 1}, 0.0f},
        {{"deploy", "fade"}, "destroy", -1, W | P | X, {1, 0, 0, 1, 1}, 0.5f},
        {{"destroy"}, "deploy", 0, X, {0, 0, 0, 0, 1}, -1.0f},
        {{"destroy"}, "withdrawNow", 0, X, {0, 0, 0, 0, 1}, -1.0f},
        {{"destroy"}, "destroy", -1, X, {0, 0, 0, 0, 1}, -1.0f},
        {{"destroy"}, "ttl", -1, X, {0, 0, 0, 0, 1}, -1.0f},
        {{"deploy"}, "ttl", -1, D, {1, 0, 0, 0, 0}, 3.0f},
    };
    for (const Case& c : cases) {
        std::string path;
        for (const auto& step : c.before) path += step + " ";
        path += c.operation;
        SCOPED_TRACE(path);
        RecordingPtr controller = make();
        bool fading = false;
        // Refers to the local flag, so the same hook grants the extra time only while a fade step
        // is being performed and does nothing during an ordinary withdraw.
        controller->hooks["withdraw"] = [&] {
            if (fading) controller->setTimeToLive(0.5f);
        };
        for (const auto& step : c.before) {
            fading = step == "fade";
            perform(*controller, step);
        }
        fading = std::string(c.operation) == "fade";
        EXPECT_EQ(c.answer, perform(*controller, c.operation));
        // Compared as a whole, so a flag left over from an earlier state fails too: deploying
        // after a withdraw must have cleared Withdrawn.
        EXPECT_EQ(c.flags, controller->getFlags());
        const char* names[] = {"deploy", "reset", "redeploy", "withdraw", "destroy"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.callbacks[i], controller->count(names[i])) << names[i];
        EXPECT_FLOAT_EQ(c.ttl, controller->getTimeToLive());
        // The manager may end the controller after this case, when `fading` is gone.
        controller->hooks.erase("withdraw");
    }
}

TEST_F(FXControllerTest, ATimedControllerEndsInTheFrameThatReachesItsTimeAndIsErasedInTheNext) {
    // Counts are taken first and compared as differences, so that controllers already in the
    // manager do not disturb the result.
    const size_t before = manager().getControllerCount();
    const size_t timedBefore = manager().getTimedCount();
    RecordingPtr controller = make(WithdrawType::createTime(2.0f));
    ASSERT_TRUE(controller->deploy());
    EXPECT_EQ(timedBefore + 1, manager().getTimedCount());
    // The scene's frame update drives the manager.
    step(0.5f, 3);
    EXPECT_TRUE(controller->isDeployed());
    // Three steps made 1.5 seconds; this fourth one reaches exactly 2.0. Withdraw and destroy both
    // happen within this frame.
    step(0.5f);
    EXPECT_TRUE(controller->isDestroyed());
    EXPECT_EQ(1, controller->count("withdraw"));
    EXPECT_EQ(1, controller->count("destroy"));
    EXPECT_EQ(timedBefore, manager().getTimedCount());
    // The timed list has let go already, but the main list still holds the controller until the
    // pending erase is carried out in the next step.
    EXPECT_EQ(before + 1, manager().getControllerCount());
    // This test's, the manager's list's and the pending erase's.
    EXPECT_EQ(3, controller->getRefCount());
    step(0.5f);
    EXPECT_EQ(before, manager().getControllerCount());
    EXPECT_EQ(0u, manager().getPendingEraseCount());
    // The manager's handle has gone; only this test's remains.
    EXPECT_EQ(1, controller->getRefCount());
}

// The hint demands a controller that ends by time or by itself. An external one is turned down at
// deploy, which logs the reason and also destroys it, so it cannot be deployed later.
TEST_F(FXControllerTest, HintMustAutowithdrawRejectsOnlyControllersThatCannotEndThemselves) {
    struct Case {
        eng::Handle<WithdrawType> type;
        bool deployed;
    } cases[] = {{WithdrawType::external(), false}, {WithdrawType::createTime(1.0f), true}, {WithdrawType::self(), true}};
    for (const Case& c : cases) {
        std::ostringstream kind;
        c.type->print(kind);
        SCOPED_TRACE(kind.str());
        testsupport::CaptureAppender capture;
        RecordingPtr controller = make(c.type);
        controller->setHintMustAutowithdraw();
        EXPECT_EQ(c.deployed, controller->deploy());
        EXPECT_EQ(!c.deployed, controller->isDestroyed());
        EXPECT_EQ(c.deployed ? 0u : 1u,
                  capture.count("FXController::deploy - reject deploy due to HintMustAutowithdraw"));
    }
}

// Three children show the three outcomes. An external child is withdrawn and destroyed with its
// parent. A deployed self-ending child is cut loose and keeps running without a parent. One that
// was never deployed is destroyed.
TEST_F(FXControllerTest, DestroyingAParentEndsItsExternalChildAndReleasesItsSelfChild) {
    RecordingPtr parent = make();
    RecordingPtr external = make(WithdrawType::external(), "external");
    RecordingPtr self = make(WithdrawType::self(), "self");
    RecordingPtr waiting = make(WithdrawType::self(), "never deployed");
    parent->addChild(external, true);
    parent->addChild(self, true);
    // With false the child is attached but does not deploy along with its parent.
    parent->addChild(waiting, false);
    ASSERT_TRUE(parent->deploy());
    EXPECT_TRUE(external->isDeployed());
    EXPECT_TRUE(self->isDeployed());
    EXPECT_FALSE(waiting->isDeployed());

    parent->destroy();
    EXPECT_TRUE(external->isDestroyed());
    EXPECT_EQ(1, external->count("withdraw"));
    EXPECT_FALSE(self->isDestroyed());
    EXPECT_TRUE(self->isDeployed());
    EXPECT_EQ(nullptr, self->getParent());
    // A self-ending child that never ran has nothing to end it: it goes with its parent.
    EXPECT_TRUE(waiting->isDestroyed());
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST_F(FXControllerTest, ADestroyedControllerAdoptsNoChild) {
    RecordingPtr parent = make();
    RecordingPtr child = make();
    parent->destroy();
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.fx", eng::LEVEL_WARN);
    parent->addChild(child, true);
    // addChild returns nothing, so the refusal shows only in the child having no parent, the empty
    // list and a single log entry.
    EXPECT_EQ(nullptr, child->getParent());
    EXPECT_TRUE(parent->getChildren().empty());
    ASSERT_EQ(1u, capture.count(": addChild: "));
    EXPECT_TRUE(capture.contains(": failed"));
}

TEST_F(FXControllerTest, ChildrenDeployBeforeAndWithdrawBeforeTheirParentsCallback) {
    RecordingPtr parent = make();
    RecordingPtr child = make();
    std::vector<std::string> order;
    parent->hooks["deploy"] = [&] { order.push_back("parent deploy"); };
    child->hooks["deploy"] = [&] { order.push_back("child deploy"); };
    parent->hooks["withdraw"] = [&] { order.push_back("parent withdraw"); };
    child->hooks["withdraw"] = [&] { order.push_back("child withdraw"); };
    parent->addChild(child, true);
    parent->deploy();
    parent->withdraw(false);
    EXPECT_EQ((std::vector<std::string>{"child deploy", "parent deploy", "child withdraw", "parent withdraw"}), order);
    // Withdrawing without the immediate flag reaches the child but does not destroy it.
    EXPECT_FALSE(child->isDestroyed());
}

TEST_F(FXControllerTest, RemainingTimeIsTheLongestOfItsOwnAndItsExternalChildren) {
    RecordingPtr parent = make();
    RecordingPtr external = make();
    RecordingPtr self = make(WithdrawType::self());
    parent->addChild(external, false);
    parent->addChild(self, false);
    // Nothing is running yet, and that counts as 0 here, not as the -1 that getTimeToLive reports.
    EXPECT_EQ(0.0f, parent->getRemainingTime());
    parent->setTimeToLive(1.0f);
    external->setTimeToLive(2.5f);
    self->setTimeToLive(9.0f);
    // The larger of the parent's 1.0 and the external child's 2.5. The self-ending child's 9.0 is
    // left out, since such a child can outlive its parent.
    EXPECT_EQ(2.5f, parent->getRemainingTime());
}

// The exception does not leave the operation; it becomes one log entry naming the callback. The
// destroy row throws an engine exception instead of a standard one, so both forms of the message
// are covered.
TEST_F(FXControllerTest, WhatACallbackThrowsIsLoggedAndTheOperationGoesOn) {
    struct Case {
        const char* callback;
        std::vector<std::string> operations;
        const char* message;
    } cases[] = {
        {"deploy", {"deploy"}, "FXController::deploy: std::exception: `boom'"},
        {"reset", {"deploy", "deploy"}, "FXController::reset: std::exception: `boom'"},
        {"redeploy", {"deploy", "redeploy"}, "FXController::redeploy: std::exception: `boom'"},
        {"withdraw", {"deploy", "withdraw"}, "FXController::withdraw: std::exception: `boom'"},
        {"destroy", {"destroy"}, "FXController::destroy: Exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        testsupport::CaptureAppender capture;
        RecordingPtr controller = make(WithdrawType::createTime(1.0f));
        const bool engine = std::string(c.callback) == "destroy";
        // Captures by value because the controller may stay in the manager beyond this round of
        // the loop, and its hook could then still run after the local is gone.
        controller->hooks[c.callback] = [engine] {
            if (engine) throw eng::IllegalArgumentException(__FILE__, __LINE__, "bad");
            throw std::runtime_error("boom");
        };
        for (const auto& operation : c.operations) perform(*controller, operation);
        EXPECT_EQ(1u, capture.count(c.message));
    }
    // The state the operation set stands: a throwing deployCallback still leaves a deployed,
    // timed controller.
    RecordingPtr controller = make(WithdrawType::createTime(1.0f));
    controller->hooks["deploy"] = [] { throw std::runtime_error("boom"); };
    EXPECT_TRUE(controller->deploy());
    EXPECT_TRUE(controller->isDeployed());
    EXPECT_FLOAT_EQ(1.0f, controller->getTimeToLive());
}

// A controller whose update throws is not given another chance: it ends although it has 5 seconds
// left. The controller after it must still be updated in the same walk.
TEST_F(FXControllerTest, AnUpdateThatThrowsIsLoggedAndTheControllerWithdrawn) {
    struct Case {
        bool engine;
        const char* message;
    } cases[] = {{true, "updateTime: Exception\n"}, {false, "updateTime: std::exception: `broken'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testsupport::CaptureAppender capture;
        RecordingPtr controller = make();
        RecordingPtr next = make();
        bool engine = c.engine;
        // The return type has to be spelled out, because a body that only throws would otherwise
        // be deduced as returning void.
        controller->updateHook = [engine](float) -> FXUpdateResult {
            if (engine) throw eng::IllegalArgumentException(__FILE__, __LINE__, "broken");
            throw std::runtime_error("broken");
        };
        controller->deploy();
        controller->setTimeToLive(5.0f);
        next->deploy();
        next->setTimeToLive(5.0f);
        manager().updateTime(0.1f);
        EXPECT_EQ(1u, capture.count(c.message));
        EXPECT_TRUE(controller->isDestroyed());
        // The walk went on to the next controller.
        EXPECT_EQ(1, next->count("updateTime"));
        EXPECT_TRUE(next->isDeployed());
        // Ends it by hand, so that it is not still among the timed controllers when the second
        // case starts its walk.
        next->destroy();
    }
}

// The first controller's update gives time to another, which puts that one into the timed list
// during the walk; it is updated in the same pass. Asking to stop removes a controller from the
// timed list only, so it ends up undestroyed, and the final count of 2 is made up of the first and
// the added one.
TEST_F(FXControllerTest, TheWalkVisitsWhatCallbacksAddAndDropsWhatAsksToStop) {
    RecordingPtr first = make();
    RecordingPtr added = make();
    RecordingPtr stopping = make();
    first->updateHook = [&](float) {
        added->setTimeToLive(10.0f);
        return FXUpdateResult::Keep;
    };
    stopping->updateHook = [](float) { return FXUpdateResult::Stop; };
    // Put into the timed list directly, without deploying or setting a time, so that only the walk
    // itself is exercised.
    manager().addTimed(first.get());
    manager().addTimed(stopping.get());
    manager().addTimed(first.get()); // once only
    EXPECT_EQ(2u, manager().getTimedCount());
    manager().updateTime(0.1f);
    EXPECT_EQ(1, first->count("updateTime"));
    EXPECT_EQ(1, added->count("updateTime"));
    EXPECT_EQ(1, stopping->count("updateTime"));
    EXPECT_EQ(2u, manager().getTimedCount());
    EXPECT_FALSE(stopping->isDestroyed());
}

TEST_F(FXControllerTest, AFadingControllerIsDestroyedByTheManagerWhenItsTimeRunsOut) {
    RecordingPtr controller = make();
    controller->hooks["withdraw"] = [&] { controller->setTimeToLive(0.5f); };
    controller->deploy();
    controller->withdraw(true);
    EXPECT_FALSE(controller->isDestroyed());
    // Two quarters make exactly 0.5 without rounding, so the fade is still running after the first
    // update and has run out at the second.
    manager().updateTime(0.25f);
    EXPECT_FALSE(controller->isDestroyed());
    manager().updateTime(0.25f);
    EXPECT_TRUE(controller->isDestroyed());
    EXPECT_EQ(1, controller->count("destroy"));
}

TEST_F(FXControllerTest, PrintShowsTheStateWordsTheIdAndARunningTimeToLive) {
    RecordingPtr controller = make(WithdrawType::external(), "fx.beingHit.01");
    controller->deploy();
    std::ostringstream deployed;
    controller->print(deployed);
    EXPECT_NE(std::string::npos, deployed.str().find(" fxtest::RecordingController: "));
    // Each state word is followed by a blank inside the quotes, which is why one stands before the
    // closing quote.
    EXPECT_NE(std::string::npos, deployed.str().find("RecordingController: state=`deployed ' id=`fx.beingHit.01' "))
        << deployed.str();
    // No time is running, so the field is left out altogether instead of being printed as -1.
    EXPECT_EQ(std::string::npos, deployed.str().find("ttl="));

    controller->hooks["withdraw"] = [&] { controller->setTimeToLive(0.5f); };
    controller->withdraw(true);
    std::ostringstream fading;
    controller->print(fading);
    EXPECT_NE(std::string::npos, fading.str().find("state=`withdrawn destroy pending ' id=`fx.beingHit.01' ttl=0.5 "))
        << fading.str();
}

// Destroying one controller sets off the end of others while the manager is emptying its lists: a
// ends b and the withdrawn one, and b's withdraw ends the timed one. The child can be reached both
// through its parent and through the manager. Even so each must be destroyed exactly once.
TEST_F(FXControllerTest, DestroyAllEmptiesTheListsWhileCallbacksEndOtherControllers) {
    RecordingPtr a = make(WithdrawType::external(), "a");
    RecordingPtr b = make(WithdrawType::external(), "b");
    RecordingPtr timed = make(WithdrawType::createTime(5.0f), "timed");
    RecordingPtr withdrawn = make(WithdrawType::external(), "withdrawn");
    RecordingPtr parent = make(WithdrawType::external(), "parent");
    RecordingPtr child = make(WithdrawType::external(), "child");
    bool shuttingDownSeen = false;
    a->hooks["destroy"] = [&] {
        // Read inside the callback, because the manager has to report the shutdown while it is
        // still going on, not just afterwards.
        shuttingDownSeen = manager().isShuttingDown();
        b->destroy();
        withdrawn->destroy();
    };
    b->hooks["withdraw"] = [&] { timed->destroy(); };
    parent->addChild(child, true);
    a->deploy();
    b->deploy();
    timed->deploy();
    withdrawn->deploy();
    withdrawn->withdraw(false);
    parent->deploy();

    manager().destroyAll();
    EXPECT_TRUE(shuttingDownSeen);
    EXPECT_TRUE(manager().isShuttingDown());
    EXPECT_EQ(0u, manager().getControllerCount());
    EXPECT_EQ(0u, manager().getTimedCount());
    EXPECT_EQ(0u, manager().getPendingEraseCount());
    // Raw pointers, so that the walk holds no handle of its own.
    for (auto* controller : {a.get(), b.get(), timed.get(), withdrawn.get(), parent.get(), child.get()}) {
        EXPECT_TRUE(controller->isDestroyed()) << controller->getName();
        EXPECT_EQ(1, controller->count("destroy")) << controller->getName();
        // The test's own handle is the only one left, so the manager has dropped its references
        // from all of its lists.
        EXPECT_EQ(1, controller->getRefCount()) << controller->getName();
    }
}

TEST_F(FXControllerTest, TheLevelDestroysItsFXBeforeItsSceneGoes) {
    RecordingPtr controller = make();
    bool sceneStood = false;
    // Looks at the scene from within the destroy callback. The null test comes first, so that a
    // scene already released gives false instead of being dereferenced.
    controller->hooks["destroy"] = [&] { sceneStood = level->scene && !level->scene->isDestroying(); };
    controller->deploy();
    level->tearDown();
    EXPECT_TRUE(controller->isDestroyed());
    EXPECT_TRUE(sceneStood);
    EXPECT_FALSE(level->scene);
}

// The scene is needed to reach the level, so a null scene and a scene built without a level fail
// alike, already when the controller is made.
TEST_F(FXControllerTest, AControllerNeedsASceneOfALevel) {
    EXPECT_THROW(fxtest::makeController(nullptr, "fx", WithdrawType::self()), eng::NullHandleException);
    eng::Handle<GameClient::LevelScene> levelless(new GameClient::LevelScene);
    EXPECT_THROW(fxtest::makeController(levelless, "fx", WithdrawType::self()), eng::NullHandleException);
}

} // namespace fxcontrollertest
