// The client state of one ability slot of the local player: its definition and where it would be
// aimed with the present input.
//
// So far what the FX call (the reticle); use, cooldown and the HUD's listeners join with player
// control.
#ifndef GAMECLIENT_CLIENT_ABILITYOBJECT_H
#define GAMECLIENT_CLIENT_ABILITYOBJECT_H

#include "cgo/CharacterCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"

#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <cstdint>

namespace GameClient {

class Level;
class LevelScene;
class MainCharacterNode;

class AbilityObject : public virtual EngObject {
public:
    explicit AbilityObject(const eng::Handle<AttackAbilityCGO>& definition = eng::Handle<AttackAbilityCGO>())
        : definition(definition) {}
    // The slot of the main character's ability; none of the three is counted (the hero owns its
    // ability objects, the level the hero).
    AbilityObject(Level* level, MainCharacterNode* mainCharacter, LevelScene* levelScene)
        : level(level), mainCharacter(mainCharacter), levelScene(levelScene) {}

    // The slot's abilities: its default and the further ones of its list.
    void setAbilityList(const AbilityListDefinition& list) {
        abilityList = list;
        abilityName = list.defaultAbility;
    }
    // A slot of one ability (a relic's).
    void setAbility(const std::string& name) {
        abilityList = AbilityListDefinition();
        abilityName = name;
    }
    const AbilityListDefinition& getAbilityList() const { return abilityList; }
    const std::string& getAbilityName() const { return abilityName; }

    const eng::Handle<AttackAbilityCGO>& getDefinition() const { return definition; }

    // The point and facing at which the ability would be aimed with the present input. Until the
    // aiming joins, the present input is what aimPoint and aimFacing hold.
    virtual void getAimTarget(glm::vec3& position, glm::quat& rotation, bool clampToRange, bool alongGround) const {
        (void)clampToRange;
        (void)alongGround;
        position = aimPoint;
        rotation = aimFacing;
    }

    // The server's word on a mode ability (on or off); the HUD shows it.
    virtual void setModeState(bool state) { modeState = state; }
    bool modeState = false;
    // The server restarts the ability's cooldown; the cooldown clock joins with the player control.
    virtual void startCooldown() { ++cooldownsStarted; }
    int32_t cooldownsStarted = 0;

    glm::vec3 aimPoint = glm::vec3(0.0f);
    glm::quat aimFacing = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);

    Level* level = nullptr;
    MainCharacterNode* mainCharacter = nullptr;
    LevelScene* levelScene = nullptr;

private:
    eng::Handle<AttackAbilityCGO> definition;
    AbilityListDefinition abilityList;
    std::string abilityName;
};
typedef eng::Handle<AbilityObject> AbilityObjectPtr;

} // namespace GameClient

#endif
