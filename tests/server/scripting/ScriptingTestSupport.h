// What the scripting tests share: a content archive made in code, an engine script that
// records every Engine call, bound builders and scriptables for tests, a game-object loader
// over a map, and a way to run Lua in a manager's state.
//
//     ScriptArchive archive;
//     archive.open(testsupport::ZipBuilder().add("scripts/serverengine.lua", RECORDING_ENGINE));
//     eng::Handle<ScriptingManager> manager(new ScriptingManager(new MapGOLoader()));
//     manager->activate(level, scriptable);
//     EXPECT_EQ("enter activate:a", evalText(*manager, "return table.concat(calls, ' ')"));
//
// The recording engine keeps, in globals that tests read and set with evalText:
//   calls    every Engine call in order: "name", or "name:detail" (ids of the scriptables, the
//            strings and the builder's id of a load, the asset id of stripDependents, the id of
//            a metadata query)
//   answers  answers[name .. ":" .. detail] or answers[name]: a table of results (with n for
//            trailing nils), or a function called with the arguments whose results are returned
//   failing  failing[name] = true makes that function raise "<name> failed"
#ifndef THQ_TESTS_SERVER_SCRIPTING_SCRIPTINGTESTSUPPORT_H
#define THQ_TESTS_SERVER_SCRIPTING_SCRIPTINGTESTSUPPORT_H

#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/AbstractGOLoader.h"
#include "scripting/LevelI.h"
#include "scripting/Scriptable.h"
#include "scripting/ScriptableTraits.h"
#include "scripting/ScriptingManager.h"
#include "util/AssetCache.h"

#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <eng/Exception>
#include <eng/Handle>

#include <lua.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace scriptingtest {

const char* const RECORDING_ENGINE = R"LUA(
local mode = ...
calls, answers, failing = {}, {}, {}
engineMode = mode

function Vector(x, y, z)
    return { x = x, y = y, z = z }
end

local function ids(list)
    local result = {}
    for i = 1, #list do
        result[i] = list[i]:getId()
    end
    return table.concat(result, ",")
end

local function builderId(builder)
    if builder == nil then
        return "nil"
    end
    return builder:getId()
end

local Engine = {}

local function define(name, describe)
    Engine[name] = function(...)
        local detail = describe and describe(...)
        calls[#calls + 1] = detail and (name .. ":" .. detail) or name
        if failing[name] then
            error(name .. " failed", 0)
        end
        local answer = (detail and answers[name .. ":" .. detail]) or answers[name]
        if type(answer) == "function" then
            return answer(...)
        elseif answer ~= nil then
            return unpack(answer, 1, answer.n or #answer)
        end
    end
end

define("enter")
define("activate", function(level, scriptable) return scriptable:getId() end)
define("activateBatch", function(level, list) return ids(list) end)
define("deactivate", function(level, scriptable) return scriptable:getId() end)
define("deactivateBatch", function(level, list) return ids(list) end)
define("garbageCollect")
define("printMemory")
define("profile")
define("load", function(kind, name, extra, builder)
    return table.concat({ kind, name, extra, builderId(builder) }, ",")
end)
define("loadSGO", function(kind, id, extra, builder)
    return table.concat({ kind, id, extra, builderId(builder) }, ",")
end)
define("stripDependents", function(id, text) return id.name .. "/" .. id.type end)
define("getCharacterMetadata", function(id) return id end)
define("getCoinsMetadata", function(id) return id end)
define("getRelicMetadata", function(id) return id end)
define("getLevelMetadata", function(id) return id end)
define("getUpgradeCosts", function(id) return id end)

return Engine
)LUA";

// The server's content archive for one test; the locators go with the object.
class ScriptArchive {
public:
    ~ScriptArchive() { close(); }

    void open(const testsupport::ZipBuilder& zip) {
        close();
        m_cache = new LevelServer::AssetCache(zip.write(m_dir.file("00000000")));
    }
    // An archive with the recording engine and the given scripts (path, text).
    void openWithEngine(const std::map<std::string, std::string>& more = std::map<std::string, std::string>()) {
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", RECORDING_ENGINE);
        for (std::map<std::string, std::string>::const_iterator it = more.begin(); it != more.end(); ++it)
            zip.add(it->first, it->second);
        open(zip);
    }
    void close() { m_cache = nullptr; }

private:
    testsupport::TempDir m_dir;
    eng::Handle<LevelServer::AssetCache> m_cache;
};

// Definitions from maps; the name "explode" makes both loads throw an IOException.
class MapGOLoader : public LevelServer::AbstractGOLoader {
public:
    std::string loadSGO(const std::string& name) override { return find(sgo, name); }
    std::string loadCGO(const std::string& name) override { return find(cgo, name); }
    void setScriptingManager(const eng::Handle<LevelServer::ScriptingManager>&) override {}

    std::map<std::string, std::string> sgo;
    std::map<std::string, std::string> cgo;

private:
    static std::string find(const std::map<std::string, std::string>& map, const std::string& name) {
        if (name == "explode")
            throw eng::IOException(__FILE__, __LINE__, "disk on fire");
        std::map<std::string, std::string>::const_iterator it = map.find(name);
        return it == map.end() ? std::string() : it->second;
    }
};

// Runs `code` in the manager's state and returns its one result as text ("nil" for nil, and
// "true"/"false" for booleans). A failure fails the test.
inline std::string evalText(LevelServer::ScriptingManager& manager, const std::string& code) {
    LevelServer::LuaState& state = manager.getLuaState();
    lua_State* L = state.getState();
    LevelServer::LuaStackGuard guard(L, 0);
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        return std::string();
    }
    try {
        state.protectedCall(0, 1);
    } catch (const LevelServer::LuaException& e) {
        ADD_FAILURE() << e.message();
        return std::string();
    }
    if (lua_isnil(L, -1))
        return "nil";
    if (lua_isboolean(L, -1))
        return lua_toboolean(L, -1) ? "true" : "false";
    const char* text = lua_tostring(L, -1);
    return text ? text : lua_typename(L, lua_type(L, -1));
}

