// Spawning props and monsters in a running level, headless on the clock seam: what players see
// of a created, spawned, moving and killed monster and of created and re-keyed props; the
// guards of a torn-down or script-deactivated level; paths and shapes; the loot sweep.
#include "LevelInstanceFixture.h"

#include "level/Monster.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "levelscene/SceneObjectNode.h"

#include <gmock/gmock.h>

using namespace LevelServer;
using levelinstance::LevelInstanceFixture;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Checks what a subscriber receives when monsters and props come and go, and what the level keeps
// about them. The helpers below make objects through the level's queue and search the recorded
// update lines by prefix. A test makes its level first and subscribes at the moment from which
// updates should count, then changes the level through onQueue and reads the sink with received().
class LevelSpawningTest : public LevelInstanceFixture {
protected:
    // Gives the position of the first line that starts with the prefix, or lines.size() when none
    // does. The missing case therefore sorts behind every real position, which the order checks
    // rely on.
    static size_t indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0)
                return i;
        return lines.size();
    }
    // Counts lines by their beginning, so "SAAddMonster" matches whatever arguments follow. A line
    // shorter than the prefix simply compares unequal.
    static size_t countOf(const std::vector<std::string>& lines, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

    // Props are made on the level's queue, and the handle is filled in by the queued work before
    // it is returned. It stays empty when the level refuses or the script does not load, so
    // callers that need the prop assert on it. The position goes in twice because createProp takes
    // two vectors.
    eng::Handle<Prop> createProp(const std::string& sgoId, const glm::vec3& at, bool announce = true,
                                 bool activateScript = false) {
        eng::Handle<Prop> prop;
        onQueue([&] { prop = level->createProp(at, 0.0f, sgoId, 1, activateScript, announce, "", at, false); });
        return prop;
    }

    // Only creates the monster: no subscriber is told of it until the test calls spawn() on the
    // handle. A level that refuses leaves the handle empty.
    eng::Handle<Monster> createRat(const glm::vec3& at, const std::string& sgoId = "monster.rat") {
        eng::Handle<Monster> rat;
        onQueue([&] { rat = level->createMonster(sgoId, at, 0.0f, glm::vec3(9.0f), "", 0.0f, "", "", ""); });
        return rat;
    }
};

TEST_F(LevelSpawningTest, AMonsterIsSeenFromItsSpawnMovesTowardsTheCharacterAndDiesBeforeItIsRemoved) {
    make();
    const eng::Handle<Character> hero = enter(player(1));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    const eng::Handle<Monster> rat = createRat(glm::vec3(12.0f, 0.0f, 12.0f), "monster.hunter");
    ASSERT_TRUE(rat);
    // The monster is already filed under its id and its script initialized, although it has not
    // been spawned.
    EXPECT_EQ(rat, level->findMonster(rat->getId()));
    EXPECT_THAT(calls(), HasSubstr("initialize " + rat->getId()));
    // Not seen before its spawn.
    EXPECT_EQ(0u, countOf(received(watcher), "SAAddMonster"));

    // Spawn, steering and pursuit go in one piece of work, so no clock step falls between them.
    onQueue([&] {
        level->spawn(rat, "rise", 0.5f);
        rat->enableSteering();
        rat->startPursue(hero);
    });
    // Position and distance are taken before the clock moves; the check after the loop needs them
    // as its starting value.
    const glm::vec3 from = rat->getPosition();
    const float before = glm::length(from - hero->getPosition());
    for (int i = 0; i < 200; ++i) // 10 s of the clock
        advance(IceUtil::Time::milliSeconds(50));
    EXPECT_LT(glm::length(rat->getPosition() - hero->getPosition()), before);

    onQueue([&] { level->killMonster(rat, true); });
    // All four positions are looked up in this one copy of the updates. Fetching the lines again
    // between lookups could shift what lines.size() means for a missing line.
    const std::vector<std::string> lines = received(watcher);
    const size_t added = indexOf(lines, "SAAddMonster");
    const size_t moved = indexOf(lines, "SAMonsterMoved \"" + rat->getId() + "\"");
    const size_t died = indexOf(lines, "SAMonsterDied \"" + rat->getId() + "\"");
    const size_t removed = indexOf(lines, "SARemoveMonster \"" + rat->getId() + "\"");
    // The four checks form a chain that also proves presence. If, say, the death were missing,
    // died would equal lines.size() and could not be below removed; the last check does the same
    // for the removal.
    EXPECT_LT(added, moved);
    EXPECT_LT(moved, died);
    EXPECT_LT(died, removed);
    EXPECT_LT(removed, lines.size());
    // The test's own handle keeps the object alive, so its id and state can still be read after
    // the level has let go of it.
    EXPECT_FALSE(level->findMonster(rat->getId()));
    EXPECT_TRUE(rat->isDestroyed());
    EXPECT_THAT(calls(), HasSubstr("deactivate " + rat->getId()));
}

