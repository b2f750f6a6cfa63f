/*
 * Shows one ability slot as stacked images with two labels, changed by calls from outside.
 * setAbilityInfo swaps the lock frame's image and records whether there is a cost, while the
 * cooldown calls record whether a cost may be shown; the cost label is visible when both flags
 * allow it. The mode overlay's opacity holds the mode progress.
 */
#include "ui/RelicAbilityPanel.h"

#include "client/LevelInstance.h"
#include "ui/HudPanelParts.h"
#include "ui/UIManager.h"

#include <eng/Format>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/UILabel>

#include <cmath>

namespace GameClient {

namespace {

// The two pairs are the looks of the one lockFrame component; swapping its image leaves the child
// order, and so the drawing order, unchanged.
const char* const LOCKED_BACKDROP = "relic.playerHud.main.relic.locked";
const char* const LOCKED_IMAGE = "playerHud.main.relic.locked";
const char* const UNLOCKED_BACKDROP = "relic.playerHud.main.relic.unlocked";
const char* const UNLOCKED_IMAGE = "playerHud.main.relic.unlocked";

// Where the icon sits in the square and how big it is.
const int32_t RELIC_ICON_X = 5;
const int32_t RELIC_ICON_Y = 6;
const int32_t RELIC_ICON_SIZE = 41;

eng::FontStyle costStyle() {
    return eng::FontStyle("opensans-semibold-dropshadow-stroke", 14, false, false,
                          eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

} // namespace

RelicAbilityPanel::RelicAbilityPanel(UIManager* uiManager, int32_t action)
    : uiManager(uiManager), action(action), showCost(true), hasCost(false) {
    // The panel places its parts itself, and lets the mouse through to the level.
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;

    add(HudPanelParts::makeImage("relic.playerHud.main.relic.background", "playerHud.main.relic.background"));
    lockFrame = HudPanelParts::makeImage(LOCKED_BACKDROP, LOCKED_IMAGE);
    add(lockFrame);
    modeOverlay = HudPanelParts::makeImage("relic.playerHud.main.relic.blue", "playerHud.main.relic.blue");
    add(modeOverlay);
    modeOverlay->setVisible(false);
    modeOverlay->setOpacity(0.0f);

    minimumWidth = minimumHeight = 0;
    // The panel starts locked and takes its size from the locked frame. Both labels are placed
    // from this width, so sizing comes before them.
    setSize(lockFrame->getOuterWidth(), lockFrame->getOuterHeight());

    keyLabel = HudPanelParts::makeLabel(" ", HudPanelParts::keyCaptionStyle());
    HudPanelParts::placeKeyCaption(*keyLabel, width);
    add(keyLabel);

    costLabel = HudPanelParts::makeLabel(" ", costStyle());
    // Right-aligned with a 2 pixel gap: a square 50 wide and a label 14 wide give x = 34.
    costLabel->setLocation(width - costLabel->width - 2, 2);
    costLabel->setVisible(showCost);
    add(costLabel);

    updateKeyLabel();
}

RelicAbilityPanel::~RelicAbilityPanel() {}

void RelicAbilityPanel::updateKeyLabel() {
    const Level* level = uiManager ? uiManager->getLevel() : nullptr;
    HudPanelParts::setLabelText(*keyLabel,
                                HudPanelParts::keyCaption(level ? level->configuration.get() : nullptr, action));
    HudPanelParts::placeKeyCaption(*keyLabel, width);
}

void RelicAbilityPanel::setIcon(const eng::Handle<AbilityIcon>& newIcon) {
    // The old icon goes first, so the slot holds at most one; an empty handle just empties it.
    if (icon) remove(icon, true);
    icon = newIcon;
    if (!icon) return;
    insert(1, icon);
    icon->setLocation(RELIC_ICON_X, RELIC_ICON_Y);
    icon->setOuterWidth(RELIC_ICON_SIZE);
    icon->setOuterHeight(RELIC_ICON_SIZE);
}

void RelicAbilityPanel::clearIcon() {
    if (icon) remove(icon, true);
    icon = nullptr;
}

void RelicAbilityPanel::getIconBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    const glm::vec3& world = getWorldTranslation();
    // These are the bounds of the icon's own place in the square: a world x of 99.5 rounds to 100
    // and gives 105.
    x = static_cast<int32_t>(std::floor(world.x + 0.5f)) + RELIC_ICON_X;
    y = static_cast<int32_t>(std::floor(world.y + 0.5f)) + RELIC_ICON_Y;
    w = RELIC_ICON_SIZE;
    h = RELIC_ICON_SIZE;
}

void RelicAbilityPanel::setAbilityInfo(bool noAbility, bool, int32_t energyRequired) {
    // Recorded during a cooldown too, for onCooldownEnd to use: 30 counts as a cost, 0 or a
    // negative value does not.
    hasCost = !noAbility && energyRequired > 0;
    if (noAbility) {
        costLabel->setVisible(false);
        HudPanelParts::showImage(*lockFrame, LOCKED_BACKDROP, LOCKED_IMAGE);
        return;
    }
    HudPanelParts::setLabelText(*costLabel, eng::formatString("%d", energyRequired));
    // Placed again because the new number may have another width.
    costLabel->setLocation(width - costLabel->width - 2, 2);
    costLabel->setVisible(showCost && hasCost);
    HudPanelParts::showImage(*lockFrame, UNLOCKED_BACKDROP, UNLOCKED_IMAGE);
}

void RelicAbilityPanel::setModeProgress(float progress) {
    modeOverlay->setOpacity(progress);
    modeOverlay->setVisible(progress > 0.0f);
}

float RelicAbilityPanel::getModeProgress() { return modeOverlay->opacity; }

void RelicAbilityPanel::onCooldownStart() {
    // This flag keeps a setAbilityInfo call made during the cooldown from bringing the cost back.
    showCost = false;
    costLabel->setVisible(false);
}

void RelicAbilityPanel::onCooldownEnd() {
    showCost = true;
    // A locked slot or an ability that costs nothing keeps its corner empty after a cooldown too.
    costLabel->setVisible(hasCost);
}

} // namespace GameClient
