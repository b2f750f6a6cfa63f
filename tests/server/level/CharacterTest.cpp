// Player characters in a level: construction from the builder, the character record, joining
// the topic, the client's moves under the server's authority, placements, swaps, teleports,
// death and resurrection, abilities, removal, and the Lua class.
#include "CharacterFixture.h"

#include "level/Path.h"
#include "listeners/Views.h"
#include "lua/LuaInvocation.h"
#include "util/Shape.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace LevelServer;
using namespace chartest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The float nearest to pi, which is also what a float arc tangent gives for half a turn; the
// orientation test can therefore compare with it exactly.
const float kPi = 3.14159265f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Leaves the client's proxy and the session bridge null, so these tests observe the character
// through its getters, the topic's subscribers, the script's calls and the level's events.
class CharacterTest : public CharacterFixture {};

// The record of an iOS player (whose dead marks count) whose alternate, the archer, is dead.
std::string deadArcherRecord() {
    std::string text = RECORD;
    // The archer is the one entry with an attackUpgrade of 0, so the first match is the right one.
    // If the spacing of RECORD changed, find() would return npos and replace() would throw, so the
    // tests fail instead of running with a living archer.
    const std::string alive = "\"attackUpgrade\": 0, \"dead\": false";
    text.replace(text.find(alive), alive.size(), "\"attackUpgrade\": 0, \"dead\": true");
    return text.insert(1, "\"ios\": true, ");
}

TEST_F(CharacterTest, BuiltInsideAnObstructionItStartsExactlyAtItsEntrance) {
    // The entrance at (0.1, 0, 0.1) lies in a cell blocked for everybody.
    std::vector<std::string> rows(16, std::string(16, '.'));
    // Cells are 0.25 units wide and the grid starts at -2, so cell 8 covers 0 to 0.25 on both axes
    // and contains the entrance at 0.1.
    rows[8][8] = '#';
    // Replaced before build(), because the builder is given the grid that the fixture holds at
    // that moment.
    grid = gridtest::makeGrid(rows, -2.0f, -2.0f);
    const glm::vec3 entrance(0.1f, 0.0f, 0.1f);
    eng::Handle<Character> hero = build(record(), entrance);

    // Compared exactly: the start is not shifted to a free cell or to a cell's centre, even though
    // the path finder would not let anybody walk there.
    EXPECT_EQ(entrance, hero->getPosition());
    EXPECT_EQ(entrance, hero->getLastKnownPosition());
    EXPECT_EQ(PathFinder::CHARACTER, hero->getPath()->getEntityType());
    // What the script set, and what the record gave.
    EXPECT_EQ(6.0f, hero->getSpeed());
    EXPECT_EQ(6.0f, hero->getCurrentSpeed());
    EXPECT_EQ(0.5f, hero->getSize());
    // The script's 100 is taken as it is; the healthUpgrade of 1 in the record adds nothing here.
    EXPECT_EQ(100, hero->getTotalHealth());
    EXPECT_EQ(100, hero->getCurrentHealth());
    EXPECT_EQ(60, hero->getAlternateHealth());
    EXPECT_EQ(60, hero->getAlternateTotalHealth());
    EXPECT_EQ("ready", hero->getStatus());
    // The character's own sgo id stays empty; the ids from the record are found under the main and
    // the alternate one.
    EXPECT_EQ("", hero->getSgoId());
    EXPECT_EQ("character.knight", hero->getMainSgoId());
    EXPECT_EQ("character.archer", hero->getAlternateSgoId());
    EXPECT_THAT(hero->getRelics(), ElementsAre("relic.amber"));
    EXPECT_TRUE(hero->isAlive());
    EXPECT_TRUE(hero->isTargetable());
    EXPECT_FALSE(hero->isAlternateDead());
}

