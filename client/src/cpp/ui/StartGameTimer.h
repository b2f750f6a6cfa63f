// The HUD's countdown before a level starts ("GAME STARTS IN"): it follows the session's start
// countdown while it shows. So far whether it shows and whether the level has started; its labels
// and icon join with the HUD. Main thread only.
#ifndef GAMECLIENT_UI_STARTGAMETIMER_H
#define GAMECLIENT_UI_STARTGAMETIMER_H

#include <eng/Handle>

namespace GameClient {

class StartGameTimer : public virtual EngObject {
public:
    // Shows the countdown; nothing once the level has started or while it shows.
    virtual void start() {
        if (finished || showing) return;
        showing = true;
    }
    // The level has started: the countdown ends for good.
    virtual void stop() {
        finished = true;
        showing = false;
    }

    bool showing = false;
    bool finished = false;
};
typedef eng::Handle<StartGameTimer> StartGameTimerPtr;

} // namespace GameClient

#endif
