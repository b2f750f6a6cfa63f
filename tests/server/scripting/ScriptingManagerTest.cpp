// The scripting manager over archives made in code, with an engine script that records its
// calls (ScriptingTestSupport.h).
#include "ScriptingTestSupport.h"

#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>

#include <GameContract/Asset.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace scriptingmanagertest {

using namespace LevelServer;
using namespace scriptingtest;

namespace {

// The log level is set under this full name, while captured lines carry the shorter
// "scripting.ScriptingManager" that managerLines() compares with. A renamed logger means changing
// both, or the checks for zero lines would pass without looking at anything.
const char* const MANAGER_LOGGER = "com.corvane.server.scripting.ScriptingManager";

// Fixture for the tests below. SetUp only prepares an archive with a working engine; each test
// calls makeManager() itself, so it can first swap the archive or fill the loader. Members are
// destroyed in reverse order, so the manager goes first, while the log capture, archive, loader
// and clock still exist.
class ScriptingManagerTest : public ::testing::Test {
protected:
    void SetUp() override { archive.openWithEngine(); }
    // As the level does: what Lua still holds (builders with their proxies among them) holds the
    // manager, so only closing the state ends that cycle.
    void TearDown() override {
        // The handle is null when a test made no manager or has already released it.
        if (manager)
            manager->close();
    }

    // Stores the new manager in the fixture as well as returning it. A second call in one test
    // overwrites the handle without closing the old manager, so a test that loops has to call
    // close() itself.
    eng::Handle<ScriptingManager> makeManager() {
        manager = new ScriptingManager(loader, clock);
        return manager;
    }

    // Keeps the manager's own lines in the order they were logged. Lines from other loggers are
    // left out, so a count of zero says nothing about them.
    std::vector<testsupport::CapturedLine> managerLines() const {
        std::vector<testsupport::CapturedLine> result;
        const std::vector<testsupport::CapturedLine> all = capture.lines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].logger == "scripting.ScriptingManager")
                result.push_back(all[i]);
        return result;
    }

    // Tests compare this with 0 to show that a call took off the Lua stack whatever it had put
    // there. It needs an open manager, because getLuaState() throws after close().
    int stackHeight() { return lua_gettop(manager->getLuaState().getState()); }

    // With the threshold at WARN, the exact line counts in the tests are counts of warnings and
    // errors.
    testsupport::ScopedLogLevel level{MANAGER_LOGGER, eng::LEVEL_WARN};
    testsupport::CaptureAppender capture;
    ScriptArchive archive;
    eng::Handle<MapGOLoader> loader{new MapGOLoader()};
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock()};
    eng::Handle<LevelI> levelObject{new LevelI()};
    eng::Handle<ScriptingManager> manager;
};

TEST_F(ScriptingManagerTest, OpensASandboxWithKvxAndTheBoundClasses) {
    makeManager();
    // Construction with a working engine logs no warning or error; the engine failures further
    // down show what would appear here.
    EXPECT_EQ(0u, managerLines().size());
    EXPECT_EQ("serverengine", evalText(*manager, "return engineMode"));
    EXPECT_EQ("cpp", evalText(*manager, "return kvx.platform"));
    EXPECT_EQ("true", evalText(*manager, "return disableCPULimiter"));
    EXPECT_EQ("function function function function",
              evalText(*manager, "return table.concat({type(kvx.loadresource), type(kvx.gettime), "
                                 "type(kvx.loadsgo), type(kvx.loadcgo)}, ' ')"));
    // The classes of this library, and those of the libraries below it, without naming them here.
    EXPECT_EQ("table table table table table table",
              evalText(*manager, "return table.concat({type(UUID), type(GOLoader), type(LevelI), "
                                 "type(LuaLogger), type(HitResult), type(TestBuilder)}, ' ')"));
    // type(os.execute) also shows that os itself is still there: indexing a nil os would raise an
    // error instead of giving "nil".
    EXPECT_EQ("nil nil nil nil nil nil",
              evalText(*manager, "return table.concat({type(io), type(require), type(debug), type(package), "
                                 "type(dofile), type(os.execute)}, ' ')"));
    EXPECT_EQ(0, stackHeight());
}

TEST_F(ScriptingManagerTest, UuidsAreNewEveryTimeAndLoadersAndLevelsCannotBeBuiltFromLua) {
    makeManager();
    // A UUID in text form has 36 characters, 32 hexadecimal digits and 4 hyphens. Calling the
    // class and calling its new method are both tried, one for each value.
    EXPECT_EQ("36 36 true", evalText(*manager, "local a, b = UUID():randomUUID(), UUID:new():randomUUID() "
                                               "return #a .. ' ' .. #b .. ' ' .. tostring(a ~= b)"));
    for (const char* code : {"return GOLoader()", "return GOLoader:new()", "return LevelI()"}) {
        SCOPED_TRACE(code);
        // The inner parentheses cut the results of pcall down to the first, so the text is just
        // "false" without the error message.
        EXPECT_EQ("false", evalText(*manager, std::string("return (pcall(function() ") + code + " end))"));
    }
    // select(2, ...) picks the error message out of the results of pcall. GOLoader is passed to
    // new explicitly, as a colon call would do. The text is searched for rather than compared
    // whole, so anything around it does not matter.
    EXPECT_NE(std::string::npos,
              evalText(*manager, "return select(2, pcall(GOLoader.new, GOLoader))").find("GOLoader cannot be constructed"));
    EXPECT_EQ("function function", evalText(*manager, "return type(GOLoader.loadSGO) .. ' ' .. type(GOLoader.loadCGO)"));
}

