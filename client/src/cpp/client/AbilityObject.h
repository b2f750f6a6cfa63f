// The client state of one ability slot of the local player: which ability definition a press uses
// (the slot's combo list, else its default), the combo step, the facing and aim of a use, the
// targets it picks, the lock-on warmup and the queued perform, the recharge and cooldown, energy
// costs and gains, a held (ongoing) use, and the on/off state of a mode ability. The main
// character node creates one per slot; the player control calls it on every press and every
// frame; the HUD listens to it. Main thread only.
//
// Two clocks: `use` takes the caller's clock (the player control's sum of frame times) for the
// recharge of the list; busy, cooldown and suppress times are the level clock.
#ifndef GAMECLIENT_CLIENT_ABILITYOBJECT_H
#define GAMECLIENT_CLIENT_ABILITYOBJECT_H

#include "cgo/CharacterCGO.h"
#include "client/AbilityObjectListener.h"
#include "cgo/ability/AttackAbilityCGO.h"

#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class EntityNode;
class Level;
struct TargetCandidate;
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

    // --- configuration ---

    // The slot's default, contingency and combo abilities, loaded through the level's resource
    // manager (an entry whose name does not load keeps no definition; a use skips it).
    void setAbilityList(const AbilityListDefinition& list);
    // A slot of one ability (a relic's).
    void setAbility(const std::string& name);
    void setDefaultAbility(const std::string& name) { setAbility(name); }
    const AbilityListDefinition& getAbilityList() const { return abilityList; }
    const std::string& getAbilityName() const { return abilityName; }
    const std::string& getDefaultAbilityName() const { return abilityName; }
    // The default ability's definition.
    const eng::Handle<AttackAbilityCGO>& getDefinition() const { return definition; }

    // One combo entry: its name, definition (empty when it did not load) and its last use.
    struct Entry {
        std::string name;
        eng::Handle<AttackAbilityCGO> definition;
        float lastUse;
    };
    std::vector<Entry> entries;
    // The contingency abilities: fail, inferior, par, superior (results 1 to 4).
    eng::Handle<AttackAbilityCGO> contingencies[4];
    bool hasContingencyAbilities() const;

    // --- use ---

    struct UseResult {
        // Seconds the use keeps the character busy; negative: refused.
        float performTime;
        // Seconds before the character may turn again; negative: no lock.
        float pivotTime;
    };
    // `now`: the caller's clock. `contingency` 0 uses the list (else the default); 1 to 4 the
    // contingency abilities.
    UseResult use(const glm::vec3& direction, const glm::vec3& targetPoint, int32_t contingency, float now);
    bool start(const glm::vec3& direction, const glm::vec3& targetPoint, const eng::Handle<AttackAbilityCGO>& ability,
               bool force);
    // Aims, gathers targets and, with `commit`, performs on the character and reports the use.
    // False when nothing is found and `force` is clear.
    virtual bool perform(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& direction,
                         const glm::vec3& targetPoint, bool force, bool commit);
    // Seconds until the use is over: with `force` the use ends at once (0).
    float reset(bool force);
    void endUse(const eng::Handle<AttackAbilityCGO>& ability);
    // The frame: release, queue and cooldown timers, and the drain of a mode ability (false when
    // the energy ran out).
    bool update(float dt);
    // Re-aims a held use every 0.1 s along the aim direction.
    void updateOngoing(float dt, const glm::vec3& aimDirection);

    // Where the ability would land with the present input: the gamepad's target point, else the
    // ground under the pointer; at most twice the default ability's range from the character and
    // short of an obstruction (monster and prop obstructions as given); `rotation` turns about
    // the up axis toward it.
    void computeAim(glm::vec3& point, glm::quat& rotation, bool monsters, bool props) const;
    // The aim point of a ranged ability that shoots at the ground: as it is over the navigation
    // grid, else on the nearest triangle within `reach` of it (just inside the triangle, at
    // `height`); unchanged when no triangle is that near.
    glm::vec3 snapOntoNavGrid(const glm::vec3& point, float reach, float height) const;
    // Drops the candidates that the level's obstruction grid hides from the character's chest.
    void removeObstructedTargets(std::vector<TargetCandidate>& candidates) const;
    // The targetable candidates within "splashRadius" of the target and in its sight, at most
    // "splashMaxTargets" (unless negative).
    std::vector<eng::Handle<EntityNode> > gatherSplash(const eng::Handle<AttackAbilityCGO>& ability,
                                                       const eng::Handle<EntityNode>& target,
                                                       const std::vector<eng::Handle<EntityNode> >& candidates) const;
    // Where a moving ability takes the character: the point, or with "leapToTarget" and a target
    // the point on the ground line to the first target that stops short of it by both radii.
    glm::vec3 leapDestination(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& point,
                              const std::vector<eng::Handle<EntityNode> > & targets) const;
    // The seconds into the perform animation of that keyframe ("performDuration" without one).
    float keyframeTime(const eng::Handle<AttackAbilityCGO>& ability, const std::string& keyframe,
                       int movementVariation) const;

    // The facing of a use of `ability` along `direction`, turned from the character's current yaw
    // by at most "performDuration" x "reorientRate".
    glm::vec2 computeFacing(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& direction) const;

    // --- cooldown, suppression, mode ---

    bool isCoolingDown() const { return coolingDown; }
    bool isSuppressed() const;
    bool isModeAbility() const;
    // After each non-ongoing perform, and on the server's word.
    virtual void startCooldown();
    void cooldownEnded();
    void resetCooldown();
    // The mode of a mode ability (the server's word, or a perform).
    virtual void setModeState(bool state);
    // Ends the mode and tells the server.
    void setModeStateFalse();
    bool modeState = false;
    int32_t cooldownsStarted = 0;

    void addListener(const AbilityObjectListenerPtr& listener);
    void removeListener(const AbilityObjectListenerPtr& listener) { listeners.erase(listener); }

    // The point and facing at which the ability would be aimed with the present input: what
    // aimPoint and aimFacing hold (the reticle reads them).
    virtual void getAimTarget(glm::vec3& position, glm::quat& rotation, bool clampToRange, bool alongGround) const {
        (void)clampToRange;
        (void)alongGround;
        position = aimPoint;
        rotation = aimFacing;
    }
    glm::vec3 aimPoint = glm::vec3(0.0f);
    glm::quat aimFacing = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);

    Level* level = nullptr;
    MainCharacterNode* mainCharacter = nullptr;
    LevelScene* levelScene = nullptr;

    // --- state ---

    float lastDefaultUse = -1000000.0f;
    float cooldownStart = 0.0f;
    float busyUntil = 0.0f;
    float suppressStart = -1000000.0f;
    bool coolingDown = false;
    bool warmupStarted = false;
    bool ongoing = false;
    bool ongoingRepeated = false;
    bool hasTarget = false;
    float reaimTimer = 0.0f;
    eng::Handle<AttackAbilityCGO> currentAbility;
    float releaseTimer = 0.0f;
    eng::Handle<AttackAbilityCGO> queuedAbility;
    glm::vec3 queuedDirection = glm::vec3(0.0f);
    glm::vec3 queuedPoint = glm::vec3(0.0f);
    float queueTimer = 0.0f;
    float cooldownValue = 0.0f;
    float cooldownTimer = 0.0f;
    bool keepOngoing = false;
    // Replaces the ability's "range" for the next perform only; negative: unset.
    float rangeOverride = -1.0f;
    int32_t comboIndex = 1;
    // Perform animations of the character; 0 until first counted.
    int32_t variantCount = 0;
    // Warmup animations played (lock-on abilities).
    int32_t warmupsPlayed = 0;
    // The last destination of an ability that moves the character, swept against the level; a
    // teleport moves there once its leap keyframe's time has passed.
    glm::vec3 lastDestination = glm::vec3(0.0f);
    glm::vec3 teleportDestination = glm::vec3(0.0f);
    float teleportTimer = 0.0f;
    bool teleportPending = false;

protected:
    // Seconds of the level clock (0 without a level).
    float levelTime() const;
    // The character's energy (0 without one) and its charge for a use.
    float energy() const;
    void chargeEnergy(const eng::Handle<AttackAbilityCGO>& ability, float before);
    bool affordable(const eng::Handle<AttackAbilityCGO>& ability, float e) const;
    // The number of "ability.primary.idle" variants the character's animations know (at least 1).
    virtual int32_t countVariants() const;

private:
    eng::Handle<AttackAbilityCGO> loadAbility(const std::string& name) const;
    void playWarmup(const eng::Handle<AttackAbilityCGO>& ability);
    void moveToTeleportDestination();

    eng::Handle<AttackAbilityCGO> definition;
    AbilityListDefinition abilityList;
    std::string abilityName;
    std::set<AbilityObjectListenerPtr> listeners;
};
typedef eng::Handle<AbilityObject> AbilityObjectPtr;

} // namespace GameClient

#endif
