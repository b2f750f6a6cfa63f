/*
 * Drives a Path over a flat grid with a hand-turned clock and checks where the being is, whether
 * it moves and which way it faces. A move takes its start, end and speed when it begins, and later
 * queries work the position out from the time that has passed, so the timed tests start a move,
 * advance the clock and then ask. Cells are blocked in between to see moves cut short and beings
 * shifted to free cells. Clock, grid and random seed are set up anew for each test, which lets
 * most results be compared exactly.
 */
#include "../pathfinder/GridSupport.h"

#include "level/Path.h"
#include "util/Utils.h"

#include <support/CaptureAppender.h>

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace LevelServer;

namespace {

typedef PathFinder::Cell Cell;

// Compares false with everything, itself included, so a check such as speed <= 0 does not catch
// it.
const float NaN = std::numeric_limits<float>::quiet_NaN();

IceUtil::Time ms(int64_t milliseconds) { return IceUtil::Time::milliSeconds(milliseconds); }

// 80 x 80 cells over [-10, 10) on both axes, ground height 1 everywhere.
class PathTest : public ::testing::Test {
protected:
    // The grid value 32800 is (1 + 1024) * 32, which gives height 1. With 80 cells over 20 units a
    // cell is 0.25 wide, so 2.1 lies in cell trunc((2.1 + 10) / 0.25) = 48, which spans 2.0 to
    // 2.25 and has its centre at 2.125.
    PathTest()
        : clock(new eng::ManualClock(IceUtil::Time::seconds(1000))),
          pf(gridtest::makeGrid(std::vector<std::string>(80, std::string(80, '.')), -10.0f, -10.0f, 32800)) {
        // The generator is shared, so draws made by an earlier test would otherwise change the
        // random directions here. The seed member already has its value, since member initializers
        // run before the constructor body.
        sharedRandom().setSeed(seed);
    }

    // Paths of one test share the clock and the grid, so one advance() moves them all and a
    // block() also counts for paths made before it.
    eng::Handle<Path> makePath(PathFinder::EntityType type, const glm::vec3& start, float speed = 5.0f,
                               bool lock = false) {
        return new Path("being.1", type, pf, start, 0.0f, speed, lock, clock);
    }
    // The id is built from x and z, so each cell of a wall gets an obstruction id of its own.
    void block(const glm::vec3& p) { pf->addObstruction(formatId(p), {pf->cellOf(p)}, false); }
    static std::string formatId(const glm::vec3& p) { return std::to_string(p.x) + "," + std::to_string(p.z); }
    void advance(const IceUtil::Time& t) { clock->advance(t); }

    const uint64_t seed = 12345;
    eng::Handle<eng::ManualClock> clock;
    eng::Handle<PathFinder> pf;
};

float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

TEST_F(PathTest, ANewPathRestsAtItsStartPoint) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.3f, 7.0f, 0.4f));
    EXPECT_FALSE(path->isMoving());
    EXPECT_EQ(glm::vec3(0.3f, 7.0f, 0.4f), path->getPosition()) << "the given y, not the ground's";
    EXPECT_FALSE(path->stop());
    Path::MoveState state = path->getMoveState();
    EXPECT_EQ(0.0f, state.speed);
    EXPECT_EQ(0.0f, state.remainingDistance);
    EXPECT_EQ(0.0f, state.heading);
    EXPECT_EQ("", state.label);
}

TEST_F(PathTest, AMoveIsTimedByItsSpeed) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(-5, 7, 2));
    path->startMove(glm::vec3(-5, 7, 2), glm::vec3(5, 7, 2)); // 10 units at 5 per second
    EXPECT_EQ(path->getStartTime() + IceUtil::Time::seconds(2), path->getEndTime());
    advance(IceUtil::Time::seconds(1));
    EXPECT_TRUE(path->isMoving());
    // In motion y is read from the ground, here 1. At rest the end point comes back as it was
    // given, with y 7.
    EXPECT_EQ(glm::vec3(0, 1, 2), path->getPosition()) << "halfway, on the ground";
    Path::MoveState state = path->getMoveState();
    EXPECT_EQ(5.0f, state.speed);
    EXPECT_EQ(5.0f, state.remainingDistance);
    advance(IceUtil::Time::seconds(1));
    EXPECT_FALSE(path->isMoving()) << "at rest from the instant of the end time";
    EXPECT_EQ(glm::vec3(5, 7, 2), path->getPosition());
    EXPECT_EQ(0.0f, path->getMoveState().speed);

    // Only x and z make a distance.
    path->startMove(glm::vec3(1, 0, 1), glm::vec3(1, 9, 1));
    EXPECT_FALSE(path->isMoving());
    path->startMove(glm::vec3(1, 0, 1), glm::vec3(1.001f, 0, 1));
    EXPECT_TRUE(path->isMoving());
    // 0.001 units at 5 per second take 200 microseconds, so even a tiny move is not rounded down
    // to a placement. 1.001f is not exact, hence the tolerance.
    EXPECT_NEAR(200.0, (path->getEndTime() - path->getStartTime()).toMicroSeconds(), 1.0);
}

