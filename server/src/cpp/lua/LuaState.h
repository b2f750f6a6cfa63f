// The level server's thin wrapper over one lua_State, the exception of every Lua failure and
// the stack guard that keeps the Lua stack balanced around a call sequence.
//
// Every call from native code into Lua follows one pattern:
//
//     LuaStackGuard guard(L, 0);
//     ...push the function and its arguments...
//     state.protectedCall(nargs, nresults);   // LuaException on failure
//     ...typed reads of the results: state.get(-1, value)...
//
// A C function that Lua calls builds a LuaState over the lua_State it was given for the length
// of the call. Such functions never let a C++ exception cross into Lua: the closures made by
// registerFunction and by the class binding (lua/LuaAdapter.h) catch it and raise a Lua error
// with its message once the C++ scope has ended.
//
// Typed reads and pushes go through LuaValue<T>. This header gives the basic types and the
// contract values; lua/LuaAdapter.h adds handles of bound classes. A later area makes its own
// type readable by specialising LuaValue for it (see LuaValue below).
#ifndef LEVELSERVER_LUA_LUASTATE_H
#define LEVELSERVER_LUA_LUASTATE_H

#include <eng/Exception>
#include <eng/Handle>
#include <eng/InputStream>

#include <glm/fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace eng {
class ResourceSource;
}

namespace GameContract {
struct Vector;
struct PropInfo;
} // namespace GameContract

namespace LevelServer {

class LuaState;

class LuaException : public eng::Exception {
public:
    LuaException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// A native function that scripts call; see LuaState::registerFunction.
class CppFunction {
public:
    virtual ~CppFunction();
    // Runs with the Lua arguments at 1..n of `state` and returns how many results it pushed.
    // Exceptions may be thrown: the calling closure turns them into Lua errors.
    virtual int call(LuaState& state) = 0;
};

// How a C++ type is read from and pushed onto the Lua stack. Specialise it with
//     static void get(LuaState& state, int index, T& out);   // LuaException on a mismatch
//     static void push(LuaState& state, const T& value);
// (either may be left out when the type only travels one way). A get must not raise a Lua
// error: it reads tables raw and reports a wrong value with LuaState::typeMismatch, so that
// it may also be used on results read outside any protected call.
template <class T, class Enable = void>
struct LuaValue;

class LuaState {
public:
    // The state is not owned: whoever created it closes it.
    explicit LuaState(lua_State* state);
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // LuaException "Null Lua State!" when the wrapped state is null.
    void checkState() const;
    // The wrapped state, after checkState.
    lua_State* getState() const;

    // Compiles the source's text (binary chunks are refused) and leaves the chunk function on
    // the stack top. The chunk is named "@" followed by the source's name. An empty handle is
    // the null-handle failure; a compile or read error is a LuaException.
    void loadChunk(const eng::Handle<eng::ResourceSource>& source);

    // Calls the function below the nargs arguments on the stack top in protected mode, with
    // the traceback as message handler, and leaves nresults results (LUA_MULTRET allowed).
    // On failure the function and its arguments are gone and a LuaException tells the status,
    // the error text and the traceback.
    void protectedCall(int nargs, int nresults);

    // Stores in the table on the stack top, under `fieldName`, a Lua function that runs
    // `function`. Ownership of the function passes to Lua, which deletes it when the closure
    // is collected. `metatableName` names the registry metatable of the holder.
    void registerFunction(CppFunction* function, const char* metatableName, const char* fieldName);

    // Pushes the message (may be null) followed by Lua's stack traceback; "debug module
    // unavailable" when the state has no traceback function.
    void pushTraceback(const char* message);
    // The same text, without changing the stack.
    std::string traceback(const char* message);
    std::string withTraceback(const std::string& message);

    // Typed reads; LuaException with the type-mismatch message and the traceback when the
    // value at `index` is not of the accepted Lua type.
    template <class T>
    void get(int index, T& out) {
        checkState();
        LuaValue<T>::get(*this, index, out);
    }
    template <class T>
    T get(int index) {
        T value = T();
        get(index, value);
        return value;
    }

    template <class T>
    void push(const T& value) {
        checkState();
        LuaValue<T>::push(*this, value);
    }
    void push(const char* text);

    // Pushes a script Vector object: the result of the Lua global "Vector" called with x, y
    // and z. The call is protected: a missing or failing "Vector" is a LuaException.
    void pushVector(const glm::vec3& v);