// Without an Engine table every Engine call fails as a LuaException and is handled like any
// other failure: logged, or logged and rethrown. Nothing crashes, and kvx goes on working.
TEST_F(ScriptingManagerTest, AManagerWithoutAWorkingEngineStaysUsable) {
    typedef std::vector<std::pair<int, std::string> > Lines;
    const int WARN = eng::LEVEL_WARN;
    const int ERROR = eng::LEVEL_ERROR;
    // One kind of engine script with its expected outcome: constructionLines holds the level and
    // the start of each line logged while constructing, in order, and callFailure is a text found
    // in the errors of later Engine calls. A script that returns 42 passes construction silently,
    // since its value is not nil, and fails only when a call tries to index the number.
    struct Case {
        const char* name;
        const char* engine; // null: no engine script in the archive
        Lines constructionLines;
        const char* callFailure;
    } cases[] = {
        {"missing", nullptr,
         Lines{{WARN, "\"serverengine.lua\": resource not found"}, {ERROR, "Failed to load script engine."}},
         "script engine not loaded"},
        {"syntax error", "return {",
         Lines{{ERROR, "LuaException loading script engine\n"}, {ERROR, "Failed to load script engine."}},
         "script engine not loaded"},
        {"raising", "error('no engine today')",
         Lines{{ERROR, "LuaException loading script engine\n"}, {ERROR, "Failed to load script engine."}},
         "script engine not loaded"},
        {"returning nil", "return nil", Lines{{ERROR, "Failed to load script engine."}}, "script engine not loaded"},
        {"returning a number", "return 42", Lines{}, "attempt to index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ZipBuilder zip;
        // Every archive gets this script, so that the end of the loop can show kvx.loadresource
        // working whatever the engine did.
        zip.add("scripts/other.lua", "return 'other'");
        if (c.engine)
            zip.add("scripts/serverengine.lua", c.engine);
        archive.open(zip);
        // Drops what earlier rounds logged, so the lines read next come from this construction
        // alone.
        capture.clear();
        makeManager();

        const std::vector<testsupport::CapturedLine> lines = managerLines();
        // An assertion that stops the test, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(c.constructionLines.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(c.constructionLines[i].first, lines[i].level);
            // find() returning 0 means the message starts with the expected text; what follows it,
            // such as the details of the Lua error, is left open. The same idiom is used
            // throughout these tests.
            EXPECT_EQ(0u, lines[i].message.find(c.constructionLines[i].second)) << lines[i].message;
        }
        if (std::string(c.name) == "syntax error") {
            EXPECT_NE(std::string::npos, lines[0].message.find("syntax error during pre-compilation"));
        }
        if (std::string(c.name) == "raising") {
            EXPECT_NE(std::string::npos, lines[0].message.find("no engine today"));
        }

        capture.clear();
        manager->activate(levelObject, makeScriptable("a", manager.get()));
        const std::vector<testsupport::CapturedLine> after = managerLines();
        // One activate() gives two lines: the enter that comes first fails and is logged, then the
        // activation itself is tried and fails too. Neither failure reaches the caller.
        ASSERT_EQ(2u, after.size());
        EXPECT_EQ(0u, after[0].message.find("Failure running Engine.enter\n"));
        EXPECT_EQ(0u, after[1].message.find("failed to activate scriptable\n"));
        EXPECT_NE(std::string::npos, after[1].message.find(c.callFailure));

        bool starting = false, available = false;
        // The two other ways of failing: a metadata query rethrows to its caller, while
        // buildScriptable() returns false and leaves the reason in the builder.
        EXPECT_THROW(manager->getCharacterMetadata("character.a", "", starting, available), LuaException);
        eng::Handle<TestBuilder> builder(new TestBuilder(levelObject, "monster", "monster.goblin"));
        EXPECT_FALSE(manager->buildScriptable(builder));
        ASSERT_EQ(1u, builder->errors.size());
        EXPECT_NE(std::string::npos, builder->errors[0].find(c.callFailure));

        EXPECT_EQ("other", evalText(*manager, "return kvx.loadresource('other')()"));
        EXPECT_EQ(0, stackHeight());
        // The next round overwrites the handle, and TearDown closes only the last manager. Closing
        // here ends this one even if its Lua state still holds something that refers back to it.
        manager->close();
    }
}

TEST_F(ScriptingManagerTest, ActivateAllEntersAndInitialisesEachThenActivatesOneBatch) {
    makeManager();
    std::vector<eng::Handle<Scriptable> > scriptables;
    for (const char* id : {"a", "b", "c"})
        scriptables.push_back(makeScriptable(id, manager.get()));
    // The replacement answer stores what it was given in the global seen, which is read back after
    // the call.
    evalText(*manager, "answers.activateBatch = function(level, list) seen = tostring(level) .. ' ' .. #list end");

    manager->activateAll(levelObject, scriptables);

    // Three scriptables give four enters, one before each initialize and one more before the
    // single activateBatch that takes the whole list.
    EXPECT_EQ("enter initialize:a enter initialize:b enter initialize:c enter activateBatch:a,b,c",
              recordedCalls(*manager));
    EXPECT_EQ(0u, evalText(*manager, "return seen").find("LevelI ("));
    EXPECT_NE(std::string::npos, evalText(*manager, "return seen").find(" 3"));
    EXPECT_EQ(0u, managerLines().size());
}

