// The golden stream: a small level played for three seconds on a manual clock with a fixed
// seed (two characters, a wandering monster, a coin and a door), its scene ticking every 50 ms
// and flushing its topic as it does in a running level. What two subscribers receive, decoded,
// is compared as text with the stream the level is known to send.
#include "../pathfinder/GridSupport.h"
#include "ListenersTestSupport.h"
#include "StandIns.h"

#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ServerBIHTree.h"
#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "server/scripting/ScriptingTestSupport.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace LevelServer;
using namespace listenerstest;
using ::testing::IsEmpty;

namespace {

// The points the rat walks to are drawn from the generator under this seed. Another seed, or one
// more draw before them, changes the rat's lines in the golden text.
const uint64_t SEED = 20261214;

// Both functions are empty, so the script itself adds nothing to the stream.
const char* const LEVEL_SCRIPT = R"LUA(
return { tick = function(self, ms) end, updateScene = function(self, batch) end }
)LUA";

// The level as the scene and the topic see it: its script, its topic's flush, and the level-wide
// part of a snapshot.
class GoldenLevel : public StandInLevel {
public:
    LevelScriptedObject* getScriptedObject() override { return script.get(); }
    // Reads topic without a check, so the fixture sets it before the level is given to the scene
    // and clears it only after the scene has shut down.
    void flushTopic() override { topic->flushObservers(); }

    eng::Handle<LevelScriptedObject> script;
    eng::Handle<LevelTopic> topic;
};

// Wraps a function as a task of the queue, so that the script's actions run where the scene's
// ticks run. The function is copied, but what it captured by reference must outlive the run.
class Task : public GameTask {
public:
    explicit Task(const std::function<void()>& f) : m_f(f) {}
    void run(bool cancelled) override {
        // A cancelled task skips the function, because the locals it refers to may no longer exist
        // by then.
        if (!cancelled)
            m_f();
    }

private:
    std::function<void()> m_f;
};

// A point of the grid drawn from the shared generator.
glm::vec3 randomPoint() {
    // 4294967296 is 2^32, so this scales a 32-bit number to a fraction: 3221225472 gives 0.75.
    const auto draw = [] { return static_cast<float>(sharedRandom().nextInt() * (1.0 / 4294967296.0)); };
    // A fraction of 0.75 gives 12 - 8 = 4, a whole coordinate. x and z are drawn in separate
    // statements because C++ leaves the order of evaluating function arguments open, and swapped
    // draws would change the stream.
    const float x = std::floor(draw() * 16.0f) - 8.0f;
    const float z = std::floor(draw() * 16.0f) - 8.0f;
    return glm::vec3(x, 0.0f, z);
}

