// The entity node: health and its listeners, the heal text, riding a train, the ability index,
// and the queue of abilities the server reports (one after the other, ended early when another
// waits, cancelled oldest first); the entity ability's move to its origin timed to the strike and
// its answers for hits on the main character.
#include "cgo/AnimationSpecification.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/EntityCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/HitResultI.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"
#include "scene/node/EntityAbility.h"
#include "scene/node/EntityNode.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/MonsterNode.h"

#include "support/AnimationAssets.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AnimationEvent>
#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace entitynodetest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

// Makes a definition of type T from Lua source in the test: the parser turns the text into a
// state, and the factory registry builds T from that state. A handle can come back empty, so tests
// that read the definition directly assert it first.
template <class T>
Handle<T> definition(const std::string& name, const std::string& text) {
    // The buffer is given the begin and end of the text, so the string's closing zero is not part
    // of what is parsed.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    LuaStatePtr state =
        LuaParser(nullptr, name, eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size()))).createState();
    return AbstractCGOFactoryRegistry::instance().create<T>(name, *state, nullptr, name);
}

// Hears the health as the HUD would.
class HealthProbe : public StatListener {
public:
    // Values are cut to whole numbers to keep the entries short, so the tests use whole healths. A
    // full report reads "all 50 50" (maximum, then value), a single change "1 30" (kind, then
    // value).
    void statsChanged(float maximum, float value, float, float) override {
        heard.push_back("all " + std::to_string(int(maximum)) + " " + std::to_string(int(value)));
    }
    void statChanged(int32_t kind, float value) override {
        heard.push_back(std::to_string(kind) + " " + std::to_string(int(value)));
    }
    std::vector<std::string> heard;
};

// Traces one wolf: adding the listener reports "all 50 50" at once; +10 at full changes nothing;
// -1000 stops at 0 and is heard as "1 0"; -1 at 0 is silent; setting 30 gives "1 30"; dead, +5
// drops it to 0, heard as "1 0", and the next +5 is silent. The return value tells whether the
// health changed.
TEST(EntityHealth, ChangesStayWithinZeroAndTheMaximumAndOnlyChangesAreHeard) {
    testsupport::SceneKit kit;
    const Handle<MonsterNode> wolf = kit.addMonster("monster.wolf", glm::vec3(0.0f));
    // Written straight to the fields before the probe is added, so the first thing heard is the
    // report on joining.
    wolf->maxHealth = wolf->health = 50.0f;
    const Handle<HealthProbe> probe(new HealthProbe);
    wolf->addHealthListener(probe);
    EXPECT_FALSE(wolf->changeHealth(10.0f, true)) << "full already";
    EXPECT_TRUE(wolf->changeHealth(-1000.0f, false));
    EXPECT_EQ(0.0f, wolf->getHealth());
    EXPECT_FALSE(wolf->changeHealth(-1.0f, false));
    wolf->setHealth(30.0f, false);
    // The flag alone is cleared and the health stays at 30, so the next change has something to
    // take away.
    wolf->alive = false;
    EXPECT_TRUE(wolf->changeHealth(5.0f, true)) << "a dead entity's health becomes 0";
    EXPECT_EQ(0.0f, wolf->getHealth());
    EXPECT_FALSE(wolf->changeHealth(5.0f, true));
    EXPECT_EQ((std::vector<std::string>{"all 50 50", "1 0", "1 30", "1 0"}), probe->heard);
}

