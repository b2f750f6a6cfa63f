#include "ui/PlayerHUD.h"

#include "audio/AudioData.h"
#include "audio/AudioManager.h"
#include "audio/Sound.h"
#include "audio/AudioFactory.h"
#include "audio/SoundConfig.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "resource/ResourceManager.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityIconManager.h"
#include "ui/PlayerStatusBar.h"
#include "ui/PowerUpPanel.h"
#include "ui/RelicAbilityPanel.h"
#include "ui/SwapCharacterPanel.h"
#include "ui/TextureAtlas.h"
#include "ui/TextureComponent.h"
#include "ui/UIManager.h"
#include "util/GameTask.h"
#include "util/Utils.h"

#include <eng/SubTex>
#include <eng/UIBackdrop>

#include <cmath>

namespace GameClient {

// --- the ability indicators ---

PlayerAbilityIndicator::PlayerAbilityIndicator(UIManager* uiManager) : uiManager(uiManager) { setSize(100, 100); }

void PlayerAbilityIndicator::setIcon(const eng::Handle<AbilityIcon>& value) {
    if (icon) remove(icon, true);
    icon = value;
    if (!icon) return;
    add(icon);
    icon->setLocation(6, 6);
    icon->setOuterWidth(88);
    icon->setOuterHeight(88);
    icon->updateGeometricState(0.0f, true);
    // The icon is drawn as a circle of half its size.
    icon->radius = 0.5f;
}

void PlayerAbilityIndicator::clearIcon() {
    if (!icon) return;
    remove(icon, true);
    icon = nullptr;
}

void PlayerAbilityIndicator::getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    const glm::vec3& at = getWorldTranslation();
    x = static_cast<int32_t>(std::floor(at.x + 0.5f)) + 2;
    y = static_cast<int32_t>(std::floor(at.y + 0.5f)) + 2;
    width = 96;
    height = 96;
}

// --- the player HUD ---

const char* const PlayerHUD::LOW_HEALTH_SOUND = "ui.audio.combat.health.low.ogg";
constexpr float PlayerHUD::LOW_HEALTH_FRACTION;
constexpr int PlayerHUD::LOW_HEALTH_PERIOD_MS;

// The swap partner's health as the main character reports it.
class PlayerHUD::SwapStatListener : public StatListener {
public:
    explicit SwapStatListener(PlayerHUD* hud) : hud(hud) {}
    void statsChanged(float maxHealth, float health, float, float) override {
        hud->partnerHealth = health < 0.0f ? 0.0f : health;
        hud->partnerMaxHealth = maxHealth > 0.0f ? maxHealth : 1.0f;
    }
    void statChanged(int32_t kind, float value) override {
        if (kind == MAX_HEALTH) hud->partnerMaxHealth = value > 0.0f ? value : 1.0f;
        else if (kind == HEALTH) hud->partnerHealth = value;
    }

private:
    PlayerHUD* hud;
};

namespace {

// One of the HUD's plates: the atlas image at its own size.
eng::Handle<TextureComponent> plate(const char* image) {
    return new TextureComponent(TextureAtlas::getTexture(image), std::string(), 1.0f);
}

GameTaskQueue* warningQueue(UIManager* uiManager) {
    Level* level = uiManager ? uiManager->getLevel() : nullptr;
    GameWindow* window = level ? level->getWindow() : nullptr;
    return window ? window->getMainQueue().get() : nullptr;
}

// The panels' top edge 12 pixels above the plate: y = H - h + 12.
void placeOver(eng::UIComponent& component, int32_t x, int32_t plateHeight, int32_t dy) {
    component.setLocation(x, plateHeight - component.getOuterHeight() + dy);
}

} // namespace

