// The definition reader's parser against LuaJIT compiling the same text.
//
//   BM_DefinitionParseAgainstLuaJIT  a 20 KB definition text (a character-like table: nested
//                                    parameters, lists, maps of FX tables, quoted ids, numbers and
//                                    words); in each iteration the client's LuaParser parses it,
//                                    and LuaJIT's luaL_loadbuffer compiles "return " and the text
//                                    as a chunk (never run), in turn, so that load on the machine
//                                    falls on both alike. Only the parse and the compile are timed.
//                                    Counters: the median time of each and their ratio (goal: at
//                                    most 1).
//
// LuaJIT compiles on one state, warmed by a compile before the timing, whose compiled chunk is
// dropped and collected after each turn, outside the time. A fresh state for every compile would
// time the state's memory being faulted in (its allocator maps new pages for every state, dozens
// of page faults a compile, which a virtual machine can make cost several times the compile
// itself) rather than the compile; the parser, for its part, works on the process's warm heap.
#include "lua/LuaParser.h"

#include <eng/Buffer>
#include <eng/Logger>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

std::string definitionText() {
    std::string text = "{ script = \"cgo/character\", parent = \"character.base\", parameters = {\n";
    text += "  name = \"knight\", health = 120, speed = 4.5, isPlayable = true,\n";
    int i = 0;
    while (text.size() < 20 * 1024) {
        if (i > 0) text += ",\n";
        text += "  [\"ability.primary." + std::to_string(i) + "\"] = { damage = " + std::to_string(10 + i) +
                ", range = 2.5, targetTypes = { [1] = \"MONSTER\", [2] = \"PROP\" },\n"
                "    fxs = { [1] = { cgo = \"fx.combat.hit." + std::to_string(i) + "\", name = \"hit\" },\n"
                "            [2] = { foley = \"foley.swing\", keyframe = \"swing\" } },\n"
                "    attachment = { kind = \"Local\", pointType = \"AttachmentPoint\", pointName = \"Hand\", "
                "translate = { 0, 1.25, -0.5 } } }";
        ++i;
    }
    return text + "\n} }\n";
}

void BM_DefinitionParseAgainstLuaJIT(benchmark::State& state) {
    const std::string text = definitionText();
    const std::string chunk = "return " + text;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(bytes, bytes + text.size()));
    std::vector<double> parseSeconds, compileSeconds;
    lua_State* lua = luaL_newstate();
    if (luaL_loadbuffer(lua, chunk.data(), chunk.size(), "character.knight") != 0) {
        lua_close(lua);
        state.SkipWithError("LuaJIT did not compile the text");
        return;
    }
    lua_settop(lua, 0);
    lua_gc(lua, LUA_GCCOLLECT, 0);
    bool parseFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == parseFirst) {
                const Clock::time_point start = Clock::now();
                GameClient::LuaParser parser(nullptr, "character.knight", buffer);
                parseSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (parser.errorCount() != 0 || parser.getEntries().size() != 3) state.SkipWithError("the parse failed");
            } else {
                const Clock::time_point start = Clock::now();
                const int result = luaL_loadbuffer(lua, chunk.data(), chunk.size(), "character.knight");
                compileSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                lua_settop(lua, 0);
                lua_gc(lua, LUA_GCCOLLECT, 0);
                if (result != 0) state.SkipWithError("LuaJIT did not compile the text");
            }
        }
        parseFirst = !parseFirst;
    }
    lua_close(lua);
    const double parse = median(parseSeconds);
    const double compile = median(compileSeconds);
    state.counters["parse_us"] = parse * 1e6;
    state.counters["luajit_us"] = compile * 1e6;
    state.counters["ratio"] = parse / compile;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DefinitionParseAgainstLuaJIT)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
