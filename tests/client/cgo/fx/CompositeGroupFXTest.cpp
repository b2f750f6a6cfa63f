// The composite and group FX: what they build for one use, over a probe kind that records for
// which node and context each sub-FX was built, in the fake scene kit.
#include "cgo/fx/CompositeFXCGO.h"
#include "cgo/fx/GroupFXCGO.h"

#include "fx/CompositeFXController.h"
#include "fx/RepeatCompositeFXController.h"
#include "fx/SimpleTargetFXContext.h"
#include "fx/TargetFXContext.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace compositegrouptest {

// Composite and group definitions are written as text around probe sub-FX, then built, and in some
// tests deployed, stepped and withdrawn. Two logs show what happened: builds() gets a line
// whenever a probe is built, and ProbeFXCGO::events collects the callbacks of the probes'
// controllers. Comparing them separates a sub-FX that was merely built from one that was played.
// Both logs are static and outlast a test, so the fixture empties them before each one.
const fxstage::KindRows rows({
    fxstage::kindRow<GameClient::CompositeFXCGO>("cgo/fx/composite", "CompositeFXCGO", GameClient::WithdrawType::External, fxstage::KindRow::Controller),
    fxstage::kindRow<GameClient::GroupFXCGO>("cgo/fx/GroupFX", "GroupFXCGO", GameClient::WithdrawType::External, fxstage::KindRow::Controller),
});

using GameClient::CompositeFXCGO;
using GameClient::FXControllerPtr;
using GameClient::GroupFXCGO;
using GameClient::SceneSpatial;

// What one build of the probe saw: "<its name>@<node>><target><<source>".
std::vector<std::string>& builds() {
    // Created on the first call and returned by reference, so the probes add to the same list that
    // the tests read and clear.
    static std::vector<std::string> seen;
    return seen;
}

// A sub-FX that records its builds and its callbacks; it ends as its definition says.
class ProbeFXCGO : public GameClient::FXCGO {
public:
    std::string label;
    void read(GameClient::LuaInputCapsule& capsule) override {
        // The base reads the common parameters first, among them the withdrawType that buildImpl
        // passes to the controller.
        FXCGO::read(capsule);
        capsule.readString("label", label);
    }

protected:
    FXControllerPtr buildImpl(const eng::Handle<GameClient::LevelScene>& scene, const eng::Handle<SceneSpatial>& node,
                              const GameClient::AttachmentType&,
                              const eng::Handle<GameClient::FXContext>& context) override {
        std::string seen = label + "@" + (node ? node->getName() : "");
        // For a context of another type the cast gives null and the line ends after the node, as
        // in "spark@hero". With a target context it goes on, as in "glow@hero>knight<wolf", and a
        // missing target or source leaves its place empty.
        if (const auto* target = dynamic_cast<const GameClient::TargetFXContext*>(context.get())) {
            const eng::Handle<SceneSpatial> t = target->getTarget(), s = target->getSource();
            seen += ">" + (t ? t->getName() : std::string()) + "<" + (s ? s->getName() : std::string());
        }
        builds().push_back(seen);
        return FXControllerPtr(new testsupport::RecordingFXController(scene, label, withdrawType, events, true));
    }

public:
    // One log for all probes, so the order of callbacks across different sub-FX is kept.
    static testsupport::EventLogPtr events;
};
testsupport::EventLogPtr ProbeFXCGO::events(new testsupport::EventLog);
// Registers the probe kind under the script name that probe() writes into its text; the two
// strings must stay equal.
GameClient::CGOFactory<ProbeFXCGO> probeFactory("test/fx/compositeProbe");

// The text in more goes in directly after the label, so it has to begin with a comma, as in ",
// withdrawType = { ... }".
std::string probe(const std::string& label, const std::string& more = "") {
    return "{ script = \"test/fx/compositeProbe\", parameters = { label = \"" + label + "\"" + more + " } }";
}

