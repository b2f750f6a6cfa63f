// One use of an ability: results that arrive before, at and after their emission's keyframe, the
// miss at withdrawal, abilities without emissions, twin emission keyframes, the lock-on's turning
// (handed to the orientation, never while a character moves) and its break when the target dashes,
// and the end of an ongoing ability. The keyframes are hit as the perform animation's events hit
// them.
#include "cgo/ability/AbilityController.h"

#include "AbilityFixtures.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/HitResultI.h"
#include "contract/LevelObserverImpl.h"
#include "contract/StateChange.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/GridNode.h"
#include "scene/node/controllers/OrientationController.h"

#include <GameContract/Packing.h>

#include "support/AnimationAssets.h"
#include "support/CaptureAppender.h"

#include <eng/AnimationEvent>
#include <eng/AnimationState>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace abilitycontrollertest {

using namespace GameClient;
using abilitytest::DamageScene;

// An FX that records each time it shows (a deploy, or a deploy while showing); it ends by itself.
class ProbeFX : public FXController {
public:
    ProbeFX(const LevelScenePtr& scene, const std::string& label) : FXController(scene, label, WithdrawType::self()) {}
    void deployCallback() override { ++shown; }
    void resetCallback() override { ++shown; }
    int shown = 0;
};

// "test/fx/abilityProbe": builds a ProbeFX named after its "label" and keeps what it built.
class ProbeFXCGO : public FXCGO {
public:
    // The base class reads the common FX parameters from the same capsule first; the label is
    // added on top.
    void read(LuaInputCapsule& capsule) override {
        FXCGO::read(capsule);
        capsule.readString("label", label);
    }
    // One list for the whole program, reached through a function so that it exists on first use.
    // Its handles keep finished FX alive, which lets a test count them after their controller is
    // gone, and the fixture has to empty it between tests.
    static std::vector<eng::Handle<ProbeFX> >& built() {
        static std::vector<eng::Handle<ProbeFX> > all;
        return all;
    }
    // Sums over each FX built under the label, because one test may create several controllers
    // from equal definitions. FX made by resultFX() are not in the list and do not count here.
    static int shown(const std::string& label) {
        int count = 0;
        for (const eng::Handle<ProbeFX>& fx : built())
            if (fx->getName() == label) count += fx->shown;
        return count;
    }
    std::string label;

protected:
    eng::Handle<FXController> buildImpl(const LevelScenePtr& levelScene, const SceneSpatialPtr&, const AttachmentType&,
                                        const eng::Handle<FXContext>&) override {
        eng::Handle<ProbeFX> fx(new ProbeFX(levelScene, label));
        built().push_back(fx);
        return fx;
    }
};
// Named apart from the FX definition tests' probe: both live in one test program.
CGOFactory<ProbeFXCGO> probeFactory("test/fx/abilityProbe");

// Returns the text of one Lua entry for `fxs`: probe("hit", "hitTarget") gives an FX labelled
// "hit" that belongs to the keyframe "hitTarget". The label is what shown() later looks up.
std::string probe(const char* label, const char* keyframe) {
    return std::string("{ cgo = { script = \"test/fx/abilityProbe\", parameters = { label = \"") + label + "\" } }, name = \"" +
           keyframe + "\" }";
}

// Builds the definition from Lua text. `more` is pasted in directly behind the `fxs` table, so it
// must begin with a comma, as in ", ongoing = true". `emissions` replaces the whole keyframe
// table.
AttackAbilityCGOPtr slash(const std::string& more = "", const std::string& script = "cgo/ability/meleeAttack",
                          const std::string& emissions = "{ [1] = { name = \"hit01\" } }") {
    return abilitytest::definition<AttackAbilityCGO>(
        "ability.knight.slash", "{ script = \"" + script +
                                    "\", parameters = { performAnimation = { name = \"ability.primary\" }, "
                                    "emissionKeyframes = " + emissions + ", fxs = { [1] = " + probe("hit", "hitTarget") +
                                    ", [2] = " + probe("miss", "missTarget") + " }" + more + " } }");
}

// The knight's perform clip: start, hit01, end.
AnimationVariantPtr knightVariant() {
    // The state has no clip: the controllers under test need only its events, and the tests hit
    // those by hand instead of playing the animation.
    eng::Handle<eng::AnimationState> state(
        new eng::AnimationState("ability.primary", 0, eng::Handle<eng::AnimationClip>()));
    state->addEvent(0.1f, "start");
    state->addEvent(0.4f, "hit01");
    state->addEvent(0.8f, "end");
    return new AnimationVariant(state);
}

