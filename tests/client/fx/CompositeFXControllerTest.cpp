/*
 * Checks when composite FX controllers deploy, withdraw and let go of their children, and when
 * repeating ones fire their sets. A test adds recording children to a group, deploys it and moves
 * time on with frames(), which advances the fixture's clock and the level's FX manager together.
 * The children then show what was deployed or destroyed. For repeats, a definition builds each set
 * on request and notes the clock when that set deploys, so firing times can be compared as a list.
 */
#include "FXFixtures.h"

#include "cgo/fx/CompositeFXCGO.h"
#include "fx/CompositeFXController.h"
#include "fx/RepeatCompositeFXController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace compositetest {

using namespace GameClient;
using fxtest::RecordingPtr;

// A composite definition whose every repeated set is one recording sub-FX.
class RecordingComposite : public CompositeFXCGO {
public:
    // The test calls this for the first set, and the controller calls it again for each later one,
    // so sets also counts the builds.
    void buildRepeatInstances(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>&,
                              const AttachmentType&, const eng::Handle<FXContext>&,
                              const eng::Handle<RepeatCompositeFXController>& controller) override {
        RecordingPtr set = fxtest::makeController(levelScene, "set", WithdrawType::self());
        // Hooked up before addChild(), because a set added to a controller that is ready to fire
        // may deploy within that call. The hook holds a bare pointer to this definition, which
        // must therefore outlive its sets.
        set->hooks["deploy"] = [this] { deployedAt.push_back(*clock); };
        sets.push_back(set);
        controller->addChild(set, controller->isReadyToFire());
    }
    // Has to point at the fixture's clock before a set deploys, since the hook reads through it
    // without a check.
    const float* clock = nullptr;
    std::vector<RecordingPtr> sets;
    std::vector<float> deployedAt;
};

class CompositeTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    // The clock moves first, so a set fired during the update records the time at the end of the
    // frame: the fourth frame gives 2.0. Steps of 0.5 add up exactly in a float, which is why the
    // firing times can be compared with plain equality.
    void frames(int count, float dt = 0.5f) {
        for (int i = 0; i < count; ++i) {
            clock += dt;
            manager().updateTime(dt);
        }
    }
    eng::Handle<CompositeFXController> composite(float delay, const eng::Handle<WithdrawType>& type,
                                                 bool forceWithdraw = false) {
        eng::Handle<CompositeFXCGO> definition(new CompositeFXCGO);
        definition->forceWithdraw = forceWithdraw;
        return new CompositeFXController(scene, nullptr, "fx.composite", definition, type, delay);
    }
    float clock = 0.0f;
};

TEST_F(CompositeTest, WithoutDelayAndWithSelfChildrenItTurnsSelfAndLeavesThemPlaying) {
    auto group = composite(0.0f, WithdrawType::external());
    RecordingPtr first = fxtest::makeController(scene, "first", WithdrawType::createTime(3.0f));
    RecordingPtr second = fxtest::makeController(scene, "second", WithdrawType::self());
    group->addChild(first, false);
    group->addChild(second, false);
    ASSERT_TRUE(group->deploy());
    // Both children end by themselves, one by time and one as Self, so nothing is left for a
    // creator to withdraw and the External group turns Self.
    EXPECT_EQ(WithdrawType::Self, group->getWithdrawType()->kind);
    EXPECT_TRUE(first->isDeployed());
    EXPECT_TRUE(second->isDeployed());
    EXPECT_TRUE(group->isDeployed());

    // One frame ends the group. Its children are detached, not destroyed, and play on without a
    // parent.
    frames(1);
    EXPECT_TRUE(group->isDestroyed());
    EXPECT_TRUE(first->isDeployed());
    EXPECT_TRUE(second->isDeployed());
    EXPECT_EQ(nullptr, first->getParent());
    // With the earlier frame this makes 3 s, the time given to first.
    frames(5);
    EXPECT_TRUE(first->isDestroyed());
}

TEST_F(CompositeTest, ADelayedCompositeWithdrawnEarlyPlaysWhatEndsByItselfAndWaitsAgain) {
    auto group = composite(1.0f, WithdrawType::external());
    RecordingPtr self = fxtest::makeController(scene, "self", WithdrawType::self());
    RecordingPtr external = fxtest::makeController(scene, "external", WithdrawType::external());
    RecordingPtr onWithdraw = fxtest::makeController(scene, "withdraw", WithdrawType::createTime(1.0f));
    group->addChild(self, false);
    group->addChild(external, false);
    group->addWithdrawFX(onWithdraw);
    EXPECT_TRUE(onWithdraw->hasFlag(FXController::HintMustAutowithdraw));

    group->deploy();
    EXPECT_EQ(WithdrawType::External, group->getWithdrawType()->kind);
    frames(1);
    EXPECT_FALSE(self->isDeployed());
    // Half of the 1 s delay has passed. The Self child is played now because it will end unaided,
    // while the External one is skipped, as nobody would be left to withdraw it.
    group->withdraw(false);
    EXPECT_TRUE(self->isDeployed());
    EXPECT_FALSE(external->isDeployed());
    EXPECT_TRUE(onWithdraw->isDeployed());
    // The delay is back to its full 1 s, not the 0.5 s that was left.
    EXPECT_FLOAT_EQ(1.0f, group->getDelayRemaining());

    // Deployed anew it waits the whole delay once more.
    RecordingPtr later = fxtest::makeController(scene, "later", WithdrawType::external());
    group->addChild(later, false);
    group->deploy();
    frames(1);
    EXPECT_FALSE(later->isDeployed());
    frames(1);
    EXPECT_TRUE(later->isDeployed());
    EXPECT_TRUE(external->isDeployed());
    // An External composite leaves the timed list once it has deployed its children.
    EXPECT_TRUE(group->isDeployed());
    // onWithdraw was timed as well, but its 1 s has run out over the last two frames, so it no
    // longer counts.
    EXPECT_EQ(0u, manager().getTimedCount());
}

