/*
 * Checks how the scripted object wrappers carry calls from C++ into Lua and bring results and
 * errors back. A test runs a Lua chunk in the manager's state, holds the table it returns in a
 * LuaValueProxy and hands that to one or more wrappers. The recording script writes what it
 * receives into the global `calls`, which the fixture reads and empties, while failures are read
 * from the captured log lines. Comparing the stack height around the calls shows whether a wrapper
 * leaves anything on the Lua stack. Closing the manager ends the wrappers' access to Lua, which is
 * a case of its own.
 */
#include "../lua/LuaTestSupport.h"

#include "lua/LuaValueProxy.h"
#include "scripting/AbstractGOLoader.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptableTraits.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"

#include <support/CaptureAppender.h>

#include <GameContract/Level.h>

#include <eng/Logger>

#include <glm/vec3.hpp>

#include <gmock/gmock.h>

#include <functional>

namespace scriptedobjecttest {

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Stands in for the manager's source of definitions: it answers with empty strings, so no script
// comes from it, and it drops the manager handle it is given, so the two do not hold each other.
class NoDefinitions : public AbstractGOLoader {
public:
    std::string loadSGO(const std::string&) override { return std::string(); }
    std::string loadCGO(const std::string&) override { return std::string(); }
    void setScriptingManager(const eng::Handle<ScriptingManager>&) override {}
};

class TestBuilder : public ScriptableBuilder {
public:
    explicit TestBuilder(const std::string& id) : ScriptableBuilder(nullptr) { m_id = id; }
    void onScriptLoaded(const eng::Handle<LuaValueProxy>&) override {}
    void onScriptError(const std::string&) override {}
    void requestScript(const eng::Handle<ScriptLoader>&) override {}
};

// A level object as scripts see it: a bound class with the scriptable's "getId".
class TestHero : public Scriptable {
public:
    // The builder is a temporary that lives only until the base constructor returns, so the base
    // must take what it needs from it there. The Lua side later gets "hero" back through getId.
    explicit TestHero(const std::string& id) : Scriptable(TestBuilder(id)) {}
    void initialize() override {}
    ScriptedObject* getScriptedObject() override { return nullptr; }
};

// The class name is what the dump in Lua reads from the start of tostring(v), which gives
// "u:TestHero:hero" for a hero with the id "hero".
class TestHeroTraits : public ScriptableTraits {
public:
    typedef TestHero Class;
    const char* className() const override { return "TestHero"; }
};

LuaAdapter<TestHeroTraits> testHeroAdapter;

// Every callback of `proto` records its call in the global `calls` as
// "name/argument count(argument|argument...)"; a few answer with a value.
const char* const kInstance = R"lua(
local VectorMeta = {}
Vector = function(x, y, z) return setmetatable({x = x, y = y, z = z}, VectorMeta) end
calls = {}

local function dump(v)
    local t = type(v)
    if t == 'string' then return 's:' .. v
    elseif t == 'number' then return 'n:' .. tostring(v)
    elseif t == 'boolean' then return 'b:' .. tostring(v)
    elseif t == 'nil' then return 'nil'
    elseif t == 'userdata' then return 'u:' .. tostring(v):match('^(%S+)') .. ':' .. v:getId()
    elseif getmetatable(v) == VectorMeta then return 'v:' .. v.x .. ',' .. v.y .. ',' .. v.z
    elseif v.id ~= nil then
        return '{id=' .. dump(v.id) .. ',timeToHit=' .. dump(v.timeToHit) .. ',splash=' .. dump(v.splashTargets) .. '}'
    end
    local parts = {}
    for i = 1, #v do parts[i] = dump(v[i]) end
    return '{' .. table.concat(parts, ',') .. '}'
end

local proto = {}
local instance = setmetatable({}, {__index = proto})
local names = {'initialize', 'confirmResultHit', 'restoreFromCheckpoint', 'setDifficulty', 'startMonsterAi',
    'finishLevel', 'unlock', 'tick', 'kill', 'directMoveFinished', 'activate', 'pickup', 'finishedMove',
    'deactivate', 'dumpState', 'interact', 'performAbility', 'setAbilityMode', 'ping', 'publishGoalState',
    'restore', 'resurrect', 'resurrectFinished', 'setStatus', 'slashCommand', 'updateOngoingAbility',
    'endOngoingAbility', 'cameraPanArrived', 'cameraPanReturned', 'swap', 'auraEnter', 'auraLeave', 'setRooted',
    'achieve', 'removeConsumable'}
for _, name in ipairs(names) do
    proto[name] = function(self, ...)
        assert(self == instance, 'self is not the instance')
        local parts = {}
        for i = 1, select('#', ...) do parts[i] = dump((select(i, ...))) end
        calls[#calls + 1] = name .. '/' .. select('#', ...) .. '(' .. table.concat(parts, '|') .. ')'
    end
end
function proto:describe() return 'a goblin' end
function proto:getSGO() return 'monster.goblin' end
function proto:getHighlightLinks() return {'door.a', 'lever.b'} end
function proto:usePowerup() return true end
return instance
)lua";

class ScriptedObjectTest : public ::testing::Test {
protected:
    // `quiet` lasts until the constructor ends and covers what the manager logs while starting.
    // Members are built before this body, so `capture` exists already; errors() filters by logger
    // as well.
    ScriptedObjectTest() {
        testsupport::CaptureAppender quiet; // the manager finds no engine script here
        manager = new ScriptingManager(new NoDefinitions());
    }
    ~ScriptedObjectTest() override {
        if (manager->isLuaStateOpen())
            manager->close();
    }

