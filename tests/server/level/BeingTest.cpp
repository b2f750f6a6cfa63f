// Beings: placement from the builder, speed factors, orientation, forced movement (knock-back
// and its overshoot check, pull-in, push-back, teleport into a shape) over small grids, on a
// manual clock. A plain being that records what it publishes stands in for the concrete ones.
#include "level/Being.h"

#include "../pathfinder/GridSupport.h"

#include "level/Path.h"
#include "levelscene/LuaBatchRequest.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "server/LSInstance.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Logger>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelServer;

namespace {

// A second generator started from the same seed acts as a ruler: if its next number equals that of
// the shared one, both have made the same number of draws.
const uint64_t SEED = 1604;

// Being's remaining hooks get the least that lets it be built. Only publishMove leaves a trace, so
// the tests can tell which operations of the base class announce a move and which stay silent.
class TestBeing : public Being {
public:
    explicit TestBeing(const BeingBuilder& builder) : Being(builder) {}

    bool isTargetable() const override { return true; }
    void initialize() override {}
    ScriptedObject* getScriptedObject() override { return nullptr; }
    void publishMove() override { published.push_back("move"); }
    void clipMove() override {}
    // Turns the path directly and ignores both flags.
    void setOrientation(const glm::vec3& target, bool, bool) override { m_path->faceTowards(target); }

    std::vector<std::string> published;
};

// The concrete builders load scripts; this one has none to load.
class TestBeingBuilder : public BeingBuilder {
public:
    // The movement kind is MONSTER, which decides what blocks the being: cells marked 'm' in a
    // grid are closed to it.
    TestBeingBuilder(const glm::vec3& at, const eng::Handle<PathFinder>& pf, const eng::Handle<eng::Clock>& clock)
        : BeingBuilder(nullptr, nullptr, pf, "b1", "e1", "monster.rat", at, 0.0f, "", PathFinder::MONSTER, clock) {}
    void onScriptLoaded(const eng::Handle<LuaValueProxy>&) override {}
    void requestScript(const eng::Handle<ScriptLoader>&) override {}
};

class BeingTest : public ::testing::Test {
protected:
    // The generator is shared by the whole process. Seeding it again for each test keeps the draws
    // of one test from depending on which tests ran before.
    BeingTest() { sharedRandom().setSeed(SEED); }

    eng::Handle<BeingBuilder> builder(const glm::vec3& at, const eng::Handle<PathFinder>& pf) {
        return new TestBeingBuilder(at, pf, clock);
    }
    // Beings made here stand exactly at the given point and are not moved to the centre of a cell,
    // which lets the tests compare positions for equality. Without a path finder of its own a
    // being gets the open grid.
    eng::Handle<TestBeing> make(const glm::vec3& at, float speed = 4.0f,
                                const eng::Handle<PathFinder>& pf = eng::Handle<PathFinder>()) {
        eng::Handle<BeingBuilder> b = builder(at, pf ? pf : grid);
        b->setSpeed(speed);
        b->setUseExactPosition(true);
        return new TestBeing(*b);
    }
    void advance(double seconds) { clock->advance(IceUtil::Time::secondsDouble(seconds)); }

