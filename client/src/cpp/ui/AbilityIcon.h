// A HUD icon of one ability that shows its cooldown: the whole seconds left as gold digits over
// the icon and a dark radial wipe that clears as the cooldown runs out; the image turns grey while
// the countdown runs. Its manager (AbilityIconManager) starts the cooldowns and hears when a
// countdown has ended. Main thread only.
#ifndef GAMECLIENT_UI_ABILITYICON_H
#define GAMECLIENT_UI_ABILITYICON_H

#include "ui/RemovableUpdater.h"
#include "ui/UIIcon.h"

#include <eng/Handle>

#include <string>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class AbilityObjectListener;
class UIManager;

class AbilityIcon : public UIIcon, public RemovableUpdater {
public:
    // 64 x 64, showing `imageName` (else "relic.tbd").
    AbilityIcon(UIManager* uiManager, const std::string& imageName);

    // Told when a countdown ends; null for nobody.
    virtual void setListener(AbilityObjectListener* listener) { this->listener = listener; }
    // Starts (or restarts) a countdown of that many seconds; 0 ends at once.
    virtual void startCooldown(float seconds);

    // Centres the countdown label over the icon.
    void doLayout() override;
    void reset() override {}
    // True in the frame the countdown ends.
    bool update(float dt) override;

    bool isCooling() const { return cooling; }
    int getShownSeconds() const { return shownSeconds; }
    float getSaturation() const { return saturation; }
    const eng::Handle<eng::UILabel>& getCountdownLabel() const { return countdownLabel; }
    // How often the icon was laid out (the label re-centred).
    int layouts = 0;

private:
    void advanceCooldown(float dt);

    UIManager* uiManager;
    AbilityObjectListener* listener = nullptr;
    eng::Handle<eng::UILabel> countdownLabel;
    float cooldownDuration = 0.0f;
    int shownSeconds = 0;
    float cooldownElapsed = 0.0f;
    bool cooling = false;
};
typedef eng::Handle<AbilityIcon> AbilityIconPtr;

} // namespace GameClient

#endif
