/*
 * Owns one Lua state and routes server calls into the table that the script "serverengine"
 * returns. Construction opens the state, installs the bound classes and kvx, runs the engine
 * script and keeps its result as a registry reference. Engine functions then run through
 * callEngine, where one functor pushes the arguments and another reads the results while they are
 * still on the stack. Builders take a round trip: buildScriptable hands out a loader, the builder
 * calls back into load or loadSGO, and the script value arrives in onScriptLoaded. Once m_closed
 * is set, getLuaState throws and these calls fail.
 */
#include "scripting/ScriptingManager.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "lua/LuaLogger.h"
#include "lua/LuaSandbox.h"
#include "scripting/AbstractGOLoader.h"
#include "scripting/LevelI.h"
#include "util/SliceTypes.h"
#include "util/Utils.h"

#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/StringUtil>

#include <GameContract/Asset.h>

#include <IceUtil/UUID.h>

#include <lua.hpp>

#include <algorithm>

namespace LevelServer {

namespace {

eng::Logger scriptingManagerLogger("com.corvane.server.scripting.ScriptingManager", __FILE__);

void pushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

// kvx.loadresource(name): the compiled chunk, or nil and a message.
class LoadResourceFunctionS : public CppFunction {
public:
    // The return value is the number of results Lua takes from the top of the stack: 1 for the
    // chunk that loadScript left there, 2 for nil and the message. A compile error is caught here
    // too, so the script sees it as a result and not as a raised error.
    int call(LuaState& state) override {
        lua_State* L = state.getState();
        try {
            const std::string name = state.get<std::string>(1);
            if (ScriptingManager::loadScript(name, state))
                return 1;
            lua_pushnil(L);
            pushText(L, "couldn't find script '" + name + "'");
        } catch (const LuaException& e) {
            lua_pushnil(L);
            pushText(L, e.message());
        }
        return 2;
    }
};

// kvx.gettime(): the clock in milliseconds. Single precision is what scripts have always
// been given: from 2^30 microseconds on, readings come in steps of 128 microseconds.
class GetTimeFunctionS : public CppFunction {
public:
    explicit GetTimeFunctionS(const eng::Handle<eng::Clock>& clock) : m_clock(clock) {}

    int call(LuaState& state) override {
        // Both the reading and the division are done in float, and the result is widened only when
        // it is pushed. A clock at 1500 microseconds gives 1.5.
        const float microseconds = static_cast<float>(m_clock->now().toMicroSecondsDouble());
        const float milliseconds = microseconds / 1000.0f;
        lua_pushnumber(state.getState(), milliseconds);
        return 1;
    }

private:
    eng::Handle<eng::Clock> m_clock;
};

// kvx.loadsgo(name) and kvx.loadcgo(name): a failing loader's exception becomes a Lua error
// with its message (LuaState::registerFunction).
class LoadSGOFunctionS : public CppFunction {
public:
    explicit LoadSGOFunctionS(const eng::Handle<AbstractGOLoader>& loader) : m_loader(loader) {}

    int call(LuaState& state) override {
        const std::string name = state.get<std::string>(1);
        pushText(state.getState(), m_loader->loadSGO(name));
        return 1;
    }

private:
    eng::Handle<AbstractGOLoader> m_loader;
};

class LoadCGOFunctionS : public CppFunction {
public:
    explicit LoadCGOFunctionS(const eng::Handle<AbstractGOLoader>& loader) : m_loader(loader) {}