TEST_F(LevelSpawningTest, AfterTheScriptsAreDeactivatedNothingIsCreatedOrSpawnedAndNoIdIsDrawn) {
    make();
    // Created while scripts still run, so that the later spawn() has a valid monster to refuse.
    const eng::Handle<Monster> early = createRat(glm::vec3(8.0f, 0.0f, 8.0f));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    std::string next;
    // The reference id is drawn after the deactivation and before the refused creations, so any id
    // they used would show as a gap.
    onQueue([&] {
        level->deactivateScripts();
        next = level->generateId();
    });
    EXPECT_FALSE(createProp("prop.coin", glm::vec3(2.0f, 0.0f, 2.0f)));
    EXPECT_FALSE(createRat(glm::vec3(3.0f, 0.0f, 3.0f)));
    onQueue([&] { level->spawn(early, "", 0.0f); });
    EXPECT_EQ(0u, countOf(received(watcher), "SAAddMonster"));
    // The same refusal seen from a script: the binding returns nil, which arrives here as text.
    EXPECT_EQ("nil", lua(R"LUA(
        return theLevel:createProp({ 1, 0, 1 }, 0, "prop.coin", 1, true, true, "", { 1, 0, 1 }, false)
    )LUA"));
    // Neither refusal used up an id.
    std::string after;
    onQueue([&] { after = level->generateId(); });
    // With no id used in between, the second draw directly follows the first, such as one ending
    // in 4 and then one ending in 5; a single id used by a refusal would make it 6. Equal length
    // and last character are all that is compared, so the two draws must not straddle a carry.
    EXPECT_EQ(next.size(), after.size());
    EXPECT_NE(next, after);
    EXPECT_EQ(next.back() + 1, after.back());

    // A torn-down level refuses too.
    onQueue([&] { level->destroy(); });
    EXPECT_FALSE(createRat(glm::vec3(3.0f, 0.0f, 3.0f)));
}

TEST_F(LevelSpawningTest, PropsStandOnTheGroundAndASilentOneReachesOnlyLaterSubscribers) {
    make();
    const eng::Handle<listenerstest::RecordingSink> early = subscribe();
    // Created 7 above the ground with its script activated, so one prop serves both the height
    // check and the activation check.
    const eng::Handle<Prop> loud = createProp("prop.coin", glm::vec3(2.0f, 7.0f, 2.0f), true, true);
    const eng::Handle<Prop> silent = createProp("prop.rock", glm::vec3(5.0f, 0.0f, 5.0f), false);
    ASSERT_TRUE(loud);
    ASSERT_TRUE(silent);
    EXPECT_EQ(0.0f, loud->getPosition().y); // the flat ground
    EXPECT_THAT(calls(), HasSubstr("activate " + loud->getId())); // Engine.activate
    // Two props were created and one line arrived, so the silent one was not announced to a
    // subscriber already present.
    EXPECT_EQ(1u, countOf(received(early), "SAAddProp"));

    const eng::Handle<listenerstest::RecordingSink> later = subscribe();
    ASSERT_FALSE(later->snapshots.empty());
    bool seen = false;
    // The id is searched with its quotes, so that it cannot match as part of a longer id.
    for (const std::string& line : later->snapshots.back())
        seen = seen || line.find("\"" + silent->getId() + "\"") != std::string::npos;
    EXPECT_TRUE(seen);

    // A script that does not load gives no prop; its id is used all the same.
    EXPECT_FALSE(createProp("prop.broken", glm::vec3(3.0f, 0.0f, 3.0f)));
}

TEST_F(LevelSpawningTest, ARecreatedPropTakesItsNewIdWithItsObstructionAndIsAnnouncedOnce) {
    make();
    const eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(2.125f, 0.0f, 2.125f));
    const std::string oldId = coin->getId();
    // Subscribed after the coin was made, so the single SAAddProp counted below can only come from
    // recreateProp.
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    onQueue([&] { level->recreateProp(oldId, "treasure", glm::vec3(4.125f, 2.0f, 4.125f), "chest"); });

    // The same object is now found under the new id only; recreating does not make a second prop.
    EXPECT_FALSE(level->findProp(oldId));
    EXPECT_EQ(coin, level->findProp("treasure"));
    EXPECT_EQ("treasure", coin->getId());
    EXPECT_EQ(glm::vec3(4.125f, 2.0f, 4.125f), coin->getPosition()); // exactly, no ground snap
    const std::vector<std::string> lines = received(watcher);
    EXPECT_EQ(1u, countOf(lines, "SAAddProp"));
    EXPECT_EQ(0u, countOf(lines, "SARemoveProp"));
    // The obstruction is filed under the new id: lifting the old one frees nothing, the prop's
    // own end does.
    const glm::vec3 cell(2.125f, 0.0f, 2.125f);
    // The cell tested is where the coin was first created, not where it now stands: the position
    // moved to 4.125, while the blocked cell stayed behind.
    EXPECT_TRUE(grid->isBlocked(cell, PathFinder::MONSTER));
    grid->removeObstruction(oldId);
    EXPECT_TRUE(grid->isBlocked(cell, PathFinder::MONSTER));
    onQueue([&] { coin->destroy(false); });
    EXPECT_FALSE(grid->isBlocked(cell, PathFinder::MONSTER));
    // A made prop leaves no mark among the destroyed ones.
    EXPECT_THAT(level->getDestroyedProps(), IsEmpty());
}

