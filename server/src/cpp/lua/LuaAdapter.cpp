/*
 * Exposes C++ objects to Lua scripts as reference-counted userdata. Adapters and type traits enter
 * themselves into static lists; registerAll then builds, in a given Lua state, the tables for each
 * listed adapter. An object pushed to Lua carries its traits and root pointer and holds one
 * reference until its finalizer runs. A method call goes through a closure that carries its
 * LuaInvocation, and an exception on the way is logged and turned into error text. Registration in
 * a state must come before pushObject there, which otherwise pushes nil.
 */
#include "lua/LuaAdapter.h"

#include "lua/LuaInternal.h"
#include "lua/LuaInvocation.h"

#include <eng/Logger>

#include <cctype>
#include <cstdlib>
#include <map>

namespace LevelServer {

namespace {

eng::Logger luaAdapterLogger("com.corvane.server.lua.LuaAdapter", __FILE__);

// The address is the key: a light userdata that no script can make or read, set to true in
// the metatable of every bound class.
const char kObjectMarker = 0;

// Keyed by std::string, so type names match by their text and not by the address of the literal.
typedef std::map<std::string, LuaAdapterTraits*> TraitsRegistry;

// Made on first use, by whichever of registration and lookup comes first during static
// initialisation, and freed at exit after the adapters.
TraitsRegistry& traitsRegistry() {
    static TraitsRegistry registry;
    return registry;
}

std::vector<AbstractLuaAdapter*>& adapterList() {
    static std::vector<AbstractLuaAdapter*> adapters;
    return adapters;
}

// "__gc" of every object userdata.
int collectObject(lua_State* L) {
    LuaObjectRef* ref = static_cast<LuaObjectRef*>(lua_touserdata(L, 1));
    // The size is checked before any field is read, since a userdata of another size cannot hold a
    // LuaObjectRef.
    if (!ref || lua_objlen(L, 1) != sizeof(LuaObjectRef) || !ref->traits || !ref->root)
        return 0;
    const LuaAdapterTraits* traits = ref->traits;
    void* root = ref->root;
    // A finalizer elsewhere may still reach this userdata: it must then find no object.
    ref->root = nullptr;
    LuaBoundary::runQuietly([traits, root] { traits->release(root); });
    return 0;
}

// "__index" of a class table, reached for every key that the class does not bind, also
// through its objects. Upvalue 1 is the class name.
int missingMethod(lua_State* L) {
    // Numbers are accepted as keys too, being converted to strings; a key of another type raises
    // an argument error here instead.
    const char* key = luaL_checklstring(L, 2, nullptr);
    const char* className = lua_tostring(L, lua_upvalueindex(1));
    // The traceback function has to lie below the message, so that the call with one argument
    // replaces both by the extended text. Without it the plain message is raised.
    const bool haveTraceback = LuaInternal::pushTracebackFunction(L);
    lua_pushfstring(L, "undefined Lua/C++ method: %s::%s()", className, key);
    if (haveTraceback)
        lua_call(L, 1, 1);
    return lua_error(L);
}

std::string uncaughtText(const char* name, const std::exception* e) {
    if (e)
        return eng::formatString("Lua->C++ uncaught std::exception: %s\n%s", name, LuaBoundary::exceptionMessage(*e));
    return eng::formatString("Lua->C++ uncaught unknown exception: %s", name);
}

std::string logUncaught(const char* name, const std::exception* e) {
    std::string message = uncaughtText(name, e);
    ENG_LOG_ERROR(luaAdapterLogger, "%s", message);
    return message;
}

} // namespace

LuaAdapterTraits::~LuaAdapterTraits() {}

void LuaAdapterTraits::registerTraits(const char* typeName, LuaAdapterTraits* traits) {
    // insert keeps the entry already there: a second registration under the same type name has no
    // effect.
    traitsRegistry().insert(TraitsRegistry::value_type(typeName, traits));
}

LuaAdapterTraits* LuaAdapterTraits::find(const char* typeName) {
    TraitsRegistry& registry = traitsRegistry();
    TraitsRegistry::const_iterator it = registry.find(typeName);
    return it == registry.end() ? nullptr : it->second;
}

// A static_cast from void* adjusts nothing, so root must have been stored as exactly an EngObject
// pointer; a pointer to a derived class with another base layout would break the count.
void LuaEngineObjectTraits::retain(void* root) const { static_cast<eng::EngObject*>(root)->retain(root); }

void LuaEngineObjectTraits::release(void* root) const { static_cast<eng::EngObject*>(root)->release(root); }

void LuaContractObjectTraits::retain(void* root) const { static_cast<IceUtil::Shared*>(root)->__incRef(); }

void LuaContractObjectTraits::release(void* root) const { static_cast<IceUtil::Shared*>(root)->__decRef(); }

LuaInvocation::~LuaInvocation() {}

void LuaInvocation::throwNotObject() { throw LuaException(__FILE__, __LINE__, "Not a C++ object"); }

std::string getterName(const char* fieldName) {
    std::string name = fieldName;
    // Only the first letter changes: "health" gives "getHealth". The cast to unsigned char is
    // needed because toupper is undefined for negative char values.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "get" + name;
}

std::string setterName(const char* fieldName) {
    std::string name = fieldName;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "set" + name;
}

// Only the pointer is stored, as the derived part is not yet built; the virtual registerClass has
// to wait for registerAll.
AbstractLuaAdapter::AbstractLuaAdapter() { adapterList().push_back(this); }

AbstractLuaAdapter::~AbstractLuaAdapter() {}

void registerAll(LuaState& state) {
    const std::vector<AbstractLuaAdapter*>& adapters = adapterList();
    for (size_t i = 0; i < adapters.size(); ++i)
        adapters[i]->registerClass(state);
}

namespace LuaBinding {

// Returns null for everything but a live bound object and leaves the stack as it found it. The
// marker is what tells our userdata from a foreign one of the same size.
const LuaObjectRef* toObjectRef(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LuaObjectRef))
        return nullptr;
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&kObjectMarker));
    lua_rawget(L, -2);
    const bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    if (!ours)
        return nullptr;
    const LuaObjectRef* ref = static_cast<const LuaObjectRef*>(lua_touserdata(L, index));
    // A finalized object still has its marker but a null root, so it is refused here.
    return ref->root && ref->traits ? ref : nullptr;
}

