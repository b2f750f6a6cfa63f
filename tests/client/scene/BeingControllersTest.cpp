// The controllers that move, turn and animate a being on the kit's scene: the plain and the
// run-and-gun orientation controllers (turn rates, snapping, locking, walking backwards), the
// movement controller (a path's timing and end, instant speeds, the ground rays made only when a
// path starts, the start point behind the node, the speed raised for a longer way) and the being
// animation controller over clips that the asset writer made (layers, the movement animation of a
// kind, leaps, death and readiness).
#include "cgo/AnimationSpecification.h"
#include "cgo/BeingCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/WithdrawType.h"
#include "resource/ResourceLocation.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/controllers/BeingAnimationController.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AnimationManager>
#include <eng/EngMath>

#include <gtest/gtest.h>

#include <cmath>

namespace beingcontrollerstest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

const float Pi = eng::PI;

// A being definition whose reference speeds a test sets.
class SpeedBeingCGO : public BeingCGO {
public:
    // Puts a fresh specification under the name, replacing an earlier one, with just the reference
    // speed set by the test. The tests call it before they build the being. A looping move plays
    // at the asked speed over this one: a reference of 4 and a move at 2 give 0.5.
    void setBaseSpeed(const std::string& name, float speed) {
        Handle<AnimationSpecification> specification(new AnimationSpecification);
        specification->baseMovementSpeed = speed;
        animations[name] = specification;
    }
};

// Hears the being's movement animations start and stop.
class HeardMovement : public BeingMovementAnimationListener {
public:
    void movementStopped() override { heard.push_back("stopped"); }
    void movementStarted() override { heard.push_back("started"); }
    // Both callbacks write to one list, so a test can compare the order of starts and stops as a
    // whole.
    std::vector<std::string> heard;
};

// --- orientation ---

TEST(BeingOrientation, TheRunGunTurnsAtLeastHalfATurnASecondUnlessItsMaximumSaysLess) {
    testsupport::SceneKit kit;
    const Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(0.0f));
    // The turn is 0.1 rad in each case, so a plain turn of 1 s runs at 0.1 rad/s and the 0.2 s
    // taken for a negative time gives 0.5. A maximum of 0 means no limit, and the run-gun floor of
    // Pi applies. With a limit of 1.0 the floor no longer counts and the rate is 0.1 again; a
    // limit of 0.05 cuts even that.
    const struct {
        const char* what;
        bool runGun;
        float maxTurnRate;
        float turnTime;
        float rate;
    } cases[] = {
        {"plain", false, 0.0f, 1.0f, 0.1f},
        {"plain, negative time is 0.2 s", false, 0.0f, -1.0f, 0.5f},
        {"run-gun", true, 0.0f, 1.0f, Pi},
        {"run-gun limited", true, 1.0f, 1.0f, 0.1f},
        {"run-gun limit binds", true, 0.05f, 1.0f, 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one wolf, so its rotation goes back to yaw 0 before the next controller
        // is made. Otherwise the remaining turn would be measured from where the last case ended.
        wolf->setOrientation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        Handle<OrientationController> controller;
        if (c.runGun) {
            Handle<RunGunController> runGun(new RunGunController(wolf.get(), -1));
            // The limit has to be set before orient, since the turn rate is read right after that
            // call, before any time has passed.
            runGun->maxTurnRate = c.maxTurnRate;
            controller = runGun;
        } else {
            controller = new OrientationController(wolf.get());
        }
        controller->orient(0.1f, 0.1f, c.turnTime);
        EXPECT_NEAR(c.rate, controller->getTurnRate(), 1e-5f);
        EXPECT_NEAR(0.1f, controller->getRemainingTurn(), 1e-6f);
        // The turn never overshoots, and ends at the target.
        controller->advance(0.101f / c.rate);
        // The step just taken is one percent longer than the turn needs. At a rate of 0.5 it lasts
        // 0.202 s, enough for 0.101 rad, yet the angle has to stop at 0.1.
        EXPECT_NEAR(0.1f, controller->getAngle(), 1e-5f);
        EXPECT_FLOAT_EQ(0.0f, controller->getRemainingTurn());
        // Reads the yaw back from the node itself by rotating +z, the direction of yaw 0. This
        // shows that the turn reached the spatial and not just the controller's own angle.
        EXPECT_NEAR(0.1f, OrientationController::yawOf(wolf->getSpatial()->getRotation() * glm::vec3(0, 0, 1)), 1e-5f);
    }
}

