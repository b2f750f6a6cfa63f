/*
 * Gives Lua scripts constructors for the game contract's data objects: level and entity effects,
 * action results, effect updates, and records of rewards, goals and level statistics. Each
 * constructor function reads its arguments by stack position through small helpers, which check
 * types and narrow numbers to the contract's widths, and then builds a reference-counted Ice
 * object. A traits class ties each contract class to its Lua name, and a static LuaAdapter joins
 * those traits to the constructor function while static objects are initialised. Objects made here
 * feed one another: entity effects go into the lists of hit and delayed results, and action
 * results go into an effect update.
 */
#include "util/SliceTypes.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"

#include <GameContract/LevelTypes.h>
#include <GameContract/Packing.h>

#include <eng/Logger>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace LevelServer {

namespace {

// The bindings log nothing; the sliceTypesLogger names this unit for whatever a later change reports.
eng::Logger sliceTypesLogger("com.corvane.server.util.SliceTypes", __FILE__);

// The integer part of a number reduced to [0, modulus), as the low bits of its two's
// complement. NaN and infinities give 0, so no out-of-range value is ever converted.
double lowBits(lua_Number n, double modulus) {
    if (!std::isfinite(n))
        return 0.0;
    // The fraction is dropped before the reduction, so -0.5 gives 0 and not a wrapped value. fmod
    // keeps the sign of its first argument, so the result lies strictly between -modulus and
    // modulus.
    double wrapped = std::fmod(std::trunc(n), modulus);
    // Moves a negative remainder into range: -1 with modulus 65536 becomes 65535, the bit pattern
    // of a 16-bit -1.
    if (wrapped < 0.0)
        wrapped += modulus;
    return wrapped;
}

// The type is checked first because lua_tonumber returns 0 for a value it cannot convert, which
// could not be told from a real 0.
lua_Number numberArgument(LuaState& state, int index) {
    state.expectType(index, LUA_TNUMBER);
    return lua_tonumber(state.getState(), index);
}

// Converting an out-of-range double straight to a signed integer is undefined in C++, so the value
// goes through the unsigned type of the same width, where lowBits guarantees a fit. Values within
// the 32-bit range come back unchanged, and larger ones wrap: 3000000000 becomes -1294967296.
Ice::Int int32Argument(LuaState& state, int index) {
    return static_cast<Ice::Int>(static_cast<std::uint32_t>(lowBits(numberArgument(state, index), 4294967296.0)));
}

// The same route as int32Argument with 16 bits: 40000 becomes 40000 - 65536 = -25536, and 65536
// becomes 0.
Ice::Short int16Argument(LuaState& state, int index) {
    return static_cast<Ice::Short>(static_cast<std::uint16_t>(lowBits(numberArgument(state, index), 65536.0)));
}

// Conversion and the handling of wrong types are left to LuaState::get here and in the two readers
// below; only the integer readers and strikeArgument go through numberArgument.
std::string stringArgument(LuaState& state, int index) { return state.get<std::string>(index); }

bool booleanArgument(LuaState& state, int index) { return state.get<bool>(index); }

GameContract::Vector positionArgument(LuaState& state, int index) { return state.get<GameContract::Vector>(index); }

// Radians, brought into [0, 2pi] and packed into one byte.
Ice::Byte angleArgument(LuaState& state, int index) { return GameContract::packAngle(state.get<float>(index)); }

// Seconds, clamped to 0..30 and packed into one byte (30 s is 255).
Ice::Byte secondsArgument(LuaState& state, int index) { return GameContract::packRate(state.get<float>(index)); }

// The strike number of an action result: present only when the script gives one other than 0.
struct Strike {
    // When this is false, value is a filler 0 that setStrike does not read.
    bool present;
    Ice::Byte value;
};

// The test for zero looks at the whole number before it is cut to a byte. So 0.9, -0.5 and NaN
// count as absent, 1.9 gives 1, -1 gives 255, and 256 is present with the value 0.
Strike strikeArgument(LuaState& state, int index) {
    const lua_Number n = numberArgument(state, index);
    if (!std::isfinite(n) || std::trunc(n) == 0.0)
        return Strike{false, 0};
    return Strike{true, static_cast<Ice::Byte>(lowBits(n, 256.0))};
}

// Optional members are only ever assigned a value: copying an unset IceUtil::Optional copies
// its uninitialised value as well.
void setStrike(GameContract::ActionResult& result, const Strike& strike) {
    // When absent, the member is left untouched, so the callers pass a result they have just
    // built.
    if (strike.present)
        result.strikeNum = strike.value;
}

// A false value is not stored: the member keeps its earlier state, so this belongs on a newly
// built object and cannot reset a member that is already true.
void setWhenTrue(IceUtil::Optional<bool>& member, bool value) {
    if (value)
        member = true;
}

// An array of objects of class T (or its subclasses). An entry that is no object is the
// mismatch "Not a C++ object"; an object of another class is refused as well, since a null
// entry would travel to every client.
template <class T>
std::vector<IceInternal::Handle<T> > objectListArgument(LuaState& state, int index, const char* className) {
    // Must come before lua_objlen, which also returns a length for strings and userdata. The index
    // has to be counted from the bottom of the stack: the loop pushes an entry, and a negative
    // index would then point at another slot.
    state.expectType(index, LUA_TTABLE);
    lua_State* L = state.getState();
    std::vector<IceInternal::Handle<T> > out;
    // The raw length, without metamethods. An empty table gives 0 and so an empty list; a nil
    // within the length is not skipped but refused as an entry that is no object.
    const size_t length = lua_objlen(L, index);
    for (size_t i = 1; i <= length; ++i) {
        // Lua arrays start at 1, hence the loop's bounds. The entry lies on top of the stack as -1
        // until the pop at the end of the pass, so the stack never grows by more than one entry
        // per list.
        lua_rawgeti(L, index, static_cast<int>(i));
        T* object = luaObjectCast<T>(LuaBinding::argumentObject(state, -1));
        // className serves only the error text; the cast above decides what is accepted. The entry
        // is still on the stack here, so -1 refers to the offending value.
        if (!object)
            throw state.typeMismatch(-1, className);
        // Storing the pointer in a Handle takes a reference before the entry is popped, so the
        // object lives on in the list even if the script drops its table.
        out.push_back(object);
        lua_pop(L, 1);
    }
    return out;
}

GameContract::EntityEffectSeq effectListArgument(LuaState& state, int index) {
    return objectListArgument<GameContract::EntityEffect>(state, index, "EntityEffect");
}

// "ActionResult" appears here just as the expected name in a mismatch message. Scripts fill the
// list with the concrete results, such as HitResult or MoveResult.
GameContract::ActionResultSeq resultListArgument(LuaState& state, int index) {
    return objectListArgument<GameContract::ActionResult>(state, index, "ActionResult");
}

// Lua constructors. Every argument is read, in position order, before the object is built.

GameContract::LevelEffectPtr newLevelEffect(LuaState& state) {
    // The arguments are read into locals because C++ does not fix the order in which the arguments
    // of one call are evaluated. With nested reads, the argument reported first for a script with
    // two wrong values could vary. The same holds for the constructors below.
    const std::string id = stringArgument(state, 1);
    const std::string cgo = stringArgument(state, 2);
    const GameContract::Vector position = positionArgument(state, 3);
    const Ice::Byte angle = angleArgument(state, 4);
    return new GameContract::LevelEffect(id, cgo, position, angle);
}

GameContract::RewardInfoPtr newRewardInfo(LuaState& state) {
    const std::string playerId = stringArgument(state, 1);
    const std::string note = stringArgument(state, 2);
    const std::string source = stringArgument(state, 3);
    const std::string reward = stringArgument(state, 4);
    // Negative amounts survive the narrowing: -5 is reduced to 4294967291 and comes back as -5.
    const Ice::Int xp = int32Argument(state, 5);
    const Ice::Int coins = int32Argument(state, 6);
    const Ice::Int lives = int32Argument(state, 7);
    return new GameContract::RewardInfo(playerId, note, source, reward, xp, coins, lives);
}

GameContract::GoalInfoPtr newGoalInfo(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const bool completed = booleanArgument(state, 2);
    const bool failed = booleanArgument(state, 3);
    const bool flag3 = booleanArgument(state, 4);
    const bool flag4 = booleanArgument(state, 5);
    // Both counts are 16-bit on the wire, so 32767 is the largest that keeps its value; 32768
    // arrives as -32768.
    const Ice::Short progress = int16Argument(state, 6);
    const Ice::Short total = int16Argument(state, 7);
    return new GameContract::GoalInfo(id, completed, failed, flag3, flag4, progress, total);
}

GameContract::LevelStatsPtr newLevelStats(LuaState& state) {
    const Ice::StringSeq players = state.get<std::vector<std::string> >(1);
    const Ice::StringSeq extraNames = state.get<std::vector<std::string> >(2);
    const Ice::StringSeq statNames = state.get<std::vector<std::string> >(3);
    // A list of integer lists. Its numbers are converted by LuaState::get and not by
    // int32Argument, so the wrapping described at lowBits should not be assumed for them.
    const GameContract::IntSeqSeq statValues = state.get<std::vector<std::vector<int> > >(4);
    const Ice::Int value1 = int32Argument(state, 5);
    const Ice::Int value2 = int32Argument(state, 6);
    const Ice::Int value3 = int32Argument(state, 7);
    const Ice::Int value4 = int32Argument(state, 8);
    return new GameContract::LevelStats(players, extraNames, statNames, statValues, value1, value2, value3, value4);
}

// The three strings that every entity effect begins with.
struct EffectHead {
    // Building a head reads arguments 1 to 3. The effect constructors therefore create it before
    // anything else and start their own arguments at position 4.
    explicit EffectHead(LuaState& state)
        : id(stringArgument(state, 1)), source(stringArgument(state, 2)), cgo(stringArgument(state, 3)) {}
    // Members are initialised in the order they are declared, whatever the initialiser list says.
    // Reordering these fields would change the order in which the arguments are read.
    std::string id;
    std::string source;
    std::string cgo;
};

// The base effect can be built by scripts itself, with nothing beyond the three head strings.
GameContract::EntityEffectPtr newEntityEffect(LuaState& state) {
    const EffectHead head(state);
    return new GameContract::EntityEffect(head.id, head.source, head.cgo);
}

GameContract::PositionEffectPtr newPositionEffect(LuaState& state) {
    const EffectHead head(state);
    const GameContract::Vector position = positionArgument(state, 4);
    const Ice::Byte angle = angleArgument(state, 5);
    return new GameContract::PositionEffect(head.id, head.source, head.cgo, position, angle);
}

GameContract::ResistedEffectPtr newResistedEffect(LuaState& state) {
    const EffectHead head(state);
    return new GameContract::ResistedEffect(head.id, head.source, head.cgo);
}

GameContract::KnockBackEffectPtr newKnockBackEffect(LuaState& state) {
    const EffectHead head(state);
    const GameContract::Vector position = positionArgument(state, 4);
    // Both times are clamped separately, so 45 seconds is stored as the same byte as 30, namely
    // 255. Resolution is limited to the 256 steps of a byte.
    const Ice::Byte travelTime = secondsArgument(state, 5);
    const Ice::Byte duration = secondsArgument(state, 6);
    const Ice::Int damage = int32Argument(state, 7);
    const bool died = booleanArgument(state, 8);
    const bool extraFlag = booleanArgument(state, 9);
    const std::string label = stringArgument(state, 10);
    return new GameContract::KnockBackEffect(head.id, head.source, head.cgo, position, travelTime, duration, damage,
                                             died, extraFlag, label);
}

GameContract::SpringBoardEffectPtr newSpringBoardEffect(LuaState& state) {
    const EffectHead head(state);
    const GameContract::Vector position = positionArgument(state, 4);
    const Ice::Byte travelTime = secondsArgument(state, 5);
    return new GameContract::SpringBoardEffect(head.id, head.source, head.cgo, position, travelTime);
}

GameContract::PullInEffectPtr newPullInEffect(LuaState& state) {
    const EffectHead head(state);
    const GameContract::Vector position = positionArgument(state, 4);
    const Ice::Byte travelTime = secondsArgument(state, 5);
    return new GameContract::PullInEffect(head.id, head.source, head.cgo, position, travelTime);
}

GameContract::PushBackEffectPtr newPushBackEffect(LuaState& state) {
    const EffectHead head(state);
    const GameContract::Vector position = positionArgument(state, 4);
    return new GameContract::PushBackEffect(head.id, head.source, head.cgo, position);
}

GameContract::DamageOverTimeEffectPtr newDamageOverTimeEffect(LuaState& state) {
    const EffectHead head(state);
    const Ice::Byte duration = secondsArgument(state, 4);
    return new GameContract::DamageOverTimeEffect(head.id, head.source, head.cgo, duration);
}

GameContract::IncapacitateEffectPtr newIncapacitateEffect(LuaState& state) {
    const EffectHead head(state);
    // The duration comes before the position here, whereas the knock-back, spring-board and
    // pull-in effects take the position first. Scripts pass arguments by position, so swapping
    // these reads would break existing calls.
    const Ice::Byte duration = secondsArgument(state, 4);
    const GameContract::Vector position = positionArgument(state, 5);
    const Ice::Byte orientation = angleArgument(state, 6);
    return new GameContract::IncapacitateEffect(head.id, head.source, head.cgo, duration, position, orientation);
}

GameContract::DelayedDamageEffectPtr newDelayedDamageEffect(LuaState& state) {
    const EffectHead head(state);
    // Two separate times surround the position: argument 4 goes to the contract constructor before
    // it and argument 6 after it. Both are packed bytes, so the compiler would not notice if they
    // were exchanged.
    const Ice::Byte delay = secondsArgument(state, 4);
    const GameContract::Vector position = positionArgument(state, 5);
    const Ice::Byte secondTime = secondsArgument(state, 6);
    return new GameContract::DelayedDamageEffect(head.id, head.source, head.cgo, delay, position, secondTime);
}

GameContract::DurationEffectPtr newDurationEffect(LuaState& state) {
    const EffectHead head(state);
    const Ice::Byte duration = secondsArgument(state, 4);
    return new GameContract::DurationEffect(head.id, head.source, head.cgo, duration);
}

// Receivers read an absent optional member as its default (false, empty, 0, and true for
// needHitConfirm), so only the members that differ travel.
GameContract::HitResultPtr newHitResult(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const Strike strike = strikeArgument(state, 2);
    const Ice::Int damage = int32Argument(state, 3);
    const bool died = booleanArgument(state, 4);
    const bool needHitConfirm = booleanArgument(state, 5);
    const std::string resultId = stringArgument(state, 6);
    const bool splash = booleanArgument(state, 7);
    const bool resisted = booleanArgument(state, 8);
    // Each entry is checked while the list is read, so one wrong entry stops the call before any
    // result exists.
    const GameContract::EntityEffectSeq effects = effectListArgument(state, 9);
    const GameContract::PropInfoSeq lootList = state.get<std::vector<GameContract::PropInfo> >(10);
    const bool interruptAbility = booleanArgument(state, 11);

    // The handle owns the object at once, so it is released if a later assignment throws. For a
    // hit with strike 0, damage 5, needHitConfirm true, the other flags false, and an empty result
    // id and lists, only id and damage are assigned below.
    GameContract::HitResultPtr result = new GameContract::HitResult();
    result->id = id;
    setStrike(*result, strike);
    // Assigned even when it is 0, unlike the members around it.
    result->damage = damage;
    setWhenTrue(result->died, died);
    // The reverse of setWhenTrue, because the default here is true: only false has to be stored.
    if (!needHitConfirm)
        result->needHitConfirm = false;
    if (!resultId.empty())
        result->resultId = resultId;
    setWhenTrue(result->splash, splash);
    setWhenTrue(result->resisted, resisted);
    // An empty list is left unset, since receivers read the absent member as empty;
    // newDelayedResult by contrast passes its list on in either case.
    if (!effects.empty())
        result->effects = effects;
    if (!lootList.empty())
        result->lootList = lootList;
    setWhenTrue(result->interruptAbility, interruptAbility);
    return result;
}

GameContract::FeedbackResultPtr newFeedbackResult(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const Strike strike = strikeArgument(state, 2);
    const std::string source = stringArgument(state, 3);
    const std::string cgo = stringArgument(state, 4);
    const Ice::Int damage = int32Argument(state, 5);

    GameContract::FeedbackResultPtr result = new GameContract::FeedbackResult();
    result->id = id;
    setStrike(*result, strike);
    // Source, cgo and damage are assigned whatever they hold, including empty strings and 0; only
    // the strike number may stay unset.
    result->source = source;
    result->cgo = cgo;
    result->damage = damage;
    return result;
}

// A delayed result always carries its strike number, 0, and its effects, even an empty list.
GameContract::DelayedResultPtr newDelayedResult(LuaState& state) {
    // No strike argument is read from the script, so the effects are argument 2 here, where the
    // other results take their strike.
    const std::string id = stringArgument(state, 1);
    const GameContract::EntityEffectSeq effects = effectListArgument(state, 2);
    return new GameContract::DelayedResult(id, Ice::Byte(0), effects);
}

GameContract::MoveResultPtr newMoveResult(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const Strike strike = strikeArgument(state, 2);
    const GameContract::Vector position = positionArgument(state, 3);
    const std::string text = stringArgument(state, 4);
    // Kept as a float in seconds, without secondsArgument. It is therefore neither clamped to 30
    // nor rounded to a byte step, unlike the travel time of the entity effects.
    const float travelTime = state.get<float>(5);
    const bool backup = booleanArgument(state, 6);

    GameContract::MoveResultPtr result = new GameContract::MoveResult();
    result->id = id;
    setStrike(*result, strike);
    result->position = position;
    result->text = text;
    result->travelTime = travelTime;
    // Stored even when false, without setWhenTrue.
    result->backup = backup;
    return result;
}

GameContract::BlockResultPtr newBlockResult(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const Strike strike = strikeArgument(state, 2);

    // Carries nothing but the id and, if it is not 0, the strike number.
    GameContract::BlockResultPtr result = new GameContract::BlockResult();
    result->id = id;
    setStrike(*result, strike);
    return result;
}

GameContract::CreatePropResultPtr newCreatePropResult(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const Strike strike = strikeArgument(state, 2);
    // A PropInfo is read as one value from a single argument, not field by field from the
    // following positions.
    const GameContract::PropInfo prop = state.get<GameContract::PropInfo>(3);

    GameContract::CreatePropResultPtr result = new GameContract::CreatePropResult();
    result->id = id;
    setStrike(*result, strike);
    result->prop = prop;
    return result;
}

GameContract::EffectUpdatePtr newEffectUpdate(LuaState& state) {
    const std::string id = stringArgument(state, 1);
    const GameContract::ActionResultSeq results = resultListArgument(state, 2);
    const bool remove = booleanArgument(state, 3);

    GameContract::EffectUpdatePtr update = new GameContract::EffectUpdate();
    update->id = id;
    // An empty list is assigned as well, so an update can consist of the id and the remove flag
    // alone.
    update->results = results;
    // Left unset when false, as with the flags of a hit result.
    setWhenTrue(update->remove, remove);
    return update;
}

// None of the classes exposes a method or field: their method tables hold "new" only, and any
// other key read on an object or its class is the binding's "undefined Lua/C++ method" error.
LuaInvocation* noMethods[] = {nullptr};

} // namespace

