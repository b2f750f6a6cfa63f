// What each view publishes, to whom, and what it does to its entity's scene node.
#include "ViewFixture.h"

#include "levelscene/EntityNodes.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace LevelServer;
using namespace listenerstest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// GoogleTest builds a fresh fixture for each test, so the clock starts at 100 seconds again and no
// view, node or subscriber carries over.
class ViewsTest : public ViewFixture {};

TEST_F(ViewsTest, ACharacterJoinsWithItsNodeAndAnAnnouncement) {
    // Subscribed before the join, so the announcement arrives as an update. A later subscriber
    // would learn of the character from its snapshot instead.
    eng::Handle<RecordingSink> other = subscribe("rogue");
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(1.5f, 0.0f, -2.0f));
    hero->joinLevel(*topic);

    EXPECT_TRUE(topic->getViews().count(eng::Handle<View>(hero->view)));
    SceneNode* node = scene->findNode("hero");
    // Stops here on null, because the next comparison would also pass if both the view's node and
    // the scene's were missing.
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(hero->view->getNode().get(), node);
    EXPECT_THAT(received(other),
                ElementsAre("SAAddCharacter player \"s:hero\" index 0 entity \"hero\" name \"name of s:hero\" sgo "
                            "\"character.knight\" health 100/100 dead false at (1.5 0 -2) heading 0 speed 0 yaw 0 "
                            "ride \"\""));
}

TEST_F(ViewsTest, ACharactersMovesGoToEveryOtherPlayerOnly) {
    // The hero joins before either sink subscribes, so the lists below hold the moves and no
    // SAAddCharacter line.
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(0.0f));
    hero->joinLevel(*topic);
    eng::Handle<RecordingSink> own = subscribe("hero");
    eng::Handle<RecordingSink> other = subscribe("rogue");

    hero->move(glm::vec3(0.0f, 0.0f, 6.0f), GameContract::RUN); // heading 0, 6 units at 6 per second
    // Half a second at 6 units per second covers 3 of the 6 units, which is why the dash is
    // expected from 0 3 to 0 6.
    clock->advance(IceUtil::Time::milliSeconds(500));
    // Labelled after the first move was published, so that message carries an empty ride and the
    // dash carries "train.1".
    hero->getPath()->setLabel("train.1");
    hero->view->moved(GameContract::DASH); // from (0, 3) with 3 units to go along +z

    // This sink was given the entity id "hero", the mover's own, and gets neither message, while
    // the rogue's sink gets both.
    EXPECT_THAT(received(own), IsEmpty());
    EXPECT_THAT(received(other),
                ElementsAre("SAMoved \"hero\" at 0 0 heading 0 speed 51 type 1 ride \"\"",
                            "SADashed \"hero\" from 0 3 to 0 6 speed 51 ride \"train.1\""));
}

TEST_F(ViewsTest, AMonstersMovesGoToEveryoneAndRideNothing) {
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(2.0f, 0.0f, 2.0f));
    rat->spawn(*topic, "spawn.dig", 1.5f);
    // Subscribing after the spawn keeps SAAddMonster out of the updates.
    eng::Handle<RecordingSink> sink = subscribe("hero");
    // The same label that shows up as the ride of a character's dash must leave the monster's ride
    // empty.
    rat->getPath()->setLabel("train.1");

    rat->move(glm::vec3(6.0f, 0.0f, 2.0f)); // along +x: heading pi/2, 4 units at 4 per second
    // The clock has not advanced since the move, so the path still begins at 2 2. The speed of 4
    // is expected as 34 and the character's 6 as 51, both 8.5 times the value; a quarter turn is
    // 63, from 255 / 4 = 63.75 with the fraction dropped.
    rat->view->movedDirect(GameContract::CHARGE);
    EXPECT_THAT(received(sink),
                ElementsAre("SAMonsterMoved \"rat\" at 2 2 heading 63 speed 34 distance 34 type 0 ride \"\"",
                            "SAMonsterMovedDirect \"rat\" from 2 2 to 6 2 speed 34 type 4"));
}