TEST_F(ScriptingManagerTest, AFailingInitializeStopsActivateAll) {
    makeManager();
    std::vector<eng::Handle<Scriptable> > scriptables;
    for (const char* id : {"a", "b", "c"})
        scriptables.push_back(makeScriptable(id, manager.get()));
    // Only the second of three fails, so the record can show both what happened before the failure
    // and that nothing came after it.
    static_cast<TestScriptable*>(scriptables[1].get())->failInitialize = true;

    EXPECT_THROW(manager->activateAll(levelObject, scriptables), eng::IllegalArgumentException);
    // The last enter belongs to b, whose initialize threw. There is no entry for c and no
    // activateBatch, so a stays initialised but is never activated.
    EXPECT_EQ("enter initialize:a enter", recordedCalls(*manager));
}

TEST_F(ScriptingManagerTest, EachEngineCallEntersFirstAndPassesItsArguments) {
    makeManager();
    const eng::Handle<Scriptable> a = makeScriptable("a", manager.get());
    const eng::Handle<Scriptable> b = makeScriptable("b", manager.get());
    // The explicit enter() is recorded once, and activate() then makes its own. That is why the
    // expected text starts with two enters in a row.
    manager->enter();
    manager->activate(levelObject, a);
    manager->deactivate(levelObject, b);
    manager->activateBatch(levelObject, {a, b});
    manager->deactivateBatch(levelObject, {b});
    manager->garbageCollect();
    manager->printMemory();
    manager->profile();
    EXPECT_EQ("enter enter activate:a enter deactivate:b enter activateBatch:a,b enter deactivateBatch:b "
              "enter garbageCollect enter printMemory enter profile",
              recordedCalls(*manager));
    EXPECT_EQ(0u, managerLines().size());
    EXPECT_EQ(0, stackHeight());
}

// Housekeeping calls have no result to give back, so a Lua error in one ends as a single log line
// and the caller goes on. The metadata queries further down rethrow instead.
TEST_F(ScriptingManagerTest, FailingHousekeepingCallsAreLoggedAndDropped) {
    makeManager();
    const eng::Handle<Scriptable> a = makeScriptable("a", manager.get());
    // function names the entry of the engine's failing table, call runs the matching manager
    // method, and level and message describe the one line that results. Only profile is logged as
    // a warning; the others are errors.
    struct Case {
        const char* function;
        std::function<void()> call;
        int level;
        const char* message;
    } cases[] = {
        {"activate", [&] { manager->activate(levelObject, a); }, eng::LEVEL_ERROR, "failed to activate scriptable\n"},
        {"activateBatch", [&] { manager->activateBatch(levelObject, {a}); }, eng::LEVEL_ERROR,
         "failed to activate scriptables\n"},
        {"deactivate", [&] { manager->deactivate(levelObject, a); }, eng::LEVEL_ERROR,
         "failed to deactivate scriptable\n"},
        {"deactivateBatch", [&] { manager->deactivateBatch(levelObject, {a}); }, eng::LEVEL_ERROR,
         "failed to deactivate scriptables\n"},
        {"garbageCollect", [&] { manager->garbageCollect(); }, eng::LEVEL_ERROR, "failed to garbage collect\n"},
        {"printMemory", [&] { manager->printMemory(); }, eng::LEVEL_ERROR, "Failed to print lua memory usage\n"},
        {"profile", [&] { manager->profile(); }, eng::LEVEL_WARN, "LuaException profiling\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Assigning a whole new table also clears the failure of the round before, so exactly one
        // function fails at a time. enter is not in it, which is why one line is expected and not
        // two.
        evalText(*manager, std::string("failing = {") + c.function + " = true}");
        capture.clear();
        c.call();
        const std::vector<testsupport::CapturedLine> lines = managerLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.level, lines[0].level);
        EXPECT_EQ(0u, lines[0].message.find(c.message)) << lines[0].message;
        // The text of the Lua error has to be in the log line, as the line is the only trace of a
        // dropped failure.
        EXPECT_NE(std::string::npos, lines[0].message.find(std::string(c.function) + " failed"));
        EXPECT_EQ(0, stackHeight());
    }

    // A failing enter is logged, and the call goes on.
    evalText(*manager, "failing = {enter = true} calls = {}");
    capture.clear();
    manager->garbageCollect();
    // enter is in the record although it failed, and garbageCollect still follows it.
    EXPECT_EQ("enter garbageCollect", recordedCalls(*manager));
    ASSERT_EQ(1u, managerLines().size());
    EXPECT_EQ(0u, managerLines()[0].message.find("Failure running Engine.enter\n"));
}