TEST_F(PathTest, SpeedsOfZeroOrLessPlaceAndSpeedChangesNeverPassTheEnd) {
    // No usable travel time follows from these speeds, so startMove puts the being at the end at
    // once.
    for (float speed : {0.0f, -2.0f, NaN}) {
        eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0), speed);
        path->startMove(glm::vec3(0), glm::vec3(3, 0, 0));
        EXPECT_FALSE(path->isMoving()) << speed;
        EXPECT_EQ(glm::vec3(3, 0, 0), path->getPosition());
    }
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0));
    path->startMove(glm::vec3(0), glm::vec3(4, 0, 0)); // 0.8 s at 5
    advance(ms(400));
    // The end time stays as it was: 50 * 0.4 s would be 20 units, past the 4 of the move, so the
    // position is clamped to the end while the path still counts as moving until 0.8 s are over.
    path->setSpeed(50.0f);
    EXPECT_TRUE(path->isMoving());
    EXPECT_EQ(glm::vec3(4, 1, 0), path->getPosition()) << "held at the end until the end time";
    // -1 * 0.4 s gives -0.4 units, clamped to 0. y is 1 because the move is still running.
    path->setSpeed(-1.0f);
    EXPECT_EQ(glm::vec3(0, 1, 0), path->getPosition()) << "nor before the start";
}

TEST_F(PathTest, RetargetAndStop) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0));
    // Only x and z are compared with the target, so the different y starts no move.
    EXPECT_FALSE(path->retarget(glm::vec3(1, 0, 1), glm::vec3(0, 5, 0))) << "at rest at the target already";
    EXPECT_TRUE(path->retarget(glm::vec3(0), glm::vec3(5, 0, 0)));
    advance(ms(500));
    // Moving: restarted from the given start even towards the same end.
    EXPECT_TRUE(path->retarget(glm::vec3(1, 0, 0), glm::vec3(5, 0, 0)));
    EXPECT_EQ(glm::vec3(1, 0, 0), path->getStart());
    EXPECT_EQ(clock->now(), path->getStartTime());

    advance(ms(400)); // 2 units along
    // The restarted move began at x = 1, so 2 units on is x = 3. stop() rests the being at the
    // point reached, at ground height, and a second call has nothing left to stop.
    EXPECT_TRUE(path->stop());
    EXPECT_FALSE(path->isMoving());
    EXPECT_EQ(glm::vec3(3, 1, 0), path->getPosition());
    EXPECT_FALSE(path->stop());
}

TEST_F(PathTest, PlacingJumpingAndTeleporting) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0));
    block(glm::vec3(2, 0, 2));
    EXPECT_FALSE(path->placeIfFree(glm::vec3(2, 0, 2), true));
    EXPECT_FALSE(path->placeIfFree(glm::vec3(NaN, 0, 2), true));
    // A refused placement must not set the teleport flag, although true was passed with it.
    EXPECT_FALSE(path->isTeleported());
    EXPECT_TRUE(path->placeIfFree(glm::vec3(3, 1, 3), true));
    EXPECT_TRUE(path->isTeleported());
    EXPECT_EQ(glm::vec3(3, 1, 3), path->getPosition());

    path->moveInDirection(glm::vec3(1, 0, 0), 1.0f);
    EXPECT_EQ(glm::vec3(1, 0, 0), path->getVelocity());
    advance(ms(2000));
    // The move of 1 unit at speed 1 ended after one second at x = 4. The different y does not make
    // this a jump.
    EXPECT_FALSE(path->jumpTo(glm::vec3(4, 0, 3))) << "already there";
    EXPECT_TRUE(path->jumpTo(glm::vec3(6, 0, 6)));
    EXPECT_EQ(glm::vec3(0), path->getVelocity());
    EXPECT_EQ(glm::vec3(6, 0, 6), path->getPosition());

    // This cell is still blocked and placeIfFree refused it above. The trail holds the point left
    // and the point reached.
    const std::vector<glm::vec3> trail = path->teleport(glm::vec3(2, 0, 2)); // no grid test
    EXPECT_EQ((std::vector<glm::vec3>{glm::vec3(6, 0, 6), glm::vec3(2, 0, 2)}), trail);
    EXPECT_EQ(glm::vec3(2, 0, 2), path->getPosition());
}

