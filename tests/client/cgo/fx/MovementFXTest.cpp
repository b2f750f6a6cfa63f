// The FX on how the local player's hero moves: speed factors and additions that stack and leave
// again, roots that count, and the stagger's wavering with its ramps and its one slot in the
// player control.
#include "cgo/fx/SpeedMultiplierCGO.h"
#include "cgo/fx/StaggerCGO.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "scene/node/MainCharacterNode.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace movementfxtest {

using namespace GameClient;
using eng::Handle;

// Checks FX that steer the local hero: speed changes and roots kept on the hero node, and a
// stagger effect held by the player control. The table gives the script, name and default withdraw
// type of the three kinds. The speed tests read the hero's speed after each deploy and withdraw,
// so what one FX adds must leave with it and nothing else. The stagger tests drive the player
// control and the scene by the same frame time, because the control's clock shapes the angles
// while the scene ends the controller.
const fxstage::KindRows rows({
    fxstage::kindRow<SpeedMultiplierCGO>("cgo/fx/speedMultiplier", "SpeedMultiplierCGO", WithdrawType::External, fxstage::KindRow::Nothing),
    fxstage::kindRow<SpeedAdditiveCGO>("cgo/fx/speedAdditive", "SpeedAdditiveCGO", WithdrawType::External, fxstage::KindRow::Nothing),
    fxstage::kindRow<StaggerCGO>("cgo/fx/stagger", "StaggerCGO", WithdrawType::External, fxstage::KindRow::Nothing),
});

const float DT = 1.0f / 60.0f;

class SpeedFXTest : public ::testing::Test {
protected:
    // A counter gives each call an id of its own, so two FX with the same parameters are still
    // separate definitions. The deploy is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    FXControllerPtr deploy(const std::string& script, const std::string& parameters) {
        const std::string id = "fx.speed." + std::to_string(++made);
        stage.define(id, script, parameters);
        const FXControllerPtr fx = stage.build(id, stage.hero);
        EXPECT_TRUE(stage.deploy(fx));
        return fx;
    }
    // The base speed is 6. Factors are multiplied in first and additions come after, so 0.5 and +2
    // give 6 * 0.5 + 2 = 5.
    float speed() const { return stage.hero->getMovementSpeed(6.0f); }

    fxstage::FXStage stage;
    int made = 0;
};

TEST_F(SpeedFXTest, FactorsAndAdditionsStackAndLeaveAgain) {
    const FXControllerPtr slow = deploy("cgo/fx/speedMultiplier", "speedMultiplier = 0.5");
    EXPECT_FLOAT_EQ(3.0f, speed());
    const FXControllerPtr quick = deploy("cgo/fx/speedAdditive", "speed = 2");
    EXPECT_FLOAT_EQ(5.0f, speed());
    // A second factor equal to the first gives 6 * 0.25 + 2 = 3.5. Withdrawing one must remove a
    // single entry of 0.5, although the two cannot be told apart by value.
    const FXControllerPtr slower = deploy("cgo/fx/speedMultiplier", "speedMultiplier = 0.5");
    EXPECT_FLOAT_EQ(3.5f, speed());
    slow->withdraw(false);
    EXPECT_FLOAT_EQ(5.0f, speed()) << "the other factor of 0.5 stays";
    // Destroying without a withdraw must clean up as well, leaving 6 + 2 = 8.
    slower->destroy();
    EXPECT_FLOAT_EQ(8.0f, speed());
    quick->withdraw(true);
    EXPECT_FLOAT_EQ(6.0f, speed());
    EXPECT_TRUE(stage.hero->speedMultipliers.empty() && stage.hero->speedBonuses.empty());
}

TEST_F(SpeedFXTest, ZeroOrLessRootsTheHeroUntilEveryRootIsWithdrawn) {
    const FXControllerPtr held = deploy("cgo/fx/speedMultiplier", "speedMultiplier = 0");
    // An addition of -1 does not slow the hero from 6 to 5; it counts as a root, like a factor of
    // 0.
    const FXControllerPtr stuck = deploy("cgo/fx/speedAdditive", "speed = -1");
    EXPECT_EQ(2, stage.hero->immobilizeCount);
    EXPECT_TRUE(stage.hero->speedMultipliers.empty()) << "a root is no factor";
    // The count falls from 2 to 1, so the hero stays rooted. A plain flag would have freed him
    // here.
    held->withdraw(false);
    EXPECT_TRUE(stage.hero->isImmobilized());
    stuck->withdraw(false);
    EXPECT_FALSE(stage.hero->isImmobilized());
}

