#include "../pathfinder/GridSupport.h"

#include "level/SteeringBehavior.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace LevelServer;

namespace {

typedef PathFinder::Cell Cell;

// 16.2 degrees in radians, the angle between the centre feeler and each side feeler.
const float FEELER_ANGLE = 0.28274336f;

// A positive angle turns +z towards +x: (0, 0, 1) becomes (sin, 0, cos). The expected signs in the
// avoidance tests rest on this.
glm::vec3 rotateY(const glm::vec3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return glm::vec3(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

// Measured from +z towards +x, so turning a vector with rotateY by some angle adds that angle to
// its heading.
float headingOf(const glm::vec3& v) { return std::atan2(v.x, v.z); }

// Uses up exactly one draw and scales it by 2^-32. Tests call it in the same order as the code
// under test to predict its random values.
float unitDraw(eng::RandomGen& random) { return static_cast<float>(random.nextInt() * (1.0 / 4294967296.0)); }

void expectClose(const glm::vec3& expected, const glm::vec3& actual, const std::string& note = "",
                float tolerance = 1e-4f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << note;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << note;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << note;
}

// A target or neighbour that does what its public fields say and records how it was asked.
class FakeEntity : public virtual SteeringEntity {
public:
    glm::vec3 getPosition() const override { return position; }
    glm::vec3 getHeading() const override { return heading; }
    glm::vec3 getVelocity() const override { return velocity; }
    float getCurrentSpeed() const override { return glm::length(velocity); }
    bool isMoving() const override { return getCurrentSpeed() > 0.0f; }
    float getRadius() const override { return radius; }
    const std::string& getEntityId() const override { return id; }
    bool isObstructionEntity() const override { return obstruction; }
    bool getApproachPosition(const eng::Handle<SteeringOwner>&, float range, glm::vec3& out) override {
        // Noted before the refusal below, so a test can see the range asked for even when no point
        // is offered. In that case the output is left untouched.
        lastRange = range;
        if (!offersApproach)
            return false;
        out = approach;
        return true;
    }
    void releaseCombatSlot(const eng::Handle<SteeringOwner>&) override { ++releases; }

    glm::vec3 position{0.0f};
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    glm::vec3 velocity{0.0f};
    float radius = 0.5f;
    std::string id = "target";
    bool obstruction = false;
    bool offersApproach = true;
    glm::vec3 approach{0.0f};
    // Negative until the first request, which tells "not asked" apart from a request with range 0.
    float lastRange = -1.0f;
    int releases = 0;
};

// Hands out its list whatever range is asked for. Neighbours that are too far away, and the asking
// monster itself, therefore have to be sorted out by the steering code.
class FakeScene : public NeighbourQuery {
public:
    void findNeighbours(const SteeringEntity&, const glm::vec3&, float range,
                        std::vector<eng::Handle<SteeringEntity> >& out) override {
        ++calls;
        lastRange = range;
        out = neighbours;
    }
    std::vector<eng::Handle<SteeringEntity> > neighbours;
    int calls = 0;
    float lastRange = -1.0f;
};

// The owner being steered. Its limits are plain fields, and calls to stop are counted along with
// the publish flag of the last one.
class FakeMonster : public SteeringOwner {
public:
    glm::vec3 getPosition() const override { return position; }
    glm::vec3 getHeading() const override { return heading; }
    glm::vec3 getVelocity() const override { return velocity; }
    float getCurrentSpeed() const override { return glm::length(velocity); }
    bool isMoving() const override { return getCurrentSpeed() > 0.0f; }
    float getRadius() const override { return radius; }
    const std::string& getEntityId() const override { return id; }
    bool isObstructionEntity() const override { return false; }
    bool getApproachPosition(const eng::Handle<SteeringOwner>&, float, glm::vec3&) override { return false; }
    void releaseCombatSlot(const eng::Handle<SteeringOwner>&) override {}
    float getMaxSpeed() const override { return maxSpeed; }
    float getMaxAcceleration() const override { return maxAcceleration; }
    float getLastTickLength() const override { return tick; }
    float getElapsedTime() const override { return elapsed; }
    PathFinder::EntityType getEntityType() const override { return PathFinder::MONSTER; }
    eng::Handle<PathFinder> getPathfinder() const override { return pathFinder; }
    bool stop(bool publish) override {
        ++stops;
        lastPublish = publish;
        return true;
    }
    eng::Handle<NeighbourQuery> getNeighbourQuery() const override { return scene; }

    // The centre of cell (40, 40) of the test grid, on the ground.
    glm::vec3 position{0.125f, 0.0f, 0.125f};
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    glm::vec3 velocity{0.0f};
    float radius = 0.5f;
    std::string id = "monster.1";
    float maxSpeed = 3.0f;
    // The limit on the summed force. With a weight of 1 a single behaviour can use all of it,
    // which is why so many expected vectors have length 10.
    float maxAcceleration = 10.0f;
    float tick = 0.25f;
    float elapsed = 0.0f;
    eng::Handle<PathFinder> pathFinder;
    eng::Handle<FakeScene> scene;
    int stops = 0;
    bool lastPublish = false;
};

// An open grid of 80 x 80 cells over [-10, 10), ground level 0.
class SteeringTest : public ::testing::Test {
protected:
    SteeringTest()
        : clock(new eng::ManualClock(IceUtil::Time::seconds(500))),
          pf(gridtest::openGrid(80, 80, -10.0f, -10.0f)), scene(new FakeScene), monster(newMonster()) {
        // Seeded before each test, since every new steering behaviour draws from the shared
        // generator.
        sharedRandom().setSeed(seed);
    }
    ~SteeringTest() override {
        // Behaviours hold their owner and target until they are disposed of. One test disposes of
        // its own beforehand, so a second dispose must do no harm.
        for (const eng::Handle<SteeringBehavior>& s : steerings)
            s->dispose();
        scene->neighbours.clear(); // monsters among them hold the scene
    }

    // Called from the constructor's initializer list and reads pf and scene. Members are
    // initialized in the order of their declaration, so both have to stay declared before monster.
    eng::Handle<FakeMonster> newMonster() {
        eng::Handle<FakeMonster> m(new FakeMonster);
        m->pathFinder = pf;
        m->scene = scene;
        return m;
    }

    // Keeps each behaviour in a list so that the destructor can dispose of it, even if the test
    // stops early.
    eng::Handle<SteeringBehavior> steer(const eng::Handle<FakeMonster>& owner) {
        eng::Handle<SteeringBehavior> s(new SteeringBehavior(owner, clock));
        steerings.push_back(s);
        return s;
    }
    eng::Handle<SteeringBehavior> steer() { return steer(monster); }

    eng::Handle<FakeEntity> entity(const glm::vec3& position) {
        eng::Handle<FakeEntity> e(new FakeEntity);
        e->position = position;
        // By default the approach point is the entity's own position. Tests that move a target
        // have to move both.
        e->approach = position;
        return e;
    }

    // Cells are a quarter unit wide from -10 on, so cell 43 covers 0.75 to 1.0. The id is needed
    // to take the cell back, and to match it to a target that is itself an obstruction.
    void block(int x, int z, const std::string& id) { pf->addObstruction(id, {Cell(x, z)}, false); }

    const uint64_t seed = 2024;
    eng::Handle<eng::ManualClock> clock;
    eng::Handle<PathFinder> pf;
    eng::Handle<FakeScene> scene;
    eng::Handle<FakeMonster> monster;
    std::vector<eng::Handle<SteeringBehavior> > steerings;
};

} // namespace

TEST_F(SteeringTest, StartsWithSeparationOnlyAndADrawnDodgePhase) {
    sharedRandom().setSeed(seed);
    eng::Handle<SteeringBehavior> s = steer();
    EXPECT_EQ(uint32_t(SteeringBehavior::SEPARATION), s->getFlags());
    // A second generator with the same seed. Skipping one value brings both to the same place only
    // if the constructor drew exactly once; a further draw would shift all later random behaviour.
    eng::RandomGen expected(seed);
    expected.nextInt(); // the dodge phase
    EXPECT_EQ(expected.nextInt(), sharedRandom().nextInt()) << "one draw, seed " << seed;
    s->setPursuitRanges(2.0f, 6.0f);
    s->wanderOn();
    EXPECT_TRUE(s->isOn(SteeringBehavior::WANDER));
    s->wanderOff();
    s->seekOn(glm::vec3(1, 0, 1));
    s->separationOff();
    // An exact comparison, so it also shows that wander was cleared and that setting the pursuit
    // ranges switched nothing on.
    EXPECT_EQ(uint32_t(SteeringBehavior::SEEK), s->getFlags());
}

TEST_F(SteeringTest, NoAccelerationMeansNoForceAndNoQueries) {
    eng::Handle<SteeringBehavior> s = steer();
    monster->maxAcceleration = 0.0f;
    EXPECT_EQ(glm::vec3(0), s->calculate());
    // The early return comes before the neighbour query, so a monster that cannot accelerate costs
    // the scene no search.
    EXPECT_EQ(0, scene->calls);
}

TEST_F(SteeringTest, SeparationWithoutCloseNeighboursIsZero) {
    eng::Handle<SteeringBehavior> s = steer();
    // The first weight is separation, the second wander, the third seek and the fifth pursuit, as
    // the tests below use them.
    s->setWeights(1, 0, 0, 0, 0, 0);
    scene->neighbours.push_back(entity(glm::vec3(2.125f, 0, 0.125f))); // gap 1 > range 0.5
    // The centres are 2 apart and the radii add up to 1, which leaves a gap of 1. The scene
    // returned this neighbour anyway, so the behaviour itself has to drop it.
    EXPECT_EQ(glm::vec3(0), s->calculate());
    EXPECT_EQ(1, scene->calls);
    EXPECT_EQ(1.5f, scene->lastRange) << "twice the radius plus the separation range";
}

TEST_F(SteeringTest, ForcesAreSummedInOrderUntilTheBudgetIsSpent) {
    // A neighbour on the -x side, closer than touching, pushes towards +x with the whole separation
    // budget; the seek point lies along +z.
    struct Case {
        float maxForce;
        float separationWeight;
        float seekWeight;
        glm::vec3 expected;
        bool laterBehavioursOffered;
    } cases[] = {{10.0f, 0.3f, 0.4f, glm::vec3(3, 0, 4), true}, {5.0f, 0.6f, 0.8f, glm::vec3(3, 0, 2), false}};
    // With a budget of 10, separation gives 0.3 * 10 = 3 along x and seek 0.4 * 10 = 4 along z,
    // and some is left. With 5, separation gives 3 and seek wants 4 but gets the remaining 2, so
    // nothing is left for the behaviours after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxForce);
        eng::Handle<FakeMonster> m = newMonster();
        m->maxAcceleration = c.maxForce;
        scene->neighbours = {entity(glm::vec3(-0.625f, 0, 0.125f)), m}; // the owner itself is skipped
        eng::Handle<SteeringBehavior> s = steer(m);
        s->setWeights(c.separationWeight, 0.0f, c.seekWeight, 0, 0.0f, 0);
        s->seekOn(glm::vec3(0.125f, 0, 9.125f));
        s->wanderOn();
        s->pursuitOn(entity(glm::vec3(5, 0, 5)));

        // Seeded after the behaviour was made, so that its dodge phase does not count among the
        // draws compared below.
        sharedRandom().setSeed(seed);
        expectClose(c.expected, s->calculate());
        eng::RandomGen fresh(seed);
        // Wander has weight 0 and adds no force, but it still draws when its turn comes. Unequal
        // next values therefore mean that it ran, and equal ones that the spent budget ended the
        // sum before it.
        EXPECT_EQ(c.laterBehavioursOffered, fresh.nextInt() != sharedRandom().nextInt())
            << "wander draws only when it is offered; seed " << seed;
    }
}

TEST_F(SteeringTest, SeparationPushesAwayAndPicksAWayWhenTouching) {
    eng::Handle<SteeringBehavior> s = steer();
    s->setWeights(0.5f, 0, 0, 0, 0, 0);
    eng::Handle<FakeEntity> touching = entity(glm::vec3(1.125f, 0, 0.125f)); // gap exactly 0
    scene->neighbours = {touching};
    sharedRandom().setSeed(seed);
    eng::RandomGen fresh(seed);
    // The first draw goes into z and the second into x. Swapping them would give another direction
    // for the same seed.
    const float u1 = unitDraw(fresh);
    const float u2 = unitDraw(fresh);
    glm::vec3 expected = -glm::vec3(u2, 0, u1) * 5.0f;
    // Both draws can be near 1, which makes the vector up to 1.41 times too long. The result is
    // cut to the separation budget of 0.5 * 10 = 5.
    if (glm::length(expected) > 5.0f)
        expected = glm::normalize(expected) * 5.0f;
    expectClose(expected, s->calculate());

    // The pursued target is no neighbour to keep away from, nor is anything beyond it.
    eng::Handle<FakeEntity> target = entity(glm::vec3(0.125f, 0, 0.875f));
    // Pursuit gets weight 0 below, so the target matters only as the limit for separation and adds
    // no force.
    s->pursuitOn(target);
    scene->neighbours = {target, entity(glm::vec3(-0.775f, 0, 0.125f))};
    s->setWeights(0.5f, 0, 0, 0, 0.0f, 0);
    EXPECT_EQ(glm::vec3(0), s->calculate()) << "the neighbour's gap -0.1 is not below the target's -0.25";

    // A monster without a radius is still pushed by what overlaps it, with a finite force.
    eng::Handle<FakeMonster> point = newMonster();
    // With a radius of 0, anything divided by it would be infinite. The neighbour lies on the +x
    // side, so the push has to go towards -x and stay within the budget.
    point->radius = 0.0f;
    eng::Handle<SteeringBehavior> p = steer(point);
    p->setWeights(1, 0, 0, 0, 0, 0);
    scene->neighbours = {entity(glm::vec3(0.325f, 0, 0.125f))}; // gap -0.3
    expectClose(glm::vec3(-2, 0, 0), p->calculate());
}

TEST_F(SteeringTest, PursuitBacksOffFromACloseTargetAndStopsOnceBeyondTheMiddleRange) {
    eng::Handle<SteeringBehavior> s = steer();
    s->separationOff();
    s->setWeights(0, 0, 0, 0, 1.0f, 0);
    s->setPursuitRanges(2.0f, 6.0f); // middle 4
    eng::Handle<FakeEntity> target = entity(glm::vec3(0.125f, 0, 1.125f));
    s->pursuitOn(target);
    glm::vec3 out;
    // One turn in the order the behaviour needs: updatePursuit fetches the approach point for this
    // tick, then calculate uses it. None of the three places counts as an arrival.
    auto tick = [&]() {
        EXPECT_FALSE(s->updatePursuit(out));
        return s->calculate();
    };
    // The target is 1 unit away and the lower range is 2, so the whole force points away from it.
    expectClose(glm::vec3(0, 0, -10), tick());
    EXPECT_TRUE(s->isBackingOff());
    EXPECT_EQ(2.0f, target->lastRange);

    target->position = target->approach = glm::vec3(0.125f, 0, 3.125f);
    // Three units is beyond the lower range but short of the middle. Going on to the middle keeps
    // the monster from switching back and forth at the edge of the lower range.
    expectClose(glm::vec3(0, 0, -10), tick(), "still backing off inside the middle range");
    EXPECT_EQ(0, monster->stops);

    target->position = target->approach = glm::vec3(0.125f, 0, 5.125f);
    expectClose(glm::vec3(0, 0, 10), tick(), "inside the band again: arrive at the approach point");
    EXPECT_FALSE(s->isBackingOff());
    // The monster is stopped once, at the change from backing off to approaching. The next tick in
    // the band must not stop it again, as the last check shows.
    EXPECT_EQ(1, monster->stops);
    EXPECT_TRUE(monster->lastPublish);
    tick();
    EXPECT_EQ(1, monster->stops);
}

// Only the direction of the force is compared, since each case uses the full 10. The aim is the
// position plus the velocity times the lead: 2 * 1 = 2 units in the first case and 2 * 0.5 = 1 in
// the second, where the monster is faster.
TEST_F(SteeringTest, PursuitLeadsAMovingTargetAtMostOneSecondAhead) {
    const glm::vec3 ahead(0.125f, 0, 4.125f);
    const glm::vec3 behind(0.125f, 0, -3.875f);
    struct Case {
        const char* name;
        glm::vec3 position;
        glm::vec3 heading;
        glm::vec3 velocity;
        float maxSpeed;
        glm::vec3 aim;
    } cases[] = {
        {"moving away ahead, capped at a second", ahead, glm::vec3(1, 0, 0), glm::vec3(2, 0, 0), 2.0f,
         ahead + glm::vec3(2, 0, 0)},
        {"moving away ahead, half a second", ahead, glm::vec3(1, 0, 0), glm::vec3(2, 0, 0), 6.0f,
         ahead + glm::vec3(1, 0, 0)},
        {"head-on: met where it is", ahead, glm::vec3(0, 0, -1), glm::vec3(0, 0, -1), 2.0f, ahead},
        {"behind, coming on", behind, glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), 2.0f, behind + glm::vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Handle<FakeMonster> m = newMonster();
        m->maxSpeed = c.maxSpeed;
        eng::Handle<SteeringBehavior> s = steer(m);
        s->separationOff();
        s->setWeights(0, 0, 0, 0, 1.0f, 0);
        eng::Handle<FakeEntity> target = entity(c.position);
        target->heading = c.heading;
        target->velocity = c.velocity;
        s->pursuitOn(target);
        glm::vec3 out;
        // The result does not matter here. The call is needed because calculate works with the
        // approach point fetched by it.
        s->updatePursuit(out);
        const glm::vec3 expected = glm::normalize(c.aim - m->position) * 10.0f;
        expectClose(expected, s->calculate());
    }
}

TEST_F(SteeringTest, UpdatePursuitReportsArrival) {
    eng::Handle<SteeringBehavior> s = steer();
    glm::vec3 out(9);
    EXPECT_FALSE(s->updatePursuit(out)) << "not pursuing";

    // The target is 0.175 away and standing still, which counts as arrived. The approach point is
    // then handed back to the caller.
    eng::Handle<FakeEntity> target = entity(glm::vec3(0.125f, 0, 0.3f));
    s->pursuitOn(target);
    EXPECT_TRUE(s->updatePursuit(out));
    EXPECT_EQ(target->approach, out);
    EXPECT_TRUE(s->hasArrived());
    s->setWeights(1, 0, 0, 0, 1, 0);
    // This neighbour overlaps the monster and would push it at any other time. After arrival the
    // push is held back, so that the monster keeps its place.
    scene->neighbours = {entity(glm::vec3(0.5f, 0, 0.125f))};
    EXPECT_EQ(glm::vec3(0), s->calculate()) << "arrived: neither pursuit nor separation push";

    target->velocity = glm::vec3(1, 0, 0);
    // A target that moves is not arrived at, however near it is, and an earlier arrival is taken
    // back.
    EXPECT_FALSE(s->updatePursuit(out));
    EXPECT_FALSE(s->hasArrived());

    // Without an approach point the distance to the target decides.
    target->offersApproach = false;
    target->velocity = glm::vec3(0);
    // Returns false although the monster has arrived, since there is no point to hand out. Callers
    // that only want to know about the arrival have to ask hasArrived.
    EXPECT_FALSE(s->updatePursuit(out));
    EXPECT_TRUE(s->hasArrived());
    // One unit away and without an approach point: too far to count as arrived.
    target->position = glm::vec3(0.125f, 0, 1.125f);
    EXPECT_FALSE(s->updatePursuit(out));
    EXPECT_FALSE(s->hasArrived());

    s->pursuitOn(nullptr);
    EXPECT_FALSE(s->updatePursuit(out));
    EXPECT_FALSE(s->isOn(SteeringBehavior::PURSUIT)) << "pursuit without a target switches off";
}

TEST_F(SteeringTest, TheApproachPointWeavesAcrossTheLineToTheTarget) {
    sharedRandom().setSeed(seed);
    eng::Handle<SteeringBehavior> s = steer();
    eng::RandomGen fresh(seed);
    // Repeats the single draw made by the constructor and spreads it over a full circle. The
    // generator was seeded just before the behaviour was made, so this is the same phase.
    const float phase = unitDraw(fresh) * eng::PI * 2.0f;
    s->setPursuitRanges(1.0f, 3.0f);
    s->setDodge(0.5f, 2.0f);
    monster->elapsed = 0.3f;
    eng::Handle<FakeEntity> target = entity(glm::vec3(0.125f, 0, 4.125f));
    target->approach = glm::vec3(0.125f, 0, 3.125f);
    s->pursuitOn(target);
    glm::vec3 out;
    EXPECT_FALSE(s->updatePursuit(out));
    ASSERT_TRUE(s->hasApproachPoint());
    // The first dodge value is the width of the sway and the second its speed: 0.5 * sin(0.3 * 2 +
    // phase). The line to the target runs along z, so the sway shows in x alone. The engine's own
    // fastSin is used because the tolerance is only 1e-6.
    const float sway = 0.5f * eng::fastSin(0.3f * 2.0f + phase);
    expectClose(glm::vec3(0.125f + sway, 0, 3.125f), s->getApproachPoint(), "", 1e-6f);
}

TEST_F(SteeringTest, TargetChangesClearArrivalAndBackingOff) {
    eng::Handle<SteeringBehavior> s = steer();
    s->separationOff();
    s->setWeights(0, 0, 0, 0, 1, 0);
    s->setPursuitRanges(2.0f, 6.0f);
    eng::Handle<FakeEntity> a = entity(glm::vec3(0.125f, 0, 1.125f));
    s->pursuitOn(a);
    glm::vec3 out;
    s->updatePursuit(out);
    s->calculate();
    ASSERT_TRUE(s->isBackingOff());
    s->setTarget(a);
    EXPECT_TRUE(s->isBackingOff()) << "the same target";
    // The target changes here, but pursuitOn does not reset the state. Only setTarget with a
    // different target does, which is why going back to the first one clears it below.
    s->pursuitOn(entity(glm::vec3(3, 0, 3)));
    EXPECT_TRUE(s->isBackingOff()) << "pursuitOn leaves it";
    s->setTarget(a);
    EXPECT_FALSE(s->isBackingOff());
    EXPECT_EQ(a.get(), s->getTarget().get());
}

TEST_F(SteeringTest, ASeededWanderRepeatsExactly) {
    std::vector<glm::vec3> runs[2];
    for (std::vector<glm::vec3>& forces : runs) {
        // Seeded before the monster's behaviour is made, as its constructor draws too. Both runs
        // then begin at the same place in the sequence.
        sharedRandom().setSeed(seed);
        eng::Handle<FakeMonster> m = newMonster();
        eng::Handle<SteeringBehavior> s = steer(m);
        s->setWeights(0, 1.0f, 0, 0, 0, 0);
        s->wanderOn();
        for (int i = 0; i < 20; ++i)
            forces.push_back(s->calculate());
    }
    // Compared exactly and not within a tolerance: the same seed has to give the same twenty
    // forces in the same order.
    EXPECT_EQ(runs[0], runs[1]) << "seed " << seed;
    EXPECT_NE(runs[0].front(), runs[0].back());
    EXPECT_NEAR(10.0f, glm::length(runs[0][7]), 1e-4f);
}

TEST_F(SteeringTest, ReturningHomeFollowsTheWayPoints) {
    eng::Handle<SteeringBehavior> s = steer();
    s->setWeights(0, 1.0f, 0, 0, 0, 0);
    s->setHomePath({glm::vec3(2, 0.5f, 2), glm::vec3(4, 0.5f, 4)});
    // Before the first calculate the goal is the way point as given, with its height of 0.5. The
    // random offset and the ground height come only once the monster is on its way.
    EXPECT_EQ(glm::vec3(2, 0.5f, 2), s->getGoal());
    s->setHome(new Circle(glm::vec3(5, 0, 5), 1.0f));
    EXPECT_TRUE(s->hasGoal());
    s->wanderOn();

    // The monster stands near the origin, well outside the circle of radius 1 around (5, 5), so
    // wandering becomes a return along the path. The goal is moved off the way point by less than
    // 0.6.
    s->calculate();
    EXPECT_TRUE(s->isReturningHome());
    EXPECT_GE(s->getGoal().x, 2.0f);
    EXPECT_LT(s->getGoal().x, 2.6f);
    EXPECT_EQ(0.0f, s->getGoal().y) << "the jittered way point stands on the ground";

    // Close enough to the first goal wherever its offset has put it. The way point is dropped and
    // the second one, with a new offset, becomes the goal.
    monster->position = glm::vec3(2.5f, 0, 2.5f);
    s->calculate();
    ASSERT_EQ(1u, s->getHomePath().size()) << "the first way point is reached";
    EXPECT_GE(s->getGoal().z, 4.0f);
    EXPECT_LT(s->getGoal().z, 4.6f);

    // Inside the home circle the return ends at once, and the rest of the path is dropped even
    // though its last point was not visited.
    monster->position = glm::vec3(5, 0, 5);
    s->calculate();
    EXPECT_FALSE(s->isReturningHome());
    EXPECT_TRUE(s->getHomePath().empty());

    s->setHome(nullptr);
    EXPECT_FALSE(s->hasGoal());
}

TEST_F(SteeringTest, PatrollingPicksTheNextNodeOnlyOnceTheLastIsReached) {
    eng::Handle<SteeringBehavior> s = steer();
    s->setWeights(0, 1.0f, 0, 0, 0, 0);
    // Outside its home, with a goal in the home that is already within reach.
    s->setHome(new Circle(glm::vec3(1.125f, 0, 0.125f), 0.5f));
    const std::vector<glm::vec3> nodes = {glm::vec3(-5, 0, -5), glm::vec3(5, 0, 5), glm::vec3(5, 0, -5)};
    s->setSearchNodes(nodes);
    s->wanderOn();
    // Comes after the behaviour was made, so the first draw from here on is the choice of the
    // node.
    sharedRandom().setSeed(seed);
    eng::RandomGen fresh(seed);
    // The draw is shifted right by one and taken modulo the number of nodes. The test has to copy
    // this exactly to name the node chosen.
    const glm::vec3 first = nodes[(fresh.nextInt() >> 1) % 3];
    const glm::vec3 force = s->calculate();
    EXPECT_EQ(first, s->getGoal());
    expectClose(glm::normalize(first - monster->position) * 10.0f, force);
    EXPECT_FALSE(s->isReturningHome()) << "patrols never start homing";

    monster->position = first + glm::vec3(1.8f, 0, 0); // 3.24 away, squared
    s->calculate();
    EXPECT_EQ(first, s->getGoal());
    // Both generators have given one value since the seeding, so equal next values prove that the
    // second calculate drew nothing.
    EXPECT_EQ(fresh.nextInt(), sharedRandom().nextInt()) << "no new node drawn; seed " << seed;

    sharedRandom().setSeed(seed + 1);
    eng::RandomGen again(seed + 1);
    // 1.5 squared is 2.25, which counts as reached, while 3.24 above did not. The limit on the
    // squared distance lies between the two.
    monster->position = first + glm::vec3(1.5f, 0, 0);
    s->calculate();
    EXPECT_EQ(nodes[(again.nextInt() >> 1) % 3], s->getGoal());
}

TEST_F(SteeringTest, ABlockedSideFeelerTurnsTheForceAway) {
    // The force is turned so that the +16.2 degree feeler runs straight along +z, where the cell
    // 7 ahead is blocked: the hit is the centre 1.5 ahead, a penetration of 1.5 of 3.
    const glm::vec3 along = rotateY(glm::vec3(0, 0, 1), -FEELER_ANGLE);
    // Cell 47 begins 1.625 ahead of the monster, so the last free cell centre on the way is at
    // 1.5. The feeler is 3 long, which leaves half of it inside the obstacle.
    block(40, 47, "wall");
    eng::Handle<SteeringBehavior> s = steer();
    s->separationOff();
    s->setWeights(0, 0, 1.0f, 0, 0, 0);
    s->seekOn(monster->position + along * 10.0f);
    const glm::vec3 force = s->calculate();
    EXPECT_NEAR(10.0f, glm::length(force), 1e-4f);
    // The force started at -16.2 degrees and ends at -61.2, away from the blocked side. A side
    // feeler changes only the direction, and the length stays 10.
    EXPECT_NEAR(headingOf(along) - eng::PI / 4.0f, headingOf(force), 1e-5f) << "turned by -45 degrees";
}

TEST_F(SteeringTest, ABlockedCentreFeelerTurnsAQuarterAndKeepsItsWayForSixSeconds) {
    // Straight along +z; the cell 3 ahead is blocked: penetration 2.5 of 3. The side feelers end
    // in cells (43, 52) and (37, 52); blocking one of them gives that side a penetration of 0.15.
    block(40, 43, "wall");
    block(37, 52, "left");
    eng::Handle<SteeringBehavior> s = steer();
    s->separationOff();
    s->setWeights(0, 0, 1.0f, 0, 0, 0);
    s->seekOn(monster->position + glm::vec3(0, 0, 10));
    clock->advance(IceUtil::Time::milliSeconds(1));
    // The left side is blocked deeper, so the turn goes to the right: +z turned by +90 degrees is
    // +x.
    expectClose(glm::vec3(5, 0, 0), s->calculate(), "the -16.2 feeler is deeper: turn +90, half force");

    pf->removeObstruction("left");
    block(43, 52, "right");
    clock->advance(IceUtil::Time::seconds(5));
    // The blocked side has changed over, and a fresh choice would now turn left. The earlier
    // choice still holds, which keeps the monster from swinging between two ways round.
    expectClose(glm::vec3(5, 0, 0), s->calculate(), "the way round is kept");
    clock->advance(IceUtil::Time::milliSeconds(1100));
    // This is 6.1 seconds after the choice and only 1.1 after the last call. The time is therefore
    // counted from when the way was chosen and not renewed by each use.
    expectClose(glm::vec3(-5, 0, 0), s->calculate(), "six seconds on it may change");
}

TEST_F(SteeringTest, AvoidanceTurnsBackFromABlockedCellAndLooksThroughTheTarget) {
    eng::Handle<SteeringBehavior> s = steer();
    s->separationOff();
    s->setWeights(0, 0, 1.0f, 0, 0, 0);
    s->seekOn(monster->position + glm::vec3(0, 0, 10));
    block(40, 43, "crate");
    eng::Handle<FakeEntity> crate = entity(glm::vec3(0.125f, 0, 1.0f));
    // Has to equal the id under which the cell was blocked. That is how the behaviour finds the
    // obstruction belonging to its target and lifts it for the feelers.
    crate->id = "crate";
    crate->obstruction = true;
    // Sets the target without switching pursuit on, so the seek force stays the only one.
    s->setTarget(crate);
    expectClose(glm::vec3(0, 0, 10), s->calculate(), "the feelers pass through the target's own cells");
    // The lifted cells have to be back on the grid after the call, or other monsters could walk
    // through the crate.
    EXPECT_TRUE(pf->isCellBlocked(Cell(40, 43), PathFinder::MONSTER)) << "and put them back";
    crate->obstruction = false;
    // Neither side feeler is deeper than the other here, so the first way, +90 degrees, is taken.
    expectClose(glm::vec3(5, 0, 0), s->calculate(), "blocked: a quarter turn the first way (+1), half force");

    // Standing on a blocked cell every feeler stops at once: the force turns right round.
    block(40, 40, "under");
    expectClose(glm::vec3(0, 0, -10), s->calculate());
}

TEST_F(SteeringTest, DisposeGivesTheSlotBackAndDropsTheLinks) {
    eng::Handle<SteeringBehavior> s = steer();
    eng::Handle<FakeEntity> target = entity(glm::vec3(3, 0, 3));
    s->pursuitOn(target);
    // Read just before dispose and compared by difference, because the fixture and other handles
    // also count towards it.
    const int32_t references = monster->getRefCount();
    s->dispose();
    // The slot is given back once and the target link dropped, so the target does not keep a place
    // for a monster that is gone.
    EXPECT_EQ(1, target->releases);
    EXPECT_EQ(references - 1, monster->getRefCount());
    EXPECT_FALSE(s->getTarget());
    // The owner link is gone, so a disposed behaviour throws and does not return a zero force that
    // could pass for a result.
    EXPECT_THROW(s->calculate(), eng::NullHandleException);
}