TEST_F(PathTest, MoveInDirectionKeepsAMoveWithMoreThanTheHoldTimeLeft) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0, 1, 0));
    const glm::vec3 v(5, 0, 0);
    EXPECT_TRUE(path->moveInDirection(v, 5.0f)); // one second
    EXPECT_EQ(glm::vec3(5, 1, 0), path->getEnd());
    advance(ms(700));
    // Repeating the same velocity keeps the running move with 300 ms left and starts a new one
    // with 200 ms left, so a caller may repeat it often without restarting the move each time.
    EXPECT_FALSE(path->moveInDirection(v, 5.0f)) << "300 ms left";
    EXPECT_EQ(glm::vec3(0, 1, 0), path->getStart());
    advance(ms(100));
    EXPECT_TRUE(path->moveInDirection(v, 5.0f)) << "200 ms left";
    // After 800 ms the being is at 5 * 0.8 = 4, and the new move is again 5 long, so it ends at 9.
    EXPECT_EQ(glm::vec3(4, 1, 0), path->getStart());
    EXPECT_EQ(glm::vec3(9, 1, 0), path->getEnd());
    // Another velocity restarts at once.
    advance(ms(100));
    // Another 100 ms at 5 bring the being from 4 to 4.5. The speed becomes the length of the
    // velocity, 2, while the distance is given separately, so the end lies just 1 further along z.
    EXPECT_TRUE(path->moveInDirection(glm::vec3(0, 0, 2), 1.0f));
    EXPECT_EQ(glm::vec3(4.5f, 1, 0), path->getStart());
    EXPECT_EQ(glm::vec3(4.5f, 1, 1), path->getEnd());
    EXPECT_EQ(2.0f, path->getSpeed());
    EXPECT_EQ(glm::vec3(0, 0, 1), path->getFacing());
}

TEST_F(PathTest, MoveInDirectionIsClippedExceptForCharacters) {
    // The step equals the cell width and 0.25 is exact in binary, so the loop meets each of the 80
    // rows once and leaves no gap in the wall.
    for (float z = -10.0f; z < 10.0f; z += 0.25f)
        block(glm::vec3(2.1f, 0, z)); // a wall across x = 2
    eng::Handle<Path> monster = makePath(PathFinder::MONSTER, glm::vec3(0.1f, 0, 0.1f));
    EXPECT_TRUE(monster->moveInDirection(glm::vec3(1, 0, 0), 5.0f));
    // The wall is column 48, so the walk ends in column 47 at its centre, 1.875. z snaps to the
    // centre of its row and y to the ground.
    EXPECT_EQ(glm::vec3(1.875f, 1.0f, 0.125f), monster->getEnd()) << "the last free cell before the wall";
    eng::Handle<Path> character = makePath(PathFinder::CHARACTER, glm::vec3(0.1f, 0, 0.1f));
    EXPECT_TRUE(character->moveInDirection(glm::vec3(1, 0, 0), 5.0f));
    // Start plus 5 along x, straight through the wall, with y left as given.
    EXPECT_EQ(glm::vec3(5.1f, 0, 0.1f), character->getEnd());

    // Standing in the wall, a monster first steps to the nearest free cell.
    eng::Handle<Path> stuck = makePath(PathFinder::MONSTER, glm::vec3(2.1f, 0, 0.1f));
    EXPECT_TRUE(stuck->moveInDirection(glm::vec3(0, 0, 1), 1.0f));
    // The being's cell is (48, 40) and the one chosen is (47, 39). Several neighbours are free, so
    // this value depends on the order in which the search looks at them.
    EXPECT_EQ(glm::vec3(1.875f, 1.0f, -0.125f), stuck->getStart());
    EXPECT_EQ(glm::vec3(1.875f, 1.0f, 0.875f), stuck->getEnd());
}

