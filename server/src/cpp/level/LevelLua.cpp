// The level as its script sees it: the Lua class "LevelI" with every method of the level that
// scripts call, the conversions those methods need beyond the binding's own (asset ids, maps
// of lists, path points, entrance tables), and the class "DebugCallback".
//
// Positions come in as tables read either as a three-element array or by the fields "x", "y"
// and "z", and go out as the script's own Vector values.
#include "scripting/LevelI.h"

#include "level/Character.h"
#include "level/DebugCallback.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "util/Shape.h"

#include <GameContract/AssetPath.h>

#include <eng/Exception>
#include <eng/Format>

#include <IceUtil/Time.h>

#include <lua.hpp>

#include <algorithm>

namespace LevelServer {

namespace {

class DebugCallbackTraits : public LuaEngineObjectTraits {
public:
    typedef DebugCallback Class;
    const char* className() const override { return "DebugCallback"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(DebugCallback::luaMethods); }
};

LuaAdapter<DebugCallbackTraits> debugCallbackAdapter;

int absolute(lua_State* L, int index) { return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index; }

// A number that is not one reads as 0, as Lua's own conversion has it.
float numberAt(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// A position table: three array entries when its length is exactly 3, else the fields "x",
// "y" and "z"; anything that is no table is the origin.
glm::vec3 pointAt(lua_State* L, int index) {
    index = absolute(L, index);
    glm::vec3 point(0.0f);
    if (lua_type(L, index) != LUA_TTABLE)
        return point;
    if (lua_objlen(L, index) == 3) {
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, index, i + 1);
            point[i] = numberAt(L, -1);
            lua_pop(L, 1);
        }
        return point;
    }
    static const char* const names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_getfield(L, index, names[i]);
        point[i] = numberAt(L, -1);
        lua_pop(L, 1);
    }
    return point;
}

// The key at -2 as text, without converting the key itself (lua_next needs it untouched).
std::string keyText(lua_State* L) {
    lua_pushvalue(L, -2);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string key = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return key;
}

// The named path as a new array of Vectors.
class GetPathInvocation : public LuaInvocation {
public:
    const char* name() const override { return "getPath"; }
    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        LevelI* level = self<LevelI>(ref);
        std::string name;
        state.get(1, name);
        const std::vector<glm::vec3> points = level->getPath(name);
        lua_State* L = state.getState();
        lua_createtable(L, static_cast<int>(points.size()), 0);
        for (size_t i = 0; i < points.size(); ++i) {
            state.pushVector(points[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return 1;
    }
};

// registerEntrance(group, {id = "...", checkpoint = n, position = point, orientation = radians}).
// An entrance without a text id is refused before the level is touched.
class RegisterEntranceInvocation : public LuaInvocation {
public:
    const char* name() const override { return "registerEntrance"; }
    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        LevelI* level = self<LevelI>(ref);
        int group = 0;
        state.get(1, group);
        state.expectType(2, LUA_TTABLE);
        lua_State* L = state.getState();
        lua_getfield(L, 2, "id");
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            throw eng::IllegalArgumentException(__FILE__, __LINE__, "registerEntrance: the entrance has no text id");
        }
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        const std::string id(text, length);
        lua_pop(L, 1);
        lua_getfield(L, 2, "position");
        const glm::vec3 position = pointAt(L, -1);
        lua_pop(L, 1);
        lua_getfield(L, 2, "orientation");
        const float orientation = numberAt(L, -1);
        lua_pop(L, 1);
        eng::Handle<AccessPoint> entrance(new AccessPoint(id, position, orientation));
        lua_getfield(L, 2, "checkpoint");
        entrance->checkpoint = static_cast<int32_t>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        level->registerEntrance(group, entrance);
        return 0;
    }
};

} // namespace

// What scripts receive of the level's asset id: a table {name = ..., type = "<kind name>"}.
template <>
struct LuaValue<GameContract::AssetId> {
    static void push(LuaState& state, const GameContract::AssetId& id) {
        lua_State* L = state.getState();
        lua_createtable(L, 0, 2);
        lua_pushlstring(L, id.name.data(), id.name.size());
        lua_setfield(L, -2, "name");
        const std::string type = GameContract::assetTypeName(id.type);
        lua_pushlstring(L, type.data(), type.size());
        lua_setfield(L, -2, "type");
    }
};

// A model's animation durations: a table keyed by the animation names.
template <>
struct LuaValue<std::map<std::string, float> > {
    static void push(LuaState& state, const std::map<std::string, float>& durations) {
        lua_State* L = state.getState();
        lua_createtable(L, 0, static_cast<int>(durations.size()));
        for (const auto& entry : durations) {
            lua_pushlstring(L, entry.first.data(), entry.first.size());
            lua_pushnumber(L, entry.second);
            lua_settable(L, -3);
        }
    }
};

// The goals of an ended level: each key's value is a list of GoalInfo objects.
template <>
struct LuaValue<GameContract::LevelGoals> {
    static void get(LuaState& state, int index, GameContract::LevelGoals& out) {
        state.expectType(index, LUA_TTABLE);
        lua_State* L = state.getState();
        const int table = absolute(L, index);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            GameContract::GoalInfoSeq goals;
            try {
                state.get(lua_gettop(L), goals);
            } catch (...) {
                lua_pop(L, 2);
                throw;
            }
            out[keyText(L)] = goals;
            lua_pop(L, 1);
        }
    }
};