    int call(LuaState& state) override {
        const std::string name = state.get<std::string>(1);
        pushText(state.getState(), m_loader->loadCGO(name));
        return 1;
    }

private:
    eng::Handle<AbstractGOLoader> m_loader;
};

// An asset id as the engine script sees it: {name = ..., type = "SGO"}.
void pushAssetId(lua_State* L, const GameContract::AssetId& id) {
    lua_createtable(L, 0, 2);
    pushText(L, id.name);
    lua_setfield(L, -2, "name");
    pushText(L, serverAssetTypeName(id.type));
    lua_setfield(L, -2, "type");
}

// The field of the table at `table` as text: a string or a number, else "". Raw reads.
std::string textField(lua_State* L, int table, const char* name) {
    // The key is pushed before the table is read, so the table's index must be absolute: a
    // negative one would by then point one slot off.
    lua_pushstring(L, name);
    lua_rawget(L, table);
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        // lua_tolstring turns a number into a string in its stack slot, 12 into "12". The slot is
        // a copy, so the table keeps its number. The text is copied out before the pop because the
        // pointer is valid only while the value is on the stack.
        const char* chars = lua_tolstring(L, -1, &length);
        text.assign(chars, length);
    }
    lua_pop(L, 1);
    return text;
}

// A Lua array of asset id tables, appended to `out`; a value that is no table, or an entry
// that is none, is the type mismatch.
void readAssetIds(LuaState& state, int index, std::vector<GameContract::AssetId>& out) {
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    // A relative index is made absolute because the loop pushes entries above the table: with five
    // values on the stack, -1 becomes 5. Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as
    // they are.
    const int table = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, static_cast<int>(i));
        state.expectType(-1, LUA_TTABLE);
        const int entry = lua_gettop(L);
        const std::string name = textField(L, entry, "name");
        out.push_back(makeAssetId(name, parseAssetType(textField(L, entry, "type"))));
        // Popping the entry keeps the stack level across rounds, so after the loop the caller's
        // negative indices still name the same results.
        lua_pop(L, 1);
    }
}

// Accepts real booleans only. lua_toboolean alone would read an absent result (nil) as false and
// the number 0 as true; here both leave the flag as it was.
void readFlag(lua_State* L, int index, bool& flag) {
    if (lua_type(L, index) == LUA_TBOOLEAN)
        flag = lua_toboolean(L, index) != 0;
}

// The push functor for Engine functions called with nargs 0.
struct NoArguments {
    void operator()(LuaState&) const {}
};

// The read functor for calls with nresults 0, where the stack holds nothing to read.
struct NoResults {
    void operator()(LuaState&) const {}
};

// The arguments (id, text) of the metadata queries.
struct IdAndText {
    // References, not copies: the struct is built as a temporary in the call to queryMetadata and
    // lives until that call returns. It must not be kept longer.
    const std::string& id;
    const std::string& text;
    void operator()(LuaState& state) const {
        pushText(state.getState(), id);
        pushText(state.getState(), text);
    }
};

// The arguments (level, scriptable) or (level, array of scriptables) of the activation calls.
struct LevelAndScriptable {
    const eng::Handle<LevelI>& level;
    const eng::Handle<Scriptable>& scriptable;
    void operator()(LuaState& state) const {
        pushLuaObject(state.getState(), level.get());
        pushLuaObject(state.getState(), scriptable.get());
    }
};

// The whole list goes over as a single Lua array, so the batch calls pass nargs 2 however many
// scriptables there are.
struct LevelAndScriptables {
    const eng::Handle<LevelI>& level;
    const std::vector<eng::Handle<Scriptable> >& scriptables;
    void operator()(LuaState& state) const {
        pushLuaObject(state.getState(), level.get());
        pushLuaObjectList(state.getState(), scriptables);
    }
};

} // namespace

// Scripts' source of unique identifiers: UUID():randomUUID().
class LuaUUID : public virtual EngObject {
public:
    std::string randomUUID() const { return IceUtil::generateUUID(); }
    static LuaInvocation* luaMethods[];
};

// The nullptr marks the end of the list, so new methods go before it.
LuaInvocation* LuaUUID::luaMethods[] = {luaMethod("randomUUID", &LuaUUID::randomUUID), nullptr};

namespace {

class LuaUUIDTraits : public LuaEngineObjectTraits {
public:
    typedef LuaUUID Class;
    const char* className() const override { return "UUID"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(LuaUUID::luaMethods); }
};

// Runs for the script's UUID() call; the object carries no state, so a script may keep one or make
// a new one for each identifier.
eng::Handle<LuaUUID> newLuaUUID(LuaState&) { return eng::Handle<LuaUUID>(new LuaUUID()); }

LuaAdapter<LuaUUIDTraits> uuidAdapter(&newLuaUUID);

} // namespace

