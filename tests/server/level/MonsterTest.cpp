// Monsters in a level of the character tests: their builder and its Lua class, script loading,
// spawn, despawn and destroy as a subscriber decodes them, direct moves, steered moves and how
// often they are published, pursuit of a standing character onto its combat slot, wander periods
// and pauses on the level's task queue, forced placement, and the Lua class "Monster". Update
// passes are run by the monsters' scene nodes, 250 ms apart on the manual clock.
#include "CharacterFixture.h"

#include "level/MonsterBuilder.h"
#include "level/Path.h"
#include "level/SteeringBehavior.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/LuaBatchRequest.h"
#include "listeners/Views.h"
#include "util/Shape.h"

#include "support/CaptureAppender.h"

#include <GameContract/Packing.h>

#include <glm/geometric.hpp>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A rat: speed 4, size 0.5, 30 health, vulnerable, accelerating at 20 with every weight 1.
const char* const RAT = R"LUA(
local Rat = {}

function Rat.configure(builder)
    builder:setSpeed(4)
    builder:setSize(0.5)
    builder:setHeight(1)
    builder:setTotalHealth(30)
    builder:setVulnerable(true)
    builder:setMaxAcceleration(20)
    builder:setWeightSeparation(1)
    builder:setWeightSeek(1)
    builder:setWeightWander(1)
    builder:setWeightPursuit(1)
end

local function note(text)
    calls[#calls + 1] = text
end

function Rat:initialize(monster)
    self.monster = monster
    note("initialize " .. monster:getId())
end
function Rat:directMoveFinished() note("directMoveFinished " .. self.monster:getId()) end

return Rat
)LUA";

// The same rat, slow to accelerate: its velocity changes on every pass for a long while.
const char* const SLUG = R"LUA(
return { configure = function(builder)
    builder:setSpeed(4)
    builder:setSize(0.5)
    builder:setMaxAcceleration(1)
    builder:setWeightSeek(1)
end }
)LUA";

// A rat of a crowd: it keeps apart from its neighbours as hard as it pursues its victim.
const char* const CROWD_RAT = R"LUA(
return { configure = function(builder)
    builder:setSpeed(4)
    builder:setSize(0.4)
    builder:setVulnerable(true)
    builder:setMaxAcceleration(20)
    builder:setMaxPursuitRange(1)
    builder:setWeightSeparation(1)
    builder:setWeightPursuit(1)
end }
)LUA";

// A level whose players stand near a monster when the test says so.
class MonsterLevel : public chartest::TestLevel {
public:
    // Stands in for the level's movement switch: with `movement` false the steered moves stop,
    // which the publication test uses for its last part.
    bool isMonsterMovementEnabled() const override { return movement; }
    // The distance asked for is kept so that a test can check which radius a monster uses. The
    // position is ignored, so the answer is the same for every monster of the level.
    bool isAnyPlayerWithin(float distance, const glm::vec3&) const override {
        lastDistance = distance;
        return playersNear;
    }

    bool movement = true;
    bool playersNear = false;
    // Mutable because the const query above writes it.
    mutable float lastDistance = 0.0f;
};

// Builds monsters from scripts in an in-memory archive and drives them by hand on the manual
// clock. Each monster made by the helpers is kept in `monsters`, so that the destructor can
// destroy it; a test that calls build() itself has to add its monster there.
class MonsterTest : public chartest::CharacterFixture {
protected:
    // The member initialisers at the end of the class have already run here, so `monsterLevel`
    // exists. It is given the fixture's manager and queue before the first builder is handed the
    // level.
    MonsterTest() {
        testsupport::ZipBuilder zip;
        // The part of an sgo id after "monster." names the script: "monster.crowdrat" is loaded
        // from scripts/monster/crowdrat.lua. A new kind of monster needs its entry here before a
        // test can build it.
        zip.add("scripts/serverengine.lua", levelsupport::ENGINE)
            .add("scripts/character/knight.lua", chartest::KNIGHT)
            .add("scripts/character/archer.lua", chartest::KNIGHT)
            .add("scripts/monster/rat.lua", RAT)
            .add("scripts/monster/slug.lua", SLUG)
            .add("scripts/monster/crowdrat.lua", CROWD_RAT)
            .add("scripts/monster/bare.lua", chartest::BARE)
            .add("scripts/monster/broken.lua", "error('the rat is broken', 0)");
        // Opening the archive comes after every add, as the builder's contents are handed over
        // here.
        archive.open(zip);
        monsterLevel->manager = manager;
        monsterLevel->queue = queue;
    }

    ~MonsterTest() override {
        // Some tests have already destroyed or despawned monsters that are still listed, so
        // destroy has to accept a repeated call. False is passed, in contrast to the destroy(true)
        // whose removal the spawn test expects to see published.
        for (const eng::Handle<Monster>& monster : monsters)
            monster->destroy(false);
        monsters.clear();
        // The level lets go of the manager only after the monsters are destroyed and their handles
        // dropped.
        monsterLevel->manager = nullptr;
    }