class GoldenStreamTest : public ::testing::Test {
protected:
    GoldenStreamTest() {
        // Seeded ahead of the objects built below, so that a draw made while they are constructed
        // would also come from the fixed sequence.
        sharedRandom().setSeed(SEED);
        // The archive must be open before loadScript below, which finds this path under the name
        // "level.golden".
        archive.openWithEngine({{"scripts/level/golden.lua", LEVEL_SCRIPT}});
        manager = new ScriptingManager(new scriptingtest::MapGOLoader());
        // The collision tree is built from a node without children, so the level has no geometry
        // of its own.
        scene = new Scene(instance, queue, manager->getLuaState().getState(), "lvl",
                          buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), {});
        // Scene, topic and level refer to one another. The topic takes the scene, the level takes
        // the topic, and setLevel closes the circle once the level has its topic and its script.
        topic = new LevelTopic("master/lvl/1/0", scene);
        level = new GoldenLevel();
        level->topic = topic;
        {
            LuaState& state = manager->getLuaState();
            LuaStackGuard guard(state.getState(), 0);
            EXPECT_TRUE(ScriptingManager::loadScript("level.golden", state));
            // No arguments and one result: the table the script returns, left on the Lua stack for
            // the LuaValueProxy made next.
            state.protectedCall(0, 1);
            level->script = new LevelScriptedObject(new LuaValueProxy(manager));
        }
        scene->setLevel(level);
        levelView = topic->createLevelView(*level);
    }

    ~GoldenStreamTest() override {
        // The scene stops and the queue is destroyed first, so that no tick runs while the objects
        // below are taken apart.
        scene->stop();
        queue->destroy();
        // The entities still in the level leave it, which breaks the entity-view-node cycles.
        const LevelTopic::ViewSet views = topic->getViews();
        // The loop walks a copy of the set, because detach removes the view from the topic's own
        // set and would disturb the iteration.
        for (const eng::Handle<View>& view : views)
            view->detach();
        // Closing sends the updates still pending, which the sinks may need the communicator for,
        // so the communicator is destroyed last.
        topic->close();
        scene->shutdown();
        // Breaks the circle of handles between topic, scene and level.
        level->topic = nullptr;
        // The scene was built on the manager's Lua state, so the manager closes after the scene
        // has shut down.
        manager->close();
        communicator->destroy();
    }

    eng::Handle<RecordingSink> subscribe(const std::string& entityId) {
        eng::Handle<RecordingSink> sink(new RecordingSink(communicator));
        // The snapshot goes out inside this call, before the ids are set. The entity id matters
        // afterwards, when updates meant for others pass over the observer that carries it.
        eng::Handle<LevelObserver> observer = topic->subscribe(sink);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        sinks.push_back(std::make_pair(entityId, sink));
        // seen runs parallel to sinks: the counts of snapshots and batches already written for the
        // sink at the same index. Starting from zero makes the next collect pick up the snapshot
        // just sent.
        seen.push_back(std::make_pair(0u, 0u));
        return sink;
    }

    // Everything the subscribers received since the last call, tagged with the tick.
    void collect(int tick) {
        // Runs while the queue is idle, so no task adds to the sinks during the loop. Subscribers
        // come in the order they subscribed, and for each one snapshots go before batches.
        for (size_t i = 0; i < sinks.size(); ++i) {
            RecordingSink& sink = *sinks[i].second;
            for (; seen[i].first < sink.snapshots.size(); ++seen[i].first)
                for (const std::string& line : sink.snapshots[seen[i].first])
                    stream << tick << " " << sinks[i].first << " init " << line << "\n";
            for (; seen[i].second < sink.batches.size(); ++seen[i].second)
                for (const std::string& line : decodeBatch(communicator, sink.batches[seen[i].second]))
                    stream << tick << " " << sinks[i].first << " " << line << "\n";
        }
    }

    // Plays the script: at each tick, its actions run on the level's queue, then the clock moves
    // 50 ms and the scene ticks.
    void play(const std::map<int, std::function<void()> >& script, int ticks) {
        scene->start();
        for (int tick = 0; tick <= ticks; ++tick) {
            std::map<int, std::function<void()> >::const_iterator action = script.find(tick);
            if (action != script.end()) {
                // The wait that follows lets the action finish before the clock moves, so an
                // action at tick 2 is complete when the scene ticks next.
                queue->execute(new Task(action->second));
                queue->waitUntilIdle();
            }
            // Collected before the clock moves, so a snapshot carries the tick of its subscription
            // while updates wait for a flush. The golden text shows updates on even ticks: the
            // join at tick 1 is read at 2, and the move at tick 2 is read at 4.
            collect(tick);
            clock->advance(IceUtil::Time::milliSeconds(50));
            queue->waitUntilIdle();
        }
        // Picks up what the last advance sent, which the loop has not yet read.
        collect(ticks + 1);
    }

    // A tick that fails part-way is logged by the task queue; the level goes on, with a shifted
    // stream.
    testsupport::ScopedLogLevel queueLevel{"com.corvane.server.util.GameTaskQueue", eng::LEVEL_ERROR};
    // A failed tick would show here, which is why the test ends by asking for an empty log.
    testsupport::CaptureAppender capture;
    scriptingtest::ScriptArchive archive;
    // Members are initialized in the order they are declared, and the queue below takes the clock,
    // so the clock must stand above it.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<ScriptingManager> manager;
    eng::Handle<Scene> scene;
    eng::Handle<LevelTopic> topic;
    eng::Handle<GoldenLevel> level;
    eng::Handle<LevelView> levelView;
    eng::Handle<PathFinder> grid{gridtest::openGrid(80, 80, -10.0f, -10.0f)};
    Ice::CommunicatorPtr communicator{makeCommunicator()};
    std::vector<std::pair<std::string, eng::Handle<RecordingSink> > > sinks;
    std::vector<std::pair<size_t, size_t> > seen;
    std::ostringstream stream;
};