class CompositeGroupFXTest : public ::testing::Test {
protected:
    CompositeGroupFXTest() {
        builds().clear();
        ProbeFXCGO::events->clear();
    }
    // Each call defines its text under a new id, fx.test.1, fx.test.2 and so on, so one test can
    // load several variants. The handle is empty when the definition is refused.
    template <class T>
    eng::Handle<T> make(const std::string& script, const std::string& parameters) {
        const std::string id = "fx.test." + std::to_string(++defined);
        stage.define(id, script, parameters);
        return stage.load<T>(id);
    }

    fxstage::FXStage stage;
    // Refers into stage, so it must be declared after it.
    testsupport::SceneKit& kit = stage.kit;
    int defined = 0;
};

TEST_F(CompositeGroupFXTest, EachInstanceBuildsEverySubFXAndWithdrawEntriesPlayOnlyAtTheEnd) {
    eng::Handle<CompositeFXCGO> composite = make<CompositeFXCGO>(
        "cgo/fx/composite", "minNumInstances = 3, maxNumInstances = 3, subFXs = {"
                            " [1] = { cgo = " + probe("spark") + ", name = \"b\" },"
                            " [2] = { cgo = " + probe("puff", ", withdrawType = { time = { time = 1 } }") +
                            ", name = \"withdraw\" },"
                            " [3] = { cgo = " + probe("flash") + ", name = \"a\" } }");
    ASSERT_TRUE(composite);
    EXPECT_EQ(GameClient::WithdrawType::External, composite->withdrawType->kind);
    FXControllerPtr fx = composite->build(kit.scene, kit.mainCharacter);
    auto controller = eng::dynamicHandleCast<GameClient::CompositeFXController>(fx);
    ASSERT_TRUE(controller);
    // Three instances of three sub-FX make nine controllers. The three named "withdraw" are kept
    // apart from the children and counted by the next check.
    EXPECT_EQ(6u, controller->getChildren().size()) << "2 sub-FX, 3 times";
    EXPECT_EQ(3u, controller->getWithdrawFX().size());
    const std::string hero = kit.mainCharacter->getName();
    // The names decide and not the list positions: "a" is entry 3 and "b" is entry 1, yet flash
    // comes before spark.
    EXPECT_EQ("flash@" + hero, builds().at(0)) << "built in the order of their names";
    EXPECT_EQ("spark@" + hero, builds().at(1));

    fx->deploy();
    // Taken before the withdraw, so it holds only what the deploy itself started.
    const std::string deployed = ProbeFXCGO::events->joined();
    EXPECT_EQ(std::string::npos, deployed.find("puff")) << deployed;
    EXPECT_NE(std::string::npos, deployed.find("spark:deploy"));
    fx->withdraw(false);
    EXPECT_EQ(3, std::count(ProbeFXCGO::events->events.begin(), ProbeFXCGO::events->events.end(), "puff:deploy"));
}

