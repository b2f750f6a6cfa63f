// Objects chosen by a kind name in a definition: a table with exactly one entry, whose name is the
// kind and whose table holds the kind's parameters ({ wedge = { startWidth = 2 } }). Each family
// (target areas, particle emitters, relic effects) keeps a registry of factories by kind name,
// filled by static registrations before main and only read afterwards, without a lock.
#ifndef GAMECLIENT_LUA_LUANAMEDKINDS_H
#define GAMECLIENT_LUA_LUANAMEDKINDS_H

#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"

#include <eng/Format>
#include <eng/Handle>

#include <functional>
#include <map>
#include <string>

namespace GameClient {

template <class T>
class NamedKindRegistry {
public:
    typedef std::function<eng::Handle<T>()> Factory;

    static NamedKindRegistry& instance() {
        // Never destroyed: registrations of other files may outlive any order of static teardown.
        static NamedKindRegistry* registry = new NamedKindRegistry();
        return *registry;
    }
    void add(const std::string& kind, const Factory& factory) { m_factories.insert(std::make_pair(kind, factory)); }
    // A new object of the kind, or null for a name nobody registered.
    eng::Handle<T> create(const std::string& kind) const {
        const auto found = m_factories.find(kind);
        return found == m_factories.end() ? eng::Handle<T>() : found->second();
    }

private:
    std::map<std::string, Factory> m_factories;
};

// A static registration of kind K of family T under a name.
template <class T, class K>
struct NamedKindRegistration {
    explicit NamedKindRegistration(const std::string& kind) {
        NamedKindRegistry<T>::instance().add(kind, [] { return eng::Handle<T>(new K()); });
    }
};

enum class NamedKindShape {
    // A table of another size than one entry fails the read.
    Strict,
    // A table of another size than one entry answers false.
    Lenient
};

// Reads the named-kind object of `key` in the state's current table into `out`: false with the
// output unchanged when the key is missing or a literal; the object reads its parameters through a
// capsule without a bucket. An unregistered kind throws LuaException `unknownMessage`.
template <class T>
bool readNamedKind(LuaState& state, const char* key, eng::Handle<T>& out, NamedKindShape shape,
                   const char* unknownMessage) {
    const LuaValue* entry = state.find(key);
    if (!entry || entry->kind != LuaValue::Table) return false;
    state.pushTable(key);
    LuaTableGuard outer(state);
    if (state.currentTable().size() != 1) {
        if (shape == NamedKindShape::Lenient) return false;
        throw LuaException(__FILE__, __LINE__, unknownMessage);
    }
    const std::string kind = state.currentTable().front().name.str();
    state.pushTable(kind);
    LuaTableGuard inner(state);
    eng::Handle<T> object = NamedKindRegistry<T>::instance().create(kind);
    if (!object) throw LuaException(__FILE__, __LINE__, unknownMessage);
    LuaInputCapsule capsule(state, nullptr);
    object->read(capsule);
    out = object;
    return true;
}

} // namespace GameClient

#endif
