// One Lua state of the server and the table of its script engine.
//
// The level manager makes one manager per level (every level has a Lua state of its own) and
// the session service a short-lived one to read the game's metadata. The manager is the only
// road from server code into the script engine "serverengine", which returns the Engine table;
// level objects reach their own script instances through LuaValueProxy (lua/LuaValueProxy.h).
//
// The state is sandboxed (lua/LuaSandbox.h): scripts get the base, table, string, math and bit
// libraries and os.time and os.clock, never io, require or debug. Every class bound to Lua
// (lua/LuaAdapter.h) gets its tables when the state is opened, so a new bound class needs no
// change here. Scripts also see:
//
//     kvx.platform          "cpp"
//     kvx.loadresource(n)   the compiled, not yet run, chunk of script n; or nil and a message
//     kvx.gettime()         the server clock in milliseconds, computed in single precision
//     kvx.loadsgo(n)        the text of server game object n (the loader's loadSGO)
//     kvx.loadcgo(n)        the text of client game object n (the loader's loadCGO)
//     disableCPULimiter     true
//     UUID                  UUID():randomUUID() gives a new unique identifier
//
// Engine calls. Every operation that calls an Engine function first runs Engine.enter, then
// the function itself in a protected call. A failure (a Lua error, a wrong result, a missing
// Engine table, a closed state) is a LuaException, which the activation and housekeeping
// calls log and drop, the script loads hand to their builder, and the metadata queries log
// and rethrow. The Lua stack is left as it was found.
//
// Scripts are found among the resources of type 102 (util/AssetCache.h): "NAME.lua" in the
// folders scripts, client_scripts and server_scripts, then the same with every "." of NAME
// made a "/".
//
// One thread at a time: a level's manager runs on the level server's task queue. Use it
// through handles, and close it when done: the proxies of the objects that Lua holds keep the
// manager alive, so only close ends that cycle. A manager released while still open closes its
// state in its destructor.
#ifndef LEVELSERVER_SCRIPTING_SCRIPTINGMANAGER_H
#define LEVELSERVER_SCRIPTING_SCRIPTINGMANAGER_H

#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/Scriptable.h"

#include <eng/Clock>
#include <eng/Handle>

#include <set>
#include <string>
#include <vector>

namespace GameContract {
struct AssetId;
}

namespace LevelServer {

class AbstractGOLoader;
class LevelI;

class ScriptingManager : public LuaStateOwner {
public:
    // Opens the state, registers the bound classes and "kvx", and runs the engine script. A
    // missing or failing engine script is logged ("Failed to load script engine."); the
    // manager then exists without an Engine table. LuaException only when no state can be
    // made. `clock` is what kvx.gettime reads.
    explicit ScriptingManager(const eng::Handle<AbstractGOLoader>& loader,
                              const eng::Handle<eng::Clock>& clock = eng::monotonicClock());
    ~ScriptingManager() override;
    ScriptingManager(const ScriptingManager&) = delete;
    ScriptingManager& operator=(const ScriptingManager&) = delete;

    // LuaException "LuaState Closed" after close.
    LuaState& getLuaState() override;
    bool isLuaStateOpen() const override { return !m_closed; }
    // Closes the Lua state: every value and object Lua held is released. Later calls of close
    // do nothing; afterwards every Engine call fails with "LuaState Closed".
    void close();

    // Engine.enter(); a failure is logged, never passed on.
    void enter();
    void activate(const eng::Handle<LevelI>& level, const eng::Handle<Scriptable>& scriptable);
    void activateBatch(const eng::Handle<LevelI>& level, const std::vector<eng::Handle<Scriptable> >& scriptables);
    void deactivate(const eng::Handle<LevelI>& level, const eng::Handle<Scriptable>& scriptable);
    void deactivateBatch(const eng::Handle<LevelI>& level,
                         const std::vector<eng::Handle<Scriptable> >& scriptables);
    // Enters and initialises each scriptable in order, then activates them in one batch. An
    // exception of an initialize passes out, and the rest are neither initialised nor
    // activated.
    void activateAll(const eng::Handle<LevelI>& level, const std::vector<eng::Handle<Scriptable> >& scriptables);
    void garbageCollect();
    void printMemory();
    void profile();

