#include "ui/UIManager.h"

#include "audio/AudioData.h"
#include "cgo/RelicCGO.h"
#include "client/GWENRenderer.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/SessionInstance.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityIconManager.h"
#include "ui/AbilityListModel.h"
#include "ui/ChatWindow.h"
#include "ui/ClientHud.h"
#include "ui/FPSCounter.h"
#include "ui/GWENHud.h"
#include "ui/LowHealthOverlay.h"
#include "ui/MouseCursorManager.h"
#include "ui/PlayerHUD.h"
#include "ui/PowerUpPanel.h"
#include "ui/RelicAbilityPanel.h"
#include "ui/StatusPanel.h"
#include "ui/TeamCompass.h"
#include "util/Utils.h"

#include <GameContract/Asset.h>

#include <eng/Format>
#include <eng/InputConditions>
#include <eng/InputTrigger>
#include <eng/Key>
#include <eng/Logger>
#include <eng/Pass>
#include <eng/SubTex>
#include <eng/UIComponent>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger uiManagerLogger("com.corvane.client.ui.UIManager", __FILE__);

// Escape and gamepad Start on the level's layer: they reach it only when neither HUD root took
// them.
class MenuTriggerAction : public eng::TriggerAction {
public:
    explicit MenuTriggerAction(UIManager* manager) : manager(manager) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        manager->toggleGameMenu();
    }

private:
    // The level's layer holds this action; the manager unregisters it in destroy.
    UIManager* manager;
};

// "character.knight.01" with attack level 2 -> "character.knight.03"; an unknown hero counts as
// attack level 0.
std::string tierId(const CharacterConfigModel* model, const std::string& heroId) {
    int attack = 0;
    int health = 0;
    if (model) model->getUpgrades(heroId, attack, health);
    return eng::formatString("%s.%02d", stripNumberSuffix(heroId), attack + 1);
}

} // namespace

UIManager::UIManager() : achievement(new Achievement()), narrator(new Narrator()) {}

UIManager::UIManager(const AchievementPtr& banner) : achievement(banner), narrator(new Narrator()) {}

