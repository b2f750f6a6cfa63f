// The character builder: what it copies from the player's record for the script, the entry
// corrections, fields no script sets, refusals, and consumables.
#include "CharacterFixture.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gmock/gmock.h>

using namespace LevelServer;
using namespace chartest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Lets a test run Lua code against a builder, to see what a character's script would see.
class CharacterBuilderTest : public CharacterFixture {
protected:
    // Binds the builder to the global "b" anew on each call, so snippets reach the builder that
    // was passed and not one from an earlier call. The base function is named in full because this
    // overload hides it.
    std::string lua(const eng::Handle<CharacterBuilder>& b, const std::string& code) {
        setGlobal("b", b);
        return CharacterFixture::lua(code);
    }
};

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found everywhere and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The record with the given members added and the dead marks of the knight and the archer.
std::string recordWith(const std::string& members, bool knightDead, bool archerDead) {
    // The two entries are told apart by their attack upgrades, 2 for the knight and 0 for the
    // archer. The replacements depend on the exact spelling and spacing of RECORD; text that does
    // not match stays as it is without any notice.
    std::string text = RECORD;
    text = replaceAll(text, "\"attackUpgrade\": 2, \"dead\": false",
                      std::string("\"attackUpgrade\": 2, \"dead\": ") + (knightDead ? "true" : "false"));
    text = replaceAll(text, "\"attackUpgrade\": 0, \"dead\": false",
                      std::string("\"attackUpgrade\": 0, \"dead\": ") + (archerDead ? "true" : "false"));
    // The members go in right after the opening brace, and the added comma joins them to what
    // follows. The caller passes them without a trailing comma.
    return members.empty() ? text : text.insert(1, members + ", ");
}

TEST_F(CharacterBuilderTest, TheScriptReadsTheRecordThroughTheBuilder) {
    eng::Handle<CharacterBuilder> b = builder(record(), glm::vec3(1.0f, 0.0f, 2.0f), 2, 1.5f);

    // The builder takes its id from the level's counter, which starts at 0, and the script is
    // already loaded under that id when the constructor returns.
    EXPECT_EQ("0", b->getId());
    EXPECT_EQ("character.knight", b->getSgoId());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), b->getPosition());
    EXPECT_EQ(1.5f, b->getOrientation());
    EXPECT_EQ(PathFinder::CHARACTER, b->getMovementKind());
    EXPECT_EQ(2, b->getPlayerIndex());
    EXPECT_EQ("load character character.knight for 0", calls());
    // What the knight's script set.
    EXPECT_EQ(6.0f, b->getSpeed());
    EXPECT_EQ(60, b->getAlternateTotalHealth());
    EXPECT_EQ(0.8f, b->getAlternateScale());
    EXPECT_THAT(b->getAbilities(), ElementsAre("slash", "block"));

    // These lists arrive as Lua tables, which start at 1, so [1] is the first entry of the
    // record's list.
    EXPECT_EQ("character.archer ready achievement.first goal.a,goal.b level.one level.one powerup.heal relic.amber",
              lua(b, "return table.concat({b:getAlternateCharacter(), b:getStatus(), b:getCompletedAchievements()[1],"
                     " table.concat(b:getCompletedGoals(), ','), b:getCompletedLevels()[1], b:getUnlocks()[1],"
                     " b:getPreviouslyTutorializedPowerups()[1], b:getRelics()[1]}, ' ')"));
    EXPECT_EQ("3 2 1 4 100 2", lua(b, "return table.concat({b:getMonsterKillCounts()['monster.rat'],"
                                      " b:getCharacterLoginCounts()['character.knight'], b:getObjectUsedCounts().lever,"
                                      " b:getLevelCounts().forest, b:getGoldCollected(), b:getChestsOpened()}, ' ')"));
    // The flag selects the entry, true for the main character and false for the alternate: the
    // knight has health 1 and attack 2, the archer health 3 and attack 0.
    EXPECT_EQ("1 3 2 0", lua(b, "return table.concat({b:getHealthUpgradeLevel(true), b:getHealthUpgradeLevel(false),"
                                " b:getAttackUpgradeLevel(true), b:getAttackUpgradeLevel(false)}, ' ')"));
    EXPECT_EQ("0 false", lua(b, "return #b:getConsumables() .. ' ' .. tostring(b:getTutorialCoinsAwarded())"));
    // A value set from the script is read back on the C++ side, so both work on the same builder
    // and not on a copy.
    lua(b, "b:setSpeedBoost(2.5) return 0");
    EXPECT_EQ(2.5f, b->getSpeedBoost());
}

TEST_F(CharacterBuilderTest, FieldsThatNoScriptSetsStartAtZero) {
    // The name is replaced throughout the record, so the main entry and whatever else refers to
    // the knight still agree.
    eng::Handle<CharacterBuilder> b = builder(record(replaceAll(RECORD, "character.knight", "character.bare")));
    // Shows that the script did load: the zeros below are starting values and not the leftovers of
    // a failed load.
    ASSERT_TRUE(b->getScriptedObject());
    EXPECT_EQ(0.0f, b->getSpeed());
    EXPECT_EQ(0.0f, b->getSize());
    EXPECT_EQ(0.0f, b->getHeight());
    EXPECT_EQ(0.0f, b->getRange());
    EXPECT_EQ(0, b->getAlternateTotalHealth());
    EXPECT_EQ(0.0f, b->getAlternateScale());
    EXPECT_EQ(0.0f, b->getSpeedBoost());
    EXPECT_THAT(b->getAbilities(), IsEmpty());
    EXPECT_FALSE(b->isFlying());
    EXPECT_FALSE(b->isImmobile());
    EXPECT_FALSE(b->getLockOrientation());
    EXPECT_FALSE(b->getUseExactPosition());

    // Building works from these bare values too; a speed of zero is no reason to refuse a
    // character.
    eng::Handle<Character> bare = b->build();
    characters.push_back(bare);
    EXPECT_EQ(0, bare->getAlternateTotalHealth());
    EXPECT_EQ(0.0f, bare->getSpeed());
}

