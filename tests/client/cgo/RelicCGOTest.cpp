// Relic definitions: the effects of eighteen kinds read by name, what they add to the player's
// character and to the stat summary, and how malformed effects are left out.
#include "cgo/CharacterCGO.h"
#include "cgo/RelicCGO.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include "DefinitionTexts.h"
#include "support/CaptureAppender.h"
#include "support/scene/RecordingHud.h"

#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace reliccgotest {

using definitiontexts::defineKind;
using eng::Handle;
using GameClient::MainCharacterNode;
using GameClient::RelicCGO;
using GameClient::RelicCGOPtr;
using GameClient::RelicStatSummary;

// Each test writes a relic as definition text, has relic() turn it into a RelicCGO, and then uses
// it in one of two ways: applying its effects to a live character node, or adding them into a
// RelicStatSummary. Character supplies that node with known starting numbers, so an expected value
// can be worked out from the text alone. Broken text is judged by the messages captured while it
// is read and by which keys are left in the effects map.
RelicCGOPtr relic(const std::string& parameters) { return defineKind<RelicCGO>("cgo/relic", parameters); }

// The player's character over a character definition of the given energy capacity, with a
// listener of its values.
struct Character {
    explicit Character(int32_t capacity = 10) : node(makeNode(capacity)), listener(node) {}

    static Handle<MainCharacterNode> makeNode(int32_t capacity) {
        Handle<GameClient::CharacterCGO> definition(new GameClient::CharacterCGO());
        definition->energyConfig.energyCapacity = capacity;
        Handle<MainCharacterNode> node(new MainCharacterNode(Handle<GameClient::LevelScene>(new GameClient::LevelScene()),
                                                             Handle<eng::Spatial>(new eng::Node("hero")), "Hero", "H",
                                                             definition));
        // What taking on the character sets.
        node->energyCapacity = static_cast<float>(capacity);
        // Starting from zero lets the tests read these two fields afterwards as exactly what a
        // relic added.
        node->healthRegenRate = 0.0f;
        node->energyRegenBonus = 0.0f;
        return node;
    }

    // Must stay declared above listener: members are initialised in declaration order, and
    // listener is constructed from this handle.
    Handle<MainCharacterNode> node;
    testsupport::RecordingValueListener listener;
};

TEST(RelicCGO, EffectsAreReadByKindAndAddUp) {
    // The empty busySpeed table is still a valid effect with its bonus at 0, so it counts towards
    // the two effects expected below.
    const RelicCGOPtr movement = relic(
        "name = \"Charm\", statDescription = \"fast\", ability = \"ability.dash\", "
        "effects = { a = { movement = { movementSpeedBonus = 0.5 } }, b = { busySpeed = { } } }");
    EXPECT_EQ("Charm", movement->name);
    ASSERT_EQ(2u, movement->effects.size());
    Character hero;
    movement->applyToCharacter(*hero.node);
    EXPECT_FLOAT_EQ(0.5f, hero.node->movementSpeedBonus);
    EXPECT_FLOAT_EQ(0.0f, hero.node->busySpeedBonus) << "b's bonus is 0";

    // Applied to the same hero as the first relic. The capacity of 10 grows by the fraction 0.2 to
    // 12, so energyBonus is a share of the capacity and not a number of points.
    const RelicCGOPtr energy = relic("effects = { e = { energy = { energyBonus = 0.2 } }, "
                                     "d = { primaryDamage = { } }, f = { defense = { defenseModifier = 3 } } }");
    energy->applyToCharacter(*hero.node);
    EXPECT_FLOAT_EQ(12.0f, hero.node->energyCapacity);
    // The listener was there before the first relic was applied, so this count covers both relics:
    // the speed, damage and defense effects tell it nothing.
    ASSERT_EQ(1u, hero.listener.told.size());
    EXPECT_EQ(2, hero.listener.told[0].first);
    EXPECT_FLOAT_EQ(12.0f, hero.listener.told[0].second);

    // getStatSummary adds to the numbers already in the summary but replaces the description.
    // Asking movement a second time below therefore takes moveSpeed from 0.5 to 1.0.
    RelicStatSummary summary;
    std::string description;
    movement->getStatSummary(summary, description);
    energy->getStatSummary(summary, description);
    EXPECT_FLOAT_EQ(0.5f, summary.moveSpeed);
    EXPECT_FLOAT_EQ(0.0f, summary.combatSpeed);
    EXPECT_FLOAT_EQ(0.2f, summary.energy);
    EXPECT_FLOAT_EQ(0.0f, summary.damage) << "a multiplier left at 1 adds nothing";
    EXPECT_FLOAT_EQ(3.0f, summary.defense);
    EXPECT_EQ("", description) << "the last relic asked gives the description";
    movement->getStatSummary(summary, description);
    EXPECT_EQ("fast", description);
    EXPECT_FLOAT_EQ(1.0f, summary.moveSpeed);
}