    // Nothing when the value at `index` has the Lua type `luaType`, else the LuaException of
    // typeMismatch. For LuaValue specialisations.
    void expectType(int index, int luaType);
    // The type-mismatch exception: "Lua value type mismatch. found '<found>', expected
    // '<expected>'" followed by the traceback.
    LuaException typeMismatch(int index, const char* expected);

private:
    static const char* readChunk(lua_State* state, void* data, size_t* size);

    lua_State* m_state;
    // Made by the first loadChunk: C functions build a LuaState for every call and seldom load.
    std::unique_ptr<char[]> m_readBuffer;
    eng::Handle<eng::InputStream> m_inputStream;
    std::string m_readError;
};

// Keeps the Lua stack at its height when made, plus `keep` results pushed meanwhile. When it
// ends, values above those are dropped (results stay on top). A stack found below its saved
// height is "Stack corrupted!": a LuaException, or, while another exception is already
// passing, an Error line only.
class LuaStackGuard {
public:
    LuaStackGuard(lua_State* state, int keep);
    ~LuaStackGuard() noexcept(false);
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    lua_State* m_state;
    int m_savedTop;
    int m_keep;
    int m_uncaught;
};

// Reads the fields "x", "y" and "z" of the table at `index` (a missing one counts as 0) and
// packs them: clamped to the packable range, NaN gives 0. A value that is no table reads like
// an empty table. Raw reads: never raises a Lua error.
void readPackedVector(lua_State* state, int index, GameContract::Vector& out);
// Reads the ten PropInfo fields of the table at `index`, as readPackedVector does; a missing
// or non-text "id" or "goId" is "", the orientation keeps the low 8 bits of its integer part.
void readPropInfo(lua_State* state, int index, GameContract::PropInfo& out);

// The basic types. Strings are accepted only as strings, booleans only as booleans; numbers
// narrow to float, or to int through lua_tointeger. unsigned char keeps the low 8 bits of the
// number's integer part.
template <>
struct LuaValue<std::string> {
    static void get(LuaState& state, int index, std::string& out);
    static void push(LuaState& state, const std::string& value);
};
template <>
struct LuaValue<float> {
    static void get(LuaState& state, int index, float& out);
    static void push(LuaState& state, float value);
};
template <>
struct LuaValue<int> {
    static void get(LuaState& state, int index, int& out);
    static void push(LuaState& state, int value);
};
template <>
struct LuaValue<bool> {
    static void get(LuaState& state, int index, bool& out);
    static void push(LuaState& state, bool value);
};
template <>
struct LuaValue<unsigned char> {
    static void get(LuaState& state, int index, unsigned char& out);
    static void push(LuaState& state, unsigned char value);
};

// Tables. A vec3 table holds either exactly three array entries or the fields "x", "y", "z";
// it is pushed as a script Vector object (LuaState::pushVector).
template <>
struct LuaValue<glm::vec3> {
    static void get(LuaState& state, int index, glm::vec3& out);
    static void push(LuaState& state, const glm::vec3& value);
};
template <>
struct LuaValue<GameContract::Vector> {
    static void get(LuaState& state, int index, GameContract::Vector& out);
};
template <>
struct LuaValue<GameContract::PropInfo> {
    static void get(LuaState& state, int index, GameContract::PropInfo& out);
};
// Lists: entries 1 to the table's length. A string list entry that is neither a string nor a
// number reads as "". Pushed as a new array table.
template <>
struct LuaValue<std::vector<std::string> > {
    static void get(LuaState& state, int index, std::vector<std::string>& out);
    static void push(LuaState& state, const std::vector<std::string>& value);
};
// Maps of text to integer: the entries of a table whose key is a string and whose value is a
// number (through lua_tointeger); other entries are skipped. Pushed as a new table keyed by
// the texts.
template <>
struct LuaValue<std::map<std::string, int> > {
    static void get(LuaState& state, int index, std::map<std::string, int>& out);
    static void push(LuaState& state, const std::map<std::string, int>& value);
};
// Lists of points: entries 1 to the table's length, each read as a point (three array entries,
// or the fields "x", "y" and "z"); an entry that is no point is a type mismatch.
template <>
struct LuaValue<std::vector<glm::vec3> > {
    static void get(LuaState& state, int index, std::vector<glm::vec3>& out);
};
template <>
struct LuaValue<std::vector<int> > {
    static void get(LuaState& state, int index, std::vector<int>& out);
};
template <>
struct LuaValue<std::vector<std::vector<int> > > {
    static void get(LuaState& state, int index, std::vector<std::vector<int> >& out);
};
template <>
struct LuaValue<std::vector<GameContract::PropInfo> > {
    static void get(LuaState& state, int index, std::vector<GameContract::PropInfo>& out);
};

} // namespace LevelServer

#endif
