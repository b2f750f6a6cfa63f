// Typed reads and pushes of the basic types and the contract values. Tables are read raw: a
// read never runs a metamethod, so it cannot raise a Lua error where no protected call is
// under way (results are read after the call has returned).
#include "lua/LuaState.h"

#include <GameContract/LevelTypes.h>
#include <GameContract/Packing.h>

#include <glm/vec3.hpp>

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace LevelServer {

namespace {

// A finite double beyond float's range would be undefined to convert; it saturates instead.
float narrowToFloat(lua_Number n) {
    // Infinities stay infinities and finite values stop at the largest float: 1e300 gives FLT_MAX,
    // -1e300 gives -FLT_MAX. NaN fails both comparisons and passes through the cast as NaN.
    if (n > FLT_MAX)
        return n == HUGE_VAL ? HUGE_VALF : FLT_MAX;
    if (n < -FLT_MAX)
        return n == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
    return static_cast<float>(n);
}

// The low 8 bits of the number's integer part; NaN and infinities give 0.
unsigned char lowByte(lua_Number n) {
    if (!std::isfinite(n))
        return 0;
    // The fraction goes first, then the remainder: 300.7 becomes 300 and then 44. Doing this in
    // double keeps values far beyond any integer type defined.
    double wrapped = std::fmod(std::trunc(n), 256.0);
    // fmod keeps the sign of its dividend, so -1 leaves -1 here and becomes 255. Without this step
    // the cast would be given a negative double, which is undefined for an unsigned type.
    if (wrapped < 0)
        wrapped += 256.0;
    return static_cast<unsigned char>(wrapped);
}

// Turns a top-relative index into one that stays put while values are pushed: with five values on
// the stack, -1 becomes 5. Positive indices and the pseudo-indices, which lie at or below
// LUA_REGISTRYINDEX, are returned as they are.
int absoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Pushes t[key] of the table at `index` without metamethods; nil when the value there is no
// table, so that a missing nested table reads like one whose fields are all missing.
void rawField(lua_State* L, int index, const char* key) {
    // Resolved before the key is pushed, because after the push -1 would mean the key and no
    // longer the table. Both paths leave exactly one new value on the stack, which the caller
    // pops.
    const int table = absoluteIndex(L, index);
    if (!lua_istable(L, table)) {
        lua_pushnil(L);
        return;
    }
    lua_pushstring(L, key);
    lua_rawget(L, table);
}

// A missing field, or one that is no number, reads as 0, since lua_tonumber gives 0 for it; a
// numeric string such as "2.5" is converted. The stack ends as it began.
float numberField(lua_State* L, int table, const char* key) {
    rawField(L, table, key);
    const float value = narrowToFloat(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// Strings and numbers as Lua converts them; anything else is "".
std::string textAt(lua_State* L, int index) {
    // The type is tested first so that a boolean, table or nil becomes "" without reaching the
    // conversion.
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::string();
    // On a number lua_tostring rewrites the stack slot itself as a string. The callers pass a copy
    // that was fetched onto the stack, so the script's table keeps its number.
    const char* text = lua_tostring(L, index);
    return text ? std::string(text) : std::string();
}

std::string textField(lua_State* L, int table, const char* key) {
    rawField(L, table, key);
    // Copied into a std::string before the pop: Lua guarantees the characters only while the value
    // is still on the stack.
    std::string value = textAt(L, -1);
    lua_pop(L, 1);
    return value;
}

// Lua's truth rule applies: nil and false give false, while anything else, 0 and "" included,
// gives true. A missing field is therefore false.
bool booleanField(lua_State* L, int table, const char* key) {
    rawField(L, table, key);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

// Appends to `out` without clearing it. `table` must be an absolute index, because each turn
// pushes an element above it. An element that is no number is appended as 0, so later elements
// keep their positions.
void readIntList(lua_State* L, int table, std::vector<int>& out) {
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        out.push_back(static_cast<int>(lua_tointeger(L, -1)));
        lua_pop(L, 1);
    }
}

} // namespace

// Makes no type check of its own: for a value that is no table all three coordinates read as 0,
// which is how a prop without a "position" or "scale" is handled.
void readPackedVector(lua_State* L, int index, GameContract::Vector& out) {
    const int table = absoluteIndex(L, index);
    const float x = numberField(L, table, "x");
    const float y = numberField(L, table, "y");
    const float z = numberField(L, table, "z");
    out = GameContract::packPosition(x, y, z);
}

// Fills every field from the table, with "", 0 or false for whatever is missing, so nothing left
// in `out` from before survives. Each rawField is matched by one pop, which keeps `table` valid
// and the stack level unchanged.
void readPropInfo(lua_State* L, int index, GameContract::PropInfo& out) {
    const int table = absoluteIndex(L, index);
    out.id = textField(L, table, "id");
    out.goId = textField(L, table, "goId");
    rawField(L, table, "quantity");
    // Keeps the low 16 bits and then reads them as signed: 70000 becomes 4464 and 65535 becomes
    // -1.
    out.quantity = static_cast<Ice::Short>(static_cast<std::uint16_t>(lua_tointeger(L, -1)));
    lua_pop(L, 1);
    rawField(L, table, "position");
    // The nested table is on top, and readPackedVector fixes its -1 to an absolute index before
    // pushing fields of its own.
    readPackedVector(L, -1, out.position);
    lua_pop(L, 1);
    rawField(L, table, "scale");
    readPackedVector(L, -1, out.scale);
    lua_pop(L, 1);
    rawField(L, table, "orientation");
    // Wraps at 256 rather than saturating, so 256 is stored as 0 and -1 as 255.
    out.orientation = static_cast<Ice::Byte>(lowByte(lua_tonumber(L, -1)));
    lua_pop(L, 1);
    out.invisible = booleanField(L, table, "invisible");
    out.targetable = booleanField(L, table, "targetable");
    rawField(L, table, "sourcePos");
    readPackedVector(L, -1, out.sourcePos);
    lua_pop(L, 1);
    out.useSourcePos = booleanField(L, table, "useSourcePos");
}

void LuaValue<std::string>::get(LuaState& state, int index, std::string& out) {
    state.expectType(index, LUA_TSTRING);
    out = lua_tostring(state.getState(), index);
}

// The length is passed along, so a string with zero bytes inside reaches Lua whole.
void LuaValue<std::string>::push(LuaState& state, const std::string& value) {
    lua_pushlstring(state.getState(), value.data(), value.size());
}

void LuaValue<float>::get(LuaState& state, int index, float& out) {
    state.expectType(index, LUA_TNUMBER);
    out = narrowToFloat(lua_tonumber(state.getState(), index));
}

void LuaValue<float>::push(LuaState& state, float value) { lua_pushnumber(state.getState(), value); }

void LuaValue<int>::get(LuaState& state, int index, int& out) {
    state.expectType(index, LUA_TNUMBER);
    out = static_cast<int>(lua_tointeger(state.getState(), index));
}

void LuaValue<int>::push(LuaState& state, int value) { lua_pushnumber(state.getState(), value); }

void LuaValue<bool>::get(LuaState& state, int index, bool& out) {
    state.expectType(index, LUA_TBOOLEAN);
    out = lua_toboolean(state.getState(), index) != 0;
}

void LuaValue<bool>::push(LuaState& state, bool value) { lua_pushboolean(state.getState(), value ? 1 : 0); }

// Out-of-range numbers wrap through lowByte: 256 reads as 0 and -1 as 255.
void LuaValue<unsigned char>::get(LuaState& state, int index, unsigned char& out) {
    state.expectType(index, LUA_TNUMBER);
    out = lowByte(lua_tonumber(state.getState(), index));
}

void LuaValue<unsigned char>::push(LuaState& state, unsigned char value) {
    lua_pushnumber(state.getState(), value);
}

// Accepts two forms: a list of exactly three elements, {1, 2, 3}, or a table with fields x, y and
// z. A list of any other length falls through to the named fields, so {1, 2} reads as (0, 0, 0).
void LuaValue<glm::vec3>::get(LuaState& state, int index, glm::vec3& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    if (lua_objlen(L, table) == 3) {
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, table, i + 1);
            // The component goes through narrowToFloat like a named field; an element that is no
            // number gives 0.
            out[i] = narrowToFloat(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        return;
    }
    out.x = numberField(L, table, "x");
    out.y = numberField(L, table, "y");
    out.z = numberField(L, table, "z");
}

void LuaValue<glm::vec3>::push(LuaState& state, const glm::vec3& value) { state.pushVector(value); }

// Reads only the named fields x, y and z; the three-element list that glm::vec3 accepts is not
// recognised here.
void LuaValue<GameContract::Vector>::get(LuaState& state, int index, GameContract::Vector& out) {
    state.expectType(index, LUA_TTABLE);
    readPackedVector(state.getState(), index, out);
}

void LuaValue<GameContract::PropInfo>::get(LuaState& state, int index, GameContract::PropInfo& out) {
    state.expectType(index, LUA_TTABLE);
    readPropInfo(state.getState(), index, out);
}

// Elements are appended to what `out` already holds. One that is neither string nor number is
// added as "", so the list keeps its length.
void LuaValue<std::vector<std::string> >::get(LuaState& state, int index, std::vector<std::string>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        out.push_back(textAt(L, -1));
        lua_pop(L, 1);
    }
}

void LuaValue<std::vector<glm::vec3> >::get(LuaState& state, int index, std::vector<glm::vec3>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    const size_t length = lua_objlen(L, table);
    // The length comes from the script: reserve no more than a plausible list up front.
    out.reserve(out.size() + std::min<size_t>(length, 4096));
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        glm::vec3 point(0.0f);
        // The element is still on the stack if its read throws. It is popped before the exception
        // goes on, so the caller finds the stack as it was.
        try {
            state.get(lua_gettop(L), point);
        } catch (...) {
            lua_pop(L, 1);
            throw;
        }
        lua_pop(L, 1);
        out.push_back(point);
    }
}

// The table is created with room for every element. lua_rawseti pops the string it stores, so the
// table is back on top for the next turn and is what remains at the end.
void LuaValue<std::vector<std::string> >::push(LuaState& state, const std::vector<std::string>& value) {
    lua_State* L = state.getState();
    lua_createtable(L, static_cast<int>(value.size()), 0);
    for (size_t i = 0; i < value.size(); ++i) {
        lua_pushlstring(L, value[i].data(), value[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Takes the entries with a string key and a number value and passes over the rest; a numeric
// string as the value is not counted as a number. Entries already in `out` stay unless the table
// has the same key.
void LuaValue<std::map<std::string, int> >::get(LuaState& state, int index, std::map<std::string, int>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    // A nil key asks lua_next for the first entry.
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        // Only string keys are read, and never converted: lua_next needs its key untouched.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
            size_t length = 0;
            const char* key = lua_tolstring(L, -2, &length);
            out[std::string(key, length)] = static_cast<int>(lua_tointeger(L, -1));
        }
        // Drops the value and leaves the key, which the next lua_next call consumes to find its
        // successor.
        lua_pop(L, 1);
    }
}

void LuaValue<std::map<std::string, int> >::push(LuaState& state, const std::map<std::string, int>& value) {
    lua_State* L = state.getState();
    lua_createtable(L, 0, static_cast<int>(value.size()));
    for (std::map<std::string, int>::const_iterator it = value.begin(); it != value.end(); ++it) {
        lua_pushlstring(L, it->first.data(), it->first.size());
        lua_pushnumber(L, it->second);
        // lua_rawset pops the key and the value, so the new table is on top again for the next
        // pair.
        lua_rawset(L, -3);
    }
}

void LuaValue<std::vector<int> >::get(LuaState& state, int index, std::vector<int>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    readIntList(L, absoluteIndex(L, index), out);
}

void LuaValue<std::vector<std::vector<int> > >::get(LuaState& state, int index,
                                                    std::vector<std::vector<int> >& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        std::vector<int> row;
        // An element that is no table yields an empty row instead of being skipped, so row i of
        // `out` still matches element i + 1 of a list read into an empty vector.
        if (lua_istable(L, -1))
            readIntList(L, lua_gettop(L), row);
        lua_pop(L, 1);
        out.push_back(row);
    }
}

void LuaValue<std::vector<GameContract::PropInfo> >::get(LuaState& state, int index,
                                                         std::vector<GameContract::PropInfo>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    const int table = absoluteIndex(L, index);
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        GameContract::PropInfo prop;
        // No type check per element: one that is no table becomes a prop with empty ids, zeros and
        // false flags, and is still appended.
        readPropInfo(L, -1, prop);
        lua_pop(L, 1);
        out.push_back(prop);
    }
}

} // namespace LevelServer