TEST(BeingOrientation, ATurnOfNoTimeSnapsAndALockedControllerStandsStill) {
    testsupport::SceneKit kit;
    const Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(0.0f));
    OrientationController controller(wolf.get());
    // An angle of 4.0 lies beyond pi, so it comes back as 4.0 - 2 pi, about -2.28. The time of 0
    // makes the turn complete within the call, without an advance.
    controller.orient(4.0f, 4.0f, 0.0f);
    EXPECT_NEAR(4.0f - 2.0f * Pi, controller.getAngle(), 1e-5f) << "wrapped into [-pi, pi]";
    EXPECT_FLOAT_EQ(0.0f, controller.getRemainingTurn());
    EXPECT_FLOAT_EQ(0.0f, OrientationController::wrapAngle(std::nanf("")));

    // Leaves a turn unfinished on purpose, so that the lock set next has something to drop. The
    // assertion makes sure that it really is still running.
    controller.orient(1.0f, 1.0f, 1.0f);
    ASSERT_NE(0.0f, controller.getRemainingTurn());
    controller.locked = true;
    const float before = controller.getAngle();
    // A time of 0 would snap to the new angle at once on an unlocked controller. An unchanged
    // angle therefore proves that the call was ignored, and not that the turn was merely slow.
    controller.orient(1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(before, controller.getAngle()) << "orient is ignored";
    // The two points coincide, so they give no direction to face, and the controller is locked as
    // well. The expected result is 0.
    EXPECT_FLOAT_EQ(0.0f, controller.faceTowards(glm::vec3(5, 0, 0), glm::vec3(5, 0, 0), 0.0f));
    controller.advance(0.5f);
    EXPECT_FLOAT_EQ(0.0f, controller.getRemainingTurn()) << "the turn in progress is dropped";
    EXPECT_FLOAT_EQ(before, controller.getAngle());
}

TEST(BeingOrientation, AHeroRunningNorthAndAimingSouthEastTurnsItsBackAndWalksBackwards) {
    testsupport::SceneKit kit;
    const Handle<CharacterCGO> definition(new CharacterCGO);
    // The limit is given in degrees, while the controller's angles are in radians; the expected
    // aim below converts it.
    definition->maxAimAngle = 20.0f;
    const Handle<CharacterNode> hero(new CharacterNode(kit.scene, new eng::Node("character.hero"), "Hero", "Hero",
                                                       definition));
    kit.scene->addCharacter(hero);
    const Handle<RunGunController> runGun(new RunGunController(hero.get(), -1));
    // The hero and its movement controller each hold a handle to the orientation controller. Both
    // are set to the same object, so that the backwards state set through orient is the one that a
    // new path sees.
    hero->orientationController = runGun;
    hero->getMovementController()->setOrientationController(runGun);
    // The path runs along +z, which is yaw 0. At speed 2 its ten units take 5 s, so the hero stays
    // on the move through the checks that follow.
    hero->getMovementController()->startPath(0.0f, 2.0f, {glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 10.0f)}, false, false, 1);
    ASSERT_TRUE(hero->isMoving());

    // The first angle is the way, the second the aim. 2.4 rad is about 137 degrees from the way,
    // nearer to the back than to the front, so the body faces Pi and the legs walk backwards. The
    // aim is then held to 20 degrees off the body: Pi - 0.349, about 2.79.
    runGun->orient(0.0f, 2.4f, 0.5f);
    // The absolute value is compared because Pi and -Pi are the same direction, and wrapping may
    // give either.
    EXPECT_NEAR(Pi, std::fabs(runGun->getTargetAngle()), 1e-5f) << "faces south";
    EXPECT_TRUE(runGun->isMovingBackwards());
    EXPECT_TRUE(hero->isWalkingBackwards());
    // 2.4 lies 0.74 off the body, beyond the hero's 20 degrees: the aim stops at the limit.
    EXPECT_NEAR(OrientationController::wrapAngle(Pi - 20.0f * eng::DEGREES_TO_RADIANS), runGun->getAimAngle(), 1e-5f);

    // An aim of 1.0 rad, about 57 degrees off the way, would by itself turn the hero forwards, as
    // the same call without the last argument shows next. With that argument the earlier decision
    // stands.
    runGun->orient(0.0f, 1.0f, 0.5f, true);
    EXPECT_TRUE(runGun->isMovingBackwards()) << "keepBackwards keeps the previous value";
    runGun->orient(0.0f, 1.0f, 0.5f);
    EXPECT_FALSE(runGun->isMovingBackwards());

    // A new path of a hero whose controller walks backwards moves as kind 6.
    runGun->orient(0.0f, 2.4f, 0.5f);
    // The path is asked for as kind 1. The kind read afterwards is 6 because the controller was
    // already walking backwards when the path started, so the orient call has to come first.
    hero->getMovementController()->startPath(0.0f, 2.0f, {glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 10.0f)}, false, false, 1);
    EXPECT_EQ(6, hero->getMovementController()->movementKind);
}

