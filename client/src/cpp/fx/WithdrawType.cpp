/*
 * Makes the rules for how an FX ends, either directly through the factory functions or from a
 * definition's Lua table. getWithdrawType picks the kind by the name of a nested table, and read
 * then fetches the one value that kind needs, if any.
 */
#include "fx/WithdrawType.h"

#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"

#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger withdrawTypeLogger("com.corvane.client.fx.WithdrawType", __FILE__);

} // namespace

eng::Handle<WithdrawType> WithdrawType::createTime(float seconds) {
    eng::Handle<WithdrawType> type(new WithdrawType(Time));
    type->time = seconds;
    return type;
}

// Created on the first call and shared by all callers, as this kind carries no value of its own;
// external works alike.
const eng::Handle<WithdrawType>& WithdrawType::self() {
    static const eng::Handle<WithdrawType> instance(new WithdrawType(Self));
    return instance;
}

const eng::Handle<WithdrawType>& WithdrawType::external() {
    static const eng::Handle<WithdrawType> instance(new WithdrawType(External));
    return instance;
}

void WithdrawType::read(LuaInputCapsule& capsule) {
    if (kind == Time) {
        capsule.readFloat("time", time, 0.0f);
        // Only a negative time is refused; 0 passes.
        if (time < 0.0f) throw LuaException(__FILE__, __LINE__, "withdraw type time has no/invalid time set");
    } else if (kind == Keyframe) {
        capsule.readString("keyframe", keyframe);
    }
}

void WithdrawType::print(std::ostream& os) const {
    os << "WithdrawType [";
    switch (kind) {
    case Self: os << "Self"; break;
    case Time: os << "Time " << eng::formatString("%.2f", time); break;
    case Keyframe: os << "Keyframe " << keyframe; break;
    case External: os << "External"; break;
    default: os << "UNSET"; break;
    }
    os << "]";
}

// Defined here, with the type it makes, so that the definition reader needs no FX library.
bool LuaState::getWithdrawType(eng::Handle<WithdrawType>& out) {
    const LuaValue* entry = find("withdrawType");
    // Without such a table `out` keeps what the caller put there.
    if (!entry || entry->kind != LuaValue::Table) return false;
    pushTable("withdrawType");
    LuaTableGuard outer(*this);
    static const struct {
        const char* name;
        WithdrawType::Kind kind;
    } kinds[] = {{"self", WithdrawType::Self},
                 {"external", WithdrawType::External},
                 {"time", WithdrawType::Time},
                 {"keyframe", WithdrawType::Keyframe}};
    // The order of the list decides: a table holding both self and time gives Self.
    for (const auto& candidate : kinds) {
        const LuaValue* table = find(candidate.name);
        if (!table || table->kind != LuaValue::Table) continue;
        pushTable(candidate.name);
        LuaTableGuard inner(*this);
        eng::Handle<WithdrawType> type(new WithdrawType(candidate.kind));
        LuaInputCapsule capsule(*this, nullptr);
        // read may throw, so `out` is assigned only afterwards and never receives a half-read
        // type. The inner guard is destroyed before the outer one, the reverse of the pushes.
        type->read(capsule);
        out = type;
        return true;
    }
    ENG_LOG_WARN(withdrawTypeLogger, "%s: withdrawType names none of self, external, time and keyframe; the default stays",
                 getPath());
    return false;
}

} // namespace GameClient
