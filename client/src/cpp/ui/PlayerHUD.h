// The player's panel at the bottom centre of the screen during a level: the health and energy
// bars, the primary and secondary ability indicators, the three relic ability panels, the power-up
// panel and the swap-character panel (the player's other hero), on a background plate with a
// foreground plate over the bars and indicators and a translucent strip behind the panels.
//
// It follows the local player's main character: the level scene tells it when the main character
// comes and goes, the character tells it its health and energy (which go on to the bars and to the
// UI manager's five ability icon managers) and its deaths, revivals and restores (which the swap
// panel shows). While health is above 0 and at most 35 % of its maximum, a warning sound plays at
// once and again every 2.5 s on the main-thread task queue.
//
// The UI manager makes one per level, attaches it to the HUD root, hands its indicators and panels
// to the ability icon managers and the power-up icon manager, lays it out when the screen changes
// and detaches it when the level's UI goes. The HUD is as large as its background plate and sits
// centred on the bottom edge of the viewport.
//
// Its start-up duty: the five material types that the HUD's images and bars draw with, built once
// while the client starts (before any level loads) and kept for the life of the process:
//
//     textureMaterialType            "ui.hud.texture.frag"  TextureComponent, interact icons
//     healthMaterialType             "ui.hud.health.frag"
//     verticalHealthMaterialType     "ui.hud.vhealth.frag"  TeamPlayerHealthBar
//     horizontalHealthMaterialType   "ui.hud.hhealth.frag"
//     statusMaterialType             "ui.hud.status.frag"   PlayerStatusBar
//
// Main thread only.
#ifndef GAMECLIENT_UI_PLAYERHUD_H
#define GAMECLIENT_UI_PLAYERHUD_H

#include "scene/node/CharacterListener.h"
#include "scene/node/StatListener.h"
#include "ui/AbilityIcon.h"
#include "ui/AbilityIconSlot.h"
#include "ui/AbilityListModelListener.h"

#include <eng/Handle>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/UIContainer>

#include <cstdint>
#include <string>

namespace GameClient {

class CharacterNode;
class GameTask;
class LevelScene;
class MainCharacterNode;
class PlayerEnergyBar;
class PlayerHealthBar;
class PowerUpPanel;
class RelicAbilityPanel;
class ResourceManager;
class Sound;
class SwapCharacterPanel;
class TextureComponent;
class UIManager;

// The uniform names of the HUD's bars ("opacity", "saturation" and "gamma" are the engine's).
namespace HudUniformNames {
extern const eng::Handle<eng::MaterialUniformName> fullUVs;
extern const eng::Handle<eng::MaterialUniformName> emptyUVs;
extern const eng::Handle<eng::MaterialUniformName> percent;
extern const eng::Handle<eng::MaterialUniformName> padding;
extern const eng::Handle<eng::MaterialUniformName> barUV;
extern const eng::Handle<eng::MaterialUniformName> fillColor;
extern const eng::Handle<eng::MaterialUniformName> background;
extern const eng::Handle<eng::MaterialUniformName> foreground;
} // namespace HudUniformNames

// The round holder of the hero's primary or secondary ability icon, 100 x 100; the icon sits at
// (6, 6), 88 x 88, masked to a circle.
class PlayerAbilityIndicator : public eng::UIContainer, public AbilityIconSlot {
public:
    // `uiManager` may be null.
    explicit PlayerAbilityIndicator(UIManager* uiManager);

    void setIcon(const eng::Handle<AbilityIcon>& icon) override;
    void clearIcon() override;
    void getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    void setAbilityInfo(bool, bool, int32_t) override {}
    bool isRelicSlot() override { return false; }
    void setModeProgress(float) override {}
    float getModeProgress() override { return 0.0f; }
    std::string getPulseTextureName() override { return "playerHud.ability.pulse"; }
    void onCooldownStart() override {}
    void onCooldownEnd() override {}

