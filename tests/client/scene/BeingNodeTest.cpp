// The being node on the kit's scene: a being built by a test being builder, movements saved while
// immobilized and replayed, FX begun and ended by key, vocalizations, the aggro target, the
// incapacitation list, and the death, knockback and teleport: the safety timer, a death held back
// by a knockback, a replaced death, the stages of a teleport and a replaced knockback.
#include "cgo/AnimationSpecification.h"
#include "cgo/BeingCGO.h"
#include "cgo/FXCGO.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXManager.h"
#include "fx/WithdrawType.h"
#include "scene/builder/BeingBuilder.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Mesh>
#include <eng/SceneHints>

#include <gtest/gtest.h>

namespace beingnodetest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

// A being definition whose tables and rendering type a test fills.
class TestBeingCGO : public BeingCGO {
public:
    // Hands out the definition's own table, so whatever a test inserts is what the beings of this
    // definition play.
    KeyframeFXTable& stateTable() { return statefxs; }
    void setRenderingType(const Handle<AnimatedRenderingType>& type) { renderingType = type; }
};

// An FX definition whose controllers record their callbacks in the kit's log, prefixed with the
// definition's name.
class LoggedFXCGO : public FXCGO {
public:
    LoggedFXCGO(const testsupport::EventLogPtr& log, const std::string& name, const Handle<WithdrawType>& withdraw)
        : log(log), name(name), withdraw(withdraw) {}

protected:
    // Makes a new recorder for each build and leaves the target, the attachment and the context
    // aside. All recorders share the log, and the last argument puts the name before each
    // callback, as in `ice:deploy'.
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType&, const Handle<FXContext>&) override {
        return new testsupport::RecordingFXController(levelScene, name, withdraw, log, true);
    }

private:
    testsupport::EventLogPtr log;
    std::string name;
    Handle<WithdrawType> withdraw;
};

// A being made by a test builder without a loader bucket: the test hands it the model and the
// definition that loadResources would have made.
class TestBeingBuilder : public BeingBuilder {
public:
    // The fixed values come back in the checks below: 200 is the full health, 150 the present one,
    // 64 the packed yaw and 51 the packed distance.
    TestBeingBuilder(LevelScene* scene, const std::string& id, const uint16_t* position, uint8_t speed)
        : BeingBuilder(scene, "monster.test", id, 1.0f, 200, 150, 64, position, 0, speed, 51, std::string()) {}
    // The model and the definition have to be in place before validate and initNode run. With a
    // definition that has no rendering type, this method throws a BuilderFailure.
    void prepare(const Handle<eng::Spatial>& madeModel, const Handle<AbstractModelCGO>& definition) {
        model = madeModel;
        cgo = definition;
        validate();
        initNode();
    }
    // Makes a new handle from this, so the builder should itself be held by a handle, as the tests
    // do.
    Handle<DynamicEntityNode> createNode() override {
        return new BeingNode(Handle<BeingBuilder>(this), Handle<LevelScene>(levelScene));
    }
};

// A knockback that ends itself as the knockback FX does: its withdraw clears it on the being.
class KnockbackProbe : public testsupport::RecordingFXController {
public:
    KnockbackProbe(const Handle<LevelScene>& scene, const std::string& name, BeingNode* being,
                   const testsupport::EventLogPtr& log)
        : RecordingFXController(scene, name, WithdrawType::external(), log, true), being(being) {}
    // The callback is recorded first and then the being is told. The probe passes itself, so the
    // being can tell its present knockback from one that was replaced.
    void withdrawCallback() override {
        RecordingFXController::withdrawCallback();
        being->clearKnockback(Handle<FXController>(this));
    }
    // A plain pointer, so the probe does not keep the being alive. The being has to outlive it.
    BeingNode* being;
};

// A camera control that records its jumps.
class JumpingCamera : public CameraControl {
public:
    void updateCamera(bool jump) override { jumps.push_back(jump); }
    std::vector<bool> jumps;
};

