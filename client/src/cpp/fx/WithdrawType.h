// How an FX controller ends: by itself (Self), after a time (Time), at an animation keyframe
// (Keyframe), or when whoever deployed it says so (External). One object is shared by every
// controller built from one FX definition; two shared instances (Self and External) live for the
// whole program.
#ifndef GAMECLIENT_FX_WITHDRAWTYPE_H
#define GAMECLIENT_FX_WITHDRAWTYPE_H

#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <cstdint>
#include <ostream>
#include <string>

namespace GameClient {

class WithdrawType : public LuaReadable {
public:
    enum Kind : int32_t { UNSET = -1, Self = 0, Time = 1, Keyframe = 2, External = 3 };

    explicit WithdrawType(Kind kind = UNSET) : kind(kind), time(0.0f) {}

    static eng::Handle<WithdrawType> createTime(float seconds);
    // The program's shared instances of kind Self and External.
    static const eng::Handle<WithdrawType>& self();
    static const eng::Handle<WithdrawType>& external();

    // The fields of its kind from the current table: Time "time" (missing gives 0; a negative time
    // throws LuaException "withdraw type time has no/invalid time set"), Keyframe "keyframe".
    void read(LuaInputCapsule& capsule) override;
    // "WithdrawType [Self]", "WithdrawType [Time 1.50]", "WithdrawType [Keyframe hit]", ...
    void print(std::ostream& os) const override;

    // Self and Time end by themselves.
    bool isSelfWithdrawing() const { return kind == Self || kind == Time; }

    Kind kind;
    std::string keyframe;
    float time;
};
typedef eng::Handle<WithdrawType> WithdrawTypePtr;

} // namespace GameClient

#endif
