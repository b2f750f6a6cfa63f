// The data definitions: levels, coin packs, consumables, credits, messages, narratives, upgrade
// tables and relics; their defaults and enumerations in one table, then what each reads, and the
// samples as the client's definition cache loads them.
#include "cgo/CoinsCGO.h"
#include "cgo/ConsumableCGO.h"
#include "cgo/CreditsCGO.h"
#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "cgo/MessageCGO.h"
#include "cgo/NarrativeCGO.h"
#include "cgo/ParticleSystemConfigCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/UpgradesCGO.h"
#include "lua/LuaException.h"

#include "DefinitionTexts.h"
#include "ModelFixtures.h"
#include "support/CaptureAppender.h"

#include <skintool/AtlasLayout.h>

#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace datadefinitionstest {

using definitiontexts::define;
using definitiontexts::defineKind;
using GameClient::CGO;
using GameClient::CGOPtr;

// The number an asset reference's type casts to when a definition names no type; the narrative
// tests compare a missing background sound and a page without a sound against it.
const int32_t ASSET_UNKNOWN = 8;

// Each kind without keys: what it holds.
TEST(DataDefinitions, EveryKindWithoutKeysHoldsItsDefaults) {
    // Pairs a kind's script name with a check of the object it makes. The check takes the base
    // handle, so one table can hold kinds whose classes differ; it casts to its own class before
    // reading fields.
    struct Case {
        const char* script;
        std::function<void(const CGOPtr&)> check;
    } cases[] = {
        {"cgo/level",
         [](const CGOPtr& cgo) {
             auto level = eng::dynamicHandleCast<GameClient::LevelCGO>(cgo);
             EXPECT_TRUE(level->goals.empty());
             EXPECT_EQ(GameClient::LevelCGO::GladRags, level->portrait);
             // The joined text is empty exactly when the five texts are, so one expectation covers
             // them. A failure shows the leftover text but not which field it came from.
             EXPECT_EQ("", level->levelName + level->levelSubName + level->goalHeaderText + level->goalFooterText +
                               level->conclusionMessage);
             // The end narrative is a handle, and without its key it stays null, so code that uses
             // a level has to test it first.
             EXPECT_FALSE(level->endNarrative);
         }},
        {"cgo/coins",
         [](const CGOPtr& cgo) {
             auto coins = eng::dynamicHandleCast<GameClient::CoinsCGO>(cgo);
             // A pack without keys still counts one coin, while its price stays at zero.
             EXPECT_EQ(1, coins->coins);
             EXPECT_FLOAT_EQ(0.0f, coins->price);
             EXPECT_EQ("", coins->storeId);
         }},
        {"cgo/consumable",
         [](const CGOPtr& cgo) {
             auto consumable = eng::dynamicHandleCast<GameClient::ConsumableCGO>(cgo);
             // The missing type is -1, not 0, so zero can't be used as the test for "no type
             // given".
             EXPECT_EQ(-1, consumable->type);
             EXPECT_FLOAT_EQ(0.1f, consumable->increase);
         }},
        {"cgo/config/credits",
         [](const CGOPtr& cgo) { EXPECT_TRUE(eng::dynamicHandleCast<GameClient::CreditsCGO>(cgo)->groups.empty()); }},
        {"cgo/message",
         [](const CGOPtr& cgo) { EXPECT_EQ("", eng::dynamicHandleCast<GameClient::MessageCGO>(cgo)->message); }},
        {"cgo/narrative",
         [](const CGOPtr& cgo) {
             auto narrative = eng::dynamicHandleCast<GameClient::NarrativeCGO>(cgo);
             EXPECT_TRUE(narrative->pages.empty());
             EXPECT_EQ("", narrative->backgroundSound.name);
             EXPECT_EQ(ASSET_UNKNOWN, static_cast<int32_t>(narrative->backgroundSound.type));
             EXPECT_FLOAT_EQ(1.0f, narrative->backgroundSoundGain);
         }},
        {"cgo/config/upgrades",
         [](const CGOPtr& cgo) {
             auto upgrades = eng::dynamicHandleCast<GameClient::UpgradesCGO>(cgo);
             // Three lists share one expectation; a failure says that one of them has entries, not
             // which.
             EXPECT_TRUE(upgrades->costs.empty() && upgrades->damageBonuses.empty() && upgrades->healthBonuses.empty());
         }},
        {"cgo/relic",
         [](const CGOPtr& cgo) {
             auto relic = eng::dynamicHandleCast<GameClient::RelicCGO>(cgo);
             EXPECT_EQ("Relic", relic->name);
             EXPECT_EQ("Relic Description", relic->description);
             EXPECT_EQ("UNKNOWN COLLECTION", relic->collectionName);
             // The field purchasable joins this sum because it is held as text, not as a flag;
             // without its key it is the empty text.
             EXPECT_EQ("", relic->technicalName + relic->technicalDescription + relic->statDescription +
                               relic->iconName + relic->purchasable + relic->ability);
             EXPECT_TRUE(relic->effects.empty());
         }},
        {"cgo/achievement",
         [](const CGOPtr& cgo) {
             auto achievement = eng::dynamicHandleCast<GameClient::AchievementCGO>(cgo);
             EXPECT_EQ("", achievement->name + achievement->description + achievement->completedText);
             // The withdraw type is there even when no key asks for one: it is read here without a
             // null check, and holds the Time kind with a time of 5.
             EXPECT_EQ(GameClient::WithdrawType::Time, achievement->withdrawType->kind);
             EXPECT_FLOAT_EQ(5.0f, achievement->withdrawType->time);
         }},
        {"cgo/goal",
         [](const CGOPtr& cgo) {
             auto goal = eng::dynamicHandleCast<GameClient::GoalCGO>(cgo);
             EXPECT_EQ("%s count", goal->outputDescriptor);
             EXPECT_EQ("REPLACE", goal->trackDisplay);
             EXPECT_FALSE(goal->hidden || goal->displayAtEnd || goal->track);
             // The conditions are part of the goal and not a handle, so a goal that names none
             // reads zeros from them.
             EXPECT_EQ(0, goal->conditions.goldCollected.quantity);
             EXPECT_EQ(0, goal->conditions.completionTime.time);
             EXPECT_EQ(GameClient::WithdrawType::Time, goal->withdrawType->kind);
         }},
        {"cgo/particleConfig",
         [](const CGOPtr& cgo) {
             auto config = eng::dynamicHandleCast<GameClient::ParticleSystemConfigCGO>(cgo);
             EXPECT_EQ(100, config->numParticles);
             EXPECT_FLOAT_EQ(1.0f, config->minLifetime);
             EXPECT_FLOAT_EQ(2.0f, config->maxLifetime);
             EXPECT_FLOAT_EQ(1.0471976f, config->maxAngle);
             EXPECT_TRUE(config->loop && config->worldCoords && config->gravityEnabled);
             EXPECT_FALSE(config->emitter);
             // The flow exists by default although it is disabled, unlike the emitter, which is
             // null. The assertion guards the two reads after it; on failure it leaves this
             // lambda, not the whole test.
             ASSERT_TRUE(config->flow);
             EXPECT_EQ(10, config->flow->releaseRate);
             EXPECT_FALSE(config->flow->enabled);
             EXPECT_EQ(eng::ParticleBlendMode::Additive, config->blendMode);
             EXPECT_EQ(glm::vec3(1.0f), config->scale);
         }},
    };
    // The trace adds the script's name to failures inside the check, which would otherwise show
    // just a line in a lambda.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Asking for the base class lets one loop make the different kinds. With no parameters
        // given, the text for the first row is { script = "cgo/level", parameters = {  } }.
        const CGOPtr cgo = defineKind<CGO>(c.script);
        // Stops the whole test on a null definition, since the checks read through the handle; the
        // kinds after it in the table are then not tried.
        ASSERT_TRUE(cgo);
        c.check(cgo);
    }
}

