// Server-side handles of Lua values.
//
// A LuaValueProxy keeps one value of a long-lived Lua state alive through a registry reference:
// a level object's script instance reaches the object as such a proxy. The proxy holds the
// owner of the state (the scripting manager) but not the state itself: once the owner has
// closed its state the proxy's value is gone, and the proxy only lets go of its reference.
//
// Calling a function of the held value, as a scripted object does:
//
//     LuaState& state = proxy->getLuaState();          // LuaException once the state is closed
//     LuaStackGuard guard(state.getState(), 0);
//     proxy->pushMethod(state, "describe");            // the function, then the value as self
//     ...push the arguments...
//     state.protectedCall(1 + nargs, nresults);
//     ...typed reads of the results...
#ifndef LEVELSERVER_LUA_LUAVALUEPROXY_H
#define LEVELSERVER_LUA_LUAVALUEPROXY_H

#include <eng/Handle>

namespace LevelServer {

class LuaState;

// The owner of a long-lived Lua state, as the proxies see it (the scripting manager).
class LuaStateOwner : public virtual EngObject {
public:
    // The owner's state; LuaException "LuaState Closed" once it is closed.
    virtual LuaState& getLuaState() = 0;
    // False once the owner has begun to close its state. Never throws.
    virtual bool isLuaStateOpen() const = 0;
};

class LuaValueProxy : public virtual EngObject {
public:
    // Takes a registry reference to the value on the stack top of the owner's state; the value
    // stays on the stack. nil gives LUA_REFNIL. An empty owner is the null-handle failure, a
    // closed state "LuaState Closed", an empty stack a LuaException.
    explicit LuaValueProxy(const eng::Handle<LuaStateOwner>& owner);
    // Releases the reference while the owner's state is open; once it is closed there is
    // nothing left to release.
    ~LuaValueProxy() override;
    LuaValueProxy(const LuaValueProxy&) = delete;
    LuaValueProxy& operator=(const LuaValueProxy&) = delete;

    // The registry reference: LUA_REFNIL for nil.
    int getReference() const { return m_reference; }
    const eng::Handle<LuaStateOwner>& getOwner() const { return m_owner; }
    // The owner's state; LuaException "LuaState Closed" once it is closed.
    LuaState& getLuaState() const;

    // Pushes the held value onto `state`, which must be the owner's state.
    void push(LuaState& state) const;
    // Pushes the value's field `name` (nil when there is none), then the value itself, so that
    // a protected call passes the value as self. The field is read as Lua's indexing would
    // read it, metamethods included, inside a protected call: a value that cannot be indexed
    // is a LuaException, never a Lua error.
    void pushMethod(LuaState& state, const char* name) const;

private:
    eng::Handle<LuaStateOwner> m_owner;
    int m_reference;
};

// Pushes value[name] of the value at `index`, read as Lua's indexing reads it. A plain table's own field is read directly; anything else (a metamethod, a value that is
// no table) is read inside a protected call, so that a failure is a LuaException.
void pushFieldProtected(LuaState& state, int index, const char* name);

} // namespace LevelServer

#endif