    // Time stands still between calls of advance, so distances are exact: half a second at the
    // default speed of 4 is a walk of 2 units.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(50))};
    // [-10, 10) on both axes.
    eng::Handle<PathFinder> grid{gridtest::openGrid(80, 80, -10.0f, -10.0f)};
};

TEST_F(BeingTest, UnsetBuilderNumbersAreZeroAndFlagsFalse) {
    const eng::Handle<BeingBuilder> b = builder(glm::vec3(1.0f, 2.0f, 3.0f), grid);
    EXPECT_EQ(0.0f, b->getSpeed());
    EXPECT_EQ(0.0f, b->getSize());
    EXPECT_EQ(0.0f, b->getHeight());
    EXPECT_EQ(0.0f, b->getRange());
    // Scale and total health are the exceptions among the unset numbers. They start at 1, so an
    // unconfigured being has its natural size and is alive.
    EXPECT_EQ(1.0f, b->getScale());
    EXPECT_EQ(1, b->getTotalHealth());
    EXPECT_FALSE(b->isImmobile() || b->getUseExactPosition() || b->getLockOrientation() || b->isFlying());
    // The first value of a stat wins: the later "bird" does not replace "rodent".
    b->setStat("kind", "rodent");
    b->setStat("kind", "bird");
    EXPECT_EQ("rodent", b->getStats().at("kind"));

    // Current health starts at the total, here the default of 1.
    const TestBeing being(*b);
    EXPECT_EQ(0.0f, being.getSpeed());
    EXPECT_EQ(0.0f, being.getSize());
    EXPECT_EQ(1, being.getTotalHealth());
    EXPECT_EQ(1, being.getCurrentHealth());
    EXPECT_EQ("monster.rat", being.getSgoId());
}

TEST_F(BeingTest, MobileBeingsStandOnAFreeCellOfTheGroundAndImmobileOnesWhereTheyWereSet) {
    // Ground at height 1 everywhere; the cell of (0.1, 0.1) and its low neighbours are blocked.
    const eng::Handle<PathFinder> pf = gridtest::makeGrid({"......", ".##...", ".##...", "......"}, -0.5f, -0.5f,
                                                          32768 + 32);
    eng::Handle<BeingBuilder> b = builder(glm::vec3(0.1f, 5.0f, 0.1f), pf);
    // Rows of the grid run along x and characters along z, with cells 0.25 wide. (0.1 + 0.5) /
    // 0.25 = 2.4 puts the being in the blocked cell (2, 2). The search then meets (1, 1) and (1,
    // 2), both blocked, and takes (1, 3).
    const TestBeing placed(*b);
    // The first free cell of the first ring around cell (2, 2), lowest x first, then lowest z.
    EXPECT_EQ(pf->cellPoint(PathFinder::Cell(1, 3)), placed.getPosition());
    // The height comes from the ground and not from the 5.0 that was asked for: the grid value
    // lies 32 steps of 1/32 above 32768, which makes 1.
    EXPECT_EQ(1.0f, placed.getPosition().y);
    EXPECT_EQ(placed.getPosition(), placed.getStoredPosition());

    // An exact position is taken unchecked, even inside a blocked cell and above the ground.
    b->setUseExactPosition(true);
    EXPECT_EQ(glm::vec3(0.1f, 5.0f, 0.1f), TestBeing(*b).getPosition());

    b->setUseExactPosition(false);
    b->setImmobile(true);
    b->setSpeed(2.0f);
    TestBeing rock(*b);
    // The path is told to move although the being is immobile. After a second its position is
    // still the stored one, so an immobile being does not follow its path.
    rock.getPath()->startMove(glm::vec3(0.1f, 5.0f, 0.1f), glm::vec3(1.0f, 5.0f, 0.1f));
    advance(1.0);
    EXPECT_EQ(glm::vec3(0.1f, 5.0f, 0.1f), rock.getPosition());
    // The stored position is the only thing that moves an immobile being here.
    rock.setStoredPosition(glm::vec3(2.0f, 0.0f, 2.0f));
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 2.0f), rock.getPosition());
}

TEST_F(BeingTest, SpeedFactorsMultiplyAtTheNextUpdate) {
    const eng::Handle<TestBeing> being = make(glm::vec3(0.0f));
    // The factors build on the base speed of 4: 4 * 0.5 = 2, then 4 * 0.5 * 1.5 = 3, and without
    // "slow" 4 * 1.5 = 6. Removing a factor by its name leaves the others in force.
    const struct {
        const char* action;
        float expectedBefore;
        float expectedAfter;
    } steps[] = {{"add slow 0.5", 4.0f, 2.0f}, {"add haste 1.5", 2.0f, 3.0f}, {"remove slow", 3.0f, 6.0f}};
    for (const auto& step : steps) {
        const std::string action = step.action;
        if (action == "add slow 0.5")
            being->addSpeedModifier("slow", 0.5f);
        else if (action == "add haste 1.5")
            being->addSpeedModifier("haste", 1.5f);
        else
            being->removeSpeedModifier("slow");
        // Adding or removing a factor changes nothing yet; the old speed holds until updateSpeed
        // runs.
        EXPECT_EQ(step.expectedBefore, being->getSpeed()) << action;
        being->updateSpeed(nullptr, 0.25f);
        EXPECT_EQ(step.expectedAfter, being->getSpeed()) << action;
    }
    // Factors never alter the base speed, which is why removing one needs no division and causes
    // no drift. As the being is at rest, the changes publish nothing.
    EXPECT_EQ(4.0f, being->getBaseSpeed());
    EXPECT_TRUE(being->published.empty());
}

TEST_F(BeingTest, AFactorOfZeroStopsAtOnceAndHoldsTheSpeedAtZero) {
    const eng::Handle<TestBeing> being = make(glm::vec3(0.0f));
    being->getPath()->startMove(glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f));
    advance(0.5);
    // A zero factor does not wait for the next update: the path halts at once, at 0.5 s * 4 = 2
    // units along x, and the halt is published. The speed itself is only checked as zero after the
    // update that follows.
    being->addSpeedModifier("root", 0.0f);
    EXPECT_FALSE(being->getPath()->isMoving());
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 0.0f), being->getPosition());
    EXPECT_EQ(std::vector<std::string>{"move"}, being->published);
    being->updateSpeed(nullptr, 0.25f);
    EXPECT_EQ(0.0f, being->getSpeed());

    // A stop of a being at rest has nothing to tell.
    EXPECT_FALSE(being->stop(true));
    EXPECT_EQ(1u, being->published.size());
}

