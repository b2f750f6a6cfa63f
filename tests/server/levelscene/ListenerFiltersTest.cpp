// Listener filters: which kinds their type codes admit, range and cone, line of sight with its
// throttle, polygons and line crossings.
#include "levelscene/ListenerFilters.h"

#include "StandInEntities.h"

#include "levelscene/EntityNodes.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ServerBIHTree.h"
#include "lua/LuaAdapter.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"

#include "GroundPoints.h"
#include "MeshFixtures.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Node>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::StandInCharacter;
using leveltest::StandInMonster;
using leveltest::StandInProp;

namespace {

// Headings in this test are radians while bearings and cone angles are given in degrees, so this
// constant converts between them and also writes the turned-owner headings.
const float PI = 3.14159265f;

// A point at `distance` along the bearing `degrees` from the origin (0 along +z, 90 along +x).
glm::vec3 bearing(float degrees, float distance) {
    // Sine goes to x and cosine to z because bearing 0 lies along +z: bearing(44, 5) is about
    // (3.47, 0, 3.60), and a negative bearing mirrors only x.
    const float radians = degrees * PI / 180.0f;
    return xz(std::sin(radians) * distance, std::cos(radians) * distance);
}

// Code 0 or -1 admits all four kinds, 1 admits characters and monsters, and 2, 3, 4 and 6 admit
// one kind apiece. A list admits the union of its codes, so {5, 6, 2} lets through characters and
// props although 5 alone admits none of the kinds checked. An empty list admits nothing.
TEST(ListenerFilter, TypeCodesAdmitKinds) {
    struct Case {
        std::vector<int32_t> types;
        bool character, monster, sceneObject, prop;
    };
    const Case cases[] = {
        {{-1}, true, true, true, true},       {{0}, true, true, true, true},     {{1}, true, true, false, false},
        {{2}, true, false, false, false},     {{3}, false, true, false, false},  {{4}, false, false, true, false},
        {{6}, false, false, false, true},     {{5}, false, false, false, false}, {{7, 99}, false, false, false, false},
        {{}, false, false, false, false},     {{5, 6, 2}, true, false, false, true},
    };
    for (const Case& c : cases) {
        const eng::Handle<TypeFilter> filter(new TypeFilter(c.types));
        // The same expectations run for every row, so a failure needs the code list to tell which
        // row it came from.
        SCOPED_TRACE(::testing::PrintToString(c.types));
        EXPECT_EQ(c.character, filter->matchesKind(Scene::KIND_CHARACTER));
        EXPECT_EQ(c.monster, filter->matchesKind(Scene::KIND_MONSTER));
        EXPECT_EQ(c.sceneObject, filter->matchesKind(Scene::KIND_SCENE_OBJECT));
        EXPECT_EQ(c.prop, filter->matchesKind(Scene::KIND_PROP));
        // Even the codes that admit everything must refuse the "none" kind.
        EXPECT_FALSE(filter->matchesKind(Scene::KIND_NONE));
    }
}

// An owner at the origin facing +z (or `heading`), and one target being of size `size` that may
// be dead or flying. Nodes see through an empty level unless a wall is set.
class FilterTest : public ::testing::Test {
protected:
    // The body runs before any member is released, so the queue is shut down while the scene and
    // clock handles are still held.
    ~FilterTest() override { queue->destroy(); }

    // The node is bound to the scene the fixture holds at the moment of the call. A test that
    // replaces the scene has to make its nodes again.
    eng::Handle<MonsterNode> makeNode(const eng::Handle<StandInMonster>& monster) {
        return new MonsterNode(scene.get(), nullptr, monster);
    }

    // Places the being and brings its node up to date.
    void place(const eng::Handle<StandInMonster>& being, const eng::Handle<MonsterNode>& node, const glm::vec3& at,
               float heading = 0.0f) {
        // The being is written first because the update brings the node into line with it.
        // Successive calls also give a node its steps, which the line-crossing test relies on.
        being->position = at;
        being->orientation = heading;
        node->update(nullptr, 0.25f);
    }

