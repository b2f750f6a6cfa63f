// Listeners over a running scene: stand-in beings move between update passes of the scene's
// tick (a manual clock stepped 250 ms), and a level script records every batch it receives in
// "updateScene". The being nodes' own bookkeeping (move states, steps, jumps) is tested alone.
#include "levelscene/ListenerManager.h"

#include "StandInEntities.h"

#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/LuaBatchRequest.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"

#include "GroundPoints.h"
#include "MeshFixtures.h"

#include <eng/Clock>
#include <eng/Node>

#include <gtest/gtest.h>

#include <lua.hpp>

#include <limits>
#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::StandInCharacter;
using leveltest::StandInMonster;
using leveltest::StandInProp;

namespace {


// Puts listeners and entities into a freshly started scene, calls pass() to advance the manual
// clock and drain the queue, and compares the text the Lua script stored for that batch. The
// fixture ties one Lua state, level, queue and scene together, so they must be torn down in order,
// with the Lua state last. A record reads type, listener id, entity and flag: "0 1 m1 1" means
// listener 1 saw m1 enter, and a final 2 means it left. The closing tests use no scene and call
// update() on being and character nodes directly.
class TestStateOwner : public LuaStateOwner {
public:
    explicit TestStateOwner(lua_State* L) : m_state(L) {}
    LuaState& getLuaState() override { return m_state; }
    bool isLuaStateOpen() const override { return m_open; }
    // The flag is cleared before the state is freed, so a holder of this owner can learn from
    // isLuaStateOpen() that the state is gone. Call it once and last, because m_state still points
    // to the freed state afterwards.
    void close() {
        m_open = false;
        lua_close(m_state.getState());
    }

private:
    LuaState m_state;
    bool m_open = true;
};

// Gives the scene the scripted object made from the Lua table. getScriptedObject() returns a bare
// pointer, so the handle kept here is what holds the object alive.
class TestLevel : public LevelI {
public:
    explicit TestLevel(const eng::Handle<LevelScriptedObject>& script) : m_script(script) {}
    LevelScriptedObject* getScriptedObject() override { return m_script.get(); }

private:
    eng::Handle<LevelScriptedObject> m_script;
};

// updateScene joins the records in batch order into one string, which is what lets a test check
// the order in which listeners ran. An empty batch would be stored as an empty string, so it
// differs from no call at all, which pass() answers with "-".
const char* LEVEL_SCRIPT = R"(
level = { batches = {} }
function level:tick(ms) end
function level:updateScene(batch)
    local records = {}
    for _, r in ipairs(batch) do
        records[#records + 1] = r.type .. " " .. r.id .. " " .. r.entity .. " " .. r.flag
    end
    self.batches[#self.batches + 1] = table.concat(records, ", ")
end
)";

// A running scene with the script nodes "intro" and "outro" at the origin.
class ListenerManagerTest : public ::testing::Test {
protected:
    // L is declared before owner, so the state exists when the owner wraps it. The clock, queue
    // and instance come from their own initialisers and are ready before the body calls
    // makeScene().
    ListenerManagerTest() : L(newSandboxedLuaState()), owner(new TestStateOwner(L)) {
        EXPECT_EQ(0, luaL_dostring(L, LEVEL_SCRIPT));
        lua_getglobal(L, "level");
        // Made while the level table is on top of the stack, so the pop has to come afterwards.
        const eng::Handle<LuaValueProxy> script(new LuaValueProxy(owner));
        lua_pop(L, 1);
        level = new TestLevel(new LevelScriptedObject(script));
        // A node without meshes gives a tree that blocks nothing, so sight is open unless a test
        // builds its scene again with a tree of its own.
        makeScene(buildLevelCollisionTree(new eng::Node()));
    }

    // The order matters: ticking stops and the queue is destroyed before the scene shuts down, and
    // the scene and level handles are dropped before the Lua state they work on is closed.
    ~ListenerManagerTest() override {
        scene->stop();
        queue->destroy();
        scene->shutdown();
        scene = nullptr;
        level = nullptr;
        owner->close();
    }

    // Can also replace a running scene, which is stopped and shut down first because the new one
    // uses the same queue and Lua state. The level must already be set. seenBatches is left alone,
    // since the script's table of batches outlives the swap.
    void makeScene(const eng::Handle<ServerBIHTree>& tree) {
        if (scene) {
            scene->stop();
            scene->shutdown();
        }
        Scene::NodeMap nodes;
        nodes["intro"] = new ScriptNode("intro", nullptr);
        nodes["outro"] = new ScriptNode("outro", nullptr);
        scene = new Scene(instance, queue, L, "lvl", tree, nodes);
        scene->setLevel(level);
        scene->start();
    }

    // Asks the current scene each time. Don't keep the reference across makeScene(), which
    // replaces the scene it belongs to.
    ListenerManager& listeners() { return *scene->getListenerManager(); }

    // Runs one tick with an update pass and answers the batch the script received from it
    // ("-" when updateScene was not called).
    std::string pass() {
        // The Lua state is read only once the queue is idle, so that the tick is not working on it
        // at the same time.
        clock->advance(IceUtil::Time::milliSeconds(250));
        queue->waitUntilIdle();
        lua_getglobal(L, "level");
        lua_getfield(L, -1, "batches");
        const size_t count = lua_objlen(L, -1);
        std::string batch = "-";
        // A higher count means the script was called in this pass. With seenBatches at 2 and a
        // count of 3, entry 3 is read, as the script numbers its batches from 1; a count of 4
        // would fail the check.
        if (count > seenBatches) {
            EXPECT_EQ(seenBatches + 1, count) << "one batch per pass";
            lua_rawgeti(L, -1, static_cast<int>(count));
            // The text is copied into the std::string before the pop, because Lua guarantees the
            // pointer only while the value is on the stack.
            batch = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        seenBatches = count;
        // Takes off the batches and level tables, so the stack is as deep as before the call.
        lua_pop(L, 2);
        return batch;
    }

    // The position is set before the node is made, because a being node takes its starting
    // position from the entity. Set later, it would count as a move in the next pass. Tests use
    // the returned handle to move the monster.
    eng::Handle<StandInMonster> addMonster(const std::string& id, const glm::vec3& at) {
        const eng::Handle<StandInMonster> monster(new StandInMonster(id));
        monster->position = at;
        scene->addMonsterNode(monster);
        return monster;
    }

    static std::vector<int32_t> types(int32_t type) { return std::vector<int32_t>(1, type); }

    // Shared with the owner and the scene, and freed through owner->close() in the destructor.
    lua_State* L;
    eng::Handle<TestStateOwner> owner;
    eng::Handle<LevelI> level;
    // Time moves only when pass() advances it, so the number of passes doesn't depend on how fast
    // the test runs.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(5))};
    // Must stay below clock: members are initialised in the order of declaration, and this one
    // takes the clock's handle.
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<Scene> scene;
    size_t seenBatches = 0;
};

TEST_F(ListenerManagerTest, ABeingCrossingALineEntersOnceAndLeavesAtTheNextPass) {
    const eng::Handle<StandInMonster> walker = addMonster("walker", xz(0, -1));
    const int32_t id = listeners().addListener("intro", new CrossedLineFilter(new LineSegment(xz(-5, 0), xz(5, 0)),
                                                                             types(SceneNode::TYPE_BEING)), 3);
    EXPECT_EQ(1, id);
    EXPECT_EQ("-", pass());
    // The step from z = -1 to z = 1 crosses the line at z = 0, which gives the enter. In the next
    // pass the walker stands still, its step crosses nothing, and the same listener reports the
    // leave.
    walker->position = xz(0, 1);
    EXPECT_EQ("0 1 walker 1", pass());
    EXPECT_EQ("0 1 walker 2", pass());
    EXPECT_EQ("-", pass());
}

TEST_F(ListenerManagerTest, ARemovedNodeInsideAPolygonLeavesAtTheNextPass) {
    addMonster("m1", xz(1, 1));
    addMonster("m2", xz(9, 9));
    const eng::Handle<Polygon> square(new Polygon({xz(0, 0), xz(4, 0), xz(4, 4), xz(0, 4)}));
    listeners().addListener("intro", new InPolygonFilter(square, types(SceneNode::TYPE_MONSTER)), 3);
    EXPECT_EQ("0 1 m1 1", pass());
    scene->removeNode("m1");
    scene->removeNode("m2");
    // Both nodes are gone, but only m1 at (1, 1) had been inside the 4 by 4 square. m2 at (9, 9)
    // never entered, so it has no leave to report.
    EXPECT_EQ("0 1 m1 2", pass());
    EXPECT_EQ("-", pass());
}

TEST_F(ListenerManagerTest, WhatIsAddedAndRemovedBeforeAPassReportsNothing) {
    addMonster("m1", xz(1, 1));
    const int32_t dropped = listeners().addListener("intro", new TypeFilter(types(0)), 3);
    // Id 99 belongs to no listener and is passed over without disturbing the removal of the other.
    listeners().removeListeners({dropped, 99});
    EXPECT_EQ("-", pass());

    // The dropped listener used up id 1, so this one gets 2.
    EXPECT_EQ(2, listeners().addListener("intro", new TypeFilter(types(0)), 3));
    EXPECT_EQ("0 2 m1 1", pass());
    EXPECT_FALSE(listeners().getListenersById().count(dropped));
    // A node that comes and goes between two passes is never reported.
    addMonster("ghost", xz(2, 2));
    scene->removeNode("ghost");
    EXPECT_EQ("-", pass());
}

TEST_F(ListenerManagerTest, TheOwnerIsNeverReported) {
    const eng::Handle<StandInMonster> guard = addMonster("guard", xz(0, 0));
    addMonster("visitor", xz(0, 1));
    // The guard is at distance 0 from itself and so within range 5, yet only the visitor is
    // reported.
    listeners().addListener("guard", new InRangeFilter(types(0), 5, 360, false), 3);
    EXPECT_EQ("0 1 visitor 1", pass());
    // A moving owner re-tests everything, itself never.
    guard->position = xz(0, 0.5f);
    EXPECT_EQ("-", pass());
    // The visitor at z = 1 hasn't moved, but it is now 8 away from the owner, beyond the range of
    // 5, so the owner's move alone brings the leave.
    guard->position = xz(0, 9);
    EXPECT_EQ("0 1 visitor 2", pass());
}

TEST_F(ListenerManagerTest, ListenersRunByOwnerNameThenOrderOfAddition) {
    addMonster("m", xz(1, 1));
    listeners().addListener("outro", new TypeFilter(types(0)), 1);
    listeners().addListener("intro", new TypeFilter(types(0)), 1);
    listeners().addListener("outro", new TypeFilter(types(0)), 1);
    listeners().addListener("intro", new TypeFilter(types(0)), 1);
    // intro sorts before outro although outro's listener was added first. Within an owner the
    // lower id runs first, which gives 2, 4, 1, 3.
    EXPECT_EQ("0 2 m 1, 0 4 m 1, 0 1 m 1, 0 3 m 1", pass());

    // Removing by owner leaves the other owner's listeners; new ids are never reused.
    listeners().removeAllListeners("outro");
    // An owner without listeners is accepted and changes nothing.
    listeners().removeAllListeners("nobody");
    // This view counts listeners, not owners: intro is the only owner left, with ids 2 and 4.
    EXPECT_EQ(2u, listeners().getListenersByOwner().size());
    EXPECT_EQ(2u, listeners().getListenersById().size());
    EXPECT_EQ(5, listeners().addListener("outro", new TypeFilter(types(0)), 1));
}

TEST_F(ListenerManagerTest, FlagsChooseWhatIsReported) {
    const eng::Handle<StandInMonster> m = addMonster("m", xz(20, 0));
    // Ids 1 to 5 get the flags 0, 1, 2, 3 and 5. Bit 1 asks for enters and bit 2 for leaves, so 2,
    // 4 and 5 report the enter, 3 and 4 report the leave, and 1 stays silent. The extra bit in 5
    // changes nothing here.
    for (uint8_t flags : {0, 1, 2, 3, 4 | 1}) listeners().addListener("intro", new InRangeFilter(types(0), 10, 360, false), flags);
    EXPECT_EQ("-", pass());
    m->position = xz(5, 0);
    EXPECT_EQ("0 2 m 1, 0 4 m 1, 0 5 m 1", pass());
    m->position = xz(15, 0);
    // Listener 3 reports a leave without having reported the enter, so who is inside is tracked
    // whatever the flags say.
    EXPECT_EQ("0 3 m 2, 0 4 m 2", pass());
}

TEST_F(ListenerManagerTest, AKilledCharacterIsTestedAgainWithoutMoving) {
    const eng::Handle<StandInCharacter> hero(new StandInCharacter("hero"));
    hero->position = xz(1, 1);
    scene->addCharacterNode(hero);
    listeners().addListener("intro", new InRangeFilter(types(SceneNode::TYPE_CHARACTER), 5, 360, false), 3);
    EXPECT_EQ("0 1 hero 1", pass());
    // Two passes without a change let the hero settle, so the leave below can't come from a recent
    // move.
    EXPECT_EQ("-", pass());
    EXPECT_EQ("-", pass());
    // The hero is still well within range 5; only its being alive has changed.
    hero->alive = false;
    EXPECT_EQ("0 1 hero 2", pass());
}

TEST_F(ListenerManagerTest, PropsAreMetThroughTheirKindList) {
    const eng::Handle<StandInProp> chest(new StandInProp("chest"));
    chest->position = xz(1, 0);
    scene->addPropNode(chest);
    listeners().addListener("intro", new InRangeFilter(types(SceneNode::TYPE_PROP), 5, 360, false), 3);
    EXPECT_EQ("0 1 chest 1", pass());
    // A prop node keeps the place it was made at.
    chest->position = xz(50, 0);
    const eng::Handle<StandInMonster> walker = addMonster("walker", xz(0, 0));
    listeners().addListener("walker", new InRangeFilter(types(SceneNode::TYPE_PROP), 5, 360, false), 3);
    // The walker at the origin meets the chest node at (1, 0), a distance of 1, although the chest
    // entity now stands at x = 50.
    EXPECT_EQ("0 2 chest 1", pass());
    walker->position = xz(0, 20);
    // The owner's move re-tests the chest, which stands still. Listener 1 is silent, because
    // neither its owner nor the chest node has moved.
    EXPECT_EQ("0 2 chest 2", pass());
}

TEST_F(ListenerManagerTest, LineOfSightIsRecheckedAtOnePassInFour) {
    // A wall across z = 5.
    makeScene(new ServerBIHTree(leveltest::floatBuffer({-5, -1, 5, 5, -1, 5, 5, 9, 5, -5, 9, 5}),
                                leveltest::shortBuffer({0, 1, 2, 0, 2, 3})));
    // The wall spans x from -5 to 5 and y from -1 to 9. Seen from intro at the origin, z = 4 lies
    // before it and z = 8 behind it; both are within range 10, so only the wall decides.
    const eng::Handle<StandInMonster> m = addMonster("m", xz(0, 4));
    listeners().addListener("intro", new InLosFilter(types(0), 10, false), 3);
    EXPECT_EQ("0 1 m 1", pass()); // counter 1, first evaluation sees it
    m->position = xz(0, 8);
    EXPECT_EQ("-", pass()); // counter 2: the verdict stands
    EXPECT_EQ("-", pass()); // counter 3
    EXPECT_EQ("0 1 m 2", pass()); // counter 0: rechecked
    m->position = xz(0, 30);
    // The monster has already left, so moving out of range has nothing more to report.
    EXPECT_EQ("-", pass());
}

// The pending set of a line-of-sight filter outlives passes: a node removed while it waits there
// must be forgotten at once, by every listener's filter, even one whose listener has not yet
// found its owner.
TEST_F(ListenerManagerTest, ARemovedNodeLeavesEveryPendingSet) {
    const eng::Handle<StandInMonster> m = addMonster("m", xz(0, 4));
    const eng::Handle<InLosFilter> shared(new InLosFilter(types(SceneNode::TYPE_MONSTER), 10, false));
    const int32_t first = listeners().addListener("intro", shared, 3);
    // Both listeners hold the same filter object and so share one pending set. No node is called
    // "later" yet, so this listener has no owner to test from.
    listeners().addListener("later", shared, 3);
    EXPECT_EQ("0 1 m 1", pass());
    m->position = xz(0, 5);
    EXPECT_EQ("-", pass());
    // Confirms that the moved monster really waits for a recheck; without it the removal below
    // would prove nothing.
    ASSERT_EQ(1u, shared->getPending().size());

    // Leaves only the listener without an owner to lead to the filter, so the removal of m has to
    // reach the pending set through it.
    listeners().removeListeners({first});
    scene->removeNode("m");
    EXPECT_TRUE(shared->getPending().empty());
    EXPECT_EQ("-", pass());

    // The owner appears; its listener runs through several rechecks with the shared filter.
    addMonster("later", xz(0, 1));
    // Five passes are more than one full round of the one-in-four recheck, so a node left in the
    // set would come up.
    for (int i = 0; i < 5; ++i) EXPECT_EQ("-", pass());
}

TEST_F(ListenerManagerTest, AFilterNoListenerUsesDropsItsPendingNodes) {
    const eng::Handle<StandInMonster> m = addMonster("m", xz(0, 4));
    const eng::Handle<InLosFilter> kept(new InLosFilter(types(0), 10, false));
    const int32_t id = listeners().addListener("intro", kept, 3);
    pass();
    m->position = xz(0, 5);
    pass();
    ASSERT_EQ(1u, kept->getPending().size());
    listeners().removeListeners({id});
    // The set is emptied by the removal itself, with no pass in between. The test's own handle
    // keeps the filter alive to be looked at.
    EXPECT_TRUE(kept->getPending().empty());
}

// A pass that fails part-way still takes the removed nodes out of the listeners it did not
// reach: those nodes are released with the pass.
TEST_F(ListenerManagerTest, AFailedPassLetsGoOfTheRemovedNodes) {
    addMonster("m", xz(1, 1));
    const int32_t watching = listeners().addListener("outro", new TypeFilter(types(0)), 3);
    EXPECT_EQ("0 1 m 1", pass());
    // This listener stays registered to the end of the test, so the reference holds across the
    // failing pass.
    const ListenerManagerListener& listener = *listeners().getListenersById().at(watching);
    EXPECT_EQ(1u, listener.getInside().size());

    // A polygon filter without its polygon fails as soon as it meets a living node.
    listeners().addListener("intro", new InPolygonFilter(nullptr, types(0)), 3);
    addMonster("bystander", xz(2, 2));
    scene->removeNode("m");
    // The failure stays inside the pass: the script receives no batch and nothing is thrown out to
    // the test.
    EXPECT_EQ("-", pass());
    EXPECT_TRUE(listener.getInside().empty());
}

TEST(BeingNode, MovesSettleThenStandStill) {
    const eng::Handle<StandInMonster> being(new StandInMonster("b"));
    being->position = xz(1, 2);
    being->height = 1.5f;
    MonsterNode node(nullptr, nullptr, being);
    // A new node starts out settling, so one update without a move is enough to bring it to STILL,
    // as the first row below shows.
    EXPECT_EQ(BeingNode::SETTLING, node.getMoveState());
    EXPECT_EQ(xz(1, 2), node.getPosition());
    EXPECT_EQ(1.5f, node.getHeight());
    int32_t type = 0;
    node.getType(type);
    EXPECT_EQ(SceneNode::TYPE_MONSTER, type);

    struct Step {
        glm::vec3 to;
        bool flying;
        int32_t moveState;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is one update and the state expected after it. A move gives MOVED, the next update
    // without one SETTLING, and the one after that STILL. The fifth row changes only the flying
    // flag and falls back to SETTLING. NaN never equals itself, so a NaN position counts as a move
    // even when it is repeated.
    const Step steps[] = {
        {xz(1, 2), false, BeingNode::STILL},    {xz(3, 2), false, BeingNode::MOVED},
        {xz(3, 2), false, BeingNode::SETTLING}, {xz(3, 2), false, BeingNode::STILL},
        {xz(3, 2), true, BeingNode::SETTLING},  {xz(3, 2), true, BeingNode::STILL},
        {glm::vec3(3, 1, 2), true, BeingNode::MOVED}, {glm::vec3(nan, 0, 0), true, BeingNode::MOVED},
        {glm::vec3(nan, 0, 0), true, BeingNode::MOVED},
    };
    int pass = 0;
    for (const Step& step : steps) {
        being->position = step.to;
        being->flying = step.flying;
        // The heading changes in every row, also in those that expect STILL, so turning alone
        // doesn't count as movement.
        being->orientation = 0.1f * ++pass;
        node.update(nullptr, 0.25f);
        EXPECT_EQ(step.moveState, node.getMoveState()) << "pass " << pass;
        EXPECT_FLOAT_EQ(0.1f * pass, node.getHeading());
    }
    // Each node update has updated the entity exactly once and passed the time step on.
    EXPECT_EQ(pass, being->updates);
    EXPECT_EQ(0.25f, being->lastDt);
}

TEST(BeingNode, AJumpIsAStepOfZeroLength) {
    const eng::Handle<StandInMonster> being(new StandInMonster("b"));
    being->position = xz(0, -1);
    MonsterNode node(nullptr, nullptr, being);
    const eng::Handle<LineSegment> line(new LineSegment(xz(-5, 0), xz(5, 0)));
    being->jumpTo(xz(0, 1));
    node.update(nullptr, 0.25f);
    EXPECT_EQ(BeingNode::MOVED, node.getMoveState());
    // Both ends of the step are the landing point, so nothing lies between them to cross, even
    // though the jump led from z = -1 over the line to z = 1.
    EXPECT_EQ(xz(0, 1), node.getPreviousPosition());
    EXPECT_EQ(xz(0, 1), node.getCurrentPosition());
    EXPECT_FALSE(node.crossedLine(line));
    // The next ordinary step starts where the jump ended.
    being->position = xz(0, -1);
    node.update(nullptr, 0.25f);
    // The jump counted for one update only; this step runs from z = 1 back to z = -1 and crosses.
    EXPECT_EQ(xz(0, 1), node.getPreviousPosition());
    EXPECT_TRUE(node.crossedLine(line));
}

TEST(CharacterNode, TheLatestTrailIsTestedOnceThenTheStep) {
    const eng::Handle<StandInCharacter> hero(new StandInCharacter("hero"));
    hero->position = xz(0, -2);
    CharacterNode node(nullptr, nullptr, hero);
    const eng::Handle<LineSegment> line(new LineSegment(xz(-5, 0), xz(5, 0)));
    // Leaves the node with a step that goes nowhere, so a crossing found below can come only from
    // the trail.
    node.update(nullptr, 0.25f);
    // A trail that dips across the line and back; the straight step does not cross.
    hero->setTrail({xz(0, -2), xz(1, 1), xz(2, -1), xz(0, -2)});
    // Asking uses the trail up. The first call finds the leg from (0, -2) to (1, 1) across z = 0;
    // the second, with the same line, has only the motionless step left to test.
    EXPECT_TRUE(node.crossedLine(line));
    EXPECT_FALSE(node.crossedLine(line));
    hero->setTrail({xz(0, -3), xz(1, -3), xz(2, -3)});
    EXPECT_FALSE(node.crossedLine(line));

    EXPECT_TRUE(node.isAlive());
    hero->alive = false;
    // No update runs in between, so the node asks the entity itself and keeps no copy of the
    // state.
    EXPECT_FALSE(node.isAlive());
    EXPECT_EQ(hero.get(), node.getEntity().get());
    int32_t type = 0;
    node.getType(type);
    EXPECT_EQ(SceneNode::TYPE_CHARACTER, type);
}

} // namespace
