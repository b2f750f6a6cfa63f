// The trajectory controller and its targets in the fake scene: the arc's height, straight and
// homing targets, the stop on a hit, a flight without distance or speed, and targets added
// before the start or after the end.
#include "cgo/MonsterCGO.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/controllers/TrajectoryController.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace TrajectoryControllerTest {

using namespace GameClient;
using eng::Handle;

// Flies a bolt through the fake scene and checks where it ends up and when its targets deploy
// their effects. Each test builds a flight from start, end, gravity and speed, adds targets, calls
// start() and then advances time by hand with kit.step. The position is read from the bolt's
// spatial, while deployments are read from the event log in the kit, which the recording effects
// write to. Targets added before start() take part in the flight; a default target added once the
// flight has finished deploys immediately.
class TrajectoryControllerTest : public ::testing::Test {
protected:
    // A projectile node in the scene, so that its controllers run with the frame.
    Handle<SceneSpatial> projectile() {
        // Attached to the scene root first, and only then told that it is in the scene.
        const Handle<SceneSpatial> node = kit.makeNode("bolt");
        kit.scene->getSceneNodeRoot()->attachChild(node->getSpatial());
        node->attachedToScene();
        return node;
    }
    // A being of size 0 at the point, in the scene.
    Handle<MonsterNode> standing(const glm::vec3& at) {
        // With size 0 the being brings no extent of its own, so the distances in the tests depend
        // on its position and on the 0.5 given to the target.
        Handle<MonsterCGO> definition(new MonsterCGO);
        definition->size = 0.0f;
        const Handle<MonsterNode> node(new MonsterNode(kit.scene, new eng::Node("monster.t"), "T", "T", definition));
        node->setPosition(at);
        // No frame has run since setPosition, so the geometric state is updated by hand instead of
        // waiting for a kit.step.
        node->getSpatial()->updateGeometricState(0.0f, true);
        return node;
    }
    // The effect logs to the shared kit.events under its name, so a deployment of "hit" reads as
    // "hit:deploy" in joined().
    Handle<testsupport::RecordingFXController> fx(const std::string& name) {
        return new testsupport::RecordingFXController(kit.scene, name, WithdrawType::self(), kit.events, true);
    }

    // The framework builds a new fixture for each test, so scene and log start fresh there. Loops
    // inside one test share them, which is why those that compare the log clear it on every pass.
    testsupport::SceneKit kit;
};

// Half of the 1 s flight is 0.5 s, and 0.5 squared is 0.25: gravity 2 lifts the bolt from y = 1 to
// 1.5, gravity 5 to 2.25, and gravity 0 leaves it on the straight line.
TEST_F(TrajectoryControllerTest, WithGravityTheArcIsRaisedByGTimesHalfTheFlightSquaredAtHalfTime) {
    for (const float gravity : {0.0f, 2.0f, 5.0f}) {
        const Handle<SceneSpatial> bolt = projectile();
        // 10 units at 10 per second: a flight of 1 s.
        const Handle<TrajectoryController> flight(new TrajectoryController(
            glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(10.0f, 1.0f, 0.0f), bolt, gravity, 10.0f, false, false, 0.0f));
        flight->start();
        // Steps of 0.125 s are exact in binary, so four make exactly half the flight and eight the
        // whole of it, with no rounding left over.
        kit.step(0.125f, 4);
        EXPECT_NEAR(5.0f, bolt->getSpatial()->getTranslation().x, 1e-4f) << gravity;
        EXPECT_NEAR(1.0f + gravity * 0.25f, bolt->getSpatial()->getTranslation().y, 1e-4f) << gravity;
        kit.step(0.125f, 4);
        EXPECT_TRUE(flight->isFinished());
        EXPECT_EQ(glm::vec3(10.0f, 1.0f, 0.0f), bolt->getSpatial()->getTranslation()) << "ends exactly at the end";
    }
}