class BeingNodeTest : public ::testing::Test {
protected:
    BeingNodeTest() : wolf(kit.addMonster("monster.wolf", glm::vec3(0.0f))) {}
    // The FX of a keyframe of the being are logged under the keyframe's name.
    void hear(const Handle<BeingNode>& being, const std::string& keyframe) {
        // These FX withdraw by themselves, so a test sees just `deploy' under the keyframe's name.
        being->getKeyframeFXManager()->addKeyframeFX(keyframe,
                                                      new LoggedFXCGO(kit.events, keyframe, WithdrawType::self()));
    }
    // The controller comes back undeployed. A test that expects withdraw events from it deploys it
    // first.
    Handle<FXController> recording(const std::string& name) {
        return new testsupport::RecordingFXController(kit.scene, name, WithdrawType::external(), kit.events, true);
    }

    // The kit comes before the wolf because the constructor asks the kit for it.
    testsupport::SceneKit kit;
    Handle<BeingNode> wolf;
};

// Packs a coordinate in steps of 1/32 from an offset of 1024: 2.0 becomes 1026 * 32 = 32832. The
// value has to lie from -1024 to just below 1024, or it does not fit 16 bits; finer fractions are
// cut off.
uint16_t packed(float value) { return static_cast<uint16_t>((value + 1024.0f) * 32.0f); }

TEST_F(BeingNodeTest, ABuiltBeingStandsWhereItsUpdateSaysWithItsHealthAndAnimations) {
    testsupport::AssetReaderScope reader;
    const Handle<AnimatedRenderingType> type =
        testsupport::animatedType("beast", {ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"move", 1.0f, "Loop", {}}});
    const Handle<TestBeingCGO> definition(new TestBeingCGO);
    const uint16_t position[] = {packed(2.0f), packed(0.0f), packed(3.0f)};

    const Handle<TestBeingBuilder> missing(new TestBeingBuilder(kit.scene.get(), "monster.nothing", position, 0));
    // The failure is expected inside prepare, so FAIL is reached only if nothing was thrown. The
    // text is checked too, so that another builder failure does not pass for this one.
    try {
        missing->prepare(type->createNodeInstance(true), definition);
        FAIL() << "a definition without rendering type";
    } catch (const BuilderFailure& failure) {
        EXPECT_NE(std::string::npos, std::string(failure.what()).find("couldn't find rendering type for CGO"));
    }

    // The same definition is used again, now complete, which leaves the missing type as the sole
    // difference from the failing builder.
    definition->setRenderingType(type);
    for (const uint8_t speed : {uint8_t(0), uint8_t(17)}) {
        SCOPED_TRACE(int(speed));
        const std::string id = speed ? "monster.runner" : "monster.stander";
        const Handle<TestBeingBuilder> builder(new TestBeingBuilder(kit.scene.get(), id, position, speed));
        builder->prepare(type->createNodeInstance(true), definition);
        // The builder returns the general entity type; the cast gives a null handle if it is not a
        // being, which the assertion catches.
        const Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(builder->createNode());
        ASSERT_TRUE(being);
        kit.scene->addMonster(being);
        EXPECT_EQ(id, being->getName());
        EXPECT_FLOAT_EQ(200.0f, being->getMaxHealth());
        EXPECT_FLOAT_EQ(150.0f, being->getHealth());
        EXPECT_TRUE(being->getBeingAnimationController());
        EXPECT_EQ(being->getAnimationController().get(), being->getBeingAnimationController().get());
        // Standing, it faces its yaw; moving, it faces its way.
        EXPECT_NEAR(speed ? 0.0f : BeingBuilder::unpackAngle(64), being->getOrientationController()->getTargetAngle(),
                    1e-5f);
        // The visitor keeps a reference to this flag and sets it as soon as one mesh is
        // collidable. Later meshes cannot clear it again.
        bool collidable = false;
        struct Collidable : eng::MeshVisitor {
            bool& any;
            explicit Collidable(bool& any) : any(any) {}
            void visitMesh(eng::Mesh* mesh) override { any = any || mesh->getSceneHints()->collidable; }
        } visitor(collidable);
        being->getSpatial()->acceptVisitor(visitor, true);
        EXPECT_FALSE(collidable) << "a being never blocks picks";
        const glm::vec3 at = being->getSpatial()->getTranslation();
        EXPECT_FLOAT_EQ(2.0f, at.x);
        EXPECT_FLOAT_EQ(3.0f, at.z);
        // A speed moves the being on along its heading (+z) for the distance (51 of 30/255: 6).
        EXPECT_EQ(speed != 0, being->isMoving());
        if (speed) {
            // The start at z = 3 plus the distance of 6 gives 9.
            EXPECT_NEAR(9.0f, being->getMovementController()->getPathEnd().z, 1e-4f);
        }
    }
}

