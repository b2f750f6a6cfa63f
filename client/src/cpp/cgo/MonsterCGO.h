// The definition of a monster ("cgo/monster"): a being with what the client needs to present it,
// its name, whether it can be targeted, whether its health bars show, and its portrait.
#ifndef GAMECLIENT_CGO_MONSTERCGO_H
#define GAMECLIENT_CGO_MONSTERCGO_H

#include "cgo/BeingCGO.h"

#include <string>

namespace GameClient {

class MonsterCGO : public BeingCGO {
public:
    MonsterCGO();
    ~MonsterCGO() override;

    // The being's keys, then "name", "targetable", "allowKnockbackStyleDeath", "showHealthBar",
    // "showSecondaryHealthBar", "portraitName".
    void read(LuaInputCapsule& capsule) override;
    // The monster kind.
    MaterialCGOPtr getDefaultMaterial(LuaInputCapsule& capsule) override;

    const std::string& getName() const { return monsterName; }
    const std::string& getPortraitName() const { return portraitName; }
    bool getShowHealthBar() const { return showHealthBar; }
    bool getShowSecondaryHealthBar() const { return showSecondaryHealthBar; }
    bool isTargetable() const { return targetable; }

protected:
    // The display name ("name"); the definition's id is CGO::name.
    std::string monsterName;
    std::string portraitName;
    bool showHealthBar;
    bool showSecondaryHealthBar;
    bool targetable;
};
typedef eng::Handle<MonsterCGO> MonsterCGOPtr;

} // namespace GameClient

#endif