    // Fills in fixed origins that the tests look for later: "den" is the parent spawn, "mother"
    // the parent being and label, "spawn.dig" with 1.5 s the spawn animation. `grid` is read at
    // the time of the call, so a test that wants other terrain must replace it before building.
    eng::Handle<MonsterBuilder> monsterBuilder(const std::string& id, const std::string& sgoId, const glm::vec3& at) {
        return new MonsterBuilder(instance, monsterLevel, grid, queue, id, "e-" + id, sgoId, at, 0.0f, "spawn.dig",
                                  1.5f, "den", "mother", "");
    }

    // Built from its script and initialised, not spawned.
    eng::Handle<Monster> monster(const std::string& id, const glm::vec3& at, const std::string& sgoId = "monster.rat") {
        const eng::Handle<MonsterBuilder> b = monsterBuilder(id, sgoId, at);
        // A script that fails only marks the test as failed here and the code goes on to build, so
        // a test about a failing script uses monsterBuilder directly.
        EXPECT_TRUE(manager->buildScriptable(b));
        const eng::Handle<Monster> m = b->build();
        // Listed before initialize runs the script, so the destructor reaches the monster whatever
        // the script does.
        monsters.push_back(m);
        m->initialize();
        return m;
    }

    // The spawn goes to the fixture's topic, so a watcher has to subscribe before this call to
    // receive the monster as an event; one that comes later finds it in its snapshot.
    eng::Handle<Monster> spawned(const std::string& id, const glm::vec3& at, const std::string& sgoId = "monster.rat") {
        const eng::Handle<Monster> m = monster(id, at, sgoId);
        m->spawn(*topic, "spawn.dig", 1.5f);
        return m;
    }

    // One update pass 250 ms after the previous one, run by the monster's node when it has one.
    void pass(const eng::Handle<Monster>& m) {
        // The clock moves first, so the update sees paths and timers at the new time. Moving it
        // also runs due tasks of the queue, as the wander test shows. The 0.25 s given to the
        // update must match these 250 ms, or steering and paths would drift apart.
        advance(IceUtil::Time::milliSeconds(250));
        // An unspawned monster has no view and therefore no node, and its update is then called
        // directly.
        const eng::Handle<MonsterView> view = m->getMonsterView();
        BeingNode* node = view ? dynamic_cast<BeingNode*>(view->getNode().get()) : nullptr;
        if (node)
            node->update(eng::Handle<LuaBatchRequest>(), 0.25f);
        else
            m->update(eng::Handle<LuaBatchRequest>(), 0.25f);
    }

