// A consumable of the store ("cgo/consumable"): one kind of increase, its amount and its icon.
#ifndef GAMECLIENT_CGO_CONSUMABLECGO_H
#define GAMECLIENT_CGO_CONSUMABLECGO_H

#include "cgo/CGO.h"

#include <cstdint>
#include <string>

namespace GameClient {

struct LuaEnumTable;

class ConsumableCGO : public CGO {
public:
    enum ConsumableType : int32_t { Armor = 0, Damage = 1, Health = 2, PowerUp = 3, Speed = 4, XP = 5 };
    static const LuaEnumTable& types();

    // "type" (absent: -1; a name other than the six throws eng::IllegalArgumentException),
    // "increase" (0.1), "iconName".
    void read(LuaInputCapsule& capsule) override;

    int32_t type = -1;
    float increase = 0.1f;
    std::string iconName;
};
typedef eng::Handle<ConsumableCGO> ConsumableCGOPtr;

} // namespace GameClient

#endif
