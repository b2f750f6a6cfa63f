// The level observer's updates of effects, auras, the camera and the level's state: level and
// entity effects start, running effect agents take their updates or are withdrawn, auras come and
// go, the camera zooms and pans, and the level shows server messages and goals, fails or starts.
// Null effects, updates and records from the wire are skipped with a Warn.
#include "contract/LevelObserverImpl.h"

#include "cgo/MessageCGO.h"
#include "cgo/ability/AbilityResults.h"
#include "client/AuraController.h"
#include "client/CameraControl.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "contract/ActionResultI.h"
#include "contract/DefinitionName.h"
#include "contract/EntityEffectBuilder.h"
#include "fx/EffectAgent.h"
#include "fx/FXController.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "ui/FloatingMessageText.h"
#include "ui/GameOverMenu.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>
#include <eng/StringUtil>

#include <sstream>

namespace GameClient {

namespace {

const char* const kResistedText = "RESISTED";
const int32_t kServerMessageType = 1;

// Prefers the builder's own description, then the wire type's id. The cast of a null effect gives
// null as well, so null entries fall through to the last branch and can be logged without a check
// by the caller.
std::string describeLevelEffect(const GameContract::LevelEffectPtr& effect) {
    std::ostringstream os;
    if (const LevelEffectBuilder* builder = dynamic_cast<const LevelEffectBuilder*>(effect.get()))
        builder->describe(os);
    else if (effect)
        os << effect->ice_id();
    else
        os << "null";
    return os.str();
}

// "[" the effects' descriptions separated by ", " "]".
std::string describeLevelEffects(const GameContract::LevelEffectSeq& effects) {
    // An empty list gives "[]"; an effect described as "fog" followed by a null one gives "[fog,
    // null]".
    std::string text = "[";
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (i > 0) text += ", ";
        text += describeLevelEffect(effects[i]);
    }
    return text + "]";
}

// A being, else a prop, else a scene object: where an entity effect comes from or lands.
EntityNode* findEffectEntity(LevelScene& scene, const std::string& id) {
    // The order matters when an id exists in more than one kind: a being hides a prop, and a prop
    // hides a scene object. The answer is null when none has it.
    if (EntityNode* being = scene.findBeing(id)) return being;
    if (EntityNode* prop = scene.findProp(id)) return prop;
    return scene.findSceneObject(id);
}

} // namespace

// Loads and deploys the effects one after another in the server's order, with a single bucket for
// the whole list.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddLevelEffects> >& change) {
    const GameContract::SAAddLevelEffects& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "addLevelEffects: fxs=%s", describeLevelEffects(action.effects));
    ResourceManager* resources = levelResourceManager();
    const ResourceLoaderBucketPtr bucket = resources ? resources->createBucket() : ResourceLoaderBucketPtr();
    for (const GameContract::LevelEffectPtr& effect : action.effects) {
        // The received object is its own builder when its class also derives from
        // LevelEffectBuilder. A null entry fails the cast too and is skipped with the same
        // warning.
        LevelEffectBuilder* builder = dynamic_cast<LevelEffectBuilder*>(effect.get());
        if (!builder) {
            ENG_LOG_WARN(levelObserverLogger(), "received a level effect which has no LevelEffectBuilder");
            continue;
        }
        builder->loadResources(bucket);
        // The try block sits inside the loop so that one effect that cannot be built does not cost
        // the ones after it. Exceptions other than BuilderFailure still leave the update.
        try {
            builder->buildAndDeploy();
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(levelObserverLogger(), "error building effect: %s\n%s", describeLevelEffect(effect),
                         failure);
        }
    }
}

