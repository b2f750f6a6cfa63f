// A player's progress and rewards through the character: the record it writes, the client it
// tells and the session bridge it asks, the client and the session served over loopback Ice;
// and the expiry of consumables on platform kind 1.
#include "CharacterFixture.h"

#include <gmock/gmock.h>

#include <IceUtil/Exception.h>

using namespace LevelServer;
using namespace chartest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// As a member of the derived class, `ends` is destroyed before the base's destructor removes the
// characters. Both communicators are gone by then, so leaving the level must not depend on an
// answer from the client or the session.
class CharacterProgressTest : public CharacterFixture {
protected:
    CharacterProgressTest() {
        // The builder copies this proxy into the character, so it has to be set before the first
        // build(); the facade's bridge is looked up again at each request.
        callbackProxy = ends.callbackProxy;
        facade->bridge = ends.bridgeProxy;
    }

    PlayerEnds ends;
};

TEST_F(CharacterProgressTest, UnlocksAreAddedOnceAndAnUnlockedCharacterJoinsTheRecord) {
    eng::Handle<Database::Player> player = record();
    eng::Handle<Character> hero = build(player);
    // Covers four cases at once: a new character, a new name that is no character, an unlock
    // already in the record, and a character that has an entry but was not yet listed as unlocked.
    hero->recordUnlocks({"character.x", "relic.y", "level.one", "character.knight"});

    EXPECT_THAT(player->getUnlocks(), ElementsAre("level.one", "character.x", "relic.y", "character.knight"));
    const std::vector<Database::PlayerCharacter> entries = player->getCharacters();
    // Three and not four: character.knight joins the unlocks, but its existing entry is kept and
    // not doubled.
    ASSERT_EQ(3u, entries.size());
    // Apart from its id the new entry equals a default-constructed one, so it starts with no skin
    // or upgrades of its own.
    Database::PlayerCharacter unlocked;
    unlocked.sgoId = "character.x";
    EXPECT_EQ(unlocked, entries[2]);

    // Comparing the whole JSON catches a change in any field, not just in the two lists an unlock
    // touches.
    const std::string before = player->toJSON();
    hero->recordUnlocks({"character.x", "relic.y"});
    EXPECT_EQ(before, player->toJSON());
}

TEST_F(CharacterProgressTest, CurrencyIsGivenOnlyInPositiveAmountsAndToldWhenAsked) {
    eng::Handle<Database::Player> player = record(); // 5 current, 100 total, 20 awarded
    eng::Handle<Character> hero = build(player);
    // Zero and negative amounts are turned away before the record is touched, which the clean
    // dirty flag shows; a refused amount must not cause a save.
    hero->giveCurrency(0, true);
    hero->giveCurrency(-5, true);
    EXPECT_FALSE(player->isDirty());

    // One gift raises three numbers by 10: the balance from 5 to 15, the total from 100 to 110 and
    // the awarded sum from 20 to 30. With false the client is not told.
    hero->giveCurrency(10, false);
    EXPECT_EQ(15, player->getCurrencyCurrent());
    EXPECT_EQ(110, player->getCurrencyTotal());
    EXPECT_EQ(30, player->getCurrencyAwarded());

    hero->giveCurrency(10, true);
    EXPECT_EQ(25, player->getCurrencyCurrent());
    // A closing marker: the list ends with a known line, and an update wrongly sent for the silent
    // or refused gifts would appear next to the expected 25, which is 15 + 10.
    hero->brainBoxMessage("done");
    EXPECT_THAT(ends.client.waitFor(2), ElementsAre("updateCurrency 25", "message done"));
}

TEST_F(CharacterProgressTest, LivesAndCoinsGoToTheSessionAndToTheClientWhenAsked) {
    eng::Handle<Character> hero = build(record());
    // Unlike currency, lives may be negative or zero; they are passed on as they are, since the
    // session keeps the count.
    hero->addLives(-1, true);
    hero->addCoins(3, false);
    hero->addLives(0, true);
    EXPECT_THAT(ends.session.waitFor(3), ElementsAre("adjustLives -1", "addCoins 3", "adjustLives 0"));

    // Without a bridge nothing is sent, not even to the client.
    facade->bridge = nullptr;
    // The session is asked before the client is told. The exception therefore leaves the client
    // without an "addLives 5", and the list below also lacks the 3 coins that were added with
    // false.
    EXPECT_THROW(hero->addLives(5, true), IceUtil::NullHandleException);
    hero->brainBoxMessage("done");
    EXPECT_THAT(ends.client.waitFor(3), ElementsAre("addLives -1", "addLives 0", "message done"));
}

