/*
 * Loads scripts, calls Lua functions and registers C++ ones for a single lua_State, turning Lua
 * failures into C++ exceptions. A script reaches the parser in pieces from a stream, and its
 * compiled chunk stays on the stack for a later protected call. In the other direction, a C++
 * function sits behind a pointer in a userdata that a Lua closure carries as its upvalue, so
 * garbage collection decides when it is deleted. The stream and the read error are members because
 * the reader callback, which gets the wrapper as its data pointer, shares them with the load.
 */
#include "lua/LuaState.h"

#include "lua/LuaBoundary.h"
#include "lua/LuaInternal.h"

#include <eng/ResourceSource>

#include <glm/vec3.hpp>

#include <exception>

namespace LevelServer {

namespace {

const int kReadBufferSize = 1024;

const char* callStatusText(int status) {
    switch (status) {
    case LUA_ERRRUN:
        return "runtime error";
    case LUA_ERRMEM:
        return "memory allocation error";
    case LUA_ERRERR:
        return "error during error handling";
    default:
        return "unknown error";
    }
}

const char* loadStatusText(int status) {
    switch (status) {
    case LUA_ERRSYNTAX:
        return "syntax error during pre-compilation";
    case LUA_ERRMEM:
        return "memory allocation error";
    default:
        return "unknown error";
    }
}

// The closure of a registered function: upvalue 1 is the userdata that holds it.
int callCppFunction(lua_State* L) {
    CppFunction* function = *static_cast<CppFunction**>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = LuaBoundary::run(L, [function](LuaState& state) { return function->call(state); },
                                         LuaBoundary::exceptionText);
    // Raised only after run has returned, because lua_error does not come back and would cut short
    // any C++ scope still open here. A real result count is zero or more, which leaves negative
    // values free to mean failure.
    if (results < 0)
        return lua_error(L);
    return results;
}

// "__gc" of the holder of a registered function.
int deleteCppFunction(lua_State* L) {
    CppFunction** holder = static_cast<CppFunction**>(lua_touserdata(L, 1));
    if (holder && *holder) {
        // The pointer is cleared before the delete, so a second finalizer call on the same holder
        // finds null and does nothing.
        CppFunction* function = *holder;
        *holder = nullptr;
        LuaBoundary::runQuietly([function] { delete function; });
    }
    return 0;
}

// Run protected by pushVector: upvalue-free, arguments x, y, z.
int callVectorConstructor(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Vector");
    lua_insert(L, 1);
    lua_call(L, 3, 1);
    return 1;
}

} // namespace

namespace LuaInternal {

const char* const kTracebackKey = "LevelServer.traceback";

// Leaves the function on the stack when it returns true, and the stack as it was when it returns
// false. Raw reads keep metamethods of the registry or the globals from running here.
bool pushTracebackFunction(lua_State* L) {
    lua_pushstring(L, kTracebackKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    lua_pushstring(L, "debug");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "traceback");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_isfunction(L, -1))
            return true;
    }
    lua_pop(L, 1);
    return false;
}

const char* errorText(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return text ? text : "(error object is not a string)";
}

} // namespace LuaInternal

std::string LuaException::typeName() const { return "LuaException"; }

CppFunction::~CppFunction() {}

LuaState::LuaState(lua_State* state) : m_state(state) {}

LuaState::~LuaState() {}

void LuaState::checkState() const {
    if (!m_state)
        throw LuaException(__FILE__, __LINE__, "Null Lua State!");
}

lua_State* LuaState::getState() const {
    checkState();
    return m_state;
}

const char* LuaState::readChunk(lua_State*, void* data, size_t* size) {
    LuaState* self = static_cast<LuaState*>(data);
    *size = 0;
    if (!self->m_inputStream)
        return nullptr;
    // An exception must not cross the parser's frames; it is kept and reported once the
    // load has returned, and the chunk read so far is thrown away.
    try {
        const int32_t count = self->m_inputStream->read(self->m_readBuffer.get(), kReadBufferSize);
        if (count > 0) {
            *size = static_cast<size_t>(count);
            return self->m_readBuffer.get();
        }
    } catch (const std::exception& e) {
        self->m_readError = LuaBoundary::exceptionMessage(e);
        if (self->m_readError.empty())
            self->m_readError = "read failed";
    } catch (...) {
        if (!std::current_exception())
            throw; // a Lua error on its way out
        self->m_readError = "read failed";
    }
    // Reached at the end of the stream and after a failure alike; with the stream gone, a further
    // call by the parser gets null at once.
    self->m_inputStream = nullptr;
    return nullptr;
}