TEST_F(BeingNodeTest, APathWhileImmobilizedWaitsAndReplaysWithFacingZero) {
    wolf->incImmobilize(true);
    // While immobilized, the being saves the path and does not start it. There is room for one:
    // the next call replaces this path, which would have ended at z = 4, with one of 6 units along
    // +x.
    wolf->moveAlongPath(PathInfo(glm::vec3(0.0f), 0.0f, 2.0f, 4.0f), 1.5f, 1, true, true);
    wolf->moveAlongPath(PathInfo(glm::vec3(0.0f), eng::HALF_PI, 2.0f, 6.0f), 1.5f, 1, true, true);
    EXPECT_FALSE(wolf->isMoving());
    ASSERT_TRUE(wolf->savedMovement);
    // Taking the count back to zero replays the saved path and empties the slot. The end at x = 6
    // shows which path it was, and the facing of 1.5 given with it comes back as 0.
    wolf->decImmobilize();
    EXPECT_FALSE(wolf->savedMovement);
    ASSERT_TRUE(wolf->isMoving()) << "the second path replaced the first";
    EXPECT_NEAR(6.0f, wolf->getMovementController()->getPathEnd().x, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, wolf->getMovementController()->facingAngle) << "the facing is not kept";

    // A forced move goes at once; a dying being takes no orders.
    wolf->incImmobilize(true);
    EXPECT_FALSE(wolf->isMoving());
    // The immobilization is still in force and has just stopped the replayed path. Unlike
    // moveAlongPath above, this call starts moving all the same.
    wolf->moveFromTo(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 3.0f), 2.0f, 1, true, true);
    EXPECT_TRUE(wolf->isMoving());
    wolf->stopMovement();
    // A delay above zero marks the being as dying. The identical call that moved it a moment ago
    // now does nothing.
    wolf->markedDeadDelay = 1.0f;
    wolf->moveFromTo(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 3.0f), 2.0f, 1, true, true);
    EXPECT_FALSE(wolf->isMoving());
}

TEST_F(BeingNodeTest, KeyedFXRunWhileAnyBeginOfTheKeyIsOpenAndTheEndFXPlayEveryTime) {
    const Handle<TestBeingCGO> definition(new TestBeingCGO);
    KeyframeFXTable& table = definition->stateTable();
    // The table takes several FX under one key, and beginFX deploys them all. It then plays the
    // key with `Begin' added, and endFX the key with `End' added.
    table.insert(std::make_pair("frozen", FXCGOPtr(new LoggedFXCGO(kit.events, "ice", WithdrawType::external()))));
    table.insert(std::make_pair("frozen", FXCGOPtr(new LoggedFXCGO(kit.events, "crack", WithdrawType::self()))));
    table.insert(std::make_pair("frozenBegin", FXCGOPtr(new LoggedFXCGO(kit.events, "begin", WithdrawType::self()))));
    table.insert(std::make_pair("frozenEnd", FXCGOPtr(new LoggedFXCGO(kit.events, "end", WithdrawType::self()))));
    const Handle<BeingNode> being(new BeingNode(kit.scene, new eng::Node("monster.frozen"), "F", "F", definition));
    kit.scene->addMonster(being);

    being->beginFX("frozen");
    EXPECT_EQ("ice:deploy crack:deploy begin:deploy", kit.events->joined());
    // Of the two FX under the key, just the externally withdrawn one has to be remembered, because
    // endFX must withdraw it later.
    ASSERT_EQ(1u, being->keyedFX.size()) << "the self-withdrawing FX is not kept";
    being->beginFX("frozen");
    // The entry pairs the kept FX with the number of open begins. A second begin raises that
    // number to 2, so it takes two ends to withdraw the FX.
    EXPECT_EQ(2, being->keyedFX.begin()->second.second);
    kit.events->clear();
    being->endFX("frozen");
    EXPECT_EQ("end:deploy", kit.events->joined()) << "one begin is still open";
    kit.events->clear();
    being->endFX("frozen");
    // The last open begin is gone, so the kept FX is withdrawn and destroyed first, and the end FX
    // follows.
    EXPECT_EQ("ice:withdraw ice:destroy end:deploy", kit.events->joined());
    EXPECT_TRUE(being->keyedFX.empty());
    kit.events->clear();
    being->endFX("frozen");
    EXPECT_EQ("end:deploy", kit.events->joined()) << "an end without a begin still plays";
}