// The numbers of an ended level: each key's value is a list of numbers.
template <>
struct LuaValue<std::map<std::string, std::vector<float> > > {
    static void get(LuaState& state, int index, std::map<std::string, std::vector<float> >& out) {
        state.expectType(index, LUA_TTABLE);
        lua_State* L = state.getState();
        const int table = absolute(L, index);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            if (lua_type(L, -1) != LUA_TTABLE) {
                lua_pop(L, 2);
                throw eng::IllegalArgumentException(__FILE__, __LINE__, "a value of the map is not a list of numbers");
            }
            std::vector<float> numbers;
            const int list = lua_gettop(L);
            const size_t length = lua_objlen(L, list);
            numbers.reserve(std::min<size_t>(length, 4096));
            for (size_t i = 1; i <= length; ++i) {
                lua_rawgeti(L, list, static_cast<int>(i));
                numbers.push_back(numberAt(L, -1));
                lua_pop(L, 1);
            }
            out[keyText(L)] = numbers;
            lua_pop(L, 1);
        }
    }
};

LuaInvocation* LevelI::luaMethods[] = {
    luaMethod("generateId", &LevelI::generateId),
    luaMethod("getPathFinder", &LevelI::getPathFinder),
    luaMethod("getLevelAssetId", &LevelI::getLevelAssetId),
    luaMethod("getInstanceName", &LevelI::getInstanceName),
    luaMethod("getAchievementList", &LevelI::getAchievementList),
    luaMethod("displayGoal", &LevelI::displayGoal),
    new GetPathInvocation(),
    luaMethod("getShape", &LevelI::getShape),
    luaMethod("addShape", &LevelI::addShape),
    luaMethod("createProp", &LevelI::createProp),
    luaMethod("activateProp", &LevelI::activateProp),
    luaMethod("activatePropScripting", &LevelI::activatePropScripting),
    luaMethod("recreateProp", &LevelI::recreateProp),
    luaMethod("createMonster", &LevelI::createMonster),
    luaMethod("restoreCharacters", &LevelI::restoreCharacters),
    luaMethod("setCheckpoint", &LevelI::setCheckpoint),
    luaMethod("getCheckpoint", &LevelI::getCheckpoint),
    luaMethod("restoreFromCheckpoint", &LevelI::restoreFromCheckpoint),
    luaMethod("isTimerRunning", &LevelI::isTimerRunning),
    luaMethod("getElapsedTime", &LevelI::getElapsedTime),
    luaMethod("setLevelTimer", &LevelI::setLevelTimer),
    luaMethod("setMonsterMovement", &LevelI::setMonsterMovement),
    luaMethod("getSaveState", &LevelI::getSaveState),
    luaMethod("killMonster", &LevelI::killMonster),
    luaMethod("destroySceneObject", &LevelI::destroySceneObject),
    luaMethod("validatePaths", &LevelI::validatePaths),
    luaMethod("updateEffects", &LevelI::updateEffects),
    luaMethod("removeEffects", &LevelI::removeEffects),
    luaMethod("addLevelEffects", &LevelI::addLevelEffects),
    luaMethod("addEntityEffects", &LevelI::addEntityEffects),
    luaMethod("addPolygonAura", &LevelI::addPolygonAura),
    luaMethod("addEntityAura", &LevelI::addEntityAura),
    luaMethod("removeAura", &LevelI::removeAura),
    luaMethod("forceToPolygonAura", &LevelI::forceToPolygonAura),
    new RegisterEntranceInvocation(),
    luaMethod("deregisterEntrance", &LevelI::deregisterEntrance),
    luaMethod("failLevel", &LevelI::failLevel),
    luaMethod("luaEndLevel", &LevelI::luaEndLevel),
    luaMethod("setLevelStats", &LevelI::setLevelStats),
    luaMethod("broadcastMessage", &LevelI::broadcastMessage),
    luaMethod("serverMessage", &LevelI::serverMessage),
    luaMethod("spawn", &LevelI::spawn),
    luaMethod("despawn", &LevelI::despawn),
    luaMethod("notifyHitConfirm", &LevelI::notifyHitConfirm),
    luaMethod("setCameraZoom", &LevelI::setCameraZoom),
    luaMethod("startCameraPan", &LevelI::startCameraPan),
    luaMethod("stopCameraPan", &LevelI::stopCameraPan),
    luaMethod("logPlayerDeath", &LevelI::logPlayerDeath),
    luaMethod("setJoinable", &LevelI::setJoinable),
    luaMethod("getAnimationDurations", &LevelI::getAnimationDurations),
    luaMethod("getRevivePosition", &LevelI::getRevivePosition),
    nullptr};

void DebugCallback::message(const std::string& text) {
    if (!m_sink)
        throw eng::NullHandleException(__FILE__, __LINE__);
    m_sink->write(eng::formatString("%s: %s", IceUtil::Time::now(IceUtil::Time::Realtime).toDateTime(), text));
}

LuaInvocation* DebugCallback::luaMethods[] = {luaMethod("message", &DebugCallback::message), nullptr};

} // namespace LevelServer