TEST_F(CharacterTest, JoiningPublishesTheRecordToThePlayersAndActivatesTheScript) {
    // Subscribed before the join, so the arrival reaches it as an update; the later subscriber
    // finds the same character in its snapshot instead.
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Character> hero = build(record(), glm::vec3(1.0f, 0.0f, 2.0f));
    hero->initialize();
    hero->joinLevel(*topic);
    // A second join must neither publish the character again nor activate the script twice; the
    // list below holds exactly one line.
    hero->joinLevel(*topic); // once only

    EXPECT_THAT(received(other), ElementsAre("SAAddCharacter player \"s:42\" index 0 entity \"0\" name \"Ada\" sgo "
                                             "\"character.knight\" health 100/100 dead false at (1 0 2) heading 0 "
                                             "speed 0 yaw 0 ride \"\""));
    EXPECT_THAT(calls(), HasSubstr("initialize 0; activate 0"));
    EXPECT_EQ(hero->getCharacterView(), hero->getView());

    // A later subscriber finds it in the snapshot.
    eng::Handle<listenerstest::RecordingSink> late = subscribe("late");
    ASSERT_EQ(1u, late->snapshots.size());
    EXPECT_THAT(late->snapshots[0], Contains(HasSubstr("entity \"0\" name \"Ada\"")));

    // Puts together the parts of a player's description: status and relics come from the record,
    // the skin from the entry of the active character, and the abilities from the script, in the
    // order in which it listed them.
    const GameContract::LevelPlayerInfo info = hero->describe();
    EXPECT_EQ(60, info.intValue);
    EXPECT_FALSE(info.flagA);
    EXPECT_TRUE(info.flagB);
    EXPECT_EQ("ready", info.text);
    EXPECT_THAT(info.names, ElementsAre("relic.amber"));
    EXPECT_EQ("red", info.state.skin);
    EXPECT_THAT(info.state.abilities, ElementsAre("slash", "block"));
    EXPECT_TRUE(info.timedNames.empty());
}

TEST_F(CharacterTest, AMoveGoesToTheOtherPlayersWithTheClientsTypeAndRide) {
    eng::Handle<Character> hero = enter();
    // Subscribed under the character's own id, as its client would be. It stays empty at the end,
    // since the client that made the moves must not receive them back.
    eng::Handle<listenerstest::RecordingSink> own = subscribe(hero->getId());
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");

    // Along +x (heading pi/2) at 6 units per second, on train7.
    hero->applyMove(glm::vec3(0.0f), 5.0f, GameContract::RUN, "train7", kPi / 2.0f, 6.0f);
    EXPECT_TRUE(hero->isMoving());
    EXPECT_EQ(0.0f, hero->getCurrentSpeed());
    // Half a second at 6 units per second is 3 units. The whole move of 5 units takes about 0.83
    // seconds, so it is over after the further second below.
    advance(IceUtil::Time::milliSeconds(500));
    EXPECT_NEAR(3.0f, hero->getPosition().x, 1e-4f);
    advance(IceUtil::Time::seconds(1));
    // The path speed is the client's once the move is over.
    EXPECT_EQ(6.0f, hero->getCurrentSpeed());

    // A dash: from where it stands, 5 units along +z at 10 per second.
    hero->applyMove(glm::vec3(5.0f, 0.0f, 0.0f), 5.0f, GameContract::DASH, "", 0.0f, 10.0f);

    // Heading and speed travel as single bytes. A quarter turn is 255 / 4 = 63.75, cut to 63;
    // speeds are scaled so that 30 units per second fill the byte, which makes 6 into 51 and 10
    // into 85. A dash names both its ends instead of a heading: 5 units along +z from (5, 0) lead
    // to (5, 5).
    EXPECT_THAT(received(other), ElementsAre("SAMoved \"0\" at 0 0 heading 63 speed 51 type 1 ride \"train7\"",
                                             "SADashed \"0\" from 5 0 to 5 5 speed 85 ride \"\""));
    EXPECT_THAT(received(own), IsEmpty());
}

