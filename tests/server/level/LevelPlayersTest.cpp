// Players in a level instance: entering (the selected characters' checks, a second entry, a
// full level), the entrances and start positions, leaving, and bringing dead characters back.
#include "LevelInstanceFixture.h"

#include <GameContract/Failure.h>

#include <gmock/gmock.h>

#include <cmath>

using namespace LevelServer;
using levelinstance::LevelInstanceFixture;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Every step that touches the level goes through onQueue, and what the level did is read back from
// its getters, the captured log lines, the script calls and what a subscribed watcher received.
class LevelPlayersTest : public LevelInstanceFixture {
protected:
    // Relies on onQueue passing an exception from the work on to the caller. Another kind of
    // exception is not caught here and fails the test. Work that ends normally gives "no failure",
    // so a refusal that did not come shows up as a readable mismatch.
    std::string failureOf(const std::function<void()>& work) {
        try {
            onQueue(work);
        } catch (const GameContract::FailureException& e) {
            return e.reason;
        }
        return "no failure";
    }

    // Placed where its client says it stands, with time enough since its last report to reach it.
    void place(const eng::Handle<Character>& character, const glm::vec3& at) {
        advance(IceUtil::Time::seconds(2));
        // The answer is checked here because a refused placement would otherwise only show later,
        // as a wrong position in the test's own comparison.
        onQueue([&] { EXPECT_TRUE(character->placeAt(at)); });
    }

