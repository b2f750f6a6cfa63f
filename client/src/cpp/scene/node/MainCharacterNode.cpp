/*
 * Runs the player's own hero on top of CharacterNode: its abilities, energy, health, protection
 * after a revival, and the change to another hero. setupCharacter fills the node's values for the
 * hero it stands for, at construction and again in swapTo, which first stores the outgoing hero in
 * savedCharacters. A swap travels through swapState: a request or an announcement raises it,
 * updateTime sends an announced swap once no ability is active, and swapInScene returns it to 0. A
 * revival is noticed by comparing isAlive with lastAlive, both in the frame update and on
 * keyframes.
 */
#include "scene/node/MainCharacterNode.h"

#include "cgo/Animation.h"
#include "cgo/AnimationVariant.h"
#include "cgo/CharacterCGO.h"
#include "cgo/PropCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/AbilityObject.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "scene/node/controllers/BeingAnimationController.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"
#include "ui/AbilityListModel.h"
#include "util/Configuration.h"

#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/InputWrappers>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/EngMath>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace GameClient {

// The one logger of the main character's files (its ability queue and movement too).
eng::Logger& mainCharacterNodeLog() {
    // Created on the first call, so the logger is ready even for a file whose static references
    // are initialized before this file's.
    static eng::Logger logger("com.corvane.client.scene.node.MainCharacterNode", __FILE__);
    return logger;
}

namespace {

eng::Logger& mainCharacterNodeLogger = mainCharacterNodeLog();

// Seconds of protection after entering, resurrecting or swapping back from a dead hero.
const float RESPAWN_PROTECTION_TIME = 2.5f;
// The effect is registered under this id and looked up by it again, both to avoid building it
// twice and to withdraw it when protection ends.
const char* const RESPAWN_EFFECT_ID = "RESPAWN";
// The definition name in double quotes: the effect loader takes quoted text as a name to load.
const char* const RESPAWN_EFFECT_CGO = "\"entityfx.respawn.immortality.01\"";
const float SWAP_COOLDOWN = 2.0f;
// Energy can change every frame, while greying the loot walks over all props of the scene. The
// delay gathers the changes into one pass.
const float POWER_UP_REFRESH_DELAY = 0.25f;
const int32_t ALTERNATE_DEATH_WRAP_MODE = 2;
const size_t CHARACTER_PREFIX_LENGTH = 10; // "character."

// The character id's short name: after "character." up to the next full stop.
std::string characterShortName(const std::string& id) {
    // Only the length is tested, not the prefix itself. An id with nothing after the first ten
    // characters gives an empty name.
    if (id.size() <= CHARACTER_PREFIX_LENGTH) return std::string();
    // "character.knight.01" gives "knight", and "character.knight", with no further full stop,
    // gives "knight" as well.
    const size_t end = id.find('.', CHARACTER_PREFIX_LENGTH);
    return id.substr(CHARACTER_PREFIX_LENGTH, end == std::string::npos ? std::string::npos : end - CHARACTER_PREFIX_LENGTH);
}

// The alternate hero's death animation: at its end (or when stopped) the hero swaps back to the
// previous one instead of dying. The node is held by the animation FX's own counted handle.
class AlternateDeathAnimationFXController : public AnimationFXController {
public:
    AlternateDeathAnimationFXController(MainCharacterNode* hero, const eng::Handle<Animation>& animation,
                                        const eng::Handle<FXContext>& context, float extra)
        : AnimationFXController(eng::Handle<SceneSpatial>(hero), "death",
                                animation ? animation->createVariant(eng::Handle<BeingNode>(hero))
                                          : eng::Handle<AnimationVariant>(),
                                AttachmentType::DEFAULT, context, extra),
          hero(hero) {
        setWrapMode(ALTERNATE_DEATH_WRAP_MODE, true);
        initPendingKeyframes();
    }