// The loader and clock are set before the body runs because openState hands them to the kvx
// functions. The engine reference starts as LUA_NOREF, which pushEngineFunction takes to mean that
// there is no engine.
ScriptingManager::ScriptingManager(const eng::Handle<AbstractGOLoader>& loader, const eng::Handle<eng::Clock>& clock)
    : m_loader(loader), m_clock(clock), m_state(newSandboxedLuaState()), m_engineReference(LUA_NOREF),
      m_closed(false) {
    try {
        openState();
        loadEngine();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the state is
        // closed here. LuaExceptions of the engine script do not get this far: loadEngine logs
        // them.
        closeState();
        throw;
    }
}

ScriptingManager::~ScriptingManager() {
    if (!m_closed)
        closeState();
}

void ScriptingManager::openState() {
    lua_State* L = m_state.getState();
    LuaStackGuard guard(L, 0);
    // Classes bound in files that nothing else refers to join the link only through these.
    linkLuaLogger();
    linkContractBindings();
    registerAll(m_state);

    // Room for five named fields: platform and the four functions below. The table has to stay on
    // top of the stack while they are registered, until the last lua_setfield pops it into the
    // global kvx.
    lua_createtable(L, 0, 5);
    lua_pushstring(L, "cpp");
    lua_setfield(L, -2, "platform");
    m_state.registerFunction(new LoadResourceFunctionS(), "loadresource", "loadresource");
    m_state.registerFunction(new GetTimeFunctionS(m_clock), "gettime", "gettime");
    m_state.registerFunction(new LoadSGOFunctionS(m_loader), "loadsgo", "loadsgo");
    m_state.registerFunction(new LoadCGOFunctionS(m_loader), "loadcgo", "loadcgo");
    lua_setfield(L, LUA_GLOBALSINDEX, "kvx");

    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "disableCPULimiter");
}

void ScriptingManager::loadEngine() {
    try {
        lua_State* L = m_state.getState();
        LuaStackGuard guard(L, 0);
        // When the script is not found, nothing has been pushed and m_engineReference keeps
        // LUA_NOREF, which the check at the end reports.
        if (loadScript("serverengine", m_state)) {
            // The chunk receives its own name as its one argument, which it can read as "...".
            lua_pushstring(L, "serverengine");
            m_state.protectedCall(1, 1);
            // luaL_ref pops the returned value and stores it in the registry, which keeps it from
            // being collected. For nil it stores nothing and returns LUA_REFNIL.
            m_engineReference = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "LuaException loading script engine\n%s", e);
    }
    // An engine script that returned nil has not loaded either.
    if (m_engineReference == LUA_NOREF || m_engineReference == LUA_REFNIL)
        ENG_LOG_ERROR(scriptingManagerLogger, "Failed to load script engine.");
}

// Must run once per state, so callers test m_closed first. The lua_State pointer is held in a
// local, so lua_close needs nothing from the manager.
void ScriptingManager::closeState() {
    lua_State* L = m_state.getState();
    // Set first: the values that Lua's collector releases now include proxies, which must
    // find the state closed. Nothing of this object is touched after lua_close, which may
    // release the last handle of it.
    m_closed = true;
    lua_close(L);
}

// The gate for a closed state: callEngine and enter fetch the state here, so after close they get
// an exception and not a dangling lua_State.
LuaState& ScriptingManager::getLuaState() {
    if (m_closed)
        throw LuaException(__FILE__, __LINE__, "LuaState Closed");
    return m_state;
}

void ScriptingManager::close() {
    if (m_closed)
        return;
    // Comes before closeState, so if this check throws, the manager is still open and m_closed is
    // still false.
    m_state.checkState();
    closeState();
}

void ScriptingManager::pushEngineFunction(const char* name) {
    lua_State* L = m_state.getState();
    if (m_engineReference == LUA_NOREF || m_engineReference == LUA_REFNIL)
        throw LuaException(__FILE__, __LINE__, "script engine not loaded");
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_engineReference);
    // Indexing the Engine table may run a metamethod that raises an error. Outside a protected
    // call that would end in Lua's panic handler; this way it becomes a LuaException.
    pushFieldProtected(m_state, -1, name);
    // The stack goes from table, function to function alone, which is what protectedCall expects
    // beneath the arguments.
    lua_remove(L, -2);
}