TEST_F(CharacterTest, AMoveDuringACameraPanDoesNothing) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // While movement is locked the whole request is dropped, including the position reported with
    // it, so the last known position stays at the origin.
    hero->setMovementLocked(true);
    hero->applyMove(glm::vec3(1.0f, 0.0f, 1.0f), 5.0f, GameContract::WALK, "", 0.0f, 6.0f);

    EXPECT_FALSE(hero->isMoving());
    EXPECT_EQ(glm::vec3(0.0f), hero->getLastKnownPosition());
    EXPECT_THAT(received(other), IsEmpty());
}

// The client's position is taken only within reach of the server's: speed 6 for one second plus
// the tolerance of 1.5 units.
TEST_F(CharacterTest, ReportedPositionsAreHeldToTheServersReach) {
    // The first index runs along x and the second along z. Cell 88 covers x from 2 to 2.25 and
    // cell 80 covers z from 0 to 0.25, so the reported point (2.1, 0, 0.1) falls into the blocked
    // one.
    std::vector<std::string> rows(160, std::string(160, '.'));
    rows[80 + 8][80] = '#'; // the cell of (2, *, 0)
    grid = gridtest::makeGrid(rows, -20.0f, -20.0f);
    struct Case {
        const char* name;
        glm::vec3 reported;
        glm::vec3 accepted;
    };
    // The reach is 6 * 1 + 1.5 = 7.5 units. A point 4 units away is taken, with its height of 3
    // replaced by that of the ground; one 12 units away is shortened to 7.5 along the same line; a
    // blocked one is not moved to a neighbouring cell but gives way to where the server has the
    // character.
    const Case cases[] = {
        {"within reach", glm::vec3(4.0f, 3.0f, 0.0f), glm::vec3(4.0f, 0.0f, 0.0f)},    // height from the ground
        {"out of reach", glm::vec3(0.0f, 0.0f, 12.0f), glm::vec3(0.0f, 0.0f, 7.5f)},   // pulled in along the line
        {"blocked cell", glm::vec3(2.1f, 0.0f, 0.1f), glm::vec3(0.0f, 0.0f, 0.0f)},    // the server's position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case enters a character of its own at the origin, so that one case's accepted
        // position and used-up time do not change the reach of the next.
        eng::Handle<Character> hero = enter();
        advance(IceUtil::Time::seconds(1));
        hero->setPosition(c.reported);
        EXPECT_NEAR(c.accepted.x, hero->getLastKnownPosition().x, 1e-4f);
        EXPECT_NEAR(c.accepted.y, hero->getLastKnownPosition().y, 1e-4f);
        EXPECT_NEAR(c.accepted.z, hero->getLastKnownPosition().z, 1e-4f);
        // The corrected point is stored in both places. If the two differed, the next report would
        // be measured from another position than the one the others see.
        EXPECT_EQ(hero->getLastKnownPosition(), hero->getPosition());
    }
}

TEST_F(CharacterTest, MovesWithValuesThatAreNotFiniteAreRefusedAndTheSpeedIsCapped) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    const glm::vec3 here(0.0f);
    // Each of these five calls spoils one argument and leaves the others valid, so a missing check
    // shows up as a published move. A negative distance is refused like an infinite one.
    hero->applyMove(glm::vec3(kNaN, 0.0f, 0.0f), 5.0f, GameContract::WALK, "", 0.0f, 6.0f);
    hero->applyMove(here, std::numeric_limits<float>::infinity(), GameContract::WALK, "", 0.0f, 6.0f);
    hero->applyMove(here, -5.0f, GameContract::WALK, "", 0.0f, 6.0f);
    hero->applyMove(here, 5.0f, GameContract::WALK, "", kNaN, 6.0f);
    hero->applyMove(here, 5.0f, GameContract::WALK, "", 0.0f, kNaN);
    // Placement has its own check: a NaN in the height alone is enough to refuse the point.
    EXPECT_FALSE(hero->placeAt(glm::vec3(0.0f, kNaN, 1.0f)));
    EXPECT_FALSE(hero->isMoving());
    EXPECT_THAT(received(other), IsEmpty());

    // 300 units per second count as 30: five units take a sixth of a second.
    hero->applyMove(here, 5.0f, GameContract::WALK, "", 0.0f, 300.0f);
    // The speed is capped before it is published: 30 is the top of the byte's range and gives 255.
    // Uncapped, 300 would not fit.
    EXPECT_THAT(received(other), ElementsAre("SAMoved \"0\" at 0 0 heading 0 speed 255 type 0 ride \"\""));
    // 0.1 seconds at 30 units per second are 3 units, and heading 0 points along +z. At the
    // requested 300 the move would have ended at 5.
    advance(IceUtil::Time::milliSeconds(100));
    EXPECT_NEAR(3.0f, hero->getPosition().z, 1e-3f);
}