// "<tick> <subscriber> <update>", decoded; the snapshots as "init" lines, each kind sorted.
const char* const GOLDEN = R"(
0 rogue init player "s:1" index 0 entity "hero" name "name of s:1" sgo "character.knight" health 100/100 dead false at (0 0 0) heading 0 speed 0 yaw 0 ride ""
0 rogue init monster "rat" sgo "monster.rat" at (5 0 5) heading 0 speed 0 distance 0 yaw 0 health 50/50
0 rogue init sceneObject "door" state "closed" moving false from (0 0 0) to (0 0 0) speed 0
0 rogue init prop "coin" go "prop.coin" quantity 5 at (4 0 4) yaw 0 targetable true
0 rogue init timer 12 joinable true
2 rogue SAAddCharacter player "s:2" index 0 entity "rogue" name "name of s:2" sgo "character.knight" health 100/100 dead false at (-2 0 1) heading 0 speed 0 yaw 0 ride ""
4 rogue SAMoved "hero" at 0 0 heading 63 speed 51 type 1 ride ""
8 rogue SAMonsterMoved "rat" at 5 5 heading 161 speed 34 distance 114 type 0 ride ""
12 rogue SADashed "hero" from 2.375 0 to 4 4 speed 51 ride ""
16 rogue SASetAggroTarget "rat" "hero" true
16 rogue SAEmote "rat" "hiss"
20 hero init player "s:1" index 0 entity "hero" name "name of s:1" sgo "character.knight" health 100/100 dead false at (3.5 0 2.78125) heading 15 speed 0 yaw 15 ride ""
20 hero init player "s:2" index 0 entity "rogue" name "name of s:2" sgo "character.knight" health 100/100 dead false at (-2 0 1) heading 0 speed 0 yaw 0 ride ""
20 hero init monster "rat" sgo "monster.rat" at (2.90625 0 3.125) heading 161 speed 0 distance 0 yaw 161 health 50/50
20 hero init sceneObject "door" state "closed" moving false from (0 0 0) to (0 0 0) speed 0
20 hero init prop "coin" go "prop.coin" quantity 5 at (4 0 4) yaw 0 targetable true
20 hero init timer 11 joinable true
24 rogue SARemoveProp "coin" by "hero"
24 hero SARemoveProp "coin" by "hero"
28 rogue SASetCurrentHealth "rat" 20 from "hero"
28 rogue SAActionPerformed "rat" at (2 0 2.3125) ability 1 target (4 0 4) variant "bite" destroy false targetId "hero" results []
28 hero SASetCurrentHealth "rat" 20 from "hero"
28 hero SAActionPerformed "rat" at (2 0 2.3125) ability 1 target (4 0 4) variant "bite" destroy false targetId "hero" results []
32 rogue SAMonsterMoved "rat" at 1.40625 1.78125 heading 200 speed 34 distance 82 type 0 ride ""
32 hero SAMonsterMoved "rat" at 1.40625 1.78125 heading 200 speed 34 distance 82 type 0 ride ""
36 rogue SASceneObjectStateChange "door" "open" interact true locked false dynamic true
36 rogue SASceneObjectMoved "door" from (0 0 -3) to (0 0 -6) speed 17
36 hero SASceneObjectStateChange "door" "open" interact true locked false dynamic true
36 hero SASceneObjectMoved "door" from (0 0 -3) to (0 0 -6) speed 17
42 rogue SARemoveMonster "rat" "despawn.burrow" 12
42 hero SARemoveMonster "rat" "despawn.burrow" 12
46 rogue SAUnlockLevel 0
46 rogue SAMonsterDied "rat"
46 hero SAUnlockLevel 0
46 hero SAMonsterDied "rat"
50 rogue SAMoved "hero" at 4 4 heading 191 speed 51 type 0 ride ""
52 rogue SARemoveCharacter "rogue" false
52 hero SARemoveCharacter "rogue" false
)";

