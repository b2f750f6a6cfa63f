// The hero model: how a roster from the session is merged and announced, the relic slots, the
// upgrade levels and bonuses, and what a listener registered late is told.
#include "panels/CharacterConfigurator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CharacterConfiguratorTest {

using GameClient::CharacterConfigModel;

// Every announcement of the model, in order, as one line each.
struct Recorder : GameClient::CharacterConfigListener,
                  GameClient::RelicConfigListener,
                  GameClient::UpgradeConfigListener,
                  GameClient::CurrencyListener {
    void characterAdded(const std::string& id, bool dead) override {
        calls.push_back("added " + id + (dead ? " dead" : ""));
    }
    void characterRemoved(const std::string& id) override { calls.push_back("removed " + id); }
    // Each slot gets its own brackets, so an empty slot still shows as [] and the number of slots
    // can be read off the line: relic.a, relic.b and an empty one give "relics [relic.a] [relic.b]
    // []".
    void relicsChanged(const std::vector<std::string>& relics) override {
        std::string line = "relics";
        for (const std::string& relic : relics) line += " [" + relic + "]";
        calls.push_back(line);
    }
    // Attack comes before health here, the reverse of the argument order of hero().
    void upgradeChanged(const std::string& id, int attack, int health) override {
        calls.push_back("upgrade " + id + " " + std::to_string(attack) + " " + std::to_string(health));
    }
    void currencyChanged(int experience) override { calls.push_back("experience " + std::to_string(experience)); }
    // Hands over the lines gathered so far and leaves the log empty, so each check sees only what
    // was announced since the last take().
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    std::vector<std::string> calls;
};

// Builds one roster entry. Health is given before attack while the recorder prints attack first:
// hero("character.squire.01", 1, 2) is announced as "upgrade character.squire.01 2 1".
GameContract::CharacterDesc hero(const std::string& id, int health, int attack, bool dead = false) {
    GameContract::CharacterDesc desc;
    desc.sgoId = id;
    desc.skin = "skin";
    desc.healthUpgrade = health;
    desc.attackUpgrade = attack;
    desc.dead = dead;
    return desc;
}

// Each test gets a fresh model with one recorder registered for all four kinds of announcement, so
// the order between the kinds can be checked as well.
class CharacterConfiguratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        model->addCharacterListener(&recorder);
        model->addUpgradeListener(&recorder);
        model->addRelicListener(&recorder);
        model->addCurrencyListener(&recorder);
        // Registering already reports the current experience and relic slots, so those lines are
        // thrown away and every test starts with an empty log.
        recorder.take();
    }
    // The model is given plain pointers to the recorder, which is destroyed before it as the later
    // member, so they are taken back first.
    void TearDown() override {
        model->removeCharacterListener(&recorder);
        model->removeUpgradeListener(&recorder);
        model->removeRelicListener(&recorder);
        model->removeCurrencyListener(&recorder);
    }
    // Deliberately not in id order: the announcements are expected sorted by id, not in roster
    // order.
    const GameContract::CharacterDescSeq first{hero("character.squire.01", 1, 2), hero("character.knight.01", 0, 0),
                                               hero("character.archer.01", 3, 0)};
    eng::Handle<CharacterConfigModel> model = new CharacterConfigModel();
    Recorder recorder;
};

