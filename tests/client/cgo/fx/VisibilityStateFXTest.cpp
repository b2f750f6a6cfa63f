// The FX that change how a node or being looks and undo it: the visibility styles with their fades
// and snaps, and the state FX that keeps a being's state while it lives.
#include "cgo/fx/StateFXCGO.h"
#include "cgo/fx/VisibilityCGO.h"
#include "cgo/BeingCGO.h"
#include "scene/node/BeingNode.h"
#include "scene/node/controllers/AlphaController.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace visibilitystatefxtest {

using namespace GameClient;
using eng::Handle;

// The rows pair each script with its class and its default way of withdrawing, and the tests then
// run the effects on the stage's monster. The visibility tests follow the fade through the
// monster's alpha controller: its current value and the value it is heading for. The state tests
// first replace the monster by a being that knows the state "frozen", then count how many begins
// of that state are open. Fades need frames to advance, while the state counts are read directly
// after a deploy, a withdraw or a change of health.
const fxstage::KindRows rows({
    fxstage::kindRow<VisibilityCGO>("cgo/fx/visibility", "VisibilityCGO", WithdrawType::Self, fxstage::KindRow::Controller),
    fxstage::kindRow<StateFXCGO>("cgo/fx/statefx", "StateFXCGO", WithdrawType::External, fxstage::KindRow::Controller),
});

const float DT = 1.0f / 60.0f;

class VisibilityFXTest : public ::testing::Test {
protected:
    // Every call defines a new id but builds on the same monster, so an effect finds the alpha
    // that the one before it left.
    FXControllerPtr build(const std::string& parameters) {
        const std::string id = "fx.visibility." + std::to_string(++made);
        stage.define(id, "cgo/fx/visibility", parameters);
        return stage.build(id, stage.monster);
    }
    float alpha() const { return stage.monster->getAlphaController()->currentAlpha; }
    // The goal of the fade, which can be checked right after a withdraw, before a frame has moved
    // the alpha.
    float target() const { return stage.monster->getAlphaController()->toAlpha; }

    fxstage::FXStage stage;
    int made = 0;
};

TEST_F(VisibilityFXTest, AHideFadesOutAndEndsWithItsFade) {
    const FXControllerPtr fx = build("style = \"Hide\", fadeOut = 0.5");
    ASSERT_TRUE(stage.deploy(fx));
    // Half of the 0.5 s fade leaves alpha near 0.5. One step changes it by DT / 0.5 = 0.033, which
    // the tolerance of 0.05 covers.
    stage.run(0.25f, DT);
    EXPECT_NEAR(0.5f, alpha(), 0.05f);
    EXPECT_TRUE(fx->isDeployed());
    // Brings the total to 0.52 s, just past the end of the fade.
    stage.run(0.27f, DT);
    EXPECT_FALSE(fx->isDeployed()) << "withdrawn when its fade is done";
    EXPECT_EQ(0.0f, alpha());
    stage.run(0.5f, DT);
    EXPECT_EQ(0.0f, alpha()) << "a one-way style leaves the node hidden";
}

TEST_F(VisibilityFXTest, TwoWayStylesGoBackOnWithdraw) {
    // Each row gives the alpha reached while deployed and the one after the withdraw. HideShow
    // ends at 1, so ShowHide starts on a visible monster.
    const struct {
        const char* style;
        float deployed;
        float withdrawn;
    } cases[] = {{"HideShow", 0.0f, 1.0f}, {"ShowHide", 1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const FXControllerPtr fx = build(std::string("style = \"") + c.style + "\", fadeIn = 0.5, fadeOut = 0.5");
        ASSERT_TRUE(stage.deploy(fx));
        stage.run(0.6f, DT);
        EXPECT_TRUE(fx->isDeployed()) << "lasts until withdrawn";
        EXPECT_NEAR(c.deployed, alpha(), 1e-3f);
        // An immediate withdraw keeps the controller for the fade back.
        fx->withdraw(true);
        EXPECT_FALSE(fx->isDestroyed());
        // No frame has run since the withdraw, so the withdraw itself must have turned the fade
        // round.
        EXPECT_EQ(c.withdrawn, target());
        // The 0.6 s outlast the 0.5 s fade back, after which the controller kept for it is
        // destroyed.
        stage.run(0.6f, DT);
        EXPECT_TRUE(fx->isDestroyed());
        EXPECT_NEAR(c.withdrawn, alpha(), 1e-3f);
    }
}

TEST_F(VisibilityFXTest, ASecondDeploySnapsToTheOppositeFirst) {
    // A Hide withdraws itself by default once it has faded; the external type keeps it deployed so
    // that it can be deployed a second time.
    const FXControllerPtr fx = build("style = \"Hide\", fadeOut = 1, withdrawType = { external = { } }");
    ASSERT_TRUE(stage.deploy(fx));
    stage.run(1.1f, DT);
    EXPECT_EQ(0.0f, alpha());
    fx->deploy();
    // Snapped visible, then fading out again from there.
    stage.frame(DT);
    // One frame of a 1 s fade from 1 leaves 1 - 1/60 = 0.983. Without the snap the alpha would
    // have stayed at 0.
    EXPECT_NEAR(1.0f - DT, alpha(), 0.02f);
}

TEST_F(VisibilityFXTest, AnUnknownStyleFailsTheDefinition) {
    stage.define("fx.invisible", "cgo/fx/visibility", "style = \"Invisible\"");
    EXPECT_FALSE(stage.load("fx.invisible"));
    EXPECT_TRUE(stage.log.contains("unknown enumeration value Invisible"));
}

// The look of the state: an FX that runs until the being ends the state.
class FrozenLookCGO : public FXCGO {
protected:
    // Makes a new controller on each call and ignores the node and the context, as the tests only
    // need something the being can start and count.
    FXControllerPtr buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&, const AttachmentType&,
                              const Handle<FXContext>&) override {
        return new FXController(levelScene, "frozen.look", WithdrawType::external());
    }
};

