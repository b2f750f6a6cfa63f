/*
 * Records the height of a Lua stack on construction and, on destruction, trims whatever was left
 * above it apart from the topmost values to keep; a null state turns both steps off.
 */
#include "lua/LuaState.h"

#include <eng/Logger>

#include <lua.hpp>

#include <exception>

namespace LevelServer {

namespace {
eng::Logger luaStackGuardLogger("com.corvane.server.lua.LuaStackGuard", __FILE__);
}

LuaStackGuard::LuaStackGuard(lua_State* state, int keep)
    : m_state(state), m_savedTop(state ? lua_gettop(state) : 0), m_keep(keep),
      m_uncaught(std::uncaught_exceptions()) {}

LuaStackGuard::~LuaStackGuard() noexcept(false) {
    if (!m_state)
        return;
    const int extra = lua_gettop(m_state) - m_savedTop - m_keep;
    if (extra < 0) {
        // Throwing while another exception unwinds would end the process; that one
        // already tells the caller that something failed.
        if (std::uncaught_exceptions() > m_uncaught) {
            ENG_LOG_ERROR(luaStackGuardLogger, "Stack corrupted! (top %d, saved %d, keep %d)", lua_gettop(m_state), m_savedTop,
                          m_keep);
            return;
        }
        throw LuaException(__FILE__, __LINE__, "Stack corrupted!");
    }
    if (m_keep == 0) {
        lua_pop(m_state, extra);
        return;
    }
    // Each pass removes the value just under the kept results: with a saved height of 2, keep 1
    // and top 5, extra is 2, slots 4 and 3 go, and the result ends in slot 3.
    for (int i = 0; i < extra; ++i)
        lua_remove(m_state, -(m_keep + 1));
}

} // namespace LevelServer
