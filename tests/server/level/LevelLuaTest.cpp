// The level as its script sees it: every method of the class "LevelI" is bound, positions are
// read as arrays or by their fields and handed out as the script's own Vectors, the end of a
// level takes its maps of lists from Lua, and "DebugCallback" stamps its lines.
#include "LevelInstanceFixture.h"

#include "level/DebugCallback.h"
#include "level/Prop.h"

#include <eng/Format>

#include <gmock/gmock.h>

using namespace LevelServer;
using levelinstance::LevelInstanceFixture;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// The tests build the level with make() and then speak to it through lua(), which runs a chunk on
// the level's queue and hands its result back as text. That is why a boolean is returned in
// parentheses and compared with the string "false".
class LevelLuaTest : public LevelInstanceFixture {};

TEST_F(LevelLuaTest, EveryMethodOfTheLevelIsBound) {
    make();
    const char* const names[] = {
        "getId", "getEid", "generateId", "getPathFinder", "getLevelAssetId", "getInstanceName",
        "getAchievementList", "displayGoal", "getPath", "getShape", "addShape", "createProp", "activateProp",
        "activatePropScripting", "recreateProp", "createMonster", "restoreCharacters", "setCheckpoint",
        "getCheckpoint", "restoreFromCheckpoint", "isTimerRunning", "getElapsedTime", "setLevelTimer",
        "setMonsterMovement", "getSaveState", "killMonster", "destroySceneObject", "validatePaths", "updateEffects",
        "removeEffects", "addLevelEffects", "addEntityEffects", "addPolygonAura", "addEntityAura", "removeAura",
        "forceToPolygonAura", "registerEntrance", "deregisterEntrance", "failLevel", "luaEndLevel", "setLevelStats",
        "broadcastMessage", "serverMessage", "spawn", "despawn", "notifyHitConfirm", "setCameraZoom",
        "startCameraPan", "stopCameraPan", "logPlayerDeath", "setJoinable", "getAnimationDurations",
        "getRevivePosition"};
    // Ties the list to a fixed number of entries, so a name dropped from the array by accident
    // fails here instead of silently going unchecked.
    EXPECT_EQ(53u, sizeof(names) / sizeof(names[0]));
    for (const char* name : names)
        EXPECT_EQ("function", lua(std::string("return type(LevelI.") + name + ")")) << name;
    // A name the class does not have is the binding's error.
    EXPECT_EQ("false", lua("return (pcall(function() return theLevel:noSuchMethod() end))"));
    EXPECT_EQ("flat CLIENT_LEVEL", lua("local id = theLevel:getLevelAssetId() return id.name .. ' ' .. id.type"));
}

TEST_F(LevelLuaTest, APositionIsReadAsAnArrayOrByItsFields) {
    make();
    // The prop is made on the level's queue, and this handle is kept for the whole test:
    // recreateProp gives the same object a new id and position, so the result can be read from
    // C++.
    const eng::Handle<Prop> coin = [&] {
        eng::Handle<Prop> made;
        onQueue([&] { made = level->createProp(glm::vec3(2.0f), 0.0f, "prop.rock", 1, false, true, "", glm::vec3(0.0f), false); });
        return made;
    }();
    ASSERT_TRUE(coin);
    struct Case {
        const char* table;
        glm::vec3 expected;
    } cases[] = {
        {"{ 1, 2, 3 }", glm::vec3(1, 2, 3)},
        {"{ x = 4, y = 5, z = 6 }", glm::vec3(4, 5, 6)},
        {"{ 7, 8 }", glm::vec3(0.0f)}, // two entries: read by the field names
        {"{ x = 'a', z = 2 }", glm::vec3(0, 0, 2)},
    };
    // The script finds the prop by its current id and renames it to p1, p2 and so on. The id must
    // be carried from case to case, or the next call would ask for a name the prop has given up.
    std::string id = coin->getId();
    int n = 0;
    // Each case starts from the position the one before it left. The second leaves (4, 5, 6), so
    // the zeros of the third show that { 7, 8 } was really applied, with x, y and z all absent and
    // read as 0. In the fourth, 'a' is no number and y is missing, so both become 0.
    for (const Case& c : cases) {
        const std::string next = "p" + std::to_string(++n);
        lua("theLevel:recreateProp('" + id + "', '" + next + "', " + c.table + ", '') return nil");
        id = next;
        EXPECT_EQ(c.expected, coin->getPosition()) << c.table;
    }
}

