// A relic ("cgo/relic"): an item a player equips on a hero before a level. Besides the texts and
// icon the menus show, the ability it grants and the offer that sells it, it holds effects of
// eighteen kinds, each chosen by name ({ punch = { primaryDamage = { damageMultiplier = 1.25 } } }).
// On the client an effect raises the main character's numbers when the character enters play and
// adds its bonus to a six-value stat summary; the kinds that only the server uses (resistances,
// luck, start-with-power-up, aura) are read and kept.
#ifndef GAMECLIENT_CGO_RELICCGO_H
#define GAMECLIENT_CGO_RELICCGO_H

#include "cgo/CGO.h"

#include <map>
#include <string>

namespace GameClient {

class MainCharacterNode;

// What the relics of a hero add up to; the caller zeroes it, each relic only adds.
struct RelicStatSummary {
    float health = 0.0f;
    float energy = 0.0f;
    float moveSpeed = 0.0f;
    float combatSpeed = 0.0f;
    float damage = 0.0f;
    float defense = 0.0f;
};

class RelicEffect : public LuaReadable {
public:
    // Each does nothing unless the kind says otherwise.
    virtual void applyToCharacter(MainCharacterNode& node) const { (void)node; }
    virtual void addToStatSummary(RelicStatSummary& summary) const { (void)summary; }
};
typedef eng::Handle<RelicEffect> RelicEffectPtr;

// An effect kind of one float value under one key.
class RelicEffectValue : public RelicEffect {
public:
    RelicEffectValue(const char* key, float defaultValue) : value(defaultValue), m_key(key), m_default(defaultValue) {}
    void read(LuaInputCapsule& capsule) override;
    float value;

private:
    const char* const m_key;
    const float m_default;
};

class RelicEffectPrimaryDamage : public RelicEffectValue {
public:
    RelicEffectPrimaryDamage() : RelicEffectValue("damageMultiplier", 1.0f) {}
    // The multiplier counts as a bonus of value - 1.
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectHealth : public RelicEffectValue {
public:
    RelicEffectHealth() : RelicEffectValue("healthBonus", 0.0f) {}
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectHealthRegen : public RelicEffectValue {
public:
    RelicEffectHealthRegen() : RelicEffectValue("healthRegenRate", 0.0f) {}
    // The rate truncated toward zero to a whole number.
    void applyToCharacter(MainCharacterNode& node) const override;
};
class RelicEffectEnergy : public RelicEffectValue {
public:
    RelicEffectEnergy() : RelicEffectValue("energyBonus", 0.0f) {}
    // The character definition's capacity times the bonus, then the node's listeners are told
    // (kind 2, the new capacity).
    void applyToCharacter(MainCharacterNode& node) const override;
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectEnergyRegen : public RelicEffectValue {
public:
    RelicEffectEnergyRegen() : RelicEffectValue("energyRegenBonus", 0.0f) {}
    void applyToCharacter(MainCharacterNode& node) const override;
};
class RelicEffectDefense : public RelicEffectValue {
public:
    RelicEffectDefense() : RelicEffectValue("defenseModifier", 0.0f) {}
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectDash : public RelicEffectValue {
public:
    RelicEffectDash() : RelicEffectValue("dashDistanceBonus", 0.0f) {}
    void applyToCharacter(MainCharacterNode& node) const override;
};
class RelicEffectMovement : public RelicEffectValue {
public:
    RelicEffectMovement() : RelicEffectValue("movementSpeedBonus", 0.0f) {}
    void applyToCharacter(MainCharacterNode& node) const override;
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectBusySpeed : public RelicEffectValue {
public:
    RelicEffectBusySpeed() : RelicEffectValue("busySpeedBonus", 0.0f) {}
    void applyToCharacter(MainCharacterNode& node) const override;
    void addToStatSummary(RelicStatSummary& summary) const override;
};
class RelicEffectResistanceKnockback : public RelicEffectValue {
public:
    RelicEffectResistanceKnockback() : RelicEffectValue("chance", 0.0f) {}
};
class RelicEffectResistanceStun : public RelicEffectValue {
public:
    RelicEffectResistanceStun() : RelicEffectValue("chance", 0.0f) {}
};
class RelicEffectResistancePullIn : public RelicEffectValue {
public:
    RelicEffectResistancePullIn() : RelicEffectValue("chance", 0.0f) {}
};
class RelicEffectResistancePhysical : public RelicEffectValue {
public:
    RelicEffectResistancePhysical() : RelicEffectValue("rating", 0.0f) {}
};
class RelicEffectResistanceFire : public RelicEffectValue {
public:
    RelicEffectResistanceFire() : RelicEffectValue("rating", 0.0f) {}
};
class RelicEffectResistanceEnergy : public RelicEffectValue {
public:
    RelicEffectResistanceEnergy() : RelicEffectValue("rating", 0.0f) {}
};
class RelicEffectStartWithPowerup : public RelicEffect {
public:
    void read(LuaInputCapsule& capsule) override;
    std::string powerup;
};
class RelicEffectAura : public RelicEffect {};
class RelicEffectLuck : public RelicEffectValue {
public:
    RelicEffectLuck() : RelicEffectValue("chance", 0.0f) {}
};

// The factory of one effect kind: a new effect with its defaults.
class AbstractRelicEffectFactory {
public:
    virtual ~AbstractRelicEffectFactory() {}
    virtual RelicEffectPtr create() const = 0;
};

template <class T>
class RelicEffectFactory : public AbstractRelicEffectFactory {
public:
    RelicEffectPtr create() const override { return RelicEffectPtr(new T()); }
};

// The eighteen kinds by name, filled before main and only read afterwards.
const std::map<std::string, const AbstractRelicEffectFactory*>& relicEffectFactories();
// A new effect of the kind (exact name), or null.
RelicEffectPtr createRelicEffect(const std::string& kind);

class RelicCGO : public CGO {
public:
    RelicCGO();
    ~RelicCGO() override;

    // The texts, then "effects" keyed or as name/value pairs; an effect that fails is logged and
    // left out, one whose value is no table is kept as an empty handle.
    void read(LuaInputCapsule& capsule) override;
    // Every effect in key order; empty handles are passed over. Main thread.
    void applyToCharacter(MainCharacterNode& node) const;
    // Adds every effect in key order to the summary and hands out statDescription.
    void getStatSummary(RelicStatSummary& summary, std::string& description) const;

    std::string name;
    std::string description;
    std::string technicalName;
    std::string technicalDescription;
    std::string collectionName;
    std::string statDescription;
    std::string iconName;
    std::string purchasable;
    std::map<std::string, RelicEffectPtr> effects;
    std::string ability;
};
typedef eng::Handle<RelicCGO> RelicCGOPtr;

} // namespace GameClient

#endif