// nargs must equal the number of values that push leaves on the stack, and read finds its results
// at -nresults to -1. A failing Engine.enter is logged inside enter and does not stop the function
// itself from being called.
template <class Push, class Read>
void ScriptingManager::callEngine(const char* function, int nargs, int nresults, const Push& push, const Read& read) {
    enter();
    LuaState& state = getLuaState();
    // Neither this method nor the read functors pop the results; the guard restores the stack when
    // the scope ends, also when an exception leaves it.
    LuaStackGuard guard(state.getState(), 0);
    pushEngineFunction(function);
    push(state);
    // Takes the function and its arguments off the stack and leaves exactly nresults values. Lua
    // fills missing results with nil, so the read functors may index all of them.
    state.protectedCall(nargs, nresults);
    read(state);
}

template <class Push, class Read>
void ScriptingManager::queryMetadata(const char* function, int nargs, int nresults, const Push& push,
                                     const Read& read) {
    try {
        callEngine(function, nargs, nresults, push, read);
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "Failure running Engine.%s\n%s", function, e);
        // Logged here with the function's name, then passed on, because the caller has to know
        // that its out values were not filled. Exceptions of other types pass without this log
        // entry.
        throw;
    }
}

void ScriptingManager::enter() {
    try {
        LuaState& state = getLuaState();
        LuaStackGuard guard(state.getState(), 0);
        pushEngineFunction("enter");
        // Asks for one result but does not use it; the guard drops it.
        state.protectedCall(0, 1);
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "Failure running Engine.enter\n%s", e);
    }
}

void ScriptingManager::activate(const eng::Handle<LevelI>& level, const eng::Handle<Scriptable>& scriptable) {
    try {
        callEngine("activate", 2, 0, LevelAndScriptable{level, scriptable}, NoResults());
    } catch (const LuaException& e) {
        // The failure ends here, so the caller cannot tell from the return that the scriptable was
        // not activated.
        ENG_LOG_ERROR(scriptingManagerLogger, "failed to activate scriptable\n%s", e);
    }
}

void ScriptingManager::activateBatch(const eng::Handle<LevelI>& level,
                                     const std::vector<eng::Handle<Scriptable> >& scriptables) {
    try {
        // One Engine call covers the batch, so an error in it is logged once and not per
        // scriptable.
        callEngine("activateBatch", 2, 0, LevelAndScriptables{level, scriptables}, NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "failed to activate scriptables\n%s", e);
    }
}

void ScriptingManager::deactivate(const eng::Handle<LevelI>& level, const eng::Handle<Scriptable>& scriptable) {
    try {
        callEngine("deactivate", 2, 0, LevelAndScriptable{level, scriptable}, NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "failed to deactivate scriptable\n%s", e);
    }
}

void ScriptingManager::deactivateBatch(const eng::Handle<LevelI>& level,
                                       const std::vector<eng::Handle<Scriptable> >& scriptables) {
    try {
        callEngine("deactivateBatch", 2, 0, LevelAndScriptables{level, scriptables}, NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "failed to deactivate scriptables\n%s", e);
    }
}

void ScriptingManager::activateAll(const eng::Handle<LevelI>& level,
                                   const std::vector<eng::Handle<Scriptable> >& scriptables) {
    // A copy: an initialize may change the caller's list.
    const std::vector<eng::Handle<Scriptable> > batch(scriptables);
    for (size_t i = 0; i < batch.size(); ++i) {
        // initialize is called directly and not through callEngine, so Engine.enter is run by hand
        // before each one. With three scriptables it runs four times: three here and once more
        // inside activateBatch.
        enter();
        batch[i]->initialize();
    }
    activateBatch(level, batch);
}

void ScriptingManager::garbageCollect() {
    try {
        // Leaves the work to the script engine's own function; lua_gc is not called from here.
        callEngine("garbageCollect", 0, 0, NoArguments(), NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "failed to garbage collect\n%s", e);
    }
}

void ScriptingManager::printMemory() {
    try {
        callEngine("printMemory", 0, 0, NoArguments(), NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "Failed to print lua memory usage\n%s", e);
    }
}

void ScriptingManager::profile() {
    try {
        callEngine("profile", 0, 0, NoArguments(), NoResults());
    } catch (const LuaException& e) {
        ENG_LOG_WARN(scriptingManagerLogger, "LuaException profiling\n%s", e);
    }
}