TEST_F(CharacterBuilderTest, ADeadMainCharacterEntersAsTheAlternate) {
    // One platform and record with the entries expected after the builder's corrections.
    struct Case {
        const char* name;
        int kind;
        std::string record;
        const char* main;          // the main entry after the corrections
        bool mainDead, alternateDead;
        const char* lastCharacter; // the record's, after the corrections
    };
    // The knight is dead and comes first in every row. Without the "ios" member the mark is
    // cleared. With it the marks stay, but the entries are exchanged only on PLATFORM_IOS and only
    // if the archer lives: the archer then becomes main and the dead knight the alternate.
    const Case cases[] = {
        {"not an iOS player: death is forgotten", LSInstance::PLATFORM_STEAM, recordWith("", true, false),
         "character.knight", false, false, "character.knight"},
        {"iOS player on kind 3: marks kept, order kept", LSInstance::PLATFORM_STEAM,
         recordWith("\"ios\": true", true, false), "character.knight", true, false, "character.knight"},
        {"kind 1: the living alternate becomes main", LSInstance::PLATFORM_IOS,
         recordWith("\"ios\": true", true, false), "character.archer", false, true, "character.archer"},
        {"kind 1, both dead: nothing to exchange", LSInstance::PLATFORM_IOS, recordWith("\"ios\": true", true, true),
         "character.knight", true, true, "character.knight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The platform has to be set before the builder is made, because the corrections are
        // already visible before build is called.
        instance->setPlatformKind(c.kind);
        eng::Handle<Database::Player> player = record(c.record);
        eng::Handle<CharacterBuilder> b = builder(player);
        // Chosen from the entries as they came.
        EXPECT_EQ("character.archer", b->getSgoId());
        // The main entry can differ from the sgoId checked above: in the first row the builder
        // answers the archer while its main entry is the knight again, alive.
        EXPECT_EQ(c.main, b->getMainEntry().sgoId);
        EXPECT_EQ(c.mainDead, b->getMainEntry().dead);
        EXPECT_EQ(c.alternateDead, b->getAlternateEntry().dead);
        // An exchange is also written to the player's record as the last character, so it outlasts
        // this builder.
        EXPECT_EQ(c.lastCharacter, player->getLastCharacterId());
        // Upgrade levels follow their entries.
        EXPECT_EQ(b->getMainEntry().healthUpgrade, b->getHealthUpgradeLevel(true));
        EXPECT_EQ(b->getAlternateEntry().attackUpgrade, b->getAttackUpgradeLevel(false));

        eng::Handle<Character> character = b->build();
        characters.push_back(character);
        // The built character takes over the corrected entries and not the ones the record came
        // with.
        EXPECT_EQ(c.main, character->getMainSgoId());
        EXPECT_EQ(c.alternateDead, character->isAlternateDead());
    }
}

TEST_F(CharacterBuilderTest, ACharacterWhoseScriptFailedAndAFifthPlayerAreRefused) {
    testsupport::CaptureAppender capture;
    // A failing script does not stop the constructor. The error is logged and the builder remains,
    // but build refuses it. It has used up the id 0 by then, which the count at the end relies on.
    eng::Handle<CharacterBuilder> broken = builder(record(replaceAll(RECORD, "character.knight", "character.broken")));
    EXPECT_TRUE(capture.contains("couldn't load script for character '0': runtime error\nthe knight is broken"));
    EXPECT_THROW(broken->build(), GameContract::FailureException);

    const eng::Handle<Database::Player> player = record();
    // The player index 255 is refused by the constructor itself, not only by build.
    EXPECT_THROW(CharacterBuilder(instance, level, grid, player, 255, entry(*player, 0), entry(*player, 1),
                                  glm::vec3(0.0f), 0.0f, facade, callbackProxy),
                 GameContract::FailureException);
    // Refused before the level spent an id on it.
    EXPECT_EQ("1", level->generateId());
}

TEST_F(CharacterBuilderTest, GoalsAreThoseOfTheLevelBeingEntered) {
    // The record holds no goals for this level, which gives an empty list and no error. Under
    // "marsh" the same record yields the goal stored for that level.
    level->name = "swamp";
    EXPECT_THAT(builder(record())->getCompletedGoals(), IsEmpty());
    level->name = "marsh";
    EXPECT_THAT(builder(record())->getCompletedGoals(), ElementsAre("goal.c"));
}

TEST_F(CharacterBuilderTest, ConsumablesCountOnPlatformKind1Only) {
    // The wall clock stands at 1800000000 s: "spent" ran out ten seconds ago.
    const std::string text =
        recordWith("\"consumables\": [{\"spent\": 1799999990000}, {\"potion\": 1800000005000}]", false, false);
    eng::Handle<Database::Player> player = record(text);
    // Off PLATFORM_IOS the builder offers no consumables and also leaves the record alone: the
    // expired entry stays in it and nothing is marked for saving.
    EXPECT_THAT(builder(player)->getConsumables(), IsEmpty());
    EXPECT_EQ(2u, player->getConsumables().size());
    EXPECT_FALSE(player->isDirty());

    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    // On this platform the times count. "potion" has 5 seconds left and is offered; "spent" is
    // left out and also removed from the player's record.
    EXPECT_THAT(builder(player)->getConsumables(), ElementsAre("potion"));
    EXPECT_EQ(1u, player->getConsumables().count("potion"));
    EXPECT_EQ(0u, player->getConsumables().count("spent"));
}

} // namespace