void raiseNotObject(lua_State* L, int index, const char* className) {
    // For a non-userdata value the text reads like "Not a C++ object expected, got number"; for a
    // userdata it names the wanted class.
    luaL_typerror(L, index, lua_type(L, index) == LUA_TUSERDATA ? className : "Not a C++ object");
    std::abort(); // luaL_typerror raises the error and never returns
}

const LuaObjectRef& argumentObject(LuaState& state, int index) {
    const LuaObjectRef* ref = toObjectRef(state.getState(), index);
    if (!ref)
        throw state.typeMismatch(index, "Not a C++ object");
    return *ref;
}

// Pushes exactly one value in every case, nil when the object cannot be represented. The contract
// flag must agree with the traits, because they decide how root is cast for counting.
int pushObject(lua_State* L, const LuaAdapterTraits* traits, const char* typeName, void* root, bool contract) {
    if (!traits || traits->needsCast() != contract) {
        ENG_LOG_ERROR(luaAdapterLogger, "no Lua class for %s", std::string(typeName));
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetatable(L, traits->className());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        ENG_LOG_ERROR(luaAdapterLogger, "Lua class %s is not registered in this state", std::string(traits->className()));
        lua_pushnil(L);
        return 1;
    }
    // Allocation may raise a Lua error, so it comes before retain: a failure here leaks no
    // reference.
    LuaObjectRef* ref = static_cast<LuaObjectRef*>(lua_newuserdata(L, sizeof(LuaObjectRef)));
    ref->traits = traits;
    ref->root = root;
    traits->retain(root);
    // From here on "__gc" owns the reference; setting a metatable raises no error.
    lua_insert(L, -2);
    // Pops the metatable, which was moved above the userdata, and leaves the userdata as the
    // result.
    lua_setmetatable(L, -2);
    return 1;
}