TEST(EntityHealth, ARiseShowsItsHealTextOnlyWhenAskedFor) {
    testsupport::SceneKit kit;
    // The texts are collected by this controller, which the test reads back.
    kit.scene->sceneTextController = new SceneTextController;
    const Handle<MonsterNode> wolf = kit.addMonster("monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f));
    wolf->maxHealth = 50.0f;
    wolf->health = 20.0f;
    // The rise from 20 to 27 is made without asking for a text. The next one, from 27 to 34, asks
    // for it and must show the difference of that step, +7, not the +14 since the start.
    wolf->setHealth(27.0f, false);
    EXPECT_TRUE(kit.scene->sceneTextController->getTexts().empty());
    wolf->setHealth(34.0f, true);
    ASSERT_EQ(1u, kit.scene->sceneTextController->getTexts().size());
    const SceneText& text = *kit.scene->sceneTextController->getTexts().front();
    EXPECT_EQ("+7", text.text);
    // The text stands 1.5 above the wolf's own position.
    EXPECT_EQ(glm::vec3(2.0f, 1.5f, 0.0f), text.position);
    EXPECT_NEAR(135.0f / 255.0f, text.colour.r, 1e-6f);
    EXPECT_EQ(0.75f, text.scale);
}

// The rider keeps its starting offset (1, 0, 1) and adds the train's translation: in frame 2 the
// train is at (4, 1, 0), so the rider is at (5, 1, 1). The train also turns by 0.3 more each
// frame, which must neither turn the rider nor swing it round the train.
TEST(EntityTrain, ARiderFollowsTheTrainsTranslationFrameByFrameWithoutTurning) {
    testsupport::SceneKit kit;
    const Handle<SceneSpatial> train = kit.makeNode("train.1");
    kit.scene->getTrainNodeRoot()->attachChild(train->getSpatial());
    const Handle<MonsterNode> rider = kit.addMonster("monster.rider", glm::vec3(1.0f, 0.0f, 1.0f));
    rider->setTrain(train);
    EXPECT_EQ("train.1", rider->getTrainId());
    for (int frame = 1; frame <= 3; ++frame) {
        train->getSpatial()->setTranslation(glm::vec3(2.0f * frame, 0.5f * frame, 0.0f));
        train->getSpatial()->setRotation(glm::angleAxis(0.3f * frame, glm::vec3(0.0f, 1.0f, 0.0f)));
        kit.step(0.1f);
        EXPECT_EQ(glm::vec3(1.0f + 2.0f * frame, 0.5f * frame, 1.0f), rider->getSpatial()->getTranslation()) << frame;
        EXPECT_EQ(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), rider->getSpatial()->getRotation());
    }
    // Once destroyed the rider no longer hears the train.
    rider->destroy();
    // The rider follows through a listener on the train's spatial. The train outlives the rider
    // here, so a listener left behind would still be called on each later move.
    EXPECT_EQ(0u, train->getSpatial()->getTransformListenerCount());
    EXPECT_EQ("", rider->getTrainId());
}

// Ability indices start at 1, as in the Lua table. With one entry, 0 lies below the list, 2 just
// past it, and 255 is the largest value the index type holds.
TEST(EntityAbilityIndex, IndicesOutsideTheListAnswerNoDefinitionWithAWarn) {
    testsupport::SceneKit kit;
    const Handle<EntityCGO> cgo = definition<EntityCGO>(
        "monster.test", "{ script = \"cgo/monster\", parameters = { abilitiesInternal = { [1] = \"ability.a\" } } }");
    ASSERT_TRUE(cgo);
    const Handle<EntityNode> entity(new EntityNode(kit.scene, new eng::Node("entity"), "E", "E", cgo));
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    for (const uint8_t index : {0, 2, 255}) EXPECT_FALSE(entity->getAbilityCGO(index)) << int(index);
    // Counted before index 1 is asked for, so the three warnings belong to the three bad indices.
    // Index 1 is in the list and comes back empty for another reason.
    EXPECT_EQ(3u, capture.count("no ability"));
    EXPECT_FALSE(entity->getAbilityCGO(1)) << "no resource manager here: nothing loaded";
}

