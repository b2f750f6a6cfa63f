/*
 * Reads a consumable from its Lua table, turning the type's name into its number through a fixed
 * name table.
 */
#include "cgo/ConsumableCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger consumableCGOLogger("com.corvane.client.cgo.ConsumableCGO", __FILE__);

CGOFactory<ConsumableCGO> consumableCGOFactory("cgo/consumable");

// Paired by index with the values below: "Speed" at index 4 gives 4, which must equal
// ConsumableType::Speed.
const char* const consumableTypeNames[] = {"Armor", "Damage", "Health", "PowerUp", "Speed", "XP"};
const int consumableTypeValues[] = {0, 1, 2, 3, 4, 5};

} // namespace

const LuaEnumTable& ConsumableCGO::types() {
    // The 6 is the length of both arrays and must grow with them.
    static const LuaEnumTable table{consumableTypeNames, consumableTypeValues, 6};
    return table;
}

void ConsumableCGO::read(LuaInputCapsule& capsule) {
    capsule.readEnum("type", type, types());
    capsule.readFloat("increase", increase, 0.1f);
    capsule.readString("iconName", iconName);
}

} // namespace GameClient