TEST_F(CharacterTest, PlacingEndsTheMoveAndShowsTheStop) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // After 200 milliseconds at 5 units per second the character stands at z = 1, the very point
    // it is then placed at. The first placement still returns true, because a move had to be
    // ended; the second has neither a move to end nor a distance to cover.
    hero->applyMove(glm::vec3(0.0f), 5.0f, GameContract::CHARGE, "", 0.0f, 5.0f);
    advance(IceUtil::Time::milliSeconds(200));

    EXPECT_TRUE(hero->placeAt(glm::vec3(0.0f, 0.0f, 1.0f)));
    EXPECT_FALSE(hero->isMoving());
    EXPECT_EQ(glm::vec3(0.0f, 0.0f, 1.0f), hero->getPosition());
    // Standing there already: nothing to show.
    EXPECT_FALSE(hero->placeAt(glm::vec3(0.0f, 0.0f, 1.0f)));
    // Speed 5 is sent as 42, from 5 * 8.5 = 42.5 cut down. The stop is sent as a move of speed 0
    // and type 0, whatever type the ended move had.
    EXPECT_THAT(received(other), ElementsAre("SAMoved \"0\" at 0 0 heading 0 speed 42 type 4 ride \"\"",
                                             "SAMoved \"0\" at 0 1 heading 0 speed 0 type 0 ride \"\""));
}

TEST_F(CharacterTest, SwappingExchangesTheTwoCharactersHealth) {
    // The archer is dead: the record is an iOS player's, whose dead marks count.
    eng::Handle<Database::Player> player = record(deadArcherRecord());
    eng::Handle<Character> hero = build(player);
    // A swap has to be announced through the view, so before the join it is ignored as a whole:
    // the main character stays active and the health is not exchanged.
    hero->swap(false, 50, 3.0f); // no view yet: nothing happens
    EXPECT_TRUE(hero->isMainActive());

    hero->joinLevel(*topic);
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // The total comes first and the current value second. The uneven 80 of 100 lets the test
    // follow the knight's numbers to the alternate's side.
    hero->setHealth(100, 80);
    ASSERT_EQ(0, hero->getAlternateHealth());
    hero->swap(false, 50, 3.0f);

    // The new total of 50 and the speed of 3 come from the swap's arguments, but the current
    // health is what the archer had, 0. Swapping to a dead character therefore leaves the player
    // dead.
    EXPECT_EQ(50, hero->getTotalHealth());
    EXPECT_EQ(0, hero->getCurrentHealth());
    EXPECT_TRUE(hero->isDead());
    EXPECT_EQ(80, hero->getAlternateHealth());
    EXPECT_EQ(100, hero->getAlternateTotalHealth());
    EXPECT_EQ(3.0f, hero->getPath()->getSpeed());
    EXPECT_EQ("character.archer", player->getLastCharacterId());
    EXPECT_EQ("character.knight", player->getLastAlternativeCharacterId());
    // The lines order their numbers differently: the health update shows the current value before
    // the total, 80/100, the swap the total before the current one, 50/0.
    EXPECT_THAT(received(other), ElementsAre("SASetHealth \"0\" 80/100",
                                             "SASwapCharacter player \"s:42\" index 0 entity \"0\" name \"Ada\" sgo "
                                             "\"character.archer\" health 50/0 dead true at (0 0 0) heading 0 speed 0 "
                                             "yaw 0 ride \"\" external false"));
    // Skin and scale now come from the other character: green from the archer's entry in the
    // record, 0.8 from the alternate scale set by the script.
    EXPECT_EQ("green", hero->describe().state.skin);
    EXPECT_EQ(0.8f, hero->describe().state.scale);
}