    // Members are initialised in declaration order, and each one here uses earlier ones: the queue
    // needs the clock, the scene needs the instance and the queue, and the nodes need the scene
    // and their beings. Keep that order when adding fields.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(5))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    // The level tree is built from a node without children, so no triangle can block a line of
    // sight.
    eng::Handle<Scene> scene{
        new Scene(instance, queue, nullptr, "lvl", buildLevelCollisionTree(new eng::Node()), Scene::NodeMap())};
    eng::Handle<StandInMonster> ownerBeing{new StandInMonster("owner")};
    eng::Handle<MonsterNode> owner{makeNode(ownerBeing)};
    eng::Handle<StandInMonster> targetBeing{new StandInMonster("target")};
    eng::Handle<MonsterNode> target{makeNode(targetBeing)};
};

TEST_F(FilterTest, RangeConeSizeAndTypes) {
    // Parentheses matter: this is one element with value 0, the code that admits every kind,
    // whereas braces would give the two codes 1 and 0.
    const std::vector<int32_t> any(1, 0);
    struct Case {
        const char* name;
        // A factory instead of a filter, so that each case gets a fresh one when the loop reaches
        // it. The lambda returns a raw pointer, which the loop puts into a handle at once.
        std::function<ListenerFilter*()> filter;
        glm::vec3 at;
        float ownerHeading;
        float targetSize;
        bool passes;
    };
    // The point (6, 8) has squared distance 36 + 64 = 100, equal to 10 squared, so a strict
    // comparison refuses it. Angle 90 means 45 degrees to either side, hence the pairs at 44 and
    // 46. With the owner turned by PI / 2, bearing 100 is only 10 degrees off. Heading 2 * PI +
    // 0.1 is about 5.7 degrees past a full turn, so bearing -30 is about 35.7 degrees off and
    // passes once the turn is taken out.
    const Case cases[] = {
        {"inside the range", [&] { return new InRangeFilter(any, 10, 360, false); }, xz(0, 9.99f), 0, 0, true},
        {"range is strict", [&] { return new InRangeFilter(any, 10, 360, false); }, xz(6, 8), 0, 0, false},
        {"range 0 admits nothing", [&] { return new InRangeFilter(any, 0, 360, false); }, xz(0, 0), 0, 0, false},
        {"height ignored", [&] { return new InRangeFilter(any, 1, 360, false); }, glm::vec3(0, 500, 0), 0, 0, true},
        {"angle 360: no cone", [&] { return new InRangeFilter(any, 10, 360, false); }, bearing(180, 5), 0, 0, true},
        {"angle 0: nothing passes", [&] { return new InRangeFilter(any, 10, 0, false); }, bearing(0, 5), 0, 0, false},
        {"angle 90, 44 degrees right", [&] { return new InRangeFilter(any, 10, 90, false); }, bearing(44, 5), 0, 0,
         true},
        {"angle 90, 44 degrees left", [&] { return new InRangeFilter(any, 10, 90, false); }, bearing(-44, 5), 0, 0,
         true},
        {"angle 90, 46 degrees right", [&] { return new InRangeFilter(any, 10, 90, false); }, bearing(46, 5), 0, 0,
         false},
        {"angle 90 around a turned owner", [&] { return new InRangeFilter(any, 10, 90, false); }, bearing(100, 5),
         PI / 2, 0, true},
        {"angle 90 across a full turn", [&] { return new InRangeFilter(any, 10, 90, false); }, bearing(-30, 5),
         2 * PI + 0.1f, 0, true},
        {"angle -90: every bearing", [&] { return new InRangeFilter(any, 10, -90, false); }, bearing(180, 5), 0, 0,
         true},
        {"a node on the owner takes its heading", [&] { return new InRangeFilter(any, 10, 10, false); }, xz(0, 0),
         7.0f, 0, true},
        {"line of sight within the range", [&] { return new InLosFilter(any, 10, true); }, xz(0, 9.9f), 0, 0, true},
        {"line of sight beyond the range", [&] { return new InLosFilter(any, 10, true); }, xz(0, 10.04f), 0, 0, false},
        {"a size-1 target at 10.04 passes range 10", [&] { return new InLosFilter(any, 10, true); }, xz(0, 10.04f),
         0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owner heading and target size are set again for every case, because both beings are
        // shared and would otherwise carry over the values of the case before.
        place(ownerBeing, owner, xz(0, 0), c.ownerHeading);
        place(targetBeing, target, c.at);
        targetBeing->size = c.targetSize;
        const eng::Handle<ListenerFilter> filter(c.filter());
        // The third argument is the earlier verdict on this node and the fourth marks it as new.
        // Being new makes the line-of-sight filters test it at once instead of waiting for their
        // turn.
        EXPECT_EQ(c.passes, filter->accepts(*owner, *target, false, true));
    }
    // A filter that only lists script types lets no kind through at all: the listener never
    // asks it about a node.
    EXPECT_FALSE(eng::Handle<TypeFilter>(new InRangeFilter(std::vector<int32_t>(1, 5), 10, 360, false))
                     ->matchesKind(Scene::KIND_MONSTER));
}

TEST_F(FilterTest, HalfAnglesComeIntoOneTurn) {
    const std::vector<int32_t> any(1, 0);
    EXPECT_FALSE(InRangeFilter(any, 1, 360, false).hasCone());
    EXPECT_TRUE(InRangeFilter(any, 1, 359.9f, false).hasCone());
    EXPECT_NEAR(PI / 4, InRangeFilter(any, 1, 90, false).getHalfAngle(), 1e-6f);
    // Half of -90 is -45 degrees, which comes into one turn as 315 degrees, or 7 * PI / 4. No
    // bearing is more than 180 degrees off, so such a cone admits every direction.
    EXPECT_NEAR(7 * PI / 4, InRangeFilter(any, 1, -90, false).getHalfAngle(), 1e-5f);
    EXPECT_EQ(0.0f, InRangeFilter(any, 1, 0, false).getHalfAngle());
    // Angles far out end as well.
    const float far = InRangeFilter(any, 1, -1e30f, false).getHalfAngle();
    // Floats near 1e30 lie much further apart than one turn, so adding turns one at a time would
    // never change the value. The upper bound is inclusive because rounding may land on the full
    // turn itself.
    EXPECT_TRUE(far >= 0.0f && far <= 6.2831855f) << far;
    EXPECT_EQ(100.0f, InRangeFilter(any, 10, 90, false).getRangeSquared());
}

TEST_F(FilterTest, DeadAndFlyingNodes) {
    const std::vector<int32_t> any(1, 0);
    place(targetBeing, target, xz(0, 1));
    targetBeing->flying = true;
    EXPECT_TRUE(InRangeFilter(any, 10, 360, false).accepts(*owner, *target, false, true));
    // The last constructor argument shuts out flying beings; the same target passes the line above
    // without it.
    EXPECT_FALSE(InRangeFilter(any, 10, 360, true).accepts(*owner, *target, false, true));

    // Only a character node can be dead.
    const eng::Handle<StandInCharacter> character(new StandInCharacter("hero"));
    const eng::Handle<CharacterNode> node(new CharacterNode(scene.get(), nullptr, character));
    character->position = xz(0, 1);
    // The polygon filter goes by the last known position, so both positions are set to put the
    // character within reach of all three filters.
    character->lastKnownPosition = xz(0, 1);
    node->update(nullptr, 0.25f);
    const eng::Handle<Polygon> square(new Polygon({xz(-2, -2), xz(2, -2), xz(2, 2), xz(-2, 2)}));
    InRangeFilter range(any, 10, 360, false);
    InLosFilter los(any, 10, true);
    InPolygonFilter polygon(square, any);
    EXPECT_TRUE(range.accepts(*owner, *node, false, true));
    EXPECT_TRUE(los.accepts(*owner, *node, false, true));
    EXPECT_TRUE(polygon.accepts(*owner, *node, false, true));
    character->alive = false;
    // The earlier verdict is passed as true here, so death has to override it. The node is not
    // updated after the being dies, so the filters must notice without that.
    EXPECT_FALSE(range.accepts(*owner, *node, true, true));
    EXPECT_FALSE(los.accepts(*owner, *node, true, true));
    EXPECT_FALSE(polygon.accepts(*owner, *node, true, true));
}

TEST_F(FilterTest, PolygonsTestTheLastKnownPosition) {
    const std::vector<int32_t> characters(1, SceneNode::TYPE_CHARACTER);
    const eng::Handle<StandInCharacter> character(new StandInCharacter("hero"));
    const eng::Handle<CharacterNode> node(new CharacterNode(scene.get(), nullptr, character));
    InPolygonFilter filter(new Polygon({xz(0, 0), xz(4, 0), xz(4, 4), xz(0, 4)}), characters);
    // The two positions disagree on purpose, first with only the last known one inside the square
    // and then with only the current one inside, so a filter reading the wrong one fails both
    // checks.
    character->position = xz(10, 10);
    character->lastKnownPosition = xz(2, 2);
    EXPECT_TRUE(filter.accepts(*owner, *node, false, false));
    character->position = xz(2, 2);
    character->lastKnownPosition = xz(-1, 2);
    EXPECT_FALSE(filter.accepts(*owner, *node, false, false));

    EXPECT_THROW(InPolygonFilter(nullptr, characters).accepts(*owner, *node, false, false), eng::NullHandleException);
}

TEST_F(FilterTest, LineOfSightIsBlockedByTheLevel) {
    // A wall across the line between the owner and the target.
    const eng::Handle<ServerBIHTree> wall(new ServerBIHTree(
        leveltest::floatBuffer({-5, -1, 5, 5, -1, 5, 5, 9, 5, -5, 9, 5}), leveltest::shortBuffer({0, 1, 2, 0, 2, 3})));
    // The old nodes still point at the scene with the empty level, so owner and target are made
    // anew after the swap.
    scene = new Scene(instance, queue, nullptr, "lvl", wall, Scene::NodeMap());
    owner = makeNode(ownerBeing);
    target = makeNode(targetBeing);
    place(targetBeing, target, xz(0, 8));
    InLosFilter filter(std::vector<int32_t>(1, 0), 10, true);
    // At distance 8 the target is within range 10, so only the wall at z = 5 can cause the
    // refusal. The filter tests on every tick, so the earlier verdict of true does not help.
    EXPECT_FALSE(filter.accepts(*owner, *target, true, true));
    place(targetBeing, target, xz(0, 4));
    EXPECT_TRUE(filter.accepts(*owner, *target, false, true));
    // A node without a scene sees nothing and cannot be seen.
    EXPECT_FALSE(MonsterNode(nullptr, nullptr, targetBeing).canSee(owner.get()));
    EXPECT_FALSE(target->canSee(nullptr));
}

TEST_F(FilterTest, LineOfSightIsThrottledToOnePassInFour) {
    const eng::Handle<ServerBIHTree> wall(new ServerBIHTree(
        leveltest::floatBuffer({-5, -1, 5, 5, -1, 5, 5, 9, 5, -5, 9, 5}), leveltest::shortBuffer({0, 1, 2, 0, 2, 3})));
    scene = new Scene(instance, queue, nullptr, "lvl", wall, Scene::NodeMap());
    owner = makeNode(ownerBeing);
    target = makeNode(targetBeing);
    // The last argument false turns the throttle on: of four calls to advanceThrottle, the fourth
    // returns true and lets known nodes be tested again.
    InLosFilter filter(std::vector<int32_t>(1, 0), 10, false);

    // A new node is seen (or not) at once, whatever the counter.
    place(targetBeing, target, xz(0, 4));
    EXPECT_FALSE(filter.advanceThrottle());
    EXPECT_TRUE(filter.accepts(*owner, *target, false, true));
    EXPECT_TRUE(filter.getPending().empty());

    // Behind the wall, its earlier verdict stands until the counter comes back to 0.
    place(targetBeing, target, xz(0, 8));
    // The wall now hides the target, but this pass is not due, so the filter returns the verdict
    // passed in and notes the node as pending.
    EXPECT_TRUE(filter.accepts(*owner, *target, true, false));
    EXPECT_EQ(1u, filter.getPending().count(target.get()));
    EXPECT_FALSE(filter.advanceThrottle());
    EXPECT_TRUE(filter.accepts(*owner, *target, true, false));
    EXPECT_FALSE(filter.advanceThrottle());
    EXPECT_TRUE(filter.accepts(*owner, *target, true, false));
    EXPECT_TRUE(filter.advanceThrottle());
    // Taking the pending set also empties it, so the caller gets the nodes whose verdict is
    // overdue and the next round starts with none.
    const InLosFilter::NodeSet pending = filter.takePending();
    EXPECT_EQ(1u, pending.count(target.get()));
    EXPECT_TRUE(filter.getPending().empty());
    EXPECT_FALSE(filter.accepts(*owner, *target, true, false));
    EXPECT_TRUE(filter.getPending().empty());

    // Leaving the range leaves at once and forgets the pending node.
    EXPECT_FALSE(filter.advanceThrottle());
    place(targetBeing, target, xz(0, 4));
    // The target is in plain view again, yet the earlier verdict of false stands: the throttle
    // delays gaining sight as well as losing it.
    EXPECT_FALSE(filter.accepts(*owner, *target, false, false));
    EXPECT_EQ(1u, filter.getPending().size());
    place(targetBeing, target, xz(0, 20));
    // Range is not throttled. Distance 20 is beyond 10, so the refusal is immediate and the node
    // has nothing left to wait for.
    EXPECT_FALSE(filter.accepts(*owner, *target, false, false));
    EXPECT_TRUE(filter.getPending().empty());

    // Every tick: no counter, no pending node.
    InLosFilter everyTick(std::vector<int32_t>(1, 0), 10, true);
    // Five passes are more than one round of four, so a running counter would have returned true
    // once.
    for (int pass = 0; pass < 5; ++pass) EXPECT_FALSE(everyTick.advanceThrottle());
    EXPECT_EQ(0, everyTick.getThrottleCounter());
}

TEST_F(FilterTest, CrossingEntersThenLeaves) {
    const std::vector<int32_t> beings(1, SceneNode::TYPE_BEING);
    CrossedLineFilter filter(new LineSegment(xz(-5, 2), xz(5, 2)), beings);
    place(targetBeing, target, xz(0, 1));
    EXPECT_FALSE(filter.accepts(*owner, *target, false, true));
    place(targetBeing, target, xz(0, 3));
    // The step from z = 1 to z = 3 crosses the segment at z = 2. The next step, from 3 to 4, does
    // not, so the verdict falls back even though the earlier one was true.
    EXPECT_TRUE(filter.accepts(*owner, *target, false, false));
    place(targetBeing, target, xz(0, 4));
    EXPECT_FALSE(filter.accepts(*owner, *target, true, false));
    // Dead beings cross too.
    targetBeing->alive = false;
    place(targetBeing, target, xz(0, 0));
    // This step runs from z = 4 back to 0, so crossing counts in either direction.
    EXPECT_TRUE(filter.accepts(*owner, *target, false, false));

    // Props never step.
    const eng::Handle<StandInProp> prop(new StandInProp("chest"));
    PropNode propNode(scene.get(), nullptr, prop);
    EXPECT_FALSE(filter.accepts(*owner, propNode, false, true));
    // A valid line merely refuses this prop, but a null line has to throw even for a node that
    // could never cross.
    EXPECT_THROW(CrossedLineFilter(nullptr, beings).accepts(*owner, propNode, false, true), eng::NullHandleException);
}

// Scripts hold filters as opaque values of their own classes and cannot make them.
TEST(ListenerFilter, ScriptsSeeOpaqueValues) {
    lua_State* L = newSandboxedLuaState();
    LuaState state(L);
    registerAll(state);
    // The handle is typed as the base class, yet the script must see the object's own class,
    // InLosFilter, as the result string checks.
    pushLuaObject(L, eng::Handle<ListenerFilter>(new InLosFilter(std::vector<int32_t>(1, 0), 5, false)));
    lua_setglobal(L, "filter");
    // Each constructor runs under pcall, so a refusal becomes text instead of ending the chunk,
    // and an unexpected error message lands in the result unchanged. The final match keeps only
    // the leading letters of the filter's printed form, dropping whatever follows the class name.
    const char* chunk = R"(
        local names = {}
        for _, name in ipairs({"ListenerFilter", "TypeFilter", "CrossedLineFilter", "InLosFilter",
                               "InPolygonFilter", "InRangeFilter"}) do
            local made, failure = pcall(_G[name])
            names[#names + 1] = name .. (made and " made" or (failure:find("cannot be constructed") and " refused" or failure))
        end
        result = table.concat(names, ", ") .. "; " .. tostring(filter):match("^%a+")
    )";
    // On failure the error message is on top of the stack, which is where the streamed text reads
    // it.
    ASSERT_EQ(0, luaL_dostring(L, chunk)) << lua_tostring(L, -1);
    lua_getglobal(L, "result");
    EXPECT_EQ("ListenerFilter refused, TypeFilter refused, CrossedLineFilter refused, InLosFilter refused, "
              "InPolygonFilter refused, InRangeFilter refused; InLosFilter",
              std::string(lua_tostring(L, -1)));
    // The state is closed only after the comparison, because the string from lua_tostring belongs
    // to it.
    lua_close(L);
}

} // namespace