TEST_F(CharacterConfiguratorTest, RostersAnnounceAdditionsThenRemovalsThenLevels) {
    using Calls = std::vector<std::string>;
    model->setCharacters(first);
    EXPECT_EQ((Calls{"added character.archer.01", "added character.knight.01", "added character.squire.01",
                     "upgrade character.archer.01 0 3", "upgrade character.knight.01 0 0",
                     "upgrade character.squire.01 2 1"}),
              recorder.take());

    // The cases build on each other. Each roster is compared with what the previous one left in
    // the model, so reordering or removing a case changes what the later ones should announce. In
    // the doubled roster the mage is added once and its last entry counts, giving attack 4. The
    // returning archer has its levels announced again although they are the ones kept from before,
    // because its listeners were told it was gone.
    struct Case {
        const char* what;
        GameContract::CharacterDescSeq roster;
        Calls expected;
    } cases[] = {
        {"an equal roster", first, {}},
        {"one health level changed",
         {hero("character.squire.01", 2, 2), hero("character.knight.01", 0, 0), hero("character.archer.01", 3, 0)},
         {"upgrade character.squire.01 2 2"}},
        {"a hero dropped", {hero("character.squire.01", 2, 2), hero("character.knight.01", 0, 0)},
         {"removed character.archer.01"}},
        {"a hero added and one dropped, the same roster twice over",
         {hero("character.squire.01", 2, 2), hero("character.mage.01", 0, 1), hero("character.mage.01", 0, 4)},
         {"added character.mage.01", "removed character.knight.01", "upgrade character.mage.01 4 0"}},
        {"a dropped hero back with the levels it had", {hero("character.squire.01", 2, 2),
                                                        hero("character.mage.01", 0, 4), hero("character.archer.01", 3, 0)},
         {"added character.archer.01", "upgrade character.archer.01 0 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setCharacters(c.roster);
        EXPECT_EQ(c.expected, recorder.take());
    }
    EXPECT_TRUE(model->hasCharacter("character.mage.01"));
    EXPECT_FALSE(model->hasCharacter("character.knight.01"));
    int attack = -1, health = -1;
    // The knight left the roster two cases earlier, so having levels does not mean that a hero is
    // present; hasCharacter() answers that.
    EXPECT_TRUE(model->getUpgrades("character.knight.01", attack, health)) << "a dropped hero keeps its levels";
}

// A dead hero must look dead to the hero screens, or they never offer the revival.
TEST_F(CharacterConfiguratorTest, TheDeadFlagArrivesWithTheHeroAndItsChangeAnnouncesTheHeroAgain) {
    using Calls = std::vector<std::string>;
    model->setCharacters({hero("character.knight.01", 0, 0, true), hero("character.squire.01", 0, 0)});
    EXPECT_EQ((Calls{"added character.knight.01 dead", "added character.squire.01", "upgrade character.knight.01 0 0",
                     "upgrade character.squire.01 0 0"}),
              recorder.take());
    EXPECT_TRUE(model->isDead("character.knight.01"));

    // A listener that registers late is told the present heroes at once, dead flags included. It
    // gets no level lines, as it is registered for characters only.
    Recorder late;
    model->addCharacterListener(&late);
    EXPECT_EQ((Calls{"added character.knight.01 dead", "added character.squire.01"}), late.take());
    // This recorder ends with the test body while the model lives on in the fixture, so it must be
    // unregistered here.
    model->removeCharacterListener(&late);

    // Revived, and the squire died: each is announced again with its flag, nothing else.
    model->setCharacters({hero("character.knight.01", 0, 0), hero("character.squire.01", 0, 0, true)});
    // No "removed" line comes before the repeated "added", so a listener has to accept an addition
    // for a hero it already shows and take over the new flag. The levels are unchanged and stay
    // silent.
    EXPECT_EQ((Calls{"added character.knight.01", "added character.squire.01 dead"}), recorder.take());
    EXPECT_FALSE(model->isDead("character.knight.01"));
}

TEST_F(CharacterConfiguratorTest, RelicSlotsAreAlwaysThree) {
    using Calls = std::vector<std::string>;
    // These cases also run in sequence against the stored slots. The incoming list is compared
    // before it is padded to three: two ids never equal three stored slots and are announced
    // again, while the same ids with an explicit empty third are equal and stay silent.
    struct Case {
        const char* what;
        Ice::StringSeq relics;
        Calls expected;
    } cases[] = {
        {"two ids and an empty slot", {"relic.a", "relic.b"}, {"relics [relic.a] [relic.b] []"}},
        {"the same two ids differ from the three stored slots", {"relic.a", "relic.b"}, {"relics [relic.a] [relic.b] []"}},
        {"the stored three", {"relic.a", "relic.b", ""}, {}},
        {"four ids keep the first three", {"relic.c", "relic.d", "relic.e", "relic.f"}, {"relics [relic.c] [relic.d] [relic.e]"}},
        {"none empties every slot", {}, {"relics [] [] []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setRelics(c.relics);
        EXPECT_EQ(c.expected, recorder.take());
        EXPECT_EQ(3u, model->getRelics().size());
    }
    // The last list received was empty, so this flag tells that a list has arrived, not that it
    // holds relics.
    EXPECT_TRUE(model->hasRelicList);
}

TEST_F(CharacterConfiguratorTest, LevelsChangeOnlyForKnownHeroesAndOnlyWhenDifferent) {
    using Calls = std::vector<std::string>;
    model->setCharacters({hero("character.knight.01", 1, 1)});
    // Drops the lines for adding the knight, leaving only what the setters below cause.
    recorder.take();
    model->setAttackUpgrade("character.stranger.01", 3);
    model->setHealthUpgrade("character.stranger.01", 3);
    model->setUpgrades("character.stranger.01", 3, 3);
    model->setAttackUpgrade("character.knight.01", 1);
    // A new model already has zero experience, so this is no change.
    model->setExperience(0);
    EXPECT_EQ(Calls{}, recorder.take()) << "unknown heroes and unchanged values";
    // The -1 values show whether a failed lookup writes to its output arguments; it must leave
    // them alone.
    int attack = -1, health = -1;
    EXPECT_FALSE(model->getUpgrades("character.stranger.01", attack, health));
    EXPECT_EQ(-1, attack);

    // A single-level setter still announces both levels, here the new attack 2 with the old health
    // 1. setUpgrades() changes both with one announcement instead of two.
    model->setAttackUpgrade("character.knight.01", 2);
    model->setHealthUpgrade("character.knight.01", 3);
    model->setUpgrades("character.knight.01", 4, 5);
    model->setExperience(250);
    EXPECT_EQ((Calls{"upgrade character.knight.01 2 1", "upgrade character.knight.01 2 3", "upgrade character.knight.01 4 5",
                     "experience 250"}),
              recorder.take());

    // Each registration reports the current state immediately, so the lines follow the order of
    // the three calls. Relics are reported as three empty slots even though none were ever set.
    Recorder late;
    model->addUpgradeListener(&late);
    model->addCurrencyListener(&late);
    model->addRelicListener(&late);
    EXPECT_EQ((Calls{"upgrade character.knight.01 4 5", "experience 250", "relics [] [] []"}), late.take());
    model->removeUpgradeListener(&late);
    model->removeCurrencyListener(&late);
    model->removeRelicListener(&late);
}

TEST_F(CharacterConfiguratorTest, BonusesComeFromTheTablesByLevel) {
    // With health given first, the squire has health level 1 and attack level 2, and the mage has
    // health level 9.
    model->setCharacters({hero("character.knight.01", 0, 0), hero("character.squire.01", 1, 2),
                          hero("character.mage.01", 9, 0)});
    float attack = -1.0f, health = -1.0f;
    EXPECT_TRUE(model->getUpgradeBonuses("character.knight.01", attack, health)) << "level 0 needs no table";
    EXPECT_EQ(0.0f, attack);
    EXPECT_EQ(0.0f, health);
    // Without a table the percents still come back as five zeros, not as an empty list.
    EXPECT_EQ(std::vector<float>(5, 0.0f), model->getUpgradePercents("attack")) << "no table yet";

    // Level n reads entry n - 1: the squire's attack level 2 gives 0.25 and its health level 1
    // gives 0.2. The mage's level 9 lies beyond the two health entries, yet the lookup still
    // succeeds.
    model->upgradePercents["attack"] = {0.1f, 0.25f, 0.5f};
    model->upgradePercents["health"] = {0.2f, 0.4f};
    ASSERT_TRUE(model->getUpgradeBonuses("character.squire.01", attack, health));
    EXPECT_FLOAT_EQ(0.25f, attack);
    EXPECT_FLOAT_EQ(0.2f, health);
    ASSERT_TRUE(model->getUpgradeBonuses("character.mage.01", attack, health));
    EXPECT_EQ(0.0f, health) << "a level past the table has no bonus";
    // Set back to -1 because the lookups above overwrote it; otherwise the last check could not
    // show that an unknown hero leaves it untouched.
    attack = -1.0f;
    EXPECT_FALSE(model->getUpgradeBonuses("character.stranger.01", attack, health));
    EXPECT_EQ(-1.0f, attack);
}

} // namespace CharacterConfiguratorTest
