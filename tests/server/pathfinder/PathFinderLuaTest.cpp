/*
 * Checks the path finder as scripts see it, through a sandboxed Lua state that holds a small grid
 * as the global pf. A query is written as Lua text, run in that state, and its result is read back
 * from Lua globals. A script that fails hands back its error text instead, which the second test
 * matches. The C++ handle and the global refer to the same object, so a direct call can serve as
 * the reference for a scripted one.
 */
#include "GridSupport.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"
#include "util/Utils.h"

#include <eng/Random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

using namespace LevelServer;
using ::testing::HasSubstr;

namespace {

// A script state with the bound classes, a plain "Vector" and the global "pf".
class PathFinderLuaTest : public ::testing::Test {
protected:
    PathFinderLuaTest() : L(newSandboxedLuaState()), state(L) {
        registerAll(state);
        run("Vector = function(x, y, z) return {x = x, y = y, z = z} end");
        pf = gridtest::makeGrid({"....", ".#..", "..b.", "...."}, 10.0f, 20.0f, 32800);
        pushLuaObject(L, pf);
        lua_setglobal(L, "pf");
    }
    ~PathFinderLuaTest() override { lua_close(L); }

    // Runs the chunk and returns its error text, or "" when it ran.
    std::string run(const std::string& code) {
        // A failed load skips the call, and either failure leaves its message on the stack, so the
        // text is copied before lua_settop drops it. An error value without text becomes "?",
        // which keeps it from looking like success.
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return error;
    }

    // The global's value after running the chunk.
    std::string text(const std::string& code) {
        // The code must be an expression, as it is wrapped in tostring. If it fails, the global
        // keeps the value of an earlier call.
        EXPECT_EQ("", run("result = tostring(" + code + ")"));
        lua_getglobal(L, "result");
        const std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return value;
    }

    std::string vector(const std::string& code) {
        return text("(function() local v = " + code + " return v.x .. ' ' .. v.y .. ' ' .. v.z end)()");
    }

    lua_State* L;
    LuaState state;
    eng::Handle<PathFinder> pf;
};

} // namespace

TEST_F(PathFinderLuaTest, QueriesTakeEntityTypesByName) {
    EXPECT_EQ("false", text("pf:isBlocked({10.1, 0, 20.1}, 'Character')"));
    EXPECT_EQ("true", text("pf:isBlocked({x = 10.3, y = 0, z = 20.3}, 'SpawnPoint')"));
    EXPECT_EQ("true", text("pf:isBlocked({10.6, 0, 20.6}, 'Character')"));
    EXPECT_EQ("false", text("pf:isBlocked({10.6, 0, 20.6}, 'Monster')"));
    EXPECT_EQ("true", text("pf:isBlocked({0, 0, 0}, 'SceneObjectAllowMonsters')"));
    EXPECT_EQ("1", text("pf:getHeightAtPosition({10.1, 5, 20.9})"));
    EXPECT_EQ("0", text("pf:getHeightAtPosition({-10, 5, 20.9})"));

    // Along x from cell (0, 1) to (3, 1): (1, 1) is terrain.
    EXPECT_EQ("10.125 1 20.375", vector("pf:nearestObstruction('m1', 'Monster', {10.1, 0, 20.3}, {10.9, 0, 20.3})"));
    // Starts on the blocked cell (1, 1), so the first free cell along x is (2, 1), with its centre
    // at 10 + 2.5 * 0.25 = 10.625.
    EXPECT_EQ("10.625 1 20.375",
              vector("pf:nearestUnobstructedInDirection('Monster', {10.3, 0, 20.3}, {10.9, 0, 20.3})"));
    EXPECT_EQ("10.125 1 20.125", vector("pf:nearestUnobstructedRandom('Character', {10.3, 0, 20.3}, 0.25)"));

    // Both calls draw from the shared generator, so it is seeded again in between; otherwise the
    // scripted call would carry on where the first one stopped.
    sharedRandom().setSeed(99);
    const glm::vec3 expected = pf->randomPointInArea(PathFinder::CHARACTER, glm::vec3(10.5f, 2.0f, 20.5f), 0.4f);
    sharedRandom().setSeed(99);
    lua_Number x, y, z;
    ASSERT_EQ("", run("local v = pf:randomPointInArea('Character', Vector(10.5, 2, 20.5), 0.4) x, y, z = v.x, v.y, v.z"));
    lua_getglobal(L, "x");
    x = lua_tonumber(L, -1);
    lua_getglobal(L, "y");
    y = lua_tonumber(L, -1);
    lua_getglobal(L, "z");
    z = lua_tonumber(L, -1);
    lua_pop(L, 3);
    EXPECT_EQ(expected, glm::vec3(x, y, z));
}

TEST_F(PathFinderLuaTest, BadArgumentsAreLuaErrors) {
    EXPECT_THAT(run("pf:isBlocked({0, 0, 0}, 'monster')"), HasSubstr("unknown enumeration value monster"));
    EXPECT_THAT(run("pf:nearestObstruction('id', 'Goblin', {0, 0, 0}, {1, 0, 1})"),
                HasSubstr("unknown enumeration value Goblin"));
    EXPECT_THAT(run("pf:isBlocked({0, 0, 0}, 1)"), HasSubstr("Lua value type mismatch"));
    EXPECT_THAT(run("pf:isBlocked({0, 0, 0})"), HasSubstr("Lua value type mismatch"));
    EXPECT_NE("", run("PathFinder.new()"));
    EXPECT_NE("", run("PathFinder()"));
    // Calls that failed must not leave an extra reference behind.
    EXPECT_EQ(2, pf->getRefCount()) << "the test's handle and the global";
}