TEST_F(ViewsTest, ADespawnIsTheMonstersOnlyRemoval) {
    eng::Handle<RecordingSink> sink = subscribe("hero");
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(0.0f));
    rat->spawn(*topic, "spawn.dig", 1.5f);
    ASSERT_NE(nullptr, scene->findNode("rat"));
    // A handle of the test's own, so the view can be detached again and looked up after the
    // despawn without going through the monster.
    eng::Handle<MonsterView> view = rat->view;

    // The time of 45 is expected as 255, the top of a byte: at the 8.5 steps per unit seen for
    // speeds it would be 382.5, which does not fit.
    rat->despawn("despawn.burrow", 45.0f);
    view->detach(); // a second leave announces nothing either
    EXPECT_EQ(nullptr, scene->findNode("rat"));
    EXPECT_FALSE(topic->getViews().count(eng::Handle<View>(view)));
    EXPECT_THAT(received(sink), ElementsAre(HasSubstr("SAAddMonster monster \"rat\""),
                                            "SARemoveMonster \"rat\" \"despawn.burrow\" 255"));

    // A monster destroyed with its removal announced goes with an empty animation, once.
    eng::Handle<StandInMonster> bat = makeMonster("bat", glm::vec3(0.0f));
    bat->spawn(*topic, "", 0.0f);
    view = bat->view;
    // Here the removal comes from leave and not from despawn, so there is no animation name to
    // send and the expected line ends in "" and 0.
    bat->leave(true);
    view->detach();
    // The sink keeps what it has received since it subscribed, so the rat's two lines come first
    // again. One removal per monster shows that neither extra detach announced anything.
    EXPECT_THAT(received(sink), ElementsAre(HasSubstr("SAAddMonster monster \"rat\" "), "SARemoveMonster \"rat\" \"despawn.burrow\" 255",
                                            HasSubstr("SAAddMonster monster \"bat\" "), "SARemoveMonster \"bat\" \"\" 0"));
}

TEST_F(ViewsTest, APickedPropNamesItsPickerAndLosesItsNodeAtOnce) {
    eng::Handle<RecordingSink> sink = subscribe("hero");
    eng::Handle<StandInProp> coin(new StandInProp("coin.1", glm::vec3(3.0f, 0.0f, 4.0f)));
    coin->createView(*topic, true, "chest.1");
    ASSERT_NE(nullptr, scene->findNode("coin.1"));
    eng::Handle<LevelPropView> view = coin->view;

    // The picker's id travels in the removal message. The scene node is checked before any flush,
    // so it must go during this call and not when updates are delivered.
    coin->pickup("hero");
    EXPECT_EQ(nullptr, scene->findNode("coin.1"));
    EXPECT_TRUE(topic->getViews().count(eng::Handle<View>(view))) << "the view stays registered";
    view->detachProp(true); // no second removal
    EXPECT_THAT(received(sink), ElementsAre("SAAddProp prop \"coin.1\" go \"prop.coin\" quantity 5 at (3 0 4) yaw 0 "
                                            "targetable true parent \"chest.1\"",
                                            "SARemoveProp \"coin.1\" by \"hero\""));
}

TEST_F(ViewsTest, APropThatWentWithItsActionIsNotRemovedAgain) {
    eng::Handle<RecordingSink> sink = subscribe("hero");
    eng::Handle<StandInProp> barrel(new StandInProp("barrel", glm::vec3(0.0f)));
    barrel->createView(*topic, true, "");
    GameContract::BlockResultPtr blocked = new GameContract::BlockResult();
    blocked->id = "hero";
    // The sixth argument, true, is published as "destroy true". Clients learn from this message
    // that the prop is gone, so the removal that follows must stay silent.
    barrel->view->actionPerformed(glm::vec3(0.0f), 1, glm::vec3(0.0f), "explode", true, "hero",
                                  GameContract::ActionResultSeq(1, blocked));
    // An announcement is asked for, yet no SARemoveProp for the barrel is expected, since the
    // action already told of it. The node still has to leave the scene.
    barrel->destroy(true);
    EXPECT_EQ(nullptr, scene->findNode("barrel"));

    // A prop that is taken away quietly, and one that is announced, for comparison.
    eng::Handle<StandInProp> quiet(new StandInProp("quiet", glm::vec3(0.0f)));
    quiet->createView(*topic, true, "");
    // With false the prop goes without a message: its SAAddProp line is the last the subscriber
    // hears of it.
    quiet->destroy(false);
    eng::Handle<StandInProp> loud(new StandInProp("loud", glm::vec3(0.0f)));
    // Skipping the announcement does not skip the node, and the later removal is still published,
    // with an empty picker because nobody took the prop.
    loud->createView(*topic, false, ""); // not announced on creation
    ASSERT_NE(nullptr, scene->findNode("loud"));
    loud->destroy(true);

    EXPECT_THAT(received(sink),
                ElementsAre(HasSubstr("SAAddProp prop \"barrel\""),
                            "SAActionPerformed \"barrel\" at (0 0 0) ability 1 target (0 0 0) variant \"explode\" "
                            "destroy true targetId \"hero\" results [::GameContract::BlockResult \"hero\"]",
                            HasSubstr("SAAddProp prop \"quiet\""), "SARemoveProp \"loud\" by \"\""));
}

