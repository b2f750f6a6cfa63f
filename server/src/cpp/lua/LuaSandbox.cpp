#include "lua/LuaSandbox.h"

#include "lua/LuaInternal.h"
#include "lua/LuaState.h"

#include <string>

namespace LevelServer {

namespace {

void openLibrary(lua_State* L, const char* name, lua_CFunction open) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// load and loadstring with their mode argument forced to "t"; upvalue 1 is the original.
// Both take (chunk, chunkname, mode, ...): the mode is argument 3.
int loadTextOnly(lua_State* L) {
    if (lua_gettop(L) < 3)
        lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void wrapLoader(lua_State* L, const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    lua_pushcclosure(L, &loadTextOnly, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

// Sets _LOADED[name] (the table of opened libraries) to the value on the stack top, and pops it.
void setLoaded(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 2);
}

// Runs protected, so that running out of memory half-way is an error, not a panic.
int setUpSandbox(lua_State* L) {
    openLibrary(L, "", luaopen_base);
    openLibrary(L, LUA_TABLIBNAME, luaopen_table);
    openLibrary(L, LUA_STRLIBNAME, luaopen_string);
    openLibrary(L, LUA_MATHLIBNAME, luaopen_math);
    openLibrary(L, LUA_BITLIBNAME, luaopen_bit);
    openLibrary(L, LUA_OSLIBNAME, luaopen_os);
    openLibrary(L, LUA_DBLIBNAME, luaopen_debug);

    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadfile");
    wrapLoader(L, "load");
    wrapLoader(L, "loadstring");

    // os keeps only its clocks.
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    lua_createtable(L, 0, 2);
    lua_getfield(L, -2, "time");
    lua_setfield(L, -2, "time");
    lua_getfield(L, -2, "clock");
    lua_setfield(L, -2, "clock");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    setLoaded(L, LUA_OSLIBNAME);
    lua_pop(L, 1);

    // debug leaves only its traceback, in the registry.
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
    lua_getfield(L, -1, "traceback");
    lua_setfield(L, LUA_REGISTRYINDEX, LuaInternal::kTracebackKey);
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
    lua_pushnil(L);
    setLoaded(L, LUA_DBLIBNAME);
    return 0;
}

} // namespace

lua_State* newSandboxedLuaState() {
    lua_State* L = luaL_newstate();
    if (!L)
        throw LuaException(__FILE__, __LINE__, "cannot create a Lua state");
    if (lua_cpcall(L, &setUpSandbox, nullptr) != 0) {
        const std::string message = std::string("cannot open the Lua libraries: ") + LuaInternal::errorText(L, -1);
        lua_close(L);
        throw LuaException(__FILE__, __LINE__, message);
    }
    return L;
}

} // namespace LevelServer
