/*
 * Turns the level server's calls to the local player into changes on the level's client objects:
 * the main character, the ability list, the goals, the UI widgets, the chat window and the session
 * client. The servant keeps no state but the level pointer, so a handler walks from the level to
 * the part it needs and drops the call when a link on that path is null. Ids of goals and
 * achievements arrive through the same three calls and are split by prefix. Health is the one
 * value answered back to the server, through the level facade. A checkpoint ends the level itself.
 */
#include "contract/LevelCallbackI.h"

#include "cgo/AchievementCGO.h"
#include "cgo/PowerUpCGO.h"
#include "cgo/fx/NotificationFXController.h"
#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "contract/DefinitionName.h"
#include "fx/WithdrawType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Logger>
#include <eng/Format>
#include <eng/TextTypes>
#include <eng/StringUtil>

#include <algorithm>
#include <climits>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger levelCallbackILogger("com.corvane.client.contract.LevelCallbackI", __FILE__);

const char* const kGoalPrefix = "goal.";
const int32_t kLevelMessageType = 1;

// A borrowed pointer, null when the level, its scene or the character is missing; callers test it
// before use, and a non-null answer also proves that `level` is not null.
MainCharacterNode* mainCharacterOf(Level* level) {
    return level && level->scene ? level->scene->getMainCharacter().get() : nullptr;
}

// Text for a level that has no scene or chat window yet is dropped, not queued.
void addLevelChat(Level* level, const std::string& text) {
    if (level && level->scene && level->scene->chatWindowModel)
        level->scene->chatWindowModel->addMessage(kLevelMessageType, text);
}

// Case counts and the dot is required: "goal.exit" is a goal, while "goal" and "Goal.exit" are
// not. An id shorter than the prefix, even an empty one, simply compares unequal.
bool isGoalId(const std::string& id) { return id.compare(0, std::strlen(kGoalPrefix), kGoalPrefix) == 0; }

// a + b without wrapping, never below 0: lives and coins from the server's deltas.
int32_t addClampedAtZero(int32_t value, int32_t delta) {
    // The sum is taken in 64 bits because two int32 values can overflow 32: 2147483647 + 1 becomes
    // 2147483648 here and is cut back to 2147483647 below, while 3 + -5 gives -2 and ends as 0.
    const int64_t sum = static_cast<int64_t>(value) + delta;
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, 0), INT32_MAX));
}

} // namespace

void LevelCallbackI::message(const std::string& text, const Ice::Current&) { addLevelChat(level, text); }

void LevelCallbackI::updateHealth(Ice::Int delta, const std::string& sourceId, const Ice::Current&) {
    MainCharacterNode* character = mainCharacterOf(level);
    if (!character) return;
    // The server sends a change; the client answers with the health it arrived at.
    if (!character->changeHealth(static_cast<float>(delta), true)) return;
    // The facade gets the health read back from the character, not the delta, cut to a whole
    // number: 57.8 is published as 57. When changeHealth answers false, nothing is published.
    if (LevelFacade* facade = level->getLevelFacade())
        facade->publishHealth(static_cast<int32_t>(character->getHealth()), sourceId);
}

void LevelCallbackI::updateEnergy(Ice::Int delta, const std::string&, const Ice::Current&) {
    if (MainCharacterNode* character = mainCharacterOf(level)) character->setEnergy(character->energy + delta);
}

namespace {

// The ability object of the main character's ability at `index`; empty when there is none.
eng::Handle<AbilityObject> levelCallbackAbility(Level* level, Ice::Byte index) {
    // The index belongs to the character, but the list model knows abilities by name, so the index
    // is first resolved to a definition and the definition's name is then looked up.
    MainCharacterNode* character = mainCharacterOf(level);
    if (!character) return eng::Handle<AbilityObject>();
    const eng::Handle<AttackAbilityCGO> definition = character->getAbilityCGO(index);
    if (!definition) return eng::Handle<AbilityObject>();
    AbilityListModelPtr model = level->abilityListModel;
    // The level's own list wins; the player control's list is used only while the level has none.
    if (!model && level->playerControl) model = level->playerControl->abilityListModel;
    return model ? model->findAbility(definition->name) : eng::Handle<AbilityObject>();
}

} // namespace