// An attachment that names "Target" would have the entity look up its target place through that
// same target place, without end. The constructor breaks the loop by putting the default in its
// place.
TEST(EntityTarget, ATargetAttachmentNamingTargetItselfIsTakenAsTheDefaultWithAWarn) {
    testsupport::SceneKit kit;
    const Handle<EntityCGO> cgo = definition<EntityCGO>(
        "monster.loop", "{ script = \"cgo/monster\", parameters = { targetLocationOverride = { kind = \"Local\", "
                        "pointType = \"Node\", pointName = \"Target\" } } }");
    ASSERT_TRUE(cgo);
    // The definition still carries the looping name, which shows that the node replaces it and not
    // the loading.
    ASSERT_EQ("Target", cgo->getTargetLocation().pointName);
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Handle<EntityNode> entity(new EntityNode(kit.scene, new eng::Node("monster.loop.1"), "L", "L", cgo));
    EXPECT_EQ(1u, capture.count("monster.loop.1: target attachment names `Target'; the default is used"));
    EXPECT_EQ(AttachmentType::DEFAULT.pointName, entity->targetAttachment.pointName);
    // The node has no parent, so after the update its world translation equals the local one, and
    // a correct answer is easy to tell.
    entity->getSpatial()->setTranslation(glm::vec3(1.0f, 2.0f, 3.0f));
    entity->getSpatial()->updateGeometricState(0.0f, true);
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), entity->getWorldTranslation()) << "answered, not recursing";
}

// An animated wolf whose moves and immobilisations are recorded; its attack clip is 1 s long,
// "leap" at 0.3 s and "hit01" at 0.8 s.
class RecordingWolf : public MonsterNode {
public:
    using MonsterNode::MonsterNode;
    // Writes down the destination and speed without moving the wolf, so it stays at the origin and
    // the expected distances can be worked out from there.
    void moveFromTo(const glm::vec3& from, const glm::vec3& to, float speed, int32_t kind, bool faceMovement,
                    bool force) override {
        (void)from, (void)kind, (void)faceMovement, (void)force;
        moves.push_back(std::make_pair(to, speed));
    }
    // Makes the wolf subject to the immobilisation of its abilities, so that isImmobilized() shows
    // it.
    bool ignoresAbilityImmobilize() const override { return false; }
    std::vector<std::pair<glm::vec3, float> > moves;
};

class EntityAbilityTest : public ::testing::Test {
protected:
    // Builds the wolf from the model up: a node of the animated type, an animation controller
    // builder for that node, then the wolf that owns both. The clips' event times are what the
    // abilities below read their move start and strike from.
    EntityAbilityTest()
        : type(testsupport::animatedType(
              "wolf", {ClipSpec{"idle", 1.0f, "Loop", {}},
                       ClipSpec{"attack", 1.0f, "Once", {{"leap", 0.3f}, {"hit01", 0.8f}}}})) {
        Handle<eng::Spatial> model = type->createNodeInstance(true);
        // The entity is known by its model's name, which the splash test expects as the acting
        // source.
        model->setName("monster.wolf");
        const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
            kit.scene->getAnimationEventManager(), model, type, AnimationControllerBuilder::SpecificationMap()));
        wolf = new RecordingWolf(kit.scene, model, "Wolf", "Wolf", Handle<MonsterCGO>(), animations);
        kit.scene->addMonster(wolf);
        kit.mainCharacter->maxHealth = kit.mainCharacter->health = 100.0f;
    }

    // `more` is pasted in behind performDuration, so it has to begin with a comma. By default the
    // strike falls on hit01; passing "{ }" for the emissions gives an ability with no strike
    // keyframe.
    Handle<AttackAbilityCGO> ability(const std::string& more = "",
                                     const std::string& emissions = "{ [1] = { name = \"hit01\" } }") {
        return definition<AttackAbilityCGO>(
            "ability.wolf.bite", "{ script = \"cgo/ability/attack\", parameters = { performAnimation = { name = "
                                 "\"attack\" }, emissionKeyframes = " + emissions + ", performDuration = 1.0" + more +
                                 " } }");
    }
    Handle<AbilityTarget> aimedAt(const glm::vec3& point) {
        Handle<AbilityTarget> target(new AbilityTarget);
        target->points.push_back(point);
        return target;
    }
    // A hit on the main character that waits for its confirmation.
    ActionResultIPtr hitOnMain(const std::string& resultId) {
        Handle<HitResultI> hit(new HitResultI);
        // This id is how a result names the main character; needHitConfirm below is what makes the
        // client owe an answer for it.
        hit->id = "character.main";
        hit->resultId = resultId;
        hit->needHitConfirm = true;
        return hit;
    }
    // Lists the answers sent to the facade in the order they were sent, as "r1 hit" or "r1 miss",
    // so that a test can check order and outcome in one comparison.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const auto& c : kit.facade->confirmations) out.push_back(c.resultId + (c.hit ? " hit" : " miss"));
        return out;
    }

    // Members are built in this order: the reader has to be in place before `type` is made from
    // the clips, and the kit before the wolf that joins its scene. They go in reverse, the wolf
    // first.
    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    Handle<AnimatedRenderingType> type;
    Handle<RecordingWolf> wolf;
};

