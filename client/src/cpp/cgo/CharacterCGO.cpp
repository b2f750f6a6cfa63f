/*
 * Fills a character definition from its Lua table and then fetches what the definition names.
 * CharacterCGO::read takes the base class's keys first, then hands the nested tables to the small
 * table types here, each of which reads its own keys, so a new key belongs in the type that owns
 * it. Loading the alternate texture is a second stage: read stores just the name, and
 * loadDependencies requests the texture for that name, so read has to come first. The remaining
 * overrides choose the model and the default material.
 */
#include "cgo/CharacterCGO.h"

#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"

#include <eng/Node>
#include <eng/Texture>

namespace GameClient {

namespace {
// A namespace-scope object: its constructor runs during static initialization, which pairs the key
// with the class without a call from this code.
CGOFactory<CharacterCGO> characterFactory("cgo/character");
}

void AbilityElementDefinition::read(LuaInputCapsule& capsule) { capsule.readString("ability", ability); }

void AbilityListDefinition::read(LuaInputCapsule& capsule) {
    // The script holds a list of tables, not of plain names, so the elements are read into a
    // temporary list and flattened. { ability = "a" }, { ability = "b" } becomes "a", "b" in the
    // same order. Names are appended without clearing, so read expects a fresh object.
    std::vector<AbilityElementDefinition> elements;
    capsule.readList("abilities", elements);
    for (const AbilityElementDefinition& element : elements) abilities.push_back(element.ability);
    capsule.readString("defaultAbility", defaultAbility);
    capsule.readString("contingencyFailAbility", contingencyFailAbility);
    capsule.readString("contingencyInferiorAbility", contingencyInferiorAbility);
    capsule.readString("contingencyParAbility", contingencyParAbility);
    capsule.readString("contingencySuperiorAbility", contingencySuperiorAbility);
}

void AbilityTable::read(LuaInputCapsule& capsule) {
    capsule.readNested("primaryAbility", primaryAbility);
    capsule.readNested("secondaryAbility", secondaryAbility);
    capsule.readNested("dashAbility", dashAbility);
}

void EnergyTable::read(LuaInputCapsule& capsule) {
    // The fallbacks in this method repeat the initial values in the header; change both together.
    capsule.readInt("energyCapacity", energyCapacity, 10);
    capsule.readInt("energyStart", energyStart, 0);
    capsule.readFloat("energyRegenDelay", energyRegenDelay, 0.0f);
    capsule.readFloat("energyRegenRate", energyRegenRate, 0.0f);
    capsule.readInt("energyRegenAmount", energyRegenAmount, 0);
    capsule.readInt("energyPerItem", energyPerItem, 0);
    capsule.readString("energyType", energyType);
}

void AbilityDescriptionTable::read(LuaInputCapsule& capsule) {
    capsule.readString("name", name);
    capsule.readString("description", description);
    capsule.readString("iconName", iconName);
}

void CharacterDescriptionTable::read(LuaInputCapsule& capsule) {
    capsule.readString("name", name);
    capsule.readString("description", description);
    capsule.readString("technicalDescription", technicalDescription);
    capsule.readString("portraitHint", portraitHint);
    capsule.readNested("primaryAbility", primaryAbility);
    capsule.readNested("secondaryAbility", secondaryAbility);
}

// The numbers repeat the fallbacks that read passes, so a definition that was never read matches
// one with those keys left out. The three flags get no fallback in read; their starting values
// come from here.
CharacterCGO::CharacterCGO()
    : healthRegenRate(0.0f), healthRegenDelay(0.0f), dodgeDistance(6.0f), dodgeTime(0.5f), dodgeCooldown(1.0f),
      altSwapbackWait(0.0f), collideWithMonsters(true), isAltCharacter(false), useAltRenderingType(true),
      maxAimAngle(90.0f), primaryDamage(0.0f), damageReduction(0.0f) {}

CharacterCGO::~CharacterCGO() {}

void CharacterCGO::read(LuaInputCapsule& capsule) {
    BeingCGO::read(capsule);
    capsule.readMultimap("swapfxs", swapFXs);
    capsule.readMultimap("airlockfxs", airlockFXs);
    capsule.readNested("abilityTable", abilityTable);
    capsule.readNested("energyConfig", energyConfig);
    capsule.readNested("characterSheet", characterSheet);
    capsule.readFloat("healthRegenRate", healthRegenRate, 0.0f);
    capsule.readFloat("healthRegenDelay", healthRegenDelay, 0.0f);
    capsule.readFloat("dodgeDistance", dodgeDistance, 6.0f);
    capsule.readFloat("dodgeTime", dodgeTime, 0.5f);
    capsule.readFloat("dodgeCooldown", dodgeCooldown, 1.0f);
    capsule.readBool("collideWithMonsters", collideWithMonsters);
    capsule.readBool("isAltCharacter", isAltCharacter);
    capsule.readBool("useAltRenderingType", useAltRenderingType);
    capsule.readFloat("altSwapbackWait", altSwapbackWait, 0.0f);
    capsule.readFloat("maxAimAngle", maxAimAngle, 90.0f);
    capsule.readFloat("primaryDamage", primaryDamage, 0.0f);
    capsule.readFloat("damageReduction", damageReduction, 0.0f);
    // A table holding "baseName"; a plain text names nothing.
    LuaState& state = capsule.getState();
    // The kind is checked before pushTable, so a missing or plain text value skips the block and
    // altTextureName keeps its empty start value.
    const LuaValue* altTexture = state.find("altTextureName");
    if (altTexture && altTexture->kind == LuaValue::Table) {
        state.pushTable("altTextureName");
        LuaTableGuard guard(state);
        state.getString("baseName", altTextureName);
    }
}

void CharacterCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    BeingCGO::loadDependencies(bucket);
    // An empty name means read found no alternate texture; altTexture then stays as it was.
    if (!altTextureName.empty()) altTexture = bucket->requestTextureAt(ResourceLocation::Texture, altTextureName);
}

eng::Handle<eng::Spatial> CharacterCGO::createModel() {
    // The replacement is a new node on each call, so a caller still gets a spatial of its own
    // instead of a null handle.
    if (useAltRenderingType) return BeingCGO::createModel();
    return eng::Handle<eng::Spatial>(new eng::Node());
}

MaterialCGOPtr CharacterCGO::getDefaultMaterial(LuaInputCapsule& capsule) {
    // FXNodeCGO::read uses the same helper with FxMaterialCGO; the template argument picks the
    // material kind.
    return createDefaultMaterial<CharacterMaterialCGO>(capsule);
}

} // namespace GameClient