UIManager::UIManager(Level* owner, bool debugCommands)
    : extraCommands(debugCommands), level(owner), achievement(new Achievement()), narrator(new Narrator()) {
    if (!level) throw eng::NullHandleException(__FILE__, __LINE__);
    GameWindow* window = level->getWindow();
    // No text mesh of the front end survives into the level.
    if (window && window->getGuiRenderer()) window->getGuiRenderer()->clearTextCache();

    const bool skipSpawnMenu = level->session && level->session->isReloading();
    hud = new ClientHud(this, level, level->playerControl.get(), skipSpawnMenu);
    if (window && window->getGuiRenderer() && window->getMenuSkin()) gwenHud = new GWENHud(level);
    updateScreenFrame();

    if (window) {
        mouseCursorManager = new MouseCursorManager(window->getMouseManager());
        mouseCursorManager->setCursor(mouseCursorManager->defaultCursor);
    }

    // The warning over the whole viewport, first, so that every other element draws over it.
    if (level->getLevelScene()) {
        lowHealthOverlay = new LowHealthOverlay(this, level->resourceManager, level->getLevelScene().get());
        hud->addComponent(lowHealthOverlay);
    }

    // The party's portrait cards in the top-left corner; their names need the text factory.
    if (window && window->getGuiRenderer() && level->getLevelScene()) {
        statusPanel = new StatusPanel(this, level->resourceManager, level->getLevelScene().get());
        hud->addComponent(statusPanel);
    }

    const CharacterConfigModel* model = level->getCharacterConfigModel();
    const std::string primaryId = model ? model->primaryCharacterId : std::string();
    const std::string secondaryId = model ? model->secondaryCharacterId : std::string();
    characterIds.push_back(tierId(model, primaryId));
    characterIds.push_back(tierId(model, secondaryId));
    // The counters, notifications and narrator draw text: only where the window has its GUI (and
    // with it the text factory); a level of a headless window keeps their state-only objects.
    const bool drawsText = window && window->getGuiRenderer();
    if (drawsText) moneyCounter = new MoneyCounter(this);
    if (model) moneyCounter->setAmount(model->coinBalance);
    if (drawsText) {
        hud->addComponent(moneyCounter);
        timerCounter = new TimerCounter(this);
        hud->addComponent(timerCounter);
        timerCounter->setEnabled(false);
        notificationArea = new NotificationArea(this);
        hud->addComponent(notificationArea);
        narrator = new Narrator(this);
        hud->addComponent(narrator);
    }

    // The target's portrait at the top centre; its name needs the window's text factory.
    if (window && window->getGuiRenderer()) {
        targetHealth = new TargetHealth(this, level, level->getLevelScene().get());
        hud->addComponent(targetHealth);
    }

    // The marks over the interactives near the player; their hint needs the window's text factory.
    if (window && window->getGuiRenderer() && level->getLevelScene()) {
        interactOverlay = new InteractOverlay(this, level->getLevelScene().get());
        hud->addComponent(interactOverlay);
    }

    // Arrows to the team mates off screen.
    if (window && window->getGuiRenderer() && level->getLevelScene()) {
        teamCompass = new TeamCompass(this, level->getLevelScene().get());
        hud->addComponent(teamCompass);
    }

    // The chat window on the Gwen HUD's canvas, over the session's chat model.
    if (gwenHud && level->session && level->session->getChatModel()) {
        chatWindow = new ChatWindow(gwenHud->getCanvas(), this, level->session->getChatModel());
        placeChatWindow();
    }
    registerChatCommands(debugCommands);

    // The player's panel at the bottom, with the hero ids without their tier. It draws text, so
    // only where the window has its GUI (and with it the text factory).
    if (window && window->getGuiRenderer()) {
        playerHud = new PlayerHUD(this, level->scene.get(), level->resourceManager, stripNumberSuffix(primaryId),
                                  stripNumberSuffix(secondaryId));
        hud->addComponent(playerHud);
        powerUpIconManager = new PowerUpIconManager(this, level->scene.get(), playerHud->getPowerUpPanel().get());
        placeChatWindow();
    }
    createIconManagers();

    // The countdown before the level starts, hidden until the level observer starts it. Without
    // the window's GUI (and with it the text factory) the manager keeps its label-less timer.
    if (window && window->getGuiRenderer()) {
        startGameTimer = new StartGameTimer(this);
        hud->addComponent(startGameTimer);
    }

    // On the Gwen HUD's canvas when there is one.
    taskTracker = new TaskTracker(this);
    achievement = new Achievement(this);

    // Elements that draw text only where the window has its GUI (and with it the text factory): a
    // level of a headless window shows nothing.
    if (window && window->getGuiRenderer()) {
        fpsCounter = new FPSCounter(this);
        fpsCounter->setVisible(false);
        hud->addComponent(fpsCounter);
    }

    // The three in-level menus on the Gwen HUD's canvas; the start menu hidden at once.
    if (gwenHud) {
        const eng::Handle<Level> owner(level);
        Gwen::Controls::Base* canvas = gwenHud->getCanvas();
        gameMenu = new MainGameMenu(owner, this, window->getMenuSkin(), canvas);
        gameOverMenu = new GameOverMenu(owner, this, level->getMenuPanel(), canvas);
        spawnMenu = new SpawnMenu(owner, this, window->getMenuSkin(), canvas);
        spawnMenu->SetHidden(true);
    }

    const eng::Handle<eng::LogicalLayer>& levelLayer = level->getLogicalLayer();
    if (levelLayer) {
        menuTriggers.push_back(new eng::InputTrigger(new eng::KeyPressedCondition(eng::KEY_ESCAPE),
                                                     new MenuTriggerAction(this), ""));
        menuTriggers.push_back(new eng::InputTrigger(new eng::GamepadPressedCondition(eng::XBOX_BUTTON_START),
                                                     new MenuTriggerAction(this), ""));
        for (const eng::Handle<eng::InputTrigger>& trigger : menuTriggers) levelLayer->registerTrigger(trigger);
    }
    // The front end lends its friends list, notifications and friend chats to the game menu.
    if (gameMenu) {
        gameMenu->SetHidden(true);
        if (MenuPanel* panel = level->getMenuPanel()) {
            panel->setFriendsDock(gameMenu->getFriendsDock());
            panel->setNotificationParent(gameMenu);
            if (FriendChatManager* chats = panel->getFriendChatManager()) chats->setParent(gameMenu);
        }
    }

    // What the engine UI does not consume goes to the Gwen HUD, and from there to the level.
    if (window && window->getPhysicalLayer()) {
        hud->connectInput(eng::Handle<EngObject>(), window->getPhysicalLayer(),
                          gwenHud ? gwenHud->getInputLayer() : levelLayer);
        // The input state that started the level becomes the previous one.
        hud->inputLayer->checkTriggers(0.0f);
    }
}

UIManager::~UIManager() { ENG_LOG_DEBUG(uiManagerLogger, "~UIManager %s", static_cast<const EngObject*>(this)); }

