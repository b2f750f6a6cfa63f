// Lua traits of player characters and their builders: Character = Scriptable + Entity + Being +
// Character, CharacterBuilder = ScriptableBuilder + EntityBuilder + BeingBuilder +
// CharacterBuilder. Scripts construct neither.
#ifndef LEVELSERVER_LEVEL_CHARACTERTRAITS_H
#define LEVELSERVER_LEVEL_CHARACTERTRAITS_H

#include "level/BeingTraits.h"
#include "level/Character.h"
#include "level/CharacterBuilder.h"

namespace LevelServer {

class CharacterTraits : public BeingTraits {
public:
    typedef Character Class;
    const char* className() const override { return "Character"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        BeingTraits::getMethods(arrays);
        arrays.push_back(Character::luaMethods);
    }
};

class CharacterBuilderTraits : public BeingBuilderTraits {
public:
    typedef CharacterBuilder Class;
    const char* className() const override { return "CharacterBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        BeingBuilderTraits::getMethods(arrays);
        arrays.push_back(CharacterBuilder::luaMethods);
    }
};

} // namespace LevelServer

#endif