    // Counts overlapping matches too, because the search resumes one character after the last hit:
    // "aa" is found twice in "aaa".
    static size_t occurrences(const std::string& text, const std::string& needle) {
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

    // A line shorter than the prefix simply compares unequal. The prefix decides how much is
    // caught: SAMonsterMoved alone also matches SAMonsterMovedDirect, while SAMonsterMoved
    // followed by a space and the quoted id matches steered moves only.
    static size_t countOf(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    // Replaces the fixture's usual level for the monsters, so that a test can switch movement and
    // the nearness of players.
    eng::Handle<MonsterLevel> monsterLevel{new MonsterLevel()};
    // Owns a handle to each monster until the fixture ends, including those already destroyed by
    // their test.
    std::vector<eng::Handle<Monster> > monsters;
};

// No script is run in this test: the values come from the builder itself and then from Lua calls
// on it, and build() carries them into the monster.
TEST_F(MonsterTest, TheBuilderStartsUnsetNumbersAtZeroAndTakesWhatItsScriptSets) {
    const eng::Handle<MonsterBuilder> b = monsterBuilder("m1", "monster.bare", glm::vec3(2.0f, 0.0f, 3.0f));
    for (float value : {b->getMaxAcceleration(), b->getMinPursuitRange(), b->getMaxPursuitRange(), b->getDodgeAmplitude(),
                        b->getDodgeFrequency(), b->getWeightSeparation(), b->getWeightWander(), b->getWeightSeek(),
                        b->getWeightArrive(), b->getWeightPursuit(), b->getWeightFlee(), b->getSpeed(), b->getSize(),
                        b->getHeight()})
        EXPECT_EQ(0.0f, value);
    EXPECT_FALSE(b->isVulnerable());
    EXPECT_TRUE(b->isAlignmentEvil());
    EXPECT_EQ(5.0f, b->getPublishDistance());
    EXPECT_EQ(PathFinder::MONSTER, b->getMovementKind());

    // The handle becomes a Lua global, so the chunks below change the same builder that C++ reads.
    setGlobal("builder", b);
    lua("builder:setVulnerable(true) builder:setAlignmentIsEvil(false) builder:setPublishDistance(8) "
        "builder:setMaxAcceleration(12) builder:setMinPursuitRange(1) builder:setMaxPursuitRange(3) "
        "builder:setSpeed(4) builder:setSize(0.5) builder:setScale(2) builder:setTotalHealth(40)");
    // The position is still the raw one given to the builder. The spawn position stays at the
    // origin because nothing has set it.
    EXPECT_EQ("den mother spawn.dig 1.5 | 0,0,0 | 2,0,3 | monster.bare 2 0",
              lua("local s, p = builder:getSpawnPosition(), builder:getPosition() "
                  "return table.concat({builder:getParentSpawn(), builder:getParentBeing(), builder:getSpawnAnimation(), "
                  "builder:getSpawnDuration(), '|', s.x .. ',' .. s.y .. ',' .. s.z, '|', p.x .. ',' .. p.y .. ',' .. p.z, "
                  "'|', builder:getSgoId(), builder:getScale(), builder:getRange()}, ' ')"));

    const eng::Handle<Monster> m = b->build();
    monsters.push_back(m);
    EXPECT_TRUE(m->isVulnerable());
    EXPECT_FALSE(m->isAlignmentEvil());
    EXPECT_EQ(8.0f, m->getPublishDistance());
    EXPECT_EQ(12.0f, m->getMaxAcceleration());
    EXPECT_EQ(4.0f, m->getSpeed());
    EXPECT_EQ(40, m->getTotalHealth());
    // Separation is switched on from the start, though steering as a whole is off. Later flag
    // checks depend on it: a seek alone would leave two flags set.
    EXPECT_EQ(uint32_t(SteeringBehavior::SEPARATION), m->getSteering()->getFlags());
    EXPECT_FALSE(m->isSteeringEnabled());
    // This pending publication is why the first steered move goes out at once, even far from every
    // player.
    EXPECT_TRUE(m->isPublishPending());
    EXPECT_FALSE(m->getView());
}

// A failing script is logged with the being's id and leaves the builder without a scripted object.
// The level 0 given to Lua's error keeps file and line out of the message, so the text can be
// compared exactly.
TEST_F(MonsterTest, AMonsterWhoseScriptFailsIsNotBuilt) {
    testsupport::CaptureAppender capture;
    const eng::Handle<MonsterBuilder> broken = monsterBuilder("m9", "monster.broken", glm::vec3(0.0f));
    EXPECT_FALSE(manager->buildScriptable(broken));
    EXPECT_FALSE(broken->getScriptedObject());
    EXPECT_TRUE(capture.contains("couldn't load script for being 'm9': runtime error\nthe rat is broken"));

    // The failure leaves the manager usable: the next monster loads its script and is then
    // initialised, in that order.
    const eng::Handle<Monster> rat = monster("m1", glm::vec3(0.0f));
    EXPECT_THAT(calls(), HasSubstr("load monster monster.rat for m1; initialize m1"));
    EXPECT_EQ(rat->getScriptedObject(), monsters.back()->getScriptedObject());
}

// The recording sink keeps everything it has received, so each later expectation lists the earlier
// events again: one event after the spawn, six after the despawn and eight after the bat.
TEST_F(MonsterTest, SpawnDespawnAndDestroyAsTheyAreSeen) {
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> rat = monster("rat", glm::vec3(2.0f, 0.0f, 2.0f));
    // Stored before the spawn, carried by its record; nothing published yet.
    rat->setVulnerable(false, true);
    rat->setAlignmentToEvil(false);
    rat->setHealth(30, 20);
    // An emote before the spawn is dropped rather than kept: the spawn record is the only event
    // that follows.
    rat->emote("hiss");
    // Unlike the values stored above, a turn before the spawn has no effect. The heading stays 0,
    // and the spawn record carries 0 as well.
    rat->setOrientation(glm::vec3(5.0f, 0.0f, 2.0f), true, true);
    EXPECT_TRUE(received(watcher).empty());
    EXPECT_EQ(0.0f, rat->getOrientation());

    rat->spawn(*topic, "spawn.dig", 1.5f);
    EXPECT_TRUE(scene->findNode("rat"));
    const GameContract::MonsterInfo info = rat->makeInfo();
    EXPECT_EQ("mother", info.label);
    EXPECT_EQ("monster.rat", info.otherLabel);
    EXPECT_EQ("", info.rideObjectId);
    EXPECT_FALSE(info.flagA);
    EXPECT_FALSE(info.flagB);
    EXPECT_EQ(30, info.maxHealth);
    EXPECT_EQ(20, info.health);
    // The position is the centre of a quarter-unit cell: 2 becomes 2.125. The final 12 is the
    // spawn time as a byte: 1.5 s of a range of 30 s is 1.5 / 30 * 255 = 12.75, cut to 12. The
    // health shows the total before the current value.
    EXPECT_THAT(received(watcher),
                ElementsAre("SAAddMonster monster \"rat\" sgo \"monster.rat\" at (2.125 0 2.125) heading 0 speed 0 "
                            "distance 0 yaw 0 health 30/20 spawn \"spawn.dig\" 12"));

    // The second argument decides whether the change is published: this call is silent and the
    // next one is seen.
    rat->setVulnerable(true, false);
    rat->setVulnerable(false, true);
    // The monster is already not evil, so this call publishes nothing; only the real change on the
    // next line does.
    rat->setAlignmentToEvil(false);
    rat->setAlignmentToEvil(true);
    rat->setAggroTarget("hero", true);
    rat->showHealthBar(true);
    // Thirty seconds fill the byte, so the removal carries 255. The call also drops the steering
    // and takes the node out of the scene, so code holding the monster must expect a null steering
    // from here on.
    rat->despawn("despawn.burrow", 30.0f);
    EXPECT_TRUE(rat->isDestroyed());
    EXPECT_FALSE(rat->getSteering());
    EXPECT_FALSE(scene->findNode("rat"));
    EXPECT_THAT(received(watcher),
                ElementsAre(HasSubstr("SAAddMonster"), "SASetVulnerable \"rat\" false", "SASetAlignment \"rat\" true",
                            "SASetAggroTarget \"rat\" \"hero\" true", "SAShowHealthBar \"rat\" true",
                            "SARemoveMonster \"rat\" \"despawn.burrow\" 255"));

    // Never spawned: nothing to tell.
    const eng::Handle<Monster> mole = monster("mole", glm::vec3(0.0f));
    mole->despawn("despawn.burrow", 1.0f);
    EXPECT_TRUE(mole->isDestroyed());

    const eng::Handle<Monster> bat = spawned("bat", glm::vec3(-2.0f, 0.0f, 0.0f));
    // The second destroy finds the monster already gone and publishes nothing, so one removal is
    // expected. It has no animation and a time of 0, unlike a despawn.
    bat->destroy(true);
    bat->destroy(true);
    // Between the rat's six events and the bat's two there is none for the mole, which was never
    // announced and so needs no removal.
    EXPECT_THAT(received(watcher), ElementsAre(HasSubstr("\"rat\""), HasSubstr("\"rat\""), HasSubstr("\"rat\""),
                                               HasSubstr("\"rat\""), HasSubstr("\"rat\""), HasSubstr("\"rat\""),
                                               HasSubstr("SAAddMonster monster \"bat\""), "SARemoveMonster \"bat\" \"\" 0"));
}

// A second spawn must not enter the monster twice, or a client that subscribes later would get two
// copies of it in its snapshot.
TEST_F(MonsterTest, ANewSubscriberAndASecondSpawnSeeTheMonsterOnce) {
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(2.0f, 0.0f, 2.0f));
    rat->spawn(*topic, "spawn.again", 0.5f);
    const eng::Handle<listenerstest::RecordingSink> late = subscribe("late");
    ASSERT_EQ(1u, late->snapshots.size());
    EXPECT_EQ(1, std::count_if(late->snapshots[0].begin(), late->snapshots[0].end(),
                               [](const std::string& line) { return line.find("monster \"rat\"") != std::string::npos; }));
    EXPECT_TRUE(scene->findNode("rat"));
}

TEST_F(MonsterTest, ADirectMoveRunsAtTheSpeedThePlayersReceiveAndReportsItsEndOnce) {
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(0.0f));
    // Steering is switched on only to show that the direct move overrides it.
    rat->enableSteering();
    // The result is dropped, but this does not empty the record: the spawn still heads the
    // expectation below.
    received(watcher);