TEST_F(LevelSpawningTest, BuriedLootIsSweptAndOtherPropsStay) {
    make();
    // Gem and rock share a spot and the two gems share a kind. Only the prop that is both loot and
    // under the door may go, so each survivor rules out one wrong criterion.
    const eng::Handle<Prop> gem = createProp("prop.gem", glm::vec3(8.125f, 0.0f, 8.125f));
    const eng::Handle<Prop> free = createProp("prop.gem", glm::vec3(2.125f, 0.0f, 2.125f));
    const eng::Handle<Prop> rock = createProp("prop.rock", glm::vec3(8.125f, 0.0f, 8.125f));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();
    // A door closes over both.
    grid->addObstruction("door", {PathFinder::Cell(32, 32)}, false);
    onQueue([&] {
        level->validatePaths();
        level->sweepBuriedLoot();
    });
    // The swept gem is gone from the registry and marked destroyed; the count of one removal below
    // shows that subscribers heard of no other.
    EXPECT_FALSE(level->findProp(gem->getId()));
    EXPECT_TRUE(gem->isDestroyed());
    EXPECT_EQ(free, level->findProp(free->getId()));
    EXPECT_EQ(rock, level->findProp(rock->getId()));
    EXPECT_EQ(1u, countOf(received(watcher), "SARemoveProp"));
}

