// The definition of a playable character ("cgo/character"): a being with the hero's ability
// lists, energy settings, the character sheet of the menus, dodge and regeneration values and the
// alternate-character settings.
#ifndef GAMECLIENT_CGO_CHARACTERCGO_H
#define GAMECLIENT_CGO_CHARACTERCGO_H

#include "cgo/BeingCGO.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class TextureKey;
}

namespace GameClient {

class AbilityElementDefinition {
public:
    virtual ~AbilityElementDefinition() {}
    virtual void read(LuaInputCapsule& capsule);

    std::string ability;
};

// One ability list of a hero with its default and contingency abilities.
class AbilityListDefinition {
public:
    virtual ~AbilityListDefinition() {}
    virtual void read(LuaInputCapsule& capsule);

    // One name per element; an element without "ability" gives an empty name.
    std::vector<std::string> abilities;
    std::string defaultAbility;
    std::string contingencyFailAbility;
    std::string contingencyInferiorAbility;
    std::string contingencyParAbility;
    std::string contingencySuperiorAbility;
};

class AbilityTable {
public:
    virtual ~AbilityTable() {}
    virtual void read(LuaInputCapsule& capsule);

    AbilityListDefinition primaryAbility;
    AbilityListDefinition secondaryAbility;
    AbilityListDefinition dashAbility;
};

class EnergyTable {
public:
    virtual ~EnergyTable() {}
    virtual void read(LuaInputCapsule& capsule);

    int32_t energyCapacity = 10;
    int32_t energyStart = 0;
    float energyRegenDelay = 0.0f;
    float energyRegenRate = 0.0f;
    int32_t energyRegenAmount = 0;
    int32_t energyPerItem = 0;
    std::string energyType = "rage";
};

class AbilityDescriptionTable {
public:
    virtual ~AbilityDescriptionTable() {}
    virtual void read(LuaInputCapsule& capsule);

    std::string name;
    std::string description;
    std::string iconName;
};

// The texts of the menus.
class CharacterDescriptionTable {
public:
    virtual ~CharacterDescriptionTable() {}
    virtual void read(LuaInputCapsule& capsule);

    std::string name;
    std::string description;
    std::string technicalDescription;
    std::string portraitHint;
    AbilityDescriptionTable primaryAbility;
    AbilityDescriptionTable secondaryAbility;
};

class CharacterCGO : public BeingCGO {
public:
    CharacterCGO();
    ~CharacterCGO() override;

    // The being's keys, then "swapfxs", "airlockfxs", "abilityTable", "energyConfig",
    // "characterSheet", "healthRegenRate", "healthRegenDelay", "dodgeDistance", "dodgeTime",
    // "dodgeCooldown", "collideWithMonsters", "isAltCharacter", "useAltRenderingType",
    // "altSwapbackWait", "maxAimAngle", "primaryDamage", "damageReduction", "altTextureName".
    void read(LuaInputCapsule& capsule) override;
    // The being's, then the alternate texture (none for an empty name).
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // The model's instance, or an empty node when useAltRenderingType is false.
    eng::Handle<eng::Spatial> createModel() override;
    // The character kind.
    MaterialCGOPtr getDefaultMaterial(LuaInputCapsule& capsule) override;

    AbilityTable abilityTable;
    EnergyTable energyConfig;
    CharacterDescriptionTable characterSheet;
    float healthRegenRate;
    float healthRegenDelay;
    float dodgeDistance;
    float dodgeTime;
    float dodgeCooldown;
    float altSwapbackWait;
    bool collideWithMonsters;
    bool isAltCharacter;
    bool useAltRenderingType;
    // Degrees.
    float maxAimAngle;
    float primaryDamage;
    float damageReduction;
    KeyframeFXTable swapFXs;
    KeyframeFXTable airlockFXs;
    std::string altTextureName;
    eng::Handle<eng::TextureKey> altTexture;
};
typedef eng::Handle<CharacterCGO> CharacterCGOPtr;

} // namespace GameClient

#endif