void UIManager::createIconManagers() {
    const CharacterConfigModel* model = level->getCharacterConfigModel();
    // Without a relic list the three slots still get managers, of no relic: the rebinding and the
    // player HUD's energy hand-off always find five.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        eng::Handle<RelicCGO> relic;
        const std::string relicId = model && model->hasRelicList && slot < model->relics.size()
                                        ? model->relics[slot]
                                        : std::string();
        if (!relicId.empty()) {
            if (level->resourceManager) relic = level->resourceManager->getCGO<RelicCGO>(relicId);
            if (!relic) ENG_LOG_ERROR(uiManagerLogger, "Failed to get relic CGO for id \"%s\"", relicId);
        }
        AbilityIconSlot* slotPanel = playerHud ? playerHud->getRelicPanel(static_cast<int>(slot)).get() : nullptr;
        relicIconManagers.push_back(new AbilityIconManager(this, new RelicAbilityIconFactory(relic), slotPanel));
    }
    primaryIconManager = new AbilityIconManager(this, new CharacterAbilityIconFactory("primary"),
                                                playerHud ? playerHud->getPrimaryIndicator().get() : nullptr);
    secondaryIconManager = new AbilityIconManager(this, new CharacterAbilityIconFactory("secondary"),
                                                  playerHud ? playerHud->getSecondaryIndicator().get() : nullptr);
    for (AbilityIconManager* manager : {primaryIconManager.get(), secondaryIconManager.get()}) {
        manager->followsAbility = false;
        manager->modeActive = false;
        manager->abilityReady = true;
    }
    // A hero the player HUD bound before the managers existed: its secondary ability's need.
    if (playerHud && playerHud->getCharacter())
        secondaryIconManager->energyRequiredOverride = playerHud->getCharacter()->secondaryEnergyNeed;
}

void UIManager::placeChatWindow() {
    if (!chatWindow) return;
    // Toolkit coordinates, y down: centred, its bottom edge 14 pixels above the player HUD.
    const int width = screenFrame.windowWidth > 0 ? screenFrame.windowWidth : 1;
    const int height = screenFrame.windowHeight > 0 ? screenFrame.windowHeight : 1;
    int hudTop = 0;
    if (playerHud) {
        hudTop = playerHud->getOuterHeight() + playerHud->getY();
    }
    chatWindow->SetPos(static_cast<int>((width - chatWindow->Width()) * 0.5), height - hudTop - chatWindow->Height() - 14);
}

void UIManager::updateScreenFrame() {
    GameWindow* window = level ? level->getWindow() : nullptr;
    if (!window) return;
    const Viewport scaled = window->getScaledViewport();
    screenFrame.update(window->getWidth(), window->getHeight(),
                       ScreenFrame::Rect{scaled.x, scaled.y, scaled.width, scaled.height}, screenFrame.scale);
    screenWidth = screenFrame.windowWidth;
    screenHeight = screenFrame.windowHeight;
    hudViewport = Rect{scaled.x, scaled.y, scaled.width, scaled.height};
}

void UIManager::attachToScene() {
    attached = true;
    if (!hud) return;
    uiPass = new eng::RenderPass;
    uiPass->spatials.push_back(hud);
    if (level && level->scene) level->scene->addPass(uiPass);
    hud->inputLayer->resynchronize();
    if (gwenHud) {
        // Drawn after the engine UI: the canvas lies on top.
        uiPass->spatials.push_back(gwenHud);
        gwenHud->getInputLayer()->resynchronize();
    }
}

void UIManager::update(float dt) {
    if (hud) hud->inputLayer->checkTriggers(dt);
    updateRemovables(dt);
    if (fpsCounter) fpsCounter->update(dt);
    if (hud) hud->updateGeometricState(dt, true);
}

void UIManager::addUpdater(const RemovableUpdaterPtr& updater) {
    if (!updater) return;
    updaters.insert(updater);
    updater->reset();
}

void UIManager::removeUpdater(const RemovableUpdaterPtr& updater) { updaters.erase(updater); }

void UIManager::updateRemovables(float dt) {
    // A copy: an update may add or remove updaters. One added now runs from the next frame; one
    // removed by an earlier update of this pass is not updated again.
    const std::set<RemovableUpdaterPtr> pass = updaters;
    for (const RemovableUpdaterPtr& updater : pass) {
        if (!updaters.count(updater)) continue;
        if (updater->update(dt)) updaters.erase(updater);
    }
}

void UIManager::onViewportChanged(int32_t, int32_t) {
    updateScreenFrame();
    if (hud) {
        // A copy: an element may re-attach itself while it lays itself out.
        const eng::Node::ChildList children = hud->getChildren();
        for (const eng::Handle<eng::Spatial>& child : children) {
            if (eng::UIComponent* component = dynamic_cast<eng::UIComponent*>(child.get())) component->doLayout();
        }
    }
    // Over the player HUD as it now lies.
    placeChatWindow();
}