// Enumerations read their names exactly; any other text fails the definition.
TEST(DataDefinitions, EnumerationNamesAreExact) {
    // One row gives a key, a name it accepts, the number that name must become, and texts it must
    // refuse. The value function brings the different enumerations to a plain int so that one
    // comparison serves them.
    struct Case {
        const char* script;
        const char* key;
        const char* name;
        std::function<int(const CGOPtr&)> value;
        int expected;
        // Besides unknown words, the refused texts hold names that differ in case alone: "ward"
        // against "Ward" and "Xp" against "XP". A reader that ignores case would fail here.
        std::vector<const char*> refused;
    } cases[] = {
        {"cgo/level", "portrait", "Ward",
         [](const CGOPtr& c) { return eng::dynamicHandleCast<GameClient::LevelCGO>(c)->portrait; }, 3,
         {"ward", "Harold"}},
        {"cgo/consumable", "type", "XP",
         [](const CGOPtr& c) { return eng::dynamicHandleCast<GameClient::ConsumableCGO>(c)->type; }, 5,
         {"Xp", "Health2"}},
        {"cgo/particleConfig", "renderMode", "VelocityAligned",
         [](const CGOPtr& c) {
             return static_cast<int>(eng::dynamicHandleCast<GameClient::ParticleSystemConfigCGO>(c)->renderMode);
         },
         3, {"billboard"}},
        {"cgo/particleConfig", "blendMode", "Multiply",
         [](const CGOPtr& c) {
             return static_cast<int>(eng::dynamicHandleCast<GameClient::ParticleSystemConfigCGO>(c)->blendMode);
         },
         2, {"Subtract"}},
        {"cgo/particleConfig", "projectionMode", "Projection2",
         [](const CGOPtr& c) {
             return static_cast<int>(eng::dynamicHandleCast<GameClient::ParticleSystemConfigCGO>(c)->projectionMode);
         },
         2, {"Projection3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.key);
        // Builds the parameter as a quoted Lua string; the first row gives portrait = "Ward",
        // which must read as 3.
        const CGOPtr cgo = defineKind<CGO>(c.script, std::string(c.key) + " = \"" + c.name + "\"");
        ASSERT_TRUE(cgo);
        EXPECT_EQ(c.expected, c.value(cgo));
        for (const char* refused : c.refused) {
            // A try block instead of EXPECT_THROW, because the message is compared too. If the
            // definition is made without an exception, the next statement reports the failure; an
            // exception of another type leaves the loop and fails the test.
            try {
                defineKind<CGO>(c.script, std::string(c.key) + " = \"" + refused + "\"");
                ADD_FAILURE() << refused << " was accepted";
            } catch (const eng::IllegalArgumentException& e) {
                // The message must repeat the refused text as it was written, so that whoever
                // wrote the definition can find the word.
                EXPECT_EQ(std::string("unknown enumeration value ") + refused, e.message());
            }
        }
    }
}

TEST(LevelCGO, GoalsKeepTheirNumberedOrder) {
    // The keys are strings and stand in reverse, so the expected order has to come from the keys:
    // "1" gives goal.a first, though it is written last.
    auto level = defineKind<GameClient::LevelCGO>(
        "cgo/level", "goals = { [\"2\"] = \"goal.b\", [\"1\"] = \"goal.a\" }, levelName = \"The Field\", "
                     "conclusionMessage = { }");
    EXPECT_EQ((std::vector<std::string>{"goal.a", "goal.b"}), level->goals);
    EXPECT_EQ("The Field", level->levelName);
    EXPECT_EQ("", level->conclusionMessage) << "a table where a text belongs leaves it empty";

    // An entry under a name that is no number still takes a place in the list, but its text is not
    // read. The result has two entries, goal.a and an empty one, so a list's size alone doesn't
    // prove usable ids.
    auto named = defineKind<GameClient::LevelCGO>("cgo/level", "goals = { [1] = \"goal.a\", x = \"goal.x\" }");
    EXPECT_EQ((std::vector<std::string>{"goal.a", ""}), named->goals);
}

TEST(CoinsAndConsumables, NumbersReadTheirLeadingDigits) {
    // The count is a text that begins with digits: "250 coins" reads as 250 and the rest is
    // dropped. The price is a table, which can't be read as a number and doesn't fail the
    // definition.
    auto coins = defineKind<GameClient::CoinsCGO>("cgo/coins", "coins = \"250 coins\", price = { }, storeId = \"s.1\"");
    EXPECT_EQ(250, coins->coins);
    EXPECT_FLOAT_EQ(0.0f, coins->price) << "a table keeps the default";
    EXPECT_EQ("s.1", coins->storeId);
    auto consumable =
        defineKind<GameClient::ConsumableCGO>("cgo/consumable", "type = \"Speed\", increase = 0.25, iconName = \"i\"");
    EXPECT_EQ(GameClient::ConsumableCGO::Speed, consumable->type);
    EXPECT_FLOAT_EQ(0.25f, consumable->increase);
}

TEST(CreditsCGO, GroupsKeepTheirOrderAndMembers) {
    // Three groups cover the variations: one with members and no software key, one marked as
    // software without members, and one without a group name whose single member sits under a
    // named key.
    auto credits = defineKind<GameClient::CreditsCGO>(
        "cgo/config/credits", "groups = { [1] = { group = \"Team\", members = { \"Ann\", \"Bo\" } }, "
                              "[2] = { group = \"Software\", software = true }, [3] = { members = { x = \"C\" } } }");
    // An assertion and not an expectation, because the lines below index the groups up to 2.
    ASSERT_EQ(3u, credits->groups.size());
    EXPECT_EQ("Team", credits->groups[0].group);
    EXPECT_EQ((std::vector<std::string>{"Ann", "Bo"}), credits->groups[0].members);
    EXPECT_FALSE(credits->groups[0].software);
    EXPECT_EQ("Software", credits->groups[1].group);
    EXPECT_TRUE(credits->groups[1].members.empty());
    EXPECT_TRUE(credits->groups[1].software);
    EXPECT_EQ((std::vector<std::string>{""}), credits->groups[2].members) << "a member named x is an empty name";
}

TEST(NarrativeCGO, PagesKeepListOrderAndDefaults) {
    // The page numbers run against the list order on purpose: the page numbered 3 comes first and
    // must stay first. The second entry is a plain text where a page table belongs.
    auto narrative = defineKind<GameClient::NarrativeCGO>(
        "cgo/narrative",
        "pages = { [1] = { image = { baseName = \"p.3\" }, sound = { name = \"s.3\", type = \"SOUND\" }, "
        "fadeIn = 0.5, fadeOut = \"1.5s\", pageNumber = 3 }, [2] = \"literal\", [3] = { image = \"p.1\", "
        "pageNumber = 1 } }, backgroundSound = { name = \"music.intro\", type = \"MUSIC\" }, backgroundSoundGain = 0.5");
    ASSERT_EQ(3u, narrative->pages.size());
    const GameClient::NarrativePage& first = narrative->pages[0];
    EXPECT_EQ("p.3", first.image);
    EXPECT_EQ("s.3", first.sound.name);
    EXPECT_EQ(25, static_cast<int32_t>(first.sound.type));
    EXPECT_FLOAT_EQ(0.5f, first.fadeIn);
    // The fade is given as the text "1.5s" and reads as 1.5; the unit letter is ignored, as with
    // the coin count.
    EXPECT_FLOAT_EQ(1.5f, first.fadeOut);
    EXPECT_EQ(3, first.pageNumber);
    // An entry that isn't a table keeps its place as a page with default values, so the page after
    // it is still found at index 2.
    const GameClient::NarrativePage& literal = narrative->pages[1];
    EXPECT_EQ("", literal.image);
    EXPECT_EQ(ASSET_UNKNOWN, static_cast<int32_t>(literal.sound.type));
    EXPECT_EQ(0, literal.pageNumber);
    EXPECT_EQ("", narrative->pages[2].image) << "an image given as a literal stays empty";
    EXPECT_EQ(1, narrative->pages[2].pageNumber);
    EXPECT_EQ("music.intro", narrative->backgroundSound.name);
    EXPECT_FLOAT_EQ(0.5f, narrative->backgroundSoundGain);

    EXPECT_EQ("Hello", defineKind<GameClient::MessageCGO>("cgo/message", "message = \"Hello\"")->message);
}

TEST(UpgradesCGO, BonusesFollowTheirLevels) {
    // The levels are written out of order, and the health bonuses equal their levels where a level
    // is given, so the sorted result can be checked by eye.
    auto upgrades = defineKind<GameClient::UpgradesCGO>(
        "cgo/config/upgrades",
        "costs = { 100, 250, 500 }, damageUpgrades = { [1] = { level = 2, bonus = 0.2 }, [2] = { level = 1, bonus = "
        "0.1 } }, healthUpgrades = { [1] = { level = 5, bonus = 5 }, [2] = { bonus = 1 }, [3] = { level = 9, bonus = 9 "
        "}, [4] = { level = 2, bonus = 2 } }");
    EXPECT_EQ((std::vector<int32_t>{100, 250, 500}), upgrades->costs);
    // Level 2 with 0.2 is written first, yet 0.1 of level 1 leads. Comparing the vectors is exact,
    // without the tolerance of EXPECT_FLOAT_EQ.
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f}), upgrades->damageBonuses);
    // Levels 5, none, 9 and 2 sort to none, 2, 5, 9. Gaps close up: the bonus of level 9 lands at
    // index 3, so an index is a rank among the listed levels and not the level itself.
    EXPECT_EQ((std::vector<float>{1, 2, 5, 9}), upgrades->healthBonuses) << "no level sorts as level 1";

    auto named = defineKind<GameClient::UpgradesCGO>("cgo/config/upgrades", "costs = { x = 7 }");
    // The entry named x counts towards the size, but its 7 is not read and a zero stands in its
    // place.
    EXPECT_EQ((std::vector<int32_t>{0}), named->costs);
}