TEST_F(ViewsTest, AViewLeavingLateDoesNotTakeANewerNodeOfItsId) {
    eng::Handle<StandInCharacter> first = makeCharacter("hero", glm::vec3(0.0f));
    first->joinLevel(*topic);
    // Keeps the first view reachable, so it can be detached after its successor has taken over the
    // id.
    eng::Handle<CharacterView> stale = first->view;
    eng::Handle<StandInCharacter> second = makeCharacter("hero", glm::vec3(1.0f, 0.0f, 1.0f));
    second->joinLevel(*topic); // the scene replaces the node filed under the id

    // Detaching must compare nodes and not just ids. Removing whatever is filed under "hero" would
    // take the second character's node out of the scene.
    stale->detach();
    EXPECT_EQ(second->view->getNode().get(), scene->findNode("hero"));
    // The view that owns the current node does remove it, so the check above did not pass merely
    // because detaching leaves nodes alone.
    second->leave(true);
    EXPECT_EQ(nullptr, scene->findNode("hero"));
}

TEST_F(ViewsTest, ACharacterLeavingAnnouncesItsRemovalWhenAsked) {
    eng::Handle<RecordingSink> sink = subscribe("rogue");
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(0.0f));
    hero->joinLevel(*topic);
    eng::Handle<StandInCharacter> quiet = makeCharacter("quiet", glm::vec3(0.0f));
    quiet->joinLevel(*topic);
    // This flag is the trailing true of the SARemoveCharacter line. Whether the line is sent at
    // all depends on the argument of leave, as the quiet character shows.
    hero->view->setRemovalFlag(true);
    hero->leave(true);
    quiet->leave(false);
    EXPECT_EQ(nullptr, scene->findNode("hero"));
    EXPECT_EQ(nullptr, scene->findNode("quiet"));
    EXPECT_THAT(received(sink), ElementsAre(HasSubstr("SAAddCharacter"), HasSubstr("SAAddCharacter"),
                                            "SARemoveCharacter \"hero\" true"));
}

TEST_F(ViewsTest, HealthGoesOutOnceForEachChange) {
    eng::Handle<RecordingSink> sink = subscribe("rogue");
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(0.0f));
    hero->setHealth(80, 80); // no view yet: nothing
    hero->joinLevel(*topic);
    // The maximum comes first and the current value second, so (100, 40) is published as 40/100.
    hero->setHealth(100, 40);
    hero->setCurrentHealth(30, "rat");
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    // The door's view adds no line of its own to the updates; the first message about the door is
    // its health.
    door->createView(*topic);
    door->setHealth(10, 4);
    EXPECT_THAT(received(sink), ElementsAre(HasSubstr("SAAddCharacter"), "SASetHealth \"hero\" 40/100",
                                            "SASetCurrentHealth \"hero\" 30 from \"rat\"", "SASetHealth \"door\" 4/10"));
}

TEST_F(ViewsTest, BeingCharacterAndMonsterOperations) {
    eng::Handle<RecordingSink> sink = subscribe("watcher");
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(0.0f));
    hero->joinLevel(*topic);
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(0.0f));
    rat->spawn(*topic, "", 0.0f);
    sink->batches.clear();
    // The join and spawn announcements may still be waiting in the topic. Flushing moves them into
    // the sink and the clear after it drops them, so the list below begins at the emote.
    topic->flushObservers();
    sink->batches.clear();

    CharacterView& h = *hero->view;
    h.emote("wave");
    h.abilityUpdated(glm::vec3(1, 0, 1), 3, glm::vec3(2, 0, 2), GameContract::ActionResultSeq());
    h.abilityEnded(3);
    // The height of 5 is not sent, just 1 and 2. Half a turn is 127, from 255 / 2 = 127.5 with the
    // fraction dropped.
    h.setOrientation(static_cast<float>(M_PI), glm::vec3(1, 5, 2), true);
    h.setStatus("away");
    // The time is held at 255 as in the despawn, but the position keeps its height here.
    h.teleport(45.0f, glm::vec3(4, 1, 4), true);
    // The 356 passed in is expected to arrive as 100%.
    h.resurrect(glm::vec3(0, 0, 1), 356, new GameContract::EntityEffect("fx.res", "hero", "entityfx.resurrecting"));
    h.swap(hero->info(), true);
    h.removeConsumable("potion");
    h.setResurrectable(true);
    MonsterView& r = *rat->view;
    r.showHealthBar(true);
    r.setAggroTarget("hero", true);
    r.setVulnerable(false);
    r.setAlignment(true);

    // Calls on two different views come out in the order they were made, so the topic keeps one
    // sequence across views.
    EXPECT_THAT(received(sink),
                ElementsAre("SAEmote \"hero\" \"wave\"",
                            "SAAbilityUpdated \"hero\" at (1 0 1) ability 3 target (2 0 2) results []",
                            "SAAbilityEnded \"hero\" ability 3", "SASetOrientation \"hero\" at 1 2 heading 127 true false",
                            "SAStatus \"hero\" \"away\"", "SATeleport \"hero\" to (4 1 4) time 255 true",
                            "SAResurrectCharacter \"hero\" 100% at (0 0 1) effect \"fx.res\"",
                            HasSubstr("SASwapCharacter player \"s:hero\""), "SARemoveConsumable \"hero\" \"potion\"",
                            "SASetResurrectable \"hero\" true", "SAShowHealthBar \"rat\" true",
                            "SASetAggroTarget \"rat\" \"hero\" true", "SASetVulnerable \"rat\" false",
                            "SASetAlignment \"rat\" true"));
    // Index 7 is the swap message, of which the list above checks just the beginning. Reading
    // again is harmless, as the sink keeps its updates.
    EXPECT_THAT(received(sink)[7], HasSubstr("external true"));
}