void UIManager::characterNameChanged(const std::string& shortName) {
    if (!level || !level->abilityListModel) return;
    const AbilityListModel& abilities = *level->abilityListModel;
    for (std::size_t slot = 0; slot < relicIconManagers.size(); ++slot)
        relicIconManagers[slot]->setAbility(abilities.getAbility(static_cast<int>(slot) + 3), shortName);
    if (primaryIconManager) primaryIconManager->setAbility(abilities.getAbility(0), shortName);
    if (secondaryIconManager) secondaryIconManager->setAbility(abilities.getAbility(1), shortName);
}

void UIManager::toggleGameMenu() {
    if ((gameOverMenu && !gameOverMenu->IsHidden()) || (spawnMenu && !spawnMenu->IsHidden()) || !gameMenu) return;
    if (gameMenu->isOpening()) {
        gameMenu->close();
        return;
    }
    gameMenu->open();
    if (level && level->playerControl) {
        level->playerControl->stopMovement();
        level->playerControl->resetAbilityState(false);
    }
}

void UIManager::requestResources(ResourceLoaderBucket& bucket) {
    bucket.requestTextureAt(ResourceLocation::UIWidget, LowHealthOverlay::IMAGE);
    bucket.requestAudioData(PlayerHUD::LOW_HEALTH_SOUND, GameContract::SOUND);
    MouseCursorManager::requestCursorTextures(bucket);
}

void UIManager::destroy() {
    destroyed = true;
    GameWindow* window = level ? level->getWindow() : nullptr;
    if (window && window->getGuiRenderer()) window->getGuiRenderer()->clearTextCache();

    // The front end gets its friends list, notifications and friend chats back.
    if (MenuPanel* panel = level && gameMenu ? level->getMenuPanel() : nullptr) {
        panel->setFriendsDock(nullptr);
        panel->setNotificationParent(nullptr);
        if (FriendChatManager* chats = panel->getFriendChatManager()) chats->setParent(nullptr);
    }
    if (gameMenu) gameMenu->releaseLevel();
    // A start menu still up (the level ended under it) lets go of the scene's characters.
    if (spawnMenu && !spawnMenu->IsHidden()) spawnMenu->SetHidden(true);

    // The elements, each leaving the listeners and updaters it registered. The player HUD leaves
    // the scene and its character, and its warning stops.
    if (playerHud) playerHud->detach();
    if (statusPanel) statusPanel->detach();
    if (lowHealthOverlay) lowHealthOverlay->teardown();
    if (gameOverMenu) gameOverMenu->detachListeners();
    if (timerCounter) timerCounter->teardown();
    // The window stays on the canvas (which deletes it); it leaves the updaters and the model.
    if (chatWindow) {
        chatWindow->detach();
        chatWindow = nullptr;
    }
    if (teamCompass) teamCompass->detach();
    if (interactOverlay) interactOverlay->teardown();
    if (startGameTimer) startGameTimer->teardown();
    if (taskTracker) taskTracker->teardown();
    if (achievement) achievement->teardown();
    if (narrator) narrator->teardown();
    if (targetHealth) targetHealth->detach();

    for (const eng::Handle<AbilityIconManager>& manager : relicIconManagers)
        manager->setAbility(eng::Handle<AbilityObject>(), std::string());
    if (primaryIconManager) primaryIconManager->setAbility(eng::Handle<AbilityObject>(), std::string());
    if (secondaryIconManager) secondaryIconManager->setAbility(eng::Handle<AbilityObject>(), std::string());
    // Pulses still waiting in the task queue must not reach the HUD root that goes away now.
    for (const eng::Handle<AbilityIconManager>& manager : relicIconManagers) manager->detach();
    if (primaryIconManager) primaryIconManager->detach();
    if (secondaryIconManager) secondaryIconManager->detach();
    if (powerUpIconManager) powerUpIconManager->detach();

    // The level's layer outlives this manager: its menu triggers must not call back into it.
    if (level && level->getLogicalLayer()) {
        for (const eng::Handle<eng::InputTrigger>& trigger : menuTriggers)
            level->getLogicalLayer()->unregisterTrigger(trigger);
    }
    menuTriggers.clear();
    uiPass = nullptr;

    if (!updaters.empty()) {
        ENG_LOG_WARN(uiManagerLogger, "UIManager::destroy - something leaked an updater");
        updaters.clear();
    }
    if (mouseCursorManager) {
        mouseCursorManager->setCursor(MouseCursorObjectPtr());
        mouseCursorManager = nullptr;
    }
}

} // namespace GameClient