// The sample definitions through the client's definition cache and a loader bucket.
TEST(SampleDefinitions, LoadThroughTheDefinitionCache) {
    modeltest::DefinitionWorld world;
    auto level = world.load<GameClient::LevelCGO>("level.field");
    ASSERT_TRUE(level);
    EXPECT_EQ("The Field", level->levelName);
    // Guards the index in the next statement. The level holds its goals as ids, not as handles, so
    // the goal has to be loaded separately by its id.
    ASSERT_EQ(1u, level->goals.size());
    auto goal = world.load<GameClient::GoalCGO>(level->goals[0]);
    ASSERT_TRUE(goal);
    EXPECT_EQ("%d of %d", goal->updateText);
    EXPECT_FALSE(goal->presentationText.empty());

    auto narrative = world.load<GameClient::NarrativeCGO>("narrative.gameIntro");
    ASSERT_TRUE(narrative);
    std::vector<int32_t> numbers;
    // Collects the page numbers in list order for the comparison below and, on the way, looks for
    // each page's picture as a file. A page image "p.3", for example, would be sought as
    // texture/p.3.png under the sample content directory.
    for (const GameClient::NarrativePage& page : narrative->pages) {
        numbers.push_back(page.pageNumber);
        EXPECT_TRUE(std::ifstream(std::string(THQ_SAMPLE_CONTENT_DIR) + "/texture/" + page.image + ".png").good())
            << page.image << ": the texture tool writes every page's picture";
    }
    // The numbers come out as 3, 1, 2 because the cache path doesn't sort pages by number either.
    EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), numbers);

    auto upgrades = world.load<GameClient::UpgradesCGO>("config.upgrades");
    ASSERT_TRUE(upgrades);
    EXPECT_EQ((std::vector<int32_t>{10, 25, 50, 100, 200}), upgrades->costs);
    // The bonuses are checked by count alone: five of each kind, as many as there are costs.
    // Adding a cost to the sample means changing these numbers too.
    EXPECT_EQ(5u, upgrades->damageBonuses.size());
    EXPECT_EQ(5u, upgrades->healthBonuses.size());

    auto coins = world.load<GameClient::CoinsCGO>("coins.small");
    ASSERT_TRUE(coins);
    EXPECT_EQ(100, coins->coins);
    auto credits = world.load<GameClient::CreditsCGO>("config.credits");
    ASSERT_TRUE(credits);
    // Needed before the software flag of the second group is read by index.
    ASSERT_EQ(2u, credits->groups.size());
    EXPECT_TRUE(credits->groups[1].software);
    EXPECT_TRUE(world.load<GameClient::MessageCGO>("message.field.failed"));
    auto relic = world.load<GameClient::RelicCGO>("relic.sample");
    ASSERT_TRUE(relic);
    EXPECT_EQ(2u, relic->effects.size());
    EXPECT_TRUE(world.load<GameClient::ParticleSystemConfigCGO>("particle.spark"));
}