// --- movement ---

class MovementTest : public ::testing::Test {
protected:
    MovementTest() : wolf(kit.addMonster("monster.wolf", glm::vec3(0.0f))), movement(wolf->getMovementController()) {}
    glm::vec3 position() const { return wolf->getSpatial()->getTranslation(); }

    // The members are built in this order, whatever the initializer list says: the wolf comes from
    // the kit and the movement controller from the wolf. They go in reverse, so the handles are
    // released before the kit.
    testsupport::SceneKit kit;
    Handle<BeingNode> wolf;
    Handle<MovementController> movement;
};

TEST_F(MovementTest, APathOfFourAtSpeedTwoEndsAfterTwoSecondsAndUnregisters) {
    movement->moveTo(2.0f, glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f), 1, true, false);
    EXPECT_TRUE(movement->isRegistered());
    // Three steps of 0.5 s at speed 2 cover 3 of the 4 units. The fourth step then lands on the
    // end of the path.
    kit.step(0.5f, 3);
    EXPECT_NEAR(3.0f, position().x, 1e-5f);
    EXPECT_TRUE(wolf->isMoving());
    kit.step(0.5f);
    EXPECT_FLOAT_EQ(4.0f, position().x);
    EXPECT_TRUE(movement->isFinished());
    EXPECT_FALSE(movement->isRegistered());
    // The segment runs along +x, which is yaw Pi / 2 when yaw 0 is +z.
    EXPECT_NEAR(Pi / 2.0f, wolf->getOrientationController()->getTargetAngle(), 1e-5f) << "faced the segment";
}

TEST_F(MovementTest, InstantSpeedsBecomeAThousandAndStartNoMovementAnimation) {
    // A negative speed, one above a thousand and a thousand itself are all stored as 1000.
    for (const float speed : {-1.0f, 1001.0f, 1000.0f}) {
        SCOPED_TRACE(speed);
        // The case before left the wolf at x = 4, the very end of the next path. It is set back so
        // that there is a way to cover again.
        wolf->setPosition(glm::vec3(0.0f));
        movement->moveTo(speed, glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f), 1, true, false);
        EXPECT_FLOAT_EQ(1000.0f, movement->speed);
        // At speed 1000 this step would reach 100 units. The being has to stop at 4, the end of
        // its path.
        kit.step(0.1f);
        EXPECT_FLOAT_EQ(4.0f, position().x);
        EXPECT_TRUE(movement->isFinished());
    }
}