void LevelCallbackI::updateModeAbilityState(Ice::Byte abilityIndex, bool active, const Ice::Current&) {
    if (const eng::Handle<AbilityObject> ability = levelCallbackAbility(level, abilityIndex))
        ability->setModeState(active);
}

void LevelCallbackI::resetAbilityCooldown(Ice::Byte abilityIndex, const Ice::Current&) {
    if (const eng::Handle<AbilityObject> ability = levelCallbackAbility(level, abilityIndex)) ability->startCooldown();
}

void LevelCallbackI::givePowerup(const std::string& powerupId, const Ice::Current&) {
    PowerUpCGOPtr definition;
    // The id comes from the wire, so it must pass as a definition name before the resource manager
    // is asked; a rejected id ends in the same error as an unknown one.
    if (level && level->resourceManager && isDefinitionName(powerupId))
        definition = level->resourceManager->getCGO<PowerUpCGO>(powerupId);
    if (!definition) {
        ENG_LOG_ERROR(levelCallbackILogger, "couldn't find PowerUpCGO `%s'", eng::quoted(powerupId));
        return;
    }
    // Only power-ups kept in the inventory, and with an icon to show, reach the icon manager.
    // `level` needs no test from here on, since a definition can only have come from its resource
    // manager.
    if (definition->usageType != PropCGO::Inventory || definition->iconName.empty()) return;
    if (!level->uiManager) return;
    level->uiManager->getPowerUpIconManager()->showPowerUp(
        definition, eng::Handle<EntityNode>(level->scene ? level->scene->getMainCharacter().get() : nullptr));
}

void LevelCallbackI::moveFailed(const std::string&, const Ice::Current&) {}

void LevelCallbackI::moveTo(const GameContract::Vector& position, const Ice::Current&) {
    if (level) level->moveTo(position);
}

void LevelCallbackI::updateCurrency(Ice::Int currency, const Ice::Current&) {
    if (level && level->uiManager) level->uiManager->getMoneyCounter()->setAmount(currency);
}

void LevelCallbackI::achievementCompleted(const std::string& id, Ice::Int progress, Ice::Int total,
                                          const Ice::Current&) {
    // A goal id stops here even when the level does not know the goal, so it never reaches the
    // platform as an achievement name.
    if (isGoalId(id)) {
        if (const GoalPtr goal = level ? level->getGoal(id) : GoalPtr()) goal->complete(progress, total);
        return;
    }
    // The platform's achievements are named by their whole id.
    if (SteamWorks* platform = SteamWorks::instance()) platform->unlockAchievement(id);
}

void LevelCallbackI::achievementFailed(const std::string& id, const Ice::Current&) {
    if (isGoalId(id)) {
        if (const GoalPtr goal = level ? level->getGoal(id) : GoalPtr()) goal->fail();
        return;
    }
    notifyAchievement(id, eng::formatString("Failed: %s", id));
}

void LevelCallbackI::achievementUpdated(const std::string& id, Ice::Int progress, Ice::Int total,
                                        const Ice::Current&) {
    if (isGoalId(id)) {
        if (const GoalPtr goal = level ? level->getGoal(id) : GoalPtr()) goal->updateProgress(progress, total);
        return;
    }
    notifyAchievement(id, eng::formatString("Updated: %s - %d/%d", id, progress, total));
}