    // Only the start of a line counts: "SARemoveEffects" is not found in a line beginning with
    // "SARemoveCharacter", nor when it stands further along in the text. A line shorter than the
    // prefix never matches.
    size_t countOf(const std::vector<std::string>& lines, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(LevelPlayersTest, OneGroupOfTwoEntrancesIsUsedUpByTheFirstPlayerAndTheSecondStartsNearIt) {
    make();
    // The spawn camera only looks.
    glm::vec3 looked;
    // The argument false asks for a position without taking it, so group 1 still has its two
    // entrances afterwards and the next group is still 0.
    onQueue([&] { looked = level->getStartPosition(false); });
    EXPECT_TRUE(looked == levelinstance::ENTRANCE_A || looked == levelinstance::ENTRANCE_B);
    EXPECT_EQ(2u, level->getEntranceGroup(1).size());
    EXPECT_EQ(0, level->getNextEntranceGroup());

    const eng::Handle<Character> first = enter(player(1));
    ASSERT_TRUE(first);
    const glm::vec3 a = first->getPosition();
    // Either entrance may be drawn, so both are accepted, and the seed is printed to let a failing
    // draw be repeated.
    EXPECT_TRUE(a == levelinstance::ENTRANCE_A || a == levelinstance::ENTRANCE_B) << "seed " << SEED;
    // One entry uses up the whole group, not just the entrance taken: group 1 goes from two
    // entrances to none and the next group from 0 to 1.
    EXPECT_THAT(level->getEntranceGroup(1), IsEmpty());
    EXPECT_EQ(1, level->getNextEntranceGroup());

    const eng::Handle<Character> second = enter(player(2));
    const glm::vec3 b = second->getPosition();
    // The limit holds for each axis by itself, so the second player may stand up to about 7.07
    // units away on the diagonal. The height is not compared.
    EXPECT_LE(std::fabs(b.x - a.x), 5.0f) << "seed " << SEED;
    EXPECT_LE(std::fabs(b.z - a.z), 5.0f) << "seed " << SEED;
    EXPECT_EQ(0, first->getPlayerIndex());
    EXPECT_EQ(1, second->getPlayerIndex());
    EXPECT_EQ(2u, level->getPlayers().size());
    // The monsters' AI starts with the first start position asked for, once.
    EXPECT_EQ(1u, capture.count("i1: player s:1 entering level"));
    const std::string log = calls();
    // The first and the last occurrence are the same when the call was made once, but also when it
    // was never made, as both searches then give npos. The next check rules that out.
    EXPECT_EQ(log.find("startMonsterAi"), log.rfind("startMonsterAi"));
    EXPECT_NE(std::string::npos, log.find("startMonsterAi"));
}

TEST_F(LevelPlayersTest, SelectedCharactersThatAreUnknownOrNotOwnedAreRefusedAndTheLevelStaysAsItWas) {
    make();
    // This character must survive all the refusals below. Since it has the same user id as the
    // refused records, an entry that removed it before checking the selection would be noticed.
    const eng::Handle<Character> present = enter(player(1));
    // The unknown id is tried in the main and in the alternate place, and the reason names both
    // ids either way. The texts differ from case to case, so each can be counted as logged exactly
    // once.
    struct Case {
        const char* main;
        const char* alternate;
        const char* reason;
    } cases[] = {
        {"character.ghost", "character.hero2", "Selected characters are not valid: character.ghost/character.hero2"},
        {"character.hero1", "character.ghost", "Selected characters are not valid: character.hero1/character.ghost"},
        // Known to the server, but not among the record's characters.
        {"character.hero3", "character.hero2", "Selected characters are not both unlocked: character.hero3/character.hero2"},
    };
    for (const Case& c : cases) {
        // The player who is already in tries again with other characters: the old one stays.
        const eng::Handle<Database::Player> again = new Database::Player(levelinstance::record(1, c.main, c.alternate));
        eng::Handle<Character> out;
        EXPECT_EQ(c.reason, failureOf([&] { level->enter(again, facade, services.callbackProxy, out); }));
        EXPECT_FALSE(out);
        EXPECT_EQ(1u, capture.count(std::string("s:1: ") + c.reason));
        ASSERT_EQ(1u, level->getPlayers().size());
        // The same handle is expected, not just some character under "s:1", and its view must
        // still be there: a refusal may not rebuild the character either.
        EXPECT_EQ(present, level->getPlayers().at("s:1"));
        EXPECT_TRUE(present->getCharacterView());
    }
}

TEST_F(LevelPlayersTest, EnteringAgainReplacesTheOlderCharacter) {
    make();
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    const eng::Handle<Character> first = enter(player(1));
    const eng::Handle<Character> second = enter(player(1));
    // Players are kept by user id, so the second entry takes over the key "s:1" and the size stays
    // 1.
    ASSERT_EQ(1u, level->getPlayers().size());
    EXPECT_EQ(second, level->getPlayers().at("s:1"));
    // The handle keeps the replaced object alive for this look at it. What it has lost is its view
    // in the level.
    EXPECT_FALSE(first->getCharacterView());
    EXPECT_TRUE(capture.contains("Deleting old character from level: " + first->getId()));
    // The selected characters' variants: hero1 at attack upgrade 0 is hero1.
    EXPECT_EQ("character.hero1", second->getMainSgoId());
}

TEST_F(LevelPlayersTest, AFifthPlayerIsRefusedAsTheLevelIsFull) {
    make();
    // Four players take all the places, so the fifth finds no free player index.
    for (int i = 1; i <= 4; ++i)
        enter(player(i));
    eng::Handle<Character> out;
    EXPECT_EQ("The level is full", failureOf([&] { level->enter(player(5), facade, services.callbackProxy, out); }));
    EXPECT_FALSE(out);
    EXPECT_EQ(4u, level->getPlayers().size());
    EXPECT_TRUE(capture.contains("no player index found for joining player!, current number of players = 4"));
    // One who is in may still come back.
    EXPECT_TRUE(enter(player(3)));
    // The returning player takes over the entry under the same user id instead of adding a fifth,
    // which is why a full level does not turn them away.
    EXPECT_EQ(4u, level->getPlayers().size());
}

TEST_F(LevelPlayersTest, WithoutEntrancesTheFirstStartsAtTheOriginAndTheNextWhereTheLastOneLeft) {
    make(info(3)); // a later checkpoint: the script registers its entrances itself
    const eng::Handle<Character> first = enter(player(1));
    // With no entrance registered and nobody to start near, the position falls back to the origin
    // and the orientation to 0.
    EXPECT_EQ(glm::vec3(0.0f), first->getPosition());
    EXPECT_EQ(0.0f, level->getStartOrientation());

    place(first, glm::vec3(1.0f, 0.0f, 1.5f));
    // Read back from the character, so that the later comparison is with where it really stood
    // when it left.
    const glm::vec3 left = first->getPosition();
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    onQueue([&] { level->leave(player(1), true); });
    EXPECT_THAT(level->getPlayers(), IsEmpty());
    EXPECT_FALSE(first->getCharacterView());
    EXPECT_EQ(1u, countOf(received(watcher), "SARemoveCharacter"));
    // The last player's leaving puts one entrance into group 1, which was empty before. The next
    // player starts exactly there.
    ASSERT_EQ(1u, level->getEntranceGroup(1).size());

    const eng::Handle<Character> next = enter(player(2));
    EXPECT_EQ(left, next->getPosition());
    // Leaving twice, or a player who is not there, changes nothing.
    onQueue([&] { level->leave(player(1), false); });
    EXPECT_EQ(1u, level->getPlayers().size());
}

TEST_F(LevelPlayersTest, AStartNextToAPlayerHemmedInStaysOnTheGridInsteadOfSteppingBackPastIt) {
    make(info(3));
    const eng::Handle<Character> first = enter(player(1));
    // The player stands at a cell's centre, every cell around it blocked: every walk ends where it
    // began, less than a unit from the player.
    const glm::vec3 at(4.125f, 0.0f, 4.125f);
    // The centre of cell 16 is 16.5 cell widths from the origin, so 4.125 means a width of 0.25
    // and a cell reaching from 4.0 to 4.25 on both axes.
    place(first, at);
    // The eight cells from 15 to 17 on both axes without (16, 16), which has to stay free because
    // the player stands in it.
    std::vector<PathFinder::Cell> ring;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz)
            if (dx || dz)
                ring.push_back(PathFinder::Cell(16 + dx, 16 + dz));
    grid->addObstruction("pen", ring, false);

    // Starts at a value no correct answer has, so a start that was never assigned cannot pass. A
    // walk of no length has no direction, and normalising it would give NaN, which the finite
    // check below reports plainly.
    glm::vec3 start(-1.0f);
    onQueue([&] { start = level->getStartPosition(false); });
    EXPECT_TRUE(std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(start.z));
    EXPECT_EQ(at, start);
}

TEST_F(LevelPlayersTest, ScriptsRegisterEntrancesOfTheCurrentCheckpointOnly) {
    make(info(2));
    // The chunk returns nil only if no call raises an error, the odd ones included. "early" is not
    // taken, as checkpoint 0 is not the current 2. "hall" is taken and removed again. An unknown
    // id, or "gate" looked for in group 0, removes nothing.
    EXPECT_EQ("nil", lua(R"LUA(
        theLevel:registerEntrance(2, { id = "gate", checkpoint = 2, position = { 1, 2, 3 }, orientation = 0.5 })
        theLevel:registerEntrance(2, { id = "hall", checkpoint = 2, position = { x = 4, y = 5, z = 6 } })
        theLevel:registerEntrance(2, { id = "odd", checkpoint = 2, position = { 7, 8 } })
        theLevel:registerEntrance(3, { id = "early", checkpoint = 0, position = { 1, 1, 1 } })
        theLevel:registerEntrance(9, { id = "nowhere", checkpoint = 2, position = { 1, 1, 1 } })
        theLevel:deregisterEntrance(2, "hall")
        theLevel:deregisterEntrance(2, "unknown")
        theLevel:deregisterEntrance(0, "gate")
        return nil
    )LUA"));
    const std::vector<eng::Handle<AccessPoint> >& group = level->getEntranceGroup(2);
    // "gate" and "odd" are left, in the order they were registered: with "hall" gone from between
    // them, "odd" moves up to index 1.
    ASSERT_EQ(2u, group.size());
    EXPECT_EQ("gate", group[0]->id);
    EXPECT_EQ(glm::vec3(1, 2, 3), group[0]->position);
    EXPECT_EQ(0.5f, group[0]->orientation);
    // An array of two numbers is read by the field names.
    EXPECT_EQ(glm::vec3(0.0f), group[1]->position);
    EXPECT_THAT(level->getEntranceGroup(3), IsEmpty());

    // An entrance without an id is a script error, and the level is left as it was.
    EXPECT_EQ("false", lua("return (pcall(function() theLevel:registerEntrance(2, { checkpoint = 2 }) end))"));
    EXPECT_EQ(2u, level->getEntranceGroup(2).size());
}

TEST_F(LevelPlayersTest, ADeadCharacterWithAReachableTeammateRevivesWhereItFell) {
    make();
    const eng::Handle<Character> fallen = enter(player(1));
    const eng::Handle<Character> helper = enter(player(2));
    glm::vec3 position(-1.0f);
    place(fallen, glm::vec3(2.0f, 0.0f, 2.0f));
    place(helper, glm::vec3(6.0f, 0.0f, 6.0f));
    // The kill and the question run in one piece of queued work, so no other queued work can come
    // between them.
    onQueue([&] {
        fallen->kill();
        position = level->getRevivePosition(fallen);
    });
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 2.0f), position);
    // Both cases in this test answer the same position, (2, 0, 2), so only the log line tells
    // which way it was reached.
    EXPECT_TRUE(capture.contains("s:1: clear path, returning current pos"));