TEST_F(CharacterProgressTest, AchievementsAreToldAndRecordedOnceAndClearingKeepsWhatWasPaidFor) {
    eng::Handle<Database::Player> player = record();
    eng::Handle<Character> hero = build(player);
    // The last argument decides about the record alone. The client hears of all three completions,
    // while the record changes only at the third, which is both new and to be recorded.
    hero->achievementCompleted("achievement.first", 1, 2, true); // already recorded
    hero->achievementCompleted("achievement.new", 3, 3, false);
    EXPECT_FALSE(player->isDirty());
    hero->achievementCompleted("achievement.new", 3, 3, true);
    EXPECT_THAT(player->getAchievements(), ElementsAre("achievement.first", "achievement.new"));
    EXPECT_THAT(ends.client.waitFor(3), ElementsAre("achievementCompleted achievement.first 1 2",
                                                    "achievementCompleted achievement.new 3 3",
                                                    "achievementCompleted achievement.new 3 3"));

    // Set so that clearing has something to reset; RECORD itself does not mark the player as
    // hardcore.
    player->setHardcore(true);
    hero->clearAchievements();
    EXPECT_THAT(player->getAchievements(), IsEmpty());
    EXPECT_THAT(player->getGoals(), IsEmpty());
    EXPECT_THAT(player->getMonsterKills(), IsEmpty());
    EXPECT_THAT(player->getCharacterLogins(), IsEmpty());
    EXPECT_THAT(player->getObjectsUsed(), IsEmpty());
    EXPECT_THAT(player->getLevelCounts(), IsEmpty());
    EXPECT_THAT(player->getUnlocks(), IsEmpty());
    EXPECT_THAT(player->getCompletedLevels(), IsEmpty());
    // The total falls from 100 to 0 while the balance of 5 stays: progress is forgotten, but what
    // can still be spent is not.
    EXPECT_EQ(0, player->getCurrencyTotal());
    EXPECT_EQ(0, player->getChestOpened());
    EXPECT_FALSE(player->isHardcore());
    // Paid for: stays.
    EXPECT_EQ(5, player->getCurrencyCurrent());
    EXPECT_THAT(player->getRelics(), ElementsAre("relic.amber"));
    EXPECT_EQ(2u, player->getCharacters().size());
}

TEST_F(CharacterProgressTest, GoalsLevelsTutorialsAndStatisticsAreRecorded) {
    eng::Handle<Database::Player> player = record();
    eng::Handle<Character> hero = build(player);
    // goal.b is in the forest's list already, so only goal.d is appended.
    hero->recordGoals({"goal.b", "goal.d"});
    // The level's name is read at each recording, so the next goals open a list of their own.
    level->name = "swamp";
    hero->recordGoals({"goal.x", "goal.y"});
    // A copy of the record's map. Indexing it with a missing level would insert an empty list,
    // which the matchers report as a mismatch.
    Database::StringListMap goals = player->getGoals();
    EXPECT_THAT(goals["forest"], ElementsAre("goal.a", "goal.b", "goal.d"));
    EXPECT_THAT(goals["swamp"], ElementsAre("goal.x", "goal.y"));
    EXPECT_THAT(goals["marsh"], ElementsAre("goal.c"));

    hero->recordLevel("level.two");
    hero->recordLevel("level.two");
    hero->recordPowerupTutorial("powerup.heal");
    hero->recordPowerupTutorial("powerup.shield");
    EXPECT_THAT(player->getCompletedLevels(), ElementsAre("level.one", "level.two"));
    EXPECT_THAT(player->getTutorializedPowerups(), ElementsAre("powerup.heal", "powerup.shield"));

    // Through the script, whose tables may hold keys that are not names.
    setGlobal("hero", hero);
    // Each table replaces the recorded one instead of being merged: monster.rat disappears, and
    // the empty table clears the logins. Entries with a key that is not a string or a value that
    // is not a number are skipped, which leaves door = 2 of the three objects. The chest count
    // becomes 7, not 2 + 7.
    lua("hero:updatePlayerStats({['monster.bat'] = 1}, {}, {door = 2, [5] = 9, lever = 'x'}, {swamp = 1}, 7)"
        " return 0");
    EXPECT_EQ((Database::IntMap{{"monster.bat", 1}}), player->getMonsterKills());
    EXPECT_THAT(player->getCharacterLogins(), IsEmpty());
    EXPECT_EQ((Database::IntMap{{"door", 2}}), player->getObjectsUsed());
    EXPECT_EQ((Database::IntMap{{"swamp", 1}}), player->getLevelCounts());
    EXPECT_EQ(7, player->getChestOpened());

    hero->enableHardcore();
    EXPECT_TRUE(player->isHardcore());
}