    void keyframeHit(const std::string& keyframe) override {
        // The base class handles the keyframe first. Both "end" and "finish" close the death, and
        // an animation that carries both is covered by the guard in finishOnce.
        AnimationFXController::keyframeHit(keyframe);
        if (keyframe != "end" && keyframe != "finish") return;
        ENG_LOG_DEBUG(mainCharacterNodeLogger, "%s: DeathAnimationFXController: keyframeHit %s", hero->getName(),
                      keyframe);
        finishOnce();
    }

protected:
    void stopIfPlaying() override {
        ENG_LOG_DEBUG(mainCharacterNodeLogger, "%s: DeathAnimationFXController: finish", hero->getName());
        // A death animation that is cut short must still bring the previous hero back, so stopping
        // takes the same way as reaching the end.
        finishOnce();
    }

private:
    void finishOnce() {
        // Keyframes and a stop can both arrive here. The flag is set before the swap request so
        // that a call coming back from within it does nothing, and a destroyed hero sends nothing.
        if (finished || hero->isDestroyed()) return;
        finished = true;
        const CharacterCGOPtr& character = hero->getCharacterCGO();
        // The hero is checked again because the node may stand for another one by now. The swap is
        // sent without a cooldown, since the player did not ask for it.
        if (character && character->isAltCharacter) hero->sendSwapRequest(hero->previousCharacterId, false);
        hero->finishDeath();
    }

    MainCharacterNode* hero;
    bool finished = false;
};

} // namespace

MainCharacterNode::MainCharacterNode(const eng::Handle<CharacterBuilder>& builder,
                                     const eng::Handle<LevelScene>& levelScene)
    : CharacterNode(builder, levelScene), spatialControllers(new eng::SpatialControllerManager) {
    initMainCharacter(Setup());
}

MainCharacterNode::MainCharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                     const std::string& displayName, const std::string& shortName,
                                     const eng::Handle<CharacterCGO>& characterCGO,
                                     const eng::Handle<AnimationControllerBuilder>& builder, const Setup& setup)
    : CharacterNode(levelScene, model, displayName, shortName, characterCGO, builder),
      spatialControllers(new eng::SpatialControllerManager) {
    initMainCharacter(setup);
}

