#include "lua/LuaValueProxy.h"

#include "lua/LuaState.h"

#include <lua.hpp>

namespace LevelServer {

namespace {

// Run protected by pushFieldProtected: arguments the value and the key.
int indexValue(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

} // namespace

void pushFieldProtected(LuaState& state, int index, const char* name) {
    lua_State* L = state.getState();
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    // The common case, a function of a plain table, is what lua_getfield would find first.
    if (lua_type(L, index) == LUA_TTABLE) {
        lua_pushstring(L, name);
        lua_rawget(L, index);
        if (!lua_isnil(L, -1))
            return;
        lua_pop(L, 1);
    }
    lua_pushcfunction(L, &indexValue);
    lua_pushvalue(L, index);
    lua_pushstring(L, name);
    state.protectedCall(2, 1);
}

LuaValueProxy::LuaValueProxy(const eng::Handle<LuaStateOwner>& owner) : m_owner(owner), m_reference(LUA_NOREF) {
    lua_State* L = m_owner->getLuaState().getState();
    if (lua_gettop(L) == 0)
        throw LuaException(__FILE__, __LINE__, "no Lua value to hold: the stack is empty");
    lua_pushvalue(L, -1);
    m_reference = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaValueProxy::~LuaValueProxy() {
    // Destructors never throw: a state that has been closed took every value with it.
    if (m_reference == LUA_NOREF || !m_owner || !m_owner->isLuaStateOpen())
        return;
    try {
        luaL_unref(m_owner->getLuaState().getState(), LUA_REGISTRYINDEX, m_reference);
    } catch (const LuaException&) {
    }
    m_reference = LUA_NOREF;
}

LuaState& LuaValueProxy::getLuaState() const { return m_owner->getLuaState(); }

void LuaValueProxy::push(LuaState& state) const {
    lua_rawgeti(state.getState(), LUA_REGISTRYINDEX, m_reference);
}

void LuaValueProxy::pushMethod(LuaState& state, const char* name) const {
    lua_State* L = state.getState();
    push(state);
    pushFieldProtected(state, -1, name);
    lua_insert(L, -2);
}

} // namespace LevelServer
