// The level observer's updates of characters, monsters and props and their health. Every update
// names its entity by id; an id the scene does not know is logged (or ignored where the update
// says so) and changes nothing. Nodes leave the scene through its deferred destruction only.
#include "contract/LevelObserverImpl.h"

#include "cgo/Animation.h"
#include "cgo/PowerUpCGO.h"
#include "cgo/PropCGO.h"
#include "client/PowerupManager.h"
#include "contract/EntityEffectBuilder.h"
#include "fx/FXController.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "ui/FloatingMessageText.h"
#include "util/GameTask.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>
#include <eng/StringUtil>

#include <IceUtil/Time.h>

#include <algorithm>
#include <cstdint>

namespace GameClient {

namespace {

// Compared with the name of a picked-up prop's definition; only a match shows the floating amount
// when the local player collects it.
const char* const kBeansPropName = "prop.currency.beans";

// A time byte in seconds.
float entityUpdateSeconds(Ice::Byte value) { return GameContract::unpackRate(value); }

// Removes a despawning monster once its despawn time has passed. The record stays alive with the
// task.
class RemoveMonsterTask : public GameTask {
public:
    // Both handles are members, so a waiting task can still ask the scene whether it is being
    // destroyed and still read the id from the record.
    RemoveMonsterTask(const eng::Handle<LevelScene>& scene,
                      const eng::Handle<StateChange<GameContract::SARemoveMonster> >& change)
        : scene(scene), change(change) {}

    // Runs when the despawn time is over, or directly from the removal handler when there is no
    // queue. A cancelled task changes nothing.
    void run(bool cancelled) override {
        // The main queue outlives levels: a level gone meanwhile took its monsters with it.
        if (cancelled || !scene || scene->isDestroying()) return;
        const std::string& id = change->action.id;
        // The monster is looked up again by id instead of being kept as a pointer, because the
        // scene may have removed it while the task waited.
        BeingNode* monster = scene->findMonster(id);
        ENG_LOG_TRACE(levelObserverLogger(), "%s: removeMonster", id);
        if (!monster) {
            ENG_LOG_WARN(levelObserverLogger(), "removeMonster: unknown monster `%s'", eng::quoted(id));
            return;
        }
        // A monster already marked as pending has been queued for destruction by something else,
        // so it is not queued a second time.
        if (monster->isActive() && !monster->destroyPending) scene->destroyLater(eng::Handle<SceneSpatial>(monster));
    }

private:
    const eng::Handle<LevelScene> scene;
    const eng::Handle<StateChange<GameContract::SARemoveMonster> > change;
};

// The death of a being as its "death" controller plays it; a being without one goes at the next
// scene update when `removeWithout` is set.
void playEntityDeath(LevelScene& scene, BeingNode* being, bool removeWithout) {
    // The being fills both entity slots of the context. A pick-up leaves the first slot empty and
    // names only the main character.
    const eng::Handle<FXContext> context(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(being), eng::Handle<EntityNode>(being)));
    const eng::Handle<Animation> animation(new Animation("death"));
    // A null controller means there is no death to play. With `removeWithout` false nothing
    // happens then: the node stays in the scene, where a later resurrect update can still find it
    // by id.
    const eng::Handle<FXController> controller = being->createDeathController(animation, context, 0.0f);
    if (controller)
        controller->deploy();
    else if (removeWithout)
        scene.destroyLater(eng::Handle<SceneSpatial>(being));
}

} // namespace

// Unlike a monster's removal, this one plays no death and waits for no animation: the character
// goes straight to the scene's deferred destruction.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveCharacter> >& change) {
    const GameContract::SARemoveCharacter& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: removeCharacter", action.id);
    CharacterNode* character = scene ? scene->findCharacter(action.id) : nullptr;
    if (!character) {
        ENG_LOG_WARN(levelObserverLogger(), "removeCharacter: unknown character `%s'", eng::quoted(action.id));
        return;
    }
    scene->destroyLater(eng::Handle<SceneSpatial>(character));
}