TEST_F(CompositeTest, WhatAWithdrawnCompositeStillPlaysDependsOnForceWithdrawAndTeardown) {
    struct Case {
        bool forceWithdraw;
        bool teardown;
        bool selfPlays;
        bool withdrawFXPlays;
    } cases[] = {{false, false, true, true}, {true, false, false, true}, {false, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "force " << c.forceWithdraw << " teardown " << c.teardown);
        // Each case has its own level, so destroyAll() reaches nothing from another case. This is
        // also why composite(), which uses the fixture's scene, is not used here.
        fxtest::LevelFixture level;
        eng::Handle<CompositeFXCGO> definition(new CompositeFXCGO);
        definition->forceWithdraw = c.forceWithdraw;
        eng::Handle<CompositeFXController> group(new CompositeFXController(
            level.scene, nullptr, "fx.composite", definition, WithdrawType::external(), 1.0f));
        RecordingPtr self = fxtest::makeController(level.scene, "self", WithdrawType::self());
        RecordingPtr onWithdraw = fxtest::makeController(level.scene, "withdraw", WithdrawType::self());
        group->addChild(self, false);
        group->addWithdrawFX(onWithdraw);
        // No frame follows, so the group is still waiting out its delay when it is withdrawn or
        // torn down.
        group->deploy();
        if (c.teardown) {
            level.manager().destroyAll();
        } else {
            group->withdraw(true);
        }
        EXPECT_EQ(c.selfPlays, self->count("deploy") == 1);
        EXPECT_EQ(c.withdrawFXPlays, onWithdraw->count("deploy") == 1);
    }
}

TEST_F(CompositeTest, ATimedCompositeStillDeploysItsChildrenAfterTheDelay) {
    auto group = composite(1.0f, WithdrawType::createTime(3.0f));
    RecordingPtr child = fxtest::makeController(scene, "child", WithdrawType::external());
    group->addChild(child, false);
    group->deploy();
    frames(2);
    EXPECT_TRUE(child->isDeployed());
    // Six frames are 3 s since the deploy. The group's time therefore includes the delay: counted
    // from the end of the delay, it would last until 4 s. Its External child goes with it, unlike
    // the Self children of an undelayed group.
    frames(4);
    EXPECT_TRUE(group->isDestroyed());
    EXPECT_TRUE(child->isDestroyed());
}

TEST_F(CompositeTest, ARepeatOfThreeEveryTwoSecondsFiresAtZeroTwoAndFour) {
    eng::Handle<RecordingComposite> definition(new RecordingComposite);
    definition->clock = &clock;
    definition->repeatCount = 3;
    definition->repeatInterval = 2.0f;
    eng::Handle<RepeatCompositeFXController> repeat(new RepeatCompositeFXController(
        scene, "fx.repeat", definition, nullptr, AttachmentType::DEFAULT, nullptr, 0.0f));
    // The first set has to be in place before deploy(), which fires it at once when there is no
    // delay, hence the 0.0 below.
    definition->buildRepeatInstances(scene, nullptr, AttachmentType::DEFAULT, nullptr, repeat);
    ASSERT_TRUE(repeat->deploy());
    // 10 s is well past the last firing at 4 s, so a surplus set at 6 or 8 s would show up in the
    // list.
    frames(20);
    EXPECT_EQ((std::vector<float>{0.0f, 2.0f, 4.0f}), definition->deployedAt);
    EXPECT_EQ(3, repeat->getRepeatsDone());
    EXPECT_EQ(0u, manager().getTimedCount());
    EXPECT_TRUE(repeat->isDeployed());

    // Deployed again after firing, it starts with a fresh set and fires it at once.
    repeat->withdraw(false);
    // Set by hand, without an update, so that a set fired inside deploy() itself is recognizable
    // by its time.
    clock = 100.0f;
    repeat->deploy();
    EXPECT_EQ(4u, definition->sets.size());
    // An ASSERT, so that back() is not read from a list of the wrong length.
    ASSERT_EQ(4u, definition->deployedAt.size());
    EXPECT_EQ(100.0f, definition->deployedAt.back());
}

TEST_F(CompositeTest, ARepeatWithADelayFiresItsFirstSetWhenTheDelayHasPassed) {
    eng::Handle<RecordingComposite> definition(new RecordingComposite);
    definition->clock = &clock;
    definition->repeatCount = 2;
    definition->repeatInterval = 1.0f;
    eng::Handle<RepeatCompositeFXController> repeat(new RepeatCompositeFXController(
        scene, "fx.repeat", definition, nullptr, AttachmentType::DEFAULT, nullptr, 1.5f));
    definition->buildRepeatInstances(scene, nullptr, AttachmentType::DEFAULT, nullptr, repeat);
    repeat->deploy();
    // The first set fires in the third frame, at 1.5 s, and the interval counts from there, giving
    // 2.5 s. The 5 s run would also catch a third set at 3.5 s.
    frames(10);
    EXPECT_EQ((std::vector<float>{1.5f, 2.5f}), definition->deployedAt);
}

} // namespace compositetest