TEST_F(CharacterTest, AnExternalSwapShowsAnotherObjectWithoutSkin) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // The skin belongs to the player's own character, so it is left empty while another object is
    // shown; the scale is the one given here. Ending the external swap brings back the knight's id
    // and skin from the record.
    hero->beginSwapExternal("monster.golem", 2.0f);
    EXPECT_EQ("", hero->describe().state.skin);
    EXPECT_EQ(2.0f, hero->describe().state.scale);
    hero->endSwapExternal();
    EXPECT_EQ("red", hero->describe().state.skin);

    const std::vector<std::string> updates = received(other);
    ASSERT_EQ(2u, updates.size());
    EXPECT_THAT(updates[0], HasSubstr("sgo \"monster.golem\""));
    EXPECT_THAT(updates[0], HasSubstr("external true"));
    EXPECT_THAT(updates[1], HasSubstr("sgo \"character.knight\""));
    EXPECT_THAT(updates[1], HasSubstr("external false"));
}

TEST_F(CharacterTest, ATeleportIsReportedOnceAndHoldsUntilTheClientHasShownIt) {
    eng::Handle<Character> hero = enter();
    EXPECT_TRUE(hero->teleport(new Circle(glm::vec3(5.0f, 0.0f, 5.0f), 1.0f), 1.0f, false));
    EXPECT_TRUE(hero->isTeleporting());
    // Taking the mark also ends the teleport, so the second question is answered with false and
    // isTeleporting() turns false without the client's report.
    EXPECT_TRUE(hero->consumeTeleported());
    EXPECT_FALSE(hero->consumeTeleported());
    EXPECT_FALSE(hero->isTeleporting());

    hero->teleport(new Circle(glm::vec3(5.0f, 0.0f, 5.0f), 1.0f), 1.0f, false);
    // The client's report ends the teleporting state but leaves the mark on the path. Whoever asks
    // consumeTeleported() next still learns of the jump, even if the client was quicker.
    hero->teleportCompleted();
    EXPECT_FALSE(hero->isTeleporting());
    EXPECT_TRUE(hero->consumeTeleported()); // the path's own mark is still there
}

TEST_F(CharacterTest, RestoreRevivesADeadAlternateExceptOnPlatformKind1) {
    struct Case {
        int kind;
        int32_t alternate;
    };
    // Both cases use the same record with a dead archer; only the platform kind differs. Restoring
    // brings the alternate back to its total of 60 on Steam and leaves it at 0 on iOS.
    for (const Case& c : {Case{LSInstance::PLATFORM_STEAM, 60}, Case{LSInstance::PLATFORM_IOS, 0}}) {
        SCOPED_TRACE(c.kind);
        instance->setPlatformKind(c.kind);
        eng::Handle<Character> hero = build(record(deadArcherRecord()));
        // Lowered to 10 of 100, so that the active character's restoration shows as well; it
        // happens on both platforms.
        hero->setHealth(100, 10);
        ASSERT_TRUE(hero->isAlternateDead());
        hero->restore(true);
        EXPECT_EQ(100, hero->getCurrentHealth());
        EXPECT_EQ(c.alternate, hero->getAlternateHealth());
    }
}

