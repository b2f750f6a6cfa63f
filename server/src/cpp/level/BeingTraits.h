// Lua traits of beings and their builders. The classes derived from them put their bases'
// method arrays first: Being = Scriptable + Entity + Being, BeingBuilder = ScriptableBuilder +
// EntityBuilder + BeingBuilder.
#ifndef LEVELSERVER_LEVEL_BEINGTRAITS_H
#define LEVELSERVER_LEVEL_BEINGTRAITS_H

#include "level/Being.h"
#include "level/EntityTraits.h"

namespace LevelServer {

class BeingTraits : public EntityTraits {
public:
    typedef Being Class;
    const char* className() const override { return "Being"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityTraits::getMethods(arrays);
        arrays.push_back(Being::luaMethods);
    }
};

class BeingBuilderTraits : public EntityBuilderTraits {
public:
    typedef BeingBuilder Class;
    const char* className() const override { return "BeingBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityBuilderTraits::getMethods(arrays);
        arrays.push_back(BeingBuilder::luaMethods);
    }
};

} // namespace LevelServer

#endif