TEST_F(BeingTest, OrientationFollowsTheFacingUnlessLocked) {
    const eng::Handle<TestBeing> being = make(glm::vec3(0.0f));
    Path& path = *being->getPath();
    path.setFacing(glm::vec3(1.0f, 0.0f, 0.0f));
    // Facing along x reads as a quarter turn, pi / 2.
    EXPECT_FLOAT_EQ(1.5707964f, being->getOrientation());
    // A facing without length has no angle and answers 0 instead of keeping the earlier quarter
    // turn. The NaN below is treated alike, so it cannot spread into the orientation.
    path.setFacing(glm::vec3(0.0f));
    EXPECT_EQ(0.0f, being->getOrientation());
    path.setFacing(glm::vec3(NAN, 0.0f, 1.0f));
    EXPECT_EQ(0.0f, being->getOrientation());
    path.setOrientation(2.5f);
    // Under the lock the orientation that was set is answered, whatever the facing says.
    path.setLockOrientation(true);
    EXPECT_EQ(2.5f, being->getOrientation());
}

TEST_F(BeingTest, AKnockbackOfNoDistanceAsksNothing) {
    const eng::Handle<TestBeing> being = make(glm::vec3(1.0f, 0.0f, 1.0f));
    // The source on the being would make the path draw a direction.
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 1.0f), being->getKnockbackPosition(glm::vec3(1.0f, 0.0f, 1.0f), 0.0f, 0.3f));
    // Equal first numbers prove that the shared generator was not touched: a distance of zero is
    // answered before a direction is worked out.
    eng::RandomGen reference(SEED);
    EXPECT_EQ(reference.nextInt(), sharedRandom().nextInt());
}

// The ground rises by h under the target: the knock-back lands |(0, h, 3.5)| from the being.
TEST_F(BeingTest, AKnockbackThatOvershootsByMoreThanAQuarterIsHeldToItsDistance) {
    // The limit is a quarter of a unit, not a quarter of the distance. A rise of 62 / 32 = 1.9375
    // gives a length of about 4.0, which is 0.5 over the wanted 3.5, and is replaced. A rise of 38
    // / 32 = 1.1875 gives about 3.7, which is 0.2 over, and stands.
    const struct {
        unsigned short rise; // in 1/32 units
        bool replaced;
    } cases[] = {{62, true}, {38, false}};
    for (const auto& c : cases) {
        const float h = c.rise / 32.0f;
        // The whole floor is raised, but the being is placed exactly and so stays at height 0. The
        // landing point takes the height of the floor, and that alone makes the distance too long.
        const eng::Handle<PathFinder> pf = gridtest::makeGrid(std::vector<std::string>(40, std::string(40, '.')),
                                                              -5.0f, -5.0f, static_cast<unsigned short>(32768 + c.rise));
        const eng::Handle<TestBeing> being = make(glm::vec3(0.0f), 4.0f, pf);
        // One unit behind the being on the z axis, so the push goes straight along z and x stays
        // 0.
        const glm::vec3 source(0.0f, 0.0f, -1.0f);
        testsupport::ScopedLogLevel level("com.corvane.server.level.Being", eng::LEVEL_WARN);
        testsupport::CaptureAppender capture;
        const glm::vec3 result = being->getKnockbackPosition(source, 3.5f, 0.0f);
        const glm::vec3 landing(0.0f, h, 3.5f);
        if (c.replaced) {
            EXPECT_NEAR(4.0f, glm::length(landing), 0.01f);
            // The replacement keeps the direction from the source to the landing point and is
            // measured from the being at the origin. With the rise of 1.9375 that direction is (0,
            // 1.9375, 4.5), about 4.9 long, which scaled to 3.5 gives roughly (0, 1.38, 3.21).
            const glm::vec3 expected = glm::normalize(landing - source) * 3.5f;
            EXPECT_NEAR(expected.x, result.x, 1e-6f);
            EXPECT_NEAR(expected.y, result.y, 1e-6f);
            EXPECT_NEAR(expected.z, result.z, 1e-6f);
            EXPECT_TRUE(capture.contains("Calculated a knockback distance of 4.000"));
            EXPECT_TRUE(capture.contains("desired maximum knockback distance 3.500000"));
        } else {
            EXPECT_NEAR(3.7f, glm::length(landing), 0.01f);
            EXPECT_EQ(landing, result);
            EXPECT_EQ(0u, capture.count("knockback"));
        }
        // Asking moves nothing.
        EXPECT_EQ(glm::vec3(0.0f), being->getPosition());
    }
}