TEST_F(BeingNodeTest, AVocalizationNameWaitsOutItsTimeAndAForcedOneReplacesTheRunningOne) {
    const Handle<FXController> first = recording("first");
    first->deploy();
    // The last argument is how long the name stays locked, here 2 s. The lock is separate from the
    // voice itself.
    EXPECT_TRUE(wolf->startVocalization("growl", first, false, 2.0f));
    EXPECT_FALSE(wolf->startVocalization("howl", recording("second"), false, 1.0f)) << "one voice at a time";
    // Ending the controller frees the voice but not the name, so `growl' is still refused until
    // its 2 s have passed.
    wolf->endVocalization(first);
    EXPECT_FALSE(wolf->startVocalization("growl", recording("again"), false, 1.0f)) << "the name is locked";
    // Two steps of 1 s use up the lock, and the stored name is cleared.
    kit.step(1.0f, 2);
    EXPECT_TRUE(wolf->vocalizationName.empty());
    const Handle<FXController> again = recording("again");
    again->deploy();
    EXPECT_TRUE(wolf->startVocalization("growl", again, false, 1.0f));
    kit.events->clear();
    const Handle<FXController> cut = recording("cut");
    // The forced call withdraws and destroys the running controller. The log shows no
    // `cut:deploy', so deploying the new one stays with the caller, as it does for the others
    // here.
    EXPECT_TRUE(wolf->startVocalization("roar", cut, true, 1.0f));
    EXPECT_EQ("again:withdraw again:destroy", kit.events->joined());
    EXPECT_EQ(cut, wolf->vocalization);
}

TEST_F(BeingNodeTest, AnAggroTargetIsFacedEveryFifthOfASecondAndReleasedWhenItDies) {
    const Handle<BeingNode> hero = kit.addMonster("monster.prey", glm::vec3(5.0f, 0.0f, 0.0f));
    hear(wolf, "targetLock");
    hear(wolf, "targetRelease");
    wolf->setAggroTarget(hero);
    EXPECT_EQ("targetLock:deploy", kit.events->joined());
    kit.step(0.1f);
    // The prey stands on the +x side, which is yaw pi / 2. The target angle is compared, not the
    // present one, so the turn may still be under way.
    EXPECT_NEAR(eng::HALF_PI, wolf->getOrientationController()->getTargetAngle(), 1e-4f) << "turned to the east";
    // The being is not told of the death. It notices by itself on one of its regular looks at the
    // target, and three steps of 0.1 s are long enough to include one.
    hero->alive = false;
    kit.step(0.1f, 3);
    EXPECT_FALSE(wolf->aggroTarget);
    EXPECT_EQ("targetLock:deploy targetRelease:deploy", kit.events->joined());
    // The target is already gone, so setting it to null must not play the release again.
    wolf->setAggroTarget(Handle<SceneSpatial>());
    EXPECT_EQ("targetLock:deploy targetRelease:deploy", kit.events->joined()) << "released once";

    // A being whose orientation is locked never turns.
    const Handle<TestBeingCGO> locked(new TestBeingCGO);
    // Set before the node is built from the definition.
    locked->lockOrientation = true;
    const Handle<BeingNode> statue(new BeingNode(kit.scene, new eng::Node("monster.statue"), "S", "S", locked));
    kit.scene->addMonster(statue);
    // The prey has to live again. With a dead target the statue would have no one to face, and the
    // check would not show the effect of the lock.
    hero->alive = true;
    statue->setAggroTarget(hero);
    kit.step(0.3f);
    EXPECT_FLOAT_EQ(0.0f, statue->getOrientationController()->getTargetAngle());
}