bool ScriptingManager::loadScript(const std::string& name, LuaState& state) {
    // The name is first tried as it stands: "level.generic" looks for "level.generic.lua", and
    // only if that is not found for "level/generic.lua".
    const std::string direct = name + ".lua";
    eng::Handle<eng::ResourceSource> source = eng::ResourceLocatorTool::locate(RESOURCE_SCRIPTS, direct);
    if (!source) {
        std::string path = name;
        // The dots are replaced before the extension is added, otherwise ".lua" would become
        // "/lua".
        std::replace(path.begin(), path.end(), '.', '/');
        path += ".lua";
        // A name without dots, such as "serverengine", gives the same path twice, so the second
        // lookup is skipped.
        if (path != direct)
            source = eng::ResourceLocatorTool::locate(RESOURCE_SCRIPTS, path);
        if (!source) {
            ENG_LOG_WARN(scriptingManagerLogger, "\"%s\": resource not found", path);
            return false;
        }
    }
    state.loadChunk(source);
    return true;
}

bool ScriptingManager::buildScriptable(const eng::Handle<ScriptableBuilder>& builder) {
    try {
        // The loader holds a counted handle to this manager, so a builder that keeps the loader
        // also keeps the manager alive. The manager must itself be owned through handles for this
        // to work.
        const eng::Handle<ScriptLoader> loader(new DefaultScriptLoader(eng::Handle<ScriptingManager>(this)));
        // The builder decides which script it wants and calls load or loadSGO on the loader, which
        // lead back into this manager.
        builder->requestScript(loader);
        return true;
    } catch (const ScriptableBuilderException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "Scriptable build error:\n%s", e);
        return false;
    }
}

void ScriptingManager::loadForBuilder(const char* function, const std::string& kind, const std::string& name,
                                      const std::string& extra, const eng::Handle<ScriptableBuilder>& builder) {
    // The lambdas capture by reference, which holds because callEngine runs both before it
    // returns.
    callEngine(
        function, 4, 1,
        [&](LuaState& state) {
            lua_State* L = state.getState();
            pushText(L, kind);
            pushText(L, name);
            pushText(L, extra);
            pushLuaObject(L, builder.get());
        },
        [&](LuaState&) {
            // The proxy references the result, whatever its type, and leaves it on the stack.
            const eng::Handle<LuaValueProxy> script(new LuaValueProxy(eng::Handle<LuaStateOwner>(this)));
            // Runs inside callEngine with the script value still on the stack. A LuaException
            // thrown by onScriptLoaded is therefore handled like a failed load: load passes it to
            // onScriptError, and loadSGO may start its fallback.
            builder->onScriptLoaded(script);
        });
}

void ScriptingManager::load(const std::string& kind, const std::string& name, const std::string& extra,
                            const eng::Handle<ScriptableBuilder>& builder) {
    try {
        loadForBuilder("load", kind, name, extra, builder);
    } catch (const LuaException& e) {
        ENG_LOG_WARN(scriptingManagerLogger, "LuaException loading script\n%s", e);
        // Called from the catch block, so an exception that the builder throws here leaves load
        // and can end the build in buildScriptable.
        builder->onScriptError(e.message());
    }
}

void ScriptingManager::loadSGO(const std::string& kind, const std::string& id, const std::string& extra,
                               const eng::Handle<ScriptableBuilder>& builder) {
    try {
        loadForBuilder("loadSGO", kind, id, extra, builder);
    } catch (const LuaException& e) {
        // For an id such as "level.intro" the builder does not hear of this first failure. It gets
        // the generic script instead, or an onScriptError from load if that fails too. The kind
        // and extra of the request are not passed to the fallback.
        if (eng::startsWith(id, "level.")) {
            ENG_LOG_WARN(scriptingManagerLogger, "Failed to load level metadata SGO '%s', falling back to 'level/generic' script.",
                         id);
            load("level", "generic", std::string(), builder);
        } else {
            ENG_LOG_WARN(scriptingManagerLogger, "LuaException loading SGO\n%s", e);
            builder->onScriptError(e.message());
        }
    }
}

