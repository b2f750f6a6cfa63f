// The one way C++ code runs inside a C function that Lua calls.
//
// A C++ exception must never cross a Lua frame, and a Lua error must never skip a C++
// destructor. So every such C function is split in two: LuaBoundary::run executes the C++
// part (its objects live only inside run's frame) and turns a C++ exception into a pushed
// message; the C function then raises the Lua error itself, with no C++ object alive:
//
//     int myClosure(lua_State* L) {
//         const int results = LuaBoundary::run(L, [](LuaState& state) { ...; return 1; },
//                                              LuaBoundary::exceptionText);
//         if (results < 0)
//             return lua_error(L);   // the message is on the stack top
//         return results;
//     }
//
// A Lua error raised by a Lua API call inside the C++ part (a metamethod, a memory error)
// unwinds through it as LuaJIT's own foreign exception, running destructors on the way; run
// lets it pass untouched.
#ifndef LEVELSERVER_LUA_LUABOUNDARY_H
#define LEVELSERVER_LUA_LUABOUNDARY_H

#include "lua/LuaState.h"

#include <lua.hpp>

#include <exception>
#include <string>

namespace LevelServer {
namespace LuaBoundary {

// The text of an exception for a Lua error: an engine exception's message (its what() also
// holds a C++ stack trace), any other std::exception's what().
std::string exceptionMessage(const std::exception& e);

// The Lua error text of a C++ exception: exceptionMessage of a std::exception (null for any
// other thrown value), else "unknown exception".
std::string exceptionText(const std::exception* e);

// Runs body(LuaState&) over `state` and returns its result (>= 0). A C++ exception is caught,
// describe(pointer to it, or null) gives the message, which is pushed, and run returns -1.
template <class Body, class Describe>
int run(lua_State* state, Body&& body, Describe&& describe) {
    std::string message;
    try {
        LuaState wrapper(state);
        return body(wrapper);
    } catch (const std::exception& e) {
        message = describe(&e);
    } catch (...) {
        if (!std::current_exception())
            throw; // a Lua error: it is LuaJIT's to unwind
        message = describe(static_cast<const std::exception*>(nullptr));
    }
    lua_pushlstring(state, message.data(), message.size());
    return -1;
}

// For finalizers, which cannot report: a C++ exception is logged at Error and dropped.
void logDroppedException(const std::exception* e);

template <class Body>
void runQuietly(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        logDroppedException(&e);
    } catch (...) {
        if (!std::current_exception())
            throw;
        logDroppedException(nullptr);
    }
}

} // namespace LuaBoundary
} // namespace LevelServer

#endif