// Prepares a character for its resurrection by giving it the health fraction, the position and the
// effect. The effect is checked first, so an update whose effect has the wrong type, or none,
// leaves the character as it was.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAResurrectCharacter> >& change) {
    const GameContract::SAResurrectCharacter& action = change->action;
    EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(action.effect.get());
    if (!builder) {
        ENG_LOG_WARN(levelObserverLogger(), "SAResurrectCharacter: effect is not an EntityEffectBuilder");
        return;
    }
    // Loading is requested before the character is looked up, so it starts even when the id turns
    // out to be unknown. Without a resource manager only the loading is skipped; the character is
    // still updated.
    if (ResourceManager* resources = levelResourceManager()) builder->loadResources(resources->createBucket());
    CharacterNode* character = scene ? scene->findCharacter(action.id) : nullptr;
    // An unknown id is ignored without a log line. For a known one, a healthPercent of 35 becomes
    // the fraction 0.35, while 150 is first cut to 100 and becomes 1.0.
    if (!character) return;
    // A percentage above 100 would resurrect the hero above its maximum health.
    character->setResurrectHealth(static_cast<float>(std::min<int>(action.healthPercent, 100)) / 100.0f);
    character->setPosition(GameContract::unpackPosition(action.position));
    character->setResurrectEffect(action.effect);
}

// Only traced: no node changes here. A player's character is taken out by SARemoveCharacter.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemovePlayer> >& change) {
    ENG_LOG_TRACE(levelObserverLogger(), "%s: removePlayer", change->action.id);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetResurrectable> >& change) {
    const GameContract::SASetResurrectable& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "SASetResurrectable");
    CharacterNode* character = scene ? scene->findCharacter(action.characterId) : nullptr;
    if (!character) {
        ENG_LOG_WARN(levelObserverLogger(), "setResurrectable: unknown character `%s'", eng::quoted(action.characterId));
        return;
    }
    character->resurrectable = action.resurrectable;
}

// Only marks the monster as dead. Taking its node out of the scene is the work of the
// SARemoveMonster handler, and an unknown id is ignored without a log line.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAMonsterDied> >& change) {
    ENG_LOG_TRACE(levelObserverLogger(), "%s: monsterDied", change->action.id);
    if (BeingNode* monster = scene ? scene->findMonster(change->action.id) : nullptr) monster->markDead();
}

// Removes a monster in one of two ways. With a despawn time or an animation name it despawns first
// and a RemoveMonsterTask takes it out later; with neither it dies at once through its "death"
// controller, or is simply queued for destruction if it has none.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveMonster> >& change) {
    const GameContract::SARemoveMonster& action = change->action;
    BeingNode* monster = scene ? scene->findMonster(action.id) : nullptr;
    if (!monster) {
        ENG_LOG_WARN(levelObserverLogger(), "removeMonster: unknown monster `%s'", eng::quoted(action.id));
        return;
    }
    const float seconds = entityUpdateSeconds(action.time);
    // Either value is enough. An animation name with a time of 0 still takes the despawn path, and
    // its removal is scheduled with a delay of 0 seconds.
    if (seconds > 0.0f || !action.animation.empty()) {
        ENG_LOG_TRACE(levelObserverLogger(), "%s: animateDespawn", action.id);
        // Only a MonsterNode has a despawn animation to play. Another kind of being found under
        // the id is immobilized until the task removes it.
        if (MonsterNode* node = dynamic_cast<MonsterNode*>(monster))
            node->animateDespawn(toLower(action.animation), seconds);
        else
            monster->incImmobilize(true);
        // Whole seconds: the removal waits at most as long as the despawn lasts.
        const eng::Handle<GameTask> task(new RemoveMonsterTask(scene, change));
        // The cast drops the fraction: 2.75 seconds wait 2, and 0.5 waits 0. Without a queue the
        // task runs right here, so the monster is removed even then, only without the wait.
        if (taskQueue)
            taskQueue->schedule(task, IceUtil::Time::seconds(static_cast<IceUtil::Int64>(seconds)));
        else
            task->run(false);
        return;
    }
    ENG_LOG_TRACE(levelObserverLogger(), "%s: removeMonster", action.id);
    // Only this path clears the aggro target, by setting an empty handle; the despawn path has
    // returned above.
    monster->setAggroTarget(eng::Handle<SceneSpatial>());
    playEntityDeath(*scene, monster, true);
}

