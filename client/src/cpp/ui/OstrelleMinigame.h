// Ostrelle's flight: a timing minigame. A quarter of a second after the flying form appears its
// "minigame" FX begins, and the player presses the ability in time with it; the press grades the
// timing (2, 3 or 4, the bands repeating every 2 s), and the grade goes with the hero ability the
// player control performs next. A press before the FX began keeps the grade 2; a cancel gives 0.
// However it ends, the flight uses up the hero's energy.
#ifndef GAMECLIENT_UI_OSTRELLEMINIGAME_H
#define GAMECLIENT_UI_OSTRELLEMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class OstrelleICS : public InputControlState {
public:
    static constexpr float DELAY = 0.25f;
    static constexpr float CYCLE = 2.0f;
    // The grade a press earns by where it falls in the cycle: below the first edge or above the
    // last 2, between the outer and inner edges 4, between the inner edges 3. An edge itself
    // belongs to the inner band.
    static constexpr float BAND_EDGES[4] = {0.33f, 0.66f, 1.33f, 1.66f};
    static const int32_t INITIAL_RESULT = 2;

    OstrelleICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character);

    // Counts the delay down and begins the FX with the overshoot as its first elapsed time;
    // once done, ends the FX (when it began) and empties the hero's energy. An empty character
    // throws eng::NullHandleException.
    bool update(float seconds) override;
    // Grades the timing (nothing to grade before the FX began).
    void finish() override;
    void cancel() override;
    bool aimsWithPointer() const override { return true; }

    // The grade of a press `elapsed` seconds after the FX began.
    static int32_t grade(float elapsed);

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> character;
    // Seconds since the FX began.
    float elapsed = 0.0f;
    // Seconds before it begins; exactly 0 once it has.
    float delay = DELAY;
};

} // namespace GameClient

#endif