    // Compiles the script of that name onto the stack top of `state` without running it; false
    // (logged at Warn) when there is no such script. A compile error is a LuaException.
    static bool loadScript(const std::string& name, LuaState& state);

    // Runs the builder's script-loading protocol with a DefaultScriptLoader over this manager.
    // False when the build ended with ScriptableBuilderException (logged); other exceptions
    // pass.
    bool buildScriptable(const eng::Handle<ScriptableBuilder>& builder);
    // Engine.loadSGO / Engine.load for the builder; the value is handed to the builder's
    // onScriptLoaded, a failure to its onScriptError, whose exception passes out. A failing
    // "level." game object falls back to the script level/generic.
    void loadSGO(const std::string& kind, const std::string& id, const std::string& extra,
                 const eng::Handle<ScriptableBuilder>& builder);
    void load(const std::string& kind, const std::string& name, const std::string& extra,
              const eng::Handle<ScriptableBuilder>& builder);

    // Metadata queries of the session service. Results that are absent or of another type
    // leave the out values as they were. A failure is logged and rethrown as LuaException.
    std::string stripDependents(const GameContract::AssetId& id, const std::string& text,
                                std::vector<GameContract::AssetId>& dependents);
    void getCharacterMetadata(const std::string& id, const std::string& text, bool& starting, bool& available);
    void getCoinsMetadata(const std::string& id, const std::string& text, int& coins);
    void getRelicMetadata(const std::string& id, const std::string& text, bool& flag);
    void getLevelMetadata(const std::string& id, const std::string& text, std::string& name, bool& unlockedByDefault,
                          bool& listed);
    void getUpgradeCosts(const std::string& id, const std::string& text, std::vector<int>& costs);

    // The loader the manager reads game-object definitions through.
    const eng::Handle<AbstractGOLoader>& getLoader() const { return m_loader; }

    // The characters that the engine script accepts, filled by the game-object loader before the
    // level runs (then only read, from any thread); `starting` marks those every player gets.
    void addCharacter(const std::string& id, bool starting = false);
    bool hasCharacter(const std::string& id) const;
    bool isStartingCharacter(const std::string& id) const;

private:
    // The common pattern: Engine.enter, then, under a stack guard, Engine[function] with the
    // arguments that push(LuaState&) pushes, a protected call, and read(LuaState&) on the
    // results. LuaException on any failure.
    template <class Push, class Read>
    void callEngine(const char* function, int nargs, int nresults, const Push& push, const Read& read);
    // callEngine for the metadata queries: a failure is logged and rethrown.
    template <class Push, class Read>
    void queryMetadata(const char* function, int nargs, int nresults, const Push& push, const Read& read);
    // Pushes Engine[name]; LuaException when there is no Engine table or the lookup fails.
    void pushEngineFunction(const char* name);
    void loadForBuilder(const char* function, const std::string& kind, const std::string& name,
                        const std::string& extra, const eng::Handle<ScriptableBuilder>& builder);
    void openState();
    void loadEngine();
    void closeState();

    eng::Handle<AbstractGOLoader> m_loader;
    eng::Handle<eng::Clock> m_clock;
    LuaState m_state;
    int m_engineReference;
    bool m_closed;
    std::set<std::string> m_characters;
    std::set<std::string> m_startingCharacters;
};

// The ScriptLoader that buildScriptable hands to builders: both loads go to the manager.
class DefaultScriptLoader : public ScriptLoader {
public:
    explicit DefaultScriptLoader(const eng::Handle<ScriptingManager>& manager) : m_manager(manager) {}

    void loadSGO(const std::string& kind, const std::string& id, const std::string& extra,
                 const eng::Handle<ScriptableBuilder>& target) override;
    void load(const std::string& kind, const std::string& name, const std::string& extra,
              const eng::Handle<ScriptableBuilder>& target) override;

private:
    eng::Handle<ScriptingManager> m_manager;
};

} // namespace LevelServer

#endif