class AbilityControllerTest : public ::testing::Test {
protected:
    // Cleared before the test so that counts start at zero, and again afterwards so that the
    // static list lets go of its FX before the fixture's scene is destroyed.
    void SetUp() override { ProbeFXCGO::built().clear(); }
    void TearDown() override { ProbeFXCGO::built().clear(); }

    // Creates a controller for the knight with the wolf as its only target entity. The caller
    // still has to call start(), which leaves room to inspect the emissions first.
    AbilityControllerPtr use(const AttackAbilityCGOPtr& ability) {
        AbilityTargetPtr target(new AbilityTarget);
        target->entities.push_back(s.wolf);
        target->pointOnly = false;
        return ability->createController(s.main, glm::vec3(0.0f, 0.0f, 2.0f), knightVariant(), target);
    }
    // The strike number ties a result to an emission: strike 0 belongs to "hit01" in these
    // definitions. It travels as a byte, so it has to fit one.
    HitResultIPtr result(int strike) {
        GameContract::HitResult raw;
        raw.id = "monster.wolf.1";
        raw.damage = 5;
        raw.strikeNum = static_cast<Ice::Byte>(strike);
        return new HitResultI(raw);
    }
    // Built directly rather than through the CGO, so a test can follow this one result's FX apart
    // from the "hit" and "miss" probes.
    eng::Handle<ProbeFX> resultFX() { return new ProbeFX(s.scene, "result"); }
    // Hits the perform animation's keyframes in clip order up to `name`, as its events would:
    // a keyframe skipped here would be hit again when the animation is withdrawn.
    static void reach(const AbilityControllerPtr& controller, const std::string& name) {
        // With start, hit01 and end pending, reach("hit01") hits "start", stops as "hit01" comes
        // to the front, and then hits that. "end" stays pending, so the perform phase goes on.
        const eng::Handle<AnimationFXController>& perform = controller->getPerformController();
        // Each hit pops one: a hit that popped nothing does not hold the test for good.
        for (size_t left = perform->getPendingKeyframes().size();
             left > 0 && !perform->getPendingKeyframes().empty() && perform->getPendingKeyframes().front() != name;
             --left)
            // A copy: the hit pops the front it names.
            perform->keyframeHit(std::string(perform->getPendingKeyframes().front()));
        perform->keyframeHit(name);
    }

    DamageScene s;
};

TEST_F(AbilityControllerTest, AResultShowsAtItsKeyframeOrAtOnceWhenThatHasPassed) {
    const AbilityControllerPtr controller = use(slash());
    ASSERT_EQ(1u, controller->getEmissions().count("hit01"));
    controller->start();
    // Arrives before the keyframe, so the emission has to keep the FX until "hit01" is hit.
    const eng::Handle<ProbeFX> early = resultFX();
    controller->addActionResult(result(0), early);
    EXPECT_EQ(0, early->shown) << "waits for hit01";
    EXPECT_EQ(0, ProbeFXCGO::shown("hit"));

    reach(controller, "hit01");
    EXPECT_EQ(1, early->shown);
    EXPECT_EQ(1, ProbeFXCGO::shown("hit"));

    const eng::Handle<ProbeFX> late = resultFX();
    controller->addActionResult(result(0), late);
    EXPECT_EQ(1, late->shown) << "after its keyframe: at once";
    EXPECT_EQ(2, ProbeFXCGO::shown("hit")) << "the hit-target FX play again";
    // "end" has not been hit, so the use is still running and can take more results.
    EXPECT_FALSE(controller->isDone());

    controller->getPerformController()->withdraw(false);
    EXPECT_TRUE(controller->isDone());
    // The emission had a result, so its withdrawal must not play the miss as well.
    EXPECT_EQ(0, ProbeFXCGO::shown("miss"));
    const eng::Handle<ProbeFX> afterwards = resultFX();
    // Nothing is left to wait for: a result held back now would never be shown.
    controller->addActionResult(result(0), afterwards);
    EXPECT_EQ(1, afterwards->shown) << "a use that is done shows its results at once";
}