// Traits. The entity effects derive EntityEffectTraits and the action results
// ActionResultTraits, which has no adapter: scripts have no class "ActionResult".
class ContractDataTraits : public LuaContractObjectTraits {
public:
    // All the traits below inherit this and none overrides it. The array it adds holds only the
    // terminating nullptr, so it contributes no method names.
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(noMethods); }
};

class LevelEffectTraits : public ContractDataTraits {
public:
    // Names the contract class that these traits describe; the adapter further down must be given
    // a constructor function that returns a handle to this same class.
    typedef GameContract::LevelEffect Class;
    const char* className() const override { return "LevelEffect"; }
};

class RewardInfoTraits : public ContractDataTraits {
public:
    typedef GameContract::RewardInfo Class;
    const char* className() const override { return "RewardInfo"; }
};

class GoalInfoTraits : public ContractDataTraits {
public:
    typedef GameContract::GoalInfo Class;
    const char* className() const override { return "GoalInfo"; }
};

class LevelStatsTraits : public ContractDataTraits {
public:
    typedef GameContract::LevelStats Class;
    const char* className() const override { return "LevelStats"; }
};

// Serves both as the base of the other entity effect traits and as a complete set of traits with
// its own adapter.
class EntityEffectTraits : public ContractDataTraits {
public:
    typedef GameContract::EntityEffect Class;
    const char* className() const override { return "EntityEffect"; }
};