void MainCharacterNode::initMainCharacter(const Setup& setup) {
    // The effect and the setup hand out handles to this node.
    setNoDelete(true);
    // The deletion guard has to be lifted on both ways out: a failed setup clears it before
    // passing the exception on.
    try {
        Level* level = levelScene ? levelScene->getLevel() : nullptr;
        if (level) {
            playerControl = level->playerControl.get();
            respawnEffect = new EntityEffectI(LevelPtr(level));
            respawnEffect->id = RESPAWN_EFFECT_ID;
            respawnEffect->cgo = RESPAWN_EFFECT_CGO;
            if (level->resourceManager) respawnEffect->loadResources(level->resourceManager->createBucket());
        }
        if (spatial) spatial->updateWorldBound(true);
        setupCharacter(setup, false);
        // Recorded after the setup, so that a hero that enters alive is not taken for a revived
        // one in the first frame.
        lastAlive = isAlive();
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

MainCharacterNode::~MainCharacterNode() {
    ENG_LOG_TRACE(mainCharacterNodeLogger, "%s: destructor called", static_cast<const EngObject*>(this));
}

// --- setup ---

void MainCharacterNode::setupCharacter(const Setup& setup, bool swapping) {
    // Saved states are kept under this name. With swapping set, an alternate hero is coming or
    // going, and health and energy are left as they are instead of being taken from the definition
    // or the saved state.
    const std::string id = getCharacterName();
    const auto saved = savedCharacters.find(id);
    if (!swapping && characterCGO) {
        // The definition's starting energy is the default, and a saved state replaces it together
        // with health and its timer. A hero that has left before thus returns as it was, including
        // what it regenerated meanwhile.
        energy = static_cast<float>(characterCGO->energyConfig.energyStart);
        if (saved != savedCharacters.end()) {
            health = saved->second.health;
            healthRegenTimer = saved->second.healthRegenTimer;
            energy = saved->second.energy;
        }
    }
    if (characterCGO) {
        energyCapacity = static_cast<float>(characterCGO->energyConfig.energyCapacity);
        healthRegenRate = characterCGO->healthRegenRate;
    }
    // Every value a relic raises starts again here, so that the relics of the hero coming in are
    // applied once over its own values and never over the previous hero's bonuses.
    energyRegenBonus = 0.0f;
    movementSpeedBonus = 0.0f;
    busySpeedBonus = 0.0f;
    dashScale = 1.0f;
    speedAddend = setup.speedAddend;
    alternateHealth = setup.alternateHealth;
    // Has to follow the resets above, because it also applies the relics, which add to these
    // values.
    loadAbilityObjects(swapping);
    if (playerControl && playerControl->abilityListModel)
        playerControl->abilityListModel->setCharacterName(characterShortName(id));
    if (!swapping && saved == savedCharacters.end() && characterCGO) setHealth(maxHealth, false);
    // Set directly and not through setEnergy: a hero that enters with full energy should not fire
    // the "rageFull" keyframe as if it had just filled up.
    energyFull = energy == energyCapacity;
    updatePowerUpGrayscale();
    if (movementController) movementController->movementMode = 2;
    setNameSuffix(setup.nameSuffix);
}

void MainCharacterNode::loadAbilityObjects(bool swapping) {
    (void)swapping;
    // Without a definition there are no ability slots to fill, and the relics are not applied
    // either.
    if (!characterCGO) return;
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    ResourceManager* resources = level ? level->resourceManager : nullptr;
    ResourceLoaderBucketPtr bucket;
    // Loaded definitions come from the cache; others through one bucket of this setup.
    auto load = [&](const std::string& name) -> eng::Handle<AttackAbilityCGO> {
        if (!resources) return eng::Handle<AttackAbilityCGO>();
        // A failure to load ends here as a null handle and never as an exception, so one missing
        // definition can't break off the setup. The bucket is made only when something is not in
        // the cache.
        eng::Handle<AttackAbilityCGO> ability = resources->getCGO<AttackAbilityCGO>(name);
        if (ability) return ability;
        try {
            if (!bucket) bucket = resources->createBucket();
            return bucket->loadCGO<AttackAbilityCGO>(name);
        } catch (const eng::Exception& e) {
            ENG_LOG_DEBUG(mainCharacterNodeLogger, "loading `%s': %s", name, e.message());
            return eng::Handle<AttackAbilityCGO>();
        }
    };
    // The position in this array is the slot number in the ability list model, so the order
    // matters. Relic abilities take the slots from 3 on.
    const AbilityListDefinition* slots[] = {&characterCGO->abilityTable.primaryAbility,
                                            &characterCGO->abilityTable.secondaryAbility,
                                            &characterCGO->abilityTable.dashAbility};
    eng::Handle<AbilityObject> objects[3];
    for (int slot = 0; slot < 3; ++slot) {
        const AbilityListDefinition& list = *slots[slot];
        // The slot's object stays null here, and the null is still handed to the model below, so
        // the slot doesn't keep the previous hero's ability.
        if (list.defaultAbility.empty()) continue;
        const eng::Handle<AttackAbilityCGO> ability = load(list.defaultAbility);
        if (!ability) {
            ENG_LOG_WARN(mainCharacterNodeLogger, "failed to load ability CGO `%s'", list.defaultAbility);
            continue;
        }
        // The results are dropped; the loop only brings the further abilities of the list into the
        // resources ahead of use. A failure ends it but leaves the slot usable with its default
        // ability.
        for (const std::string& name : list.abilities) {
            if (load(name)) continue;
            ENG_LOG_WARN(mainCharacterNodeLogger, "failed to load ability CGO `%s'", name);
            break;
        }
        // The reference is to the map's own entry, so filling it stores the object. A hero that
        // returns finds the object of its earlier setup under the same name, and two slots with
        // the same default ability share one.
        eng::Handle<AbilityObject>& object = abilityObjects[list.defaultAbility];
        if (!object) {
            object = new AbilityObject(level, this, levelScene.get());
            object->setAbilityList(list);
        }
        objects[slot] = object;
        // The need covers starting the ability plus one second of its upkeep, or its stated
        // minimum if that is higher: 20 required, 10 per second and a minimum of 25 give 30.
        if (slot == 1)
            secondaryEnergyNeed = std::max(ability->energyRequired + ability->energyRequiredPerSecond,
                                           ability->energyMinRequiredToUse);
    }
    const AbilityListModelPtr model = playerControl ? playerControl->abilityListModel : AbilityListModelPtr();
    if (model)
        for (int slot = 0; slot < 3; ++slot) model->setAbility(slot, objects[slot]);

    // With preloading the relic abilities made at the first setup serve every later one; the
    // relics' bonuses still apply at each setup.
    const bool preload = level && level->configuration && level->configuration->isPreload();
    const bool makeRelicAbilities = !(relicAbilitiesLoaded && preload);
    relicAbilitiesLoaded = true;
    // The slot follows the relic's place in the list and not the count of abilities made: the
    // relic at index 2 goes to slot 5 even if those before it have no ability.
    for (size_t i = 0; makeRelicAbilities && i < relics.size(); ++i) {
        const eng::Handle<RelicCGO>& relic = relics[i];
        if (!relic || relic->ability.empty()) continue;
        if (!load(relic->ability)) {
            ENG_LOG_WARN(mainCharacterNodeLogger, "failed to load ability CGO `%s'", relic->ability);
            continue;
        }
        eng::Handle<AbilityObject>& object = abilityObjects[relic->ability];
        if (!object) {
            object = new AbilityObject(level, this, levelScene.get());
            object->setAbility(relic->ability);
        }
        if (model) model->setAbility(static_cast<int>(3 + i), object);
    }
    // Outside the condition above, because setupCharacter has just cleared the bonuses, and they
    // must come back even when the abilities are reused.
    for (const eng::Handle<RelicCGO>& relic : relics)
        if (relic) relic->applyToCharacter(*this);
}

// --- the frame ---

void MainCharacterNode::updateTime(float seconds) {
    // A swap the server sent waits in the character node: the player's swap input is held until
    // it has run (the character's requestSwap cannot be extended).
    if (pendingSwap && playerControl) playerControl->swapHoldValue = std::numeric_limits<float>::max();
    CharacterNode::updateTime(seconds);
    // Runs before lastAlive is overwritten: it needs the value of the frame before to see that the
    // hero has come back. The assignment below then records a death, which protectIfRevived never
    // does.
    protectIfRevived();
    lastAlive = isAlive();
    // Written only when the hero's state changes: other code (a cut scene's fade) may set it too.
    const bool inactive = isInactive();
    if (levelScene && inactive != lastInactive) levelScene->greyscaleTarget = inactive;
    lastInactive = inactive;
    // When the time runs out the effect is withdrawn along with the protection. The value is set
    // back to 0 so that this happens once.
    if (respawnProtection > 0.0f) {
        respawnProtection -= seconds;
        if (respawnProtection < 0.0f) {
            respawnProtection = 0.0f;
            if (levelScene)
                if (const eng::Handle<EffectAgent> agent = levelScene->findEffectAgent(RESPAWN_EFFECT_ID))
                    agent->withdraw(true);
        }
    }
    retireFinishedAbilities();
    // swapState is 0 when idle, 1 after beginSwap, 2 when a swap has been announced and 3 once the
    // request is sent. An announced swap waits here for active abilities, and finished ones are
    // retired just before so that they don't hold it up for another frame.
    if (swapState == 2 && !hasActiveAbility()) {
        ENG_LOG_TRACE(mainCharacterNodeLogger, "%s: calling swap on facade", getName());
        sendSwap(expectedHealthOf(swapTargetId, true));
        swapState = 3;
    }
    if (powerUpRefreshTimer > 0.0f) {
        // Set to -1 after the refresh; setEnergy starts the timer again only when it is at or
        // below 0.
        powerUpRefreshTimer -= seconds;
        if (powerUpRefreshTimer <= 0.0f) {
            updatePowerUpGrayscale();
            powerUpRefreshTimer = -1.0f;
        }
    }
    runScheduledMove(seconds);
}

void MainCharacterNode::destroy() {
    if (isDestroyed()) return;
    // Clearing the lists and controllers may release the last outside handle to this node. This
    // one keeps it alive until the method returns.
    const eng::Handle<MainCharacterNode> keep(this);
    CharacterNode::destroy();
    // Written directly, so a node being torn down neither tells its listeners nor fires keyframes.
    energy = 0.0f;
    waitingAbilities.clear();
    activeAbilities.clear();
    currentAbilityController = eng::Handle<AbilityController>();
    savedCharacters.clear();
    // The ability objects point back at this node without counting it.
    abilityObjects.clear();
    // Copies: removing a pair changes the lists walked.
    const std::vector<eng::Handle<eng::SpatialController> > controllers = spatialControllers->getControllers();
    for (const eng::Handle<eng::SpatialController>& controller : controllers) {
        // The entries are copied for the same reason as the controllers: each removal changes the
        // list that is being walked.
        const std::vector<eng::SpatialController::Entry> entries = controller->getEntries();
        for (const eng::SpatialController::Entry& entry : entries)
            spatialControllers->removeController(controller, entry.spatial);
    }
}

void MainCharacterNode::forwardKeyframe(int32_t kind, const std::string& animationName,
                                        const std::string& keyframeName) {
    CharacterNode::forwardKeyframe(kind, animationName, keyframeName);
    protectIfRevived();
    // Hit confirmations wait for keyframes of kind 1 only.
    if (kind != 1 || selfHitConfirms.empty()) return;
    for (auto it = selfHitConfirms.begin(); it != selfHitConfirms.end(); ++it) {
        if (it->second->getKeyframe() != keyframeName) continue;
        // The handle is copied and the entry erased before the flush, which may itself change the
        // list. The iterator is invalid after the erase, so the method returns, and one keyframe
        // settles at most one confirmation.
        const eng::Handle<SelfHitConfirm> confirm = it->second;
        selfHitConfirms.erase(it);
        confirm->flush();
        return;
    }
}

void MainCharacterNode::fireKeyframe(const std::string& name) {
    CharacterNode::fireKeyframe(name);
    // A resurrection fires the hero's entry keyframe as it comes back.
    protectIfRevived();
}

void MainCharacterNode::protectIfRevived() {
    // However the hero came back to life (a resurrection effect's keyframe, a resurrection
    // without one), it comes back protected.
    if (!isAlive() || lastAlive) return;
    // Set before the protection starts. Filling the energy can fire "rageFull", and fireKeyframe
    // comes back here; with the flag still down, the protection would start itself again.
    lastAlive = true;
    startRespawnProtection();
}

bool MainCharacterNode::isProjectileImmune() const {
    const BeingCGO* being = getBeingCGO();
    return being && being->projectileImmunity;
}

float MainCharacterNode::getHealth() const {
    // While a resurrection is pending the hero reports the health it will have: a maximum of 200
    // and a share of 0.5 give 100.
    if (isResurrectionPending()) return maxHealth * resurrectHealth;
    return health;
}

bool MainCharacterNode::changeHealth(float delta, bool showHeal) {
    // The swap request has already told the server this hero's health, so it stays frozen until
    // the swap is done.
    if (swapState == 3) return false;
    // Protection holds off losses only; healing still gets through.
    if (delta < 0.0f && respawnProtection > 0.0f) return false;
    // Comes before the immortality test and uses the health before the change, so no heal text
    // appears over a hero that is already full.
    if (showHeal && maxHealth > getHealth()) showHealText(delta);
    if (immortal && delta <= 0.0f) return false;
    return CharacterNode::changeHealth(delta, showHeal);
}

void MainCharacterNode::swapInScene() {
    CharacterNode::swapInScene();
    // Back to idle, and only now will beginSwap or sendSwapRequest accept another swap.
    swapState = 0;
    if (playerControl) playerControl->characterSwapped();
}

void MainCharacterNode::addToScene() {
    CharacterNode::addToScene();
    if (levelScene) levelScene->setMainCharacter(eng::Handle<MainCharacterNode>(this));
}

void MainCharacterNode::addIncapacitation(const eng::Handle<FXController>& controller, bool listed) {
    CharacterNode::addIncapacitation(controller, listed);
    // An incapacitated hero can't go on using an ability, so the control's ability state is reset
    // and the running ability ended.
    if (playerControl) playerControl->resetAbilityState(true);
    endAbility();
}

bool MainCharacterNode::setKnockback(const eng::Handle<FXController>& controller) {
    // The ability is ended before the base class takes over the knockback controller.
    if (playerControl) playerControl->resetAbilityState(true);
    endAbility();
    return CharacterNode::setKnockback(controller);
}

eng::Handle<FXController> MainCharacterNode::createDeathController(const eng::Handle<Animation>& animation,
                                                                   const eng::Handle<FXContext>& context,
                                                                   float extra) {
    if (!isAlternate()) return CharacterNode::createDeathController(animation, context, extra);
    // A hero already dead gets no second death animation, and the caller receives a null handle.
    if (!isAlive()) return eng::Handle<FXController>();
    ENG_LOG_DEBUG(mainCharacterNodeLogger, "%s: createDeathController", getName());
    // The alternate hero counts as dead from here on, although its animation will lead to a swap.
    // The delay makes trySwap refuse with "SwapFailDying" while it is above 0.
    alive = false;
    markedDeadDelay = 10.0f;
    const eng::Handle<FXController> deathAnimation(new AlternateDeathAnimationFXController(this, animation, context, extra));
    return createDeathStart(deathAnimation);
}

void MainCharacterNode::setDeathAnimationController(const eng::Handle<FXController>& controller) {
    ENG_LOG_DEBUG(mainCharacterNodeLogger, "%s: startDeath", getName());
    // Death drops a swap that was under way. The return to 0 matters for an alternate hero as
    // well: the swap sent at the end of its animation would be refused in state 1 or 3.
    swapState = 0;
    // Goes through setEnergy so that the listeners see the energy drop to 0.
    setEnergy(0.0f);
    if (playerControl) playerControl->characterDied();
    CharacterNode::setDeathAnimationController(controller);
}

glm::vec3 MainCharacterNode::sweepMove(glm::vec3& result, const glm::vec3& from, const glm::vec3& to,
                                       const glm::vec3& target, bool obstructionFlag, bool* blocked,
                                       std::vector<glm::vec3>* path) {
    // A scheduled move that is running has been swept already and must reach its target, so
    // nothing can block it here. All other moves take the base class's sweep.
    if (moveRunning) {
        result = target;
        if (blocked) *blocked = false;
        return result;
    }
    return CharacterNode::sweepMove(result, from, to, target, obstructionFlag, blocked, path);
}

// --- energy, health and protection ---

void MainCharacterNode::setEnergy(float value) {
    // During fury energy can rise but not fall.
    if (fury && energy > value) return;
    // The value is kept between 0 and the capacity, and a dead hero has none whatever is asked
    // for.
    const float next = isAlive() ? std::min(std::max(value, 0.0f), energyCapacity) : 0.0f;
    if (next == energy) return;
    energy = next;
    // The keyframe fires when energy reaches the capacity, not while it stays there. Only after
    // dropping below can it fire again.
    if (energy == energyCapacity && !energyFull) {
        fireKeyframe("rageFull");
        energyFull = true;
    } else if (energy != energyCapacity) {
        energyFull = false;
    }
    notifyHealthListeners(StatListener::ENERGY, energy);
    // A timer already running is not restarted. Otherwise energy that changes every frame would
    // put the refresh off for as long as it keeps changing.
    if (powerUpRefreshTimer <= 0.0f) powerUpRefreshTimer = POWER_UP_REFRESH_DELAY;
}

void MainCharacterNode::startRespawnProtection() {
    // The time starts afresh with each call, but an effect still in the scene is kept, so a second
    // revival extends the protection without a second effect.
    respawnProtection = RESPAWN_PROTECTION_TIME;
    if (levelScene && !levelScene->findEffectAgent(RESPAWN_EFFECT_ID) && respawnEffect) {
        try {
            const eng::Handle<EntityTargetFXContext> context(new SimpleEntityTargetFXContext(
                eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(this)));
            const eng::Handle<FXController> controller = respawnEffect->build(AttachmentType(), context);
            if (controller) controller->deploy();
        } catch (const BuilderFailure& e) {
            // A failed build costs only the visible effect. The protection is already running and
            // the energy is still filled.
            ENG_LOG_WARN(mainCharacterNodeLogger, "failed to build\n%s", e.message());
        }
    }
    setEnergy(energyCapacity);
}

bool MainCharacterNode::isInactive() const {
    // Death and a failed level both count, and updateTime turns the scene grey for either.
    if (!isAlive()) return true;
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    return level && level->levelFailed;
}

void MainCharacterNode::updatePowerUpGrayscale() {
    if (!levelScene) return;
    const bool healthFull = getHealth() >= maxHealth;
    const bool energyIsFull = energy >= energyCapacity;
    const auto props = levelScene->getProps();
    for (const auto& entry : props)
        if (entry.second) updatePowerUpProp(*entry.second, healthFull, energyIsFull);
}

void MainCharacterNode::updatePowerUpProp(PropNode& prop, bool healthFull, bool energyIsFull) {
    const PropCGOPtr& definition = prop.getPropCGO();
    if (!definition) return;
    const int32_t kind = definition->lootType;
    // A prop with loot type 0 is left untouched, so a greyscale set elsewhere survives.
    if (kind == 0) return;
    // Type 3 turns grey at full health and type 4 at full energy, when picking it up would bring
    // nothing; other types are set back to colour.
    prop.setGrayscale(kind == 3 ? healthFull : kind == 4 ? energyIsFull : false);
}

// --- swapping ---

std::string MainCharacterNode::getPartnerCharacterId() const {
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    // A party of one has no partner, and callers get an empty id, which loadCharacter answers with
    // a null handle.
    if (!level || level->partyCharacterIds.size() < 2) return std::string();
    // A hero that is neither of the first two, such as an alternate one, gets the first party
    // member.
    return getCharacterName() == level->partyCharacterIds[0] ? level->partyCharacterIds[1]
                                                             : level->partyCharacterIds[0];
}

bool MainCharacterNode::beginSwap() {
    // An alternate hero can't be swapped by the player, and a second swap can't begin before the
    // first is through.
    if (isAlternate() || swapState != 0) {
        playSwapFX("SwapFailTransientState");
        return false;
    }
    swapState = 1;
    return true;
}

bool MainCharacterNode::trySwap() {
    const char* failure = nullptr;
    // The first reason that applies is the one played, so the order ranks them. A dead hero is
    // refused unless it is the only character in the scene, and only then do the remaining checks
    // decide.
    if (markedDeadDelay > 0.0f) failure = "SwapFailDying";
    else if (!isAlive() && (!levelScene || levelScene->getCharacters().size() != 1)) failure = "SwapFailDead";
    else if (swapOption || knockbackController) failure = "SwapFailTransientState";
    else if (!alternateAlive) failure = "SwapFailOtherDead";
    else if (swapCooldown > 0.0f) failure = "SwapFailTooSoon";
    if (failure) {
        playSwapFX(failure);
        return false;
    }
    sendSwapRequest(getPartnerCharacterId(), true);
    return true;
}

int32_t MainCharacterNode::sendSwapRequest(const std::string& characterId, bool withCooldown) {
    // A request is accepted when idle or when a swap has been announced. In state 1 or 3 nothing
    // changes, and the caller sees the state that prevented it.
    if (swapState != 0 && swapState != 2) return swapState;
    // A copy: the caller may pass previousCharacterId itself, which changes next.
    const std::string target = characterId;
    if (withCooldown) swapCooldown = SWAP_COOLDOWN;
    previousCharacterId = getCharacterName();
    swapTargetId = target;
    // The result is dropped: the call loads the definition now, so that expectedHealthOf and the
    // swap itself find it in place.
    loadCharacter(target);
    sendSwap(expectedHealthOf(target, false));
    if (playerControl) playerControl->swapHoldValue = std::numeric_limits<float>::max();
    swapState = 3;
    return swapState;
}

void MainCharacterNode::swapPending(const std::string& characterId) {
    // A dead hero ignores the announcement.
    if (!isAlive()) return;
    ENG_LOG_TRACE(mainCharacterNodeLogger, "%s: swap is pending", getName());
    if (playerControl) playerControl->swapHoldValue = std::numeric_limits<float>::max();
    swapTargetId = characterId;
    loadCharacter(characterId);
    // Nothing is sent yet. updateTime sends the swap once the active abilities have ended.
    swapState = 2;
}

float MainCharacterNode::expectedHealthOf(const std::string& targetId, bool announced) const {
    // -1 stands for no stated health. It is used when an alternate hero is involved, since that
    // one takes over the current health, and for an announced swap with a swap option set.
    if (isAlternate() || (announced && swapOption)) return -1.0f;
    const eng::Handle<CharacterCGO> target = loadCharacter(targetId);
    if (target && target->isAltCharacter) return -1.0f;
    const auto saved = savedCharacters.find(targetId);
    // A partner saved with 80 is expected back with 80. One that has not been saved yet falls back
    // to alternateHealth for the player's own swap and to -1 for an announced one.
    if (saved != savedCharacters.end()) return saved->second.health;
    return announced ? -1.0f : alternateHealth;
}

void MainCharacterNode::sendSwap(float expectedHealth) {
    if (!levelScene || !levelScene->levelFacade) return;
    // The casts drop the fraction, so a health of 79.9 is sent as 79.
    levelScene->levelFacade->swap(getWorldPosition(), static_cast<int32_t>(getHealth()),
                                  static_cast<int32_t>(expectedHealth));
}

eng::Handle<CharacterCGO> MainCharacterNode::loadCharacter(const std::string& id) const {
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    // An empty id or a missing resource manager gives a null handle without a warning; only a load
    // that fails is logged.
    if (id.empty() || !level || !level->resourceManager) return eng::Handle<CharacterCGO>();
    eng::Handle<CharacterCGO> character = level->resourceManager->getCGO<CharacterCGO>(id);
    if (character) return character;
    try {
        return level->resourceManager->createBucket()->loadCGO<CharacterCGO>(id);
    } catch (const eng::Exception& e) {
        ENG_LOG_WARN(mainCharacterNodeLogger, "%s: cannot load `%s': %s", getName(), id, e.message());
        return eng::Handle<CharacterCGO>();
    }
}

void MainCharacterNode::swapTo(const eng::Handle<CharacterBuilder>& builder) {
    if (!builder) throw eng::NullHandleException(__FILE__, __LINE__);
    // A dash under way finishes; any other movement stops here.
    if (movementController && !ignoresAbilityImmobilize()) stopMovement();
    // The outgoing hero's values must be stored before the base class's swapTo, which puts the
    // incoming hero in their place. An entry from an earlier swap is overwritten.
    const std::string outgoingId = getCharacterName();
    const float outgoingHealth = health;
    SavedCharacterState& saved = savedCharacters[outgoingId];
    saved.character = characterCGO;
    saved.maxHealth = maxHealth;
    saved.health = health;
    saved.healthRegenTimer = healthRegenTimer;
    saved.healthRegenRate = healthRegenRate;
    saved.energy = energy;

    const eng::Handle<CharacterCGO> incoming = builder->getCharacterCGO();
    // setupCharacter assigns both values from the setup, so they are passed through it to survive
    // the swap.
    Setup setup;
    setup.speedAddend = speedAddend;
    setup.alternateHealth = alternateHealth;
    const bool swapping = isAlternate() || (incoming && incoming->isAltCharacter);
    // An alternate hero comes and goes with the health the hero has now.
    if (swapping) builder->health = static_cast<int32_t>(health);
    CharacterNode::swapTo(builder);
    // Without an alternate hero the setup takes the incoming hero's saved state back.
    setupCharacter(setup, swapping);
    // Protection is given only when a dead hero is replaced by a living one. The outgoing health
    // was copied earlier because the field now belongs to the new hero.
    if (!(outgoingHealth > 0.0f) && isAlive()) startRespawnProtection();
    lastAlive = isAlive();
    abilityInUse = false;
    // The outgoing hero's ability will not resume regeneration itself, so its suspension is
    // released here in the same way as in resumeRegeneration, with the delay of the new hero.
    regenSuspendCount = std::max(regenSuspendCount - 1, 0);
    if (regenSuspendCount == 0) energyRegenTimer = characterCGO ? characterCGO->energyConfig.energyRegenDelay : 0.0f;
}

// --- swapped-out heroes for the HUD ---

void MainCharacterNode::addSwapStatListener(StatListener* listener) {
    // Listeners are held as plain pointers, so each must be removed before it is deleted. A new
    // one is told the partner's values at once instead of waiting for the next regeneration step.
    swapStatListeners.insert(listener);
    notifySwapStatListener(listener);
}

void MainCharacterNode::removeSwapStatListener(StatListener* listener) { swapStatListeners.erase(listener); }

void MainCharacterNode::notifySwapStatListener(StatListener* listener) {
    const auto saved = savedCharacters.find(getPartnerCharacterId());
    // A partner without a saved state has nothing to report, and the listener is then not called.
    if (saved != savedCharacters.end()) listener->statsChanged(saved->second.maxHealth, saved->second.health, 0.0f, 0.0f);
}

// --- the light ---

glm::vec3 MainCharacterNode::getLightOffset() {
    // Either translation below would do without it, but the extent needs a bound, which is built
    // here if there is none yet.
    if (!spatial->getWorldBound()) spatial->updateWorldBound(true);
    // The vertical half-extent of the model's world bound.
    float extent = 0.0f;
    const eng::BoundingVolume* bound = spatial->getWorldBound().get();
    if (const eng::BoundingBox* box = dynamic_cast<const eng::BoundingBox*>(bound)) extent = box->yExtent;
    else if (const eng::BoundingSphere* sphere = dynamic_cast<const eng::BoundingSphere*>(bound)) extent = sphere->radius;
    // The squares of 0.5, 0.7 and 0.5 add up to 0.99, so dividing by its root makes the direction
    // a unit vector and the offset exactly 25 long.
    const glm::vec3 away = glm::vec3(0.5f, 0.7f, 0.5f) * (25.0f / std::sqrt(0.99f));
    const glm::vec3 light = spatial->getTranslation() + away;
    // For a model at the origin with an extent of 1 the light is at about (12.56, 17.59, 12.56)
    // and the centre at (0, 2, 0). A tenth of the difference, raised by 0.75, gives about (1.26,
    // 2.31, 1.26).
    const glm::vec3 centre = spatial->getWorldTranslation() + glm::vec3(0.0f, 2.0f * extent, 0.0f);
    return (light - centre) / 10.0f + glm::vec3(0.0f, 0.75f * extent, 0.0f);
}

} // namespace GameClient