// The wolf is at 0, the ability's origin at x = 5 and the aim at x = 6. The move should begin at
// the leap (0.3 s) and end at the strike (0.8 s), which leaves 0.5 s for the 5 units.
TEST_F(EntityAbilityTest, TheMoveStartsAtTheLeapAndArrivesAtTheStrike) {
    wolf->actionPerformed(ability(", leapKeyframe = \"leap\""), aimedAt(glm::vec3(6.0f, 0.0f, 0.0f)), "",
                          glm::vec3(5.0f, 0.0f, 0.0f), Handle<EntityNode>(), ActionResultIList(), false);
    // An action is merely queued by actionPerformed(); it becomes the current ability in the next
    // frame, so its times can be read from here on.
    kit.step(0.1f);
    ASSERT_TRUE(wolf->getCurrentAbility());
    EXPECT_NEAR(0.3f, wolf->getCurrentAbility()->getMoveStartTime(), 1e-5f);
    EXPECT_NEAR(0.8f, wolf->getCurrentAbility()->getStrikeTime(), 1e-5f);
    EXPECT_TRUE(wolf->moves.empty()) << "not before the leap";
    EXPECT_TRUE(wolf->isImmobilized());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 0.0f), wolf->facingDirection) << "from the origin toward the aim";
    // The countdown runs from the frame the ability starts in.
    kit.step(0.15f);
    EXPECT_TRUE(wolf->moves.empty());
    // The steps add up to 0.1 + 0.15 + 0.1 = 0.35 s, just past the leap at 0.3. At 0.25 s nothing
    // had moved. Without the starting frame's 0.1 s the count would stand at 0.25 now and the move
    // would still be missing.
    kit.step(0.1f);
    ASSERT_EQ(1u, wolf->moves.size());
    EXPECT_EQ(glm::vec3(5.0f, 0.0f, 0.0f), wolf->moves[0].first);
    EXPECT_NEAR(5.0f / 0.5f, wolf->moves[0].second, 1e-4f) << "distance over strike minus move start";
}

// With neither leap nor emission there is no time between move start and strike, so distance over
// time would divide by zero. A fixed speed of 10 is used instead, and the move is made in the
// first frame.
TEST_F(EntityAbilityTest, AnAbilityStruckAtStartWalksThereAtSpeedTen) {
    wolf->actionPerformed(ability("", "{ }"), aimedAt(glm::vec3(0.0f, 0.0f, 4.0f)), "",
                          glm::vec3(3.0f, 0.0f, 4.0f), Handle<EntityNode>(), ActionResultIList(), false);
    kit.step(0.1f);
    ASSERT_EQ(1u, wolf->moves.size());
    EXPECT_EQ(10.0f, wolf->moves[0].second);
}

// Each frame takes at most one ability from the queue. The first becomes current and, since
// another waits, is ended in the same frame; the second follows a frame later and, with nothing
// behind it, runs on.
TEST_F(EntityAbilityTest, TwoActionsInOneFrameFollowEachOtherAndTheFirstEndsAtOnce) {
    const Handle<AttackAbilityCGO> bite = ability();
    for (int i = 0; i < 2; ++i)
        wolf->actionPerformed(bite, aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                              ActionResultIList(), false);
    // Taken before the step, while both are still queued and the back is the later one.
    const Handle<EntityAbility> second = wolf->getAbilityQueue().back();
    kit.step(0.1f);
    const Handle<EntityAbility> first = wolf->getCurrentAbility();
    ASSERT_TRUE(first);
    EXPECT_NE(second, first);
    ASSERT_TRUE(first->getController());
    EXPECT_TRUE(first->getController()->isDone()) << "ended at once: another waits";
    kit.step(0.1f);
    EXPECT_EQ(second, wolf->getCurrentAbility());
    EXPECT_TRUE(wolf->getAbilityQueue().empty());
    EXPECT_FALSE(second->getController()->isDone());
}