TEST_F(CompositeGroupFXTest, TheInstanceCountAndTheDelayAreDrawnWithinTheirBounds) {
    eng::Handle<CompositeFXCGO> composite =
        make<CompositeFXCGO>("cgo/fx/composite", "minNumInstances = 2, maxNumInstances = 4, delay = 1.0,"
                                                 " delayVariance = 0.5, subFXs = { [1] = { cgo = " + probe("p") +
                                                     ", name = \"p\" } }");
    // The delay's draw comes first, then the count's: (4 + 0.5 - 2) u + 2, cut to a whole number.
    for (const auto& drawn : std::vector<std::pair<double, size_t> >{{0.39, 2}, {0.41, 3}, {0.81, 4}}) {
        // Scripts the two random draws of one build. The 0.5 puts the delay in the middle of its
        // range, at 1.0. The second value gives the count: 2.5 * 0.39 + 2 = 2.975 is cut to 2,
        // 0.41 gives 3.025 and so 3, and 0.81 gives 4.025 and so 4.
        stage.script({0.5, drawn.first});
        FXControllerPtr fx = composite->build(kit.scene, kit.mainCharacter);
        EXPECT_EQ(drawn.second, fx->getChildren().size()) << drawn.first;
        EXPECT_FLOAT_EQ(1.0f, eng::dynamicHandleCast<GameClient::CompositeFXController>(fx)->getDelay());
        fx->destroy();
    }

    std::map<size_t, int> counts;
    // Both start outside the possible delays of 0.5 to 1.5, so the first draw replaces them.
    float lowest = 2.0f, highest = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        auto controller = eng::dynamicHandleCast<GameClient::CompositeFXController>(
            composite->build(kit.scene, kit.mainCharacter));
        ++counts[controller->getChildren().size()];
        lowest = std::min(lowest, controller->getDelay());
        highest = std::max(highest, controller->getDelay());
        controller->destroy();
    }
    kit.step(0.1f);
    // Has to come before the lookups below, since operator[] adds a missing key to the map.
    ASSERT_EQ(3u, counts.size()) << "2, 3 or 4 instances";
    // 2 and 3 each with probability 0.4, 4 with 0.2.
    EXPECT_NEAR(400, counts[2], 80);
    // The draw covers a width of 2.5, of which 2 and 3 take 1 each and 4 takes the last 0.5. The
    // margins are nearly five standard deviations or more, so chance alone hardly ever fails these
    // checks.
    EXPECT_NEAR(400, counts[3], 80);
    EXPECT_NEAR(200, counts[4], 60);
    EXPECT_GE(lowest, 0.5f);
    EXPECT_LT(highest, 1.5f);
    // The delays must also reach into the outer tenth at each end, which a constant delay or a
    // narrower spread would not do.
    EXPECT_LT(lowest, 0.6f);
    EXPECT_GT(highest, 1.4f);

    // Nothing at all when the smallest count is 0 and the draw says so.
    eng::Handle<CompositeFXCGO> none = make<CompositeFXCGO>(
        "cgo/fx/composite", "minNumInstances = -2, maxNumInstances = -2, subFXs = { [1] = { cgo = " + probe("p") +
                                ", name = \"p\" } }");
    // With both bounds at -2 the draw is 0.5 u - 2, which stays below zero. Such a count builds no
    // instance, but a controller still comes back.
    EXPECT_TRUE(none->build(kit.scene, kit.mainCharacter)->getChildren().empty());
}

TEST_F(CompositeGroupFXTest, ARepeatingCompositeNeedsAWithdrawTypeThatDoesNotEndByItself) {
    const std::string subFXs = "subFXs = { [1] = { cgo = " + probe("tick") + ", name = \"withdraw\" } }";
    eng::Handle<CompositeFXCGO> self = make<CompositeFXCGO>(
        "cgo/fx/composite", "repeatCount = 2, withdrawType = { self = { } }, " + subFXs);
    // Caught by hand because the message is checked as well as the type. FAIL() ends the test if
    // the build does not throw.
    try {
        self->build(kit.scene, kit.mainCharacter);
        FAIL() << "built";
    } catch (const GameClient::BuilderFailure& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("self withdraw repeat composite is not supported"));
    }

    // Names no withdrawType, so it gets the External default, which a repeating composite accepts.
    eng::Handle<CompositeFXCGO> repeating = make<CompositeFXCGO>(
        "cgo/fx/composite", "repeatCount = 2, repeatInterval = 0.5, " + subFXs);
    FXControllerPtr fx = repeating->build(kit.scene, kit.mainCharacter);
    ASSERT_TRUE(eng::dynamicHandleCast<GameClient::RepeatCompositeFXController>(fx));
    fx->deploy();
    // Four steps of 0.25 s cover two repeat intervals, so a repeat beyond the allowed count would
    // have time to show.
    kit.step(0.25f, 4);
    // The first set at deploy and one more; "withdraw" is no special name here.
    EXPECT_EQ(2, std::count(ProbeFXCGO::events->events.begin(), ProbeFXCGO::events->events.end(), "tick:deploy"));
}

