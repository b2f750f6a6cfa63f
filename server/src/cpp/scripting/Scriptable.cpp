/*
 * Defines the method tables through which Lua reads the identifiers of objects and builders and a
 * builder's level, and the constructor that carries the id over from builder to object.
 */
#include "scripting/Scriptable.h"

#include "lua/LuaInvocation.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"

namespace LevelServer {

// ScriptableTraits hands this table on as a bare pointer without a length, so the closing nullptr
// is the only mark of its end and must stay last.
LuaInvocation* Scriptable::luaMethods[] = {
    luaMethod("getId", &Scriptable::getId),
    luaMethod("getEid", &Scriptable::getEid),
    nullptr};

LuaInvocation* ScriptableBuilder::luaMethods[] = {
    new LuaInvocationGetT<ScriptableBuilder, std::string>("id", &ScriptableBuilder::m_id),
    new LuaInvocationGetT<ScriptableBuilder, std::string>("eid", &ScriptableBuilder::m_eid),
    new LuaInvocationGetT<ScriptableBuilder, eng::Handle<LevelI> >("level", &ScriptableBuilder::m_level),
    nullptr};

Scriptable::Scriptable(const ScriptableBuilder& builder) : m_id(builder.getId()) {}

Scriptable::~Scriptable() {}

ScriptableBuilder::ScriptableBuilder(const eng::Handle<LevelI>& level) : m_level(level) {}

void ScriptableBuilder::setLevel(const eng::Handle<LevelI>& level) { m_level = level; }

ScriptableBuilder::~ScriptableBuilder() {}

std::string ScriptableBuilderException::typeName() const { return "ScriptableBuilderException"; }

ScriptLoader::~ScriptLoader() {}

} // namespace LevelServer