class PositionEffectTraits : public EntityEffectTraits {
public:
    // Has to be declared again in each derived traits class: a typedef is inherited, so leaving it
    // out would still compile and would silently name EntityEffect. className needs its own
    // override for the same reason.
    typedef GameContract::PositionEffect Class;
    const char* className() const override { return "PositionEffect"; }
};

class ResistedEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::ResistedEffect Class;
    const char* className() const override { return "ResistedEffect"; }
};

class KnockBackEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::KnockBackEffect Class;
    const char* className() const override { return "KnockBackEffect"; }
};

class SpringBoardEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::SpringBoardEffect Class;
    const char* className() const override { return "SpringBoardEffect"; }
};

class PullInEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::PullInEffect Class;
    const char* className() const override { return "PullInEffect"; }
};

class PushBackEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::PushBackEffect Class;
    const char* className() const override { return "PushBackEffect"; }
};

class DamageOverTimeEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::DamageOverTimeEffect Class;
    const char* className() const override { return "DamageOverTimeEffect"; }
};

class IncapacitateEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::IncapacitateEffect Class;
    const char* className() const override { return "IncapacitateEffect"; }
};

class DelayedDamageEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::DelayedDamageEffect Class;
    const char* className() const override { return "DelayedDamageEffect"; }
};