TEST_F(MovementTest, GroundRaysAreCastOnlyWhenAPathStarts) {
    // The ground is a single step: height 0 up to z = 2 and height 1 beyond it. The hit keeps the
    // ray's x and z, and returning true reports ground everywhere. It is installed before the move
    // because the rays are cast as the path starts.
    kit.picks->navGridPick = [](const eng::Ray& ray, glm::vec3& hit) {
        hit = glm::vec3(ray.origin.x, ray.origin.z > 2.0f ? 1.0f : 0.0f, ray.origin.z);
        return true;
    };
    // The path info holds the start, the heading, the speed and the distance. Heading 0 is +z, so
    // this path runs from z = 0 to z = 4 and crosses the step halfway.
    movement->moveInDirection(0.0f, PathInfo(glm::vec3(0.0f), 0.0f, 2.0f, 4.0f), 1, true, false);
    const size_t rays = kit.picks->navGridRays.size();
    EXPECT_GE(rays, 3u) << "start, end and a subdivision of the step";
    EXPECT_LE(rays, 5u);
    // Ten steps make 2.5 s, while four units at speed 2 take 2 s. The path is thus over when the
    // rays are counted again and the height is read.
    kit.step(0.25f, 10);
    EXPECT_EQ(rays, kit.picks->navGridRays.size()) << "none per frame";
    // The height is the upper ground at 1.0 plus a lift of 0.05.
    EXPECT_NEAR(1.05f, position().y, 1e-5f) << "ends on the ground, lifted";
}

TEST_F(MovementTest, AStartBehindTheNodeIsSkippedAndALongerWayFromTheNodeIsWalkedFaster) {
    // The path starts three units behind the node and is four long, so it ends at z = -3 + 4 = 1.
    // The node stands between the two, and its own place becomes the first point, so that it does
    // not walk back.
    movement->moveInDirection(0.0f, PathInfo(glm::vec3(0.0f, 0.0f, -3.0f), 0.0f, 2.0f, 4.0f), 1, true, false);
    ASSERT_EQ(2u, movement->path.size()) << "the node, then the end";
    EXPECT_FLOAT_EQ(1.0f, movement->path[1].z);

    wolf->setPosition(glm::vec3(0.0f));
    // The given points are 10 units long in all, but from the node at the origin the way is 11.
    // The speed rises from 2 to 2.2, which keeps the arrival at 5 s: 10 / 2 equals 11 / 2.2.
    movement->startPath(0.0f, 2.0f,
                        {glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, 11.0f)}, true,
                        false, 1);
    EXPECT_NEAR(2.0f * 11.0f / 10.0f, movement->speed, 1e-5f);
    EXPECT_EQ(glm::vec3(0.0f), movement->path[0]) << "the first point is where the node stands";
}

TEST_F(MovementTest, TwoPathPointsOfDifferentHeightsButCloseTogetherGetNoSubdivision) {
    int rays = 0;
    // The ground rises from 0 to 0.5 along the way, so the start and end heights differ. With one
    // unit between the points, their closeness is what is left to prevent a subdivision.
    kit.picks->navGridPick = [&rays](const eng::Ray& ray, glm::vec3& hit) {
        ++rays;
        hit = glm::vec3(ray.origin.x, ray.origin.z > 0.5f ? 0.5f : 0.0f, ray.origin.z);
        return true;
    };
    movement->moveInDirection(0.0f, PathInfo(glm::vec3(0.0f), 0.0f, 2.0f, 1.0f), 1, true, false);
    EXPECT_EQ(2, rays) << "start and end only";
    EXPECT_EQ(2u, movement->path.size());
}

// --- being animation ---

class BeingAnimationTest : public ::testing::Test {
protected:
    Handle<BeingNode> addAnimated(const std::vector<ClipSpec>& clips, const Handle<BeingCGO>& definition) {
        // The type is kept in the fixture, so it lives on after this method; a later call replaces
        // it. The model is an instance of this type, and the same instance goes to the animation
        // builder and to the node, so the clips move the model that is in the scene.
        type = testsupport::animatedType("wolf", clips);
        Handle<eng::Spatial> model = type->createNodeInstance(true);
        model->setName("monster.wolf");
        const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
            kit.scene->getAnimationEventManager(), model, type, AnimationControllerBuilder::SpecificationMap()));
        Handle<BeingNode> being(new BeingNode(kit.scene, model, "Wolf", "wolf", definition, animations));
        kit.scene->addMonster(being);
        // The fixture's one listener is added to each being made here. A test with several beings
        // gets all their events in one list and has to clear it between them.
        being->getBeingAnimationController()->addMovementListener(heard);
        return being;
    }
    BeingAnimationController& animation(const Handle<BeingNode>& being) { return *being->getBeingAnimationController(); }
    // The name must be one of the clips given to addAnimated, because the state found is
    // dereferenced. The reference stays tied to the being's animation manager.
    eng::AnimationState& state(const Handle<BeingNode>& being, const std::string& name) {
        return *animation(being).getAnimationManager()->getState(name);
    }

    // Being the first member, the reader scope opens before the kit and the type are made and
    // closes after they are gone.
    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    Handle<AnimatedRenderingType> type;
    Handle<SpeedBeingCGO> definition = new SpeedBeingCGO;
    Handle<HeardMovement> heard = new HeardMovement;
};

