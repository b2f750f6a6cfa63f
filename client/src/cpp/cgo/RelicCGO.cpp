/*
 * Builds relic effects from Lua tables and adds their values to a character or a stat summary.
 * Static Registration objects fill one map from kind name to factory before main; while a relic is
 * read, LuaState::getRelicEffect() takes the kind from the nested table, has createRelicEffect()
 * make the object through that map and lets it read its own value. Afterwards RelicCGO walks its
 * effects and calls their virtual methods, where a kind that overrides neither changes nothing.
 * The additions accumulate and are not undone here, so applying a relic twice counts it twice.
 */
#include "cgo/RelicCGO.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "cgo/CharacterCGO.h"
#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger relicCGOLogger("com.corvane.client.cgo.RelicCGO", __FILE__);

CGOFactory<RelicCGO> relicCGOFactory("cgo/relic");

// Made before the first kind enters it, and never destroyed: the static factories below outlive
// any order of static teardown.
std::map<std::string, const AbstractRelicEffectFactory*>& factories() {
    static std::map<std::string, const AbstractRelicEffectFactory*>* map =
        new std::map<std::string, const AbstractRelicEffectFactory*>();
    return *map;
}

// The map keeps the address of the factory member, so a Registration has to live as long as the
// map is used, as the namespace-scope objects below do. insert() keeps the first factory if a kind
// name is entered twice. Inside this struct relicCGOFactory means the member, not the CGOFactory
// object above.
template <class T>
struct Registration {
    explicit Registration(const char* kind) { factories().insert(std::make_pair(kind, &relicCGOFactory)); }
    RelicEffectFactory<T> relicCGOFactory;
};

// The eighteen kinds, entered in this order before main.
Registration<RelicEffectPrimaryDamage> primaryDamage("primaryDamage");
Registration<RelicEffectHealth> health("health");
Registration<RelicEffectHealthRegen> healthRegen("healthRegen");
Registration<RelicEffectEnergy> energy("energy");
Registration<RelicEffectEnergyRegen> energyRegen("energyRegen");
Registration<RelicEffectDefense> defense("defense");
Registration<RelicEffectDash> dash("dash");
Registration<RelicEffectMovement> movement("movement");
Registration<RelicEffectBusySpeed> busySpeed("busySpeed");
Registration<RelicEffectResistanceKnockback> resistanceKnockback("resistanceKnockback");
Registration<RelicEffectResistanceStun> resistanceStun("resistanceStun");
Registration<RelicEffectResistancePullIn> resistancePullIn("resistancePullIn");
Registration<RelicEffectResistancePhysical> resistancePhysical("resistancePhysical");
Registration<RelicEffectResistanceFire> resistanceFire("resistanceFire");
Registration<RelicEffectResistanceEnergy> resistanceEnergy("resistanceEnergy");
Registration<RelicEffectStartWithPowerup> startWithPowerup("startWithPowerup");
Registration<RelicEffectAura> aura("aura");
Registration<RelicEffectLuck> luck("luck");

const char* const INVALID_EFFECT = "relic effect type invalid";

} // namespace

const std::map<std::string, const AbstractRelicEffectFactory*>& relicEffectFactories() { return factories(); }

RelicEffectPtr createRelicEffect(const std::string& kind) {
    const auto found = factories().find(kind);
    return found == factories().end() ? RelicEffectPtr() : found->second->create();
}

// Defined here, with the kinds it makes, so that the definition reader needs no definitions.
bool LuaState::getRelicEffect(const char* key, eng::Handle<RelicEffect>& out) {
    // A missing key or a value that is no table returns false before anything is pushed, with out
    // left as it was.
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Table) return false;
    pushTable(key);
    LuaTableGuard outer(*this);
    // The outer table has to hold exactly one entry, itself a table, whose key is the kind: { dash
    // = { dashDistanceBonus = 0.5 } } passes, while an empty table or two kinds side by side
    // throw.
    if (currentTable().size() != 1 || currentTable().front().kind != LuaValue::Table)
        throw LuaException(__FILE__, __LINE__, INVALID_EFFECT);
    const std::string kind = currentTable().front().name.str();
    RelicEffectPtr effect = createRelicEffect(kind);
    if (!effect) throw LuaException(__FILE__, __LINE__, INVALID_EFFECT);
    pushTable(kind);
    LuaTableGuard inner(*this);
    LuaInputCapsule capsule(*this, nullptr);
    effect->read(capsule);
    // Assigned only after read() has succeeded, so a throw on the way leaves out unchanged.
    out = effect;
    return true;
}

