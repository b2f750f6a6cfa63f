// Scripts and game-object definitions as text chunks compiled into the sandboxed state, as the
// scripting manager loads them (text only; the chunk is compiled, never run). loadChunk documents
// LuaException; anything else, and any memory fault, is a finding. So is a compiled chunk that is
// not a function, or a stack left other than one value higher.
#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"

#include "FuzzSupport.h"

#include <eng/ResourceSource>

#include <lua.hpp>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The source is zero-terminated text: a chunk ends at its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    lua_State* L = LevelServer::newSandboxedLuaState();
    {
        LevelServer::LuaState state(L);
        const int top = lua_gettop(L);
        try {
            state.loadChunk(new eng::StringResourceSource(text.c_str()));
            if (lua_gettop(L) != top + 1 || !lua_isfunction(L, -1)) fuzzsupport::fail("loadChunk left no function");
        } catch (const LevelServer::LuaException&) {
            if (lua_gettop(L) != top) fuzzsupport::fail("a failed loadChunk left the stack changed");
        }
    }
    lua_close(L);
    return 0;
}