TEST_F(LevelSpawningTest, DespawnedMonstersDestroyedSceneObjectsAndDescribedPropsLeaveTheLevel) {
    // The level description brings a door, which obstructs its cells, and a rock.
    eng::Handle<eng::Node> doorSpatial(new eng::Node());
    doorSpatial->setTranslation(levelfixture::DOOR);
    doorSpatial->updateGeometricState(0.0f, true);
    const eng::Handle<SceneObjectNode> doorNode(
        new SceneObjectNode("door", doorSpatial, nullptr, nullptr, SceneObjectNode::PartList()));
    // The builders have to be filled before make(), since the level takes its door and its
    // described prop from them.
    builder->sceneObjectBuilders.push_back(new SceneObjectBuilder("door", "7", "sceneobject.door", "",
                                                                  levelfixture::DOOR, 0.0f, {},
                                                                  levelfixture::doorCells(), grid, topic, doorNode,
                                                                  scene));
    builder->propBuilders.push_back(new PropBuilder(nullptr, grid, "described", "", "prop.rock", 1,
                                                    glm::vec3(2.0f, 0.0f, 2.0f), glm::vec3(1.0f), 0.0f,
                                                    glm::vec3(0.0f), false, topic, "", true));
    make();
    const eng::Handle<SceneObject> door = level->getSceneObjects().at("door");
    // Makes sure the door blocks its place to begin with; otherwise the check that its destruction
    // frees the cell would prove nothing.
    ASSERT_TRUE(grid->isBlocked(levelfixture::DOOR, PathFinder::CHARACTER));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe();

    // A despawn is the monster's last word: unfiled, deactivated, gone with its animation.
    const eng::Handle<Monster> rat = createRat(glm::vec3(3.0f, 0.0f, 3.0f));
    onQueue([&] {
        level->spawn(rat, "rise", 0.5f);
        level->despawn(rat, "burrow", 1.0f);
    });
    const std::vector<std::string> lines = received(watcher);
    // The prefix includes the animation name, so this checks that "burrow" from despawn() is sent
    // and not "rise" from the spawn.
    EXPECT_EQ(1u, countOf(lines, "SARemoveMonster \"" + rat->getId() + "\" \"burrow\""));
    // Unlike killMonster(), despawn() reports no death, only the removal.
    EXPECT_EQ(0u, countOf(lines, "SAMonsterDied"));
    EXPECT_FALSE(level->findMonster(rat->getId()));
    EXPECT_TRUE(rat->isDestroyed());
    EXPECT_THAT(calls(), HasSubstr("deactivate " + rat->getId()));

    // A destroyed scene object frees its cells and leaves the registry.
    onQueue([&] { level->destroySceneObject(door); });
    EXPECT_FALSE(grid->isBlocked(levelfixture::DOOR, PathFinder::CHARACTER));
    EXPECT_THAT(level->getSceneObjects(), IsEmpty());
    EXPECT_THAT(calls(), HasSubstr("deactivate door"));
    EXPECT_THROW(level->destroySceneObject(nullptr), eng::NullHandleException);

    // A described prop that goes is remembered for later subscribers.
    const eng::Handle<Prop> rock = level->findProp("described");
    ASSERT_TRUE(rock);
    // Here destroy() gets true and the prop comes from the level description; the recreated coin,
    // made at run time and ended with false, left no entry in this list.
    onQueue([&] { rock->destroy(true); });
    EXPECT_FALSE(level->findProp("described"));
    EXPECT_EQ(std::vector<std::string>{"described"}, level->getDestroyedProps());
}

TEST_F(LevelSpawningTest, ScriptsReadPathsAndShapesByName) {
    make();
    // Read from the left: 2 points, (1, 0, 1) and (3, 0, 1), then length 0 for an unknown path,
    // then nil for an unknown shape. A missing path is thus an empty table, while a missing shape
    // is nil. The shapes are turned into text first because table.concat accepts only strings and
    // numbers.
    EXPECT_EQ("2 1 0 1 3 0 1 | 0 | nil pen", lua(R"LUA(
        local path = theLevel:getPath("patrol")
        local unknown = theLevel:getPath("nowhere")
        local pen = theLevel:getShape("pen")
        return table.concat({ #path, path[1].x, path[1].y, path[1].z, path[2].x, path[2].y, path[2].z, "|",
                              #unknown, "|", tostring(theLevel:getShape("nowhere")), pen and "pen" or "none" }, " ")
    )LUA"));
    // addShape files a shape under a fresh name, which becomes its id; twice, under two.
    const eng::Handle<Shape> pen = level->getShape("pen");
    onQueue([&] {
        level->addShape(pen);
        level->addShape(pen);
    });
    // The original "pen" entry stays and each call adds one more, giving 1 + 2 = 3 names for a
    // single shape object.
    EXPECT_EQ(3u, level->getShapes().size());
    EXPECT_EQ(pen, level->getShape(pen->getId()));
    EXPECT_THROW(level->addShape(nullptr), eng::NullHandleException);
}

} // namespace
