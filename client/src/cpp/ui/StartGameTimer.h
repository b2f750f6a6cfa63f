// The HUD's countdown before a level starts, while the players are still gathering: "GAME STARTS
// IN" in white above a line with a timer icon, the whole seconds left in gold and the word
// "SECONDS" in gold, in the upper part of the screen.
//
// The UI manager makes it hidden and attaches it to the HUD root. The level observer starts it
// once the level's initial state gives a positive countdown (after storing that countdown in the
// session, which counts it down every frame) and stops it when the level starts ("SAUnlockLevel").
// While it shows it is one of the UI manager's updaters and follows the session's countdown.
// hidden -> start -> showing -> stop -> hidden and finished for good. Main thread only.
#ifndef GAMECLIENT_UI_STARTGAMETIMER_H
#define GAMECLIENT_UI_STARTGAMETIMER_H

#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class StartGameTimer : public eng::UIContainer, public RemovableUpdater {
public:
    // The atlas image of the timer icon.
    static const char* const TIMER_ICON;

    // The timer of a UI manager without HUD (no level or no GUI): it keeps its state (shown,
    // finished) but has no labels and follows no countdown.
    StartGameTimer();
    // The HUD's timer: placed on the manager's inset rectangle, labels styled with its scale,
    // hidden. Needs the text factory.
    explicit StartGameTimer(UIManager* uiManager);
    ~StartGameTimer() override;

    // Shows the countdown, the session's countdown rounded up, and follows it from now on; nothing
    // once the level has started.
    void start();
    // The level has started: plays the level-start sound (when it loaded) and hides the countdown
    // for good.
    void stop();
    // The UI manager's destroy: leaves the updaters when showing.
    void teardown();
    bool isShowing() const { return visible; }

    // Places the digits centred on 84 % of the viewport height, the title above them, the icon
    // left of them and "SECONDS" a space after them, against the manager's screen frame.
    void doLayout() override;

    void reset() override {}
    // Follows the session's countdown; never finished (stop removes it).
    bool update(float dt) override;

    const eng::Handle<eng::UILabel>& getDigitsLabel() const { return digitsLabel; }
    const eng::Handle<eng::UILabel>& getTitleLabel() const { return titleLabel; }
    const eng::Handle<eng::UILabel>& getSecondsLabel() const { return secondsLabel; }
    const eng::Handle<eng::UIComponent>& getIcon() const { return icon; }
    int getShownSeconds() const { return shownSeconds; }

    // Set by stop: start does nothing any more.
    bool finished;

private:
    // The session's countdown rounded up to whole seconds; 0 without a session.
    int countdownSeconds() const;
    void showSeconds(int seconds);

    UIManager* uiManager;
    eng::Handle<eng::UILabel> digitsLabel;
    eng::Handle<eng::UIComponent> icon;
    eng::Handle<eng::UILabel> titleLabel;
    eng::Handle<eng::UILabel> secondsLabel;
    int shownSeconds;
    // The advance of a space in the digits' font: the least room before "SECONDS".
    int32_t secondsGap;
};
typedef eng::Handle<StartGameTimer> StartGameTimerPtr;

} // namespace GameClient

#endif
