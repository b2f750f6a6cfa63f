// A countdown display near the top right of the game view: "Time 2:05" in yellow, the red
// "Time 0:00" at zero, which then fades out over 3 seconds before the counter switches itself off.
// The UI manager makes it and switches it off at once; nothing in a level starts a countdown.
//
// off (hidden, no updater) -> on (visible, one of the UI manager's updaters; counts down only while
// running) -> red zero fading -> off. Main thread only.
#ifndef GAMECLIENT_UI_TIMERCOUNTER_H
#define GAMECLIENT_UI_TIMERCOUNTER_H

#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class TimerCounter : public eng::UIContainer, public RemovableUpdater {
public:
    static const float FADE_SECONDS;

    // Covers the manager's viewport; its label 200 pixels from the right edge and 5 below the top.
    // Needs the text factory. Starts enabled, not registered: the UI manager switches it off.
    explicit TimerCounter(UIManager* uiManager);
    ~TimerCounter() override;

    // On: registers with the UI manager and shows (a counter already on stays as it is); off:
    // hides and stops counting; its next update reports it finished.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    // Sets the time left and runs the countdown, switching the counter on.
    void start(float seconds);
    // The UI manager's destroy: leaves the updaters when on; the time left becomes -1 and the
    // manager is forgotten.
    void teardown();

    void doLayout() override;
    void reset() override {}
    bool update(float dt) override;

    const eng::Handle<eng::UILabel>& getTimeLabel() const { return timeLabel; }
    float getRemaining() const { return remaining; }
    bool isRunning() const { return running; }
    bool isExpired() const { return expired; }

private:
    void placeLabel();

    float lastShown;
    float remaining;
    float duration;
    eng::Handle<eng::UILabel> timeLabel;
    UIManager* uiManager;
    bool expired;
    bool running;
    bool enabled;
};
typedef eng::Handle<TimerCounter> TimerCounterPtr;

} // namespace GameClient

#endif