TEST_F(CharacterProgressTest, ScriptsNoticeTheClient) {
    eng::Handle<Character> hero = enter();
    setGlobal("hero", hero);
    // One chunk makes all fifteen calls, so their order is fixed and the client's list can be
    // compared as a whole. The currency line carries the new balance, 5 + 5 = 10, whereas the
    // coins line carries the amount added, 2.
    lua("hero:brainBoxMessage('hello')"
        " hero:givePowerup('powerup.heal')"
        " hero:updateModeAbilityState(2, true)"
        " hero:updateHealth(-10, 'm1')"
        " hero:updateEnergy(5, 'potion')"
        " hero:achievementFailed('achievement.a')"
        " hero:achievementUpdated('achievement.b', 1, 4)"
        " hero:publishGoalState({GoalInfo('goal.a', true, false, false, false, 1, 1), GoalInfo('goal.b', false,"
        " false, false, false, 0, 3)})"
        " hero:swapPending('character.archer')"
        " hero:airlockPending(3)"
        " hero:airlockCanceled()"
        " hero:resetAbilityCooldown(1)"
        " hero:applyEnergyPowerup()"
        " hero:giveCurrency(5, true)"
        " hero:addCoins(2, true)"
        " return 0");
    // The knight's script answers true as long as the global usePowerupAnswer is not false. It is
    // unset here, and nil differs from false, so the client receives "usePowerupResponse true" as
    // the sixteenth line.
    hero->usePowerup();
    EXPECT_THAT(ends.client.waitFor(16),
                ElementsAre("message hello", "givePowerup powerup.heal", "updateModeAbilityState 2 on",
                            "updateHealth -10 m1", "updateEnergy 5 potion", "achievementFailed achievement.a",
                            "achievementUpdated achievement.b 1 4", "goalState goal.a goal.b",
                            "swapPending character.archer", "airlockPending 3", "airlockCanceled",
                            "resetAbilityCooldown 1", "applyEnergyPowerup", "updateCurrency 10", "addCoins 2",
                            "usePowerupResponse true"));
    EXPECT_THAT(calls(), HasSubstr("usePowerup"));
}

TEST_F(CharacterProgressTest, ConsumablesExpireAsTheirTimeComesOnPlatformKind1Only) {
    // The wall clock stands at 1800000000 s: "spent" ran out ten seconds ago.
    std::string text = RECORD;
    // Inserted just behind the opening brace. The times are milliseconds since the epoch: against
    // a clock at 1800000000000 the potion has 5 seconds left and the elixir 60.
    text.insert(1, "\"consumables\": [{\"spent\": 1799999990000}, {\"potion\": 1800000005000}, "
                   "{\"elixir\": 1800000060000}], ");

    eng::Handle<Database::Player> steady = record(text);
    build(steady);
    // Both clocks move past all three times, so a timer would have fired and an expiry check would
    // have succeeded. Nothing is removed and the record stays clean, because the platform kind
    // does not ask for it.
    wall->advance(IceUtil::Time::seconds(100));
    advance(IceUtil::Time::seconds(100));
    EXPECT_EQ(3u, steady->getConsumables().size());
    EXPECT_FALSE(steady->isDirty());
    // Puts the wall clock back, so the second half starts at the same instant with the same time
    // left.
    wall->set(IceUtil::Time::seconds(1800000000));

    // Has to precede the build, since consumables that have already run out are dropped while the
    // character is being built.
    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    eng::Handle<Database::Player> player = record(text);
    eng::Handle<Character> hero = build(player);
    EXPECT_EQ(0u, player->getConsumables().count("spent"));
    EXPECT_THAT(calls(), HasSubstr("removeConsumable spent"));
    hero->initialize();
    hero->joinLevel(*topic);
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    const GameContract::LevelPlayerInfo info = hero->describe();
    // The spent one is gone from the description. The elixir is listed ahead of the potion, which
    // is neither the order in the record nor that of expiry.
    ASSERT_EQ(2u, info.timedNames.size());
    EXPECT_EQ("elixir", info.timedNames[0].name);
    EXPECT_EQ(1800000060000, info.timedNames[0].time);

    // Six seconds pass the potion's five but not the elixir's sixty. The other player is told
    // about the potion alone, as the spent one went before the character had joined.
    wall->advance(IceUtil::Time::seconds(6));
    advance(IceUtil::Time::seconds(6));
    EXPECT_EQ(0u, player->getConsumables().count("potion"));
    EXPECT_EQ(1u, player->getConsumables().count("elixir"));
    EXPECT_THAT(calls(), HasSubstr("removeConsumable potion"));
    EXPECT_THAT(received(other), ElementsAre("SARemoveConsumable \"1\" \"potion\""));

    // Leaving cancels the watch of the elixir.
    hero->removeFromLevel(false, false);
    // Now 66 seconds after the start, beyond the elixir's 60, so its staying in the record shows
    // that the watch ended and not that time was short.
    wall->advance(IceUtil::Time::seconds(60));
    advance(IceUtil::Time::seconds(60));
    EXPECT_EQ(1u, player->getConsumables().count("elixir"));
}

} // namespace