    // The speed travels as a byte, and the server's path takes the value the byte gives back, so
    // both sides arrive together. 5 / 30 * 255 = 42.5 is cut to 42, which is 42 / 255 * 30 = 4.94
    // again. The target lies straight along x, hence the heading of a quarter turn.
    rat->startDirectMove(glm::vec3(4.125f, 0.0f, 0.125f), 5.0f, GameContract::DASH);
    EXPECT_EQ(42.0f / 255.0f * 30.0f, rat->getPath()->getSpeed());
    EXPECT_FLOAT_EQ(1.5707964f, rat->getOrientation());
    EXPECT_THAT(received(watcher), ElementsAre(HasSubstr("SAAddMonster"),
                                               "SAMonsterMovedDirect \"rat\" from 0.125 0.125 to 4.125 0.125 speed 42 type 2"));

    // No steering while it runs, though steering is on.
    pass(rat);
    EXPECT_TRUE(rat->isDirectMoving());
    EXPECT_EQ(glm::vec3(0.0f), rat->getVelocity());
    EXPECT_THAT(calls(), ::testing::Not(HasSubstr("directMoveFinished")));
    // With the pass above, these reach 0.5 s and 0.75 s, both short of the 0.81 s the move takes.
    pass(rat);
    pass(rat);
    pass(rat); // 1 s: past its end at 4 / 4.94 s
    EXPECT_FALSE(rat->isDirectMoving());
    EXPECT_EQ(1u, occurrences(calls(), "directMoveFinished rat"));
    // A further pass must not report the end again, since the script is told once for each move.
    pass(rat);
    EXPECT_EQ(1u, occurrences(calls(), "directMoveFinished rat"));
    EXPECT_EQ(glm::vec3(4.125f, 0.0f, 0.125f), rat->getPosition());