std::string ScriptingManager::stripDependents(const GameContract::AssetId& id, const std::string& text,
                                              std::vector<GameContract::AssetId>& dependents) {
    std::string result;
    // Collected apart from the caller's list: readAssetIds can throw halfway through, and
    // dependents must then be unchanged.
    std::vector<GameContract::AssetId> found;
    queryMetadata(
        "stripDependents", 2, 2,
        [&](LuaState& state) {
            pushAssetId(state.getState(), id);
            pushText(state.getState(), text);
        },
        [&](LuaState& state) {
            // The list is the second result, at -1, and the stripped text the first, at -2.
            if (lua_istable(state.getState(), -1))
                readAssetIds(state, -1, found);
            state.get(-2, result);
        });
    // Reached only when the query succeeded. The new ids go after those already in the list, and
    // duplicates are kept.
    dependents.insert(dependents.end(), found.begin(), found.end());
    return result;
}

void ScriptingManager::getCharacterMetadata(const std::string& id, const std::string& text, bool& starting,
                                            bool& available) {
    queryMetadata("getCharacterMetadata", 2, 2, IdAndText{id, text}, [&](LuaState& state) {
        // Results lie in the order the script returned them: the first at -2, the second at -1.
        readFlag(state.getState(), -2, starting);
        readFlag(state.getState(), -1, available);
    });
}

void ScriptingManager::getCoinsMetadata(const std::string& id, const std::string& text, int& coins) {
    queryMetadata("getCoinsMetadata", 2, 1, IdAndText{id, text}, [&](LuaState& state) {
        // lua_isnumber also accepts a string that reads as a number, such as "12", so the typed
        // read has the last word on it.
        if (lua_isnumber(state.getState(), -1))
            state.get(-1, coins);
    });
}

void ScriptingManager::getRelicMetadata(const std::string& id, const std::string& text, bool& flag) {
    queryMetadata("getRelicMetadata", 2, 1, IdAndText{id, text},
                  [&](LuaState& state) { readFlag(state.getState(), -1, flag); });
}

void ScriptingManager::getLevelMetadata(const std::string& id, const std::string& text, std::string& name,
                                        bool& unlockedByDefault, bool& listed) {
    queryMetadata("getLevelMetadata", 2, 3, IdAndText{id, text}, [&](LuaState& state) {
        lua_State* L = state.getState();
        // A number passes lua_isstring and then fails the typed read, as it always has.
        if (lua_isstring(L, -3))
            state.get(-3, name);
        // The flags are read after the name, so when the typed read of the name throws, both keep
        // their former values.
        readFlag(L, -2, unlockedByDefault);
        readFlag(L, -1, listed);
    });
}

void ScriptingManager::getUpgradeCosts(const std::string& id, const std::string& text, std::vector<int>& costs) {
    // Filled first and appended after the query, so a failing read leaves the caller's costs
    // untouched.
    std::vector<int> found;
    queryMetadata("getUpgradeCosts", 2, 1, IdAndText{id, text}, [&](LuaState& state) {
        if (lua_istable(state.getState(), -1))
            state.get(-1, found);
    });
    costs.insert(costs.end(), found.begin(), found.end());
}

// Adding an id twice has no further effect, and a later call with starting false does not take the
// mark away. A starting id is put in both sets, so hasCharacter is true for it as well.
void ScriptingManager::addCharacter(const std::string& id, bool starting) {
    m_characters.insert(id);
    if (starting)
        m_startingCharacters.insert(id);
}

bool ScriptingManager::hasCharacter(const std::string& id) const { return m_characters.count(id) != 0; }

bool ScriptingManager::isStartingCharacter(const std::string& id) const {
    return m_startingCharacters.count(id) != 0;
}

// Synchronous, like load below: on a normal return the target has already had its onScriptLoaded
// or onScriptError call.
void DefaultScriptLoader::loadSGO(const std::string& kind, const std::string& id, const std::string& extra,
                                  const eng::Handle<ScriptableBuilder>& target) {
    m_manager->loadSGO(kind, id, extra, target);
}

void DefaultScriptLoader::load(const std::string& kind, const std::string& name, const std::string& extra,
                               const eng::Handle<ScriptableBuilder>& target) {
    m_manager->load(kind, name, extra, target);
}

} // namespace LevelServer
