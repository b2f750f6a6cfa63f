// What the files of the Lua layer share among themselves; not for use outside lua/.
#ifndef LEVELSERVER_LUA_LUAINTERNAL_H
#define LEVELSERVER_LUA_LUAINTERNAL_H

#include <lua.hpp>

namespace LevelServer {
namespace LuaInternal {

// Registry field that holds debug.traceback in a sandboxed state, where scripts have no
// "debug" library. Scripts cannot reach the registry, so they cannot replace it.
extern const char* const kTracebackKey;

// Pushes the traceback function: the one kept in the registry, else the field "traceback" of
// the global table "debug" (states opened without the sandbox). Pushes nothing and returns
// false when there is none. Reads raw, so it never raises a Lua error.
bool pushTracebackFunction(lua_State* state);

// The text of the value at `index`: a string or a number as Lua converts it, otherwise a
// description of the value; never null.
const char* errorText(lua_State* state, int index);

} // namespace LuaInternal
} // namespace LevelServer

#endif