PlayerHUD::PlayerHUD(UIManager* uiManager, LevelScene* scene, ResourceManager* resources, const std::string& heroId1,
                     const std::string& heroId2)
    : uiManager(uiManager), scene(scene), resources(resources), heroId1(heroId1), heroId2(heroId2) {
    primaryIndicator = new PlayerAbilityIndicator(nullptr);
    secondaryIndicator = new PlayerAbilityIndicator(uiManager);
    healthBar = new PlayerHealthBar;
    energyBar = new PlayerEnergyBar;

    Level* level = uiManager ? uiManager->getLevel() : nullptr;
    swapPanel = new SwapCharacterPanel(level ? &level->configuration : nullptr);
    // Clicked, the square swaps the heroes as the swap key does. The HUD goes with its UI manager,
    // which holds the level.
    swapPanel->onClicked = [uiManager] {
        Level* current = uiManager ? uiManager->getLevel() : nullptr;
        if (current && current->playerControl) current->playerControl->swap();
    };
    powerUpPanel = new PowerUpPanel(uiManager);

    // Behind everything else.
    strip = new eng::UIComponent;
    strip->backdrop = new eng::SolidBackdrop("playerHud.main.solid", eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
    add(strip);

    background = plate("playerHud.main.background");
    foreground = plate("playerHud.main.foreground");
    // Children draw in the order they were added: the foreground lies over bars and indicators.
    add(background);
    add(primaryIndicator);
    add(secondaryIndicator);
    add(healthBar);
    add(energyBar);
    add(foreground);
    add(swapPanel);
    for (int i = 0; i < 3; ++i) {
        relicPanels[i] = new RelicAbilityPanel(uiManager, 12 + i);
        add(relicPanels[i]);
    }
    add(powerUpPanel);

    doLayout();
    loadLowHealthSound();

    // The scene reports the characters already there: a main character present binds now.
    if (scene) scene->addCharacterListener(this);
    if (uiManager) {
        uiManager->addUpdater(healthBar);
        uiManager->addUpdater(energyBar);
    }
    registered = true;
}

PlayerHUD::~PlayerHUD() {}

void PlayerHUD::loadLowHealthSound() {
    if (lowHealthSound || !resources || !uiManager || !uiManager->getLevel()) return;
    const eng::Handle<AudioManager>& audio = uiManager->getLevel()->audioManager;
    const eng::Handle<AudioData> data = resources->getAudioData();
    if (!audio || !data) return;
    // An in-memory sound at full gain.
    const eng::Handle<SoundConfig> config = createSoundConfig(data);
    config->setGain(1.0f);
    lowHealthSound = audio->load(config);
}

void PlayerHUD::doLayout() {
    const int32_t plateHeight = background->getOuterHeight();
    const int32_t plateWidth = background->getOuterWidth();
    healthBar->setLocation(121, plateHeight - healthBar->getOuterHeight() - 59);
    energyBar->setLocation(103, plateHeight - energyBar->getOuterHeight() - 108);
    placeOver(*swapPanel, 115, plateHeight, 12);
    primaryIndicator->setLocation(7, plateHeight - primaryIndicator->getOuterHeight() - 22);
    secondaryIndicator->setLocation(370, plateHeight - secondaryIndicator->getOuterHeight() - 22);
    // Each relic panel overlaps the one before by 2 pixels; the power-up panel follows the third.
    int32_t x = 164;
    for (const eng::Handle<RelicAbilityPanel>& panel : relicPanels) {
        placeOver(*panel, x, plateHeight, 12);
        x = panel->getX() + panel->getOuterWidth() - 2;
    }
    placeOver(*powerUpPanel, x, plateHeight, 12);

    strip->setLocation(117, static_cast<int32_t>(std::floor(static_cast<float>(swapPanel->getY()) + 0.5f)) - 11);
    strip->setOuterWidth(5 * swapPanel->getOuterWidth() - 14);
    strip->setOuterHeight(13);

    setSize(plateWidth, plateHeight);
    if (uiManager) {
        const UIManager::ScreenFrame::Rect& viewport = uiManager->getScreenFrame().viewport;
        setLocation(viewport.x + (viewport.width - plateWidth) / 2, viewport.y);
    }
    // The places above are the layout: the container's own would line the children up.
    invalidate();
}

// --- binding ---

void PlayerHUD::setCharacter(MainCharacterNode* node) {
    if (!swapStatListener) swapStatListener = new SwapStatListener(this);
    if (character) {
        character->removeSwapStatListener(swapStatListener.get());
        character->removeHealthListener(this);
        character->removeCharacterListener(this);
    }
    character = node;
    if (character) {
        // Each reports the present values at once, while noCharacter still holds its old value
        // (so the state reports of a first binding change nothing).
        character->addSwapStatListener(swapStatListener.get());
        character->addHealthListener(this);
        character->addCharacterListener(this);
    }
    noCharacter = !character;
    hero1Alive = hero2Alive = bool(character);
    if (character) onCharacterChanged(character);
    else updateSwapPanel();
    updateSecondaryIndicator();
}

// Without its tier, as the pair's ids are: an upgraded hero is still the same one of the pair.
std::string PlayerHUD::boundId() const {
    return character ? stripNumberSuffix(character->getCharacterName()) : std::string();
}

void PlayerHUD::onCharacterChanged(CharacterNode* node) {
    const std::string id = boundId();
    if (id == heroId1 || id == heroId2) {
        // Back from another character (a transformation): only forget it.
        if (!otherCharacterId.empty()) {
            otherCharacterId.clear();
        } else {
            activeIsHero2 = id == heroId2 && id != heroId1;
            partnerHealth = healthBar->getCurrent();
            partnerMaxHealth = healthBar->getMaximum();
        }
    } else if (node) {
        otherCharacterId = node->getCharacterName();
    }
    if (uiManager && uiManager->getSecondaryIconManager() && character)
        uiManager->getSecondaryIconManager()->energyRequiredOverride = character->secondaryEnergyNeed;
    updateSwapPanel();
}

void PlayerHUD::updateSwapPanel() {
    if (activeIsHero2) swapPanel->setCharacter(heroId1, hero1Alive);
    else swapPanel->setCharacter(heroId2, hero2Alive);
}

void PlayerHUD::updateKeyLabels() {
    for (const eng::Handle<RelicAbilityPanel>& panel : relicPanels) panel->updateKeyLabel();
    powerUpPanel->updateKeyLabel();
    swapPanel->updateKeyLabel();
}

// --- the scene's characters ---

void PlayerHUD::characterAdded(const eng::Handle<CharacterNode>& node) {
    if (node && node->isMainCharacter()) setCharacter(static_cast<MainCharacterNode*>(node.get()));
}

void PlayerHUD::characterRemoved(const eng::Handle<CharacterNode>& node) {
    if (node && node->isMainCharacter()) setCharacter(nullptr);
}

void PlayerHUD::characterSwapped(const eng::Handle<CharacterNode>& node) {
    if (node && node->isMainCharacter()) onCharacterChanged(node.get());
}

// --- the bound character's lives ---

void PlayerHUD::revived() {
    if (noCharacter) return;
    // A swap under way reports the incoming hero once it is in.
    const MainCharacterNode* main = scene ? scene->getMainCharacter().get() : nullptr;
    if (main && main->getPendingSwap()) return;
    const std::string id = boundId();
    if (id == heroId1) hero1Alive = true;
    else if (id == heroId2) hero2Alive = true;
    updateSwapPanel();
    updateSecondaryIndicator();
}

void PlayerHUD::died() {
    if (noCharacter) return;
    const std::string id = boundId();
    if (id == heroId1) hero1Alive = false;
    else if (id == heroId2) hero2Alive = false;
    updateSwapPanel();
    checkLowHealth();
    updateSecondaryIndicator();
}

void PlayerHUD::alternateRevived() {
    if (noCharacter) return;
    // The other hero of the pair is restored.
    const std::string id = boundId();
    if (id == heroId1) hero2Alive = true;
    else if (id == heroId2) hero1Alive = true;
    partnerHealth = partnerMaxHealth;
    updateSwapPanel();
}

// --- stats ---

void PlayerHUD::passEnergy(float energy) {
    if (!uiManager) return;
    for (const eng::Handle<AbilityIconManager>& manager : uiManager->getRelicIconManagers())
        if (manager) manager->setEnergy(energy);
    if (uiManager->getPrimaryIconManager()) uiManager->getPrimaryIconManager()->setEnergy(energy);
    if (uiManager->getSecondaryIconManager()) uiManager->getSecondaryIconManager()->setEnergy(energy);
}

void PlayerHUD::statsChanged(float maxHealth, float health, float energyCapacity, float energy) {
    healthBar->setValues(health, maxHealth);
    checkLowHealth();
    energyBar->setValues(energy, energyCapacity);
    passEnergy(energy);
    updateSecondaryIndicator();
    doLayout();
}

void PlayerHUD::statChanged(int32_t kind, float value) {
    switch (kind) {
    case MAX_HEALTH:
        healthBar->setMaximum(value);
        checkLowHealth();
        doLayout();
        break;
    case HEALTH:
        healthBar->setCurrent(value);
        checkLowHealth();
        break;
    case ENERGY_CAPACITY:
        energyBar->setMaximum(value);
        updateSecondaryIndicator();
        doLayout();
        break;
    case ENERGY:
        energyBar->setCurrent(value);
        passEnergy(value);
        updateSecondaryIndicator();
        break;
    default:
        break;
    }
}

void PlayerHUD::updateSecondaryIndicator() {
    const bool enable =
        character && character->isAlive() && energyBar->getCurrent() >= character->secondaryEnergyNeed;
    if (enable != secondaryIndicator->isActive()) secondaryIndicator->setActive(enable);
}

// --- the low-health warning ---

void PlayerHUD::checkLowHealth() {
    const float maximum = healthBar->getMaximum();
    const float fraction = maximum > 0.0f ? healthBar->getCurrent() / maximum : 0.0f;
    if (maximum > 0.0f && fraction > 0.0f && fraction <= LOW_HEALTH_FRACTION) {
        if (lowHealthTask) return;
        // The level's loading may have brought the sound after the HUD was built.
        loadLowHealthSound();
        GameTaskQueue* queue = warningQueue(uiManager);
        // Without its sound the warning has nothing to play and nothing to repeat.
        if (!lowHealthSound || !queue) return;
        lowHealthTask = new GameTaskImpl<PlayerHUD, PlayerHUD>(this, &PlayerHUD::repeatLowHealth);
        lowHealthSound->play();
        queue->schedule(lowHealthTask, IceUtil::Time::milliSeconds(LOW_HEALTH_PERIOD_MS));
        return;
    }
    cancelLowHealth();
}

void PlayerHUD::repeatLowHealth(bool cancelled) {
    if (cancelled || !lowHealthTask || !lowHealthSound) return;
    GameTaskQueue* queue = warningQueue(uiManager);
    if (!queue) return;
    lowHealthSound->play();
    queue->schedule(lowHealthTask, IceUtil::Time::milliSeconds(LOW_HEALTH_PERIOD_MS));
}

void PlayerHUD::cancelLowHealth() {
    if (!lowHealthTask) return;
    if (GameTaskQueue* queue = warningQueue(uiManager)) queue->cancel(lowHealthTask);
    lowHealthTask = nullptr;
}

void PlayerHUD::detach() {
    // The HUD may go while the detach runs: a handle keeps it.
    const eng::Handle<PlayerHUD> self(this);
    if (registered && scene) scene->removeCharacterListener(this);
    setCharacter(nullptr);
    // Cancelled whether or not the sound exists: the task holds the HUD.
    cancelLowHealth();
    if (registered && uiManager) {
        uiManager->removeUpdater(healthBar);
        uiManager->removeUpdater(energyBar);
    }
    registered = false;
    uiManager = nullptr;
}

} // namespace GameClient