    // The value that the chunk returns, held by a proxy.
    eng::Handle<LuaValueProxy> instance(const std::string& code) {
        // loadChunk leaves the compiled chunk on the stack and protectedCall(0, 1) replaces it
        // with its single result. The proxy takes the value from the top of the stack, so it has
        // to be made before the pop; the pop then restores the height the stack had.
        LuaState& state = manager->getLuaState();
        state.loadChunk(new luatest::TextSource("instance.lua", code));
        state.protectedCall(0, 1);
        eng::Handle<LuaValueProxy> proxy = new LuaValueProxy(manager);
        lua_pop(state.getState(), 1);
        return proxy;
    }

    // The calls recorded so far, and forgets them.
    std::vector<std::string> takeCalls() {
        lua_State* L = manager->getLuaState().getState();
        std::vector<std::string> out;
        lua_getglobal(L, "calls");
        for (size_t i = 1; i <= lua_objlen(L, -1); ++i) {
            lua_rawgeti(L, -1, static_cast<int>(i));
            // The pointer from lua_tostring is only good while the string is on the stack, so the
            // copy comes before the pop. The copy ends at the first zero byte.
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // The recording functions look up the global `calls` each time they run, so replacing the
        // table is enough to make them start again at entry 1.
        lua_newtable(L);
        lua_setglobal(L, "calls");
        return out;
    }

    int stackTop() { return lua_gettop(manager->getLuaState().getState()); }

    // The Error lines of scripted objects.
    std::vector<std::string> errors() const {
        // Lines of other loggers and levels are left out, so a test can expect an exact count.
        // What is left goes back to the fixture's construction or the last capture.clear().
        std::vector<std::string> out;
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.level == eng::LEVEL_ERROR && line.logger == "scripting.ScriptedObject")
                out.push_back(line.message);
        return out;
    }