// Attaches the effects to one entity. That entity must exist, or the whole update is dropped; the
// source of a single effect may be missing, and the effect is then built with a null source.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddEntityEffects> >& change) {
    const GameContract::SAAddEntityEffects& action = change->action;
    EntityNode* target = scene ? scene->findEntity(action.entityId) : nullptr;
    if (!target) {
        ENG_LOG_DEBUG(levelObserverLogger(), "addEntityEffects: no such entity `%s'", action.entityId);
        return;
    }
    // The descriptions are put together only when trace logging is on, to spare that work on every
    // update.
    if (levelObserverLogger().isEnabled(eng::LEVEL_TRACE)) {
        std::ostringstream effects;
        describeEntityEffects(effects, action.effects);
        ENG_LOG_TRACE(levelObserverLogger(), "addEntityEffects: id=`%s' fxs=%s", action.entityId, effects.str());
    }
    ResourceManager* resources = levelResourceManager();
    for (const GameContract::EntityEffectPtr& effect : action.effects) {
        // Must come before the effect's source is read just below.
        if (!effect) {
            ENG_LOG_WARN(levelObserverLogger(), "addEntityEffects: a null effect on `%s' is skipped", eng::quoted(action.entityId));
            continue;
        }
        EntityNode* source = findEffectEntity(*scene, effect->source);
        // The text floats 1.5 above the entity named by the effect's own id, not above `target`.
        // There is no continue here: a resisted effect goes on to the builder like the others.
        if (GameContract::ResistedEffectPtr::dynamicCast(effect)) {
            if (EntityNode* resisted = findEffectEntity(*scene, effect->id)) {
                if (scene->sceneTextController)
                    scene->sceneTextController->addText(new FloatingMessageText(
                        kResistedText, resisted->getWorldPosition() + glm::vec3(0.0f, 1.5f, 0.0f),
                        eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 0.6f));
            }
        }
        // As with level effects, the received object builds itself if its class can; otherwise the
        // remaining effects still get their turn.
        EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get());
        if (!builder) {
            ENG_LOG_WARN(levelObserverLogger(), "received an entity effect which has no EntityEffectBuilder");
            continue;
        }
        // Each effect has a bucket of its own here. Without a resource manager the build is tried
        // with nothing requested.
        if (resources) builder->loadResources(resources->createBucket());
        const eng::Handle<SimpleEntityTargetFXContext> context(
            new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(target), eng::Handle<EntityNode>(source)));
        // Set before the build, so that the builder finds the wire effect in the context it is
        // given.
        context->setNetworkObject(effect);
        try {
            const eng::Handle<FXController> controller = builder->build(AttachmentType::DEFAULT, context);
            // A builder may answer null, in which case there is nothing to attach or deploy.
            if (controller) {
                // A node on its way out refuses it; the effect is deployed all the same.
                target->addFXController(controller, WithdrawType::external());
                controller->deploy();
            }
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(levelObserverLogger(), "failed to build\n%s", failure);
        }
    }
}

// Runs in a fixed order: wrap the updates, request their resources, note the player's health, hand
// the updates to their agents, then report the health if it changed.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAUpdateEffects> >& change) {
    const GameContract::SAUpdateEffects& action = change->action;
    if (!scene || scene->isDestroying()) return;
    Level* level = getLevel();
    // Both forms are kept: the agent takes the contract record, while the wrapped one supplies the
    // id, the remove flag and the results for loading and logging.
    std::vector<std::pair<GameContract::EffectUpdatePtr, EffectUpdateIPtr> > updates;
    for (const GameContract::EffectUpdatePtr& update : action.updates) {
        if (!update) {
            ENG_LOG_WARN(levelObserverLogger(), "updateEffects: a null update is skipped");
            continue;
        }
        updates.push_back(std::make_pair(update, EffectUpdateIPtr(new EffectUpdateI(update, LevelPtr(level)))));
    }
    ResourceManager* resources = levelResourceManager();
    const ResourceLoaderBucketPtr bucket = resources ? resources->createBucket() : ResourceLoaderBucketPtr();
    // Requested for the whole batch before an agent sees its first update.
    if (bucket)
        for (const auto& update : updates)
            for (const ActionResultIPtr& result : update.second->results) result->loadResources(bucket);
    if (levelObserverLogger().isEnabled(eng::LEVEL_TRACE)) {
        std::string text = "[";
        for (std::size_t i = 0; i < updates.size(); ++i) {
            if (i > 0) text += ",";
            text += "id=" + updates[i].second->id + " results=" + formatActionResults(updates[i].second->results) +
                    " remove=" + (updates[i].second->flag ? "1" : "0");
        }
        ENG_LOG_TRACE(levelObserverLogger(), "updateEffects: updates=%s", text + "]");
    }

    // Read before the loop, because the agents may change the health while they apply their
    // updates. The handle also keeps the character alive until the comparison at the end.
    const eng::Handle<MainCharacterNode> mainCharacter = scene->getMainCharacter();
    const int32_t before = mainCharacter ? static_cast<int32_t>(mainCharacter->getHealth()) : 0;
    for (const auto& update : updates) {
        const std::string& id = update.second->id;
        // A known agent gets the update even when the remove flag is set; what to do with the flag
        // is left to the agent.
        if (const EffectAgentPtr agent = scene->findEffectAgent(id)) {
            agent->updateEffect(update.first);
            continue;
        }
        // The agent has not come yet: when it comes it is not added.
        if (update.second->flag) scene->blockEffectAgentId(id);
        // Reached for each unknown id, blocked or not. Without the remove flag the update is
        // simply dropped.
        ENG_LOG_WARN(levelObserverLogger(), "updateEffects: unknown effect agent: %s", eng::quoted(id));
    }
    // The results may have changed the local player's health: the server hears the new value.
    if (!mainCharacter) return;
    // Whole numbers are compared, matching what publishHealth sends: a fall from 57.8 to 57.2 is
    // 57 both times and stays unreported, while 57.2 to 56.9 is sent as 56.
    const int32_t after = static_cast<int32_t>(mainCharacter->getHealth());
    if (after == before) return;
    // The scene's facade stands in when there is no level. The source id is left empty, since the
    // change may add up several updates.
    if (LevelFacade* facade = level ? level->getLevelFacade() : scene->levelFacade.get())
        facade->publishHealth(after, std::string());
}

