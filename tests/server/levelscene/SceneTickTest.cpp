// The scene's tick on a manual clock stepped 50 ms, with a level script from a test archive that
// records what it is told; entity nodes joining, replaced and leaving; the listener batch;
// scene-object nodes; the obstruction trees and the line-of-sight test.
#include "levelscene/Scene.h"

#include "MeshFixtures.h"
#include "StandInEntities.h"
#include "level/SceneObject.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/ListenerManager.h"
#include "levelscene/LuaBatchRequest.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "server/scripting/ScriptingTestSupport.h"
#include "util/GameTaskQueue.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Logger>
#include <eng/Node>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::StandInCharacter;
using leveltest::StandInMonster;
using leveltest::StandInProp;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

// Records every tick's milliseconds, and every batch as "type/id/entity/flag" records.
const char* const RECORDER = R"LUA(
ticks, updates = {}, {}
local Level = {}
Level.__index = Level
function Level:tick(ms)
    ticks[#ticks + 1] = ms
end
function Level:updateScene(batch)
    local records = {}
    for i = 1, #batch do
        local r = batch[i]
        records[i] = string.format("%d/%d/%s/%d", r.type, r.id, r.entity, r.flag)
    end
    updates[#updates + 1] = table.concat(records, " ")
end
return setmetatable({}, Level)
)LUA";

// A level script without "updateScene".
const char* const MUTE = R"LUA(
ticks = {}
return { tick = function(self, ms) ticks[#ticks + 1] = ms end }
)LUA";

// What the scene asks of its level: the script's companion, and the topic's flush.
class TickLevel : public LevelI {
public:
    // The companion is passed in ready-made, because loading it needs the fixture's Lua state. The
    // fixture builds its script through levelScript() first.
    explicit TickLevel(const eng::Handle<LevelScriptedObject>& script) : script(script) {}
    LevelScriptedObject* getScriptedObject() override { return script.get(); }
    void flushTopic() override { ++flushes; }

    // Public so that a test can swap the companion and hand the level to the scene again, as the
    // test of the missing updateScene does.
    eng::Handle<LevelScriptedObject> script;
    int flushes = 0;
};

// A scene object whose answers the test sets. The node asks it two things on a pass: whether it
// moved, which decides if the node takes over its position, and whether it obstructs, which
// selects the closed tree (true) or the open one (false).
class StandInSceneObject : public leveltest::StandIn<SceneObject> {
public:
    explicit StandInSceneObject(const std::string& id) : StandIn<SceneObject>(id) {}
    void describeTo(SubscriberInitializer&) override {}
    // The return value is the "moved" answer. With false, a changed position stays unseen by the
    // node, even though update() was called and lastDt was recorded.
    bool update(const eng::Handle<LuaBatchRequest>&, float dt) override {
        lastDt = dt;
        return moving;
    }
    bool isObstructionEnabled() const override { return obstructing; }

    bool moving = false;
    bool obstructing = true;
    float lastDt = 0.0f;
};

// One triangle across the z axis at `z`, its normal towards the origin (-z) or away from it.
eng::Handle<ServerBIHTree> wall(float z, bool facingOrigin) {
    // The winding sets the normal. Taken as 0, 1, 2 the edges are (20, 0, 0) and (10, 20, 0),
    // whose cross product is (0, 0, 400), so the normal points along +z. Swapping the last two
    // indices turns it to -z, back towards the origin for a positive z.
    std::vector<unsigned short> indices = {0, 2, 1};
    if (!facingOrigin) indices = {0, 1, 2};
    return new ServerBIHTree(leveltest::floatBuffer({-10, -10, z, 10, -10, z, 0, 10, z}),
                             leveltest::shortBuffer(indices));
}

// Each test gets its own Lua state, manual clock, task queue and scene. Nothing ticks until the
// test calls scene->start() and then moves the clock with step(); the results are read back from
// the Lua globals that the recorder script fills.
class SceneTickTest : public ::testing::Test {
protected:
    // The order matters: the archive has to be open before a script is loaded from it, and the
    // manager supplies the Lua state that both the scene and the level's companion use. The scene
    // knows "trigger" from the start, so listeners can be registered under that name.
    SceneTickTest() {
        archive.openWithEngine({{"scripts/level/recorder.lua", RECORDER}, {"scripts/level/mute.lua", MUTE}});
        manager = new ScriptingManager(new scriptingtest::MapGOLoader());
        scene = new Scene(instance, queue, manager->getLuaState().getState(), "lvl", nullptr, {{"trigger", trigger}});
        level = new TickLevel(levelScript("level.recorder"));
        scene->setLevel(level);
    }

    // Works from the outside in: no more ticks, then no more queue, then the scene drops its nodes
    // and its batch, and the Lua state they used closes last. Some tests have already shut down
    // the scene or closed the manager, so these calls have to bear being repeated.
    ~SceneTickTest() override {
        scene->stop();
        queue->destroy();
        scene->shutdown();
        manager->close();
    }

    // Runs the named script and wraps the table it returns. The chunk's single result is left on
    // the Lua stack, where the proxy picks it up; the guard is set for a net change of zero.
    // EXPECT is used because gtest's ASSERT macros don't compile in a function that returns a
    // value.
    eng::Handle<LevelScriptedObject> levelScript(const std::string& name) {
        LuaState& state = manager->getLuaState();
        LuaStackGuard guard(state.getState(), 0);
        EXPECT_TRUE(ScriptingManager::loadScript(name, state));
        state.protectedCall(0, 1);
        return new LevelScriptedObject(new LuaValueProxy(manager));
    }

    // One tick per step: the repeated tick is due 50 ms after the end of the previous run.
    void step(int ticks = 1) {
        // The clock moves once per tick, and the queue must come to rest before the next move. One
        // jump of 250 ms would not stand for five ticks, since the next run is only scheduled when
        // the previous one ends. Waiting also means that assertions after step() see a finished
        // tick.
        for (int i = 0; i < ticks; ++i) {
            clock->advance(IceUtil::Time::milliSeconds(50));
            queue->waitUntilIdle();
        }
    }

    // Results come back as text, which is why counts are compared with strings such as "1" or go
    // through std::stoi.
    std::string eval(const std::string& code) { return scriptingtest::evalText(*manager, code); }
    // Spaces separate the records of one batch and " | " separates batches, so "x y | z" means two
    // calls of updateScene, the first with two records.
    std::string updates() { return eval("return table.concat(updates, ' | ')"); }
    int updateCount() { return std::stoi(eval("return #updates")); }

    // Registers under the "trigger" node and returns the listener's id, which is the second field
    // of a recorded event. With the default flags the tests see both arrivals, recorded with flag
    // 1, and departures, recorded with flag 2.
    int32_t listen(const std::vector<int32_t>& types, uint8_t flags = 3) {
        return scene->getListenerManager()->addListener("trigger", new TypeFilter(types), flags);
    }

    // The position is set before the node is added, so the scene never sees the being at the
    // origin first. The returned handle lets the test move the being later and read its update
    // count.
    eng::Handle<StandInCharacter> character(const std::string& id, const glm::vec3& position = glm::vec3(0.0f)) {
        eng::Handle<StandInCharacter> being(new StandInCharacter(id));
        being->position = position;
        scene->addCharacterNode(being);
        return being;
    }

    scriptingtest::ScriptArchive archive;
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    // Built from the clock, so the clock has to stay declared above it: members are initialised in
    // the order of their declaration.
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<ScriptingManager> manager;
    eng::Handle<ScriptNode> trigger{new ScriptNode("trigger", nullptr)};
    eng::Handle<Scene> scene;
    eng::Handle<TickLevel> level;
};

TEST_F(SceneTickTest, TicksEvery50MsUpdatesEveryFifthAndFlushesEverySecond) {
    const eng::Handle<StandInCharacter> hero = character("hero");
    // The first tick measures from the scene's construction.
    clock->advance(IceUtil::Time::milliSeconds(30));
    scene->start();

    std::vector<int> passes;
    std::vector<int> flushes;
    for (int tick = 1; tick <= 20; ++tick) {
        // The counters are compared before and after each single step, so the lists hold the exact
        // tick numbers rather than just totals.
        const int updatesBefore = hero->updates;
        const int flushesBefore = level->flushes;
        step();
        if (hero->updates != updatesBefore) passes.push_back(tick);
        if (level->flushes != flushesBefore) flushes.push_back(tick);
        if (tick == 5) {
            // The first pass covers the time of all five ticks: 80 + 4 * 50 = 280 ms. Later passes
            // cover 5 * 50 = 250 ms, as checked after the loop.
            EXPECT_FLOAT_EQ(0.28f, hero->lastDt);
        }
    }
    // The first value is the 30 ms that went by before start() plus the 50 ms of the first step.
    EXPECT_EQ("80,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50", eval("return table.concat(ticks, ',')"));
    EXPECT_THAT(passes, ElementsAre(5, 10, 15, 20));
    EXPECT_FLOAT_EQ(0.25f, hero->lastDt);
    EXPECT_THAT(flushes, ElementsAre(2, 4, 6, 8, 10, 12, 14, 16, 18, 20));
    // No listener reported anything: updateScene was never called.
    EXPECT_EQ(0, updateCount());
}

TEST_F(SceneTickTest, CancelledOrStoppedTicksDoNothing) {
    scene->tick(false); // not started
    scene->start();
    scene->tick(true); // cancelled
    EXPECT_EQ("0", eval("return #ticks"));

    step();
    EXPECT_EQ("1", eval("return #ticks"));
    // The queue may still hold a scheduled run at this point, so both ways in are tried: a direct
    // call, and ten more steps of the clock. Neither may reach the script.
    scene->stop();
    scene->tick(false);
    step(10);
    EXPECT_EQ("1", eval("return #ticks"));
    // Only one tick has run, and the topic is flushed on every second one.
    EXPECT_EQ(0, level->flushes);

    // Started again, it ticks again.
    scene->start();
    step();
    EXPECT_EQ("2", eval("return #ticks"));
}

TEST_F(SceneTickTest, EventsOfAPassReachTheScriptInOneBatch) {
    const int32_t id = listen({SceneNode::TYPE_CHARACTER});
    // The id is checked because the expected records below spell it out: "0/1/a/1" is type 0,
    // listener 1, entity "a", flag 1.
    ASSERT_EQ(1, id);
    character("a");
    character("b");
    scene->start();
    // Five ticks make one pass, so both arrivals are gathered and handed over in a single
    // updateScene call.
    step(5);
    EXPECT_EQ("0/1/a/1 0/1/b/1", updates());
    // The flush empties the batch; otherwise the next pass would report the same records again.
    EXPECT_EQ(0, scene->getLuaBatch()->getRecordCount());

    // A pass with no event calls nothing.
    step(5);
    EXPECT_EQ(1, updateCount());

    scene->removeNode("a");
    scene->removeNode("a"); // a second removal changes nothing
    // A removal is not reported at once. It waits for the next pass, and then arrives as a batch
    // of its own.
    step(5);
    EXPECT_EQ("0/1/a/1 0/1/b/1 | 0/1/a/2", updates());
}

TEST_F(SceneTickTest, ACharacterUnderAUsedIdReplacesTheNode) {
    listen({SceneNode::TYPE_CHARACTER});
    character("hero");
    scene->start();
    step(5);
    // Held by a handle, not a raw pointer, so the node can still be asked about its state after
    // the scene has replaced it.
    const eng::Handle<EntityNode> old = scene->getEntitiesByKind().at(Scene::KIND_CHARACTER).front();

    const eng::Handle<StandInCharacter> again = character("hero");
    EXPECT_TRUE(old->isRemoved());
    const Scene::EntityList& characters = scene->getEntitiesByKind().at(Scene::KIND_CHARACTER);
    ASSERT_EQ(1u, characters.size());
    EXPECT_EQ(again.get(), characters.front()->getEntity().get());
    // The list by kind and the lookup by name must agree on the new node; a replacement that
    // updated just one of them would leave the old node reachable.
    EXPECT_EQ(characters.front().get(), scene->findNode("hero"));

    // The old node is reported as gone at the next pass, the new one as come.
    step(5);
    EXPECT_EQ("0/1/hero/1 | 0/1/hero/2 0/1/hero/1", updates());
}

TEST_F(SceneTickTest, MonstersAndPropsUnderAUsedIdReplaceTheNodeWithAWarning) {
    // The level is opened up before the nodes are added, so that the warnings reach the appender.
    // It has to stay in scope until the messages are checked.
    testsupport::ScopedLogLevel logLevel("com.corvane.server.levelScene.Scene", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const eng::Handle<StandInMonster> first(new StandInMonster("m"));
    const eng::Handle<StandInMonster> second(new StandInMonster("m"));
    const eng::Handle<MonsterNode> firstNode = scene->addMonsterNode(first);
    const eng::Handle<MonsterNode> secondNode = scene->addMonsterNode(second);

    const eng::Handle<StandInProp> chest(new StandInProp("p"));
    const eng::Handle<StandInProp> chestAgain(new StandInProp("p"));
    const eng::Handle<PropNode> chestNode = scene->addPropNode(chest);
    const eng::Handle<PropNode> chestAgainNode = scene->addPropNode(chestAgain);

    EXPECT_THAT(capture.messages(),
                ElementsAre("replacing the scene node of `m'", "replacing the scene node of `p'"));
    // The two nodes have different types, so they are converted to handles of their common base to
    // fit in one list.
    for (const eng::Handle<EntityNode>& replaced : {eng::Handle<EntityNode>(firstNode), eng::Handle<EntityNode>(chestNode)})
        EXPECT_TRUE(replaced->isRemoved());
    EXPECT_EQ(secondNode.get(), scene->findNode("m"));
    EXPECT_EQ(chestAgainNode.get(), scene->findNode("p"));
    EXPECT_EQ(1u, scene->getEntitiesByKind().at(Scene::KIND_MONSTER).size());
    EXPECT_EQ(1u, scene->getEntitiesByKind().at(Scene::KIND_PROP).size());

    // Props never wait as added; monsters do. Both replaced nodes wait as removed.
    EXPECT_THAT(scene->getAddedOrChanged().at(Scene::KIND_PROP), ElementsAre());
    // Being replaced does not take the first monster off the waiting list: until the next pass it
    // stands there as added and, at the same time, among the removed.
    EXPECT_THAT(scene->getAddedOrChanged().at(Scene::KIND_MONSTER), ElementsAre(firstNode.get(), secondNode.get()));
    EXPECT_THAT(scene->getRemoved().at(Scene::KIND_MONSTER), ElementsAre(firstNode.get()));
    EXPECT_THAT(scene->getRemoved().at(Scene::KIND_PROP), ElementsAre(chestNode.get()));

    // The replacement leaves no node behind: once removed, the id is gone for good.
    listen({SceneNode::TYPE_MONSTER, SceneNode::TYPE_PROP});
    scene->start();
    step(5);
    // The listener was registered after the replacements, and the first nodes came and went before
    // any pass. So each id shows up once as arrived, with no departure. The prop is reported too,
    // although it never waited as added.
    EXPECT_EQ("0/1/m/1 0/1/p/1", updates());
    scene->removeNode("m");
    scene->removeNode("p");
    EXPECT_TRUE(scene->getEntitiesByKind().at(Scene::KIND_MONSTER).empty());
    EXPECT_TRUE(scene->getEntitiesByKind().at(Scene::KIND_PROP).empty());
    step(5);
    EXPECT_EQ("0/1/m/1 0/1/p/1 | 0/1/m/2 0/1/p/2", updates());
}

TEST_F(SceneTickTest, RemovingANodeDropsItsListenersAndItsPlaceInLineOfSightFilters) {
    // Kept in a handle because the test looks into the filter's pending set later on.
    const eng::Handle<InLosFilter> sight(new InLosFilter({SceneNode::TYPE_CHARACTER}, 100.0f, false));
    scene->getListenerManager()->addListener("trigger", sight, 3);
    const eng::Handle<StandInCharacter> walker = character("walker", glm::vec3(5.0f, 0.0f, 0.0f));
    const eng::Handle<StandInCharacter> other = character("other", glm::vec3(-5.0f, 0.0f, 0.0f));
    // This listener hangs on an entity's node instead of "trigger", so it has to disappear
    // together with "other". It is the second one registered and gets id 2.
    scene->getListenerManager()->addListener("other", new TypeFilter({SceneNode::TYPE_CHARACTER}), 3);
    scene->start();
    step(5);
    // Listener 2 reports the walker but not "other", the node it belongs to. Listener 1 on
    // "trigger" reports both.
    EXPECT_EQ("0/2/walker/1 0/1/walker/1 0/1/other/1", updates());

    // A step between rechecks leaves the walker's line of sight pending.
    walker->position = glm::vec3(6.0f, 0.0f, 0.0f);
    step(5);
    SceneNode* walkerNode = scene->findNode("walker");
    // findNode() returns the general node type while the pending set is searched by entity node,
    // hence the cast. It holds because "walker" was added as a character.
    ASSERT_EQ(1u, sight->getPending().count(static_cast<EntityNode*>(walkerNode)));

    scene->removeNode("walker");
    // Checked before any further step: the filter must let go of the node during the removal
    // itself, not at the next pass.
    EXPECT_TRUE(sight->getPending().empty());
    scene->removeNode("other");
    // What remains is the line-of-sight listener on "trigger". With listener 2 gone, the last
    // batch reports the walker's departure once, for listener 1.
    EXPECT_EQ(1u, scene->getListenerManager()->getListenersById().size());
    step(5);
    EXPECT_EQ("0/2/walker/1 0/1/walker/1 0/1/other/1 | 0/1/walker/2 0/1/other/2", updates());
}

TEST_F(SceneTickTest, AMissingUpdateSceneIsLoggedAndTheBatchEmptied) {
    testsupport::ScopedLogLevel logLevel("com.corvane.server.leveldata", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    // The scene already has this level, so it is set again after the companion is swapped. Loading
    // the mute script also replaces the global "ticks" with a fresh table, which the count at the
    // end relies on.
    level->script = levelScript("level.mute");
    scene->setLevel(level);
    listen({SceneNode::TYPE_CHARACTER});
    character("hero");
    // Measured before the first tick, to show that the failed call leaves neither the batch nor an
    // error value on the stack.
    const int top = lua_gettop(manager->getLuaState().getState());
    scene->start();
    step(5);

    // One pass means one failed call and one log line. The exception is caught at the flush, so it
    // neither ends the tick nor keeps the records for another try.
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(eng::LEVEL_ERROR, capture.lines()[0].level);
    EXPECT_EQ("leveldata.LuaBatchRequest", capture.lines()[0].logger);
    EXPECT_THAT(capture.lines()[0].message, StartsWith("LuaException\n"));
    EXPECT_EQ(0, scene->getLuaBatch()->getRecordCount());
    EXPECT_EQ(top, lua_gettop(manager->getLuaState().getState()));
    // The tick goes on.
    EXPECT_EQ("5", eval("return #ticks"));
}

TEST_F(SceneTickTest, ABatchLeavesNothingOnTheStack) {
    const eng::Handle<LuaBatchRequest> batch = scene->getLuaBatch();
    lua_State* L = manager->getLuaState().getState();
    const int top = lua_gettop(L);

    // Records of a pass that failed before its flush never reach the script.
    batch->add(7, "gone", 1);
    batch->add(7, "gone", 2);
    // However many records are pending, the open batch takes up one stack slot. Code that runs
    // between add() and flush() has to expect it there.
    EXPECT_EQ(top + 1, lua_gettop(L));
    batch->discard();
    EXPECT_EQ(top, lua_gettop(L));
    EXPECT_EQ(0, batch->getRecordCount());
    // Flushing an empty batch does not call the script. If it did, the recorder would show an
    // empty batch and a separator before "0/8/kept/2".
    batch->flush();
    batch->add(8, "kept", 2);
    batch->flush();
    EXPECT_EQ("0/8/kept/2", updates());
    EXPECT_EQ(top, lua_gettop(L));

    // Once the state is closed, the batch refuses to touch it.
    manager->close();
    // Adding would need the closed Lua state, so it throws. The flush after it finds nothing
    // pending and returns quietly.
    EXPECT_THROW(batch->add(9, "late", 1), LuaException);
    batch->flush();
}

TEST_F(SceneTickTest, SceneObjectNodesFollowTheirObjectAndHandOverObstructions) {
    const eng::Handle<ServerBIHTree> closed = wall(5.0f, true);
    const eng::Handle<ServerBIHTree> open = wall(6.0f, true);
    const eng::Handle<SceneObjectNode> door(new SceneObjectNode("door", nullptr, closed, open, {}));
    // A node with neither object nor trees. A pass must get over it without adding an obstruction,
    // which the size check below confirms.
    const eng::Handle<SceneObjectNode> idle(new SceneObjectNode("idle", nullptr, nullptr, nullptr, {}));
    // Named nodes are handed over at construction, so the fixture's scene is replaced. The new one
    // needs the level set again, because a tick without a level throws.
    scene = new Scene(instance, queue, manager->getLuaState().getState(), "lvl", nullptr,
                      {{"door", door}, {"idle", idle}});
    scene->setLevel(level);
    const eng::Handle<StandInSceneObject> object(new StandInSceneObject("door"));
    door->setSceneObject(scene.get(), object);
    EXPECT_EQ(object.get(), door->getEntity().get());

    scene->start();
    step(5);
    EXPECT_FLOAT_EQ(0.25f, object->lastDt);
    // The object obstructs by default, so the pass has registered the closed tree under the node's
    // name.
    EXPECT_EQ(closed.get(), scene->getObstructionTrees().at("door").get());
    EXPECT_EQ(1u, scene->getObstructionTrees().size());

    object->obstructing = false;
    object->position = glm::vec3(3.0f, 0.0f, 4.0f);
    step(5);
    EXPECT_EQ(open.get(), scene->getObstructionTrees().at("door").get());
    // Not moving: the node stays where it was.
    EXPECT_EQ(glm::vec3(0.0f), door->getPosition());

    object->moving = true;
    step(5);
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 4.0f), door->getPosition());

    // An obstruction state without a tree takes the object's tree away.
    const eng::Handle<SceneObjectNode> gate(new SceneObjectNode("gate", nullptr, closed, nullptr, {}));
    // The gate is not one of the scene's nodes. Its tree is entered by hand and its update called
    // directly, so that the removal has something to remove.
    scene->setObstructionTree("gate", closed);
    gate->setSceneObject(scene.get(), new StandInSceneObject("gate"));
    static_cast<StandInSceneObject&>(*gate->getSceneObject()).obstructing = false;
    gate->update(0.25f, scene->getLuaBatch());
    EXPECT_EQ(0u, scene->getObstructionTrees().count("gate"));
}

TEST_F(SceneTickTest, LinesAreBlockedByTheLevelAndByOtherObjectsFacingThem) {
    // The target's eye is at (0, 0.9, 10); the line starts at (0, 0.9, 0).
    eng::Handle<eng::Node> place(new eng::Node("target"));
    // No tick or render pass runs here, so the world transform is brought up to date by hand;
    // otherwise the node would still report its old place.
    place->setTranslation(glm::vec3(0.0f, 0.0f, 10.0f));
    place->updateWorldTransform(true);
    const eng::Handle<SceneObjectNode> target(new SceneObjectNode("target", place, nullptr, nullptr, {}));
    scene = new Scene(instance, queue, nullptr, "lvl", nullptr, {{"target", target}});
    const glm::vec3 eye(0.0f, 0.9f, 0.0f);
    // Without a placement node the viewer stands at the origin, as the door did above. Its line of
    // sight therefore starts at the same point as `eye`, and both queries can be checked against
    // one expectation.
    const eng::Handle<SceneObjectNode> viewer(new SceneObjectNode("viewer", nullptr, nullptr, nullptr, {}));

    struct Case {
        const char* name;
        eng::Handle<ServerBIHTree> levelTree;
        const char* objectId;
        eng::Handle<ServerBIHTree> objectTree;
        bool blocked;
    };
    // The line is 10 long, so a wall at 5 can block it and one at 12 cannot. The level's tree
    // blocks from both sides, an object's tree only with faces turned towards the start, and an
    // obstruction under the target's own name is skipped.
    const Case cases[] = {
        {"nothing in the way", nullptr, nullptr, nullptr, false},
        {"level wall, front", wall(5.0f, true), nullptr, nullptr, true},
        {"level wall, back", wall(5.0f, false), nullptr, nullptr, true},
        {"level wall behind the target", wall(12.0f, true), nullptr, nullptr, false},
        {"object wall, front", nullptr, "door", wall(5.0f, true), true},
        {"object wall, back", nullptr, "door", wall(5.0f, false), false},
        {"the target's own obstruction", nullptr, "target", wall(5.0f, true), false},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, so that an obstruction set for one row cannot block the
        // line of the next.
        const eng::Handle<Scene> probe(new Scene(instance, queue, nullptr, "lvl", c.levelTree, {{"target", target}}));
        if (c.objectId) probe->setObstructionTree(c.objectId, c.objectTree);
        EXPECT_EQ(c.blocked, probe->isLineBlocked(eye, *target)) << c.name;
        EXPECT_EQ(!c.blocked, probe->hasLineOfSight(viewer.get(), target.get())) << c.name;
    }
    // A missing end counts as not seen, so callers need not check for null first.
    EXPECT_FALSE(scene->hasLineOfSight(nullptr, target.get()));
    EXPECT_FALSE(scene->hasLineOfSight(viewer.get(), nullptr));
    // A point at the target's eye has nothing in between.
    EXPECT_FALSE(scene->isLineBlocked(glm::vec3(0.0f, 0.9f, 10.0f), *target));

    // Setting a tree replaces the id's earlier one; an empty tree forgets the id.
    const eng::Handle<ServerBIHTree> first = wall(1.0f, true);
    const eng::Handle<ServerBIHTree> second = wall(2.0f, true);
    scene->setObstructionTree("door", first);
    scene->setObstructionTree("door", second);
    EXPECT_EQ(second.get(), scene->getObstructionTrees().at("door").get());
    scene->setObstructionTree("door", nullptr);
    EXPECT_TRUE(scene->getObstructionTrees().empty());
}

TEST_F(SceneTickTest, ShutdownLetsGoOfEveryNodeTheBatchAndTheLevel) {
    const eng::Handle<StandInCharacter> hero = character("hero");
    const eng::Handle<StandInProp> chest(new StandInProp("chest"));
    const eng::Handle<PropNode> chestNode = scene->addPropNode(chest);
    // Called on a scene that was never started: shutting down must not depend on a tick having
    // run.
    scene->shutdown();
    EXPECT_TRUE(scene->getNodesByName().empty());
    for (const Scene::EntitiesByKind::value_type& kind : scene->getEntitiesByKind())
        EXPECT_TRUE(kind.second.empty()) << int(kind.first);
    for (const Scene::NodePointersByKind::value_type& kind : scene->getAddedOrChanged())
        EXPECT_TRUE(kind.second.empty()) << int(kind.first);
    EXPECT_FALSE(scene->getLuaBatch());
    EXPECT_FALSE(scene->getLevel());
    // The test's own handle is the last one left. A higher count would mean that some list,
    // waiting or otherwise, still holds the node.
    EXPECT_EQ(1, chestNode->getRefCount());
}

TEST_F(SceneTickTest, ATickWithoutLevelFailsAndStaysScheduled) {
    testsupport::ScopedLogLevel logLevel("com.corvane.server.util", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    // Replaces the fixture's scene by one that has no level yet.
    scene = new Scene(instance, queue, manager->getLuaState().getState(), "lvl", nullptr, {});
    scene->start();
    step(2);
    // One report per step: the exception does not take the repeated tick off the queue.
    EXPECT_EQ(2u, capture.count("uncaught exception"));
    scene->setLevel(level);
    step();
    // The two failed ticks never got as far as the script, so the first tick with a level is the
    // first one recorded.
    EXPECT_EQ("1", eval("return #ticks"));
}

} // namespace