    // Nobody else alive: in place.
    onQueue([&] {
        helper->kill();
        position = level->getRevivePosition(fallen);
    });
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 2.0f), position);
    EXPECT_TRUE(capture.contains("s:1: no one else alive, revive in place"));

    // Automatic revival calls the character's script with the cause.
    onQueue([&] { level->revive(fallen); });
    // With no reviver, the fallen character itself stands in the list of those who revived it.
    EXPECT_THAT(calls(), HasSubstr("resurrect " + fallen->getId() + " by [" + fallen->getId() + "] automatic"));
}

TEST_F(LevelPlayersTest, OnePlayerRevivesAnotherThroughTheResurrectingEffect) {
    make();
    const eng::Handle<Character> reviver = enter(player(1));
    const eng::Handle<Character> target = enter(player(2));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();

    // A target that lives is refused.
    onQueue([&] { level->startResurrect(reviver, target->getId()); });
    // The first request had to run while the target was still alive, so the kill comes in a second
    // piece of work, directly before the request that is accepted.
    onQueue([&] {
        target->kill();
        level->startResurrect(reviver, target->getId());
    });
    // One answer for each request, in order: false for the living target, true for the dead one.
    EXPECT_THAT(services.client.waitFor(2),
                ::testing::ElementsAre("resurrect " + target->getId() + " false", "resurrect " + target->getId() + " true"));
    // The reviver is held in place while the revival lasts, and endResurrect has to release it
    // again, which is checked below.
    EXPECT_THAT(calls(), HasSubstr("setRooted " + reviver->getId() + " true"));
    const std::vector<std::string> shown = received(watcher);
    ASSERT_EQ(1u, countOf(shown, "SAAddEntityEffects"));
    EXPECT_THAT(shown.back(), HasSubstr("SAAddEntityEffects \"" + target->getId() + "\""));

    // Nobody else may revive the same target meanwhile.
    const eng::Handle<Character> third = enter(player(3));
    onQueue([&] { level->startResurrect(third, target->getId()); });
    EXPECT_EQ("resurrect " + target->getId() + " false", services.client.waitFor(3).back());

    // Only the reviver is passed. The target is the one remembered from startResurrect.
    onQueue([&] { level->endResurrect(reviver); });
    const std::string log = calls();
    EXPECT_THAT(log, HasSubstr("resurrect " + target->getId() + " by [" + reviver->getId() + "] interaction"));
    EXPECT_THAT(log, HasSubstr("setRooted " + reviver->getId() + " false"));
    EXPECT_EQ(1u, countOf(received(watcher), "SARemoveEffects"));
    // Ended: a second end does nothing.
    onQueue([&] { level->endResurrect(reviver); });
    // The watcher's lines add up from the moment it subscribed, so a count that is still 1 means
    // that no second removal was sent.
    EXPECT_EQ(1u, countOf(received(watcher), "SARemoveEffects"));
}