TEST_F(SpeedFXTest, OnlyTheLiveLocalHeroIsChanged) {
    stage.define("fx.slow", "cgo/fx/speedMultiplier", "speedMultiplier = 0.5");
    EXPECT_FALSE(stage.build("fx.slow", stage.monster));
    EXPECT_FALSE(stage.build("fx.slow", stage.otherHero));
    // The same hero and definition are used once more with only the life flag changed, so being
    // dead is the reason for the refusal.
    stage.hero->alive = false;
    EXPECT_FALSE(stage.build("fx.slow", stage.hero));
}

class StaggerFXTest : public ::testing::Test {
protected:
    // The control is put into the level before a stagger is built, since the build gives null in a
    // level without one.
    StaggerFXTest() : control(new PlayerControl) {
        stage.kit.level->playerControl = control;
        stage.define("fx.stagger", "cgo/fx/stagger", "");
    }
    FXControllerPtr stagger() {
        return stage.build("fx.stagger", stage.hero, AttachmentType::NONE, stage.context(stage.monster, stage.hero));
    }
    // Frames of the player control and the scene together, as the level runs them.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The control is updated before the scene, so the effect changes the angles first and
            // the controller's time moves on after that.
            control->updateEffect(DT);
            stage.frame(DT);
        }
    }
    // The share of the full amplitude in the first angle at the control's clock.
    float amplitude() const {
        // Divides the angle by the full swing at this moment, cos(clock) * 1.5707964, which leaves
        // the ramp's share from 0 to 1. It has no meaning where the cosine is zero.
        return control->staggerAngles[0] / (std::cos(control->effectClock) * 1.5707964f);
    }

    fxstage::FXStage stage;
    Handle<PlayerControl> control;
};

TEST_F(StaggerFXTest, RampsInOverASecondAndWithAnImmediateWithdrawOutOverAnother) {
    const FXControllerPtr fx = stagger();
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_TRUE(control->getEffect());
    // The ramp starts at the first apply, one frame in.
    frames(31);
    EXPECT_NEAR(0.5f, amplitude(), 1e-3f);
    EXPECT_NEAR(std::sin(control->effectClock) * 0.5235988f * 0.5f, control->staggerAngles[1], 1e-4f);
    // The ramp has now had 1.5 s, and the share must stay at 1 instead of growing to 1.5.
    frames(60);
    EXPECT_NEAR(1.0f, amplitude(), 1e-5f);

    fx->withdraw(true);
    EXPECT_FALSE(fx->isDestroyed()) << "it lives one more second";
    // Half a second into the ramp out. The tolerance of 0.02 is a little more than one frame's
    // change of 1 / 60.
    frames(30);
    EXPECT_NEAR(0.5f, amplitude(), 0.02f);
    frames(31);
    EXPECT_TRUE(fx->isDestroyed());
    EXPECT_FALSE(control->getEffect());
    // The angles must be exactly zero, so they are reset at the end and not just left at the last
    // small value of the ramp.
    EXPECT_EQ(0.0f, control->staggerAngles[0]);
    EXPECT_EQ(0.0f, control->staggerAngles[1]);
}

TEST_F(StaggerFXTest, ASecondStaggerTakesTheSlot) {
    const FXControllerPtr first = stagger();
    const FXControllerPtr second = stagger();
    stage.deploy(first);
    frames(5);
    stage.deploy(second);
    // The slot holds the effect side of the controller, so the handle is cast to that type before
    // the addresses are compared.
    EXPECT_EQ(dynamic_cast<PlayerControlEffect*>(second.get()), control->getEffect().get());
    frames(5);
    // The first may clear the slot only while it still holds it. Clearing it without looking would
    // stop the second stagger.
    first->destroy();
    EXPECT_EQ(dynamic_cast<PlayerControlEffect*>(second.get()), control->getEffect().get())
        << "the first leaves the second in place";
    EXPECT_NE(0.0f, control->staggerAngles[0]);
}

TEST_F(StaggerFXTest, OnlyTheLiveLocalHeroInALevelWithAPlayerControlIsStaggered) {
    EXPECT_FALSE(stage.build("fx.stagger", stage.otherHero, AttachmentType::NONE,
                             stage.context(stage.monster, stage.otherHero)));
    stage.hero->alive = false;
    EXPECT_FALSE(stagger());
    // The hero is made alive again so that the missing player control is the one reason left for
    // the last refusal.
    stage.hero->alive = true;
    stage.kit.level->playerControl = nullptr;
    EXPECT_FALSE(stagger());
}

} // namespace movementfxtest