    // To where the last move ended: no new move, and the next pass ends it. Above 30: at 30.
    rat->startDirectMove(glm::vec3(4.125f, 0.0f, 0.125f), 100.0f, GameContract::WALK);
    // The speed is limited to the largest value the byte can carry, 255, which gives back exactly
    // 30.
    EXPECT_EQ(30.0f, rat->getPath()->getSpeed());
    EXPECT_FALSE(rat->getPath()->isMoving());
    pass(rat);
    EXPECT_FALSE(rat->isDirectMoving());
    EXPECT_EQ(2u, occurrences(calls(), "directMoveFinished rat"));
}

// The slug is used because its low acceleration changes the velocity on every pass, so each pass
// has a move to tell and any gap comes from the publication rule.
TEST_F(MonsterTest, SteeredMovesFarFromEveryPlayerArePublishedEverySecondPass) {
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> slug = spawned("slug", glm::vec3(-10.0f, 0.0f, 0.0f), "monster.slug");
    slug->enableSteering();
    slug->startSeek(glm::vec3(10.0f, 0.0f, 0.0f));
    received(watcher);

    // Far: the first move goes out (a publication is pending from the start), then every second.
    std::vector<size_t> published;
    size_t before = 0;
    for (int i = 0; i < 6; ++i) {
        pass(slug);
        // The record only grows, so the moves of one pass are the difference from the count before
        // it.
        const size_t now = countOf(received(watcher), "SAMonsterMoved \"slug\"");
        published.push_back(now - before);
        before = now;
    }
    EXPECT_EQ((std::vector<size_t>{1, 0, 1, 0, 1, 0}), published);
    // The slug's script sets no publish distance, so the monster asks about the builder's default
    // of 5.
    EXPECT_EQ(5.0f, monsterLevel->lastDistance);

    // Near a player: every move.
    monsterLevel->playersNear = true;
    for (int i = 0; i < 3; ++i) {
        pass(slug);
        const size_t now = countOf(received(watcher), "SAMonsterMoved \"slug\"");
        EXPECT_EQ(1u, now - before) << i;
        before = now;
    }
    EXPECT_GT(slug->getPosition().x, -10.0f);

    // With the level's monster movement off, nothing moves once the move under way has ended.
    monsterLevel->movement = false;
    // A long jump of the clock ends the path under way before the position is read. Otherwise the
    // rest of that move would look like new movement.
    advance(IceUtil::Time::seconds(60));
    const glm::vec3 at = slug->getPosition();
    pass(slug);
    pass(slug);
    EXPECT_EQ(at, slug->getPosition());
    EXPECT_FALSE(slug->getPath()->isMoving());
}

// Without a node, the passes call the monster's own update. Steering still integrates the
// velocity, but no path is started from it.
TEST_F(MonsterTest, AnUnspawnedMonsterGathersSpeedButMovesNothing) {
    const eng::Handle<Monster> slug = monster("slug", glm::vec3(0.0f), "monster.slug");
    slug->enableSteering();
    slug->startSeek(glm::vec3(10.0f, 0.0f, 0.0f));
    pass(slug);
    pass(slug);
    EXPECT_GT(slug->getCurrentSpeed(), 0.0f);
    EXPECT_FALSE(slug->getPath()->isMoving());
    // Two passes of 0.25 s add up to exactly 0.5, as both are exact in binary floating point.
    EXPECT_EQ(0.5f, slug->getElapsedTime());
}