// Withdraws the named agents one by one; an id without an agent is logged and the rest of the list
// still goes on.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveEffects> >& change) {
    for (const std::string& id : change->action.ids) {
        ENG_LOG_TRACE(levelObserverLogger(), "removeEffect: %s", id);
        const EffectAgentPtr agent = scene ? scene->findEffectAgent(id) : EffectAgentPtr();
        if (!agent) {
            ENG_LOG_WARN(levelObserverLogger(), "removeEffects: unknown effect agent: `%s'", eng::quoted(id));
            continue;
        }
        agent->withdraw(true);
    }
}

namespace {

// Shared by the four aura updates below, which use the reference unchecked. A missing scene or
// controller therefore throws out of the update instead of being skipped.
AuraController& levelAuras(LevelScene* scene) {
    if (!scene || !scene->getAuraController()) throw eng::NullHandleException(__FILE__, __LINE__);
    return *scene->getAuraController();
}

} // namespace

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddPolygonAura> >& change) {
    const GameContract::SAAddPolygonAura& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "SAAddPolygonAura: id='%s', entityId='%s'", action.id, action.entityId);
    // The outline arrives packed and is decoded here, so the controller works with plain points.
    levelAuras(scene).addPolygonAura(action.id, action.entityId, decodePackedPoints(action.points));
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddEntityAura> >& change) {
    const GameContract::SAAddEntityAura& action = change->action;
    ENG_LOG_DEBUG(levelObserverLogger(), "SAAddEntityAura: id='%s', entityId='%s', radius=%f, angle=%f", action.id,
                  action.entityId, action.radius, static_cast<float>(action.angle));
    // The angle is passed on as received; the cast above only suits the log's format.
    levelAuras(scene).addEntityAura(action.id, action.entityId, action.radius, action.angle);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveAura> >& change) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SARemoveAura: id='%s'", change->action.id);
    levelAuras(scene).removeAura(change->action.id);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAForceToAura> >& change) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SAForceToAura: id='%s'", change->action.id);
    levelAuras(scene).forceToAura(change->action.id);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASetCameraZoom> >& change) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SASetCameraZoom: zoom=%.2f", change->action.zoom);
    Level* level = getLevel();
    // Tested before the zoom is looked at, so a missing camera throws even for an update that
    // would change nothing. The two pan updates return quietly in the same case.
    if (!level || !level->cameraControl) throw eng::NullHandleException(__FILE__, __LINE__);
    // A level that sets no zoom sends 0: the camera keeps its distance rather than sit in the hero.
    if (change->action.zoom > 0.0f) level->cameraControl->maxDistance = change->action.zoom;
}

// Pushes a pan under the server's id; SAStopCameraPan removes it by the same id, so the two must
// agree on it.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAStartCameraPan> >& change) {
    const GameContract::SAStartCameraPan& action = change->action;
    const glm::vec3 target = GameContract::unpackPosition(action.target);
    ENG_LOG_DEBUG(levelObserverLogger(),
                  "SAStartCameraPan: id=`%s' target=%s zoom=%.2f disableInteractions=%d disableDamage=%d lock=%d",
                  action.id, target, action.zoom, static_cast<int>(action.disableInteractions),
                  static_cast<int>(action.disableDamage), static_cast<int>(action.flagA));
    Level* level = getLevel();
    if (!level || !level->cameraControl) return;
    level->cameraControl->pushCameraPan(action.id, target, action.zoom, action.disableInteractions, action.disableDamage);
    LevelFacade* facade = level->getLevelFacade();
    // Once the facade is activated, no arrival is reported from here.
    if (facade && facade->isActivated()) return;
    // The server waits for the pan's arrival, which a player who cannot see the level yet never
    // reports: it is answered at once.
    ENG_LOG_DEBUG(levelObserverLogger(), "SAStartCameraPan: id=`%s': not yet actived", action.id);
    if (facade) facade->cameraPanArrived(action.id);
}