TEST_F(AbilityControllerTest, AnEmissionWithoutResultPlaysItsMissAtWithdrawal) {
    const AbilityControllerPtr controller = use(slash());
    controller->start();
    reach(controller, "hit01");
    // At the keyframe itself a result may still be on its way, so the miss has to wait until the
    // perform phase is withdrawn.
    EXPECT_EQ(0, ProbeFXCGO::shown("miss"));
    controller->getPerformController()->withdraw(false);
    EXPECT_EQ(1, ProbeFXCGO::shown("miss"));
    EXPECT_EQ(0, ProbeFXCGO::shown("hit"));

    // Stopped before its keyframe, the emission still comes: the result shows then.
    const AbilityControllerPtr cut = use(slash());
    cut->start();
    const eng::Handle<ProbeFX> pending = resultFX();
    cut->addActionResult(result(0), pending);
    // "hit01" has not been reached here. If withdrawal merely discarded the pending keyframes, the
    // result already received would be lost without a trace.
    cut->getPerformController()->withdraw(true);
    EXPECT_EQ(1, pending->shown);
}

TEST_F(AbilityControllerTest, TwinEmissionKeyframesEachGetEveryResult) {
    const AbilityControllerPtr controller =
        use(slash("", "cgo/ability/meleeAttack", "{ [1] = { name = \"hit01\" }, [2] = { name = \"hit01\" } }"));
    // The emissions are keyed by keyframe name and allow equal keys, so both entries survive under
    // "hit01".
    ASSERT_EQ(2u, controller->getEmissions().count("hit01"));
    controller->start();
    controller->addActionResult(result(0), resultFX());
    // A single addActionResult() must queue the FX in both emissions, not just in the first one
    // found under the name.
    for (const auto& entry : controller->getEmissions()) {
        const auto* emission = dynamic_cast<const DefaultEmissionController*>(entry.second.get());
        ASSERT_TRUE(emission);
        EXPECT_EQ(1u, emission->getPendingResultFX().size());
    }
    reach(controller, "hit01");
    // One "hit" for each of the two emissions, although the test reaches the keyframe once and
    // sent one result.
    EXPECT_EQ(2, ProbeFXCGO::shown("hit"));
}

TEST_F(AbilityControllerTest, WithoutEmissionsResultsAreLoggedAndShownAtOnce) {
    // Has to exist before the result is added, or the message checked below would not be captured.
    testsupport::CaptureAppender capture;
    // The definition still lists "hit01" as an emission keyframe, but this script creates no
    // emissions, so a result finds nothing to wait for.
    const AbilityControllerPtr controller = use(slash("", "cgo/ability/transformAbility"));
    EXPECT_TRUE(controller->getEmissions().empty());
    controller->start();
    const eng::Handle<ProbeFX> fx = resultFX();
    controller->addActionResult(result(0), fx);
    EXPECT_EQ(1, fx->shown);
    EXPECT_TRUE(capture.contains("has no emission for keyframe hit01 "));

    // An ability whose keyframes the clip lacks emits once, at "start".
    const AbilityControllerPtr fallback = use(slash("", "cgo/ability/meleeAttack", "{ [1] = { name = \"swing\" } }"));
    // "swing" is not among the clip's events. Without the fallback, the emission would wait for a
    // keyframe that never comes.
    EXPECT_EQ(1u, fallback->getEmissions().count("start"));
}

// For an ongoing ability, cancel() ends the perform phase only, and the use itself lasts until
// end(). The plain ability at the bottom is the contrast: there cancel() alone finishes it.
TEST_F(AbilityControllerTest, AnOngoingAbilityCancelledStaysUndoneUntilItsEnd) {
    const AbilityControllerPtr controller = use(slash(", ongoing = true"));
    controller->start();
    controller->cancel();
    EXPECT_FALSE(controller->getPerformController());
    EXPECT_FALSE(controller->isDone());
    controller->end();
    EXPECT_TRUE(controller->isDone());

    const AbilityControllerPtr plain = use(slash());
    plain->start();
    plain->cancel();
    EXPECT_TRUE(plain->isDone());
}

