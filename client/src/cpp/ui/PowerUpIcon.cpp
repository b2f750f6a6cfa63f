/*
 * Runs a power-up icon's flight, docking and fade-out from two timers that update advances. The
 * first times both the fade-in and the flight; the second is negative until startFadeOut and then
 * selects the fade-out branch. The docked flag records who holds the icon, the HUD or the slot,
 * and so which of them must drop it when the fade ends.
 */
#include "ui/PowerUpIcon.h"

#include "ui/ClientHud.h"
#include "ui/PowerUpIconSlot.h"
#include "ui/UIManager.h"

#include <eng/SceneHints>

#include <algorithm>

namespace GameClient {

namespace {

float powerUpClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// The size the icon takes as its flight begins.
const float FLIGHT_START_SIZE = 128.0f;

} // namespace

PowerUpIcon::PowerUpIcon(UIManager* uiManager, PowerUpIconSlot* slot, const std::string& imageName, int32_t startX,
                         int32_t startY)
    : UIIcon(imageName, 96, 96),
      uiManager(uiManager),
      slot(slot),
      startX(startX),
      startY(startY),
      elapsed(0.0f),
      fadeOutElapsed(-1.0f),
      docked(false) {
    layout = nullptr;
    iconOpacity = 0.0f;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setLocation(startX, startY);
    if (uiManager && uiManager->getHud()) uiManager->getHud()->addComponent(this);
}

PowerUpIcon::~PowerUpIcon() {}

void PowerUpIcon::startFadeOut() {
    // Zero replaces the -1 that means no fade. An icon whose opacity is still 0 is finished by the
    // next update.
    fadeOutElapsed = 0.0f;
    elapsed = 0.0f;
}

bool PowerUpIcon::update(float dt) {
    elapsed += dt;
    if (fadeOutElapsed < 0.0f) {
        if (iconOpacity < 1.0f) iconOpacity = powerUpClamp01(4.0f * elapsed);
    } else {
        fadeOutElapsed += dt;
        if (iconOpacity > 0.0f) iconOpacity = 1.0f - powerUpClamp01(2.0f * fadeOutElapsed);
        if (iconOpacity <= 0.0f) {
            // A faded icon leaves whatever holds it: a docked one its panel, where every power-up
            // used in the level would otherwise pile up as an invisible child drawn each frame.
            const PowerUpIconPtr self(this);
            if (docked) {
                if (slot) slot->removeIcon(self);
            } else if (uiManager && uiManager->getHud()) {
                uiManager->getHud()->removeComponent(self, true);
            }
            return true;
        }
    }
    // Without a slot the icon stays at its start and can still fade.
    if (docked || !slot) return false;

    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    slot->getIconBounds(bx, by, bw, bh);
    // Centres the icon by the size it got in the previous update: 128 wide over a 48 wide slot
    // gives bx - 40.
    const int32_t tx = (bw - width) / 2 + bx;
    const int32_t ty = (bh - height) / 2 + by;

    // The flight ends at k = 1. At 0.25 s k is 0.5, so a slot 48 wide gives a width of 88, halfway
    // down from 128.
    const float k = 2.0f * elapsed;
    if (k >= 1.0f) {
        docked = true;
        // Held while it changes parents.
        const PowerUpIconPtr self(this);
        if (uiManager && uiManager->getHud()) uiManager->getHud()->removeComponent(self, true);
        slot->dockIcon(self);
        return false;
    }
    setLocation(static_cast<int32_t>((tx - startX) * k + startX), static_cast<int32_t>((ty - startY) * k + startY));
    setSize(static_cast<int32_t>((bw - FLIGHT_START_SIZE) * k + FLIGHT_START_SIZE),
            static_cast<int32_t>((bh - FLIGHT_START_SIZE) * k + FLIGHT_START_SIZE));
    return false;
}

} // namespace GameClient