class DurationEffectTraits : public EntityEffectTraits {
public:
    typedef GameContract::DurationEffect Class;
    const char* className() const override { return "DurationEffect"; }
};

// Gives no className of its own and leaves that to the traits derived from it.
class ActionResultTraits : public ContractDataTraits {
public:
    typedef GameContract::ActionResult Class;
};

class HitResultTraits : public ActionResultTraits {
public:
    typedef GameContract::HitResult Class;
    const char* className() const override { return "HitResult"; }
};

class FeedbackResultTraits : public ActionResultTraits {
public:
    typedef GameContract::FeedbackResult Class;
    const char* className() const override { return "FeedbackResult"; }
};

class DelayedResultTraits : public ActionResultTraits {
public:
    typedef GameContract::DelayedResult Class;
    const char* className() const override { return "DelayedResult"; }
};

class MoveResultTraits : public ActionResultTraits {
public:
    typedef GameContract::MoveResult Class;
    const char* className() const override { return "MoveResult"; }
};

class BlockResultTraits : public ActionResultTraits {
public:
    typedef GameContract::BlockResult Class;
    const char* className() const override { return "BlockResult"; }
};

class CreatePropResultTraits : public ActionResultTraits {
public:
    typedef GameContract::CreatePropResult Class;
    const char* className() const override { return "CreatePropResult"; }
};