TEST_F(CharacterTest, KillingAndResurrectingTellTheLevelAndThePlayers) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    hero->kill();
    EXPECT_FALSE(hero->isAlive());
    EXPECT_FALSE(hero->isTargetable());

    GameContract::EntityEffectPtr effect = new GameContract::EntityEffect();
    effect->id = "fx1";
    hero->resurrect(glm::vec3(3.0f, 0.0f, 4.0f), 50, effect);
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 4.0f), hero->getPosition());
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 4.0f), hero->getLastKnownPosition());
    EXPECT_TRUE(hero->wasResurrected());
    EXPECT_TRUE(hero->isDead()); // until the client has shown it
    // The character is named in both roles: a resurrection it was performing is aborted, and those
    // meant for it are cancelled. The list is compared in order.
    EXPECT_THAT(level->events, ElementsAre("abortResurrect 0", "cancelResurrectionsOf 0"));
    // The one line the others receive for both steps; the kill itself publishes nothing here. The
    // health is sent as a percentage.
    EXPECT_THAT(received(other), ElementsAre("SAResurrectCharacter \"0\" 50% at (3 0 4) effect \"fx1\""));
}

TEST_F(CharacterTest, OnPlatformKind1DeathMarksTheRecordUntilTheResurrection) {
    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    std::string text = RECORD;
    // The dead marks count for an iOS player's record, so the record is marked as one in addition
    // to setting the platform kind.
    text.insert(1, "\"ios\": true, ");
    eng::Handle<Database::Player> player = record(text);
    eng::Handle<Character> hero = build(player);
    hero->initialize();
    hero->joinLevel(*topic);
    hero->kill();
    // Entry 0 is the knight, who is active; the archer's mark must not change when the other of
    // the two dies.
    EXPECT_TRUE(player->getCharacters()[0].dead);
    EXPECT_FALSE(player->getCharacters()[1].dead);
    // The effect may be null. Without clearing the mark here, the knight would be dead again when
    // the character is next built from this record.
    hero->resurrect(glm::vec3(0.0f), 100, nullptr);
    EXPECT_FALSE(player->getCharacters()[0].dead);
}

TEST_F(CharacterTest, AnAbilityPlacesTheCharacterRunsTheScriptAndKeepsALongTrail) {
    eng::Handle<Character> hero = enter();
    // The target (1, 0, 2) is about 2.24 units away, more than the tolerance of 1.5 that applies
    // without any time passed. After one second the reach is 7.5, and the point is taken
    // unchanged.
    advance(IceUtil::Time::seconds(1)); // time to get there
    // Three points are enough for a trail to be kept; the trail of two used below is dropped.
    const std::vector<glm::vec3> trail = {glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(2.0f, 0.0f, 0.0f),
                                          glm::vec3(3.0f, 0.0f, 0.0f)};
    hero->perform(3, "heavy", GameContract::HitInfoSeq(), glm::vec3(1.0f, 0.0f, 2.0f), trail, false);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), hero->getLastKnownPosition());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), hero->getPosition());
    EXPECT_THAT(calls(), HasSubstr("performAbility 3 heavy at 1 2"));
    // Taking the trail empties it, so the same trail cannot be used for two abilities.
    EXPECT_EQ(trail, hero->takeLastTrail());
    EXPECT_THAT(hero->takeLastTrail(), IsEmpty());

    // Kept in place, with a short trail, and refused with a point that is not finite.
    hero->perform(4, "", GameContract::HitInfoSeq(), glm::vec3(5.0f, 0.0f, 5.0f), {trail[0], trail[1]}, true);
    // A point that is not finite stops the ability before the script is called, whereas ability 4
    // above reached the script with its point (5, 5) although the character stayed where it was.
    hero->perform(5, "", GameContract::HitInfoSeq(), glm::vec3(kNaN), {}, false);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), hero->getPosition());
    EXPECT_THAT(hero->takeLastTrail(), IsEmpty());
    // The two blanks are correct: the variation is empty, and the script writes a blank on either
    // side of it.
    EXPECT_THAT(calls(), HasSubstr("performAbility 4  at 5 5"));
    EXPECT_THAT(calls(), Not(HasSubstr("performAbility 5")));
}