TEST_F(TrajectoryControllerTest, AStraightShotReachesATargetOnceItHasFlownPastItWhateverTheSidewaysDistance) {
    const Handle<SceneSpatial> bolt = projectile();
    // The being stands 7 units off the path, far beyond the 0.5 given to the target; only its 4
    // units along the path count for a straight shot.
    const Handle<MonsterNode> far = standing(glm::vec3(4.0f, 0.0f, 7.0f));
    const Handle<TrajectoryController> flight(new TrajectoryController(
        glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), bolt, 0.0f, 10.0f, false, false, 0.0f));
    const Handle<TrajectoryTarget> target(
        new TrajectoryTarget(0.5f, Handle<SceneSpatial>(far.get()), fx("hit"), false, 7));
    flight->addTarget(target);
    flight->start();
    kit.step(0.1f, 4);
    EXPECT_FALSE(target->isReached()) << "4 units flown, not more";
    // The fifth step brings the bolt to 5 units, past the target's 4. Being level with it after
    // four steps was not enough.
    kit.step(0.1f);
    EXPECT_TRUE(target->isReached());
    EXPECT_EQ("hit:deploy", kit.events->joined());
    EXPECT_TRUE(flight->isTargetReached());
    EXPECT_EQ(7, target->getTag());
}

TEST_F(TrajectoryControllerTest, AHomingTargetCloseToThePathIsReachedAfterTheClosestApproachAFarOneResolvedAtTheEnd) {
    // The offsets lie on either side of the 0.5 given to the target: 0.3 is close enough to be
    // reached in flight, 0.6 is not.
    struct Case {
        float offset;
        bool reachedInFlight;
    } cases[] = {{0.3f, true}, {0.6f, false}};
    for (const Case& c : cases) {
        kit.events->clear();
        const Handle<SceneSpatial> bolt = projectile();
        const Handle<MonsterNode> aside = standing(glm::vec3(5.0f, 0.0f, c.offset));
        const Handle<TrajectoryController> flight(new TrajectoryController(
            glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), bolt, 0.0f, 10.0f, false, false, 0.0f));
        const Handle<TrajectoryTarget> target(
            new TrajectoryTarget(0.5f, Handle<SceneSpatial>(aside.get()), fx("hit"), true, 0));
        flight->addTarget(target);
        flight->start();
        // Eight steps carry the bolt 8 units, well past the closest approach at x = 5 but short of
        // the end at 10. A target reached by now has left the flight's list; the far one is still
        // in it.
        kit.step(0.1f, 8);
        EXPECT_EQ(c.reachedInFlight, target->isReached()) << c.offset;
        EXPECT_EQ(c.reachedInFlight, flight->getTargets().empty()) << c.offset;
        // Eleven steps make 1.1 s, more than the 1 s flight, so rounding in the sum of 0.1 s steps
        // cannot leave it unfinished. The end marks the remaining target as reached and deploys
        // its effect, while the one reached earlier is not deployed again.
        kit.step(0.1f, 3);
        EXPECT_TRUE(flight->isFinished()) << c.offset;
        EXPECT_TRUE(target->isReached()) << c.offset;
        EXPECT_EQ("hit:deploy", kit.events->joined()) << c.offset << ": deployed once, reached or resolved";
    }
}

TEST_F(TrajectoryControllerTest, StopOnHitLeavesTheNodeWhereTheHitWasOtherwiseItEndsAtTheEnd) {
    for (const bool stopOnHit : {true, false}) {
        const Handle<SceneSpatial> bolt = projectile();
        const Handle<MonsterNode> near = standing(glm::vec3(3.0f, 0.0f, 0.0f));
        const Handle<TrajectoryController> flight(new TrajectoryController(
            glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), bolt, 0.0f, 10.0f, stopOnHit, false, 0.0f));
        flight->addTarget(new TrajectoryTarget(0.5f, Handle<SceneSpatial>(near.get()), fx("hit"), false, 0));
        flight->start();
        // 1.2 s is longer than the whole flight, so both cases are finished; what differs is the
        // resting place. The target at x = 3 is passed within a step or so, hence a stop before 5,
        // against 10 for the full flight.
        kit.step(0.1f, 12);
        EXPECT_TRUE(flight->isFinished());
        EXPECT_EQ(stopOnHit, flight->isStoppedByHit());
        const float x = bolt->getSpatial()->getTranslation().x;
        if (stopOnHit)
            EXPECT_LT(x, 5.0f);
        else
            EXPECT_FLOAT_EQ(10.0f, x);
    }
}

