// The hero upgrade tables ("cgo/config/upgrades", loaded as "config.upgrades"): the coin cost of
// each upgrade step and the bonus of each level of attack and health. The server's catalogue reads
// its costs from the same sample file, so the two never disagree.
#ifndef GAMECLIENT_CGO_UPGRADESCGO_H
#define GAMECLIENT_CGO_UPGRADESCGO_H

#include "cgo/CGO.h"

#include <cstdint>
#include <vector>

namespace GameClient {

// One entry of "damageUpgrades" or "healthUpgrades" while it is read.
class UpgradeTable : public LuaReadable {
public:
    // "level" (1), "bonus" (0).
    void read(LuaInputCapsule& capsule) override;

    int32_t level = 1;
    float bonus = 0.0f;
};

class UpgradesCGO : public CGO {
public:
    // "costs" in list order; each bonus list in ascending order of its entries' levels.
    void read(LuaInputCapsule& capsule) override;

    std::vector<int32_t> costs;
    std::vector<float> damageBonuses;
    std::vector<float> healthBonuses;
};
typedef eng::Handle<UpgradesCGO> UpgradesCGOPtr;

} // namespace GameClient

#endif