void LuaState::loadChunk(const eng::Handle<eng::ResourceSource>& source) {
    checkState();
    const std::string name = source->getName();
    m_inputStream = source->openStream();
    m_readError.clear();
    if (!m_readBuffer)
        m_readBuffer.reset(new char[kReadBufferSize]);
    const std::string chunkName = "@" + name;
    const int status = lua_loadx(m_state, &LuaState::readChunk, this, chunkName.c_str(), "t");
    m_inputStream = nullptr;
    // Checked before the status, because the text read before the failure may compile on its own.
    // lua_loadx leaves one value in either case, so one pop restores the stack.
    if (!m_readError.empty()) {
        lua_pop(m_state, 1); // the chunk or the error
        const std::string message = "cannot read " + chunkName + ": " + m_readError;
        m_readError.clear();
        throw LuaException(__FILE__, __LINE__, withTraceback(message));
    }
    if (status == 0)
        return;
    std::string message = loadStatusText(status);
    message += ":";
    message += LuaInternal::errorText(m_state, -1);
    lua_pop(m_state, 1);
    throw LuaException(__FILE__, __LINE__, withTraceback(message));
}

void LuaState::protectedCall(int nargs, int nresults) {
    checkState();
    lua_State* L = m_state;
    // With top 5 and nargs 2 the function is at 3; the handler goes in at 3 and moves the function
    // to 4. Being absolute, the index still finds the handler below the results or the error
    // afterwards.
    const int functionIndex = lua_gettop(L) - nargs;
    int handler = 0;
    if (LuaInternal::pushTracebackFunction(L)) {
        lua_insert(L, functionIndex);
        handler = functionIndex;
    }
    const int status = lua_pcall(L, nargs, nresults, handler);
    if (handler)
        lua_remove(L, handler);
    if (status == 0)
        return;
    std::string message = callStatusText(status);
    message += "\n";
    message += LuaInternal::errorText(L, -1);
    message += "\n";
    lua_pop(L, 1);
    // No traceback is added here: the handler, when there is one, ran while the failed call's
    // frames still existed, and they are gone by now.
    throw LuaException(__FILE__, __LINE__, message);
}

void LuaState::registerFunction(CppFunction* function, const char* metatableName, const char* fieldName) {
    if (!m_state) {
        delete function; // it was handed over
        checkState();
    }
    lua_State* L = m_state;
    CppFunction** holder = static_cast<CppFunction**>(lua_newuserdata(L, sizeof(CppFunction*)));
    *holder = function;
    // A prefix of its own keeps these metatables apart from those of the bound classes,
    // which the registry holds under the bare class names.
    const std::string registryName = std::string("CppFunction.") + metatableName;
    // A name used before gives back the same metatable, and __gc is simply set again. The holder
    // already has its pointer when the metatable is attached, so the finalizer never reads an
    // unset one.
    luaL_newmetatable(L, registryName.c_str());
    lua_pushcfunction(L, &deleteCppFunction);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &callCppFunction, 1);
    lua_setfield(L, -2, fieldName);
}

void LuaState::pushTraceback(const char* message) {
    checkState();
    lua_State* L = m_state;
    if (!LuaInternal::pushTracebackFunction(L)) {
        lua_pushstring(L, "debug module unavailable");
        return;
    }
    if (message) {
        lua_pushstring(L, message);
        lua_call(L, 1, 1);
    } else {
        lua_call(L, 0, 1);
    }
}

std::string LuaState::traceback(const char* message) {
    pushTraceback(message);
    const char* text = lua_tostring(m_state, -1);
    // Copied before the pop, since Lua may free the string once it is off the stack.
    std::string result = text ? text : "";
    lua_pop(m_state, 1);
    return result;
}

std::string LuaState::withTraceback(const std::string& message) { return traceback(message.c_str()); }

void LuaState::push(const char* text) {
    checkState();
    lua_pushstring(m_state, text);
}

void LuaState::pushVector(const glm::vec3& v) {
    checkState();
    lua_pushcfunction(m_state, &callVectorConstructor);
    lua_pushnumber(m_state, v.x);
    lua_pushnumber(m_state, v.y);
    lua_pushnumber(m_state, v.z);
    protectedCall(3, 1);
}

void LuaState::expectType(int index, int luaType) {
    checkState();
    if (lua_type(m_state, index) != luaType)
        throw typeMismatch(index, lua_typename(m_state, luaType));
}

// Returned rather than thrown, so callers write the throw themselves. An index above the top is
// reported as found 'no value', for instance when a script leaves out an argument.
LuaException LuaState::typeMismatch(int index, const char* expected) {
    std::string message = "Lua value type mismatch. found '";
    message += lua_typename(m_state, lua_type(m_state, index));
    message += "', expected '";
    message += expected;
    message += "'";
    return LuaException(__FILE__, __LINE__, withTraceback(message));
}

} // namespace LevelServer
