#include "levelscene/LuaBatchRequest.h"

#include "lua/LuaValueProxy.h"

#include <eng/Logger>

#include <lua.hpp>

namespace LevelServer {

namespace {

eng::Logger luaBatchRequestLogger("com.corvane.server.leveldata.LuaBatchRequest", __FILE__);

} // namespace

LuaBatchRequest::LuaBatchRequest(lua_State* state, const eng::Handle<LuaValueProxy>& scriptObject)
    : m_luaState(state), m_scriptObject(scriptObject), m_recordCount(0), m_batchIndex(0) {}

LuaBatchRequest::~LuaBatchRequest() {
    try {
        discard();
    } catch (...) {
        // Nothing to give back to a state that is gone.
    }
}

lua_State* LuaBatchRequest::openState() {
    // The proxy's owner knows whether the state is still open; its getLuaState says so.
    m_scriptObject->getLuaState();
    m_luaState.checkState();
    return m_luaState.getState();
}

void LuaBatchRequest::add(int32_t listenerId, const std::string& entityId, uint8_t flag) {
    lua_State* L = openState();
    if (!lua_checkstack(L, 4))
        throw LuaException(__FILE__, __LINE__, "Lua stack overflow");
    if (m_recordCount == 0) {
        lua_newtable(L);
        m_batchIndex = lua_gettop(L);
    }
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, listenerId);
    lua_setfield(L, -2, "id");
    lua_pushlstring(L, entityId.data(), entityId.size());
    lua_setfield(L, -2, "entity");
    lua_pushnumber(L, flag);
    lua_setfield(L, -2, "flag");
    ++m_recordCount;
    lua_rawseti(L, m_batchIndex, m_recordCount);
}

void LuaBatchRequest::flush() {
    if (m_recordCount <= 0)
        return;
    bool stateOpen = false;
    try {
        lua_State* L = openState();
        stateOpen = true;
        LuaState& state = m_scriptObject->getLuaState();
        // Nothing should lie above the batch; should anything, it is not the script's.
        lua_settop(L, m_batchIndex);
        m_scriptObject->pushMethod(state, "updateScene");
        // batch, updateScene, script object -> updateScene, script object, batch
        lua_pushvalue(L, m_batchIndex);
        lua_remove(L, m_batchIndex);
        state.protectedCall(2, 0);
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(luaBatchRequestLogger, "LuaException\n%s", e);
    } catch (...) {
        clear(stateOpen);
        throw;
    }
    clear(stateOpen);
}

void LuaBatchRequest::discard() {
    if (m_recordCount <= 0)
        return;
    bool stateOpen = false;
    try {
        openState();
        stateOpen = true;
    } catch (...) {
        clear(false);
        throw;
    }
    clear(stateOpen);
}

void LuaBatchRequest::clear(bool stateOpen) {
    // The batch sits at m_batchIndex, or is gone with the failed call that took it: either way
    // the stack goes back to what lay below it.
    if (stateOpen && m_batchIndex > 0 && lua_gettop(m_luaState.getState()) >= m_batchIndex - 1)
        lua_settop(m_luaState.getState(), m_batchIndex - 1);
    m_recordCount = 0;
    m_batchIndex = 0;
}

} // namespace LevelServer