// The server waits for an answer to each hit on the main character, so destroying the wolf must
// answer for abilities that never got to strike: r1 as the current one, then r2 to r4 in the order
// they came.
TEST_F(EntityAbilityTest, DestroyingCancelsTheCurrentAbilityThenTheQueueOldestFirst) {
    const Handle<AttackAbilityCGO> bite = ability();
    for (const char* id : {"r1", "r2", "r3", "r4"})
        wolf->actionPerformed(bite, aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                              ActionResultIList{hitOnMain(id)}, false);
    EXPECT_TRUE(kit.facade->confirmations.empty());
    // r1 becomes current; its hit waits for the strike at hit01.
    kit.step(0.1f);
    // With r2 waiting, r1 is also ended early, but that alone sends no answer; its hit stays open
    // until the strike or a cancel.
    EXPECT_TRUE(kit.facade->confirmations.empty());
    wolf->destroy();
    EXPECT_EQ((std::vector<std::string>{"r1 miss", "r2 miss", "r3 miss", "r4 miss"}), answers());
    EXPECT_FALSE(wolf->getCurrentAbility());
    EXPECT_TRUE(wolf->getAbilityQueue().empty());
}

// The confirmation is filed under the keyframe it waits for. Another keyframe of the same clip
// (leap) leaves it waiting, and hit01 answers it as a hit.
TEST_F(EntityAbilityTest, AHitOnTheMainCharacterIsStruckAtItsKeyframeAndAnsweredOnce) {
    wolf->actionPerformed(ability(), aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                          ActionResultIList{hitOnMain("r1")}, false);
    kit.step(0.1f);
    const Handle<EntityAbility> bite = wolf->getCurrentAbility();
    ASSERT_TRUE(bite);
    ASSERT_EQ(1u, bite->getPendingConfirmations().size());
    EXPECT_EQ("hit01", bite->getPendingConfirmations().begin()->second->getKeyframe());
    wolf->forwardKeyframe(1, "attack", "leap");
    EXPECT_TRUE(kit.facade->confirmations.empty());
    wolf->forwardKeyframe(1, "attack", "hit01");
    EXPECT_EQ((std::vector<std::string>{"r1 hit"}), answers());
    // Running on and then destroying the wolf are two more occasions on which the same result
    // could be answered; the count must stay at one.
    kit.step(0.5f, 4);
    wolf->destroy();
    EXPECT_EQ(1u, kit.facade->confirmations.size()) << "exactly once";
}

// A dead actor's ability is not queued. Its results are dealt with inside actionPerformed(), so
// the answer and the warning are there without a step, and the main character's hit counts as
// missed because no strike will come.
TEST_F(EntityAbilityTest, ADeadActorShowsItsResultsAndAnswersTheMainCharacterAsMissed) {
    wolf->alive = false;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // A hit on an id that is not in the scene: it must be passed over with a warning and must not
    // hold up the answer for r1.
    Handle<HitResultI> unknown(new HitResultI);
    unknown->id = "monster.nobody";
    unknown->resultId = "r9";
    wolf->actionPerformed(ability(), aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                          ActionResultIList{hitOnMain("r1"), unknown}, false);
    EXPECT_TRUE(wolf->getAbilityQueue().empty());
    EXPECT_EQ((std::vector<std::string>{"r1 miss"}), answers());
    EXPECT_EQ(1u, capture.count("No entity found for id monster.nobody for hit result"));
}

// A hit that writes down the source its damage is shown from, instead of building it.
class SourceProbeHit : public HitResultI {
public:
    // Keeps a reference to the test's vector and not a copy, so the vector has to exist whenever
    // build() runs.
    SourceProbeHit(const std::string& target, bool splashHit, std::vector<std::string>& sources)
        : sources(sources) {
        id = target;
        splash = splashHit;
    }
    // Stands in for the building of the damage effect: it notes the target, whether it is a splash
    // and the source it was given. The empty handle it returns means that there is no effect to
    // run.
    Handle<FXController> build(const Handle<DamageCGO>&, const Handle<AttackAbilityCGO>&,
                               const Handle<EntityNode>& sourceEntity, const Handle<DamageFXContext>&) override {
        sources.push_back(id + (splash ? " splash from " : " from ") +
                          (sourceEntity ? sourceEntity->getName() : std::string("nothing")));
        return Handle<FXController>();
    }
    std::vector<std::string>& sources;
};