    eng::Handle<ScriptingManager> manager;
    testsupport::CaptureAppender capture;
};

// timeToHit is a byte, so 0 and 255 are the ends of its range. The script sees 255 as 30 and 0 as
// 0, which is how the expected texts below spell it.
GameContract::HitInfo target(const std::string& id, Ice::Byte timeToHit, const Ice::StringSeq& splash) {
    GameContract::HitInfo info;
    info.id = id;
    info.timeToHit = timeToHit;
    info.splashTargets = splash;
    return info;
}

TEST_F(ScriptedObjectTest, EachOperationCallsItsFunctionWithSelfAndItsArguments) {
    // The four wrappers share one instance, so their calls land in the same `calls` table. The
    // recording functions also assert that self is that instance.
    const eng::Handle<LuaValueProxy> script = instance(kInstance);
    CharacterScriptedObject character(script);
    LevelScriptedObject level(script);
    PropScriptedObject prop(script);
    SceneObjectScriptedObject sceneObject(script);
    const eng::Handle<Scriptable> hero = new TestHero("hero");
    const std::vector<GameContract::HitInfo> targets = {target("m1", 255, {"m2", "m3"}), target("m4", 0, {})};

    // A row pairs a call with the text it must record. The count comes from select('#'), so a nil
    // argument counts: pickup(nullptr) gives "pickup/1(nil)". performAbility passes the last point
    // of its list, (7, 8, 9) out of two, and nil for an empty list. dumpState hands over its text
    // cut at the zero byte: had the zero reached Lua, the closing bracket after "s:ab" would be
    // missing, since takeCalls copies up to the first zero.
    const struct {
        std::function<void()> call;
        const char* recorded;
    } cases[] = {
        {[&] { character.initialize(hero); }, "initialize/1(u:TestHero:hero)"},
        {[&] { level.confirmResultHit("r1", true, 42); }, "confirmResultHit/3(s:r1|b:true|n:42)"},
        {[&] { level.restoreFromCheckpoint(3); }, "restoreFromCheckpoint/1(n:3)"},
        {[&] { level.setDifficulty(-2); }, "setDifficulty/1(n:-2)"},
        {[&] { level.startMonsterAi(); }, "startMonsterAi/0()"},
        {[&] { level.finishLevel(); }, "finishLevel/0()"},
        {[&] { level.unlock(); }, "unlock/0()"},
        {[&] { level.tick(50); }, "tick/1(n:50)"},
        {[&] { prop.kill(true); }, "kill/1(b:true)"},
        {[&] { prop.directMoveFinished(); }, "directMoveFinished/0()"},
        {[&] { prop.activate(); }, "activate/0()"},
        {[&] { prop.pickup(hero); }, "pickup/1(u:TestHero:hero)"},
        {[&] { prop.pickup(nullptr); }, "pickup/1(nil)"},
        {[&] { sceneObject.finishedMove(); }, "finishedMove/0()"},
        {[&] { character.deactivate(); }, "deactivate/0()"},
        {[&] { character.dumpState(std::string("ab\0cd", 5)); }, "dumpState/1(s:ab)"},
        {[&] { character.interact("door.a"); }, "interact/1(s:door.a)"},
        {[&] { character.performAbility(7, "var", targets, glm::vec3(1, 2, 3), {glm::vec3(4, 5, 6), glm::vec3(7, 8, 9)}); },
         "performAbility/5(n:7|s:var|{{id=s:m1,timeToHit=n:30,splash={s:m2,s:m3}},{id=s:m4,timeToHit=n:0,splash={}}}"
         "|v:1,2,3|v:7,8,9)"},
        {[&] { character.performAbility(255, "", {}, glm::vec3(0, 0, 0), {}); },
         "performAbility/5(n:255|s:|{}|v:0,0,0|nil)"},
        {[&] { character.setAbilityMode(4, glm::vec3(1, 2, 3), false); }, "setAbilityMode/3(n:4|v:1,2,3|b:false)"},
        {[&] { character.ping(); }, "ping/0()"},
        {[&] { character.publishGoalState(); }, "publishGoalState/0()"},
        {[&] { character.restore(false); }, "restore/1(b:false)"},
        {[&] { character.resurrect("a", glm::vec3(1, 0, 2), "b"); }, "resurrect/3(s:a|v:1,0,2|s:b)"},
        {[&] { character.resurrectFinished(); }, "resurrectFinished/0()"},
        {[&] { character.setStatus("afk"); }, "setStatus/1(s:afk)"},
        {[&] { character.slashCommand("/heal"); }, "slashCommand/1(s:/heal)"},
        {[&] { character.updateOngoingAbility(targets, 2, glm::vec3(0.5f, 0, 0)); },
         "updateOngoingAbility/3({{id=s:m1,timeToHit=n:30,splash={s:m2,s:m3}},{id=s:m4,timeToHit=n:0,splash={}}}"
         "|n:2|v:0.5,0,0)"},
        {[&] { character.endOngoingAbility(3); }, "endOngoingAbility/1(n:3)"},
        {[&] { character.cameraPanArrived("pan"); }, "cameraPanArrived/1(s:pan)"},
        {[&] { character.cameraPanReturned("pan"); }, "cameraPanReturned/1(s:pan)"},
        {[&] { character.swap(true); }, "swap/1(b:true)"},
        {[&] { character.auraEnter("aura"); }, "auraEnter/1(s:aura)"},
        {[&] { character.auraLeave("aura"); }, "auraLeave/1(s:aura)"},
        {[&] { character.setRooted(true); }, "setRooted/1(b:true)"},
        {[&] { character.achieve("first.blood"); }, "achieve/1(s:first.blood)"},
        {[&] { character.removeConsumable("potion"); }, "removeConsumable/1(s:potion)"},
    };
    const int top = stackTop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded);
        c.call();
        // Exactly one entry is allowed, so a missing call or a doubled one fails here.
        EXPECT_THAT(takeCalls(), ElementsAre(c.recorded));
        EXPECT_EQ(top, stackTop());
    }
    // A failed assert in Lua ends as an Error line and not as an exception, so it has to be looked
    // for here.
    EXPECT_THAT(errors(), ElementsAre());
}