void registerClass(LuaState& state, const LuaAdapterTraits* traits, lua_CFunction newInstance, void* adapter,
                   lua_CFunction toString, lua_CFunction invokeMethod) {
    lua_State* L = state.getState();
    LuaStackGuard guard(L, 0);
    const char* name = traits->className();

    lua_createtable(L, 0, 0); // M, the method table
    // Absolute indices stay valid while the pushes below move the top.
    const int methods = lua_gettop(L);
    luaL_newmetatable(L, name); // T, the objects' metatable
    const int metatable = lua_gettop(L);
    lua_pushvalue(L, methods);
    lua_setfield(L, LUA_GLOBALSINDEX, name);

    lua_pushvalue(L, methods);
    // Scripts calling getmetatable on an object get the method table, so "__gc" and the marker
    // stay out of their reach.
    lua_setfield(L, metatable, "__metatable");
    lua_pushvalue(L, methods);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, toString);
    lua_setfield(L, metatable, "__tostring");
    lua_pushcfunction(L, &collectObject);
    lua_setfield(L, metatable, "__gc");
    lua_pushlightuserdata(L, const_cast<char*>(&kObjectMarker));
    lua_pushboolean(L, 1);
    lua_rawset(L, metatable);

    lua_createtable(L, 0, 0); // K, the class table's metatable
    const int classMetatable = lua_gettop(L);
    lua_pushlightuserdata(L, adapter);
    lua_pushcclosure(L, newInstance, 1);
    // One closure serves both spellings. Through "__call" Lua passes the class table as first
    // argument; through "new" with a dot it does not.
    lua_pushvalue(L, -1);
    lua_setfield(L, methods, "new");
    lua_setfield(L, classMetatable, "__call");
    lua_pushstring(L, name);
    lua_pushcclosure(L, &missingMethod, 1);
    // A missing key on an object goes from its metatable to the method table, and from there to
    // this handler.
    lua_setfield(L, classMetatable, "__index");
    lua_pushvalue(L, classMetatable);
    lua_setmetatable(L, methods);

    // Later arrays override earlier ones: a derived class's method replaces its base's.
    LuaMethodArrays arrays;
    traits->getMethods(arrays);
    for (size_t a = 0; a < arrays.size(); ++a) {
        // Each array ends with a null pointer, and a null array is skipped. A method called "new"
        // would replace the constructor closure set above.
        for (LuaInvocation* const* invocation = arrays[a]; invocation && *invocation; ++invocation) {
            // The closure keeps the bare pointer, so the invocation must outlive the Lua state.
            lua_pushlightuserdata(L, *invocation);
            lua_pushcclosure(L, invokeMethod, 1);
            lua_setfield(L, methods, (*invocation)->name());
        }
    }
}

int invoke(lua_State* L, LuaInvocation* invocation, const LuaObjectRef& self) {
    return LuaBoundary::run(
        L,
        [invocation, &self](LuaState& state) {
            // Holds the object for the length of the call, whatever the script drops meanwhile.
            struct Hold {
                const LuaObjectRef& ref;
                // The destructor gives the reference back also when the invocation throws.
                explicit Hold(const LuaObjectRef& r) : ref(r) { ref.traits->retain(ref.root); }
                ~Hold() { ref.traits->release(ref.root); }
            } hold(self);
            return invocation->invoke(self, state);
        },
        [invocation](const std::exception* e) { return logUncaught(invocation->name(), e); });
}

std::string constructorFailure(const char* className, const std::exception* e) {
    // The temporary string lives until the full expression ends, long enough for the logging call
    // to use its characters.
    return logUncaught((std::string(className) + ".new").c_str(), e);
}

int refuseConstruction(lua_State* L, const char* className) {
    return luaL_error(L, "%s cannot be constructed from Lua", className);
}

int pushDescription(lua_State* L, const char* className, const void* object) {
    lua_pushfstring(L, "%s (%p)", className, object);
    return 1;
}

} // namespace LuaBinding

} // namespace LevelServer
