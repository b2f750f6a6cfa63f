/*
 * Turns native calls on scripted objects into calls of the same-named Lua functions of their
 * script instance. An operation wraps its arguments where the plain C++ type would not pick the
 * right pushArgument overload, then goes through callScript, which pushes the function, self and
 * the arguments, makes the protected call and lets a reader take the result while it is still on
 * the stack. callForResult builds on this for the operations that return a value. Nothing is kept
 * between calls except the script handle.
 */
#include "scripting/ScriptedObject.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/Scriptable.h"

#include <GameContract/Level.h>

#include <eng/Logger>

#include <glm/vec3.hpp>

#include <lua.hpp>

namespace LevelServer {

namespace {

eng::Logger scriptedObjectLogger("com.corvane.server.scripting.ScriptedObject", __FILE__);

// How an argument reaches Lua, where its C++ type alone does not say: an int may travel as a
// number or as an integer.
struct Number {
    double value;
};
struct Integer {
    lua_Integer value;
};
// Holds a reference, not a copy, as Object and Strings do: build it inside the call expression and
// don't store it, since the caller's list must outlive it.
struct Targets {
    const std::vector<GameContract::HitInfo>& list;
};
struct Object {
    const eng::Handle<Scriptable>& object;
};
struct Strings {
    const std::vector<std::string>& list;
};
// A position, or nil when there is none.
struct OptionalPosition {
    const glm::vec3* position;
};

// Strings travel as C strings, up to a first zero byte.
void pushArgument(LuaState& state, const std::string& value) { lua_pushstring(state.getState(), value.c_str()); }
// This overload also accepts what converts to bool: a bare int 7 or a string literal would reach
// Lua as true without a compile error. Wrap integers in Number or Integer, and pass text as
// std::string.
void pushArgument(LuaState& state, bool value) { lua_pushboolean(state.getState(), value ? 1 : 0); }
void pushArgument(LuaState& state, Number value) { lua_pushnumber(state.getState(), value.value); }
void pushArgument(LuaState& state, Integer value) { lua_pushinteger(state.getState(), value.value); }
void pushArgument(LuaState& state, const glm::vec3& value) { state.pushVector(value); }
void pushArgument(LuaState& state, const Object& value) { pushLuaObject(state.getState(), value.object.get()); }

void pushArgument(LuaState& state, const OptionalPosition& value) {
    if (value.position)
        state.pushVector(*value.position);
    else
        lua_pushnil(state.getState());
}

// An empty list gives an empty table, not nil. The size passed to lua_createtable only reserves
// room.
void pushArgument(LuaState& state, const Strings& value) {
    lua_State* L = state.getState();
    lua_createtable(L, static_cast<int>(value.list.size()), 0);
    for (size_t i = 0; i < value.list.size(); ++i) {
        lua_pushstring(L, value.list[i].c_str());
        // lua_rawseti pops the string and stores it in the table just below, at -2. Lua arrays
        // start at 1, so element 0 goes to key 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// { { id = "...", timeToHit = seconds, splashTargets = { "...", ... } }, ... }
void pushArgument(LuaState& state, const Targets& value) {
    lua_State* L = state.getState();
    const std::vector<GameContract::HitInfo>& targets = value.list;
    lua_createtable(L, static_cast<int>(targets.size()), 0);
    for (size_t i = 0; i < targets.size(); ++i) {
        const GameContract::HitInfo& target = targets[i];
        // Three tables can be on the stack at once: the outer list, this target and its splash
        // list. Each store pops the finished value into the table below it, so every -2 here
        // relies on the stores before it having balanced the stack.
        lua_createtable(L, 0, 3);
        lua_pushstring(L, target.id.c_str());
        lua_setfield(L, -2, "id");
        // The byte counts units of 30/255 s.
        lua_pushnumber(L, static_cast<double>(target.timeToHit) / 255.0 * 30.0);
        // With the scale above, a value of 51 arrives as 6 seconds and 255 as 30 seconds.
        lua_setfield(L, -2, "timeToHit");
        lua_createtable(L, static_cast<int>(target.splashTargets.size()), 0);
        for (size_t j = 0; j < target.splashTargets.size(); ++j) {
            lua_pushstring(L, target.splashTargets[j].c_str());
            lua_rawseti(L, -2, static_cast<int>(j + 1));
        }
        lua_setfield(L, -2, "splashTargets");
        // Pops the finished target into the outer list, which leaves just that list on the stack,
        // the single value that callScript counts for this argument.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

template <class... A>
void pushArguments(LuaState& state, const A&... arguments) {
    // Elements of a braced list are evaluated from left to right, so the arguments are pushed in
    // the order in which the Lua function receives them. The leading 0 keeps the array from being
    // empty when there are no arguments.
    int expand[] = {0, (pushArgument(state, arguments), 0)...};
    (void)expand;
    (void)state;
}

struct NoResult {
    void operator()(LuaState&) const {}
};

// Calls the script instance's function `name` with the instance as self and the arguments,
// and hands the stack to `read` while the `results` results are on top. A LuaException, from
// the closed state to the typed read, is logged and reported as false; the stack is restored
// either way. An empty script handle is the null-handle failure, which passes.
template <class Read, class... A>
bool callScript(const eng::Handle<LuaValueProxy>& script, const char* name, int results, const Read& read,
                const A&... arguments) {
    const LuaValueProxy& proxy = *script;
    try {
        LuaState& state = proxy.getLuaState();
        // Made before the first push and inside the try, so that its destructor runs on the normal
        // return as well as when an exception leaves the block, before the handler logs.
        LuaStackGuard guard(state.getState(), 0);
        proxy.pushMethod(state, name);
        pushArguments(state, arguments...);
        // The 1 stands for self, which pushMethod leaves on the stack with the function.
        // performAbility has five arguments, so it calls with 6. Each pushArgument must therefore
        // push exactly one value, nil included.
        state.protectedCall(1 + static_cast<int>(sizeof...(A)), results);
        // The guard is still alive here, so the reader has to copy what it needs; the results are
        // gone from the stack once this block ends.
        read(state);
        return true;
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptedObjectLogger, "LuaException\n%s", e);
        return false;
    }
}

// For operations without a result; the success flag is dropped, so their callers can't tell a
// failed call from a good one. Don't pass a bare int as the first argument with others after it:
// the overload above would then be chosen and take it as the result count.
template <class... A>
void callScript(const eng::Handle<LuaValueProxy>& script, const char* name, const A&... arguments) {
    callScript(script, name, 0, NoResult(), arguments...);
}

// The one result of a call, read as a T; `fallback` when the call fails.
template <class T, class... A>
T callForResult(const eng::Handle<LuaValueProxy>& script, const char* name, const T& fallback,
                const A&... arguments) {
    // Kept apart from the fallback, so that a read that fails after filling part of a list can't
    // leak a partial value to the caller.
    T result = T();
    if (!callScript(script, name, 1, [&result](LuaState& state) { state.get(-1, result); }, arguments...))
        return fallback;
    return result;
}

} // namespace

ScriptedObject::ScriptedObject(const eng::Handle<LuaValueProxy>& script) : m_script(script) {}

ScriptedObject::~ScriptedObject() {}

void ScriptedObject::initialize(const eng::Handle<Scriptable>& object) {
    callScript(m_script, "initialize", Object{object});
}

std::string ScriptedObject::describe() { return callForResult(m_script, "describe", std::string()); }

std::string ScriptedObject::getSGO() { return callForResult(m_script, "getSGO", std::string()); }

std::vector<std::string> ScriptedObject::getHighlightLinks() {
    return callForResult(m_script, "getHighlightLinks", std::vector<std::string>());
}

void LevelScriptedObject::confirmResultHit(const std::string& resultId, bool hit, int currentHealth) {
    // The cast is required: braces reject the narrowing conversion from a variable int to double.
    callScript(getScript(), "confirmResultHit", resultId, hit, Number{static_cast<double>(currentHealth)});
}

void LevelScriptedObject::restoreFromCheckpoint(int checkpoint) {
    callScript(getScript(), "restoreFromCheckpoint", Number{static_cast<double>(checkpoint)});
}

void LevelScriptedObject::setDifficulty(int difficulty) {
    callScript(getScript(), "setDifficulty", Number{static_cast<double>(difficulty)});
}

void LevelScriptedObject::startMonsterAi() { callScript(getScript(), "startMonsterAi"); }

void LevelScriptedObject::finishLevel() { callScript(getScript(), "finishLevel"); }

void LevelScriptedObject::unlock() { callScript(getScript(), "unlock"); }

void LevelScriptedObject::tick(int elapsedMilliseconds) {
    // No cast is needed here, because int widens to lua_Integer.
    callScript(getScript(), "tick", Integer{elapsedMilliseconds});
}

void EntityScriptedObject::kill(bool flag) { callScript(getScript(), "kill", flag); }

void EntityScriptedObject::directMoveFinished() { callScript(getScript(), "directMoveFinished"); }

void PropScriptedObject::activate() { callScript(getScript(), "activate"); }

void PropScriptedObject::pickup(const eng::Handle<Scriptable>& character) {
    callScript(getScript(), "pickup", Object{character});
}

void SceneObjectScriptedObject::finishedMove() { callScript(getScript(), "finishedMove"); }

void CharacterScriptedObject::deactivate() { callScript(getScript(), "deactivate"); }

void CharacterScriptedObject::dumpState(const std::string& text) { callScript(getScript(), "dumpState", text); }

void CharacterScriptedObject::interact(const std::string& objectId) {
    callScript(getScript(), "interact", objectId);
}

void CharacterScriptedObject::performAbility(unsigned char abilityIndex, const std::string& variation,
                                             const std::vector<GameContract::HitInfo>& targets,
                                             const glm::vec3& pickPosition,
                                             const std::vector<glm::vec3>& actorPositions) {
    // Of positions a, b and c the script gets c. The pointer refers into the caller's vector,
    // which stays alive until the call below returns. With an empty vector nil is still pushed, so
    // the argument count stays the same.
    const OptionalPosition actor{actorPositions.empty() ? nullptr : &actorPositions.back()};
    callScript(getScript(), "performAbility", Integer{abilityIndex}, variation, Targets{targets}, pickPosition,
               actor);
}

void CharacterScriptedObject::setAbilityMode(unsigned char abilityIndex, const glm::vec3& actorPosition,
                                             bool active) {
    callScript(getScript(), "setAbilityMode", Integer{abilityIndex}, actorPosition, active);
}

void CharacterScriptedObject::ping() { callScript(getScript(), "ping"); }

void CharacterScriptedObject::publishGoalState() { callScript(getScript(), "publishGoalState"); }

void CharacterScriptedObject::restore(bool flag) { callScript(getScript(), "restore", flag); }

void CharacterScriptedObject::resurrect(const std::string& first, const glm::vec3& position,
                                        const std::string& second) {
    callScript(getScript(), "resurrect", first, position, second);
}

void CharacterScriptedObject::resurrectFinished() { callScript(getScript(), "resurrectFinished"); }

void CharacterScriptedObject::setStatus(const std::string& status) { callScript(getScript(), "setStatus", status); }

void CharacterScriptedObject::slashCommand(const std::string& command) {
    callScript(getScript(), "slashCommand", command);
}

// Calls the same Lua function as the overload above, so a script must tell by type whether it
// received one string or a table of words.
void CharacterScriptedObject::slashCommand(const std::vector<std::string>& words) {
    callScript(getScript(), "slashCommand", Strings{words});
}

void CharacterScriptedObject::updateOngoingAbility(const std::vector<GameContract::HitInfo>& targets,
                                                   unsigned char abilityIndex, const glm::vec3& pickPosition) {
    // The targets come before the ability index here, the reverse of performAbility; Lua matches
    // arguments by position, so the order must agree with the scripts.
    callScript(getScript(), "updateOngoingAbility", Targets{targets}, Integer{abilityIndex}, pickPosition);
}

void CharacterScriptedObject::endOngoingAbility(unsigned char abilityIndex) {
    // Without the wrapper the unsigned char would pick the bool overload, and ability 3 would
    // arrive as true.
    callScript(getScript(), "endOngoingAbility", Integer{abilityIndex});
}

// A script that answers false and a call that fails look the same to the caller; only the log
// tells them apart.
bool CharacterScriptedObject::usePowerup() { return callForResult(getScript(), "usePowerup", false); }

void CharacterScriptedObject::cameraPanArrived(const std::string& name) {
    callScript(getScript(), "cameraPanArrived", name);
}

void CharacterScriptedObject::cameraPanReturned(const std::string& name) {
    callScript(getScript(), "cameraPanReturned", name);
}

void CharacterScriptedObject::swap(bool flag) { callScript(getScript(), "swap", flag); }

// Enters and leaves are not paired or counted here: entering the same aura twice calls the script
// twice.
void CharacterScriptedObject::auraEnter(const std::string& auraId) { callScript(getScript(), "auraEnter", auraId); }

void CharacterScriptedObject::auraLeave(const std::string& auraId) { callScript(getScript(), "auraLeave", auraId); }

void CharacterScriptedObject::setRooted(bool rooted) { callScript(getScript(), "setRooted", rooted); }

void CharacterScriptedObject::achieve(const std::string& achievement) {
    callScript(getScript(), "achieve", achievement);
}

void CharacterScriptedObject::removeConsumable(const std::string& consumable) {
    callScript(getScript(), "removeConsumable", consumable);
}

} // namespace LevelServer