TEST_F(CompositeGroupFXTest, AGroupBuildsItsMembersForEachSelectedHeroWithThatHeroAsTarget) {
    eng::Handle<GameClient::CharacterNode> knight = kit.addCharacter("knight", glm::vec3(-2, 0, 2));
    const eng::Handle<GameClient::BeingNode>& wolf = stage.monster;
    ASSERT_EQ(3u, kit.scene->getCharacters().size());
    const std::string members = "subFXs = { [1] = { cgo = " + probe("glow") + ", name = \"a\" }, [2] = { cgo = " +
                                probe("ring") + ", name = \"b\" } }";
    // The knight as target is there to be replaced: the group puts each selected hero in his place
    // and keeps only the wolf as source.
    const eng::Handle<GameClient::FXContext> fromWolf(new GameClient::SimpleTargetFXContext(knight, wolf));

    eng::Handle<GroupFXCGO> any = make<GroupFXCGO>("cgo/fx/GroupFX", members);
    EXPECT_EQ(GroupFXCGO::Any, any->healthType);
    FXControllerPtr fx = any->build(kit.scene, kit.mainCharacter, fromWolf);
    ASSERT_TRUE(eng::dynamicHandleCast<GameClient::CompositeFXController>(fx));
    EXPECT_EQ(6u, fx->getChildren().size());
    // Parts of the expected lines. The node after "@" is the main character in all six, because
    // the sub-FX are built on the node given to build() and the selected hero appears only as
    // target.
    const std::string hero = stage.hero->getName(), squire = stage.otherHero->getName(),
                      monster = "<" + wolf->getName(), at = "@" + hero + ">";
    EXPECT_EQ((std::vector<std::string>{"glow" + at + hero + monster, "ring" + at + hero + monster,
                                        "glow" + at + squire + monster, "ring" + at + squire + monster,
                                        "glow" + at + "knight" + monster, "ring" + at + "knight" + monster}),
              builds())
        << "by character id, each with its hero as target and the context's source";

    // Health: a fallen hero is still in the map.
    knight->alive = false;
    const struct {
        const char* type;
        std::vector<std::string> targets;
    } cases[] = {{"Dead", {"knight"}}, {"Alive", {hero, squire}}};
    for (const auto& c : cases) {
        // Each case reads the list from its start, so lines of earlier builds have to go.
        builds().clear();
        eng::Handle<GroupFXCGO> group =
            make<GroupFXCGO>("cgo/fx/GroupFX", std::string("healthType = \"") + c.type + "\", " + members);
        group->build(kit.scene, kit.mainCharacter, GameClient::FXCGO::emptyContext());
        std::vector<std::string> targets;
        // Each hero gives two lines in a row, glow and ring, so every second line is enough to
        // list the heroes once.
        for (size_t i = 0; i < builds().size(); i += 2) {
            const std::string& b = builds()[i];
            // Cuts out the text between ">" and "<": "glow@hero>knight<" gives "knight".
            targets.push_back(b.substr(b.find('>') + 1, b.find('<') - b.find('>') - 1));
            EXPECT_EQ('<', b.back()) << "a context that is no target context gives no source";
        }
        EXPECT_EQ(c.targets, targets) << c.type;
    }
    // The whole definition is refused and the handle is empty; the group does not fall back to
    // Any.
    EXPECT_FALSE(make<GroupFXCGO>("cgo/fx/GroupFX", "healthType = \"Undead\"")) << "an unknown health type";
}

TEST_F(CompositeGroupFXTest, AGroupOfTheDeadWhileEveryoneLivesHasNoChildren) {
    eng::Handle<GroupFXCGO> dead = make<GroupFXCGO>(
        "cgo/fx/GroupFX", "healthType = \"Dead\", subFXs = { [1] = { cgo = " + probe("grave") + ", name = \"a\" } }");
    FXControllerPtr fx = dead->build(kit.scene, kit.mainCharacter);
    // A group that selects nobody still gives a controller, so a caller can deploy it like any
    // other.
    ASSERT_TRUE(fx);
    EXPECT_TRUE(fx->getChildren().empty());
    EXPECT_TRUE(builds().empty());
}

} // namespace compositegrouptest
