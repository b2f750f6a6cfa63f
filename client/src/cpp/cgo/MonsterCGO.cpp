/*
 * Fills a monster definition from its Lua table, the being's part first and the monster's own keys
 * after it, and makes the type available under "cgo/monster" through a static factory.
 */
#include "cgo/MonsterCGO.h"

#include "lua/LuaInputCapsule.h"

namespace GameClient {

namespace {
CGOFactory<MonsterCGO> monsterFactory("cgo/monster");
}

// readBool is given no default, so these values are what a definition that omits the keys ends up
// with.
MonsterCGO::MonsterCGO() : showHealthBar(false), showSecondaryHealthBar(false), targetable(true) {}
MonsterCGO::~MonsterCGO() {}

void MonsterCGO::read(LuaInputCapsule& capsule) {
    BeingCGO::read(capsule);
    capsule.readString("name", monsterName);
    capsule.readBool("targetable", targetable);
    capsule.readBool("allowKnockbackStyleDeath", allowKnockbackStyleDeath);
    capsule.readBool("showHealthBar", showHealthBar);
    capsule.readBool("showSecondaryHealthBar", showSecondaryHealthBar);
    capsule.readString("portraitName", portraitName);
}

MaterialCGOPtr MonsterCGO::getDefaultMaterial(LuaInputCapsule& capsule) {
    return createDefaultMaterial<MonsterMaterialCGO>(capsule);
}

} // namespace GameClient