// The server's catalogue charges what the client's upgrade definition lists: the build writes the
// catalogue's costs from it.
TEST(SampleDefinitions, TheCatalogueCostsAreTheUpgradeDefinitions) {
    modeltest::DefinitionWorld world;
    auto upgrades = world.load<GameClient::UpgradesCGO>("config.upgrades");
    ASSERT_TRUE(upgrades);
    // The path is a compile-time definition that names the generated catalogue. If the file can't
    // be opened the test stops and prints that path.
    std::ifstream file(THQ_GENERATED_UPGRADES);
    ASSERT_TRUE(file.good()) << THQ_GENERATED_UPGRADES;
    std::ostringstream text;
    text << file.rdbuf();
    std::string list;
    // Joins the costs with a comma and a space, with no separator before the first. For the sample
    // costs this gives "10, 25, 50, 100, 200".
    for (size_t i = 0; i < upgrades->costs.size(); ++i) list += (i ? ", " : "") + std::to_string(upgrades->costs[i]);
    // This is a plain text search, so spacing counts: a change in how the catalogue is laid out
    // fails here even when the costs agree. The whole file is printed on failure to show which of
    // the two it was.
    EXPECT_NE(std::string::npos, text.str().find("metadata = { costs = { " + list + " } }")) << text.str();
}

