/*
 * Builds the power-up square from stacked images and serves as the target the icons fly to. The
 * children are background, frame, glow and key caption, and a docking icon is inserted between the
 * first two. The glow's opacity doubles as the stored progress: setReadyProgress writes it and
 * getReadyProgress reads it back, so there is no separate field.
 */
#include "ui/PowerUpPanel.h"

#include "client/LevelInstance.h"
#include "ui/HudPanelParts.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"

#include <eng/SubTex>
#include <eng/UILabel>

#include <cmath>

namespace GameClient {

namespace {
const int32_t POWERUP_ACTION = static_cast<int32_t>(PlayerAction::POWERUP);
// A docked icon's place and size in the square.
const int32_t DOCKED_ICON_X = 5;
const int32_t DOCKED_ICON_Y = 6;
const int32_t DOCKED_ICON_SIZE = 41;
} // namespace

PowerUpPanel::PowerUpPanel(UIManager* uiManager) : uiManager(uiManager) {
    layout = nullptr;
    add(HudPanelParts::makeImage("powerup.playerHud.main.relic.background", "playerHud.main.relic.background"));
    const eng::Handle<eng::UIComponent> frame =
        HudPanelParts::makeImage("powerup.playerHud.main.relic.unlocked", "playerHud.main.relic.unlocked");
    add(frame);
    glow = HudPanelParts::makeImage("powerup.playerHud.main.relic.green", "playerHud.main.relic.green");
    add(glow);
    glow->setVisible(false);
    glow->setOpacity(0.0f);

    minimumWidth = minimumHeight = 0;
    // The caption is placed from this width, so the square is sized before updateKeyLabel runs.
    setSize(frame->getOuterWidth(), frame->getOuterHeight());

    keyLabel = HudPanelParts::makeLabel(" ", HudPanelParts::keyCaptionStyle());
    add(keyLabel);
    updateKeyLabel();
}

PowerUpPanel::~PowerUpPanel() {}

void PowerUpPanel::updateKeyLabel() {
    const Level* level = uiManager ? uiManager->getLevel() : nullptr;
    HudPanelParts::setLabelText(*keyLabel,
                                HudPanelParts::keyCaption(level ? level->configuration.get() : nullptr, POWERUP_ACTION));
    HudPanelParts::placeKeyCaption(*keyLabel, width);
}

void PowerUpPanel::dockIcon(const PowerUpIconPtr& icon) {
    if (!icon) return;
    // Index 1 puts the icon over the background and under the frame and glow; a newer icon also
    // goes below one still fading out.
    insert(1, icon);
    icon->setIcon(icon->getIconName() + ".crop");
    icon->setSize(DOCKED_ICON_SIZE, DOCKED_ICON_SIZE);
    icon->setLocation(DOCKED_ICON_X, DOCKED_ICON_Y);
}

void PowerUpPanel::removeIcon(const PowerUpIconPtr& icon) {
    if (!icon) return;
    remove(icon, true);
    icon->removeFromParent();
}

void PowerUpPanel::getIconBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    const glm::vec3& world = getWorldTranslation();
    // Rounds to the nearest pixel, so a world x of 100.5 gives 101 + 8 = 109. These bounds are the
    // flight's target and span the whole square; dockIcon then sets its own place and size.
    x = static_cast<int32_t>(std::floor(world.x + 0.5f)) + 8;
    y = static_cast<int32_t>(std::floor(world.y + 0.5f)) + 10;
    w = width;
    h = height;
}

void PowerUpPanel::setReadyProgress(float progress) {
    glow->setOpacity(progress);
    glow->setVisible(progress > 0.0f);
}

float PowerUpPanel::getReadyProgress() { return glow->opacity; }

} // namespace GameClient