TEST_F(BeingAnimationTest, EveryStateGoesToTheLayerOfItsName) {
    const Handle<BeingNode> wolf =
        addAnimated({ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"idle.can.01", 1.0f, "Loop", {}},
                     ClipSpec{"death.getup", 1.0f, "Once", {}}, ClipSpec{"ability.primary", 1.0f, "Once", {}},
                     ClipSpec{"move", 1.0f, "Loop", {}}, ClipSpec{"knockback.loop", 1.0f, "Loop", {}},
                     ClipSpec{"hit", 1.0f, "Once", {}}, ClipSpec{"revive.success", 1.0f, "Once", {}}},
                    definition);
    // A shared first word does not decide the layer: `idle' goes to 0, but `idle.can.01' goes to 3
    // like the move.
    const struct {
        const char* name;
        int32_t layer;
    } cases[] = {{"idle", 0},        {"idle.can.01", 3},     {"death.getup", 6}, {"ability.primary", 5},
                 {"move", 3},        {"knockback.loop", 7}, {"hit", 8},         {"revive.success", 1}};
    for (const auto& c : cases) EXPECT_EQ(c.layer, state(wolf, c.name).layer) << c.name;
    // A name that fits none of the known ones falls to layer 5, the one that abilities use.
    EXPECT_EQ(5, BeingAnimationController::layerOf("roar"));
}

TEST_F(BeingAnimationTest, WithoutASlowMoveKindZeroPlaysTheMoveAndAKindOfNoNamePlaysNothing) {
    // The slow move is left out in one round and has a length of zero in the other. Both have to
    // fall back to the plain move.
    for (const bool zeroLengthSlow : {false, true}) {
        SCOPED_TRACE(zeroLengthSlow);
        std::vector<ClipSpec> clips{ClipSpec{"move", 1.0f, "Loop", {}}};
        if (zeroLengthSlow) clips.push_back(ClipSpec{"move.slow", 0.0f, "Loop", {}});
        const Handle<BeingNode> wolf = addAnimated(clips, definition);
        animation(wolf).move(0, 2.0f);
        kit.step(0.05f);
        EXPECT_TRUE(animation(wolf).getAnimationManager()->isPlaying("move"));
        // Forgets the start that kind 0 reported, so that the empty list below speaks for kind 9
        // alone.
        heard->heard.clear();
        animation(wolf).move(9, 2.0f);
        EXPECT_TRUE(heard->heard.empty()) << "kind 9 names no animation";
        // The next round adds another being named monster.wolf, so this one first leaves the scene
        // and is destroyed.
        kit.scene->removeMonster(wolf);
        wolf->destroy();
    }
}