TEST_F(TrajectoryControllerTest, DefaultTargetsDeployAtTheStartOrAtOnceAfterTheEnd) {
    const Handle<SceneSpatial> bolt = projectile();
    const Handle<TrajectoryController> flight(new TrajectoryController(
        glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), bolt, 0.0f, 10.0f, false, false, 0.0f));
    flight->addTarget(new DefaultTarget(Handle<SceneSpatial>(), fx("early")));
    EXPECT_EQ("", kit.events->joined()) << "waits for the flight";
    flight->start();
    EXPECT_EQ("early:deploy", kit.events->joined());
    // The flight takes 0.2 s (2 units at 10 per second), so three steps see it finished, which the
    // late target below depends on.
    kit.step(0.1f, 3);
    ASSERT_TRUE(flight->isFinished());
    const Handle<DefaultTarget> late(new DefaultTarget(Handle<SceneSpatial>(), fx("late")));
    flight->addTarget(late);
    EXPECT_EQ("early:deploy late:deploy", kit.events->joined());

    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.controllers.Target", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The target has already been called, so an effect added now is only reported with a warning.
    // The "(null)" in the message comes from the empty spatial handle the target was made with.
    late->addFX(fx("after"));
    EXPECT_EQ(1u, capture.count("FXController added to target for (null) after target called"));
    EXPECT_EQ("early:deploy late:deploy", kit.events->joined()) << "kept, never deployed";
}

TEST_F(TrajectoryControllerTest, AFlightWithoutDistanceOrSpeedEndsAtOnceAndAnUnregisteredStopDoesNothing) {
    // No distance, no speed and a negative speed: none of them gives a usable flight time.
    struct Case {
        glm::vec3 end;
        float speed;
    } cases[] = {{glm::vec3(0.0f), 10.0f}, {glm::vec3(4.0f, 0.0f, 0.0f), 0.0f}, {glm::vec3(4.0f, 0.0f, 0.0f), -3.0f}};
    for (const Case& c : cases) {
        kit.events->clear();
        const Handle<SceneSpatial> bolt = projectile();
        const Handle<MonsterNode> by = standing(glm::vec3(2.0f, 0.0f, 0.2f));
        const Handle<TrajectoryController> flight(
            new TrajectoryController(glm::vec3(0.0f), c.end, bolt, 1.0f, c.speed, false, false, 0.0f));
        flight->addTarget(new TrajectoryTarget(0.5f, Handle<SceneSpatial>(by.get()), fx("hit"), true, 0));
        // No kit.step follows: start() itself must place the bolt at the end, resolve the target
        // and leave the controller unregistered.
        flight->start();
        EXPECT_TRUE(flight->isFinished()) << c.speed;
        EXPECT_FALSE(flight->isRegistered());
        EXPECT_EQ(c.end, bolt->getSpatial()->getTranslation());
        EXPECT_EQ("hit:deploy", kit.events->joined()) << "resolved";
    }

    const Handle<SceneSpatial> bolt = projectile();
    // A position that is neither the start nor the end of the flight, so that a move to either by
    // stop() would show.
    bolt->setPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    const Handle<TrajectoryController> idle(new TrajectoryController(
        glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f), bolt, 0.0f, 1.0f, false, false, 0.0f));
    kit.events->clear();
    idle->addTarget(new DefaultTarget(Handle<SceneSpatial>(), fx("never")));
    // Stopping before start() neither finishes the flight nor deploys its waiting target, unlike
    // the end of a flight that was started.
    idle->stop();
    EXPECT_FALSE(idle->isFinished());
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), bolt->getSpatial()->getTranslation());
    EXPECT_EQ("", kit.events->joined());
}

} // namespace TrajectoryControllerTest