// Derives the common base directly and not ActionResultTraits, since an update holds a list of
// results and is not one itself.
class EffectUpdateTraits : public ContractDataTraits {
public:
    typedef GameContract::EffectUpdate Class;
    const char* className() const override { return "EffectUpdate"; }
};

namespace {

// Constructed in this order during static initialisation; the order means nothing else.
LuaAdapter<LevelEffectTraits> levelEffectAdapter(&newLevelEffect);
// To offer another contract class to scripts, add a constructor function, a traits class with its
// own Class and className, and an adapter object here. Without the adapter nothing connects the
// other two.
LuaAdapter<RewardInfoTraits> rewardInfoAdapter(&newRewardInfo);
LuaAdapter<GoalInfoTraits> goalInfoAdapter(&newGoalInfo);
LuaAdapter<LevelStatsTraits> levelStatsAdapter(&newLevelStats);
LuaAdapter<EntityEffectTraits> entityEffectAdapter(&newEntityEffect);
LuaAdapter<PositionEffectTraits> positionEffectAdapter(&newPositionEffect);
LuaAdapter<ResistedEffectTraits> resistedEffectAdapter(&newResistedEffect);
LuaAdapter<KnockBackEffectTraits> knockBackEffectAdapter(&newKnockBackEffect);
LuaAdapter<SpringBoardEffectTraits> springBoardEffectAdapter(&newSpringBoardEffect);
LuaAdapter<PullInEffectTraits> pullInEffectAdapter(&newPullInEffect);
LuaAdapter<PushBackEffectTraits> pushBackEffectAdapter(&newPushBackEffect);
LuaAdapter<DamageOverTimeEffectTraits> damageOverTimeEffectAdapter(&newDamageOverTimeEffect);
LuaAdapter<IncapacitateEffectTraits> incapacitateEffectAdapter(&newIncapacitateEffect);
LuaAdapter<DelayedDamageEffectTraits> delayedDamageEffectAdapter(&newDelayedDamageEffect);
LuaAdapter<DurationEffectTraits> durationEffectAdapter(&newDurationEffect);
LuaAdapter<HitResultTraits> hitResultAdapter(&newHitResult);
LuaAdapter<FeedbackResultTraits> feedbackResultAdapter(&newFeedbackResult);
LuaAdapter<DelayedResultTraits> delayedResultAdapter(&newDelayedResult);
LuaAdapter<MoveResultTraits> moveResultAdapter(&newMoveResult);
LuaAdapter<BlockResultTraits> blockResultAdapter(&newBlockResult);
LuaAdapter<CreatePropResultTraits> createPropResultAdapter(&newCreatePropResult);
LuaAdapter<EffectUpdateTraits> effectUpdateAdapter(&newEffectUpdate);

} // namespace

// The empty body is enough. The adapters above act through their static constructors, and no other
// code here refers to them. When object files are taken from a static library, the linker drops
// those that nothing refers to; a call to this function keeps this one, and with it the
// registrations.
void linkContractBindings() {}

} // namespace LevelServer