void RelicEffectValue::read(LuaInputCapsule& capsule) { capsule.readFloat(m_key, value, m_default); }

// A multiplier of 1.25 adds 0.25 and the default 1 adds 0; two relics of 1.25 together give 0.5,
// as bonuses are summed and not multiplied.
void RelicEffectPrimaryDamage::addToStatSummary(RelicStatSummary& summary) const { summary.damage += value - 1.0f; }

void RelicEffectHealth::addToStatSummary(RelicStatSummary& summary) const { summary.health += value; }

void RelicEffectHealthRegen::applyToCharacter(MainCharacterNode& node) const {
    // A rate of 2.9 adds 2, and one below 1, such as 0.9, adds nothing.
    node.healthRegenRate += static_cast<float>(static_cast<int32_t>(value));
}

void RelicEffectEnergy::applyToCharacter(MainCharacterNode& node) const {
    // The bonus is a share of the definition's capacity, not of the node's current one, so relics
    // do not compound: with a capacity of 100 in both, two bonuses of 0.1 give 120, not 121.
    node.energyCapacity += static_cast<float>(node.getCharacterCGO()->energyConfig.energyCapacity) * value;
    node.notifyValueListeners(MainCharacterNode::ENERGY_CAPACITY, node.energyCapacity);
}

void RelicEffectEnergy::addToStatSummary(RelicStatSummary& summary) const { summary.energy += value; }

void RelicEffectEnergyRegen::applyToCharacter(MainCharacterNode& node) const { node.energyRegenBonus += value; }

void RelicEffectDefense::addToStatSummary(RelicStatSummary& summary) const { summary.defense += value; }

void RelicEffectDash::applyToCharacter(MainCharacterNode& node) const { node.dashScale += value; }

void RelicEffectMovement::applyToCharacter(MainCharacterNode& node) const { node.movementSpeedBonus += value; }

void RelicEffectMovement::addToStatSummary(RelicStatSummary& summary) const { summary.moveSpeed += value; }

void RelicEffectBusySpeed::applyToCharacter(MainCharacterNode& node) const { node.busySpeedBonus += value; }

void RelicEffectBusySpeed::addToStatSummary(RelicStatSummary& summary) const { summary.combatSpeed += value; }

void RelicEffectStartWithPowerup::read(LuaInputCapsule& capsule) { capsule.readString("powerup", powerup); }

RelicCGO::RelicCGO()
    : name("Relic"), description("Relic Description"), collectionName("UNKNOWN COLLECTION") {}

RelicCGO::~RelicCGO() {}

void RelicCGO::read(LuaInputCapsule& capsule) {
    capsule.readString("name", name);
    capsule.readString("description", description);
    capsule.readString("technicalName", technicalName);
    capsule.readString("technicalDescription", technicalDescription);
    capsule.readString("collectionName", collectionName);
    capsule.readString("statDescription", statDescription);
    capsule.readString("iconName", iconName);
    capsule.readString("purchasable", purchasable);
    LuaState& state = capsule.getState();
    // The result of getRelicEffect() is dropped: on false the handle stays as readMap passed it
    // in.
    capsule.readMap("effects", effects,
                    [&state](const char* field, RelicEffectPtr& effect) { state.getRelicEffect(field, effect); });
    capsule.readString("ability", ability);
}

void RelicCGO::applyToCharacter(MainCharacterNode& node) const {
    // An effect value that was no table leaves an empty handle under its key: nothing to apply.
    for (const auto& entry : effects) {
        if (entry.second) entry.second->applyToCharacter(node);
    }
}

void RelicCGO::getStatSummary(RelicStatSummary& summary, std::string& text) const {
    for (const auto& entry : effects) {
        if (entry.second) entry.second->addToStatSummary(summary);
    }
    // The numbers add up over several calls, but the text is replaced, so a caller that passes one
    // string for several relics keeps the last one's.
    text = statDescription;
}

} // namespace GameClient
