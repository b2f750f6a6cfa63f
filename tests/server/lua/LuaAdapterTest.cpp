/*
 * Checks how C++ classes are offered to Lua scripts: construction, method calls, argument checks,
 * error texts and object lifetime. Each bound class has a null-terminated method table, a traits
 * class that hands the table out, and an adapter at file scope that ties the traits to an optional
 * factory. The fixture registers the classes in its Lua state before it pushes an object; the
 * tests then run short scripts and compare the strings or error messages that come back. Lifetime
 * tests rely on a static count of live toys, which they set to zero first and read after a full
 * garbage collection.
 */
#include "LuaTestSupport.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"

#include <support/CaptureAppender.h>

#include <GameContract/LevelTypes.h>

#include <eng/Logger>

#include <gmock/gmock.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace luaadaptertest {

using namespace LevelServer;
using luatest::LuaTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A toy class pair: Fancy derives Toy and binds its own "who".
class Toy : public virtual eng::EngObject {
public:
    // Counts live toys, Fancy objects included, since they run the same constructor. It outlives a
    // single test, so tests that check it reset it first.
    static int alive;
    Toy(int a, int b) : a(a), b(b) { ++alive; }
    ~Toy() override { --alive; }

    int getA() const { return a; }
    int getB() const { return b; }
    std::string who() { return "toy"; }
    // The float is cut, not rounded: with a = 4, add(5, 3.9) gives 4 + 5 + 3 = 12.
    int add(int x, float y) { return a + x + static_cast<int>(y); }
    void fail() { throw std::runtime_error("boom"); }
    // Throws an int, which a handler for std::exception does not catch, to reach the branch for
    // unknown exceptions.
    void failUnknown() { throw 42; }
    bool isNull(eng::Handle<Toy> other) { return !other; }
    // An empty handle counts 1000, so it shows in the total: {Fancy(), t, gadget} with t = 4 gives
    // 10 + 4 + 1000 = 1014.
    int sumOf(std::vector<eng::Handle<Toy> > toys) {
        int sum = 0;
        for (const eng::Handle<Toy>& t : toys)
            sum += t ? t->a : 1000;
        return sum;
    }
    eng::Handle<Toy> self() { return this; }
    // Collects garbage while running, as any allocation in a bound method may.
    int collectAndRead() {
        // If the script's dropped userdata were the object's sole owner, this collection could
        // destroy the object before the next line reads its field.
        lua_gc(currentState, LUA_GCCOLLECT, 0);
        return a;
    }

    int a;
    int b;
    std::string label;
    // Bound methods are not handed the Lua state, so collectAndRead takes it from here. It is
    // valid from the fixture's constructor to its destructor and null otherwise.
    static lua_State* currentState;
    static LuaInvocation* luaMethods[];
};
int Toy::alive = 0;
lua_State* Toy::currentState = nullptr;

class Fancy : public Toy {
public:
    Fancy() : Toy(10, 20) {}
    std::string fancyWho() { return "fancy"; }
    static LuaInvocation* luaMethods[];
};

// An unrelated bound class, and one that scripts may not construct.
class Gadget : public virtual eng::EngObject {
public:
    int ping() const { return 7; }
    static LuaInvocation* luaMethods[];
};

// A class without traits.
class Unbound : public virtual eng::EngObject {};

// The null entry ends the table and must stay last. Defined above the adapters, the tables are
// also initialised before them. The two "label" entries do not clash, because scripts see them as
// getLabel and setLabel.
LuaInvocation* Toy::luaMethods[] = {luaMethod("getA", &Toy::getA),
                                    new LuaInvocationTConst<Toy, int>("getB", &Toy::getB),
                                    new LuaInvocationT<Toy, std::string>("who", &Toy::who),
                                    new LuaInvocationT2<Toy, int, int, float>("add", &Toy::add),
                                    new LuaInvocationVoidT<Toy>("fail", &Toy::fail),
                                    luaMethod("failUnknown", &Toy::failUnknown),
                                    luaMethod("isNull", &Toy::isNull),
                                    luaMethod("sumOf", &Toy::sumOf),
                                    luaMethod("self", &Toy::self),
                                    luaMethod("collectAndRead", &Toy::collectAndRead),
                                    new LuaInvocationGetT<Toy, std::string>("label", &Toy::label),
                                    new LuaInvocationSetT<Toy, std::string>("label", &Toy::label),
                                    nullptr};
