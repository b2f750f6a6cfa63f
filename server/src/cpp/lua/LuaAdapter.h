// How a server class is made visible to scripts.
//
// A bound class N is, for scripts, a global table N (its method table) holding one function
// per bound method and "new"; calling N itself also constructs. Objects are full userdata
// that hold one reference on the server object; their methods are called with a colon.
//
// Binding a class takes three declarations made during static initialisation, in the class's
// own source file (lua/LuaInvocation.h has the invocation templates):
//
//     // 1. Traits, derived from the base class's traits, or from LuaEngineObjectTraits
//     //    (eng::EngObject-based classes) or LuaContractObjectTraits (the contract's data
//     //    classes). Class names the bound C++ class.
//     class MonsterTraits : public BeingTraits {
//     public:
//         typedef Monster Class;
//         const char* className() const override { return "Monster"; }
//         void getMethods(LuaMethodArrays& arrays) const override {
//             BeingTraits::getMethods(arrays);         // bases first
//             arrays.push_back(Monster::luaMethods);   // own array last: it wins
//         }
//     };
//     // 2. A null-terminated method array, one invocation per Lua-visible member.
//     LuaInvocation* Monster::luaMethods[] = {
//         luaMethod("setTarget", &Monster::setTarget),
//         new LuaInvocationGetT<Monster, std::string>("id", &Monster::id),   // "getId"
//         nullptr};
//     // 3. One static adapter, with the Lua constructor when scripts may build the class.
//     static LuaAdapter<MonsterTraits> monsterAdapter(&newMonster);
//
// A Lua constructor reads its arguments (1..n) with the typed reads of LuaState and returns a
// handle of the new object (eng::Handle or the contract's Ptr); it may throw. A class bound
// without one refuses "new" with a Lua error.
//
// Every Lua state gets the tables of every adapter from registerAll, which the scripting
// manager calls right after it has opened the state.
//
// Safety: the metatables of bound classes carry a private marker, so only userdata made here
// pass the self check, and the object is then reached with dynamic_cast, so an object of
// another class is refused rather than misused. No C++ exception crosses into Lua: bound
// methods, constructors and registered functions turn them into Lua errors (LuaBoundary.h).
#ifndef LEVELSERVER_LUA_LUAADAPTER_H
#define LEVELSERVER_LUA_LUAADAPTER_H

#include "lua/LuaBoundary.h"
#include "lua/LuaState.h"

#include <eng/Handle>

#include <IceUtil/Shared.h>
#include <Ice/Handle.h>

#include <lua.hpp>

#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace LevelServer {

class LuaInvocation;

// The method arrays of a class, most basic class first, its own last.
typedef std::vector<LuaInvocation* const*> LuaMethodArrays;

// One object per bound class, made once during static initialisation and kept for the life
// of the process.
class LuaAdapterTraits {
public:
    virtual ~LuaAdapterTraits();

    // The Lua class name: the global that holds the method table and the registry key of the
    // objects' metatable.
    virtual const char* className() const = 0;
    // Which reference-counted root the object userdata stores: true for Ice's IceUtil::Shared
    // (the contract's data classes, reached through virtual inheritance), false for
    // eng::EngObject. Either way the class is reached from the root with dynamic_cast.
    virtual bool needsCast() const = 0;
    // Appends the bases' method arrays, then the class's own.
    virtual void getMethods(LuaMethodArrays& arrays) const = 0;
    // Take and drop one reference on an object given by its root pointer.
    virtual void retain(void* root) const = 0;
    virtual void release(void* root) const = 0;

    // The registry of traits by native type name (typeid(C).name()); the first registration
    // of a name stays.
    static void registerTraits(const char* typeName, LuaAdapterTraits* traits);
    // The traits registered for the type name, or null.
    static LuaAdapterTraits* find(const char* typeName);
};

// Traits base of classes counted by eng::EngObject.
class LuaEngineObjectTraits : public LuaAdapterTraits {
public:
    bool needsCast() const override { return false; }
    void retain(void* root) const override;
    void release(void* root) const override;
};

// Traits base of the contract's data classes, counted by IceUtil::Shared.
class LuaContractObjectTraits : public LuaAdapterTraits {
public:
    bool needsCast() const override { return true; }
    void retain(void* root) const override;
    void release(void* root) const override;
};

// What an object userdata holds: the traits of its class and the object as a pointer to its
// reference-counted root. The root is cleared once Lua has collected the userdata.
struct LuaObjectRef {
    const LuaAdapterTraits* traits;
    void* root;
};

// The handle type that holds a C, and C's root, chosen by the family C belongs to.
template <class C, class Enable = void>
struct LuaObjectRoot;

template <class C>
struct LuaObjectRoot<C, typename std::enable_if<std::is_base_of<eng::EngObject, C>::value>::type> {
    typedef eng::Handle<C> Handle;
    static const bool isContract = false;
    static void* of(C* object) {
        return const_cast<eng::EngObject*>(static_cast<const eng::EngObject*>(object));
    }
};