// A level's end narrative that names another kind of definition stays empty, with the loader's log.
TEST(LevelCGO, AnEndNarrativeOfAnotherKindIsMissing) {
    // The capture has to exist before the level is loaded, since the loader's message is written
    // during that load.
    testsupport::CaptureAppender capture;
    modeltest::DefinitionWorld world;
    // The message id names a sample that does load as a message, as the cache test shows, so the
    // failure comes from its kind and not from a missing definition.
    world.define("level.test", "cgo/level", "endNarrative = \"message.field.failed\", portrait = \"Norman\"");
    auto level = world.load<GameClient::LevelCGO>("level.test");
    ASSERT_TRUE(level);
    EXPECT_FALSE(level->endNarrative);
    EXPECT_TRUE(capture.contains("failed to load CGO 'message.field.failed'"));
    // The portrait is still read, so a wrong end narrative costs the level that one field and not
    // the rest of the definition.
    EXPECT_EQ(GameClient::LevelCGO::Norman, level->portrait);

    // The counterpart: the same key with a real narrative fills the handle, which shows that the
    // null above is due to the kind of the target.
    world.define("level.story", "cgo/level", "endNarrative = \"narrative.gameIntro\"");
    auto story = world.load<GameClient::LevelCGO>("level.story");
    ASSERT_TRUE(story && story->endNarrative);
    EXPECT_EQ(3u, story->endNarrative->pages.size());
}