TEST_F(ViewsTest, TheLevelViewPublishesLevelWideChanges) {
    // Lowers the views' logger to debug while the test runs, so that the camera pan lines reach
    // the appender below.
    testsupport::ScopedLogLevel debug("com.corvane.server.listeners", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    eng::Handle<RecordingSink> sink = subscribe("hero");
    levelView->addLevelEffects(
        GameContract::LevelEffectSeq(1, new GameContract::LevelEffect("le.1", "fx.rain", GameContract::Vector(), 0)));
    levelView->removeEffects(Ice::StringSeq{"le.1", "fx.2"});
    levelView->startCameraPan("pan.1", true, glm::vec3(3, 0, -3), 1.5f, true, false);
    levelView->stopCameraPan("pan.1");
    levelView->removeAura("aura.1");
    levelView->removePlayer("s:7");
    levelView->monsterDied("rat");
    levelView->unlockLevel();

    EXPECT_THAT(received(sink),
                ElementsAre("SAAddLevelEffects [\"le.1\"]", "SARemoveEffects [\"le.1\" \"fx.2\"]",
                            "SAStartCameraPan \"pan.1\" true to (3 0 -3) zoom 1.500000 true false",
                            "SAStopCameraPan \"pan.1\"", "SARemoveAura \"aura.1\"", "SARemovePlayer \"s:7\"",
                            "SAMonsterDied \"rat\"", "SAUnlockLevel 0"));
    // Eight calls were made and two lines are expected: an exact match also shows that the other
    // six log nothing to this appender.
    EXPECT_THAT(capture.messages(), ElementsAre("Start camera pan: pan.1", "Stop camera pan: pan.1"));
}

TEST_F(ViewsTest, TheSnapshotHoldsEveryRegisteredViewsPart) {
    level->timerSeconds = 40;
    level->destroyedProps = {"crate.1"};
    eng::Handle<StandInCharacter> hero = makeCharacter("hero", glm::vec3(1.0f, 0.0f, 1.0f));
    hero->joinLevel(*topic);
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(2.0f, 0.0f, 0.0f));
    rat->spawn(*topic, "", 0.0f);
    eng::Handle<StandInProp> coin(new StandInProp("coin", glm::vec3(0.0f)));
    coin->createView(*topic, true, "");
    eng::Handle<StandInProp> taken(new StandInProp("taken", glm::vec3(0.0f)));
    taken->createView(*topic, true, "");
    // The view of a picked prop stays registered, so the snapshot has to leave it out by the
    // prop's state and not by its absence from the topic.
    taken->pickup("hero");
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    door->createView(*topic);

    // Subscribing comes last because the snapshot is taken at that moment. It needs no flush and
    // is kept apart from the updates.
    eng::Handle<RecordingSink> sink = subscribe("rogue");
    EXPECT_EQ(1, level->described);
    // The parts are grouped by kind and not by creation: the door was made after the coin but
    // comes before it. The level's own data closes the list.
    EXPECT_THAT(sink->snapshots.at(0),
                ElementsAre(HasSubstr("player \"s:hero\""), HasSubstr("monster \"rat\""),
                            HasSubstr("sceneObject \"door\""), HasSubstr("prop \"coin\""),
                            "destroyed [\"crate.1\"]", "timer 40 joinable true"));
}

} // namespace