    const eng::Handle<AbilityIcon>& getIcon() const { return icon; }
    bool isActive() const { return active; }

private:
    UIManager* uiManager;
    eng::Handle<AbilityIcon> icon;
};
typedef eng::Handle<PlayerAbilityIndicator> PlayerAbilityIndicatorPtr;

class PlayerHUD : public eng::UIPanel,
                  public AbilityListModelListener,
                  public CharacterListener,
                  public CharacterStateListener,
                  public StatListener {
public:
    // The audio data of the warning, which the level's loading requests (UIManager::requestResources).
    static const char* const LOW_HEALTH_SOUND;
    // The share of the maximum health at or below which the warning repeats, and its period.
    static constexpr float LOW_HEALTH_FRACTION = 0.35f;
    static constexpr int LOW_HEALTH_PERIOD_MS = 2500;

    // `heroId1` and `heroId2` are the player's two hero ids without their tier suffix. Builds the
    // children, lays them out, loads the warning sound from `resources` (none when it is not
    // loaded: the warning then stays silent), registers with the scene (binding a main character
    // already there) and registers the two bars as the UI manager's updaters. Needs the HUD
    // material types and the text factory.
    PlayerHUD(UIManager* uiManager, LevelScene* scene, ResourceManager* resources, const std::string& heroId1,
              const std::string& heroId2);
    ~PlayerHUD() override;

    // Binds the HUD to the main character (null: none): the bars follow its stats, the swap panel
    // its and its partner's lives.
    void setCharacter(MainCharacterNode* character);
    // The bound character is one of the two heroes, or another one (see the source).
    void onCharacterChanged(CharacterNode* node);
    // The swap panel shows the other hero of the pair and whether it lives.
    void updateSwapPanel();
    // The secondary indicator is active exactly while a living character is bound whose energy
    // reaches the need of its secondary ability.
    void updateSecondaryIndicator();
    // Starts or stops the warning sound from the health bar's values.
    void checkLowHealth();
    // The three relic panels, the power-up panel and the swap panel read their keys again.
    void updateKeyLabels();
    // Ends every registration (scene, character, updaters) and cancels the warning; the UI manager
    // releases the HUD afterwards.
    void detach();

    // Places the children against the background plate and the HUD on the viewport's bottom edge.
    void doLayout() override;

    // --- AbilityListModelListener: nothing here ---
    void characterNameChanged(const std::string&) override {}

    // --- CharacterListener ---
    void characterAdded(const eng::Handle<CharacterNode>& node) override;
    void characterRemoved(const eng::Handle<CharacterNode>& node) override;
    void characterSwapped(const eng::Handle<CharacterNode>& node) override;

    // --- CharacterStateListener (nothing while no character is bound) ---
    void revived() override;
    void alternateRevived() override;
    void died() override;
    void alternateDied() override {}

    // --- StatListener ---
    void statsChanged(float maxHealth, float health, float energyCapacity, float energy) override;
    void statChanged(int32_t kind, float value) override;

    // Builds the five types in the order above (a second call replaces them). A fragment shader
    // missing from the shader resources is logged at Error with its name; its type is still built.
    static void createMaterialTypes();
    // Lets the five types go (process exit, tests); materials keep their own handles.
    static void releaseMaterialTypes();

    static eng::Handle<eng::MaterialType> textureMaterialType;
    static eng::Handle<eng::MaterialType> healthMaterialType;
    static eng::Handle<eng::MaterialType> verticalHealthMaterialType;
    static eng::Handle<eng::MaterialType> horizontalHealthMaterialType;
    static eng::Handle<eng::MaterialType> statusMaterialType;

    MainCharacterNode* getCharacter() const { return character; }
    const PlayerAbilityIndicatorPtr& getPrimaryIndicator() const { return primaryIndicator; }
    const PlayerAbilityIndicatorPtr& getSecondaryIndicator() const { return secondaryIndicator; }
    const eng::Handle<PlayerHealthBar>& getHealthBar() const { return healthBar; }
    const eng::Handle<PlayerEnergyBar>& getEnergyBar() const { return energyBar; }
    const eng::Handle<RelicAbilityPanel>& getRelicPanel(int index) const { return relicPanels[index]; }
    const eng::Handle<SwapCharacterPanel>& getSwapPanel() const { return swapPanel; }
    const eng::Handle<PowerUpPanel>& getPowerUpPanel() const { return powerUpPanel; }
    const eng::Handle<TextureComponent>& getBackground() const { return background; }
    const eng::Handle<TextureComponent>& getForeground() const { return foreground; }
    const eng::Handle<eng::UIComponent>& getStrip() const { return strip; }
    const eng::Handle<Sound>& getLowHealthSound() const { return lowHealthSound; }
    bool isWarningLowHealth() const { return bool(lowHealthTask); }
    const std::string& getOtherCharacterId() const { return otherCharacterId; }
    bool isActiveHero2() const { return activeIsHero2; }
    bool isHero1Alive() const { return hero1Alive; }
    bool isHero2Alive() const { return hero2Alive; }
    float getPartnerHealth() const { return partnerHealth; }
    float getPartnerMaxHealth() const { return partnerMaxHealth; }

private:
    class SwapStatListener;

    PlayerHUD(const PlayerHUD&) = delete;
    PlayerHUD& operator=(const PlayerHUD&) = delete;

    // Loads the warning sound when its data is in the resources (it may arrive after the HUD).
    void loadLowHealthSound();
    // Run by the main-thread task queue: the warning again, and again 2.5 s later.
    void repeatLowHealth(bool cancelled);
    void cancelLowHealth();
    // The energy goes on to the five ability icon managers: relic 1 to 3, primary, secondary.
    void passEnergy(float energy);
    // The bound character's id for comparing with the hero ids: its definition's name.
    std::string boundId() const;

    UIManager* uiManager;
    LevelScene* scene;
    ResourceManager* resources;
    std::string heroId1;
    std::string heroId2;
    std::string otherCharacterId;
    MainCharacterNode* character = nullptr;
    PlayerAbilityIndicatorPtr primaryIndicator;
    PlayerAbilityIndicatorPtr secondaryIndicator;
    eng::Handle<PlayerHealthBar> healthBar;
    eng::Handle<PlayerEnergyBar> energyBar;
    eng::Handle<RelicAbilityPanel> relicPanels[3];
    eng::Handle<Sound> lowHealthSound;
    eng::Handle<GameTask> lowHealthTask;
    eng::Handle<SwapCharacterPanel> swapPanel;
    eng::Handle<PowerUpPanel> powerUpPanel;
    eng::Handle<TextureComponent> foreground;
    eng::Handle<TextureComponent> background;
    eng::Handle<eng::UIComponent> strip;
    eng::Handle<StatListener> swapStatListener;
    float partnerHealth = 1.0f;
    float partnerMaxHealth = 1.0f;
    bool noCharacter = true;
    bool activeIsHero2 = false;
    bool hero1Alive = false;
    bool hero2Alive = true;
    // Registered with the scene, the UI manager's updaters; cleared by detach.
    bool registered = false;
};
typedef eng::Handle<PlayerHUD> PlayerHUDPtr;

} // namespace GameClient

#endif