TEST_F(AbilityControllerTest, TheLockOnTurnsFasterUpToItsLimit) {
    // The wolf 90 degrees to the right of the knight, who faces +z; the lock never holds (no width).
    s.wolf->setPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    // Brings the wolf's world transform up to date before the controller is created and starts
    // measuring the angle to it.
    s.wolf->getSpatial()->updateGeometricState(0.0f, true);
    // The definition is in degrees, 90 per second as the limit and 180 per second squared as the
    // acceleration, while getAngularSpeed() answers in radians: a limit of pi/2, gained at pi per
    // second squared.
    const AbilityControllerPtr controller = use(slash(
        ", lockOnAnimation = { name = \"ability.primary.idle\" }, lockOnAngularVelocity = 90, "
        "lockOnAngularAcceleration = 180, lockOnTimeout = 10"));
    const eng::Handle<LockOnController> lockOn = controller->getLockOnController();
    ASSERT_TRUE(lockOn);
    controller->start();
    const float frame = 1.0f / 60.0f;
    float previous = 0.0f;
    bool reachedLimit = false;
    // Each frame adds pi/60, so the limit of pi/2 is reached after 30 frames. By the end of the 60
    // frames the knight has turned about 68 of the 90 degrees, so the loop ends while it is still
    // turning.
    for (int i = 0; i < 60; ++i) {
        s.manager().updateTime(frame);
        const float speed = lockOn->getAngularSpeed();
        if (i == 0) {
            EXPECT_NEAR(3.1415927f / 60.0f, speed, 1e-5f) << "the first frame accelerates toward the target";
        }
        // The even gain is checked only until the limit is first reached; from then on the speed
        // stays capped and previous + pi/60 would be too much.
        if (speed < 3.1415927f / 2.0f - 1e-4f && !reachedLimit) {
            EXPECT_NEAR(previous + 3.1415927f / 60.0f, speed, 1e-4f) << "frame " << i;
        }
        if (std::fabs(speed - 3.1415927f / 2.0f) < 1e-4f) reachedLimit = true;
        EXPECT_LE(speed, 3.1415927f / 2.0f + 1e-5f) << "frame " << i;
        previous = speed;
    }
    EXPECT_TRUE(reachedLimit);
    // Even facing the target would not count, since the definition gives the lock no width.
    EXPECT_FALSE(lockOn->isLockedOn());

    // Ending the use withdraws the lock-on; without a lock the use ends there.
    controller->end();
    EXPECT_FALSE(controller->getLockOnController());
    EXPECT_TRUE(controller->isDone());
}

