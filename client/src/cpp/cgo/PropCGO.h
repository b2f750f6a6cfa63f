// An object placed in a level that players see, touch, loot or use ("cgo/prop/prop"): its display
// name, kind, how it is looted and used, and the model definition that draws it. A prop loads no
// rendering type of its own: it names a model definition ("model") and forwards its model
// operations to it; its own "animations" are built against that model's rendering type.
#ifndef GAMECLIENT_CGO_PROPCGO_H
#define GAMECLIENT_CGO_PROPCGO_H

#include "cgo/EntityCGO.h"
#include "cgo/ModelCGO.h"

#include <cstdint>
#include <string>

namespace GameClient {

struct LuaEnumTable;
class PowerUpCGO;

class PropCGO : public EntityCGO {
public:
    enum PropType : int32_t { Loot = 0, Consumable = 1, Quest = 2 };
    enum LootType : int32_t { NotLootable = 0, AlwaysLootable = 1, LootGenericPowerup = 2, LootHealth = 3, LootRage = 4 };
    enum UsageType : int32_t { Ability = 0, Immediate = 1, Inventory = 2 };
    static const LuaEnumTable& propTypes();
    static const LuaEnumTable& lootTypes();
    static const LuaEnumTable& usageTypes();

    PropCGO();
    ~PropCGO() override;

    // The entity's keys, then the prop's; an unknown "type", "lootType" or "usageType" name throws
    // eng::IllegalArgumentException.
    void read(LuaInputCapsule& capsule) override;
    // The model definition's instance, with the prop's own animation specifications built again
    // against an animated rendering type; null without a model.
    eng::Handle<eng::Spatial> createModel() override;
    // The model definition's; both throw eng::NullHandleException without a model.
    void applyMaterials(const eng::Handle<eng::Spatial>& model) override;
    const MaterialCGOPtr& getMaterial() const override;
    // The model definition's rendering type; null without a model.
    eng::Handle<RenderingType> getRenderingType() const override;

    const ModelCGOPtr& getModel() const { return model; }
    // 0 for a plain prop.
    virtual float getDuration() const { return 0.0f; }
    // Null for a plain prop.
    virtual PowerUpCGO* asPowerUp() { return nullptr; }

    // The display name, not the definition's id.
    std::string displayName;
    // -1: no type.
    int32_t type = -1;
    int32_t lootType = NotLootable;
    float lootDistance = 2.0f;
    ModelCGOPtr model;
    bool allowPopOut = true;
    bool orientToParent = false;
    bool invisible = false;
    bool obstruct = false;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    int32_t usageType = Immediate;
    float delayBeforeUsable = 0.0f;
    bool destructible = false;
};
typedef eng::Handle<PropCGO> PropCGOPtr;

} // namespace GameClient

#endif