TEST_F(LevelPlayersTest, ARevivalEndsWhenTheReviverTurnsToAnotherOrTheTargetLeaves) {
    make();
    const eng::Handle<Character> reviver = enter(player(1));
    const eng::Handle<Character> first = enter(player(2));
    const eng::Handle<Character> second = enter(player(3));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    onQueue([&] {
        first->kill();
        second->kill();
        // Both targets are dead, and the reviver turns from one to the other without endResurrect
        // in between. The second start has to end the first revival by itself.
        level->startResurrect(reviver, first->getId());
        level->startResurrect(reviver, second->getId());
    });
    EXPECT_THAT(services.client.waitFor(2), ::testing::ElementsAre("resurrect " + first->getId() + " true",
                                                                   "resurrect " + second->getId() + " true"));
    std::vector<std::string> shown = received(watcher);
    EXPECT_EQ(2u, countOf(shown, "SAAddEntityEffects"));
    EXPECT_EQ(1u, countOf(shown, "SARemoveEffects")); // the first revival's effect

    // The target leaves: nobody goes on reviving it, and the reviver is free again.
    onQueue([&] { level->leave(player(3), false); });
    // One removal from the change of target and one from the second target's leaving make two,
    // matching the two effects that were added.
    EXPECT_EQ(2u, countOf(received(watcher), "SARemoveEffects"));
    onQueue([&] { level->endResurrect(reviver); });
    // The script calls of the whole test are searched, so neither target was revived by this
    // reviver, not even the first, whose revival was broken off.
    EXPECT_THAT(calls(), Not(HasSubstr("interaction")));
}