// Builds a single prop in one go with build(). LevelObserverI::init() instead calls
// loadResources() and finish() separately, so that many entities can share one bucket.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddProp> >& change) {
    const GameContract::SAAddProp& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: addProp, type=%s", action.info.id, action.info.goId);
    if (!scene) return;
    // The trailing string is the id of the entity the prop springs from.
    const eng::Handle<PropBuilder> builder(new PropBuilder(scene, action.info, action.parentId));
    builder->build();
}

// Ends a prop in one of three ways: one that is announced but not yet made is forgotten, one that
// the local player did not collect gets onRemoved(), and one that the local player collected shows
// its pick-up feedback and then fades out.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveProp> >& change) {
    const GameContract::SARemoveProp& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "%s: removeProp", action.id);
    if (!scene) return;
    // A prop an action result announced and has not made yet is simply never made.
    if (scene->propIds.erase(action.id) > 0) return;
    PropNode* prop = scene->findProp(action.id);
    if (!prop) {
        ENG_LOG_WARN(levelObserverLogger(), "%s: removeProp: unknown prop", eng::quoted(action.id));
        return;
    }
    // A collector the scene does not know is treated like another player: the prop goes without
    // pick-up feedback.
    CharacterNode* collector = scene->findCharacter(action.collectorId);
    if (!collector || !collector->isMainCharacter()) {
        prop->onRemoved();
        return;
    }

    // The local player picked it up.
    const eng::Handle<FXContext> context(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(), eng::Handle<EntityNode>(scene->getMainCharacter().get())));
    // A prop whose definition is missing or of another type leaves both pointers null and takes
    // the plain pick-up branch below.
    PropCGO* definition = dynamic_cast<PropCGO*>(prop->getEntityCGO().get());
    PowerUpCGO* powerUp = definition ? definition->asPowerUp() : nullptr;
    if (powerUp) {
        // A power-up that is not of the Inventory type is handed to the powerup manager with its
        // duration. An Inventory one is shown as an icon, but only if it names one and there is a
        // UI; otherwise it just fades out.
        if (powerUp->usageType != PropCGO::Inventory) {
            if (const eng::Handle<PowerupManager>& powerups = scene->getPowerupManager())
                powerups->setPowerup(true, action.id, powerUp->usageType, powerUp->duration);
        } else if (!powerUp->iconName.empty() && scene->uiManager) {
            const PowerUpIconManagerPtr& icons = scene->uiManager->getPowerUpIconManager();
            // Must be read before showPowerUp(), which puts up the new icon: the answer tells
            // whether the pick-up replaces an earlier power-up ("swappedUp") or fills an empty
            // place ("pickedUp").
            const bool iconShown = icons->isShowingPowerUp();
            icons->showPowerUp(PowerUpCGOPtr(powerUp), eng::Handle<EntityNode>(prop));
            prop->fireKeyframe(iconShown ? "swappedUp" : "pickedUp", AttachmentType::DEFAULT, context);
        }
    } else {
        prop->fireKeyframe("pickedUp", AttachmentType::DEFAULT, context);
        // The text starts 0.25 units above the prop. Its position and value are read here, before
        // the prop begins to fade out and is destroyed.
        if (definition && definition->name == kBeansPropName && scene->sceneTextController) {
            const glm::vec3 position = prop->getWorldTranslation() + glm::vec3(0.0f, 0.25f, 0.0f);
            scene->sceneTextController->addText(new FloatingMessageText(
                formatNumber(prop->value, "XP "), position, eng::ColorRGBA(0.6549f, 0.3294f, 0.8157f, 1.0f), 0.4f));
        }
    }
    // Every kind of pick-up by the local player ends here, whatever feedback it gave.
    prop->fadeOutAndDestroy();
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAUpdateProp> >& change) {
    const GameContract::SAUpdateProp& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "%s: updateProp", action.id);
    PropNode* prop = scene ? scene->findProp(action.id) : nullptr;
    if (!prop) {
        ENG_LOG_WARN(levelObserverLogger(), "updateProp: unknown prop '%s'", eng::quoted(action.id));
        return;
    }
    prop->usable = action.flag;
}

