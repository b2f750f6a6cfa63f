#include "cgo/ConsumableCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger logger("com.corvane.client.cgo.ConsumableCGO", __FILE__);

CGOFactory<ConsumableCGO> factory("cgo/consumable");

const char* const typeNames[] = {"Armor", "Damage", "Health", "PowerUp", "Speed", "XP"};
const int typeValues[] = {0, 1, 2, 3, 4, 5};

} // namespace

const LuaEnumTable& ConsumableCGO::types() {
    static const LuaEnumTable table{typeNames, typeValues, 6};
    return table;
}

void ConsumableCGO::read(LuaInputCapsule& capsule) {
    capsule.readEnum("type", type, types());
    capsule.readFloat("increase", increase, 0.1f);
    capsule.readString("iconName", iconName);
}

} // namespace GameClient
