#include "cgo/UpgradesCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace GameClient {

namespace {

eng::Logger upgradesCGOLogger("com.corvane.client.cgo.UpgradesCGO", __FILE__);

CGOFactory<UpgradesCGO> upgradesCGOFactory("cgo/config/upgrades");

// The bonuses of the list under `key`, in ascending order of their levels.
void readBonuses(LuaInputCapsule& capsule, const char* key, std::vector<float>& bonuses) {
    std::vector<UpgradeTable> tables;
    capsule.readList(key, tables);
    std::stable_sort(tables.begin(), tables.end(),
                     [](const UpgradeTable& a, const UpgradeTable& b) { return a.level < b.level; });
    for (const UpgradeTable& table : tables) bonuses.push_back(table.bonus);
}

} // namespace

void UpgradeTable::read(LuaInputCapsule& capsule) {
    capsule.readInt("level", level, 1);
    capsule.readFloat("bonus", bonus, 0.0f);
}

void UpgradesCGO::read(LuaInputCapsule& capsule) {
    // A cost that is missing or a table is 0, as the list of texts leaves it empty.
    std::vector<std::string> texts;
    capsule.readStringList("costs", texts);
    for (const std::string& text : texts) costs.push_back(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
    readBonuses(capsule, "damageUpgrades", damageBonuses);
    readBonuses(capsule, "healthUpgrades", healthBonuses);
}

} // namespace GameClient