void LevelCallbackI::notifyAchievement(const std::string& id, const std::string& text) {
    eng::Handle<AchievementCGO> definition;
    ResourceLoaderBucketPtr bucket;
    // Both handles stay empty when there is no resource manager or the id is not a definition
    // name, which leads to the chat line at the end.
    if (level && level->resourceManager && isDefinitionName(id)) {
        bucket = level->resourceManager->createBucket();
        definition = bucket->loadCGO<AchievementCGO>(id);
    }
    // The definition only decides where the text appears; none of its fields are read. Without a
    // scene the chat has nowhere to write either, so the text is then dropped.
    if (definition && level->scene) {
        const eng::FontStyle style("opensans-semibold-dropshadow", 24, true, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        const eng::Handle<NotificationFXController> notification(
            new NotificationFXController(level->scene, WithdrawType::createTime(5.0f), text, style));
        notification->deploy();
        return;
    }
    addLevelChat(level, text);
}

void LevelCallbackI::goalState(const GameContract::GoalInfoSeq& goals, const Ice::Current&) {
    for (const GameContract::GoalInfoPtr& info : goals) {
        if (!info) {
            ENG_LOG_WARN(levelCallbackILogger, "goalState: a goal state without a record is skipped");
            continue;
        }
        // Goals that the level does not know are passed over, and the rest of the list is still
        // applied.
        if (const GoalPtr goal = level ? level->getGoal(info->id) : GoalPtr()) goal->setGoalInfo(info);
    }
}

void LevelCallbackI::usePowerupResponse(bool used, const Ice::Current&) {
    // A refused use leaves the icon where it is.
    if (used && level && level->uiManager) level->uiManager->getPowerUpIconManager()->hidePowerUp();
}

void LevelCallbackI::applyEnergyPowerup(const Ice::Current&) {
    MainCharacterNode* character = mainCharacterOf(level);
    if (!character) return;
    character->energyPowerupFlag = true;
    // Asks for a full capacity on top of what is left: with 30 energy and a capacity of 100,
    // setEnergy receives 130.
    character->setEnergy(character->energy + character->energyCapacity);
}

void LevelCallbackI::resurrect(const std::string& characterId, bool started, const Ice::Current&) {
    // Only the start of a resurrection is acted on; a call with `started` false changes nothing.
    if (started && level && level->playerControl) level->playerControl->beginResurrection(characterId);
}

void LevelCallbackI::exitLevel(const Ice::Current&) { addLevelChat(level, "EXIT LEVEL"); }

void LevelCallbackI::checkpoint(const Ice::Current&) {
    if (!level) return;
    // The teardown reads it: the level is reloaded, not left.
    if (level->session) level->session->setReloading(true);
    // Kept as the last statement, because the level's teardown also removes this servant; nothing
    // of the level may be touched after it.
    level->destroy();
}

void LevelCallbackI::swapPending(const std::string& characterAssetId, const Ice::Current&) {
    if (MainCharacterNode* character = mainCharacterOf(level)) character->swapPending(characterAssetId);
}

void LevelCallbackI::airlockPending(Ice::Int, const Ice::Current&) {
    MainCharacterNode* character = mainCharacterOf(level);
    if (!character) return;
    // The flag and the state effect change together here and in airlockCanceled, so keep the two
    // handlers in step.
    character->airlockPending = true;
    character->playStateFX("AirlockPending");
}

void LevelCallbackI::airlockCanceled(const Ice::Current&) {
    MainCharacterNode* character = mainCharacterOf(level);
    if (!character) return;
    character->airlockPending = false;
    character->playStateFX("AirlockCancelled");
}

void LevelCallbackI::addLives(Ice::Int delta, const Ice::Current&) {
    if (!level || !level->session || !level->session->getClient()) return;
    SessionClient* client = level->session->getClient();
    const int32_t lives = addClampedAtZero(client->getLives(), delta);
    // The client shows the count nowhere in a level: the log says it.
    ENG_LOG_DEBUG(levelCallbackILogger, "addLives: %d, lives now %d", static_cast<int>(delta), static_cast<int>(lives));
    client->setLives(lives);
    // The money counter holds its own copy of the lives, so it has to be written along with the
    // session client's count.
    if (level->uiManager) level->uiManager->getMoneyCounter()->lives = lives;
}

void LevelCallbackI::addCoins(Ice::Int delta, const Ice::Current&) {
    if (!level || !level->session || !level->session->getClient()) return;
    SessionClient* client = level->session->getClient();
    // Adds a delta to the session client's balance; the amount in the money counter is set by
    // updateCurrency, which receives an absolute value.
    client->setCoinBalance(addClampedAtZero(client->getCoinBalance(), delta));
}

} // namespace GameClient
