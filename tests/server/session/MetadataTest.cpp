// The game's catalogue: which levels a player sees, and the order of what it lists.
#include "session/Metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using SessionServer::CharacterEntry;
using SessionServer::GameMetadata;

namespace {

// Fills catalogues by hand, without an archive or a script engine, and compares the lists they
// answer with. Levels come back sorted and filtered by what a player has unlocked, whereas
// characters and relics keep the order in which they were added. The cases also settle what a
// repeated call does: a coin pack keeps its first amount, and upgrade costs are replaced as a
// whole.
typedef std::vector<std::string> Names;

// Sets the id and the two flags that decide which list an entry appears in; the other fields keep
// their defaults.
CharacterEntry character(const std::string& id, bool starting, bool available) {
    CharacterEntry entry;
    entry.id = id;
    entry.starting = starting;
    entry.available = available;
    return entry;
}

TEST(GameMetadataTest, LevelsUnlockedForAPlayerAreSortedByBytes) {
    eng::Handle<GameMetadata> metadata(new GameMetadata());
    // The first flag unlocks the level for everyone, the second lists it. "bay" therefore needs an
    // unlock or includeAll, and "hidden" appears in no case.
    metadata->addLevel("tundra", "", true, true);
    metadata->addLevel("Zeal", "", true, true);
    metadata->addLevel("bay", "", false, true);
    metadata->addLevel("ba", "", true, true);
    metadata->addLevel("hidden", "", true, false);

    struct Case {
        bool includeAll;
        Names unlocks;
        Names expected;
    } cases[] = {
        // Capitals before small letters, a prefix before its longer names; never the unlisted.
        {false, {}, {"Zeal", "ba", "tundra"}},
        {true, {}, {"Zeal", "ba", "bay", "tundra"}},
        {false, {"level.bay"}, {"Zeal", "ba", "bay", "tundra"}},
        // Only the full asset id unlocks, compared exactly.
        {false, {"bay", "level.Bay", "level.ba y", "level.hidden"}, {"Zeal", "ba", "tundra"}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].expected, metadata->getLevels(cases[i].includeAll, cases[i].unlocks)) << "case " << i;
}

TEST(GameMetadataTest, CharactersKeepCatalogueOrder) {
    eng::Handle<GameMetadata> metadata(new GameMetadata());
    metadata->addCharacter(character("character.mage", true, true));
    metadata->addCharacter(character("character.bard", false, true));
    // Starting but unavailable: left out of both lists, so availability is asked before the
    // starting flag counts.
    metadata->addCharacter(character("character.ghost", true, false));
    metadata->addCharacter(character("character.knight", true, true));
    EXPECT_EQ((Names{"character.mage", "character.knight"}), metadata->getStartingCharacters());
    EXPECT_EQ((Names{"character.mage", "character.bard", "character.knight"}), metadata->getCharacters());
}

TEST(GameMetadataTest, RelicsCoinPacksAndCosts) {
    eng::Handle<GameMetadata> metadata(new GameMetadata());
    metadata->addRelic("relic.fang");
    metadata->addRelic("relic.crown");
    EXPECT_EQ((Names{"relic.fang", "relic.crown"}), metadata->getRelics());
    EXPECT_TRUE(metadata->hasRelic("relic.crown"));
    // The id is compared whole and by case, so neither a capital nor a missing prefix finds the
    // relic.
    EXPECT_FALSE(metadata->hasRelic("relic.Crown"));
    EXPECT_FALSE(metadata->hasRelic("crown"));

    metadata->addCoinPack("coins.small", 100);
    metadata->addCoinPack("coins.big", 1000);
    // The second amount for the same id is ignored: 100 stays, not 5 and not 105.
    metadata->addCoinPack("coins.small", 5);
    EXPECT_EQ((std::map<std::string, int32_t>{{"coins.big", 1000}, {"coins.small", 100}}), metadata->getCoinPacks());

    metadata->setUpgradeCosts({10, 20});
    metadata->setUpgradeCosts({30});
    EXPECT_EQ(std::vector<int32_t>{30}, metadata->getUpgradeCosts());
}

} // namespace