// The sample relics fill two collections of the relics page and give the Mall its bonus; every
// relic's picture is a sprite of the UI atlas.
TEST(SampleDefinitions, TheSampleRelicsFillTwoCollectionsWithABonusAndEachHasItsPicture) {
    modeltest::DefinitionWorld world;
    // The list as the skin tool reads it, with the lists it includes.
    std::vector<std::string> sprites;
    // The sprite list lies beside the definitions' directory, so the path goes up one level and
    // into ui.
    const std::string list = std::string(THQ_CGO_CONTENT_DIR) + "/../ui/sprites.txt";
    for (const skintool::AtlasSprite& sprite : skintool::readSpriteList(list)) sprites.push_back(sprite.name);
    std::map<std::string, int> collections;
    for (const char* id : {"relic.sample", "relic.mall.lantern", "relic.mall.coupon", "relic.mall.bonus",
                           "relic.elite.crown", "relic.elite.banner"}) {
        SCOPED_TRACE(id);
        auto relic = world.load<GameClient::RelicCGO>(id);
        ASSERT_TRUE(relic);
        // The map starts a new collection at zero, so the first relic of a collection counts as 1.
        ++collections[relic->collectionName];
        // The atlas names its relic sprites with the prefix "relic.", while the definition's icon
        // name leaves it out; a new relic needs its sprite listed under the prefixed name.
        EXPECT_NE(sprites.end(), std::find(sprites.begin(), sprites.end(), "relic." + relic->iconName));
        EXPECT_FALSE(relic->effects.empty());
    }
    // Comparing whole maps also catches a misspelt collection name, which would show up as an
    // extra entry. The six ids above must add up to 3 + 2 + 1, so a relic added to that list
    // changes these counts.
    EXPECT_EQ((std::map<std::string, int>{{"Mall Collection", 3}, {"Elite Collection", 2}, {"Mall Collection Bonus", 1}}),
              collections);
}

} // namespace datadefinitionstest