TEST_F(BeingNodeTest, TheNewestIncapacitationShowsAndRemovingAnOlderOneRestartsNothing) {
    const Handle<FXController> stun = recording("stun");
    const Handle<FXController> freeze = recording("freeze");
    stun->deploy();
    freeze->deploy();
    wolf->addIncapacitation(stun, true);
    wolf->addIncapacitation(freeze, true);
    // Added without showing, so it raises the count to 3 but does not enter the list, which stays
    // at 2.
    wolf->addIncapacitation(recording("quiet"), false);
    EXPECT_EQ(3, wolf->incapacitationCount);
    EXPECT_EQ(2u, wolf->incapacitations.size());
    kit.events->clear();
    wolf->removeIncapacitation(stun);
    EXPECT_EQ("", kit.events->joined()) << "the older one leaves quietly";

    // Stun was the older one before; added again it is the newest, with freeze beneath it.
    // Removing it now withdraws and deploys freeze, so that its look starts anew.
    wolf->addIncapacitation(stun, true);
    kit.events->clear();
    wolf->removeIncapacitation(stun);
    EXPECT_EQ("freeze:withdraw freeze:deploy", kit.events->joined()) << "the one before shows again";
}

// --- death, knockback and teleport ---

TEST_F(BeingNodeTest, ADeathThatNeverEndsRemovesAMonsterButNotAHero) {
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.BeingNode", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Handle<CharacterNode> hero = kit.addCharacter("character.hero", glm::vec3(3.0f, 0.0f, 0.0f));
    // The list is typed as being handles so that the monster and the hero go through the same
    // call.
    for (const Handle<BeingNode>& being : {Handle<BeingNode>(wolf), Handle<BeingNode>(hero)}) being->markDead();
    EXPECT_FLOAT_EQ(10.0f, wolf->markedDeadDelay) << "10 s without a spawn-out animation";
    // Nine seconds leave one of the ten, so nothing has happened yet. Two more take the timer past
    // its end.
    kit.step(1.0f, 9);
    EXPECT_FALSE(wolf->isDestroyed());
    kit.step(1.0f, 2);
    EXPECT_TRUE(capture.contains("monster.wolf: markedDeadDelay expired"));
    EXPECT_TRUE(capture.contains("character.hero: markedDeadDelay expired"));
    EXPECT_TRUE(wolf->isDestroyed());
    // The hero's timer runs out as well and is set to 0, but its node stays.
    EXPECT_FALSE(hero->isDestroyed());
    EXPECT_FLOAT_EQ(0.0f, hero->markedDeadDelay);
}

TEST_F(BeingNodeTest, ASpawnOutAnimationLengthensTheSafetyTimer) {
    testsupport::AssetReaderScope reader;
    const Handle<AnimatedRenderingType> type = testsupport::animatedType(
        "beast", {ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"spawn.spawnout", 1.5f, "Once", {}}});
    const Handle<eng::Spatial> model = type->createNodeInstance(true);
    const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
        kit.scene->getAnimationEventManager(), model, type, AnimationControllerBuilder::SpecificationMap()));
    const Handle<AnimationController> controller(new AnimationController(wolf.get(), animations));
    // The duration is the base of 10 s plus the 1.5 s of the spawn-out clip. Without a controller
    // the base alone is left.
    EXPECT_FLOAT_EQ(11.5f, BeingNode::spawnOutDuration(controller));
    EXPECT_FLOAT_EQ(10.0f, BeingNode::spawnOutDuration(Handle<AnimationController>()));
}