// Sets the current health of a being or, when no being has the id, of a scene object with that id.
// If neither exists, the update is ignored without a log line.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetCurrentHealth> >& change) {
    const GameContract::SASetCurrentHealth& action = change->action;
    if (!scene) return;
    BeingNode* being = scene->findBeing(action.id);
    // The local player's own health comes through the level callback.
    if (!being || being->isMainCharacter()) {
        if (SceneObjectNode* object = scene->findSceneObject(action.id))
            object->setHealth(static_cast<float>(action.health), false);
        return;
    }
    // Only a rise caused by the local player counts as a heal: from 80 to 95 with the player's
    // name as source it is true, from 80 to 60 it is false. The old value has to be compared
    // before setHealth() replaces it.
    const eng::Handle<MainCharacterNode>& mainCharacter = scene->getMainCharacter();
    const bool healedByMe = mainCharacter && mainCharacter->getName() == action.sourceId &&
                            static_cast<float>(action.health) > being->getHealth();
    being->setHealth(static_cast<float>(action.health), healedByMe);
    // Only characters die through their health value; monsters have updates of their own for that.
    // Passing false keeps a character without a death controller in the scene.
    if (being->isCharacter() && action.health <= 0) playEntityDeath(*scene, being, false);
}

// Sets maximum and current health together. The maximum is stored first, so that listeners and
// setHealth() already work with the new one. Unknown ids and the local player are ignored without
// a log line.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetHealth> >& change) {
    const GameContract::SASetHealth& action = change->action;
    BeingNode* being = scene ? scene->findBeing(action.id) : nullptr;
    if (!being || being->isMainCharacter()) return;
    being->maxHealth = static_cast<float>(action.maxHealth);
    // Every health listener hears the new maximum.
    const std::set<StatListenerPtr> listeners = being->healthListeners;
    // The loop runs over a copy of the set, so a listener that registers or unregisters during its
    // call cannot invalidate the iteration.
    for (const StatListenerPtr& listener : listeners) being->notifyHealthListener(listener);
    being->setHealth(static_cast<float>(action.health), false);
    if (being->isCharacter() && action.health <= 0) playEntityDeath(*scene, being, false);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAFullRestore> >& change) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SAFullRestore: includingSwapped=%d",
                  static_cast<int>(change->action.includingSwapped));
    if (!scene) return;
    // A copy of the map: its handles keep the characters alive, and changes to the scene's own map
    // during the loop do no harm.
    const std::map<std::string, eng::Handle<CharacterNode> > characters = scene->getCharacters();
    for (const auto& entry : characters) {
        CharacterNode* character = entry.second.get();
        // A character at full health is not touched, so no health change is reported for it. One
        // at 40 of 100 is passed its maximum, 100.
        if (character->getMaxHealth() > character->getHealth())
            character->changeHealth(character->getMaxHealth(), false);
        // Done for every character when the flag is set, including those whose own health was
        // already full.
        if (change->action.includingSwapped) character->setAlternateAlive();
    }
}

} // namespace GameClient