template <class C>
struct LuaObjectRoot<C, typename std::enable_if<!std::is_base_of<eng::EngObject, C>::value &&
                                                std::is_base_of<IceUtil::Shared, C>::value>::type> {
    typedef IceInternal::Handle<C> Handle;
    static const bool isContract = true;
    static void* of(C* object) { return static_cast<IceUtil::Shared*>(object); }
};

// The object of a userdata as a C, or null when it is no C (or was collected).
template <class C>
C* luaObjectCast(const LuaObjectRef& ref) {
    if (!ref.root || !ref.traits)
        return nullptr;
    if (ref.traits->needsCast())
        return dynamic_cast<C*>(static_cast<IceUtil::Shared*>(ref.root));
    return dynamic_cast<C*>(static_cast<eng::EngObject*>(ref.root));
}

namespace LuaBinding {

// The object userdata at `index`, or null when the value there is none of ours or its object
// is gone. Never raises.
const LuaObjectRef* toObjectRef(lua_State* state, int index);
// Raises the Lua argument error for a value at `index` that is not an object of `className`:
// "Not a C++ object" when it is no userdata at all.
[[noreturn]] void raiseNotObject(lua_State* state, int index, const char* className);
// The object userdata at `index`, or the LuaException of a type mismatch with the expected
// type "Not a C++ object". For typed reads, which must not raise Lua errors.
const LuaObjectRef& argumentObject(LuaState& state, int index);
// Pushes a new object userdata for the root with the given traits, taking one reference, and
// returns 1. Without traits, or with traits whose family is not `contract`, or in a state where
// the class was never registered, it pushes nil and logs the fault.
int pushObject(lua_State* state, const LuaAdapterTraits* traits, const char* typeName, void* root, bool contract);
// Builds the tables of one class in the state (see LuaAdapter::registerClass).
void registerClass(LuaState& state, const LuaAdapterTraits* traits, lua_CFunction newInstance, void* adapter,
                   lua_CFunction toString, lua_CFunction invokeMethod);
// The shared parts of the closures.
int invoke(lua_State* state, LuaInvocation* invocation, const LuaObjectRef& self);
std::string constructorFailure(const char* className, const std::exception* e);
int refuseConstruction(lua_State* state, const char* className);
int pushDescription(lua_State* state, const char* className, const void* object);

} // namespace LuaBinding

// Pushes a server object as an object userdata of the class registered for its dynamic type
// and returns 1. Each push makes a new userdata with a reference of its own. A null object,
// or one whose dynamic type has no registered class, pushes nil.
template <class C>
int pushLuaObject(lua_State* state, C* object) {
    if (!object) {
        lua_pushnil(state);
        return 1;
    }
    const char* typeName = typeid(*object).name();
    return LuaBinding::pushObject(state, LuaAdapterTraits::find(typeName), typeName,
                                  LuaObjectRoot<C>::of(object), LuaObjectRoot<C>::isContract);
}

template <class C>
int pushLuaObject(lua_State* state, const eng::Handle<C>& object) {
    return pushLuaObject(state, object.get());
}

template <class C>
int pushLuaObject(lua_State* state, const IceInternal::Handle<C>& object) {
    return pushLuaObject(state, object.get());
}

