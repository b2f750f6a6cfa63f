// The binding of one Lua-visible member of a bound class (see lua/LuaAdapter.h).
//
// A method invocation reads the Lua arguments 1..n (the object itself has been taken off the
// stack) with the typed reads of LuaState, calls the member and pushes its result with the
// typed push; it returns the number of values pushed. Argument and result types are any type
// that LuaValue knows: strings, int, float, bool, unsigned char, glm::vec3, the contract
// values, handles of bound classes and lists of those.
//
// The usual way to make one deduces every type from the member:
//
//     luaMethod("isBlocked", &PathFinder::isBlocked)
//
// The named templates say the same explicitly, by result, arity and constness:
//
//     LuaInvocationT2<PathFinder, bool, int, int>        R (C::*)(A1, A2)
//     LuaInvocationT1Const<Shape, float, glm::vec3>      R (C::*)(A1) const
//     LuaInvocationVoidT3<Entity, int, int, bool>        void (C::*)(A1, A2, A3)
//     LuaInvocationVoidT1Const<Entity, int>              void (C::*)(A1) const
//     LuaInvocationGetT<ScriptableBuilder, std::string>  a data member, read as "get<Field>"
//     LuaInvocationSetT<ScriptableBuilder, std::string>  a data member, written as "set<Field>"
//
// Invocations are made once, for the static method arrays, and never destroyed.
#ifndef LEVELSERVER_LUA_LUAINVOCATION_H
#define LEVELSERVER_LUA_LUAINVOCATION_H

#include "lua/LuaAdapter.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace LevelServer {

class LuaInvocation {
public:
    virtual ~LuaInvocation();
    // The Lua name under which the method table holds it.
    virtual const char* name() const = 0;
    // Runs the member on the object `self` with the arguments at 1..n of `state`; returns
    // the number of results pushed. Throws on a wrong argument or a failing member.
    virtual int invoke(const LuaObjectRef& self, LuaState& state) = 0;

protected:
    // The object as a C; LuaException when it is none (the self check has already made sure).
    template <class C>
    static C* self(const LuaObjectRef& ref) {
        C* object = luaObjectCast<C>(ref);
        if (!object)
            throwNotObject();
        return object;
    }

private:
    [[noreturn]] static void throwNotObject();
};

// A member function of C with the given member-pointer type, result R and arguments A...
template <class C, class Method, class R, class... A>
class LuaMethodInvocation : public LuaInvocation {
public:
    LuaMethodInvocation(const char* name, Method method) : m_name(name), m_method(method) {}

    const char* name() const override { return m_name; }

    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        C* object = self<C>(ref);
        std::tuple<typename std::decay<A>::type...> arguments;
        readArguments(state, arguments, std::index_sequence_for<A...>());
        return call(state, object, arguments, std::index_sequence_for<A...>());
    }

private:
    template <class Tuple, std::size_t... I>
    static void readArguments(LuaState& state, Tuple& arguments, std::index_sequence<I...>) {
        (void)state;
        (void)arguments;
        int expand[] = {0, (state.get(static_cast<int>(I) + 1, std::get<I>(arguments)), 0)...};
        (void)expand;
    }

    template <class Tuple, std::size_t... I>
    int call(LuaState& state, C* object, Tuple& arguments, std::index_sequence<I...>) {
        (void)arguments;
        if constexpr (std::is_void<R>::value) {
            (object->*m_method)(std::get<I>(arguments)...);
            return 0;
        } else {
            const typename std::decay<R>::type& result = (object->*m_method)(std::get<I>(arguments)...);
            state.push(result);
            return 1;
        }
    }

    const char* m_name;
    Method m_method;
};

// Reads a data member of C; the Lua name is getterName(field).
template <class C, class T>
class LuaInvocationGetT : public LuaInvocation {
public:
    LuaInvocationGetT(const char* fieldName, T C::*member) : m_name(getterName(fieldName)), m_member(member) {}
    const char* name() const override { return m_name.c_str(); }
    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        state.push(self<C>(ref)->*m_member);
        return 1;
    }

private:
    std::string m_name;
    T C::*m_member;
};

// Writes a data member of C from argument 1; the Lua name is setterName(field).
template <class C, class T>
class LuaInvocationSetT : public LuaInvocation {
public:
    LuaInvocationSetT(const char* fieldName, T C::*member) : m_name(setterName(fieldName)), m_member(member) {}
    const char* name() const override { return m_name.c_str(); }
    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        C* object = self<C>(ref);
        T value = T();
        state.get(1, value);
        object->*m_member = value;
        return 0;
    }

private:
    std::string m_name;
    T C::*m_member;
};

// A new invocation of the member function under the Lua name, every type deduced.
template <class C, class R, class... A>
LuaInvocation* luaMethod(const char* name, R (C::*method)(A...)) {
    return new LuaMethodInvocation<C, R (C::*)(A...), R, A...>(name, method);
}

template <class C, class R, class... A>
LuaInvocation* luaMethod(const char* name, R (C::*method)(A...) const) {
    return new LuaMethodInvocation<C, R (C::*)(A...) const, R, A...>(name, method);
}