// A being whose model lists the look under the state "frozen".
class FrozenBeingCGO : public BeingCGO {
public:
    // The key has to match the state named in the script of fx.frozen, or the being would find no
    // look to start.
    FrozenBeingCGO() { statefxs.insert(std::make_pair("frozen", FXCGOPtr(new FrozenLookCGO))); }
};

class StateFXTest : public ::testing::Test {
protected:
    StateFXTest() {
        stage.define("fx.frozen", "cgo/fx/statefx", "state = \"frozen\"");
        // The old monster leaves the scene while the handle still refers to it; the next statement
        // overwrites that handle.
        stage.kit.scene->removeMonster(stage.monster);
        stage.monster = new BeingNode(stage.kit.scene, new eng::Node("monster.frozen"), "Frozen", "Frozen",
                                      Handle<EntityCGO>(new FrozenBeingCGO));
        stage.kit.scene->addMonster(stage.monster);
        // Full health keeps the being alive for the deploys, and a change of -100 then brings it
        // to exactly 0.
        stage.monster->maxHealth = 100.0f;
        stage.monster->health = 100.0f;
    }
    // How many begins of the state are open: the count of the look the being keeps.
    size_t frozenCount() const {
        const auto running = stage.monster->keyedFX.equal_range("frozen");
        // The count is stored beside the look in the entry for the key, so two begins show as one
        // entry holding 2. No entry at all means 0.
        return running.first == running.second ? 0u : static_cast<size_t>(running.first->second.second);
    }

    fxstage::FXStage stage;
};

TEST_F(StateFXTest, TwoOfOneKeyKeepTheStateUntilBothEnd) {
    const FXControllerPtr first = stage.build("fx.frozen", stage.monster);
    const FXControllerPtr second = stage.build("fx.frozen", stage.monster);
    stage.deploy(first);
    stage.deploy(second);
    EXPECT_EQ(2u, frozenCount());
    first->withdraw(false);
    EXPECT_EQ(1u, frozenCount());
    second->withdraw(false);
    EXPECT_EQ(0u, frozenCount());
}

TEST_F(StateFXTest, HealthAtZeroEndsTheStateAndADeadBeingGetsNone) {
    const FXControllerPtr fx = stage.build("fx.frozen", stage.monster);
    stage.deploy(fx);
    EXPECT_EQ(1u, frozenCount());
    stage.monster->changeHealth(-100.0f, false);
    // No frame runs in between: the effect reacts within changeHealth, and its listener is gone as
    // well by the time the list is checked.
    EXPECT_EQ(0u, frozenCount());
    EXPECT_TRUE(fx->isDestroyed()) << "withdrawn at once";
    EXPECT_TRUE(stage.monster->healthListeners.empty());

    // A being already at 0: deployed, but nothing begins, and its withdraw ends nothing.
    const FXControllerPtr late = stage.build("fx.frozen", stage.monster);
    ASSERT_TRUE(stage.deploy(late));
    EXPECT_EQ(0u, frozenCount());
    late->withdraw(false);
    EXPECT_EQ(0u, frozenCount());
}

TEST_F(StateFXTest, OnlyBeingsAndWithMainCharacterOnlyTheLocalHeroesAffairs) {
    EXPECT_FALSE(stage.build("fx.frozen", stage.prop)) << "a prop is no being";
    stage.define("fx.mine", "cgo/fx/statefx", "state = \"frozen\", mainCharacter = true");
    // The monster is the target in both calls and just the first being of the context changes: the
    // other hero gives no effect, the stage's own hero does.
    EXPECT_FALSE(stage.build("fx.mine", stage.monster, AttachmentType::NONE, stage.context(stage.otherHero, stage.monster)));
    EXPECT_TRUE(stage.build("fx.mine", stage.monster, AttachmentType::NONE, stage.context(stage.hero, stage.monster)));
}

} // namespace visibilitystatefxtest