// Pushes a new array table holding each element (pushed by pushLuaObject) at 1..n.
template <class H>
void pushLuaObjectList(lua_State* state, const std::vector<H>& objects) {
    lua_createtable(state, static_cast<int>(objects.size()), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        pushLuaObject(state, objects[i].get());
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
}

// Typed reads and pushes of bound objects. A read refuses a value that is no object userdata
// (the mismatch names "Not a C++ object"); an object of another class reads as an empty
// handle. The handle takes its own reference.
template <class C>
struct LuaValue<eng::Handle<C> > {
    static void get(LuaState& state, int index, eng::Handle<C>& out) {
        out = luaObjectCast<C>(LuaBinding::argumentObject(state, index));
    }
    static void push(LuaState& state, const eng::Handle<C>& value) { pushLuaObject(state.getState(), value.get()); }
};

template <class C>
struct LuaValue<IceInternal::Handle<C> > {
    static void get(LuaState& state, int index, IceInternal::Handle<C>& out) {
        out = luaObjectCast<C>(LuaBinding::argumentObject(state, index));
    }
    static void push(LuaState& state, const IceInternal::Handle<C>& value) {
        pushLuaObject(state.getState(), value.get());
    }
};

// Lists of bound objects: entries 1 to the table's length, each read as above.
template <class H>
struct LuaObjectListValue {
    static void get(LuaState& state, int index, std::vector<H>& out) {
        state.expectType(index, LUA_TTABLE);
        lua_State* L = state.getState();
        const int table = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
        const size_t length = lua_objlen(L, table);
        for (size_t i = 1; i <= length; ++i) {
            lua_rawgeti(L, table, static_cast<int>(i));
            // The table keeps the userdata alive once the entry is popped.
            const LuaObjectRef* ref = LuaBinding::toObjectRef(L, -1);
            if (!ref)
                LuaBinding::argumentObject(state, -1); // throws the mismatch
            lua_pop(L, 1);
            out.push_back(H(luaObjectCast<typename H::element_type>(*ref)));
        }
    }
    static void push(LuaState& state, const std::vector<H>& value) { pushLuaObjectList(state.getState(), value); }
};

template <class C>
struct LuaValue<std::vector<eng::Handle<C> > > : LuaObjectListValue<eng::Handle<C> > {};
template <class C>
struct LuaValue<std::vector<IceInternal::Handle<C> > > : LuaObjectListValue<IceInternal::Handle<C> > {};

// "get"/"set" followed by the field name with its first character upper-cased ("id" gives
// "getId"). Field names are never empty.
std::string getterName(const char* fieldName);
std::string setterName(const char* fieldName);

class AbstractLuaAdapter {
public:
    virtual ~AbstractLuaAdapter();
    // Builds the class's method table, metatables and global in the state.
    virtual void registerClass(LuaState& state) = 0;

protected:
    // Joins the process-wide adapter list; adapters are static objects and never leave it.
    AbstractLuaAdapter();
};

// Builds the tables of every adapter in the state, in the order the adapters were made.
void registerAll(LuaState& state);

template <class Traits>
class LuaAdapter : public AbstractLuaAdapter {
public:
    typedef typename Traits::Class Class;
    typedef typename LuaObjectRoot<Class>::Handle Handle;
    // Builds a new object from the Lua arguments at 1..n.
    typedef Handle (*Constructor)(LuaState& state);

    explicit LuaAdapter(Constructor constructor = nullptr) : m_constructor(constructor) {
        static_assert(std::is_base_of<LuaAdapterTraits, Traits>::value, "traits must derive LuaAdapterTraits");
        const char* typeName = typeid(Class).name();
        if (!LuaAdapterTraits::find(typeName))
            LuaAdapterTraits::registerTraits(typeName, new Traits());
        s_traits = LuaAdapterTraits::find(typeName);
    }

    void registerClass(LuaState& state) override {
        LuaBinding::registerClass(state, s_traits, &LuaAdapter::newInstance, this, &LuaAdapter::toString,
                                  &LuaAdapter::invokeMethod);
    }

    // The self check: the object of `index` as a Class, or a Lua argument error. Lua errors
    // only: callers have no C++ object alive yet.
    static Class* checkObject(lua_State* L, int index) {
        const LuaObjectRef* ref = LuaBinding::toObjectRef(L, index);
        if (!ref)
            LuaBinding::raiseNotObject(L, index, s_traits->className());
        Class* object = luaObjectCast<Class>(*ref);
        if (!object)
            LuaBinding::raiseNotObject(L, index, s_traits->className());
        return object;
    }

private:
    // The closure of every bound method; upvalue 1 is the invocation.
    static int invokeMethod(lua_State* L) {
        checkObject(L, 1);
        // The userdata may be collected once it leaves the stack; the reference held by
        // invoke keeps the object.
        const LuaObjectRef self = *LuaBinding::toObjectRef(L, 1);
        lua_remove(L, 1);
        LuaInvocation* invocation = static_cast<LuaInvocation*>(lua_touserdata(L, lua_upvalueindex(1)));
        const int results = LuaBinding::invoke(L, invocation, self);
        if (results < 0)
            return lua_error(L);
        return results;
    }

    // "new" and "__call"; upvalue 1 is the adapter. Argument 1 is the class table, both for
    // N:new(...) and for N(...).
    static int newInstance(lua_State* L) {
        if (lua_gettop(L) > 0)
            lua_remove(L, 1);
        const LuaAdapter* adapter = static_cast<const LuaAdapter*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (!adapter->m_constructor)
            return LuaBinding::refuseConstruction(L, s_traits->className());
        const int results = LuaBoundary::run(
            L,
            [adapter, L](LuaState& state) {
                Handle object = adapter->m_constructor(state);
                if (!object)
                    throw LuaException(__FILE__, __LINE__, "the constructor made no object");
                return LuaBinding::pushObject(L, s_traits, typeid(Class).name(),
                                              LuaObjectRoot<Class>::of(object.get()),
                                              LuaObjectRoot<Class>::isContract);
            },
            [](const std::exception* e) { return LuaBinding::constructorFailure(s_traits->className(), e); });
        if (results < 0)
            return lua_error(L);
        return results;
    }

    // "__tostring": the class name and the object's address.
    static int toString(lua_State* L) {
        const LuaObjectRef* ref = LuaBinding::toObjectRef(L, 1);
        const Class* object = ref ? luaObjectCast<Class>(*ref) : nullptr;
        return LuaBinding::pushDescription(L, s_traits->className(), object);
    }

    Constructor m_constructor;
    static const LuaAdapterTraits* s_traits;
};

template <class Traits>
const LuaAdapterTraits* LuaAdapter<Traits>::s_traits = nullptr;

} // namespace LevelServer

#endif
