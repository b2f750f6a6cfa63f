/*
 * Runs an ability icon's countdown. Starting one stores the duration and takes a first step of
 * zero seconds, which registers the icon with the UI manager; its frame updates then repeat that
 * step until the elapsed time reaches the duration. The step drives wipe, digits and greying
 * together, and the last one hides the digits and tells the listener.
 */
#include "ui/AbilityIcon.h"

#include "client/AbilityObjectListener.h"
#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/TextTypes>
#include <eng/UILabel>

#include <algorithm>
#include <cmath>
#include <string>

namespace GameClient {

namespace {

const char* const fallbackImage = "relic.tbd";

// Decimal digits of a whole number of seconds; anything below 1 counts as one digit.
int digitCount(int seconds) { return seconds < 1 ? 1 : static_cast<int>(std::log10(static_cast<double>(seconds))) + 1; }

// The label takes the size its text needs.
void packLabel(eng::UILabel& label) {
    label.updateMinimumSize();
    label.setSize(label.minimumWidth, label.minimumHeight);
}

} // namespace

AbilityIcon::AbilityIcon(UIManager* uiManager, const std::string& imageName)
    : UIIcon(fallbackImage, 64, 64), uiManager(uiManager) {
    setIcon(imageName, fallbackImage);
    backgroundColor = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    highlighted = true;
    wipeColor = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.66f);

    countdownLabel = new eng::UILabel(" ");
    const float scale = uiManager ? uiManager->getScreenFrame().scale : 1.0f;
    countdownLabel->fontStyle = eng::FontStyle("opensans-semibold-dropshadow-stroke", static_cast<int>(24.0f * scale),
                                               false, false, eng::ColorRGBA(1.0f, 0.847f, 0.0f, 1.0f));
    countdownLabel->updateStyle();
    countdownLabel->setVisible(false);
    add(countdownLabel);
}

void AbilityIcon::startCooldown(float seconds) {
    cooldownDuration = seconds;
    // Cut off here but rounded up in the step: 2.5 s first gives 2, then the zero step finds 3
    // left and corrects the text at once.
    shownSeconds = static_cast<int>(seconds);
    cooldownElapsed = 0.0f;
    countdownLabel->setText(std::to_string(shownSeconds));
    advanceCooldown(0.0f);
    doLayout();
}

void AbilityIcon::advanceCooldown(float dt) {
    cooldownElapsed = std::min(cooldownElapsed + dt, cooldownDuration);
    wipePercent = cooldownDuration > 0.0f ? std::min(std::max(cooldownElapsed / cooldownDuration, 0.0f), 1.0f) : 1.0f;

    const int left = static_cast<int>(std::ceil(cooldownDuration - cooldownElapsed));
    if (left != shownSeconds) {
        // Digits of equal count keep the label where it stands; a change of count, as from 10 to
        // 9, re-centres it.
        const bool sameWidth = digitCount(left) == digitCount(shownSeconds);
        shownSeconds = left;
        countdownLabel->setText(std::to_string(left));
        if (sameWidth)
            packLabel(*countdownLabel);
        else
            doLayout();
    }

    if (cooldownDuration > cooldownElapsed) {
        // A restart during a countdown is still registered and must not be added again.
        if (!cooling) {
            if (uiManager) uiManager->addUpdater(this);
            cooling = true;
            countdownLabel->setVisible(true);
            saturation = 0.0f;
        }
        return;
    }
    // Cleared before the listener is told, since the manager's answer asks isCooling to decide
    // whether the ability is usable.
    cooling = false;
    countdownLabel->setVisible(false);
    if (listener) listener->cooldownDisplayFinished();
    saturation = 1.0f;
}

bool AbilityIcon::update(float dt) {
    if (cooling) advanceCooldown(dt);
    // Also true when a restart with 0 ended the countdown between frames; the listener heard of it
    // then and is not told again.
    return !cooling;
}

void AbilityIcon::doLayout() {
    ++layouts;
    UIIcon::doLayout();
    packLabel(*countdownLabel);
    countdownLabel->setX((getOuterWidth() - countdownLabel->width) / 2 + 3);
    countdownLabel->setY((getOuterHeight() - countdownLabel->height) / 2 - 1);
}

} // namespace GameClient
