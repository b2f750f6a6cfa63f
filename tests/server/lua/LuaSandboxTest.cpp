/*
 * Checks what a script can reach in the sandboxed state: which library functions exist, whether
 * precompiled code can be loaded, and whether errors still carry a traceback. The tests ask
 * through scripts of their own, so they see the globals as a level script would. The traceback
 * test also calls the C++ side after a script has replaced `debug`.
 */
#include "LuaTestSupport.h"

#include <gmock/gmock.h>

namespace luasandboxtest {

using luatest::LuaTest;
using ::testing::HasSubstr;

namespace {

class LuaSandboxTest : public LuaTest {
protected:
    // Lua evaluates the expression, so a dotted name works as long as its table exists: "os.exit"
    // gives "nil", but a field of the absent `io` would raise an error. Absent libraries are
    // therefore listed by their bare name.
    std::string typeOf(const std::string& expression) {
        run("return type(" + expression + ")", 1);
        const std::string type = state.get<std::string>(-1);
        lua_pop(L, 1);
        return type;
    }
};

TEST_F(LuaSandboxTest, ScriptsSeeOnlyTheAllowedLibraries) {
    const char* present[] = {"print", "pairs", "pcall", "setmetatable", "load", "loadstring", "table.insert",
                             "string.format", "string.dump", "math.floor", "bit.band", "os.time", "os.clock",
                             "coroutine.wrap"};
    for (const char* name : present)
        EXPECT_EQ("function", typeOf(name)) << name;
    const char* absent[] = {"io", "require", "package", "module", "debug", "ffi", "jit", "dofile", "loadfile",
                            "os.execute", "os.getenv", "os.remove", "os.exit"};
    for (const char* name : absent)
        EXPECT_EQ("nil", typeOf(name)) << name;
    // The exact count catches extra entries of `os` that the list of absent names does not
    // mention; the two are time and clock.
    run("local n = 0 for _ in pairs(os) do n = n + 1 end return n", 1);
    EXPECT_EQ(2, state.get<int>(-1));
}

TEST_F(LuaSandboxTest, LoadersAcceptTextOnly) {
    // A loader that fails returns nil and a message, and `try` stores that message. The function
    // given to load hands out the bytecode once, then nil to mark the end.
    run("local f = function() return 42 end\n"
        "local code = string.dump(f)\n"
        "local results = {}\n"
        "local function try(chunk, message) results[#results + 1] = chunk and 'loaded' or message end\n"
        "try(loadstring(code))\n"
        "try(load(code))\n"
        "try(loadstring(code, 'x', 'b'))\n"
        "try(load(code, 'x', 'bt'))\n"
        "local sent = false\n"
        "try(load(function() if sent then return nil end sent = true return code end))\n"
        "results[#results + 1] = loadstring('return 6 * 7')()\n"
        "results[#results + 1] = load('return ...', 'args', 'b')(5)\n"
        "return results",
        1);
    const std::vector<std::string> results = state.get<std::vector<std::string> >(-1);
    ASSERT_EQ(7u, results.size());
    // The first five attempts pass bytecode. Asking for mode 'b' or 'bt' does not get it in.
    for (int i = 0; i < 5; ++i)
        EXPECT_THAT(results[i], HasSubstr("wrong mode")) << i;
    EXPECT_EQ("42", results[5]);
    // Source text loads even though the script asked for mode 'b', so the script's mode does not
    // decide. The 5 comes back through `...`.
    EXPECT_EQ("5", results[6]);
}

TEST_F(LuaSandboxTest, TracebacksWorkWithoutTheDebugLibrary) {
    EXPECT_THAT(failure("local function deep() error('down here') end deep()"), HasSubstr("stack traceback:"));
    // A script cannot take the handler away by defining its own debug.
    run("debug = {traceback = function() return 'forged' end}");
    // Were the traceback looked up in the globals at this point, it would read 'forged'.
    EXPECT_THAT(state.traceback("msg"), HasSubstr("stack traceback:"));
}

} // namespace

} // namespace luasandboxtest