TEST_F(LevelLuaTest, PositionsGoOutAsTheScriptsOwnVectors) {
    make();
    const eng::Handle<Character> hero = enter(player(1));
    // Setting a global touches the Lua state, so it is done on the queue where the scripts run.
    onQueue([&] {
        pushLuaObject(manager->getLuaState().getState(), hero);
        lua_setglobal(manager->getLuaState().getState(), "hero");
    });
    const glm::vec3 at = hero->getLastKnownPosition();
    EXPECT_EQ(eng::formatString("%g %g %g", at.x, at.y, at.z),
              lua("local p = theLevel:getRevivePosition(hero) return p.x .. ' ' .. p.y .. ' ' .. p.z"));
    // A script that replaces Vector changes the form of every position it receives.
    const std::string shown = lua(R"LUA(
        Vector = function(x, y, z) return string.format("<%g|%g|%g>", x, y, z) end
        local path = theLevel:getPath("patrol")
        return path[1] .. path[2]
    )LUA");
    // The two points are those of the fixture's "patrol" path. Joining them with .. works only
    // because the replaced Vector returns strings, so the function is looked up when the path is
    // handed out.
    EXPECT_EQ("<1|0|1><3|0|1>", shown);
}

TEST_F(LevelLuaTest, TheEndOfALevelTakesItsGoalsAndNumbersFromLua) {
    make();
    // The end of the level reaches the players through the lobby's bridges; without these the
    // recorder below would wait for calls that never come.
    lobby->bridges = services.bridges;
    // A goals value that is not a list of objects stops the call before anything happens.
    EXPECT_EQ("false", lua(R"LUA(
        return (pcall(function()
            theLevel:luaEndLevel("", 0, LevelStats({}, {}, {}, {}, 0, 0, 0, 0), {}, { forest = { 1 } }, {})
        end))
    )LUA"));
    // Lets work that the failed call might have posted run first, so that a late ending would be
    // seen.
    queue->waitUntilIdle();
    EXPECT_FALSE(level->isEnding());

    // The goals map mixes a string key with the number key 7 and an empty list, and the numbers
    // map holds a fraction.
    lua(R"LUA(
        local stats = LevelStats({ "s:1" }, {}, { "kills" }, { { 3 } }, 1, 2, 3, 4)
        local goal = GoalInfo("goal.a", true, false, false, false, 1, 1)
        theLevel:luaEndLevel("", 0, stats, {}, { forest = { goal }, [7] = {} }, { times = { 1.5, 2 } })
        return nil
    )LUA");
    queue->waitUntilIdle();
    EXPECT_TRUE(level->isEnding());
    // The recorder appends the call's first string, which is empty here, hence the trailing space.
    EXPECT_THAT(services.session.waitFor(2), ::testing::UnorderedElementsAre("b1 endLevel ", "b2 endLevel "));
}

class RecordingDebugSink : public DebugSink {
public:
    void write(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST_F(LevelLuaTest, ADebugCallbackStampsItsLinesWithTheTime) {
    make();
    const eng::Handle<RecordingDebugSink> sink = new RecordingDebugSink();
    const eng::Handle<DebugCallback> debug = new DebugCallback(sink);
    onQueue([&] {
        pushLuaObject(manager->getLuaState().getState(), debug);
        lua_setglobal(manager->getLuaState().getState(), "debugLine");
    });
    lua("debugLine:message('door opened') return nil");
    ASSERT_EQ(1u, sink->lines.size());
    // The whole line must match, so some stamp has to stand before the colon; its value is left
    // open.
    EXPECT_THAT(sink->lines[0], MatchesRegex(".+: door opened"));
}

} // namespace