TEST_F(MonsterTest, PursuingAStandingCharacterEndsOnItsSlotFacingIt) {
    const eng::Handle<Character> hero = enter(glm::vec3(0.0f));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(6.0f, 0.0f, 0.0f));
    rat->enableSteering();
    // The monster takes a slot on the character's ring and heads for that point rather than for
    // the character's centre, so the checks below measure against the slot.
    rat->startPursue(hero);
    received(watcher);

    // Ten seconds on the clock, far more than the rat needs at speed 4 for about 5 units, so the
    // end state is tested and not the way there.
    for (int i = 0; i < 40; ++i)
        pass(rat);
    glm::vec3 slot(0.0f);
    // Asking again for the same rat gives the slot it already holds, which is how the test learns
    // where the rat should stand. A range of 0 leaves only the two sizes, 0.5 and 0.5, as the
    // distance.
    ASSERT_TRUE(hero->claimCombatSlot(rat, 0.0f, slot));
    EXPECT_EQ(slot, rat->getPosition());
    // The first slot faces the rat at the sum of both sizes.
    EXPECT_NEAR(1.0f, glm::length(slot - hero->getPosition()), 1e-5f);

    const std::vector<std::string> lines = received(watcher);
    ASSERT_FALSE(lines.empty());
    // The first turn splits the record in two: moves have to come before it and none after it.
    const std::vector<std::string>::const_iterator turned =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("SASetOrientation \"rat\"") == 0; });
    ASSERT_NE(lines.end(), turned);
    EXPECT_GE(countOf(std::vector<std::string>(lines.begin(), turned), "SAMonsterMoved \"rat\""), 1u);
    // Once it has turned, standing still tells nothing more.
    EXPECT_EQ(1u, countOf(lines, "SASetOrientation \"rat\""));
    EXPECT_EQ(0u, countOf(std::vector<std::string>(turned, lines.end()), "SAMonsterMoved"));
    const float heading = rat->getOrientation();
    const glm::vec3 toHero = hero->getPosition() - rat->getPosition();
    // The heading is measured from +z towards +x, so the x difference comes first in atan2. The
    // rat stands on the +x side of the hero and looks back at about -1.57.
    EXPECT_NEAR(std::atan2(toHero.x, toHero.z), heading, 1e-5f);

    // Letting go gives the slot back.
    rat->destroy(false);
    EXPECT_FALSE(rat->getView());
}

// Twelve rats around one standing hero: six on its ring, the others on temporary points among
// them, all pushing one another apart. Those that come no nearer their points settle, so the
// crowd goes quiet until the hero walks.
TEST_F(MonsterTest, ACrowdAroundAStandingVictimSettlesUntilItWalks) {
    const int crowdSize = 12;
    const eng::Handle<Character> hero = enter(glm::vec3(0.0f));
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    std::vector<eng::Handle<Monster> > crowd;
    for (int i = 0; i < crowdSize; ++i) {
        // Twelve steps of about 0.52 radians put the rats on a circle of radius 6, some 3.1 units
        // from their neighbours, so they start without crowding.
        const float angle = static_cast<float>(i) * 6.2832f / crowdSize;
        const glm::vec3 at = 6.0f * glm::vec3(std::cos(angle), 0.0f, std::sin(angle));
        crowd.push_back(spawned("rat" + std::to_string(i), at, "monster.crowdrat"));
        crowd.back()->enableSteering();
        crowd.back()->startPursue(hero);
    }
    // Near a player each move is published, so the counts below reflect all the movement and not
    // half of it.
    monsterLevel->playersNear = true;
    // The clock advances once for the whole crowd. Calling pass() for each rat would advance it
    // twelve times, 3 s a round. The cast to a reference throws if a rat has no node, so a crowd
    // must be spawned.
    const auto passAll = [&](int passes) {
        for (int p = 0; p < passes; ++p) {
            advance(IceUtil::Time::milliSeconds(250));
            // Through their nodes, so that each sees where the others stand now.
            for (const eng::Handle<Monster>& rat : crowd)
                dynamic_cast<BeingNode&>(*rat->getMonsterView()->getNode())
                    .update(eng::Handle<LuaBatchRequest>(), 0.25f);
        }
    };
    const auto moves = [&] { return countOf(received(watcher), "SAMonsterMoved"); };

    // Six seconds to close in: no temporary point is drawn anew before ten.
    passAll(24);
    size_t before = moves();
    // Sixteen passes make 4 s and end at the tenth second. Twelve rats moving on every pass would
    // publish 192 moves, so a limit of 2 means the crowd really has settled.
    passAll(16);
    EXPECT_LE(moves() - before, 2u);

    hero->applyMove(glm::vec3(0.0f, 0.0f, 5.0f), 5.0f, GameContract::WALK, "", 0.0f, 6.0f);
    before = moves();
    passAll(4);
    // One second after the hero walks off, at least twelve moves, an average of one per rat, show
    // that settled rats take up the pursuit again.
    EXPECT_GE(moves() - before, 12u);
}