TEST(RelicCGO, EachKindChangesItsOwnNumbers) {
    struct Case {
        const char* effect;
        // A pointer to member lets one loop check a different field for each row. The health
        // regeneration rows show the fraction being cut towards zero: 0.9 gives 0, 1.9 gives 1,
        // and -1.5 gives -1 where rounding down would give -2. The luck and startWithPowerup rows
        // expect the starting value, as those kinds leave the named field alone.
        float MainCharacterNode::*field;
        float expected;
    } cases[] = {
        {"healthRegen = { healthRegenRate = 0.9 }", &MainCharacterNode::healthRegenRate, 0.0f},
        {"healthRegen = { healthRegenRate = 1.9 }", &MainCharacterNode::healthRegenRate, 1.0f},
        {"healthRegen = { healthRegenRate = -1.5 }", &MainCharacterNode::healthRegenRate, -1.0f},
        {"energyRegen = { energyRegenBonus = 0.25 }", &MainCharacterNode::energyRegenBonus, 0.25f},
        {"dash = { dashDistanceBonus = 0.5 }", &MainCharacterNode::dashScale, 1.5f},
        {"busySpeed = { busySpeedBonus = 0.3 }", &MainCharacterNode::busySpeedBonus, 0.3f},
        {"luck = { chance = 0.5 }", &MainCharacterNode::movementSpeedBonus, 0.0f},
        {"startWithPowerup = { powerup = \"prop.powerUp.x\" }", &MainCharacterNode::energyCapacity, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // A new hero for each row, since bonuses would otherwise add up from one row to the next.
        Character hero;
        relic(std::string("effects = { x = { ") + c.effect + " } }")->applyToCharacter(*hero.node);
        EXPECT_FLOAT_EQ(c.expected, (*hero.node).*c.field);
    }

    // Adding or removing a kind changes this count, so the number has to be kept in step with the
    // factory table.
    ASSERT_EQ(18u, GameClient::relicEffectFactories().size());
    EXPECT_TRUE(GameClient::createRelicEffect("aura"));
    EXPECT_FALSE(GameClient::createRelicEffect("Aura")) << "kind names are exact";
    auto powerup = relic("effects = { p = { startWithPowerup = { powerup = \"prop.powerUp.x\" } } }");
    // The powerup name shows in no number of the character, so it is read from the effect object
    // itself.
    auto* start = dynamic_cast<GameClient::RelicEffectStartWithPowerup*>(powerup->effects.at("p").get());
    ASSERT_TRUE(start);
    EXPECT_EQ("prop.powerUp.x", start->powerup);
}

TEST(RelicCGO, MalformedEffectsAreLeftOut) {
    // Has to exist before the relic is read, because the messages are logged during reading.
    testsupport::CaptureAppender capture;
    const RelicCGOPtr mixed = relic(
        "effects = { x = { health = { }, energy = { } }, y = { Health = { } }, a = 5, ok = { health = { healthBonus = 20 } }, "
        "ok = { health = { healthBonus = 99 } } }");
    EXPECT_EQ(2u, capture.count("relic effect type invalid"));
    EXPECT_TRUE(capture.contains("error reading 'test.definition.parameters.effects' map element"));
    EXPECT_EQ(0u, mixed->effects.count("x"));
    EXPECT_EQ(0u, mixed->effects.count("y"));
    ASSERT_EQ(1u, mixed->effects.count("a")) << "a value that is no table keeps its key";
    // The key stays with an empty handle, so code that walks the effects must check each one
    // before using it; the two calls below pass over this entry.
    EXPECT_FALSE(mixed->effects.at("a"));
    Character hero;
    mixed->applyToCharacter(*hero.node);
    RelicStatSummary summary;
    std::string description;
    mixed->getStatSummary(summary, description);
    // A result of 99 would mean the later entry replaced the first, and 119 that both were added.
    EXPECT_FLOAT_EQ(20.0f, summary.health) << "the first of two equal keys stays";

    capture.clear();
    // The list form, where each numbered entry carries its key under name beside one value. The
    // second entry has two more fields beside its name, so it is dropped and only lucky remains.
    const RelicCGOPtr listed = relic(
        "effects = { [1] = { name = \"lucky\", effect = { luck = { chance = 0.1 } } }, "
        "[2] = { name = \"three\", a = { luck = { } }, b = 1 } }");
    ASSERT_EQ(1u, listed->effects.size());
    EXPECT_TRUE(listed->effects.count("lucky"));
    EXPECT_TRUE(capture.contains("map element doesn't have the required name/value pairs"));
    EXPECT_TRUE(relic("effects = 1")->effects.empty());
}

} // namespace reliccgotest