TEST_F(GoldenStreamTest, ThreeSecondsOfALevelGiveTheKnownStream) {
    eng::Handle<StandInCharacter> hero(new StandInCharacter("hero", "s:1", grid, glm::vec3(0, 0, 0), clock));
    eng::Handle<StandInCharacter> rogue(new StandInCharacter("rogue", "s:2", grid, glm::vec3(-2, 0, 1), clock));
    eng::Handle<StandInMonster> rat(new StandInMonster("rat", grid, glm::vec3(5, 0, 5), clock));
    eng::Handle<StandInProp> coin(new StandInProp("coin", glm::vec3(4, 0, 4)));
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    level->timerSeconds = 12;

    // The actions capture the entities by reference, and play runs them before the test returns.
    // Filling the map draws nothing from the generator; the points are drawn when the ticks come.
    std::map<int, std::function<void()> > script;
    // The four entities enter before the subscription in the same tick, so the subscriber sees
    // them as init lines and gets no updates for their arrival.
    script[0] = [&] {
        door->createView(*topic);
        hero->joinLevel(*topic);
        rat->spawn(*topic, "spawn.dig", 1.0f);
        coin->createView(*topic, true, "");
        subscribe("rogue");
    };
    // The rogue's subscriber is already there when its character joins, so it receives its own
    // SAAddCharacter.
    script[1] = [&] { rogue->joinLevel(*topic); };
    // Towards +x is a quarter turn: 0.25 * 255 = 63.75 is sent as heading 63. Speed 51 stands for
    // 51 / 255 * 30 = 6 units a second.
    script[2] = [&] { hero->move(glm::vec3(4, 0, 0), GameContract::RUN); };
    script[6] = [&] { rat->move(randomPoint()); };
    // The dash interrupts the run. Eight ticks of 50 ms at 6 units a second make 2.4 units, which
    // the 1/32 steps of a coordinate turn into the 2.375 of the golden text.
    script[10] = [&] { hero->move(glm::vec3(4, 0, 4), GameContract::DASH); };
    script[14] = [&] {
        rat->view->setAggroTarget("hero", true);
        rat->view->emote("hiss");
    };
    script[20] = [&] {
        // The timer is a plain field set by hand, so the second snapshot shows 11 because of this
        // assignment and not because time has passed.
        level->timerSeconds = 11;
        subscribe("hero");
    };
    script[22] = [&] { coin->pickup("hero"); };
    script[26] = [&] {
        rat->setCurrentHealth(20, "hero");
        // Both positions are read when the task runs: the rat is still walking, at (2 0 2.3125),
        // and the hero has reached the end of its dash.
        rat->view->actionPerformed(rat->getPosition(), 1, hero->getPosition(), "bite", false, "hero",
                                   GameContract::ActionResultSeq());
    };
    script[30] = [&] { rat->move(randomPoint()); };
    script[34] = [&] {
        // The field is what a snapshot would read, and the view calls below are what the
        // subscribers receive, so the two are changed together.
        door->state = "open";
        door->view->stateChange("open", true, false, true);
        // A speed of 2 is sent as 2 / 30 * 255 = 17.
        door->view->move(2.0f, glm::vec3(0, 0, -3), glm::vec3(0, 0, -6));
    };
    // The 1.5 is packed as a rate too: 1.5 / 30 * 255 = 12.75, sent as 12.
    script[40] = [&] { rat->despawn("despawn.burrow", 1.5f); };
    script[44] = [&] {
        levelView->unlockLevel();
        levelView->monsterDied("rat");
    };
    // By now the hero has a subscriber of its own, yet only the rogue's receives this move: a
    // mover is not told of its own movement.
    script[48] = [&] { hero->move(glm::vec3(0, 0, 4), GameContract::WALK); };
    script[50] = [&] { rogue->leave(true); };
    // The last lines come at tick 52. The remaining ticks would show a stray update sent after the
    // rogue has left.
    play(script, 60);

    // substr(1) drops the line break that follows the opening of the raw string.
    EXPECT_EQ(std::string(GOLDEN).substr(1), stream.str()) << "seed " << SEED;
    EXPECT_THAT(capture.messages(), IsEmpty());
}

} // namespace