// Binds fancyWho under the name "who", which Toy's table also holds, so that the two compete in a
// Fancy object.
LuaInvocation* Fancy::luaMethods[] = {luaMethod("who", &Fancy::fancyWho), nullptr};
LuaInvocation* Gadget::luaMethods[] = {luaMethod("ping", &Gadget::ping), nullptr};

class ToyTraits : public LuaEngineObjectTraits {
public:
    typedef Toy Class;
    const char* className() const override { return "Toy"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(Toy::luaMethods); }
};

class FancyTraits : public ToyTraits {
public:
    typedef Fancy Class;
    const char* className() const override { return "Fancy"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        // The base's table goes in first and the class's own after it. Without this call f:getA()
        // would be undefined; with this order Fancy's "who" is the one that scripts reach.
        ToyTraits::getMethods(arrays);
        arrays.push_back(Fancy::luaMethods);
    }
};

class GadgetTraits : public LuaEngineObjectTraits {
public:
    typedef Gadget Class;
    const char* className() const override { return "Gadget"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(Gadget::luaMethods); }
};

// A contract data class, counted by Ice.
LuaInvocation* const noMethods[] = {nullptr};

// Uses the contract base because these objects carry Ice's reference count instead of the
// engine's. The method table holds just its terminator, so scripts can pass an effect around but
// call nothing on it.
class EffectTraits : public LuaContractObjectTraits {
public:
    typedef GameContract::EntityEffect Class;
    const char* className() const override { return "EntityEffect"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(noMethods); }
};

eng::Handle<Toy> newToy(LuaState& state) {
    const int a = state.get<int>(1);
    // The second argument may be left out and then reads as 0, while the first is required:
    // reading it fails when it is missing or no number.
    const int b = lua_gettop(state.getState()) >= 2 ? state.get<int>(2) : 0;
    return new Toy(a, b);
}

eng::Handle<Fancy> newFancy(LuaState&) { return new Fancy(); }

GameContract::EntityEffectPtr newEffect(LuaState& state) {
    GameContract::EntityEffectPtr effect = new GameContract::EntityEffect();
    effect->id = state.get<std::string>(1);
    return effect;
}

LuaAdapter<ToyTraits> toyAdapter(&newToy);
LuaAdapter<FancyTraits> fancyAdapter(&newFancy);
// Without a factory the class is still registered and can be pushed from C++, but constructing it
// in a script raises an error.
LuaAdapter<GadgetTraits> gadgetAdapter;
LuaAdapter<EffectTraits> effectAdapter(&newEffect);

class LuaAdapterTest : public LuaTest {
protected:
    LuaAdapterTest() {
        // Comes before the push below, which needs the Gadget class to be known to this state.
        registerAll(state);
        Toy::currentState = L;
        // Scripts cannot make gadgets; they get one.
        pushLuaObject(L, eng::Handle<Gadget>(new Gadget()));
        // Takes the pushed object off the stack, so tests begin with an empty one and can check
        // absolute positions.
        lua_setfield(L, LUA_GLOBALSINDEX, "gadget");
    }
    ~LuaAdapterTest() override { Toy::currentState = nullptr; }

    // Runs a script that returns one table and reads it as strings. Numbers convert by themselves;
    // the scripts wrap booleans, nil and objects in tostring. The pop leaves the stack as it was.
    std::vector<std::string> strings(const std::string& code) {
        run(code, 1);
        std::vector<std::string> values = state.get<std::vector<std::string> >(-1);
        lua_pop(L, 1);
        return values;
    }

    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
};

