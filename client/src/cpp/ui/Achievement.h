// The HUD's achievement banner: the pop-ups of goals and achievements wait in its queue and show
// one at a time, each with the icon and sound of its mode. So far the banner keeps its icon, text
// and showing state and plays the mode's sound; its drawing joins with the HUD. Main thread.
#ifndef GAMECLIENT_UI_ACHIEVEMENT_H
#define GAMECLIENT_UI_ACHIEVEMENT_H

#include "audio/Sound.h"
#include "fx/FXController.h"

#include <eng/Handle>

#include <deque>
#include <string>

namespace GameClient {

class UIManager;

class Achievement : public virtual EngObject {
public:
    enum Mode { Challenge = 0, Progress = 1, Complete = 2, Fail = 3, MODE_COUNT = 4 };

    // "goals/goals.challenge", "goals/goals.progress", "goals/goals.complete", "goals/goals.fail";
    // empty for another mode.
    static const char* iconName(int mode) {
        static const char* const names[] = {"goals/goals.challenge", "goals/goals.progress", "goals/goals.complete",
                                            "goals/goals.fail"};
        return mode >= 0 && mode < MODE_COUNT ? names[mode] : "";
    }
    // The UI sound of each mode, as the UI resources load it.
    static const char* soundName(int mode) {
        static const char* const names[] = {"ui.audio.challenge.01.ogg", "ui.audio.goalProgress.01.ogg",
                                            "ui.audio.levelComplete.01.ogg", "ui.audio.goalFail.01.ogg"};
        return mode >= 0 && mode < MODE_COUNT ? names[mode] : "";
    }

    // Sets the icon of the mode and the text, and starts the banner's animation unless it shows.
    virtual void show(int mode, UIManager* uiManager, const std::string& text) {
        (void)uiManager;
        icon = iconName(mode);
        this->text = text;
        if (!showing) {
            showing = true;
            ++animationsStarted;
        }
    }

    // A disabled banner drops the pop-up. The first one is deployed at once; one of the same name
    // as the pop-up in front takes its place and the old one is withdrawn at once; any other waits
    // at the back.
    virtual void enqueue(const FXControllerPtr& popup) {
        if (disabled || !popup) return;
        if (queue.empty()) {
            queue.push_back(popup);
            popup->deploy();
            return;
        }
        if (queue.front()->getName() == popup->getName()) {
            // Replaced before it is withdrawn, so that its withdrawal does not move the queue on.
            FXControllerPtr old = queue.front();
            queue.front() = popup;
            old->withdraw(true);
            popup->deploy();
            return;
        }
        queue.push_back(popup);
    }

    // Drops the front pop-up and deploys the next; hides the banner when none is left.
    virtual void showNext() {
        if (!queue.empty()) queue.pop_front();
        if (queue.empty()) {
            showing = false;
            return;
        }
        FXControllerPtr next = queue.front();
        next->deploy();
    }

    // Plays the mode's sound once; a mode whose sound is not loaded plays nothing.
    virtual void playSound(int mode) {
        if (mode >= 0 && mode < MODE_COUNT && sounds[mode]) sounds[mode]->play();
    }

    // The pop-up on screen, or null.
    FXController* front() const { return queue.empty() ? nullptr : queue.front().get(); }

    bool disabled = false;
    bool showing = false;
    std::string icon;
    std::string text;
    // How often the banner's show animation started.
    int animationsStarted = 0;
    std::deque<FXControllerPtr> queue;
    // Set by the UI resources, by mode.
    eng::Handle<Sound> sounds[MODE_COUNT];
};
typedef eng::Handle<Achievement> AchievementPtr;

} // namespace GameClient

#endif
