// Lua traits of entities and their builders. The classes derived from them put their bases'
// method arrays first: Entity = Scriptable + Entity, EntityBuilder = ScriptableBuilder +
// EntityBuilder.
#ifndef LEVELSERVER_LEVEL_ENTITYTRAITS_H
#define LEVELSERVER_LEVEL_ENTITYTRAITS_H

#include "level/Entity.h"
#include "level/EntityBuilder.h"
#include "scripting/ScriptableTraits.h"

namespace LevelServer {

class EntityTraits : public ScriptableTraits {
public:
    typedef Entity Class;
    const char* className() const override { return "Entity"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        ScriptableTraits::getMethods(arrays);
        arrays.push_back(Entity::luaMethods);
    }
};

class EntityBuilderTraits : public ScriptableBuilderTraits {
public:
    typedef EntityBuilder Class;
    const char* className() const override { return "EntityBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        ScriptableBuilderTraits::getMethods(arrays);
        arrays.push_back(EntityBuilder::luaMethods);
    }
};

} // namespace LevelServer

#endif