TEST_F(BeingAnimationTest, ALoopingMoveIsNotRestartedButTakesTheNewSpeedAndTellsTheListenersAgain) {
    definition->setBaseSpeed("move", 4.0f);
    const Handle<BeingNode> wolf = addAnimated({ClipSpec{"move", 1.0f, "Loop", {}}}, definition);
    animation(wolf).move(1, 2.0f);
    EXPECT_FLOAT_EQ(0.5f, state(wolf, "move").speed);
    kit.step(0.1f);
    // The clip has advanced by now, so a restart on the next move would show as a smaller time.
    // Kind 3 has no clip of its own here and ends up on the same `move', at 8 / 4 = 2.
    const float time = state(wolf, "move").time;
    animation(wolf).move(3, 8.0f);
    EXPECT_FLOAT_EQ(2.0f, state(wolf, "move").speed);
    EXPECT_FLOAT_EQ(time, state(wolf, "move").time) << "not restarted";
    EXPECT_EQ((std::vector<std::string>{"started", "started"}), heard->heard);
    animation(wolf).stopMove();
    EXPECT_EQ("stopped", heard->heard.back());

    // What the engine delivers after the node went never reaches it.
    const Handle<ProxyAnimationEventListener> listener = animation(wolf).getMovementListener();
    // The proxy's handle was taken beforehand and outlives the being. Destroying the being empties
    // the proxy's list, so the keyframe sent last finds nobody to tell, even with a null state.
    wolf->destroy();
    EXPECT_TRUE(listener->listeners.empty());
    listener->keyframeReached(Handle<eng::AnimationState>(), "step");
}

TEST_F(BeingAnimationTest, ALeapPlaysFromItsStartAtItsOwnSpeedWithStartAndEndEvents) {
    definition->setBaseSpeed("leap.forward", 4.0f);
    const Handle<BeingNode> wolf = addAnimated({ClipSpec{"leap.forward", 1.5f, "Once", {}}}, definition);
    // With a reference speed of 4, a move at 12 would play three times as fast if a leap were
    // scaled like a looping move. Here the playback speed stays 1.
    animation(wolf).move(2, 12.0f);
    eng::AnimationState& leap = state(wolf, "leap.forward");
    EXPECT_FLOAT_EQ(1.0f, leap.speed);
    EXPECT_FLOAT_EQ(0.0f, leap.time);
    // A starting value of -1 shows that the lookup really wrote the time, since the start event is
    // expected at 0.
    float at = -1.0f;
    EXPECT_TRUE(leap.findEventTime("start", at));
    EXPECT_FLOAT_EQ(0.0f, at);
    EXPECT_TRUE(leap.findEventTime("end", at));
    EXPECT_FLOAT_EQ(leap.length, at);
}

TEST_F(BeingAnimationTest, DeathFadesAbilitiesAndHitsButKeepsKnockbackAndIdle) {
    // The canceled animations are reported at debug level, so the level is lowered before death is
    // called.
    testsupport::ScopedLogLevel debug("com.corvane.client.scene.node.controllers.BeingAnimationController",
                                      eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    const Handle<BeingNode> wolf =
        addAnimated({ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"knockback.loop", 1.0f, "Loop", {}},
                     ClipSpec{"hit", 5.0f, "Once", {}}, ClipSpec{"ability.bite", 5.0f, "Once", {}},
                     ClipSpec{"death", 1.0f, "Once", {}}},
                    definition);
    eng::AnimationManager& manager = *animation(wolf).getAnimationManager();
    for (const char* name : {"idle", "knockback.loop", "hit", "ability.bite"})
        ASSERT_TRUE(manager.play(name, Handle<eng::AnimationEventListener>(), 0)) << name;
    const Handle<testsupport::RecordingFXController> death(
        new testsupport::RecordingFXController(kit.scene, "death", WithdrawType::external(), kit.events));
    animation(wolf).death(death);
    // The death call itself deploys the controller. The log has no name before the callback
    // because this recorder was made without the prefix flag.
    EXPECT_EQ("deploy", kit.events->joined());
    EXPECT_TRUE(capture.contains("death: canceling animation `hit'"));
    EXPECT_TRUE(capture.contains("death: canceling animation `ability.bite'"));
    EXPECT_FALSE(capture.contains("death: canceling animation `idle'"));
    EXPECT_FALSE(capture.contains("death: canceling animation `knockback.loop'"));
    // The hit and the bite last 5 s, so after half a second they could not have ended by
    // themselves. The step also lets their fades run out.
    kit.step(0.5f);
    EXPECT_TRUE(manager.isPlaying("idle"));
    EXPECT_TRUE(manager.isPlaying("knockback.loop"));
    EXPECT_FALSE(manager.isPlaying("hit"));
    EXPECT_FALSE(manager.isPlaying("ability.bite"));
}