TEST_F(LuaAdapterTest, NewWithAColonEqualsACallOfTheTableAndADotLosesAnArgument) {
    // The first argument, normally the class table, is dropped. With a dot the 2 takes its place,
    // so 3 becomes the first value and the missing second one reads as 0.
    EXPECT_EQ((std::vector<std::string>{"2", "3", "2", "3", "3", "0"}),
              strings("local t1, t2, t3 = Toy:new(2, 3), Toy(2, 3), Toy.new(2, 3)\n"
                      "return {t1:getA(), t1:getB(), t2:getA(), t2:getB(), t3:getA(), t3:getB()}"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaAdapterTest, ADerivedMethodWinsAndBaseMethodsStayReachable) {
    EXPECT_EQ((std::vector<std::string>{"fancy", "toy", "10", "20"}),
              strings("local f = Fancy() return {f:who(), Toy(1):who(), f:getA(), f:getB()}"));
}

// A Fancy passes as a Toy, so isNull gives false for it and true for the gadget.
TEST_F(LuaAdapterTest, MethodsReadArgumentsAndPushResults) {
    // An object of another class reads as an empty handle.
    EXPECT_EQ((std::vector<std::string>{"12", "true", "false", "1014", "4"}),
              strings("local t = Toy(4)\n"
                      "return {t:add(5, 3.9), tostring(t:isNull(gadget)), tostring(t:isNull(Fancy())),"
                      "        t:sumOf({Fancy(), t, gadget}), t:self():getA()}"));
    EXPECT_EQ((std::vector<std::string>{"", "named"}),
              strings("local t = Toy(1) local before = t:getLabel() t:setLabel('named') return {before, t:getLabel()}"));
}

TEST_F(LuaAdapterTest, MissingKeysRaiseUndefinedMethodWithTraceback) {
    // An index, a method call and a lookup in the class table must all end in the same error.
    const char* scripts[] = {"return Toy(1).k", "Toy(1):k()", "return Toy.k"};
    for (const char* script : scripts) {
        const std::string message = failure(script);
        EXPECT_THAT(message, HasSubstr("undefined Lua/C++ method: Toy::k()")) << script;
        EXPECT_THAT(message, HasSubstr("stack traceback:")) << script;
    }
    // A number is turned into text for the message, whereas the table key below has no such form
    // and is refused as argument 2, the key.
    EXPECT_THAT(failure("return Toy(1)[1]"), HasSubstr("undefined Lua/C++ method: Toy::1()"));
    EXPECT_THAT(failure("return Fancy().nothing"), HasSubstr("undefined Lua/C++ method: Fancy::nothing()"));
    EXPECT_THAT(failure("return Toy(1)[{}]"), HasSubstr("bad argument #2"));
}

TEST_F(LuaAdapterTest, TheSelfCheckAcceptsOnlyObjectsOfTheClass) {
    EXPECT_THAT(failure("Toy.getA(5)"), HasSubstr("Not a C++ object"));
    EXPECT_THAT(failure("Toy.getA()"), HasSubstr("Not a C++ object"));
    // An object of an unrelated bound class, and a userdata that is not ours.
    EXPECT_THAT(failure("Toy.getA(gadget)"), HasSubstr("Toy expected, got userdata"));
    // newproxy(true) makes a userdata with a metatable of its own, so being a userdata with a
    // metatable is not enough to pass.
    EXPECT_THAT(failure("Toy.getA(newproxy(true))"), HasSubstr("Toy expected, got userdata"));
    EXPECT_THAT(failure("Gadget.ping(Toy(1))"), HasSubstr("Gadget expected, got userdata"));
    EXPECT_EQ((std::vector<std::string>{"7"}), strings("return {gadget:ping()}"));
    // The check does not work downwards: a plain Toy lacks what a Fancy method may rely on.
    EXPECT_THAT(failure("Fancy.who(Toy(1))"), HasSubstr("Fancy expected, got userdata"));
    // A derived object passes the base's check.
    EXPECT_EQ((std::vector<std::string>{"10"}), strings("return {Toy.getA(Fancy())}"));
    // Bound-object arguments refuse what is no object.
    EXPECT_THAT(failure("Toy(1):isNull(5)"),
                HasSubstr("Lua value type mismatch. found 'number', expected 'Not a C++ object'"));
}

TEST_F(LuaAdapterTest, MetatablesStayHidden) {
    // Asking for the metatable yields the class table, so scripts do not get hold of the real one.
    EXPECT_EQ((std::vector<std::string>{"true", "true"}),
              strings("local t = Toy(1) return {tostring(getmetatable(t) == Toy), tostring(t.getA == Toy.getA)}"));
    EXPECT_THAT(failure("local t = Toy(1) t.x = 5"), HasSubstr("attempt to index"));
    // Lua's setmetatable takes nothing but a table as its first argument, so a script cannot swap
    // the metatable of an object.
    EXPECT_THAT(failure("setmetatable(Toy(1), {})"), HasSubstr("bad argument #1"));
}

TEST_F(LuaAdapterTest, EachPushMakesAUserdataWithItsOwnReference) {
    Toy::alive = 0;
    {
        eng::Handle<Toy> toy(new Toy(3, 4));
        EXPECT_EQ(1, pushLuaObject(L, toy.get()));
        EXPECT_EQ(1, pushLuaObject(L, toy));
        EXPECT_FALSE(lua_rawequal(L, 1, 2));
        // One reference is the handle's and two belong to the userdata, so no push shares or skips
        // a reference. After one userdata is popped and collected, 2 remain.
        EXPECT_EQ(3, toy->getRefCount());
        lua_pop(L, 1);
        collect();
        EXPECT_EQ(2, toy->getRefCount());
    }
    // The handle is gone, and the userdata left on the stack keeps the toy alive by itself.
    EXPECT_EQ(1, Toy::alive);
    lua_pop(L, 1);
    collect();
    EXPECT_EQ(0, Toy::alive);
}

TEST_F(LuaAdapterTest, PushesNilForNullAndForClassesWithoutTraits) {
    testsupport::CaptureAppender capture;
    // A null pointer still pushes one value, nil, so the returned count stays 1 and a caller's
    // stack positions hold.
    EXPECT_EQ(1, pushLuaObject(L, static_cast<Toy*>(nullptr)));
    eng::Handle<Unbound> unbound(new Unbound());
    EXPECT_EQ(1, pushLuaObject(L, unbound));
    // The test's handle remains the sole reference: a refused push must not keep one.
    EXPECT_EQ(1, unbound->getRefCount());
    ASSERT_EQ(2, lua_gettop(L));
    EXPECT_TRUE(lua_isnil(L, 1));
    EXPECT_TRUE(lua_isnil(L, 2));
    EXPECT_TRUE(capture.contains("no Lua class for"));
}

TEST_F(LuaAdapterTest, PushUsesTheDynamicTypeAndToStringShowsTheAddress) {
    eng::Handle<Fancy> fancy(new Fancy());
    // Pushing through a Toy pointer must still give a Fancy in Lua, so the class has to be found
    // from the object and not from the pointer's type.
    eng::Handle<Toy> asToy(fancy);
    pushLuaObject(L, asToy.get());
    lua_setfield(L, LUA_GLOBALSINDEX, "pushed");
    // Lua writes an address as "0x" and its hex digits in whole bytes, at least four bytes: a low
    // address (a program linked position-dependent keeps its heap low) shows its leading zeros.
    std::ostringstream hex;
    hex << std::hex << reinterpret_cast<std::uintptr_t>(fancy.get());
    std::string digits = hex.str();
    // For example, the 7 digits 1a2b3c4 become 01a2b3c4, and the 6 digits 5a3c10 become 005a3c10
    // by the next step.
    if (digits.size() % 2 != 0) digits.insert(0, "0");
    if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
    EXPECT_EQ((std::vector<std::string>{"fancy", "Fancy (0x" + digits + ")"}),
              strings("return {pushed:who(), tostring(pushed)}"));
}

TEST_F(LuaAdapterTest, ListsOfObjectsPushInOrderWithNilForNull) {
    // The null in the middle becomes nil at index 2 and must not shift the last toy from index 3.
    std::vector<eng::Handle<Toy> > toys{new Toy(1, 0), nullptr, new Toy(3, 0)};
    pushLuaObjectList(L, toys);
    lua_setfield(L, LUA_GLOBALSINDEX, "toys");
    EXPECT_EQ((std::vector<std::string>{"1", "nil", "3"}),
              strings("return {toys[1]:getA(), tostring(toys[2]), toys[3]:getA()}"));
}

TEST_F(LuaAdapterTest, ExceptionsOfBoundMethodsBecomeLoggedLuaErrors) {
    testsupport::CaptureAppender capture;
    // pcall returns false and then the message, so select(2, ...) picks the message. The third
    // call fails while 'x' is read as a number, before add runs, and is reported in the same way.
    const std::vector<std::string> errors =
        strings("local t = Toy(1)\n"
                "return {select(2, pcall(t.fail, t)), select(2, pcall(t.failUnknown, t)),"
                "        select(2, pcall(t.add, t, 'x', 1))}");
    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ("Lua->C++ uncaught std::exception: fail\nboom", errors[0]);
    EXPECT_EQ("Lua->C++ uncaught unknown exception: failUnknown", errors[1]);
    EXPECT_THAT(errors[2], StartsWith("Lua->C++ uncaught std::exception: add\n"
                                      "Lua value type mismatch. found 'string', expected 'number'"));
    const std::vector<testsupport::CapturedLine> lines = capture.lines();
    int logged = 0;
    for (const testsupport::CapturedLine& line : lines) {
        // The appender may hold other lines, so just those with this prefix are counted: one for
        // each failed call, at error level.
        if (line.message.find("Lua->C++ uncaught") == 0) {
            EXPECT_EQ(eng::LEVEL_ERROR, line.level);
            ++logged;
        }
    }
    EXPECT_EQ(3, logged);
    EXPECT_TRUE(capture.contains("Lua->C++ uncaught std::exception: fail\nboom"));
}

TEST_F(LuaAdapterTest, ConstructionFailuresAreLuaErrors) {
    Toy::alive = 0;
    EXPECT_THAT(failure("Gadget()"), HasSubstr("Gadget cannot be constructed from Lua"));
    EXPECT_THAT(failure("Gadget:new()"), HasSubstr("Gadget cannot be constructed from Lua"));
    // The two kinds of failure differ: here the argument is missing, below it has the wrong type
    // and the message names Toy.new as the place.
    EXPECT_THAT(failure("Toy.new()"), HasSubstr("Lua value type mismatch. found 'no value', expected 'number'"));
    EXPECT_THAT(failure("Toy('x')"), HasSubstr("Lua->C++ uncaught std::exception: Toy.new\n"));
    collect();
    // The factory reads both arguments before it creates the toy, so a failed construction leaves
    // none behind.
    EXPECT_EQ(0, Toy::alive);
}

TEST_F(LuaAdapterTest, AnObjectLivesThroughItsOwnCallWhenTheScriptDropsIt) {
    Toy::alive = 0;
    // The toy is a temporary that no variable holds, and its method collects garbage while
    // running. The call itself must keep it alive until the 9 has been read.
    EXPECT_EQ((std::vector<std::string>{"9"}), strings("return {Toy(9):collectAndRead()}"));
    collect();
    EXPECT_EQ(0, Toy::alive);
}

TEST_F(LuaAdapterTest, ContractObjectsAreCountedByIce) {
    GameContract::EntityEffectPtr effect = new GameContract::EntityEffect();
    effect->id = "pushed";
    pushLuaObject(L, effect);
    // One count is the test's pointer and one the userdata's.
    EXPECT_EQ(2, effect->__getRef());
    lua_setfield(L, LUA_GLOBALSINDEX, "effect");
    run("made = EntityEffect('built') return made", 1);
    GameContract::EntityEffectPtr made;
    state.get(-1, made);
    ASSERT_TRUE(made);
    EXPECT_EQ("built", made->id);
    lua_pop(L, 1);
    run("return {made, effect}", 1);
    std::vector<GameContract::EntityEffectPtr> effects;
    state.get(-1, effects);
    ASSERT_EQ(2u, effects.size());
    EXPECT_EQ(made, effects[0]);
    EXPECT_EQ(effect, effects[1]);
    // The vector holds references too, so it is emptied before the final counts are checked.
    effects.clear();
    lua_pop(L, 1);
    // A contract object where a Toy is expected reads as an empty handle, and fails the self check.
    EXPECT_EQ((std::vector<std::string>{"true"}), strings("return {tostring(Toy(1):isNull(effect))}"));
    EXPECT_THAT(failure("Toy.getA(effect)"), HasSubstr("Toy expected, got userdata"));
    // The globals are the last Lua owners. Once they are cleared and collected, just the test's
    // two pointers remain, with a count of 1 each.
    run("effect = nil made = nil");
    collect();
    EXPECT_EQ(1, effect->__getRef());
    EXPECT_EQ(1, made->__getRef());
}

// Needs no Lua state. The first letter alone is raised, so "goId" becomes GoId and its inner
// capital stays.
TEST(LuaAdapterNames, GettersAndSettersCapitaliseTheField) {
    EXPECT_EQ("getId", getterName("id"));
    EXPECT_EQ("getEid", getterName("eid"));
    EXPECT_EQ("setGoId", setterName("goId"));
}

} // namespace

} // namespace luaadaptertest