TEST_F(ScriptedObjectTest, ResultsAreReadFromTheScript) {
    CharacterScriptedObject character(instance(kInstance));
    const int top = stackTop();
    EXPECT_EQ("a goblin", character.describe());
    EXPECT_EQ("monster.goblin", character.getSGO());
    EXPECT_THAT(character.getHighlightLinks(), ElementsAre("door.a", "lever.b"));
    EXPECT_TRUE(character.usePowerup());
    EXPECT_EQ(top, stackTop());
    EXPECT_THAT(errors(), ElementsAre());
}

TEST_F(ScriptedObjectTest, LuaFailuresAreLoggedAndGiveTheNeutralResult) {
    // The functions break their contracts in different ways: a number is not converted where a
    // string is expected, a function without a return gives nil, and error({}) raises a table,
    // which has no text of its own and is logged as "runtime error". ping is left undefined.
    CharacterScriptedObject character(instance(R"lua(
        local o = {}
        function o:describe() return 42 end
        function o:getSGO() return nil end
        function o:usePowerup() end
        function o:getHighlightLinks() error('no links today') end
        function o:kill() error({}) end
        return o)lua"));
    const int top = stackTop();
    const struct {
        std::function<void()> call;
        const char* logged;
    } cases[] = {
        {[&] { EXPECT_EQ("", character.describe()); }, "found 'number', expected 'string'"},
        {[&] { EXPECT_EQ("", character.getSGO()); }, "found 'nil', expected 'string'"},
        {[&] { EXPECT_FALSE(character.usePowerup()); }, "found 'nil', expected 'boolean'"},
        {[&] { EXPECT_TRUE(character.getHighlightLinks().empty()); }, "no links today"},
        {[&] { character.kill(true); }, "runtime error"},
        // A script without the function: Lua's error for calling nil, on every call.
        {[&] { character.ping(); }, "runtime error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        capture.clear();
        c.call();
        const std::vector<std::string> logged = errors();
        ASSERT_EQ(1u, logged.size());
        EXPECT_EQ(0u, logged[0].find("LuaException\n"));
        EXPECT_THAT(logged[0], HasSubstr(c.logged));
        EXPECT_THAT(logged[0], HasSubstr("LuaException: ")); // the printed form: type name and message
        EXPECT_EQ(top, stackTop());
    }
}

TEST_F(ScriptedObjectTest, AfterTheManagerClosesItsStateOperationsLogAndReturnNeutralResults) {
    const eng::Handle<LuaValueProxy> script = instance(kInstance);
    eng::Handle<CharacterScriptedObject> character = new CharacterScriptedObject(script);
    LevelScriptedObject level(script);
    // The proxy and both wrappers were made while the state was open and outlive it from here on.
    // The fixture's destructor sees the closed state and does not close it again.
    manager->close();
    EXPECT_EQ("", character->describe());
    EXPECT_TRUE(character->getHighlightLinks().empty());
    EXPECT_FALSE(character->usePowerup());
    level.tick(50);
    const std::vector<std::string> logged = errors();
    ASSERT_EQ(4u, logged.size());
    for (const std::string& line : logged)
        EXPECT_THAT(line, HasSubstr("LuaState Closed"));
    character = nullptr; // letting go of a proxy of a closed state is harmless
}

TEST_F(ScriptedObjectTest, AnEmptyScriptIsTheNullHandleFailure) {
    // Building the wrapper with a null proxy does not throw; the operations do. The exception
    // reaches the caller, unlike a Lua failure, which is logged and answered with a neutral
    // result.
    CharacterScriptedObject character(nullptr);
    EXPECT_THROW(character.describe(), eng::NullHandleException);
    EXPECT_THROW(character.ping(), eng::NullHandleException);
}

} // namespace

} // namespace scriptedobjecttest