// A plain hit is shown from the actor, a splash from the target of the last plain hit before it,
// or from the actor if there was none. So b's splash after the hit on a comes from a, and c's last
// splash, after the hit on b, from b.
TEST_F(EntityAbilityTest, ASplashIsShownFromTheLastPlainHitBeforeItAndTheSourceIsKeptAcrossHits) {
    kit.addMonster("monster.a", glm::vec3(2.0f, 0.0f, 0.0f));
    kit.addMonster("monster.b", glm::vec3(3.0f, 0.0f, 0.0f));
    kit.addMonster("monster.c", glm::vec3(4.0f, 0.0f, 0.0f));
    std::vector<std::string> sources;
    // Seven results but six entries below: the one with the empty id finds no entity and is not
    // built, and it must not reset the source, so c's next splash still comes from a.
    const ActionResultIList results{
        new SourceProbeHit("monster.c", true, sources),  // before any plain hit: the actor
        new SourceProbeHit("monster.a", false, sources), // the splash source from here on
        new SourceProbeHit("monster.b", true, sources),
        new SourceProbeHit("", false, sources),          // names nothing: keeps the source
        new SourceProbeHit("monster.c", true, sources),
        new SourceProbeHit("monster.b", false, sources), // a new source for what follows
        new SourceProbeHit("monster.c", true, sources)};
    wolf->actionPerformed(ability(), aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                          results, false);
    EXPECT_EQ((std::vector<std::string>{"monster.c splash from monster.wolf", "monster.a from monster.wolf",
                                        "monster.b splash from monster.a", "monster.c splash from monster.a",
                                        "monster.b from monster.wolf", "monster.c splash from monster.b"}),
              sources);
}

// With no ability running there is no strike to wait for, so the results are shown straight away.
// The list is empty here, which leaves the warning as the one thing to see.
TEST_F(EntityAbilityTest, UpdateWithoutAnAbilityShowsTheDamageAtOnceWithOneWarn) {
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    wolf->updateAbility(ability(), aimedAt(glm::vec3(0.0f)), ActionResultIList());
    EXPECT_EQ(1u, capture.count("updateAbility: no active ability (deploy damage only)"));
}

// Two cases in a row. A target without points gives no direction to turn to, so the facing set
// beforehand has to survive. An ability whose controller cannot be built must not stay current, or
// it would block the queue behind it.
TEST_F(EntityAbilityTest, AnAbilityWithoutAimKeepsTheFacingAndAFailedBuildIsClearedNextFrame) {
    wolf->facingDirection = glm::vec3(1.0f, 0.0f, 0.0f);
    wolf->actionPerformed(ability(), Handle<AbilityTarget>(new AbilityTarget), "", glm::vec3(0.0f),
                          Handle<EntityNode>(), ActionResultIList(), false);
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 0.0f), wolf->facingDirection);

    // A definition without perform animation cannot make a controller.
    const Handle<AttackAbilityCGO> broken(new AttackAbilityCGO);
    // Made without the Lua helper, so the name has to be set by hand.
    broken->name = "ability.broken";
    wolf->actionPerformed(broken, aimedAt(glm::vec3(0.0f, 0.0f, 1.0f)), "", glm::vec3(0.0f), Handle<EntityNode>(),
                          ActionResultIList(), false);
    // Two steps, because the ability from the first case is still current: it has to give way, and
    // the broken one has to come up and be cleared. After that neither the current ability nor the
    // queue holds anything.
    kit.step(0.1f);
    kit.step(0.1f);
    EXPECT_FALSE(wolf->getCurrentAbility());
    EXPECT_TRUE(wolf->getAbilityQueue().empty());
}

} // namespace entitynodetest
