// The Lua state in which the level server runs its scripts.
#ifndef LEVELSERVER_LUA_LUASANDBOX_H
#define LEVELSERVER_LUA_LUASANDBOX_H

struct lua_State;

namespace LevelServer {

// Opens a new Lua state for scripts that come with the game content. Scripts get the base,
// table, string, math and bit libraries and, of os, only os.time and os.clock. There is no
// dofile, loadfile, debug, io, package, require, ffi or jit; load and loadstring accept text
// only, so no bytecode ever runs. debug.traceback is kept where only LuaState reaches it, for
// the error handler of protected calls and the missing-method error.
//
// The caller owns the state and closes it with lua_close. LuaException when it cannot be made.
lua_State* newSandboxedLuaState();

} // namespace LevelServer

#endif