TEST_F(LevelPlayersTest, ALeavingPlayersRecordLeavesTheDatabaseBatchAfterItsLastWrite) {
    useDatabase();
    make();
    const eng::Handle<Database::Player> record = player(1);
    instance->getDatabaseBatch()->add(record);
    enter(record);
    // Leaves the record with a change still to be written when the player goes, so taking it out
    // of the batch has to follow that write.
    record->setTutorialCoinsAwarded(); // unwritten
    onQueue([&] { level->leave(record, false); });
    // No longer in the batch: there is nothing of it left to take out.
    EXPECT_TRUE(instance->getDatabaseBatch()->remove({record}, nullptr));
}

TEST_F(LevelPlayersTest, TheCheckpointRestoreRevivesTheDeadExceptOnPlatformKind1AndRefillsEveryone) {
    make();
    const eng::Handle<Character> fallen = enter(player(1));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    onQueue([&] {
        fallen->kill();
        level->restoreCharacters();
    });
    // The list of revivers is empty here, unlike the automatic revival, which names the fallen
    // character itself.
    EXPECT_THAT(calls(), HasSubstr("resurrect " + fallen->getId() + " by [] checkpoint"));
    EXPECT_EQ(fallen->getTotalHealth(), fallen->getCurrentHealth());
    EXPECT_THAT(received(watcher).back(), HasSubstr("SAFullRestore"));

    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    // The script calls keep adding up, so this length marks where those of the second restore
    // begin. The "checkpoint" of the first one lies before it.
    const size_t before = calls().size();
    onQueue([&] { level->restoreCharacters(); });
    EXPECT_THAT(calls().substr(before), Not(HasSubstr("checkpoint")));
}

} // namespace