TEST_F(BeingTest, ForcedMovementLeavesAnImmobileBeingWhereItIs) {
    const eng::Handle<TestBeing> runner = make(glm::vec3(0.0f));
    runner->getPath()->startMove(glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f));
    // A knock-back ends the walk in progress and puts the being at the given point at once,
    // without publishing a move.
    runner->knockBack(glm::vec3(-3.0f, 0.0f, 1.0f));
    EXPECT_FALSE(runner->getPath()->isMoving());
    EXPECT_EQ(glm::vec3(-3.0f, 0.0f, 1.0f), runner->getPosition());
    // A pull does not reach its target: from x = -3 towards x = 2 the being comes to rest at 0.5,
    // 1.5 units short.
    runner->pullIn(glm::vec3(2.0f, 0.0f, 1.0f));
    EXPECT_EQ(glm::vec3(0.5f, 0.0f, 1.0f), runner->getPosition());
    EXPECT_TRUE(runner->published.empty());

    // The first argument is the source and the second the distance: away from z = 0 the being goes
    // from z = 1 to z = 3. Unlike the two calls before it, this one publishes the move itself.
    const glm::vec3 pushed = runner->pushBack(glm::vec3(0.5f, 0.0f, 0.0f), 2.0f);
    EXPECT_EQ(glm::vec3(0.5f, 0.0f, 3.0f), pushed);
    EXPECT_EQ(pushed, runner->getPosition());
    EXPECT_EQ(std::vector<std::string>{"move"}, runner->published);

    eng::Handle<BeingBuilder> b = builder(glm::vec3(1.0f, 0.0f, 1.0f), grid);
    b->setImmobile(true);
    b->setSpeed(2.0f);
    const eng::Handle<TestBeing> rock(new TestBeing(*b));
    rock->knockBack(glm::vec3(-3.0f, 0.0f, 1.0f));
    rock->pullIn(glm::vec3(5.0f, 0.0f, 1.0f));
    // The path is checked as well as the being, since an immobile being's position would hide a
    // path that had been moved.
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 1.0f), rock->getPath()->getPosition());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 1.0f), rock->getPosition());
}

TEST_F(BeingTest, TeleportTriesFivePointsOfTheShape) {
    // Everything below x = 0 is blocked for monsters.
    std::vector<std::string> rows(40, std::string(40, '.'));
    // The first 20 rows of 0.25 units cover x from -5 to 0, and 'm' closes them to monsters.
    for (int x = 0; x < 20; ++x)
        rows[x] = std::string(40, 'm');
    const eng::Handle<PathFinder> pf = gridtest::makeGrid(rows, -5.0f, -5.0f, 32768 + 16);
    const eng::Handle<TestBeing> being = make(glm::vec3(1.0f, 0.5f, 1.0f), 4.0f, pf);
    being->getPath()->startMove(glm::vec3(1.0f, 0.5f, 1.0f), glm::vec3(3.0f, 0.5f, 1.0f));

    // The circle spans x from -4 to -2 and so lies wholly in the closed part: no point drawn from
    // it can succeed.
    const eng::Handle<Shape> blocked(new Circle(glm::vec3(-3.0f, 0.0f, 0.0f), 1.0f));
    // The count below starts from the seed, so it also relies on building the being and starting
    // its walk without a draw.
    eng::RandomGen reference(SEED);
    EXPECT_FALSE(being->teleport(blocked, 1.0f, false));
    // A failed teleport is not free of effects: the walk is stopped although the being stays where
    // it is.
    EXPECT_FALSE(being->getPath()->isMoving());
    EXPECT_FALSE(being->consumeTeleported());
    // Five points, each of two draws; the being was stopped, not published.
    for (int i = 0; i < 10; ++i)
        reference.nextInt();
    EXPECT_EQ(reference.nextInt(), sharedRandom().nextInt());
    EXPECT_TRUE(being->published.empty());

    const eng::Handle<Shape> open(new Circle(glm::vec3(3.0f, 0.0f, 3.0f), 1.0f));
    EXPECT_TRUE(being->teleport(open, 1.0f, false));
    const glm::vec3 at = being->getPosition();
    EXPECT_TRUE(open->containsPoint(at));
    // The height is that of the ground, 16 / 32 = 0.5, and not the 0 of the circle's centre.
    EXPECT_EQ(0.5f, at.y);
    // Reading the mark clears it, so one teleport is reported once.
    EXPECT_TRUE(being->consumeTeleported());
    EXPECT_FALSE(being->consumeTeleported());

    // A missing shape is an error of the caller and throws, unlike a shape without room, which
    // returns false.
    EXPECT_THROW(being->teleport(eng::Handle<Shape>(), 1.0f, false), eng::NullHandleException);
}

} // namespace