// The named family.
template <class C, class R, class... A>
using LuaInvocationTn = LuaMethodInvocation<C, R (C::*)(A...), R, A...>;
template <class C, class R, class... A>
using LuaInvocationTnConst = LuaMethodInvocation<C, R (C::*)(A...) const, R, A...>;

template <class C, class R>
using LuaInvocationT = LuaInvocationTn<C, R>;
template <class C, class R, class A1>
using LuaInvocationT1 = LuaInvocationTn<C, R, A1>;
template <class C, class R, class A1, class A2>
using LuaInvocationT2 = LuaInvocationTn<C, R, A1, A2>;
template <class C, class R, class A1, class A2, class A3>
using LuaInvocationT3 = LuaInvocationTn<C, R, A1, A2, A3>;
template <class C, class R, class A1, class A2, class A3, class A4>
using LuaInvocationT4 = LuaInvocationTn<C, R, A1, A2, A3, A4>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using LuaInvocationT5 = LuaInvocationTn<C, R, A1, A2, A3, A4, A5>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6>
using LuaInvocationT6 = LuaInvocationTn<C, R, A1, A2, A3, A4, A5, A6>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using LuaInvocationT7 = LuaInvocationTn<C, R, A1, A2, A3, A4, A5, A6, A7>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
using LuaInvocationT8 = LuaInvocationTn<C, R, A1, A2, A3, A4, A5, A6, A7, A8>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8,
          class A9>
using LuaInvocationT9 = LuaInvocationTn<C, R, A1, A2, A3, A4, A5, A6, A7, A8, A9>;

template <class C, class R>
using LuaInvocationTConst = LuaInvocationTnConst<C, R>;
template <class C, class R, class A1>
using LuaInvocationT1Const = LuaInvocationTnConst<C, R, A1>;
template <class C, class R, class A1, class A2>
using LuaInvocationT2Const = LuaInvocationTnConst<C, R, A1, A2>;
template <class C, class R, class A1, class A2, class A3>
using LuaInvocationT3Const = LuaInvocationTnConst<C, R, A1, A2, A3>;
template <class C, class R, class A1, class A2, class A3, class A4>
using LuaInvocationT4Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using LuaInvocationT5Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4, A5>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6>
using LuaInvocationT6Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4, A5, A6>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using LuaInvocationT7Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4, A5, A6, A7>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
using LuaInvocationT8Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4, A5, A6, A7, A8>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8,
          class A9>
using LuaInvocationT9Const = LuaInvocationTnConst<C, R, A1, A2, A3, A4, A5, A6, A7, A8, A9>;

template <class C>
using LuaInvocationVoidT = LuaInvocationTn<C, void>;
template <class C, class A1>
using LuaInvocationVoidT1 = LuaInvocationTn<C, void, A1>;
template <class C, class A1, class A2>
using LuaInvocationVoidT2 = LuaInvocationTn<C, void, A1, A2>;
template <class C, class A1, class A2, class A3>
using LuaInvocationVoidT3 = LuaInvocationTn<C, void, A1, A2, A3>;
template <class C, class A1, class A2, class A3, class A4>
using LuaInvocationVoidT4 = LuaInvocationTn<C, void, A1, A2, A3, A4>;
template <class C, class A1, class A2, class A3, class A4, class A5>
using LuaInvocationVoidT5 = LuaInvocationTn<C, void, A1, A2, A3, A4, A5>;
template <class C, class A1, class A2, class A3, class A4, class A5, class A6>
using LuaInvocationVoidT6 = LuaInvocationTn<C, void, A1, A2, A3, A4, A5, A6>;
template <class C, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using LuaInvocationVoidT7 = LuaInvocationTn<C, void, A1, A2, A3, A4, A5, A6, A7>;

template <class C>
using LuaInvocationVoidTConst = LuaInvocationTnConst<C, void>;
template <class C, class A1>
using LuaInvocationVoidT1Const = LuaInvocationTnConst<C, void, A1>;
template <class C, class A1, class A2>
using LuaInvocationVoidT2Const = LuaInvocationTnConst<C, void, A1, A2>;
template <class C, class A1, class A2, class A3>
using LuaInvocationVoidT3Const = LuaInvocationTnConst<C, void, A1, A2, A3>;
template <class C, class A1, class A2, class A3, class A4>
using LuaInvocationVoidT4Const = LuaInvocationTnConst<C, void, A1, A2, A3, A4>;
template <class C, class A1, class A2, class A3, class A4, class A5>
using LuaInvocationVoidT5Const = LuaInvocationTnConst<C, void, A1, A2, A3, A4, A5>;
template <class C, class A1, class A2, class A3, class A4, class A5, class A6>
using LuaInvocationVoidT6Const = LuaInvocationTnConst<C, void, A1, A2, A3, A4, A5, A6>;
template <class C, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using LuaInvocationVoidT7Const = LuaInvocationTnConst<C, void, A1, A2, A3, A4, A5, A6, A7>;

} // namespace LevelServer

#endif