TEST_F(CharacterTest, OrientationStatusEmotesAndResurrectabilityArePublished) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // The last argument decides whether the turn is published. The direction +x is a quarter turn,
    // sent as 63 like the heading of a move.
    hero->setOrientation(glm::vec3(1.0f, 0.0f, 0.0f), true, true);
    hero->setOrientation(glm::vec3(0.0f, 0.0f, -1.0f), false, false); // turns, silently
    hero->setStatus("away");
    hero->emote("wave");
    hero->setResurrectable(false);

    EXPECT_THAT(received(other), ElementsAre("SASetOrientation \"0\" at 0 0 heading 63 true false",
                                             "SAStatus \"0\" \"away\"", "SAEmote \"0\" \"wave\"",
                                             "SASetResurrectable \"0\" false"));
    EXPECT_EQ("away", hero->getStatus());
    // Looking along -z is half a turn, which the arc tangent gives as plus or minus pi depending
    // on the sign of a zero; hence the absolute value. It also proves that the silent turn was
    // carried out.
    EXPECT_EQ(kPi, std::fabs(hero->getOrientation()));
    EXPECT_FALSE(hero->describe().flagB);

    // Status needs the view.
    eng::Handle<Character> ghost = build(record());
    EXPECT_THROW(ghost->setStatus("x"), eng::NullHandleException);
}

TEST_F(CharacterTest, LeavingAnnouncesTheRemovalAndSilencesTheCharacter) {
    eng::Handle<Character> hero = enter();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // The emote and the health change that follow must not throw, though the view is gone; they
    // simply reach nobody. The fixture's destructor removes this character a second time.
    hero->removeFromLevel(true, true);
    hero->emote("wave");
    hero->setHealth(10, 10);

    EXPECT_THAT(received(other), ElementsAre("SARemoveCharacter \"0\" true"));
    EXPECT_THAT(calls(), HasSubstr("deactivate script"));
    EXPECT_FALSE(hero->getCharacterView());
    // The character lets go of its level, which would otherwise be kept alive by characters that
    // have left it.
    EXPECT_FALSE(hero->getLevel());
    EXPECT_FALSE(scene->findNode(hero->getId()));
}

TEST_F(CharacterTest, ScriptsSeeTheCharacterClass) {
    eng::Handle<Character> hero = enter();
    setGlobal("hero", hero);
    // Mixes methods of the character with those it shares with other entities, such as getId and
    // setHealth, so a broken link to the base class shows up here too.
    const char* const methods[] = {
        "getId", "getPosition", "setHealth", "addSpeedModifier", "getHeading", "achievementCompleted",
        "achievementFailed", "achievementUpdated", "clearAchievements", "recordGoals", "recordUnlocks",
        "recordLevel", "recordPowerupTutorial", "giveCurrency", "enableHardcore", "applyEnergyPowerup",
        "setAbilities", "setStatus", "brainBoxMessage", "givePowerup", "updateModeAbilityState", "updateHealth",
        "updateEnergy", "restore", "updatePlayerStats", "resurrect", "kill", "swap", "beginSwapExternal",
        "endSwapExternal", "publishGoalState", "getName", "getUserId", "swapPending", "airlockPending",
        "airlockCanceled", "getLastKnownPosition", "resetAbilityCooldown", "addLives", "addCoins",
        "setResurrectable"};
    // Checks that each name is bound, without calling it. A missing one gives "nil" instead of an
    // error, so the loop goes on and reports each gap by name.
    for (const char* method : methods)
        EXPECT_EQ("function", lua(std::string("return type(Character.") + method + ")")) << method;

    EXPECT_EQ("Ada s:42", lua("return hero:getName() .. ' ' .. hero:getUserId()"));
    lua("hero:setAbilities({'kick', 'punch'}) return 0");
    EXPECT_THAT(hero->getAbilities(), ElementsAre("kick", "punch"));
    // Needed for the report below: (2, 0, 3) is about 3.6 units from the origin, beyond the
    // tolerance of 1.5, but within the 7.5 reached after a second. Without it z would be shortened
    // and not read as 3.
    advance(IceUtil::Time::seconds(1));
    hero->setPosition(glm::vec3(2.0f, 0.0f, 3.0f));
    EXPECT_EQ("3", lua("return hero:getLastKnownPosition().z"));
    lua("hero:restore(false) return 0");
}

} // namespace