// The asset writer's model with its joint "tip" named the upper body.
Handle<AnimatedRenderingType> withUpperBody(const std::vector<ClipSpec>& clips) {
    // The plain type serves as a source for the model, the skeleton and the clips of a second
    // type. The states are cloned, so the two types do not share them.
    const Handle<AnimatedRenderingType> base = testsupport::animatedType("hero", clips);
    AnimatedRenderingTypeArgs args;
    args.name = "hero";
    args.model = eng::dynamicHandleCast<eng::Node>(base->createNodeInstance(false));
    args.location = &ResourceLocation::Animation;
    args.skeleton = base->getSkeleton();
    for (const auto& entry : base->getAnimations()) args.animationStates.push_back(entry.second->clone());
    args.attachmentPoints.push_back(AttachmentPoint("upperBody", 1));
    return new AnimatedRenderingType(args);
}

TEST_F(BeingAnimationTest, WhileAHeroMovesItsPrimaryIdleActsOnTheUpperBodyOnly) {
    const Handle<AnimatedRenderingType> hero =
        withUpperBody({ClipSpec{"move", 1.0f, "Loop", {}}, ClipSpec{"ability.primary.idle", 1.0f, "Loop", {}}});
    // The attachment point named upperBody was put on joint 1, and that makes it the designated
    // joint.
    EXPECT_EQ(1, hero->getDesignatedJoint());
    const Handle<eng::Spatial> model = hero->createNodeInstance(true);
    model->setName("character.hero");
    const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
        kit.scene->getAnimationEventManager(), model, hero, AnimationControllerBuilder::SpecificationMap()));
    const Handle<CharacterNode> character(
        new CharacterNode(kit.scene, model, "Hero", "Hero", Handle<CharacterCGO>(new CharacterCGO), animations));
    kit.scene->addCharacter(character);
    BeingAnimationController& controller = *character->getBeingAnimationController();
    // There is one weight for each joint by index: 0 for the root, 1 for the designated joint.
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), controller.getPartialJointWeights()) << "the joint and below";
    ASSERT_EQ(1u, controller.getPrimaryIdleStates().size());
    eng::AnimationState& idle = *controller.getPrimaryIdleStates()[0];
    // The idle is already playing when the move starts, so the move has to change a running state.
    // It does so through the target weights. Stopping clears both lists, and an empty list means
    // the whole body.
    ASSERT_TRUE(controller.getAnimationManager()->play("ability.primary.idle", Handle<eng::AnimationEventListener>(), 0));
    controller.move(1, 2.0f);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), idle.targetJointWeights);
    controller.stopMove();
    EXPECT_TRUE(idle.jointWeights.empty()) << "full-body weights again";
    EXPECT_TRUE(idle.targetJointWeights.empty());

    // A being that is no hero gets no partial weights.
    EXPECT_TRUE(addAnimated({ClipSpec{"move", 1.0f, "Loop", {}}}, definition)
                    ->getBeingAnimationController()
                    ->getPartialJointWeights()
                    .empty());
}

TEST_F(BeingAnimationTest, ReadyCrossFadesOnceAndFadesOutAgain) {
    const Handle<BeingNode> wolf = addAnimated({ClipSpec{"ready.01", 1.0f, "Loop", {}}}, definition);
    eng::AnimationManager& manager = *animation(wolf).getAnimationManager();
    animation(wolf).setReady(true);
    kit.step(0.5f);
    EXPECT_TRUE(manager.isPlaying("ready.01"));
    const float time = state(wolf, "ready.01").time;
    animation(wolf).setReady(true);
    // A second cross-fade would have started the clip over and changed its time.
    EXPECT_FLOAT_EQ(time, state(wolf, "ready.01").time) << "not cross-faded again";
    animation(wolf).setReady(false);
    // The flag falls at once, while the clip is checked only after a further half second, when its
    // fade is over.
    EXPECT_FALSE(animation(wolf).isReady());
    kit.step(0.5f);
    EXPECT_FALSE(manager.isPlaying("ready.01"));
}

} // namespace beingcontrollerstest