TEST_F(PathTest, MoveInDirectionWithoutVelocityStartsNothing) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.1f, 0, 0.1f));
    const glm::vec3 facing = path->getFacing();
    EXPECT_FALSE(path->moveInDirection(glm::vec3(0), 4.0f));
    EXPECT_EQ(0.0f, path->getSpeed());
    EXPECT_EQ(facing, path->getFacing());
    EXPECT_FALSE(path->isMoving());
    // The speed of 0 it leaves behind makes later moves placements rather than endless ones.
    path->startMove(glm::vec3(0), glm::vec3(1, 0, 0));
    EXPECT_EQ(glm::vec3(1, 0, 0), path->getPosition());
    // Values that are not finite change nothing.
    EXPECT_FALSE(path->moveInDirection(glm::vec3(NaN, 0, 1), 4.0f));
    EXPECT_FALSE(path->moveInDirection(glm::vec3(1, 0, 0), NaN));
    EXPECT_EQ(glm::vec3(1, 0, 0), path->getPosition());
}

TEST_F(PathTest, ApproachPlacesTheBeingShortOfTheTarget) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0, 1, 0));
    // 1.2 units is already within the gap that approach keeps, which the next target shows to be 5
    // - 3.5 = 1.5, so the being stays put.
    EXPECT_EQ(glm::vec3(0, 1, 0), path->approach(glm::vec3(1.2f, 1, 0)));
    EXPECT_FALSE(path->isMoving());
    EXPECT_EQ(glm::vec3(0, 1, 0), path->getPosition());

    const glm::vec3 r = path->approach(glm::vec3(5, 1, 0));
    EXPECT_EQ(glm::vec3(3.5f, 1, 0), r);
    EXPECT_EQ(r, path->getPosition()) << "at once";
    EXPECT_FALSE(path->isMoving());
    EXPECT_EQ(glm::vec3(3.5f, 1, 0), path->approach(glm::vec3(NaN, 1, 0)));
}

TEST_F(PathTest, PushBackMovesAwayFromTheSourceUpToAnObstruction) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.125f, 1, 0.125f));
    // The push runs from the source through the being, here along +x, so 0.125 + 3 = 3.125.
    EXPECT_EQ(glm::vec3(3.125f, 1, 0.125f), path->pushBack(glm::vec3(-1.875f, 1, 0.125f), 3.0f));
    EXPECT_EQ(5.0f, horizontalDistance(path->getPosition(), glm::vec3(-1.875f, 1, 0.125f)));
    block(glm::vec3(4.1f, 0, 0.1f));
    // Unhindered this would reach 6.125, but 4.1 lies in column 56, so the push ends at the centre
    // of column 55.
    EXPECT_EQ(glm::vec3(3.875f, 1, 0.125f), path->pushBack(glm::vec3(1.125f, 1, 0.125f), 3.0f))
        << "stopped before the blocked cell";
    EXPECT_EQ(glm::vec3(3.875f, 1, 0.125f), path->getPosition());
}