inline std::string recordedCalls(LevelServer::ScriptingManager& manager) {
    return evalText(manager, "return table.concat(calls, ' ')");
}

// A builder of kind `kind` for the game object `id` (its id), bound as "TestBuilder". It
// asks for its script with loadSGO, keeps what it gets, and ends the build on an error.
class TestBuilder : public LevelServer::ScriptableBuilder {
public:
    TestBuilder(const eng::Handle<LevelServer::LevelI>& level, const std::string& kind, const std::string& id,
                const std::string& extra = std::string())
        : LevelServer::ScriptableBuilder(level), kind(kind), extra(extra) {
        m_id = id;
    }

    void requestScript(const eng::Handle<LevelServer::ScriptLoader>& loader) override {
        loader->loadSGO(kind, m_id, extra, this);
    }
    void onScriptLoaded(const eng::Handle<LevelServer::LuaValueProxy>& loaded) override {
        script = loaded;
        ++loads;
    }
    void onScriptError(const std::string& message) override {
        errors.push_back(message);
        throw LevelServer::ScriptableBuilderException(__FILE__, __LINE__, message);
    }

    std::string kind;
    std::string extra;
    eng::Handle<LevelServer::LuaValueProxy> script;
    int loads = 0;
    std::vector<std::string> errors;
};

class TestBuilderTraits : public LevelServer::ScriptableBuilderTraits {
public:
    typedef TestBuilder Class;
    const char* className() const override { return "TestBuilder"; }
};

inline LevelServer::LuaAdapter<TestBuilderTraits> testBuilderAdapter;

// A scriptable bound as "TestScriptable". Its initialize appends "initialize:<id>" to the
// recording engine's calls (through the manager it is given) and throws when told to.
class TestScriptable : public LevelServer::Scriptable {
public:
    TestScriptable(const LevelServer::ScriptableBuilder& builder, LevelServer::ScriptingManager* manager)
        : LevelServer::Scriptable(builder), manager(manager) {}
    ~TestScriptable() override {
        if (destroyed)
            *destroyed = true;
    }

    void initialize() override {
        if (failInitialize)
            throw eng::IllegalArgumentException(__FILE__, __LINE__, "cannot initialize " + m_id);
        evalText(*manager, "calls[#calls + 1] = 'initialize:" + m_id + "'");
    }
    LevelServer::ScriptedObject* getScriptedObject() override { return nullptr; }

    LevelServer::ScriptingManager* manager;
    bool failInitialize = false;
    bool* destroyed = nullptr;
};

class TestScriptableTraits : public LevelServer::ScriptableTraits {
public:
    typedef TestScriptable Class;
    const char* className() const override { return "TestScriptable"; }
};

inline LevelServer::LuaAdapter<TestScriptableTraits> testScriptableAdapter;

// A scriptable with the given id.
inline eng::Handle<LevelServer::Scriptable> makeScriptable(const std::string& id,
                                                           LevelServer::ScriptingManager* manager) {
    eng::Handle<TestBuilder> builder(new TestBuilder(nullptr, "test", id));
    return eng::Handle<LevelServer::Scriptable>(new TestScriptable(*builder, manager));
}

} // namespace scriptingtest

#endif
