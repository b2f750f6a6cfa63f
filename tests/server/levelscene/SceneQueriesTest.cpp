// The scene's spatial queries, its listener operations and filter factories, and the Lua class
// "Scene" through which level scripts reach them. Stand-in beings and props stand still where the
// test puts them; walls are collision trees made in code.
#include "levelscene/Scene.h"

#include "StandInEntities.h"

#include "level/EntityTraits.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/ListenerManager.h"
#include "levelscene/Munge.h"
#include "levelscene/ScriptNode.h"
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

#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::StandInCharacter;
using leveltest::StandInMonster;
using leveltest::StandInProp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {


// A monster that differs from StandInMonster only in refusing to be targeted. The area query and
// nearbyMonsters leave it out, while the polygon query still takes it, so tests place it well
// inside a range to tell the two behaviours apart.
class HiddenMonster : public StandInMonster {
public:
    explicit HiddenMonster(const std::string& id) : StandInMonster(id) {}
    bool isTargetable() const override { return false; }
};

// The stand-ins as scripts see them: entities with their ids.
class StandInMonsterTraits : public EntityTraits {
public:
    typedef StandInMonster Class;
    const char* className() const override { return "StandInMonster"; }
};
class HiddenMonsterTraits : public EntityTraits {
public:
    typedef HiddenMonster Class;
    const char* className() const override { return "HiddenMonster"; }
};
class StandInCharacterTraits : public EntityTraits {
public:
    typedef StandInCharacter Class;
    const char* className() const override { return "StandInCharacter"; }
};
class StandInPropTraits : public EntityTraits {
public:
    typedef StandInProp Class;
    const char* className() const override { return "StandInProp"; }
};
// These live at namespace scope, so they are constructed before any fixture constructor runs and
// calls registerAll.
LuaAdapter<StandInMonsterTraits> standInMonsterAdapter;
LuaAdapter<HiddenMonsterTraits> hiddenMonsterAdapter;
LuaAdapter<StandInCharacterTraits> standInCharacterAdapter;
LuaAdapter<StandInPropTraits> standInPropAdapter;

// A wall of one triangle across z = 5, from x -5 to 5 and y -1 to 9.
eng::Handle<ServerBIHTree> wallTriangle() {
    // Nine floats make three corners and the indices join them once. The wall narrows upward: at
    // height y it reaches 5 * (9 - y) / 10 to each side, which is 4.5 at y = 0 and nothing at y =
    // 9. Tests that look past it depend on these numbers.
    return new ServerBIHTree(leveltest::floatBuffer({-5, -1, 5, 5, -1, 5, 0, 9, 5}), leveltest::shortBuffer({0, 1, 2}));
}

// Keeps the order of the query's answer, so a comparison with a list checks the sorting as well as
// the membership.
std::vector<std::string> ids(const std::vector<eng::Handle<Entity> >& entities) {
    std::vector<std::string> out;
    for (const eng::Handle<Entity>& entity : entities) out.push_back(entity->getId());
    return out;
}

// A scene with the script node "intro", over an empty level or a given level tree, and a Lua state
// in which scripts see the scene as "scene" and positions as plain tables.
class SceneQueriesTest : public ::testing::Test {
protected:
    // L is declared before state, so the raw Lua state exists when state wraps it. The queue and
    // the instance have their initializers in the class and are ready before the body calls
    // makeScene.
    SceneQueriesTest() : L(newSandboxedLuaState()), state(L) {
        registerAll(state);
        // An EXPECT rather than an ASSERT, because GoogleTest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_EQ(0, luaL_dostring(L, "function Vector(x, y, z) return {x = x, y = y, z = z} end"));
        // A bare node has no geometry, so nothing blocks sight unless a test calls makeScene again
        // with a wall.
        makeScene(buildLevelCollisionTree(new eng::Node()));
    }

    // Lua is closed first, while the fixture's handles still hold the scene and the queue that the
    // Lua globals lead to.
    ~SceneQueriesTest() override {
        lua_close(L);
        queue->destroy();
        scene->shutdown();
    }

    // May be called again in the middle of a test. The new scene starts without the entities added
    // earlier, so ids such as "source" can be used afresh, and the Lua global "scene" is pointed
    // at the new one. Queue, instance and Lua state are carried over.
    void makeScene(const eng::Handle<ServerBIHTree>& tree) {
        if (scene) scene->shutdown();
        Scene::NodeMap nodes;
        // A node that is no being and no prop, so listeners have something other than an entity to
        // attach to.
        nodes["intro"] = new ScriptNode("intro", nullptr);
        scene = new Scene(instance, queue, L, "lvl", tree, nodes);
        pushLuaObject(L, scene);
        lua_setglobal(L, "scene");
    }

    // Position and size are set before the node is added, so the scene finds the final values
    // whenever it reads them. The id also becomes a Lua global, so it must be a valid Lua name if
    // a chunk is to use it, and adding an id twice redirects the global to the newer monster.
    template <class T = StandInMonster>
    eng::Handle<T> addMonster(const std::string& id, const glm::vec3& at, float size = 0.0f) {
        const eng::Handle<T> monster(new T(id));
        monster->position = at;
        monster->size = size;
        scene->addMonsterNode(monster);
        setGlobal(id, monster.get());
        return monster;
    }

    eng::Handle<StandInCharacter> addCharacter(const std::string& id, const glm::vec3& at) {
        const eng::Handle<StandInCharacter> character(new StandInCharacter(id));
        character->position = at;
        // The polygon query goes by this position and not by the current one. Both start equal
        // here; a test that needs them apart changes one afterwards.
        character->lastKnownPosition = at;
        scene->addCharacterNode(character);
        setGlobal(id, character.get());
        return character;
    }

    eng::Handle<StandInProp> addProp(const std::string& id, const glm::vec3& at) {
        const eng::Handle<StandInProp> prop(new StandInProp(id));
        prop->position = at;
        scene->addPropNode(prop);
        setGlobal(id, prop.get());
        return prop;
    }

    template <class C>
    void setGlobal(const std::string& name, C* object) {
        pushLuaObject(L, object);
        lua_setglobal(L, name.c_str());
    }

    // Runs the chunk and answers its global "result" as text, or the error.
    std::string run(const char* chunk) {
        // A failed chunk leaves its message on top of the stack. The text is copied before the
        // pop, since Lua may collect the string once it is off the stack.
        if (luaL_dostring(L, chunk) != 0) {
            const std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        // The global outlives the chunk, so a chunk that forgets to set "result" would answer with
        // the value of an earlier run in the same test.
        lua_getglobal(L, "result");
        // lua_tostring converts numbers but gives null for nil, booleans and tables. Chunks
        // therefore pass booleans through tostring, or they would read as "(nil)".
        const char* text = lua_tostring(L, -1);
        const std::string result = text ? text : "(nil)";
        lua_pop(L, 1);
        return result;
    }

    lua_State* L;
    LuaState state;
    // Declared ahead of the queue, whose initializer takes it. Members are initialized in the
    // order of declaration, so swapping the two would hand the queue an unset clock.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(5))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<Scene> scene;
};

// Bit 1 stands for type 2, bit 2 for type 3, bit 4 for type 4 and bit 8 for type 6, so the type is
// not simply the bit's position.
TEST(SceneTypes, TypeListsFollowTheMaskBitsInKindOrder) {
    EXPECT_THAT(Scene::entityTypesFromMask(0), ElementsAre());
    EXPECT_THAT(Scene::entityTypesFromMask(1), ElementsAre(2));
    // 10 is 8 + 2, which gives types 6 and 3, listed in ascending order.
    EXPECT_THAT(Scene::entityTypesFromMask(10), ElementsAre(3, 6));
    EXPECT_THAT(Scene::entityTypesFromMask(15), ElementsAre(2, 3, 4, 6));
    // -1 has all bits set, yet the list is the same as for 15: bits above the lowest four are
    // ignored.
    EXPECT_THAT(Scene::entityTypesFromMask(-1), ElementsAre(2, 3, 4, 6));
}

TEST_F(SceneQueriesTest, AreaQueryOverRangeAndCone) {
    // Seen from the origin facing +z: bearings 0 (ahead, far), 30 degrees (slanted), 90 (right) and
    // 180 (behind); one monster on the point itself, one out of reach.
    const eng::Handle<StandInMonster> source = addMonster("source", xz(0, 2));
    addMonster("onPoint", xz(0, 0));
    addMonster("slanted", xz(2, 3.4641016f));
    addMonster("ahead", xz(0, 5));
    addMonster("right", xz(6, 0));
    addMonster("behind", xz(0, -7));
    addMonster("left", xz(-6.5f, 0));
    // At a bearing of 350 degrees.
    addMonster("leftAhead", xz(-1.3891854f, 7.8784620f));
    // 10.04 away, but its size of 1 widens the range: 10.04^2 < 1 + 10^2.
    addMonster("far", xz(0, 10.04f), 1.0f);
    // Its size is not enough: 10.5^2 = 110.25 stays above 0.4^2 + 10^2 = 100.16.
    addMonster("outOfReach", xz(0, 10.5f), 0.4f);
    // Only 1 away and dead ahead, so nothing but its being untargetable keeps it out of the
    // results.
    addMonster<HiddenMonster>("hidden", xz(0, 1));
    addProp("coin", xz(0, 1.5f));

    struct Case {
        // The angle is the whole cone in degrees, half of it to each side of the facing, while the
        // facing is in radians.
        int angle;
        float facing;
        std::vector<std::string> expected;
    };
    // Nearest first and not in the order of adding: "left" at 6.5 comes before "behind" at 7
    // although it was added later. The source itself, 2 away, is missing from its own results.
    const std::vector<std::string> all = {"onPoint", "slanted", "ahead", "right", "left", "behind", "leftAhead", "far"};
    // With 90 degrees each side gets 45, so "slanted" at 30 passes, and "leftAhead" at 350 passes
    // too because it is 10 degrees off across the zero bearing. "onPoint" belongs to each case,
    // whichever way the cone faces.
    const Case cases[] = {
        {90, 0.0f, {"onPoint", "slanted", "ahead", "leftAhead", "far"}},
        {360, 0.0f, all},
        {400, 0.0f, all},
        // Half of 0 degrees: exactly on the facing.
        {0, 0.0f, {"onPoint", "ahead", "far"}},
        // Half of -90 degrees comes to 315 degrees: every bearing passes.
        {-90, 0.0f, all},
        // Facing +x with a 90-degree cone; facings outside one turn are brought into it first.
        {90, 1.5707964f, {"onPoint", "right"}},
        {90, 6.2831855f + 1.5707964f, {"onPoint", "right"}},
        {90, -1.5707964f, {"onPoint", "left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees facing " << c.facing);
        // A maximum of -1 sets no limit, and the final false leaves out the line-of-sight check.
        EXPECT_EQ(c.expected, ids(scene->beingsInArea(Scene::KIND_MONSTER, source, xz(0, 0), 10.0f, c.facing,
                                                      c.angle, -1, false)));
    }

    // Only the kinds of the mask; the ground distance ignores height.
    EXPECT_THAT(ids(scene->beingsInArea(Scene::KIND_PROP, source, glm::vec3(0, 50, 0), 2.0f, 0, 360, -1, false)),
                ElementsAre("coin"));
    EXPECT_THAT(ids(scene->beingsInArea(Scene::KIND_MONSTER | Scene::KIND_PROP, source, xz(0, 0), 2.0f, 0, 360,
                                        -1, false)),
                ElementsAre("onPoint", "coin"));
    EXPECT_TRUE(scene->beingsInArea(0, source, xz(0, 0), 100.0f, 0, 360, -1, false).empty());
    EXPECT_THROW(scene->beingsInArea(Scene::KIND_MONSTER, nullptr, xz(0, 0), 1.0f, 0, 360, -1, false),
                 eng::NullHandleException);
    // Nothing to examine: the missing source is never needed.
    EXPECT_TRUE(scene->beingsInArea(Scene::KIND_CHARACTER, nullptr, xz(0, 0), 1.0f, 0, 360, -1, false).empty());
}

// The three monsters are 6, 10 and about 10.8 from the query point, all within the range of 12.
// Sight is weighed before the count is cut: with a maximum of one, the walled-off monster gives
// way to the next visible one instead of using up the only place.
TEST_F(SceneQueriesTest, MaxCountOneGivesTheNearestVisibleBeing) {
    makeScene(wallTriangle());
    const eng::Handle<StandInMonster> source = addMonster("source", xz(0, -3));
    // Behind the wall, and nearer than the one beside it.
    addMonster("walledOff", xz(0, 6));
    // From the source at z -3 the line crosses z = 5 at x = 8 * 8 / 9, about 7.1, beyond the
    // wall's widest half of 5.
    addMonster("inSight", xz(8, 6));
    addMonster("farInSight", xz(-9, 6));

    const auto query = [&](int maxCount, bool lineOfSight) {
        return ids(scene->beingsInArea(Scene::KIND_MONSTER, source, xz(0, 0), 12.0f, 0, 360, maxCount, lineOfSight));
    };
    EXPECT_THAT(query(1, true), ElementsAre("inSight"));
    EXPECT_THAT(query(1, false), ElementsAre("walledOff"));
    EXPECT_THAT(query(2, true), ElementsAre("inSight", "farInSight"));
    EXPECT_THAT(query(-1, true), ElementsAre("inSight", "farInSight"));
    // 0 means no limit, just as -1 does; it does not ask for an empty answer.
    EXPECT_THAT(query(0, false), ElementsAre("walledOff", "inSight", "farInSight"));
}

// The numbers after the point are the length, the facing in radians, the width at the start and
// the width at the end. With length 5 and widths 2 and 4, the half-width at distance z is 1 + z /
// 5, so at z 4.5 it is 1.9 and lets 1.8 through, while at z 0.5 it is 1.1 and shuts out "beside"
// at 1.5.
TEST_F(SceneQueriesTest, WedgeQuery) {
    const eng::Handle<StandInMonster> source = addMonster("source", xz(0, 0), 1.0f);
    addMonster("inside", xz(0, 3));
    // 1.9 wide at z 4.5: just inside the widening wedge.
    addMonster("wideEnd", xz(1.8f, 4.5f));
    addMonster("beside", xz(-1.5f, 0.5f));
    addMonster("beyond", xz(0, 5.5f));
    addMonster("behind", xz(0, -1.5f));

    EXPECT_THAT(ids(scene->beingsInWedge(Scene::KIND_MONSTER, source, xz(0, 0), 5, 0, 2, 4, -1, false)),
                ElementsAre("inside", "wideEnd"));
    // Turned to +x, only what lies that way.
    addMonster("east", xz(3, 0.2f));
    EXPECT_THAT(ids(scene->beingsInWedge(Scene::KIND_MONSTER, source, xz(0, 0), 5, 1.5707964f, 2, 4, -1, false)),
                ElementsAre("east"));
    // "inside" is 3 away and "wideEnd" about 4.8, so a maximum of one keeps the nearer.
    EXPECT_THAT(ids(scene->beingsInWedge(Scene::KIND_MONSTER, source, xz(0, 0), 5, 0, 2, 4, 1, false)),
                ElementsAre("inside"));

    // Length 0 reaches the source's radius + 0.5, but only entities whose own radius reaches the
    // point pass the broad phase.
    makeScene(buildLevelCollisionTree(new eng::Node()));
    const eng::Handle<StandInMonster> sourceAgain = addMonster("source", xz(0, 0), 1.0f);
    // 1.2 away, within the reach of 1 + 0.5 = 1.5, and its own radius of 1.5 covers the point.
    addMonster("big", xz(0, 1.2f), 1.5f);
    // About 1.02 away and so within the same reach, but its radius of 0.5 stops short of the
    // point.
    addMonster("small", xz(0.2f, 1.0f), 0.5f);
    EXPECT_THAT(ids(scene->beingsInWedge(Scene::KIND_MONSTER, sourceAgain, xz(0, 0), 0, 0, 2, 2, -1, false)),
                ElementsAre("big"));
    EXPECT_TRUE(scene->beingsInWedge(Scene::KIND_PROP, sourceAgain, xz(0, 0), 5, 0, 2, 2, -1, false).empty());
}

TEST_F(SceneQueriesTest, PolygonQueryTakesEveryEntityAtItsLastKnownPosition) {
    addMonster<HiddenMonster>("hidden", xz(1, 1));
    addMonster("outside", xz(9, 9));
    const eng::Handle<StandInCharacter> hero = addCharacter("hero", xz(9, 9));
    // The hero now stands outside the square and was last known inside it, so finding it proves
    // which position counts.
    hero->lastKnownPosition = xz(2, 2);
    addProp("coin", xz(3, 3));
    const eng::Handle<Polygon> square(new Polygon({xz(0, 0), xz(4, 0), xz(4, 4), xz(0, 4)}));

    // The answer runs by kind, characters before monsters before props, and not by distance:
    // "hidden" is nearer to the square's first corner than "hero" but follows it.
    EXPECT_THAT(ids(scene->beingsInPolygon(15, square)), ElementsAre("hero", "hidden", "coin"));
    EXPECT_THAT(ids(scene->beingsInPolygon(Scene::KIND_MONSTER, square)), ElementsAre("hidden"));
    EXPECT_THROW(scene->beingsInPolygon(15, nullptr), eng::NullHandleException);
}

TEST_F(SceneQueriesTest, RangeAndLineOfSightBetweenEntities) {
    const eng::Handle<StandInMonster> a = addMonster("a", xz(0, 0), 0.5f);
    const eng::Handle<StandInMonster> b = addMonster("b", xz(0, 3.4f), 0.5f);
    const eng::Handle<StandInMonster> c = addMonster("c", xz(0, 3.5f), 0.5f);
    // Reach 0.5 + 0.5 + 0.5 + 2 = 3.5, strictly, in 3D.
    EXPECT_TRUE(scene->isInRangeOfEntity(a, b, 2.0f));
    EXPECT_FALSE(scene->isInRangeOfEntity(a, c, 2.0f));
    // A negative range means no limit on distance. Sight is still needed, as the wall cases below
    // show with the same -1.
    EXPECT_TRUE(scene->isInRangeOfEntity(a, c, -1.0f));
    // The extra metre of height takes the distance to the square root of 3.4^2 + 1, about 3.54,
    // just past the reach of 3.5.
    const eng::Handle<StandInMonster> high = addMonster("high", glm::vec3(0, 3.4f, 1), 0.5f);
    EXPECT_FALSE(scene->isInRangeOfEntity(a, high, 2.0f));
    // Reach 0.5 + 0.5 + 2 = 3 from a point.
    EXPECT_TRUE(scene->isInRangeOfPosition(xz(0, 0.5f), b, 2.0f));
    EXPECT_FALSE(scene->isInRangeOfPosition(xz(0, 0.4f), b, 2.0f));
    EXPECT_TRUE(scene->isInRangeOfPosition(xz(0, -100), b, -1.0f));
    EXPECT_TRUE(scene->verifyLineOfSight(a, c));
    EXPECT_EQ(glm::vec3(0, 3.4f, 1), scene->getPosition("high"));

    // One wall triangle between them.
    makeScene(wallTriangle());
    const eng::Handle<StandInMonster> here = addMonster("here", xz(0, 0), 0.5f);
    const eng::Handle<StandInMonster> there = addMonster("there", xz(0, 10), 0.5f);
    const eng::Handle<StandInMonster> aside = addMonster("aside", xz(9, 10), 0.5f);
    EXPECT_FALSE(scene->verifyLineOfSight(here, there));
    EXPECT_FALSE(scene->verifyLineOfSight(there, here));
    EXPECT_TRUE(scene->verifyLineOfSight(here, aside));
    // The range of 100 would easily cover the 10 between them, so only the wall can make this
    // false.
    EXPECT_FALSE(scene->isInRangeOfEntity(here, there, 100.0f));
    EXPECT_FALSE(scene->isInRangeOfPosition(xz(0, 0), there, -1.0f));
    EXPECT_TRUE(scene->isInRangeOfPosition(xz(0, 0), aside, -1.0f));

    // Ids without nodes are no error.
    const eng::Handle<StandInMonster> stranger(new StandInMonster("stranger"));
    EXPECT_FALSE(scene->verifyLineOfSight(here, stranger));
    EXPECT_FALSE(scene->verifyLineOfSight(stranger, here));
    EXPECT_FALSE(scene->isInRangeOfEntity(here, stranger, -1.0f));
    EXPECT_FALSE(scene->isInRangeOfPosition(xz(0, 0), stranger, 100.0f));
    // An unknown id answers the origin, which looks the same as a node that really stands there;
    // callers cannot tell the two apart by the value.
    EXPECT_EQ(glm::vec3(0.0f), scene->getPosition("stranger"));
    EXPECT_THROW(scene->verifyLineOfSight(here, nullptr), eng::NullHandleException);
}

// The limit compares squares: the monster's radius squared plus the reach squared, here 0.25 + 4 =
// 4.25. "second" passes with 2^2 = 4 and "outside" fails with 2.9^2 = 8.41. "first" counts as 1
// away because its height of 30 is ignored. The asking monster and the character are not in the
// list.
TEST_F(SceneQueriesTest, NearbyMonstersNearestFirst) {
    const eng::Handle<StandInMonster> self = addMonster("self", xz(0, 0), 0.5f);
    addMonster("second", xz(2, 0), 0.5f);
    addMonster("first", glm::vec3(0, 30, 1), 0.5f);
    addMonster<HiddenMonster>("hidden", xz(0.5f, 0));
    // Reach 0.5 + 1 + 0.5 = 2, widened by the monster's radius: 2.9^2 < 0.5^2 + 2^2 fails.
    addMonster("outside", xz(0, -2.9f), 0.5f);
    addCharacter("hero", xz(0, 0.2f));
    std::vector<std::string> found;
    for (Monster* monster : scene->nearbyMonsters(self, xz(0, 0), 1.0f)) found.push_back(monster->getId());
    EXPECT_THAT(found, ElementsAre("first", "second"));
}

TEST_F(SceneQueriesTest, ListenersAttachToNodesOnly) {
    addMonster("m", xz(1, 0));
    const eng::Handle<ListenerFilter> filter = scene->inRangeFilter(scene->getAnyTypes(), 5, 360, false);
    // An id without a node answers -1 and uses up no listener id, since the next successful call
    // gets 1.
    EXPECT_EQ(-1, scene->addListener("nobody", filter, 3));
    EXPECT_EQ(1, scene->addListener("intro", filter, 0x103));
    EXPECT_EQ(2, scene->addListener("m", filter, 1));
    // Held by reference, so the size checks below see the removals without fetching the map again.
    const ListenerManager::ListenersById& listeners = scene->getListenerManager()->getListenersById();
    ASSERT_EQ(2u, listeners.size());
    EXPECT_THROW(scene->addListener("intro", nullptr, 3), eng::IllegalArgumentException);
    // 77 was never given out; unknown ids in the list are passed over and the known ones still go.
    scene->removeListeners({2, 77});
    EXPECT_EQ(1u, listeners.size());
    scene->removeAllListeners("intro");
    EXPECT_TRUE(listeners.empty());
}

// Every factory that scripts call, with the class and type list of the filter it makes.
TEST_F(SceneQueriesTest, ScriptsMakeFiltersOverTheirTypeLists) {
    // "made" is left global on purpose, because the loop below fetches the filters from it after
    // the chunk has ended. The pattern keeps just the leading letters of each filter's text, which
    // is its class name.
    const char* chunk = R"(
        local poly = Polygon({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}})
        made = {
            scene:beingInPolygonFilter(poly), scene:beingInRangeFilter(5, 90, true), scene:beingInLoSFilter(5),
            scene:beingCrossedLineFilter(line), scene:propInRangeFilter(5, 90, false),
            scene:characterCrossedLineFilter(line), scene:characterInLoSFilter(5),
            scene:characterInPolygonFilter(poly), scene:characterInRangeFilter(5, 90, false),
            scene:inLoSFilter(5), scene:inRangeFilter(5, 400, false), scene:monsterCrossedLineFilter(line),
            scene:monsterInLoSFilter(5), scene:monsterInPolygonFilter(poly), scene:monsterInRangeFilter(5, 90, false),
            scene:entitiesInPolygonFilter(10, poly), scene:entitiesInRangeFilter(65545, 5, 90, false),
            scene:entitiesInLosFilter(3, 5, true),
        }
        local names = {}
        for i, filter in ipairs(made) do names[i] = tostring(filter):match("^%a+") end
        result = table.concat(names, " ")
    )";
    // Must be set before the chunk runs, as the crossed-line factories take it from the global
    // "line".
    setGlobal("line", new LineSegment(xz(0, 0), xz(1, 0)));
    ASSERT_EQ("InPolygonFilter InRangeFilter InLosFilter CrossedLineFilter InRangeFilter CrossedLineFilter "
              "InLosFilter InPolygonFilter InRangeFilter InLosFilter InRangeFilter CrossedLineFilter InLosFilter "
              "InPolygonFilter InRangeFilter InPolygonFilter InRangeFilter InLosFilter",
              run(chunk));

    // One entry for each filter in "made", in the same order, so the two must be changed together.
    // The last three come from masks: 10 gives 3 and 6, 65545 is 65536 + 8 + 1 and gives 2 and 6
    // with the high bit ignored, and 3 gives 2 and 3.
    const std::vector<std::vector<int32_t> > expectedTypes = {
        {1}, {1}, {1}, {1}, {6}, {2}, {2}, {2}, {2}, {0}, {0}, {3}, {3}, {3}, {3}, {3, 6}, {2, 6}, {2, 3}};
    lua_getglobal(L, "made");
    for (size_t i = 0; i < expectedTypes.size(); ++i) {
        // Lua tables count from 1 and the vector from 0.
        lua_rawgeti(L, -1, static_cast<int>(i + 1));
        eng::Handle<ListenerFilter> filter;
        state.get(-1, filter);
        // Popped in each round so that "made" is back on top, where the next lua_rawgeti expects
        // it at -1.
        lua_pop(L, 1);
        const TypeFilter* typed = dynamic_cast<const TypeFilter*>(filter.get());
        ASSERT_TRUE(typed) << i;
        EXPECT_EQ(expectedTypes[i], typed->getTypes()) << i;
        // Settings reach the filters: range 5, 90 degrees a cone, 400 none; the LoS flag only
        // through the mask factory.
        if (const InRangeFilter* range = dynamic_cast<const InRangeFilter*>(typed)) {
            EXPECT_EQ(25.0f, range->getRangeSquared()) << i;
            // Index 10 is inRangeFilter with 400 degrees, a full circle that needs no cone.
            EXPECT_EQ(i != 10, range->hasCone()) << i;
        }
        if (const InLosFilter* los = dynamic_cast<const InLosFilter*>(typed)) {
            EXPECT_EQ(i == 17, los->isEveryTick()) << i;
        }
    }
    lua_pop(L, 1);
}

TEST_F(SceneQueriesTest, ScriptsAskTheScene) {
    const eng::Handle<StandInMonster> source = addMonster("source", xz(0, 0), 0.5f);
    addMonster("near", xz(0, 2), 0.5f);
    addMonster("far", xz(0, 4), 0.5f);
    // Known to Lua but never added to the scene, so scripts can ask about an entity that has no
    // node.
    const eng::Handle<StandInMonster> stranger(new StandInMonster("stranger"));
    setGlobal("stranger", stranger.get());

    // On a wrong count the chunk answers the count instead of an id, which makes the failure
    // readable. Positions may be given as a plain list, as here, or with x, y and z fields, as in
    // the wedge call.
    EXPECT_EQ("near", run(R"(
        local found = scene:beingsInArea(2, source, {0, 0, 0}, 10, 0, 360, 1, true)
        result = #found == 1 and found[1]:getId() or #found)"));
    EXPECT_EQ("near far", run(R"(
        local found = scene:beingsInWedge(2, source, {x = 0, y = 0, z = 0}, 5, 0, 2, 2, -1, false)
        result = found[1]:getId() .. " " .. found[2]:getId())"));
    EXPECT_EQ("0", run(R"(
        local square = Polygon({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}})
        result = #scene:beingsInPolygon(1, square))"));
    // "far" is 4 away against a reach of 1.5 + 3 = 4.5, and "near" is 2 away against 0.5 + 0.5 +
    // 1.1 = 2.1. The three answers about the stranger are false rather than errors.
    EXPECT_EQ("true true true false false false", run(R"(
        result = table.concat({tostring(scene:isInRangeOfEntity(source, far, 3)),
            tostring(scene:isInRangeOfPosition({0, 0, 0}, near, 1.1)), tostring(scene:verifyLineOfSight(source, far)),
            tostring(scene:verifyLineOfSight(source, stranger)), tostring(scene:isInRangeOfEntity(source, stranger, -1)),
            tostring(scene:isInRangeOfPosition({0, 0, 0}, stranger, 5))}, " "))"));
    EXPECT_EQ("0 0 4 / 0 0 0", run(R"(
        local p, q = scene:getPosition("far"), scene:getPosition("stranger")
        result = p.x .. " " .. p.y .. " " .. p.z .. " / " .. q.x .. " " .. q.y .. " " .. q.z)"));
    // The -1 of the failed call goes into removeListeners along with a real id and does no harm.
    // Both remaining listeners are gone by the end, one by its id and one through its node.
    EXPECT_EQ("-1 1 2 0", run(R"(
        local filter = scene:inRangeFilter(5, 360, false)
        local first, second = scene:addListener("stranger", filter, 3), scene:addListener("intro", filter, 3)
        local third = scene:addListener("source", filter, 1)
        scene:removeListeners({first, second})
        scene:removeAllListeners("source")
        result = first .. " " .. second .. " " .. third .. " " .. #scene:beingsInArea(8, source, {0, 0, 0}, 5, 0, 360, -1, false))"));
    EXPECT_TRUE(scene->getListenerManager()->getListenersById().empty());
}

TEST_F(SceneQueriesTest, ScriptsGetClearErrors) {
    addMonster("source", xz(0, 0));
    EXPECT_THAT(run("result = scene:beingsInArea('two', source, {0, 0, 0}, 5, 0, 360, -1, false)"),
                HasSubstr("found 'string', expected 'number'"));
    EXPECT_THAT(run("result = scene:verifyLineOfSight(source, 'x')"), HasSubstr("Not a C++ object"));
    // Something that is no filter makes no listener.
    EXPECT_THAT(run("result = scene:addListener('intro', source, 3)"), HasSubstr("a listener needs a filter"));
    // The refused call must leave nothing behind, so the error has to come before a listener is
    // filed.
    EXPECT_TRUE(scene->getListenerManager()->getListenersById().empty());
    EXPECT_THAT(run("result = Scene()"), HasSubstr("cannot be constructed"));
    EXPECT_THAT(run("result = scene:noSuchMethod()"), HasSubstr("undefined Lua/C++ method: Scene::noSuchMethod"));
}

} // namespace