TEST_F(PathTest, PushesAndPullsWithoutADirectionGoARandomHorizontalWay) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.125f, 1, 0.125f));
    // Draws u1 (z) then u2 (x), as the knock-back does.
    eng::RandomGen expected(seed);
    // A second generator with the same seed foretells the draws. This holds only while the pull
    // below is the first to draw from the shared generator after the constructor. Dividing by 2^32
    // gives a fraction, and taking off 0.5 lets the direction point to either side.
    const float u1 = static_cast<float>(expected.nextInt() * (1.0 / 4294967296.0));
    const float u2 = static_cast<float>(expected.nextInt() * (1.0 / 4294967296.0));
    const glm::vec3 dir = glm::normalize(glm::vec3(u2 - 0.5f, 0, u1 - 0.5f));

    const glm::vec3 pulled = path->getPullInPosition(glm::vec3(0.125f, 5, 0.125f), 2.0f);
    EXPECT_NEAR(2.0f, horizontalDistance(pulled, glm::vec3(0.125f, 1, 0.125f)), 1e-5f);
    EXPECT_NEAR(dir.x * 2.0f + 0.125f, pulled.x, 1e-5f) << "seed " << seed;
    EXPECT_EQ(glm::vec3(0.125f, 1, 0.125f), path->getPosition()) << "a query only";

    // This draws again, so dir no longer applies and only the length is checked.
    const glm::vec3 pushed = path->pushBack(glm::vec3(0.125f, 0, 0.125f), 3.0f);
    EXPECT_NEAR(3.0f, horizontalDistance(pushed, glm::vec3(0.125f, 1, 0.125f)), 1e-5f);
    EXPECT_EQ(pushed, path->getPosition());
    EXPECT_FALSE(std::isnan(pushed.x) || std::isnan(pushed.z));
}

TEST_F(PathTest, KnockbackFromTheBeingsOwnPositionIsRandom) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.125f, 1, 0.125f));
    const glm::vec3 a = path->getKnockbackPosition(glm::vec3(0.125f, 1, 0.125f), 2.0f, 0.0f);
    const glm::vec3 b = path->getKnockbackPosition(glm::vec3(0.125f, 1, 0.125f), 2.0f, 0.0f);
    EXPECT_NE(a, b) << "seed " << seed;
    EXPECT_NEAR(2.0f, horizontalDistance(a, glm::vec3(0.125f, 1, 0.125f)), 1e-5f);
    EXPECT_EQ(glm::vec3(0.125f, 1, 0.125f), path->getPosition());

    // From a source behind, turned a quarter about y: +x turns to -z.
    const glm::vec3 turned = path->getKnockbackPosition(glm::vec3(-1.875f, 1, 0.125f), 2.0f, 1.5707964f);
    // The push of 2 now runs along -z: 0.125 - 2 = -1.875, with x unchanged.
    EXPECT_NEAR(0.125f, turned.x, 1e-5f);
    EXPECT_NEAR(-1.875f, turned.z, 1e-5f);

    // Standing on a blocked cell, the knock-back starts from the nearest free one.
    path->teleport(glm::vec3(5.1f, 1, 5.1f));
    // The distance is still measured from the being's own position, 5.1 - 1 = 4.1, not from the
    // centre of the free cell.
    block(glm::vec3(5.1f, 0, 5.1f));
    // (From the blocked cell itself the walk would stop at once, at its centre 5.125, 5.125.)
    EXPECT_EQ(glm::vec3(5.1f, 1, 4.1f), path->getKnockbackPosition(glm::vec3(5.1f, 1, 6.1f), 1.0f, 0.0f));
    EXPECT_EQ(glm::vec3(5.1f, 1, 5.1f), path->getKnockbackPosition(glm::vec3(NaN), 2.0f, 0.0f));
}

TEST_F(PathTest, PullInStopsShortOfTheTarget) {
    eng::Handle<Path> path = makePath(PathFinder::CHARACTER, glm::vec3(0.125f, 1, 0.125f));
    // The last argument is the gap left before the target: 5.125 - 1 = 4.125.
    EXPECT_EQ(glm::vec3(4.125f, 1, 0.125f), path->getPullInPosition(glm::vec3(5.125f, 1, 0.125f), 1.0f));
    // A character on a blocked cell starts from the first free cell towards the target.
    block(glm::vec3(0.1f, 0, 0.1f));
    EXPECT_EQ(glm::vec3(4.125f, 1, 0.125f), path->getPullInPosition(glm::vec3(5.125f, 1, 0.125f), 1.0f));
    block(glm::vec3(2.1f, 0, 0.1f));
    // Column 48 is in the way, so the pull ends in column 47. Characters are clipped here, unlike
    // in moveInDirection.
    EXPECT_EQ(glm::vec3(1.875f, 1, 0.125f), path->getPullInPosition(glm::vec3(5.125f, 1, 0.125f), 1.0f));
}