TEST_F(AbilityControllerTest, TheLockOnHandsItsHeadingToTheOrientationAndLeavesAMovingCharacterAlone) {
    // The wolf 90 degrees to the right of the knight, who faces +z; the lock never holds (no width).
    s.wolf->setPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    s.wolf->getSpatial()->updateGeometricState(0.0f, true);
    // Movement needs the level's grid; the field has no ground, so heights stay as they are.
    s.scene->setGridNode(new GridNode(s.scene, eng::Handle<eng::Node>(new eng::Node("grid"))));
    const std::string lockOn = ", lockOnAnimation = { name = \"ability.primary.idle\" }, lockOnAngularVelocity = 90, "
                               "lockOnAngularAcceleration = 180, lockOnTimeout = 10";
    const OrientationControllerPtr orientation = s.main->getOrientationController();
    ASSERT_TRUE(orientation);
    // Heading around the y axis: 0 when facing +z, pi/2 when facing +x, where the wolf stands. It
    // is read from the node's actual rotation, so it can be compared with what the orientation
    // controller believes.
    const auto yaw = [this] {
        const glm::vec3 forward = s.main->getSpatial()->getRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        return std::atan2(forward.x, forward.z);
    };

    const AbilityControllerPtr standing = use(slash(lockOn));
    standing->start();
    // The speed grows by pi/60 a frame, so 20 frames turn the knight by about 0.18 radians,
    // clearly past the 0.1 asked for below but far from done.
    for (int i = 0; i < 20; ++i) s.manager().updateTime(1.0f / 60.0f);
    EXPECT_GT(yaw(), 0.1f) << "turned toward the wolf";
    EXPECT_NEAR(yaw(), orientation->getAngle(), 1e-5f) << "the controller knows the heading it was handed";
    EXPECT_NEAR(yaw(), orientation->getAimAngle(), 1e-5f) << "as the aimed heading too";
    // A remaining turn would mean that the controller is still blending towards a heading of its
    // own and would work against the lock in the next frames.
    EXPECT_FLOAT_EQ(0.0f, orientation->getRemainingTurn()) << "no blend";
    // The being's own turning goes on from there, not from the angle it had before the lock.
    orientation->advance(0.5f);
    // Had the controller kept its old angle or aim, half a second of its own turning would have
    // pulled the knight away from the heading the lock gave it.
    EXPECT_NEAR(orientation->getAngle(), yaw(), 1e-5f);
    // Ended before the second half, so that only the new lock-on can act on the knight from here
    // on.
    standing->end();

    // On the move the knight faces where it walks: the lock neither turns nor speeds it.
    s.main->moveInDirection(0.0f, 0.0f, 1);
    ASSERT_TRUE(s.main->isMoving());
    // Taken after the movement has set the heading, and compared again once the lock has had its
    // 20 frames.
    const float walking = yaw();
    const AbilityControllerPtr moving = use(slash(lockOn));
    // Held by the test, so the speed can be read from this very lock-on whatever the controller
    // does with its own handle.
    const eng::Handle<LockOnController> moveLock = moving->getLockOnController();
    moving->start();
    for (int i = 0; i < 20; ++i) s.manager().updateTime(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(walking, yaw());
    // The speed must not build up unseen either, or the knight would swing round at full speed as
    // soon as it stopped.
    EXPECT_FLOAT_EQ(0.0f, moveLock->getAngularSpeed());
    moving->end();
}

TEST_F(AbilityControllerTest, AHeldLockBreaksWhenItsTargetDashesIfTheAbilitySaysSo) {
    s.scene->setGridNode(new GridNode(s.scene, eng::Handle<eng::Node>(new eng::Node("grid"))));
    // The wolf's dash as the server reports it, through the level's observer.
    LevelObserverImpl observer("s:1", s.scene.get(), nullptr, nullptr);
    // Reports a movement the way the server does. The node is not needed, since the observer finds
    // the being by the id in the message. A dash takes a message of its own with both ends of the
    // path; the other kinds go as SAMoved.
    const auto serverDash = [&](const eng::Handle<BeingNode>&, GameContract::MovementType kind) {
        GameContract::SAMoved moved;
        moved.id = "monster.wolf.1";
        // Starts at (0, 6), where the loop below places the target, so the report does not make
        // the wolf jump. The direction of 1.5 radians points nearly along +x, sideways to the line
        // between the two.
        moved.x = GameContract::packCoordinate(0.0f);
        moved.z = GameContract::packCoordinate(6.0f);
        moved.direction = GameContract::packAngle(1.5f);
        moved.speed = GameContract::packRate(12.0f);
        moved.type = kind;
        if (kind != GameContract::DASH) {
            observer.update(new StateChange<GameContract::SAMoved>(moved));
            return;
        }
        GameContract::SADashed dash;
        dash.id = moved.id;
        dash.fromX = moved.x;
        dash.fromZ = moved.z;
        dash.toX = GameContract::packCoordinate(6.0f);
        dash.toZ = moved.z;
        dash.speed = moved.speed;
        observer.update(new StateChange<GameContract::SADashed>(dash));
    };
    // The player's own dash (the DASH action moves the hero in its dash mode).
    const auto playerDash = [](const eng::Handle<BeingNode>& hero, GameContract::MovementType kind) {
        // Mode 2 is the dash and mode 1 stands for any other kind. The hero must be the main
        // character node, which holds because this is called only when the player is the target.
        eng::dynamicHandleCast<MainCharacterNode>(hero)->moveInDirection(1.5f, 0.0f, kind == GameContract::DASH ? 2 : 1);
    };
    struct Case {
        const char* what;
        bool playerIsTarget;
        bool cancelOnDash;
        GameContract::MovementType move;
        bool breaks;
    };
    // The first two rows break the lock, once for each way a dash reaches the client. The others
    // change one condition each: the ability's flag is off, or the target moves without dashing.
    for (const Case& c : {Case{"the wolf dashes", false, true, GameContract::DASH, true},
                          Case{"the hero dashes", true, true, GameContract::DASH, true},
                          Case{"the ability ignores dashes", false, false, GameContract::DASH, false},
                          Case{"the wolf runs", false, true, GameContract::RUN, false},
                          Case{"the hero walks", true, true, GameContract::WALK, false}}) {
        SCOPED_TRACE(c.what);
        // Actor and target face each other 6 units apart on the z axis.
        const eng::Handle<BeingNode> actor = c.playerIsTarget ? eng::Handle<BeingNode>(s.wolf) : eng::Handle<BeingNode>(s.main);
        // The same two nodes serve each case with their roles swapped as needed, so the positions
        // and headings left by the previous case have to be set again.
        const eng::Handle<BeingNode> target = c.playerIsTarget ? eng::Handle<BeingNode>(s.main) : eng::Handle<BeingNode>(s.wolf);
        actor->setPosition(glm::vec3(0.0f));
        actor->setFacing(0.0f);
        // The orientation controller keeps a heading of its own, so setting the node's facing
        // alone would leave it with the turn from an earlier case.
        actor->getOrientationController()->orient(0.0f, 0.0f, 0.0f);
        target->setPosition(glm::vec3(0.0f, 0.0f, 6.0f));
        // createController() below is given the target's world position, which is current only
        // after this update.
        s.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        AbilityTargetPtr aim(new AbilityTarget);
        aim->entities.push_back(target);
        aim->pointOnly = false;
        // The target is 6 units away and straight ahead, well within the range of 20. The lock
        // needs 0.1 s to take hold, about 6 frames, and then lasts 5 s, so neither the duration
        // nor the 10 s timeout can end it during the test. Only the movement is left as a cause.
        const AbilityControllerPtr controller = slash(std::string(", lockOnAnimation = { name = \"ability.primary.idle\" }, ") +
                                                      "lockOnInitialDuration = 0.1, lockOnDuration = 5, lockOnTimeout = 10, "
                                                      "lockOnWidth = 1, range = 20, lockOnCancelOnDash = " +
                                                      (c.cancelOnDash ? "true" : "false"))
                                                    ->createController(actor, target->getWorldPosition(), knightVariant(), aim);
        const eng::Handle<LockOnController> lockOn = controller->getLockOnController();
        ASSERT_TRUE(lockOn);
        controller->start();
        // Twelve frames are 0.2 s, twice what the lock needs, and the bound keeps a lock that
        // never takes hold from hanging the test.
        for (int i = 0; i < 12 && !lockOn->isLockedOn(); ++i) s.manager().updateTime(1.0f / 60.0f);
        ASSERT_TRUE(lockOn->isLockedOn());

        if (c.playerIsTarget)
            playerDash(target, c.move);
        else
            serverDash(target, c.move);
        // Guards the cases that expect no break: if the movement had not begun, they would pass
        // without testing anything.
        ASSERT_TRUE(target->isMoving());
        // One frame is all the lock-on gets to notice the movement, so a break has to come at
        // once.
        s.manager().updateTime(1.0f / 60.0f);
        if (c.breaks) {
            EXPECT_FALSE(controller->getLockOnController()) << "withdrawn";
            EXPECT_TRUE(controller->isDone()) << "the use ends";
            // The perform controller still exists but was never deployed: a broken lock ends the
            // use instead of letting the swing begin.
            EXPECT_FALSE(controller->getPerformController()->isDeployed()) << "without its perform phase";
        } else {
            EXPECT_TRUE(lockOn->isLockedOn());
            // The very same lock-on, not one that was withdrawn and replaced by a new one.
            EXPECT_EQ(lockOn, controller->getLockOnController());
            EXPECT_FALSE(controller->isDone());
        }
        // Ends the uses that kept their lock and halts the target, since the next case goes on
        // with the same scene and nodes.
        controller->cancel();
        target->stopMovement();
    }
}

// The knight of the sample content, its "ability.primary" clip (start 0.1 s, hit01 0.4 s, end
// 0.8 s of 1 s) played by the engine's animation manager frame by frame.
eng::Handle<AnimatedRenderingType> knightType() {
    // Loads the animation from the sample JSON and sends it through the test's round trip before
    // casting it, so the node, skeleton and states below are built from what came back rather than
    // from the JSON result directly.
    std::ifstream file(std::string(THQ_SAMPLE_CGO_DIR) + "/../animation/knight.json");
    std::stringstream json;
    json << file.rdbuf();
    GameContract::IO::AnimationPtr asset =
        GameContract::IO::AnimationPtr::dynamicCast(testsupport::roundTrip(assetc::assetFromJsonText(json.str())));
    AnimatedRenderingTypeArgs args;
    args.name = "knight";
    args.model = eng::dynamicHandleCast<eng::Node>(eng::buildFromIO(asset->model));
    args.location = &ResourceLocation::Animation;
    args.skeleton = new eng::Skeleton(asset->skeleton);
    for (const eng::IO::AnimationStatePtr& state : asset->states)
        args.animationStates.push_back(eng::Handle<eng::AnimationState>(new eng::AnimationState(state)));
    return new AnimatedRenderingType(args);
}

TEST_F(AbilityControllerTest, OverTheKnightsClipAResultShowsWhenTheSwingReachesHit01) {
    testsupport::AssetReaderScope reader;
    // Fixes the random choice, so that each run plays the same variant. The source is static and
    // outlives this test, which is why the last line puts back an empty one.
    AnimationSpecification::setRandomSource([] { return 0; });
    const eng::Handle<AnimatedRenderingType> type = knightType();
    AnimationControllerBuilder::SpecificationMap specifications;
    AnimationSpecificationPtr primary(new AnimationSpecification);
    primary->animationName = "ability.primary";
    primary->buildVariants("knight/ability.primary", type);
    specifications["ability.primary"] = primary;
    const eng::Handle<eng::Spatial> model(type->createNodeInstance(true));
    eng::Handle<eng::AnimationEventManager> events(new eng::AnimationEventManager);
    // The builder is given the same event manager the loops below dispatch, which is how the
    // clip's events come to reach the perform controller.
    eng::Handle<CharacterNode> knight(new CharacterNode(
        s.scene, model, "Knight", "Knight", CharacterCGOPtr(),
        new AnimationControllerBuilder(events, model, type, specifications)));
    s.scene->addCharacter(knight); // on the scene its animation controller takes its updates

    const AttackAbilityCGOPtr ability = slash();
    const AnimationVariantPtr variant = knight->getAnimationController()->findAnimation("ability.primary", false);
    ASSERT_TRUE(variant && variant->state);
    AbilityTargetPtr target(new AbilityTarget);
    target->entities.push_back(s.wolf);
    const AbilityControllerPtr controller = ability->createController(knight, glm::vec3(0.0f), variant, target);
    ASSERT_EQ(1u, controller->getEmissions().count("hit01"));
    // Asked for with the ability's own perform duration, so the expected time follows the
    // definition instead of assuming the clip's 0.4 s.
    const float hitTime = variant->getKeyframeTime("hit01", ability->performDuration);

    controller->start();
    const eng::Handle<ProbeFX> early = resultFX();
    controller->addActionResult(result(0), early);
    const float dt = 1.0f / 60.0f;
    float now = 0.0f;
    // Each frame advances the animation first, then dispatches the events it raised, and only then
    // updates the controllers. The 2 s bound lets the test fail on the check below instead of
    // looping forever if the result never shows.
    while (now < 2.0f && !early->shown) {
        knight->getAnimationController()->update(dt, knight->getSpatial());
        events->dispatchEvents();
        s.manager().updateTime(dt);
        now += dt;
    }
    EXPECT_EQ(1, early->shown);
    // `now` already includes the frame in which the result showed, so it can lie up to a frame
    // after the keyframe. Two frames, about 0.033 s, allow for that and for rounding.
    EXPECT_NEAR(hitTime, now, 2.0f * dt) << "at hit01, not before";
    EXPECT_EQ(1, ProbeFXCGO::shown("hit"));

    const eng::Handle<ProbeFX> late = resultFX();
    controller->addActionResult(result(0), late);
    EXPECT_EQ(1, late->shown);
    EXPECT_EQ(2, ProbeFXCGO::shown("hit"));
    // Nothing is withdrawn by hand here: playing the rest of the clip has to finish the use. 120
    // frames give it 2 s to do so.
    for (int i = 0; i < 120 && !controller->isDone(); ++i) {
        knight->getAnimationController()->update(dt, knight->getSpatial());
        events->dispatchEvents();
        s.manager().updateTime(dt);
    }
    EXPECT_TRUE(controller->isDone()) << "the swing ends by itself";
    // Both results belong to the one emission, so the withdrawal at the end of the clip has no
    // miss to play.
    EXPECT_EQ(0, ProbeFXCGO::shown("miss"));
    AnimationSpecification::setRandomSource(AnimationSpecification::RandomSource());
}

} // namespace abilitycontrollertest