TEST_F(MonsterTest, AWanderFactorOfZeroStopsAndWanderPausesEndOnTheTaskQueue) {
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(0.0f));
    rat->enableSteering();
    // The factor becomes the speed modifier "wander". Zero brings speed and velocity to 0 but
    // leaves the behaviour switched on, and stopWander removes both the flag and the modifier.
    rat->startWander(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    pass(rat);
    EXPECT_EQ(0.0f, rat->getSpeed());
    EXPECT_EQ(glm::vec3(0.0f), rat->getVelocity());
    EXPECT_TRUE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
    rat->stopWander();
    EXPECT_FALSE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
    EXPECT_EQ(0u, rat->getSpeedModifiers().count("wander"));

    // Wander for half a second, pause for two.
    rat->startWander(1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 2.0f, 0.0f);
    // This pass brings the wandering to 0.25 s and the second one to 0.5 s, where the pause
    // begins: the flag goes off and a resume task is queued.
    pass(rat);
    EXPECT_FALSE(rat->getResumeTask());
    pass(rat);
    EXPECT_FALSE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
    ASSERT_TRUE(rat->getResumeTask());
    // No update pass runs from here to the end of the pause. The queued task alone switches
    // wandering back on, at 1.9 + 0.1 = 2 s.
    advance(IceUtil::Time::milliSeconds(1900));
    EXPECT_FALSE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
    advance(IceUtil::Time::milliSeconds(100));
    EXPECT_TRUE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
    EXPECT_FALSE(rat->getResumeTask());
    EXPECT_EQ(1.0f, rat->getSpeedModifiers().at("wander"));

    // A pause that is stopped never ends by itself.
    pass(rat);
    pass(rat);
    ASSERT_TRUE(rat->getResumeTask());
    // Stopping during a pause has to drop the queued task as well, or wandering would start again
    // 2 s later; the 5 s below would reveal that.
    rat->stopWander();
    EXPECT_FALSE(rat->getResumeTask());
    advance(IceUtil::Time::seconds(5));
    EXPECT_FALSE(rat->getSteering()->isOn(SteeringBehavior::WANDER));
}

// A monster answers with a point on the line towards the asker, at the sum of both sizes and the
// range. Neither monster is spawned, so this works from their positions alone.
TEST_F(MonsterTest, ACombatPositionBesideAMonsterFacesTheAsker) {
    const eng::Handle<Monster> rat = monster("rat", glm::vec3(0.0f));
    const eng::Handle<Monster> bat = monster("bat", glm::vec3(4.0f, 0.0f, 0.0f));
    glm::vec3 out(0.0f);
    ASSERT_TRUE(rat->claimCombatSlot(bat, 1.0f, out));
    // Both 0.5 in size, 1 of range: 2 from the rat towards the bat.
    EXPECT_NEAR(rat->getPosition().x + 2.0f, out.x, 1e-5f);
    EXPECT_NEAR(rat->getPosition().z, out.z, 1e-5f);

    // On one point there is no way between them: the rat's facing stands in, then a random
    // horizontal direction when it faces nowhere.
    bat->forcePosition(rat->getPosition(), rat->getPosition(), false);
    rat->getPath()->setFacing(glm::vec3(0.0f, 0.0f, -1.0f));
    ASSERT_TRUE(rat->claimCombatSlot(bat, 1.0f, out));
    EXPECT_EQ(rat->getPosition() + glm::vec3(0.0f, 0.0f, -2.0f), out);
    rat->getPath()->setFacing(glm::vec3(0.0f));
    ASSERT_TRUE(rat->claimCombatSlot(bat, 1.0f, out));
    EXPECT_NEAR(2.0f, glm::length(out - rat->getPosition()), 1e-5f);
    // The random direction is horizontal, so the height must stay that of the rat; its length is
    // still checked as 2.
    EXPECT_EQ(rat->getPosition().y, out.y);
    EXPECT_FALSE(std::isnan(out.x) || std::isnan(out.z));
}

// Forcing a mobile monster sets its position silently, even with publishing asked for. An immobile
// one sends no moves of its own, so its teleport is what clients get to see.
TEST_F(MonsterTest, ForcedPlacementPublishesOnlyTheTeleportOfAnImmobileMonster) {
    // A wall of monster-blocked cells at x in [1, 2).
    std::vector<std::string> rows(160, std::string(160, '.'));
    // The rows run along x from -20 in cells of 0.25: row 84 starts at -20 + 84 * 0.25 = 1 and row
    // 87 ends at 2.
    for (int x = 84; x < 88; ++x)
        rows[x] = std::string(160, 'm');
    // Replaced before the rat is built, because the builder takes the grid as it is at that
    // moment.
    grid = gridtest::makeGrid(rows, -20.0f, -20.0f);
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(0.0f));
    received(watcher);

    rat->forcePosition(glm::vec3(-3.0f, 0.0f, 0.5f), glm::vec3(0.0f), true);
    EXPECT_EQ(glm::vec3(-3.0f, 0.0f, 0.5f), rat->getPosition());
    // Blocked: as far as it walks from the fallback.
    rat->forcePosition(glm::vec3(1.5f, 0.0f, 0.5f), glm::vec3(-1.0f, 0.0f, 0.5f), true);
    // The last free cell before the wall: its centre is x = -20 + 83.5 * 0.25 = 0.875 and z =
    // 0.625. The unblocked placement above, by contrast, keeps its exact point.
    EXPECT_EQ(grid->cellPoint(PathFinder::Cell(83, 82)), rat->getPosition());
    EXPECT_TRUE(rat->consumeTeleported());
    EXPECT_EQ(1u, received(watcher).size());
    EXPECT_TRUE(rat->isPositionBlocked(glm::vec3(1.5f, 0.0f, 0.5f)));
    EXPECT_FALSE(rat->isPositionBlocked(glm::vec3(2.5f, 0.0f, 0.5f)));

    // Built by hand, since the two switches below have to be on the builder before build() reads
    // them.
    eng::Handle<MonsterBuilder> b = monsterBuilder("statue", "monster.bare", glm::vec3(3.0f, 0.0f, 3.0f));
    b->setImmobile(true);
    b->setLockOrientation(true);
    ASSERT_TRUE(manager->buildScriptable(b));
    const eng::Handle<Monster> statue = b->build();
    monsters.push_back(statue);
    statue->spawn(*topic, "", 0.0f);
    // This placement passes false and is not seen; of the two, only the next one appears as a
    // teleport.
    statue->forcePosition(glm::vec3(1.5f, 0.0f, 1.5f), glm::vec3(0.0f), false);
    statue->forcePosition(glm::vec3(4.0f, 0.0f, 4.0f), glm::vec3(0.0f), true);
    EXPECT_EQ(glm::vec3(4.0f, 0.0f, 4.0f), statue->getPosition());
    // The lock on turning does not stop the start orientation, which is published. Half a turn is
    // 0.5 * 255 = 127.5, cut to 127.
    statue->setStartOrientation(3.1415927f);
    EXPECT_THAT(received(watcher), ElementsAre(HasSubstr("SAAddMonster monster \"rat\""),
                                               HasSubstr("SAAddMonster monster \"statue\""),
                                               "SATeleport \"statue\" to (4 0 4) time 0 false",
                                               "SASetOrientation \"statue\" at 4 4 heading 127 true false"));
}