TEST_F(BeingNodeTest, ADeathDuringAKnockbackIsDeployedTheFrameAfterItEnds) {
    testsupport::ScopedLogLevel debug("com.corvane.client.scene.node.BeingNode", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    hear(wolf, "startDeath");
    const Handle<FXController> knockback(new KnockbackProbe(kit.scene, "knock", wolf.get(), kit.events));
    knockback->deploy();
    // False means that no earlier knockback was replaced. The knockback also immobilizes the
    // being, which the count shows.
    EXPECT_FALSE(wolf->setKnockback(knockback));
    EXPECT_EQ(1, wolf->immobilizeCount);

    // Creating the controller already makes the being inactive, before anything is deployed. A
    // second request on a dead being gets a null handle.
    const Handle<FXController> first = wolf->createDeathController(Handle<Animation>(), Handle<FXContext>(), 0.0f);
    ASSERT_TRUE(first);
    EXPECT_FALSE(wolf->isActive());
    EXPECT_FALSE(wolf->createDeathController(Handle<Animation>(), Handle<FXContext>(), 0.0f)) << "dead already";
    // Deploying does not play the death yet: the controller waits on the being as the pending one.
    first->deploy();
    ASSERT_TRUE(wolf->pendingDeathAnimation);
    // A second death before the first was deployed replaces it.
    const Handle<FXController> old = wolf->pendingDeathAnimation;
    // A dead being gets no new death controller, so the test revives it by hand to reach the
    // replacement.
    wolf->alive = true;
    wolf->createDeathController(Handle<Animation>(), Handle<FXContext>(), 0.0f)->deploy();
    EXPECT_TRUE(capture.contains("monster.wolf: destroying old dac"));
    EXPECT_TRUE(old->isDestroyed());
    EXPECT_FALSE(capture.contains("finishDeath")) << "the replaced one neither ends the death";
    // A frame passes so that a removal put off until the next update would show as well.
    kit.step(0.1f);
    EXPECT_FALSE(wolf->isDestroyed()) << "nor removes the being";

    kit.step(0.1f, 2);
    EXPECT_TRUE(wolf->pendingDeathAnimation) << "held back by the knockback";
    EXPECT_FALSE(wolf->deathAnimationDeployed);
    // The withdraw reaches the probe's callback, which clears the knockback on the being and takes
    // back its immobilization. The pending death waits for the next frame.
    knockback->withdraw(true);
    EXPECT_EQ(0, wolf->immobilizeCount);
    kit.step(0.1f);
    EXPECT_FALSE(wolf->pendingDeathAnimation);
    EXPECT_TRUE(wolf->deathAnimationDeployed);
    EXPECT_TRUE(capture.contains("monster.wolf: deploying death animation controller"));
    // Without an animation the death ends at once, and a monster then leaves the scene.
    kit.step(0.1f, 2);
    EXPECT_TRUE(capture.contains("monster.wolf: finishDeath"));
    // Finishing the death also stops the safety timer.
    EXPECT_FLOAT_EQ(0.0f, wolf->markedDeadDelay);
    EXPECT_TRUE(wolf->isDestroyed());
}

TEST_F(BeingNodeTest, AReplacedKnockbackLeavesTheBeingHeldByTheNewOneOnly) {
    const Handle<FXController> first(new KnockbackProbe(kit.scene, "first", wolf.get(), kit.events));
    const Handle<FXController> second(new KnockbackProbe(kit.scene, "second", wolf.get(), kit.events));
    first->deploy();
    second->deploy();
    EXPECT_FALSE(wolf->setKnockback(first));
    // True reports that a knockback was replaced. The first one's immobilization and
    // incapacitation are given back, so both counts stay at 1 and do not reach 2.
    EXPECT_TRUE(wolf->setKnockback(second));
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_EQ(second, wolf->knockbackController);
    EXPECT_EQ(1, wolf->immobilizeCount);
    EXPECT_EQ(1, wolf->incapacitationCount);
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.BeingNode", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The wolf is alive here, so the call is out of place and is answered with a warning in the
    // log.
    wolf->finishDeath();
    EXPECT_TRUE(capture.contains("monster.wolf: finishDeath called on an alive being"));
}

TEST_F(BeingNodeTest, AFiveSecondTeleportFadesOutForOneSecondHoldsThreeAndFadesInForOne) {
    // Listening to all four keyframes makes the joined log show the stages and their order.
    for (const char* keyframe : {"teleportOut", "hide", "teleportIn", "show"}) hear(wolf, keyframe);
    const glm::vec3 destination(8.0f, 0.0f, -2.0f);
    wolf->teleport(5.0f, destination, false);
    EXPECT_TRUE(wolf->teleporting);
    EXPECT_EQ(1, wolf->immobilizeCount);
    EXPECT_EQ("teleportOut:deploy", kit.events->joined());
    // The first teleport still runs, so this one changes neither the count nor the destination, as
    // the arrival checked further down confirms.
    wolf->teleport(1.0f, glm::vec3(0.0f), false);
    EXPECT_EQ(1, wolf->immobilizeCount) << "a second teleport is ignored";

    // Up to 0.75 s here, then 1 s after one more step. A quarter second is exact in binary, so the
    // steps add up to the stage limits without rounding.
    kit.step(0.25f, 3);
    EXPECT_EQ("teleportOut:deploy", kit.events->joined());
    kit.step(0.25f);
    EXPECT_EQ("teleportOut:deploy hide:deploy", kit.events->joined()) << "hidden after 1 s";
    // Eleven steps bring the time to 3.75 s, one short of the move. The next makes it 4 s: one
    // second of fading out and three of holding.
    kit.step(0.25f, 11);
    EXPECT_NE(destination, wolf->getSpatial()->getTranslation()) << "held for 3 s";
    kit.step(0.25f);
    EXPECT_EQ(destination, wolf->getSpatial()->getTranslation());
    EXPECT_EQ("teleportOut:deploy hide:deploy teleportIn:deploy", kit.events->joined());
    // At 4.75 s the fade-in is still going; the step after it completes the 5 s and releases the
    // being.
    kit.step(0.25f, 3);
    EXPECT_TRUE(wolf->teleporting);
    kit.step(0.25f);
    EXPECT_FALSE(wolf->teleporting);
    EXPECT_EQ(0, wolf->immobilizeCount);
    EXPECT_EQ("teleportOut:deploy hide:deploy teleportIn:deploy show:deploy", kit.events->joined());
    kit.step(0.25f, 4);
    // The count is exactly one, so the ignored teleport was not reported as completed.
    EXPECT_EQ(1, kit.facade->teleportsCompleted);
}

TEST_F(BeingNodeTest, ThePlayersTeleportFreezesTheCameraWhileHiddenAndJumpsItToTheDestination) {
    const Handle<JumpingCamera> camera(new JumpingCamera);
    kit.level->cameraControl = camera;
    // A teleport of 3 s is hidden from 1 s to 2 s. The two pairs of half-second steps stop at
    // those limits: the camera is frozen at the first and free again, after a single jump, at the
    // second.
    kit.mainCharacter->teleport(3.0f, glm::vec3(5.0f, 0.0f, 5.0f), true);
    kit.step(0.5f, 2);
    EXPECT_TRUE(camera->frozen) << "hidden";
    kit.step(0.5f, 2);
    EXPECT_FALSE(camera->frozen);
    EXPECT_EQ(std::vector<bool>{true}, camera->jumps);

    // While a camera pan runs the teleport leaves the camera alone.
    camera->jumps.clear();
    camera->activePans = 1;
    // Lets the last second of the first teleport run out. A teleport started while it was still
    // going would be ignored, and the camera checks below would prove nothing.
    kit.step(0.5f, 2);
    kit.mainCharacter->teleport(3.0f, glm::vec3(0.0f), true);
    // Four seconds cover the whole 3 s teleport, so neither its hidden stage nor its arrival
    // touched the camera.
    kit.step(0.5f, 8);
    EXPECT_FALSE(camera->frozen);
    EXPECT_TRUE(camera->jumps.empty());
    // The camera was made for this test, so the level gives up its handle at the end.
    kit.level->cameraControl = Handle<CameraControl>();
}

TEST_F(BeingNodeTest, AnInstantTeleportMovesAtOnceAndAQuietOneFiresNoKeyframes) {
    for (const char* keyframe : {"teleportOut", "hide", "teleportIn", "show"}) hear(wolf, keyframe);
    // Without a duration there is no hidden stage, so `hide' and `show' are missing even when the
    // teleport is not quiet.
    const struct {
        bool quiet;
        const char* heard;
    } cases[] = {{false, "teleportOut:deploy teleportIn:deploy"}, {true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quiet);
        kit.events->clear();
        // The facade counts across both cases, so the check compares with the number before the
        // call.
        const int32_t completed = kit.facade->teleportsCompleted;
        const glm::vec3 destination(c.quiet ? 3.0f : 6.0f, 0.0f, 1.0f);
        // Set by hand so that the test can see the teleport clear it.
        wolf->airlockPending = true;
        wolf->teleport(0.0f, destination, c.quiet);
        EXPECT_FALSE(wolf->airlockPending);
        // A step of zero length runs a frame without time passing, and that is enough for an
        // instant teleport to be complete.
        kit.step(0.0f);
        EXPECT_EQ(destination, wolf->getSpatial()->getTranslation());
        EXPECT_FALSE(wolf->teleporting);
        EXPECT_EQ(0, wolf->immobilizeCount) << "no immobilisation";
        EXPECT_EQ(c.heard, kit.events->joined());
        EXPECT_EQ(completed + 1, kit.facade->teleportsCompleted);
    }
}

} // namespace beingnodetest