TEST_F(ScriptingManagerTest, BuildingAScriptableHandsTheEnginesValueToTheBuilder) {
    makeManager();
    // This answer calls back into the builder while the engine is running, so it also shows that
    // the builder's id, eid and level can be read from Lua at that point.
    evalText(*manager, "answers.loadSGO = function(kind, id, extra, builder) "
                       "  return {id = builder:getId(), eid = builder:getEid(), level = tostring(builder:getLevel())} "
                       "end");
    eng::Handle<TestBuilder> builder(new TestBuilder(levelObject, "monster", "monster.goblin", "spawn"));
    // A builder without a level; Lua sees its getLevel() as nil, which the last part of the test
    // checks.
    eng::Handle<TestBuilder> orphan(new TestBuilder(nullptr, "prop", "prop.chest"));

    EXPECT_TRUE(manager->buildScriptable(builder));
    EXPECT_TRUE(manager->buildScriptable(orphan));

    // The four fields of a loadSGO entry are the kind, the id, the extra text and the id read from
    // the builder. The orphan has no extra text, hence the two commas in a row.
    EXPECT_EQ("enter loadSGO:monster,monster.goblin,spawn,monster.goblin enter loadSGO:prop,prop.chest,,prop.chest",
              recordedCalls(*manager));
    // Stops the test here if either script is missing, since both are dereferenced below.
    ASSERT_TRUE(builder->script && orphan->script);
    EXPECT_EQ(1, builder->loads);
    LuaState& state = manager->getLuaState();
    lua_State* L = state.getState();
    // The script table is pushed first and each lua_getfield adds one value above it, so the table
    // moves from -1 to -2 to -3. Afterwards id is at -3, eid at -2 and level at -1.
    builder->script->push(state);
    lua_getfield(L, -1, "id");
    lua_getfield(L, -2, "eid");
    lua_getfield(L, -3, "level");
    EXPECT_STREQ("monster.goblin", lua_tostring(L, -3));
    EXPECT_STREQ("", lua_tostring(L, -2));
    EXPECT_EQ(0, std::string(lua_tostring(L, -1)).find("LevelI ("));
    orphan->script->push(state);
    lua_getfield(L, -1, "level");
    EXPECT_STREQ("nil", lua_tostring(L, -1));
    // These values were pushed by hand with no LuaStackGuard, so the stack has to be emptied by
    // hand.
    lua_settop(L, 0);
    EXPECT_EQ(0u, managerLines().size());
}

TEST_F(ScriptingManagerTest, AFailingLevelDefinitionFallsBackToTheGenericLevelScript) {
    makeManager();
    // An answer given as a table lists the results of the call, so the outer braces are that list
    // and the inner table is its one result. loadSGO fails while load succeeds, which leaves the
    // fallback as the only way to a script.
    evalText(*manager, "failing.loadSGO = true answers.load = {{script = 'generic'}}");
    eng::Handle<TestBuilder> builder(new TestBuilder(levelObject, "script", "level.castle"));

    EXPECT_TRUE(manager->buildScriptable(builder));

    // The fallback calls load with the kind level and the name generic, but with the same builder:
    // the last field is still level.castle.
    EXPECT_EQ("enter loadSGO:script,level.castle,,level.castle enter load:level,generic,,level.castle",
              recordedCalls(*manager));
    const std::vector<testsupport::CapturedLine> lines = managerLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    EXPECT_EQ("Failed to load level metadata SGO 'level.castle', falling back to 'level/generic' script.",
              lines[0].message);
    // A failure the fallback makes good is not reported to the builder. It leaves only the warning
    // above.
    EXPECT_TRUE(builder->errors.empty());
    ASSERT_TRUE(builder->script);
    EXPECT_EQ(1, builder->loads);
}

