/*
 * Exercises the C++ wrapper around a Lua state: typed reads and pushes, protected calls,
 * tracebacks, the stack guard, chunk loading and C++ functions called from Lua. Most tests push
 * values with a script or the raw Lua API, call one wrapper operation, then compare both the
 * result and the stack height, since a leftover or missing slot would shift the indices of later
 * reads. Failures are expected as LuaException with a message that is checked by its start or by
 * parts of it. Tests that need a state without the debug library, or need to watch the state
 * close, create and close their own.
 */
#include "LuaTestSupport.h"

#include "lua/LuaState.h"

#include <support/CaptureAppender.h>

#include <GameContract/LevelTypes.h>
#include <GameContract/Packing.h>

#include <eng/Logger>

#include <glm/vec3.hpp>

#include <gmock/gmock.h>

#include <stdexcept>

namespace luastatetest {

using namespace LevelServer;
using luatest::LuaTest;
using luatest::TextSource;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class LuaStateTest : public LuaTest {};

TEST(LuaStateNull, EveryOperationRefusesAMissingState) {
    // Construction with a null state succeeds; the refusal comes when an operation is called.
    LuaState state(nullptr);
    EXPECT_THROW(state.checkState(), LuaException);
    try {
        state.protectedCall(0, 0);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Null Lua State!", e.message());
        EXPECT_EQ("LuaException", e.typeName());
    }
    EXPECT_THROW(state.get<int>(1), LuaException);
    EXPECT_THROW(state.push(1), LuaException);
}

// Runs `read` on the value that `expression` gives, pushed at the stack top.
template <class T>
std::string mismatch(LuaState& state, lua_State* L, const char* expression) {
    const std::string code = std::string("return ") + expression;
    luaL_loadstring(L, code.c_str());
    // An unprotected call, so the expression must compile and must not raise an error.
    lua_call(L, 0, 1);
    // Stays empty when the read succeeds, which then fails the caller's check of the text's start.
    std::string message;
    try {
        T value;
        state.get(-1, value);
    } catch (const LuaException& e) {
        message = e.message();
    }
    lua_pop(L, 1);
    return message;
}

// A direct read does not convert between types: 5 is no string and '7' is no number, though Lua
// itself would convert both. Reads of list elements are more lenient, as the next test shows.
TEST_F(LuaStateTest, TypedReadsNameFoundAndExpectedTypes) {
    struct Case {
        std::string message;
        const char* found;
        const char* expected;
    } cases[] = {
        {mismatch<std::string>(state, L, "5"), "number", "string"},
        {mismatch<bool>(state, L, "nil"), "nil", "boolean"},
        {mismatch<int>(state, L, "'7'"), "string", "number"},
        {mismatch<float>(state, L, "{}"), "table", "number"},
        {mismatch<glm::vec3>(state, L, "1"), "number", "table"},
        {mismatch<GameContract::Vector>(state, L, "true"), "boolean", "table"},
        {mismatch<std::vector<std::string> >(state, L, "'a'"), "string", "table"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(c.message, StartsWith(std::string("Lua value type mismatch. found '") + c.found +
                                          "', expected '" + c.expected + "'"));
        EXPECT_THAT(c.message, HasSubstr("stack traceback:"));
    }
    // An argument that is not there at all.
    try {
        // One past the top is an index that holds nothing, which Lua reports as 'no value' rather
        // than 'nil'.
        state.get<std::string>(lua_gettop(L) + 1);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_THAT(e.message(), StartsWith("Lua value type mismatch. found 'no value', expected 'string'"));
    }
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStateTest, TypedReadsConvert) {
    // The string read stops at the zero byte, and 7.9 loses its fraction. Reads into an unsigned
    // char keep the low eight bits: 300 - 256 = 44, and -1 becomes 255.
    run("return 'ab\\0cd', 2.5, 7.9, true, 300, -1", 6);
    EXPECT_EQ("ab", state.get<std::string>(1));
    EXPECT_FLOAT_EQ(2.5f, state.get<float>(2));
    EXPECT_EQ(7, state.get<int>(3));
    EXPECT_TRUE(state.get<bool>(4));
    EXPECT_EQ(44, state.get<unsigned char>(5));
    EXPECT_EQ(255, state.get<unsigned char>(6));
    // Empties the stack so that the five tables below start at index 1.
    lua_settop(L, 0);

    // In the second table the named x, y, z win over the stray 7 at position 1. List elements of
    // the wrong type keep their place and read as a default: "" for a table or boolean, 0 for 'x'
    // among ints, an empty list for 'no'. The number 5 turns into "5".
    run("return {1, 2, 3}, {x = 4, y = 5, z = 6, 7}, {'a', 5, {}, true, 'b'}, {3, 'x', 1}, {{1, 2}, 'no', {}}", 5);
    EXPECT_EQ(glm::vec3(1, 2, 3), state.get<glm::vec3>(1));
    EXPECT_EQ(glm::vec3(4, 5, 6), state.get<glm::vec3>(2));
    EXPECT_EQ((std::vector<std::string>{"a", "5", "", "", "b"}), state.get<std::vector<std::string> >(3));
    EXPECT_EQ((std::vector<int>{3, 0, 1}), state.get<std::vector<int> >(4));
    EXPECT_EQ((std::vector<std::vector<int> >{{1, 2}, {}, {}}), state.get<std::vector<std::vector<int> > >(5));
    EXPECT_EQ(5, lua_gettop(L));
}

TEST_F(LuaStateTest, PackedVectorsClampAndNaNGivesZero) {
    // A coordinate is stored as 32768 + 32 * value without the fraction: 1.03 * 32 = 32.96, which
    // gives 32800. The range ends at 0 for -1024 and at 65535 for 1023.96875, and values beyond
    // are held there. A missing x counts as 0 and so packs to 32768.
    struct Case {
        const char* x;
        int packed;
    } cases[] = {{"0", 32768}, {"-1024", 0}, {"1.03", 32800}, {"1023.96875", 65535}, {"5000", 65535},
                 {"-5000", 0}, {"0/0", 0},   {"1/0", 65535},  {"nil", 32768}};
    for (const Case& c : cases) {
        run(std::string("return {x = ") + c.x + ", y = -1024, z = 0}", 1);
        const GameContract::Vector v = state.get<GameContract::Vector>(1);
        // Compares the stored 16 bits as an unsigned number, so the upper half of the range does
        // not turn negative.
        EXPECT_EQ(c.packed, static_cast<uint16_t>(v.x)) << c.x;
        EXPECT_EQ(0, static_cast<uint16_t>(v.y));
        EXPECT_EQ(32768, static_cast<uint16_t>(v.z));
        lua_settop(L, 0);
    }
}

TEST_F(LuaStateTest, PropInfoReadsEveryField) {
    // The first entry fills the fields with values that need converting; the second has wrong
    // types and gaps, to show the defaults.
    run("return {{id = 'p1', goId = 'coin', quantity = 70000, position = {x = 1.03, y = 0, z = -1024},"
        "  scale = {x = 1, y = 1, z = 1}, orientation = 300.7, invisible = true, targetable = 1,"
        "  sourcePos = {x = 2}, useSourcePos = false},"
        " {goId = {}, quantity = -1, orientation = -1, position = 5}}",
        1);
    const std::vector<GameContract::PropInfo> props = state.get<std::vector<GameContract::PropInfo> >(1);
    ASSERT_EQ(2u, props.size());
    const GameContract::PropInfo& p = props[0];
    EXPECT_EQ("p1", p.id);
    EXPECT_EQ("coin", p.goId);
    // Only the low 16 bits survive: 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<Ice::Short>(70000 & 0xFFFF), p.quantity);
    EXPECT_EQ(32800, static_cast<uint16_t>(p.position.x));
    EXPECT_EQ(0, static_cast<uint16_t>(p.position.z));
    EXPECT_EQ(32800, static_cast<uint16_t>(p.scale.y));
    // 300.7 is cut to 300 and then wraps in eight bits: 300 - 256 = 44.
    EXPECT_EQ(44, p.orientation);
    EXPECT_TRUE(p.invisible);
    // The script gave the number 1, which counts as true here.
    EXPECT_TRUE(p.targetable);
    // x = 2 adds 2 * 32 = 64 to the origin's 32768; the y left out of the table stays at the
    // origin.
    EXPECT_EQ(32768 + 64, static_cast<uint16_t>(p.sourcePos.x));
    EXPECT_EQ(32768, static_cast<uint16_t>(p.sourcePos.y));
    EXPECT_FALSE(p.useSourcePos);
    // Missing or non-text names read as "", a position that is no table as the origin.
    const GameContract::PropInfo& q = props[1];
    EXPECT_EQ("", q.id);
    EXPECT_EQ("", q.goId);
    EXPECT_EQ(-1, q.quantity);
    EXPECT_EQ(255, q.orientation);
    EXPECT_EQ(32768, static_cast<uint16_t>(q.position.x));
    EXPECT_FALSE(q.invisible);
    EXPECT_EQ(1, lua_gettop(L));
}

TEST_F(LuaStateTest, TableReadsRunNoMetamethods) {
    // A result read after the call has returned must not raise a Lua error: nothing would catch it.
    run("return setmetatable({}, {__index = function() error('trap') end})", 1);
    // The table is empty, so a lookup that honoured __index would call the trap. Raw lookups find
    // nil and give the defaults.
    EXPECT_EQ(GameContract::packPosition(0, 0, 0).x, state.get<GameContract::Vector>(1).x);
    EXPECT_EQ(glm::vec3(0, 0, 0), state.get<glm::vec3>(1));
    EXPECT_EQ("", state.get<GameContract::PropInfo>(1).id);
}

TEST_F(LuaStateTest, ProtectedCallOfNilReportsRuntimeErrorWithTraceback) {
    // The 11 is a marker below the call. The nil stands where the function belongs, and the 1 is
    // its argument.
    lua_pushinteger(L, 11);
    lua_pushnil(L);
    lua_pushinteger(L, 1);
    try {
        state.protectedCall(1, 1);
        FAIL();
    } catch (const LuaException& e) {
        const std::string message = e.message();
        // The message is built as a fixed heading, then Lua's own error text, then the traceback,
        // closed by a newline.
        EXPECT_THAT(message, StartsWith("runtime error\n"));
        EXPECT_THAT(message, HasSubstr("attempt to call a nil value"));
        EXPECT_THAT(message, HasSubstr("stack traceback:"));
        EXPECT_EQ('\n', message.back());
    }
    // The failed call removed the function slot and its argument and left no error value, so just
    // the marker remains.
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_EQ(11, lua_tointeger(L, 1));
}

// With the marker at index 1, the function and its two arguments give way to the two results: 3 +
// 4 = 7 at index 2 and 3 * 4 = 12 at index 3.
TEST_F(LuaStateTest, ProtectedCallLeavesResultsInPlaceOfTheFunction) {
    lua_pushinteger(L, 11);
    run("return function(a, b) return a + b, a * b end", 1);
    lua_pushinteger(L, 3);
    lua_pushinteger(L, 4);
    state.protectedCall(2, 2);
    ASSERT_EQ(3, lua_gettop(L));
    EXPECT_EQ(11, lua_tointeger(L, 1));
    EXPECT_EQ(7, lua_tointeger(L, 2));
    EXPECT_EQ(12, lua_tointeger(L, 3));
    // Error values that are not text still give a message.
    EXPECT_THAT(failure("error({})"), HasSubstr("runtime error\n(error object is not a string)"));
}

TEST(LuaStateWithoutDebug, CallsWorkAndTracebacksSaySo) {
    // luaL_newstate opens no libraries. With just the base library added, there is no
    // debug.traceback to call.
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    {
        LuaState state(L);
        EXPECT_EQ("debug module unavailable", state.traceback("msg"));
        luaL_loadstring(L, "return 1 + 1");
        state.protectedCall(0, 1);
        EXPECT_EQ(2, state.get<int>(-1));
        lua_pop(L, 1);
        luaL_loadstring(L, "error('plain')");
        try {
            state.protectedCall(0, 0);
            FAIL();
        } catch (const LuaException& e) {
            EXPECT_THAT(e.message(), HasSubstr("plain"));
            // The error text must still come through when no traceback can be added to it.
            EXPECT_THAT(e.message(), ::testing::Not(HasSubstr("stack traceback")));
        }
        EXPECT_EQ(0, lua_gettop(L));
    }
    lua_close(L);
}

TEST_F(LuaStateTest, TracebackLeavesTheStackAlone) {
    lua_pushinteger(L, 1);
    const std::string text = state.traceback("where?");
    EXPECT_THAT(text, StartsWith("where?\nstack traceback:"));
    EXPECT_EQ(1, lua_gettop(L));
    // A null message is accepted, and a string is still pushed.
    state.pushTraceback(nullptr);
    EXPECT_EQ(LUA_TSTRING, lua_type(L, -1));
}

TEST_F(LuaStateTest, StackGuardRestoresOrRefusesACorruptedStack) {
    // Three nils form the base height that the guards below start from.
    lua_settop(L, 3);
    {
        // The second argument is the number of results to keep above the starting height. With 0,
        // the two extra slots are cut when the scope ends.
        LuaStackGuard guard(L, 0);
        lua_settop(L, 5);
    }
    EXPECT_EQ(3, lua_gettop(L));
    {
        // Two results kept on top, the values pushed below them removed.
        LuaStackGuard guard(L, 2);
        // Four pushes take the height from 3 to 7. Keeping the top two moves 8 from index 6 to 4
        // and 9 from index 7 to 5, which leaves a height of 5.
        lua_pushstring(L, "scratch");
        lua_pushstring(L, "scratch");
        lua_pushinteger(L, 8);
        lua_pushinteger(L, 9);
    }
    ASSERT_EQ(5, lua_gettop(L));
    EXPECT_EQ(8, lua_tointeger(L, 4));
    EXPECT_EQ(9, lua_tointeger(L, 5));
    lua_settop(L, 3);
    try {
        LuaStackGuard guard(L, 0);
        // The height falls below the 3 the guard started from. The lost slot cannot be put back,
        // so this is corruption rather than something to trim.
        lua_settop(L, 2);
    } catch (const LuaException& e) {
        EXPECT_EQ("Stack corrupted!", e.message());
    }
    EXPECT_EQ(2, lua_gettop(L));
    try {
        // Starting from 2 with one result promised, the scope would have to end at 3 or more; it
        // ends at 2, one short.
        LuaStackGuard guard(L, 1);
        lua_settop(L, 2);
    } catch (const LuaException& e) {
        EXPECT_EQ("Stack corrupted!", e.message());
    }
}

TEST_F(LuaStateTest, StackGuardDuringUnwindingLogsInsteadOfThrowing) {
    testsupport::CaptureAppender capture;
    lua_settop(L, 3);
    try {
        // The guard's destructor runs while the runtime_error is in flight. A second exception
        // leaving it then would end the process through std::terminate, so the corruption goes to
        // the log and the first error reaches the handler.
        LuaStackGuard guard(L, 0);
        lua_settop(L, 1);
        throw std::runtime_error("first failure");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("first failure", e.what());
    }
    EXPECT_TRUE(capture.contains("Stack corrupted!"));
}

TEST_F(LuaStateTest, LongChunksStreamThroughTheReadBuffer) {
    std::string code = "local t = 0\n";
    while (code.size() < 5000)
        code += "t = t + 1 -- padding padding padding padding padding\n";
    // One newline ends the `local t = 0` line and the others each end one increment, so the count
    // less one is the value the chunk returns.
    const int lines = static_cast<int>(std::count(code.begin(), code.end(), '\n')) - 1;
    code += "return t";
    // Kept as a raw pointer to read the counter later; `source` holds the object meanwhile.
    TextSource* text = new TextSource("long.lua", code, false, 700);
    eng::Handle<eng::ResourceSource> source(text);
    state.loadChunk(source);
    state.protectedCall(0, 1);
    EXPECT_EQ(lines, state.get<int>(1));
    // The text has at least 5008 bytes, and 5008 / 700 is a little over 7, so eight reads are the
    // minimum.
    EXPECT_GE(text->reads, 8); // pieces of 700 bytes, then the end
}

TEST_F(LuaStateTest, CompileErrorsNameTheChunk) {
    eng::Handle<eng::ResourceSource> source(new TextSource("scripts/bad.lua", "return +"));
    try {
        state.loadChunk(source);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_THAT(e.message(), StartsWith("syntax error during pre-compilation:scripts/bad.lua:1:"));
        EXPECT_THAT(e.message(), HasSubstr("stack traceback:"));
    }
    // Neither a half-built chunk nor the error text stays on the stack after a failed load.
    EXPECT_EQ(0, lua_gettop(L));
    // A null source is reported with the engine's handle exception, not as a LuaException.
    EXPECT_THROW(state.loadChunk(nullptr), eng::NullHandleException);
}

TEST_F(LuaStateTest, BytecodeChunksAreRefused) {
    run("return string.dump(function() return 42 end)", 1);
    size_t length = 0;
    // Bytecode contains zero bytes, at which the typed string read would stop, so the length is
    // fetched as well. The bytes are copied before the pop, after which Lua may free them.
    const char* bytes = lua_tolstring(L, 1, &length);
    const std::string bytecode(bytes, length);
    lua_pop(L, 1);
    try {
        state.loadChunk(new TextSource("compiled.lua", bytecode));
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_THAT(e.message(), StartsWith("syntax error during pre-compilation:"));
        EXPECT_THAT(e.message(), HasSubstr("wrong mode"));
    }
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStateTest, AFailingStreamFailsTheLoad) {
    // At 3011 bytes the text needs more than one piece of 1024, and the second read is the one
    // that throws. The first piece alone is valid Lua, a return followed by a comment, so a loader
    // that took the failure for the end of the text would succeed.
    std::string code = "return 1 --";
    code.append(3000, 'x');
    try {
        state.loadChunk(new TextSource("broken.lua", code, true));
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_THAT(e.message(), StartsWith("cannot read @broken.lua: disk on fire"));
    }
    EXPECT_EQ(0, lua_gettop(L));
}

// Counts live objects, to show whether destructors run when a call ends in an error.
struct Tracked {
    static int alive;
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;

// Adds its two arguments and, depending on the sum, returns, throws a C++ exception or raises a
// Lua error. A wrong argument type adds a fourth way out, from the typed read.
class Adder : public CppFunction {
public:
    static int deleted;
    ~Adder() override { ++deleted; }
    int call(LuaState& state) override {
        // Alive on each way out of the call, so a skipped destructor would show in the count.
        Tracked local;
        const int sum = state.get<int>(1) + state.get<int>(2);
        if (sum < 0)
            throw std::runtime_error("negative sum");
        if (sum == 0)
            luaL_error(state.getState(), "zero sum"); // a Lua error through this C++ frame
        state.push(sum);
        // The number of results that were pushed, as Lua expects from a C function.
        return 1;
    }
};
int Adder::deleted = 0;

TEST(LuaStateRegisteredFunctions, RunAndTurnExceptionsIntoLuaErrors) {
    // The counter is static and would keep its value if the test ran again in the same process.
    Adder::deleted = 0;
    lua_State* L = newSandboxedLuaState();
    {
        LuaState state(L);
        lua_createtable(L, 0, 0);
        // The function goes into the table on top of the stack, which setfield then pops and
        // publishes as the global `kvx`.
        state.registerFunction(new Adder(), "add", "add");
        lua_setfield(L, LUA_GLOBALSINDEX, "kvx");
        // pcall returns false and the message, and select(2, ...) keeps the message. The sums are
        // 5, then -1 for the C++ exception, then a type mismatch, then 0 for the Lua error.
        luaL_loadstring(L, "local results = {kvx.add(2, 3)}\n"
                           "results[2] = select(2, pcall(kvx.add, 2, -3))\n"
                           "results[3] = select(2, pcall(kvx.add, 2, 'x'))\n"
                           "results[4] = select(2, pcall(kvx.add, 2, -2))\n"
                           "return results");
        state.protectedCall(0, 1);
        const std::vector<std::string> results = state.get<std::vector<std::string> >(1);
        ASSERT_EQ(4u, results.size());
        EXPECT_EQ("5", results[0]);
        EXPECT_EQ("negative sum", results[1]);
        EXPECT_THAT(results[2], StartsWith("Lua value type mismatch. found 'string', expected 'number'"));
        EXPECT_THAT(results[3], HasSubstr("zero sum"));
        // Every C++ object of the calls was destroyed, also where a Lua error unwound the frame.
        EXPECT_EQ(0, Tracked::alive);
    }
    // The Lua state owns the function object: the end of the LuaState wrapper leaves it alone, and
    // lua_close deletes it.
    EXPECT_EQ(0, Adder::deleted);
    lua_close(L);
    EXPECT_EQ(1, Adder::deleted);
}

TEST_F(LuaStateTest, PushVectorCallsTheScriptsVectorProtected) {
    // No script has defined `Vector` yet, so the push ends as an exception, with nothing left on
    // the stack.
    try {
        state.pushVector(glm::vec3(1, 2, 3));
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_THAT(e.message(), StartsWith("runtime error\n"));
    }
    EXPECT_EQ(0, lua_gettop(L));
    run("Vector = function(x, y, z) return {x = x, y = y, z = z, kind = 'Vector'} end");
    state.push(glm::vec3(1.5f, -2, 3));
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_EQ(glm::vec3(1.5f, -2, 3), state.get<glm::vec3>(1));
    // The field is set by the script's own function, which proves that the push went through it.
    lua_getfield(L, 1, "kind");
    EXPECT_STREQ("Vector", lua_tostring(L, -1));
}

TEST_F(LuaStateTest, PushesBasicValues) {
    // The push keeps all three bytes, zero included, although a typed read of the same string
    // would stop after "a".
    state.push(std::string("a\0b", 3));
    state.push("text");
    state.push(7);
    state.push(0.25f);
    state.push(true);
    state.push(static_cast<unsigned char>(200));
    ASSERT_EQ(6, lua_gettop(L));
    size_t length = 0;
    lua_tolstring(L, 1, &length);
    EXPECT_EQ(3u, length);
    EXPECT_STREQ("text", lua_tostring(L, 2));
    EXPECT_EQ(LUA_TNUMBER, lua_type(L, 3));
    // 0.25 is exact in float and double alike, so plain equality holds.
    EXPECT_EQ(0.25, lua_tonumber(L, 4));
    EXPECT_EQ(1, lua_toboolean(L, 5));
    EXPECT_EQ(200, lua_tonumber(L, 6));
}

} // namespace

} // namespace luastatetest
