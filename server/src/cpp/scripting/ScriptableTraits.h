// Lua traits of the scriptable bases. Neither base is a Lua class of its own; every bound
// scripted class and builder derives its traits from these, so that its method table holds
// "getId", "getEid" (and, for builders, "getLevel") before its own methods:
//
//     class MonsterTraits : public ScriptableTraits {
//     public:
//         typedef Monster Class;
//         const char* className() const override { return "Monster"; }
//         void getMethods(LuaMethodArrays& arrays) const override {
//             ScriptableTraits::getMethods(arrays);
//             arrays.push_back(Monster::luaMethods);
//         }
//     };
#ifndef LEVELSERVER_SCRIPTING_SCRIPTABLETRAITS_H
#define LEVELSERVER_SCRIPTING_SCRIPTABLETRAITS_H

#include "lua/LuaAdapter.h"
#include "scripting/Scriptable.h"

namespace LevelServer {

class ScriptableTraits : public LuaEngineObjectTraits {
public:
    typedef Scriptable Class;
    const char* className() const override { return "Scriptable"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(Scriptable::luaMethods); }
};

class ScriptableBuilderTraits : public LuaEngineObjectTraits {
public:
    typedef ScriptableBuilder Class;
    const char* className() const override { return "ScriptableBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(ScriptableBuilder::luaMethods); }
};

} // namespace LevelServer

#endif