TEST_F(PathTest, FaceTowards) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0, 1, 0));
    EXPECT_TRUE(path->faceTowards(glm::vec3(0, 5, 4)));
    // From (0, 1, 0) the target is 4 up and 4 ahead, so y is 4 / sqrt(32) = sqrt(0.5).
    EXPECT_NEAR(std::sqrt(0.5f), path->getFacing().y, 1e-6f) << "tilted towards a higher point";
    EXPECT_FALSE(path->faceTowards(glm::vec3(0, 9, 0))) << "straight above: same x and z";
    path->startMove(glm::vec3(0), glm::vec3(5, 0, 0));
    EXPECT_FALSE(path->faceTowards(glm::vec3(-3, 0, 0))) << "moving";
    eng::Handle<Path> locked = makePath(PathFinder::MONSTER, glm::vec3(0), 5.0f, true);
    EXPECT_FALSE(locked->faceTowards(glm::vec3(3, 0, 0)));
}

TEST_F(PathTest, MoveStateReportsTheLabel) {
    eng::Handle<Path> path = makePath(PathFinder::CHARACTER, glm::vec3(0));
    path->setLabel("train.7");
    path->moveInDirection(glm::vec3(3, 0, 4), 10.0f);
    advance(ms(1000));
    // (3, 0, 4) has length 5, so one second covers 5 of the 10 units and brings x to 3. The
    // heading is atan2(x, z): 0 faces +z and it grows towards +x.
    const Path::MoveState state = path->getMoveState();
    EXPECT_EQ("train.7", state.label);
    EXPECT_EQ(5.0f, state.speed);
    EXPECT_NEAR(5.0f, state.remainingDistance, 1e-5f);
    EXPECT_NEAR(std::atan2(3.0f, 4.0f), state.heading, 1e-6f);
    EXPECT_NEAR(3.0f, state.position.x, 1e-5f);
}

TEST_F(PathTest, ClipToObstructions) {
    eng::Handle<Path> path = makePath(PathFinder::MONSTER, glm::vec3(0.125f, 1, 0.125f));
    path->startMove(glm::vec3(0.125f, 1, 0.125f), glm::vec3(4.125f, 1, 0.125f));
    EXPECT_FALSE(path->clipToObstructions());

    // The cell right after the being's becomes blocked: it stops at the centre of its own cell.
    advance(ms(110)); // 0.55 along: cell (42, 40)
    block(glm::vec3(0.9f, 0, 0.1f));
    // The being has reached x = 0.675 and is set back to 0.625, since column 43 ahead is blocked.
    EXPECT_TRUE(path->clipToObstructions());
    EXPECT_FALSE(path->isMoving());
    EXPECT_EQ(glm::vec3(0.625f, 1, 0.125f), path->getPosition());

    // Its own cell becomes blocked: at once to the centre of the nearest free cell.
    block(glm::vec3(0.6f, 0, 0.1f));
    EXPECT_TRUE(path->clipToObstructions());
    // From (42, 40) it goes to (41, 39). The next call answers false because the being now rests
    // on a free cell.
    EXPECT_EQ(glm::vec3(0.375f, 1, -0.125f), path->getPosition());
    EXPECT_FALSE(path->clipToObstructions());

    // A move that runs into a new obstruction is cut short and faces along what is left.
    path->startMove(path->getPosition(), glm::vec3(0.375f, 1, 3.875f));
    block(glm::vec3(0.4f, 0, 2.1f));
    // The clock has not moved since startMove, so the being is still at z = -0.125. The new block
    // is in row 48, which pulls the end back to row 47.
    EXPECT_TRUE(path->clipToObstructions());
    EXPECT_TRUE(path->isMoving());
    EXPECT_EQ(glm::vec3(0.375f, 1, 1.875f), path->getEnd());
    EXPECT_EQ(glm::vec3(0, 0, 1), path->getFacing());
}

TEST_F(PathTest, WithoutAPathFinderAMovingPathFails) {
    eng::Handle<Path> path(new Path("x", PathFinder::MONSTER, nullptr, glm::vec3(0), 0.0f, 1.0f, false, clock));
    EXPECT_EQ(glm::vec3(0), path->getPosition());
    // At rest the stored point is enough, but in motion y has to come from the grid, which the
    // null handle cannot give.
    path->startMove(glm::vec3(0), glm::vec3(1, 0, 0));
    EXPECT_THROW(path->getPosition(), eng::NullHandleException);
}