// The second argument of setOrientation comes back as the first flag of the event. A quarter turn
// towards +x is 63.75, cut to 63, and +z is heading 0.
TEST_F(MonsterTest, TurningAndEmotesAreSeenOnlyOnceSpawned) {
    const eng::Handle<listenerstest::RecordingSink> watcher = subscribe("watcher");
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(0.0f));
    received(watcher);
    rat->setOrientation(glm::vec3(4.125f, 0.0f, 0.125f), false, true);
    rat->setOrientation(glm::vec3(0.125f, 0.0f, 4.125f), true, false);
    rat->emote("hiss");
    EXPECT_THAT(received(watcher), ElementsAre(HasSubstr("SAAddMonster"),
                                               "SASetOrientation \"rat\" at 0.125 0.125 heading 63 false false",
                                               "SASetOrientation \"rat\" at 0.125 0.125 heading 0 true false",
                                               "SAEmote \"rat\" \"hiss\""));
}

TEST_F(MonsterTest, TheLuaClassReadsPointListsAndMovementNames) {
    const eng::Handle<Monster> rat = spawned("rat", glm::vec3(0.0f));
    setGlobal("rat", rat);
    // A point may be a plain table of three numbers or a Vector, mixed in one list. The first
    // point becomes the goal at once.
    lua("rat:setPathToHome({ {1, 0, 2}, Vector(3, 0, 4) })");
    EXPECT_EQ((std::vector<glm::vec3>{glm::vec3(1.0f, 0.0f, 2.0f), glm::vec3(3.0f, 0.0f, 4.0f)}),
              rat->getSteering()->getHomePath());
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), rat->getSteering()->getGoal());
    // A string in place of a point list has to raise a Lua error that pcall can catch, so a faulty
    // script cannot bring the server down.
    EXPECT_THAT(lua("local ok, e = pcall(rat.setSearchNodes, rat, 'north') return tostring(e)"),
                HasSubstr("Lua value type mismatch"));

    lua("rat:enableSteering() rat:startSeparation() rat:startSeek(Vector(5, 0, 5)) rat:stopSeparation() "
        "rat:addSpeedModifier('slow', 0.5) rat:setVulnerable(false, false) rat:pulse()");
    EXPECT_EQ("true", lua("return tostring(rat:isSteeringEnabled())"));
    // Only seek is left because the chunk stopped separation, which is on from the start.
    EXPECT_EQ(uint32_t(SteeringBehavior::SEEK), rat->getSteering()->getFlags());
    EXPECT_EQ(0.5f, rat->getSpeedModifiers().at("slow"));
    EXPECT_FALSE(rat->isTargetable());

    // The movement type is given by its name as a string. The move runs along x, so the heading is
    // again a quarter turn.
    lua("rat:startDirectMove(Vector(4.125, 0, 0.125), 5, 'DASH')");
    EXPECT_TRUE(rat->isDirectMoving());
    EXPECT_EQ("1.5708", lua("return string.format('%.4f', rat:getOrientation())"));
    lua("rat:stopDirectMove() rat:disableSteering()");
    EXPECT_FALSE(rat->isDirectMoving());
    EXPECT_FALSE(rat->isSteeringEnabled());
}

} // namespace