// The counterpart of the pan's start: the pan is popped by its id, and while the level is not
// active its return is reported at once, for the same reason as the arrival.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAStopCameraPan> >& change) {
    const std::string& id = change->action.id;
    ENG_LOG_DEBUG(levelObserverLogger(), "SAStopCameraPan: id=`%s'", id);
    Level* level = getLevel();
    if (!level || !level->cameraControl) return;
    level->cameraControl->popCameraPan(id);
    LevelFacade* facade = level->getLevelFacade();
    // Checked after the pop, so the camera's pans are kept right whether or not the level is
    // active.
    if (facade && facade->isActivated()) return;
    ENG_LOG_DEBUG(levelObserverLogger(), "SAStopCameraPan: id=`%s': not yet active", id);
    if (facade) facade->cameraPanReturned(id);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAServerMessage> >& change) {
    const std::string& text = change->action.message;
    // The chat shows the text as it came; only the log line gets the quoted form.
    if (scene && scene->chatWindowModel) scene->chatWindowModel->addMessage(kServerMessageType, text);
    // The server's text is data, never a format.
    ENG_LOG_WARN(levelObserverLogger(), "%s", eng::quoted(text));
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SADisplayGoal> >& change) {
    Level* level = getLevel();
    // A goal id that the level does not know is ignored.
    if (const GoalPtr goal = level ? level->getGoal(change->action.goalId) : GoalPtr()) goal->display();
}

// Settles the title first, then marks the level as failed, tells the game over menu and frees the
// camera. Everything that can stop the update comes before the first change, so a missing message
// or UI manager leaves the level as it was.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAFailLevel> >& change) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SAFailLevel");
    // The id arrives quoted; an empty one (or bare quotes) names no message.
    const std::string& quoted = change->action.messageCgo;
    // Cuts off the first and last character: a 5-character quoted "abc" becomes the 3 characters
    // abc. The size test also keeps size() - 2, which is unsigned, from wrapping around for texts
    // shorter than 2.
    const std::string name = quoted.size() > 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
    std::string title = GameOverMenu::youHaveFailed();
    if (!name.empty()) {
        ResourceManager* resources = levelResourceManager();
        // The name comes from the wire and must pass as a definition name before it is looked up;
        // a rejected name is treated like one that was not found.
        const eng::Handle<MessageCGO> message =
            resources && isDefinitionName(name) ? resources->getCGO<MessageCGO>(name) : eng::Handle<MessageCGO>();
        // A message that was named but not found ends the update here, before the level is marked
        // as failed. The default title is only for updates that name no message.
        if (!message) {
            ENG_LOG_ERROR(levelObserverLogger(), "couldn't find messageCGO `%s'", eng::quoted(name));
            return;
        }
        title = message->message;
    }
    Level* level = getLevel();
    if (!level || !level->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    ENG_LOG_DEBUG(levelObserverLogger(), "SAFailLevel: title `%s'", title);
    GameOverMenu* menu = level->uiManager->getGameOverMenu();
    // The title and the level's failed mark are both set before onCharacterDied, so that they are
    // in place for whatever the menu does in that call.
    if (menu) menu->failureTitle = title;
    level->levelFailed = true;
    // The handle is null when the scene or the main character is missing; the menu is told all the
    // same.
    if (menu) menu->onCharacterDied(eng::Handle<CharacterNode>(scene ? scene->getMainCharacter().get() : nullptr));
    if (level->cameraControl) level->cameraControl->detachFromPlayer();
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAUnlockLevel> >&) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SAUnlockLevel");
    Level* level = getLevel();
    if (!level || !level->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    // Unlocking the level shows on the client as the end of the start timer; nothing else is
    // changed here.
    level->uiManager->getStartGameTimer()->stop();
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SARemoveConsumable> >&) {
    ENG_LOG_DEBUG(levelObserverLogger(), "SARemoveConsumable");
}

} // namespace GameClient