// Covers the two entry points. load() called directly throws ScriptableBuilderException, while
// buildScriptable() turns a failed loadSGO into a false result. In both, the builder receives the
// error once and no script.
TEST_F(ScriptingManagerTest, AFailingScriptEndsTheBuildThroughTheBuilder) {
    makeManager();
    struct Case {
        const char* failing;
        const char* warning;
        const char* message;
    } cases[] = {
        {"loadSGO", "LuaException loading SGO\n", "loadSGO failed"},
        {"load", "LuaException loading script\n", "load failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Both functions fail in both rounds. A monster gets no generic fallback, so the first
        // round still ends with the message of loadSGO.
        evalText(*manager, std::string("failing = {loadSGO = true, load = true}"));
        capture.clear();
        eng::Handle<TestBuilder> builder(new TestBuilder(levelObject, "monster", "monster.goblin"));
        if (std::string(c.failing) == "load") {
            EXPECT_THROW(manager->load("monster", "goblin", "", builder), ScriptableBuilderException);
        } else {
            EXPECT_FALSE(manager->buildScriptable(builder));
        }

        ASSERT_EQ(1u, builder->errors.size());
        EXPECT_EQ(0u, builder->errors[0].find(std::string("runtime error\n") + c.message)) << builder->errors[0];
        EXPECT_FALSE(builder->script);
        const std::vector<testsupport::CapturedLine> lines = managerLines();
        // load() logs its warning and leaves the exception to the caller, which gives one line.
        // buildScriptable() adds an error line for the exception it does not pass on, which gives
        // two.
        ASSERT_EQ(std::string(c.failing) == "load" ? 1u : 2u, lines.size());
        EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
        EXPECT_EQ(0u, lines[0].message.find(c.warning));
        if (lines.size() == 2) {
            EXPECT_EQ(eng::LEVEL_ERROR, lines[1].level);
            EXPECT_EQ(0u, lines[1].message.find("Scriptable build error:\n"));
            EXPECT_NE(std::string::npos, lines[1].message.find("ScriptableBuilderException"));
        }
        EXPECT_EQ(0, stackHeight());
    }
}

// Scripts are found as NAME.lua in scripts, client_scripts and server_scripts, in this order,
// then with the dots of NAME made folders.
TEST_F(ScriptingManagerTest, ScriptsAreLookedUpByFolderThenByDottedPath) {
    // Each script returns its own path, so a result names the file that was found. The pairs
    // settle one choice each: a.b puts scripts before client_scripts, c.d puts client_scripts
    // before server_scripts, and e.f shows that a dotted file in the last folder still wins over
    // scripts/e/f.lua in the first. g.h exists only as a folder path.
    archive.openWithEngine({
        {"scripts/a.b.lua", "return 'scripts/a.b'"},
        {"client_scripts/a.b.lua", "return 'client_scripts/a.b'"},
        {"client_scripts/c.d.lua", "return 'client_scripts/c.d'"},
        {"server_scripts/c.d.lua", "return 'server_scripts/c.d'"},
        {"server_scripts/e.f.lua", "return 'server_scripts/e.f'"},
        {"scripts/e/f.lua", "return 'scripts/e/f'"},
        {"server_scripts/g/h.lua", "return 'server_scripts/g/h'"},
        {"scripts/broken.lua", "return {"},
    });
    makeManager();
    const struct {
        const char* name;
        const char* found;
    } cases[] = {
        {"a.b", "scripts/a.b"}, {"c.d", "client_scripts/c.d"}, {"e.f", "server_scripts/e.f"},
        {"e/f", "scripts/e/f"}, {"g.h", "server_scripts/g/h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // kvx.loadresource returns the compiled script without running it; the trailing () runs
        // it.
        EXPECT_EQ(c.found, evalText(*manager, std::string("return kvx.loadresource('") + c.name + "')()"));
    }
    // The places tried in vain before a script is found are not logged, even for g.h, which is
    // found last.
    EXPECT_EQ(0u, managerLines().size());

    // A missing script is not a Lua error: the caller gets nil and a message with the name as it
    // was asked for. The log line checked below has the name with its dots already made into
    // slashes.
    EXPECT_EQ("nil|couldn't find script 'level.generic'",
              evalText(*manager, "local c, m = kvx.loadresource('level.generic') return tostring(c) .. '|' .. m"));
    const std::vector<testsupport::CapturedLine> lines = managerLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    EXPECT_EQ("\"level/generic.lua\": resource not found", lines[0].message);

    // Lua would readily turn 42 into a string, but the name has to be a string already. Both this
    // and a syntax error come back as nil and a message, so a script must look at the first result
    // before calling it.
    EXPECT_EQ(0u, evalText(*manager, "local c, m = kvx.loadresource(42) return tostring(c) .. '|' .. m")
                      .find("nil|Lua value type mismatch. found 'number', expected 'string'"));
    EXPECT_EQ(0u, evalText(*manager, "local c, m = kvx.loadresource('broken') return tostring(c) .. '|' .. m")
                      .find("nil|syntax error during pre-compilation:"));
    // A name that would leave the script folders finds nothing.
    EXPECT_EQ("nil", evalText(*manager, "return (kvx.loadresource('../scripts/a.b'))"));
}

TEST_F(ScriptingManagerTest, LoadScriptLeavesTheChunkOnTheGivenStateUnrun) {
    archive.openWithEngine({{"scripts/counter.lua", "counted = (counted or 0) + 1 return counted"}});
    makeManager();
    LuaState& state = manager->getLuaState();
    // loadScript is static and needs only a name and a state, so it can be called without going
    // through a manager.
    ASSERT_TRUE(ScriptingManager::loadScript("counter", state));
    EXPECT_EQ(1, stackHeight());
    // The global is still nil, so loading has not run the script. evalText works above the waiting
    // chunk and leaves it in place.
    EXPECT_EQ("nil", evalText(*manager, "return counted"));
    // Runs the chunk with no arguments and one result. The call takes the chunk off the stack, so
    // index -1 is the returned count.
    state.protectedCall(0, 1);
    EXPECT_EQ(1, state.get<int>(-1));
    lua_settop(state.getState(), 0);
    EXPECT_FALSE(ScriptingManager::loadScript("absent", state));
    EXPECT_EQ(0, stackHeight());
}

TEST_F(ScriptingManagerTest, GameObjectTextsComeFromTheLoaderAndItsFailuresAreLuaErrors) {
    // The length is given because the text contains a zero byte: 6 + 1 + 4 = 11 characters.
    // Without it the string would end after "goblin", and the test could not show that Lua
    // receives the whole text.
    loader->sgo["monster.goblin"] = std::string("goblin\0text", 11);
    loader->cgo["fx.spark"] = "spark";
    makeManager();
    EXPECT_EQ("11 spark", evalText(*manager, "return #kvx.loadsgo('monster.goblin') .. ' ' .. kvx.loadcgo('fx.spark')"));
    // An id the loader has no text for gives an empty string, not nil and not an error.
    EXPECT_EQ("0", evalText(*manager, "return #kvx.loadsgo('absent')"));
    for (const char* function : {"loadsgo", "loadcgo"}) {
        SCOPED_TRACE(function);
        // An exception from the loader reaches Lua as an error that pcall can catch, with the
        // loader's message alone and no script position before it.
        EXPECT_EQ("false disk on fire",
                  evalText(*manager, std::string("local ok, m = pcall(kvx.") + function +
                                         ", 'explode') return tostring(ok) .. ' ' .. m"));
        // A wrong argument type raises an error here, unlike kvx.loadresource, which returns nil
        // and a message.
        EXPECT_EQ(0u, evalText(*manager, std::string("return select(2, pcall(kvx.") + function + ", {}))")
                          .find("Lua value type mismatch. found 'table', expected 'string'"));
    }
}

// Single precision: from 2^30 microseconds on, readings come in steps of 128 microseconds.
TEST_F(ScriptingManagerTest, GetTimeReadsTheServerClockInSinglePrecision) {
    makeManager();
    // A float has 24 significant bits, so between 2^30 and 2^31 neighbouring values are 2^(30-23)
    // = 128 apart.
    const int64_t base = int64_t(1) << 30;
    // Sets the clock, calls kvx.gettime and returns the number it gives. The value is read as a
    // number, so no digits are lost in a text. The return value is computed before the guard
    // leaves scope and puts the stack back to empty.
    const auto reading = [&](int64_t microseconds) {
        clock->set(IceUtil::Time::microSeconds(microseconds));
        LuaState& state = manager->getLuaState();
        LuaStackGuard guard(state.getState(), 0);
        lua_getfield(state.getState(), LUA_GLOBALSINDEX, "kvx");
        lua_getfield(state.getState(), -1, "gettime");
        state.protectedCall(0, 1);
        return lua_tonumber(state.getState(), -1);
    };
    // The division by 1000 rounds to a float as well: 1073741.824 becomes 1073741.875, as floats
    // of that size are 0.125 apart.
    EXPECT_EQ(static_cast<double>(1073741824.0f / 1000.0f), reading(base));
    // 63 is less than half a step, so this time rounds down to the base and gives the same
    // reading.
    EXPECT_EQ(reading(base), reading(base + 63));
    // 100 is more than half a step, so the time rounds up to base + 128. The result of the
    // division is then 1073742.0, the next float after the reading at the base.
    EXPECT_EQ(static_cast<double>(static_cast<float>(base + 128) / 1000.0f), reading(base + 100));
    EXPECT_NE(reading(base), reading(base + 128));
    // 2500 microseconds are 2.5 milliseconds. Small times like this one are exact, which also
    // fixes the unit of the result.
    EXPECT_EQ(2.5, reading(2500));
}

TEST_F(ScriptingManagerTest, MetadataFlagsAreReadOnlyWhenTheyAreBooleans) {
    makeManager();
    // The n field states how many results there are, which the length of a Lua table cannot do
    // reliably when the last one is nil. 'yes' and 1 count as true in a Lua condition, yet they
    // must not set the flags, and with {} there is nothing to read at all.
    const struct {
        const char* answer;
        bool starting;
        bool available;
    } cases[] = {
        {"{n = 2, true, nil}", true, false},
        {"{false, true}", false, true},
        {"{true, true}", true, true},
        {"{n = 2, 'yes', 1}", false, false},
        {"{}", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        evalText(*manager, std::string("answers.getCharacterMetadata = ") + c.answer);
        // Reset for each case, because a result that is not a boolean leaves the variable
        // untouched and an old true would otherwise carry over.
        bool starting = false, available = false;
        manager->getCharacterMetadata("character.a", "text", starting, available);
        EXPECT_EQ(c.starting, starting);
        EXPECT_EQ(c.available, available);
        EXPECT_EQ(0, stackHeight());
    }
}

TEST_F(ScriptingManagerTest, MetadataQueriesReadTheirResults) {
    makeManager();
    evalText(*manager, "answers.getCoinsMetadata = {250} answers.getRelicMetadata = {true} "
                       "answers.getLevelMetadata = {'The Keep', true, false} answers.getUpgradeCosts = {{10, 20, 30}} "
                       "answers.getCharacterMetadata = function(id, text) got = id .. '|' .. text end");
    // The starting values differ from the answers, so a result that was not read would show.
    // listed begins as true because its answer is false, and costs begins with one entry to show
    // whether it is replaced or extended.
    int coins = 7;
    bool relic = false, unlocked = false, listed = true;
    std::string name = "unset";
    std::vector<int> costs = {1};
    manager->getCoinsMetadata("coins.small", "c", coins);
    manager->getRelicMetadata("relic.horn", "r", relic);
    manager->getLevelMetadata("level.keep", "l", name, unlocked, listed);
    manager->getUpgradeCosts("config.upgrades", "u", costs);
    bool starting = false, available = false;
    manager->getCharacterMetadata("character.a", "the text", starting, available);
    EXPECT_EQ(250, coins);
    EXPECT_TRUE(relic);
    EXPECT_EQ("The Keep", name);
    EXPECT_TRUE(unlocked);
    EXPECT_FALSE(listed);
    // The costs are appended: the 1 that was there stays in front of 10, 20 and 30. A caller that
    // wants only the new costs has to pass an empty vector.
    EXPECT_EQ((std::vector<int>{1, 10, 20, 30}), costs);
    // Shows that the text travels as the second argument, which the record of calls does not
    // include.
    EXPECT_EQ("character.a|the text", evalText(*manager, "return got"));
    EXPECT_EQ("enter getCoinsMetadata:coins.small enter getRelicMetadata:relic.horn enter getLevelMetadata:level.keep "
              "enter getUpgradeCosts:config.upgrades enter getCharacterMetadata:character.a",
              recordedCalls(*manager));

    // Results of other types leave the values as they were.
    evalText(*manager, "answers.getCoinsMetadata = {'many'} answers.getRelicMetadata = {1} "
                       "answers.getLevelMetadata = {n = 3, nil, 'yes', 0} answers.getUpgradeCosts = {7}");
    manager->getCoinsMetadata("coins.small", "c", coins);
    manager->getRelicMetadata("relic.horn", "r", relic);
    manager->getLevelMetadata("level.keep", "l", name, unlocked, listed);
    manager->getUpgradeCosts("config.upgrades", "u", costs);
    EXPECT_EQ(250, coins);
    EXPECT_TRUE(relic);
    EXPECT_EQ("The Keep", name);
    EXPECT_TRUE(unlocked);
    EXPECT_FALSE(listed);
    // The answer 7 is a number and not a list, so nothing is appended and the four entries remain.
    EXPECT_EQ(4u, costs.size());
    EXPECT_EQ(0u, managerLines().size());
}

TEST_F(ScriptingManagerTest, FailingMetadataQueriesAreLoggedAndRethrown) {
    makeManager();
    // Three ways to fail: a number where the level's name should be, an error raised by the engine
    // function itself, and a table where the stripped text should be. A nil name is merely
    // skipped, as the test above shows, but a number is refused.
    evalText(*manager, "answers.getLevelMetadata = {42, true, true} failing.getRelicMetadata = true "
                       "answers.stripDependents = {{}}");
    std::string name = "unset";
    bool unlocked = false, listed = false, relic = false;
    std::vector<GameContract::AssetId> dependents;
    const struct {
        const char* function;
        std::function<void()> call;
        const char* inside;
    } cases[] = {
        {"getLevelMetadata", [&] { manager->getLevelMetadata("level.keep", "", name, unlocked, listed); },
         "Lua value type mismatch. found 'number', expected 'string'"},
        {"getRelicMetadata", [&] { manager->getRelicMetadata("relic.horn", "", relic); }, "getRelicMetadata failed"},
        {"stripDependents",
         [&] { manager->stripDependents(makeAssetId("a", GameContract::SGO), "", dependents); },
         "Lua value type mismatch. found 'table', expected 'string'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        capture.clear();
        // Caught by hand instead of with EXPECT_THROW, so that the message can be examined as well
        // as the type.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const LuaException& e) {
            EXPECT_NE(std::string::npos, e.message().find(c.inside)) << e.message();
        }
        const std::vector<testsupport::CapturedLine> lines = managerLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(eng::LEVEL_ERROR, lines[0].level);
        EXPECT_EQ(0u, lines[0].message.find(std::string("Failure running Engine.") + c.function + "\n"));
        EXPECT_NE(std::string::npos, lines[0].message.find(c.inside));
        EXPECT_EQ(0, stackHeight());
    }
    EXPECT_EQ("unset", name);
    // The engine answered true for both level flags, yet they stay false: when the name is
    // refused, the caller's other values are not changed either.
    EXPECT_FALSE(unlocked || listed || relic);
    EXPECT_TRUE(dependents.empty());
}

TEST_F(ScriptingManagerTest, StripDependentsPassesAndReadsAssetIdTables) {
    makeManager();
    // The function returns two values, the stripped text and a list of asset ids. Each id is a
    // table with a name and the name of its type, which is turned back into the GameContract
    // constant.
    evalText(*manager, "answers.stripDependents = function(id, text) "
                       "  return 'stripped ' .. text, {{name = 'fx.spark', type = 'CGO'}, {name = 'monster.imp', type = 'SGO'}} "
                       "end");
    // A first entry already in the vector shows that the ids read are added after it.
    std::vector<GameContract::AssetId> dependents = {makeAssetId("kept", GameContract::MODEL)};
    EXPECT_EQ("stripped body", manager->stripDependents(makeAssetId("monster.goblin", GameContract::SGO), "body",
                                                        dependents));
    EXPECT_EQ("enter stripDependents:monster.goblin/SGO", recordedCalls(*manager));
    ASSERT_EQ(3u, dependents.size());
    EXPECT_EQ("kept", dependents[0].name);
    EXPECT_EQ("fx.spark", dependents[1].name);
    EXPECT_EQ(GameContract::CGO, dependents[1].type);
    EXPECT_EQ("monster.imp", dependents[2].name);
    EXPECT_EQ(GameContract::SGO, dependents[2].type);

    // A second result that is no table is not read; an entry that is no table is refused.
    evalText(*manager, "answers.stripDependents = {'only text', 5}");
    EXPECT_EQ("only text", manager->stripDependents(makeAssetId("a", GameContract::SGO), "", dependents));
    EXPECT_EQ(3u, dependents.size());
    evalText(*manager, "answers.stripDependents = {'text', {'not an id'}}");
    EXPECT_THROW(manager->stripDependents(makeAssetId("a", GameContract::SGO), "", dependents), LuaException);
    // The failed call adds nothing. Its list had one entry and that was the bad one, so this does
    // not show what happens to good entries that come before a bad one.
    EXPECT_EQ(3u, dependents.size());
}

TEST_F(ScriptingManagerTest, CharactersAreKnownOnceAdded) {
    makeManager();
    EXPECT_FALSE(manager->hasCharacter("character.a"));
    manager->addCharacter("character.a");
    // Adding the same character again is allowed and changes nothing that can be seen here.
    manager->addCharacter("character.a");
    EXPECT_TRUE(manager->hasCharacter("character.a"));
    EXPECT_FALSE(manager->hasCharacter("Character.a"));
}

TEST_F(ScriptingManagerTest, ProxiesHoldOneReferenceEachAndLeaveTheValueOnTheStack) {
    makeManager();
    LuaState& state = manager->getLuaState();
    lua_State* L = state.getState();

    lua_pushnil(L);
    eng::Handle<LuaValueProxy> nilProxy(new LuaValueProxy(manager));
    // luaL_ref stores nothing for nil and returns the constant LUA_REFNIL. Such a proxy must still
    // push a nil and must be able to go away without releasing a slot.
    EXPECT_EQ(LUA_REFNIL, nilProxy->getReference());
    EXPECT_EQ(1, lua_gettop(L));
    lua_settop(L, 0);
    nilProxy->push(state);
    EXPECT_TRUE(lua_isnil(L, -1));
    nilProxy = nullptr;
    lua_settop(L, 0);

    // name is in the table itself but greet can be reached only through the metatable's __index,
    // so a plain raw lookup would not find the method.
    evalText(*manager, "held = setmetatable({name = 'held'}, {__index = {greet = function(self) return 'hi ' .. self.name end}})");
    lua_getfield(L, LUA_GLOBALSINDEX, "held");
    eng::Handle<LuaValueProxy> first(new LuaValueProxy(manager));
    eng::Handle<LuaValueProxy> second(new LuaValueProxy(manager));
    EXPECT_EQ(1, lua_gettop(L));
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    EXPECT_GE(first->getReference(), 0);
    EXPECT_GE(second->getReference(), 0);
    // Two proxies of one value have separate references. If they shared one, releasing the first
    // would take the value away from the second.
    EXPECT_NE(first->getReference(), second->getReference());
    // With the global gone, only the proxies keep the table from being collected. The collection
    // forced after the first is released leaves the second as its sole holder.
    evalText(*manager, "held = nil collectgarbage('collect')");

    first = nullptr;
    evalText(*manager, "collectgarbage('collect')");
    // A method found through the metatable, called with the value as self.
    {
        LuaStackGuard guard(L, 0);
        second->pushMethod(state, "greet");
        // The one argument is the value itself, which pushMethod has put above the function as
        // self.
        state.protectedCall(1, 1);
        EXPECT_EQ("hi held", state.get<std::string>(-1));
    }
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(ScriptingManagerTest, AProxyOfAValueThatCannotBeIndexedFailsAsALuaException) {
    makeManager();
    LuaState& state = manager->getLuaState();
    lua_State* L = state.getState();
    lua_pushnumber(L, 5);
    eng::Handle<LuaValueProxy> number(new LuaValueProxy(manager));
    lua_settop(L, 0);
    try {
        // The guard is inside the try block, so unwinding has already emptied the stack when the
        // handler runs.
        LuaStackGuard guard(L, 0);
        number->pushMethod(state, "describe");
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_NE(std::string::npos, e.message().find("attempt to index")) << e.message();
    }
    EXPECT_EQ(0, lua_gettop(L));
    const eng::Handle<LuaStateOwner> none;
    // A null owner has an exception of its own; an owner with an empty stack gives a LuaException
    // instead.
    EXPECT_THROW(LuaValueProxy proxy(none), eng::NullHandleException);
    EXPECT_THROW(LuaValueProxy proxy(manager), LuaException); // nothing on the stack to hold
}

TEST_F(ScriptingManagerTest, AfterCloseTheStateIsRefusedAndProxiesLetGoQuietly) {
    makeManager();
    LuaState& state = manager->getLuaState();
    lua_newtable(state.getState());
    eng::Handle<LuaValueProxy> proxy(new LuaValueProxy(manager));
    lua_settop(state.getState(), 0);

    manager->close();
    // Closing twice must be harmless, and TearDown closes a third time.
    manager->close();

    try {
        manager->getLuaState();
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ("LuaState Closed", e.message());
    }
    EXPECT_FALSE(manager->isLuaStateOpen());
    EXPECT_THROW(proxy->getLuaState(), LuaException);
    // An owner whose state is closed cannot be given new proxies either.
    EXPECT_THROW(new LuaValueProxy(manager), LuaException);

    capture.clear();
    manager->garbageCollect();
    const std::vector<testsupport::CapturedLine> lines = managerLines();
    // One line comes from the enter and one from garbageCollect itself. Each kind of call treats
    // the closed state like any other failure: housekeeping logs it, queries throw and builds
    // return false.
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[1].message.find("LuaState Closed"));
    int coins = 0;
    EXPECT_THROW(manager->getCoinsMetadata("coins.a", "", coins), LuaException);
    eng::Handle<TestBuilder> builder(new TestBuilder(levelObject, "monster", "monster.goblin"));
    EXPECT_FALSE(manager->buildScriptable(builder));

    proxy = nullptr; // the state is gone: nothing to release, nothing thrown
}

// A manager released without close closes its state, which lets go of what Lua held.
TEST_F(ScriptingManagerTest, ReleasingAnUnclosedManagerClosesItsState) {
    makeManager();
    bool destroyed = false;
    {
        // The block ends the C++ handle, so after it only the Lua global kept still holds the
        // scriptable. The flag is declared outside because the scriptable writes to it when
        // destroyed, later than the block.
        eng::Handle<Scriptable> scriptable = makeScriptable("kept", manager.get());
        static_cast<TestScriptable*>(scriptable.get())->destroyed = &destroyed;
        evalText(*manager, "answers.activate = function(level, s) kept = s end");
        manager->activate(levelObject, scriptable);
    }
    EXPECT_FALSE(destroyed);
    // Drops the handle without calling close(). TearDown then finds a null manager and has nothing
    // to do.
    manager = nullptr;
    EXPECT_TRUE(destroyed);
}

} // namespace

} // namespace scriptingmanagertest
