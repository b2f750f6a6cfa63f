// The HUD's achievement banner: goal and achievement events (a new challenge, progress, completion,
// failure) near the top of the game view, one at a time: the kind's icon with two flipbook
// animations under it (a drip and dots, 4 × 4 frames each, played once) and a line of text. A
// control of the Gwen HUD's canvas.
//
// The banner queues the achievement FX controllers: the first is deployed at once and shows itself
// for its 5 seconds; a different one waits its turn and replaces icon and text without a new
// fade-in; the same one again replaces the one showing at once. The banner fades in over 0.5 s and
// hides in the frame its queue runs empty.
//
// A banner made without the Gwen HUD (a manager of no level, a window without GUI, or the default
// constructor) keeps the queue, icon name, text and showing state only. Main thread.
#ifndef GAMECLIENT_UI_ACHIEVEMENT_H
#define GAMECLIENT_UI_ACHIEVEMENT_H

#include "audio/Sound.h"
#include "fx/FXController.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/ImagePanel.h>

#include <eng/Handle>

#include <deque>
#include <string>

namespace Gwen {
namespace Controls {
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class UIManager;

// An image panel that plays a sprite sheet: a grid of rows × columns frames, shown one after the
// other by moving the texture coordinates, one step per frameTime (on the monotonic clock).
class FlipbookPanel : public Gwen::Controls::ImagePanel {
public:
    FlipbookPanel(Gwen::Controls::Base* parent, const std::string& name = "");

    // The first frame.
    void reset();
    // The next frame; at the last one either starts again (looping, true) or stays (false).
    bool advance();
    // From the first frame; a flipbook already playing only starts over.
    void play();
    // One frame of the sheet.
    void SizeToContents() override;
    // The animation's step: at most one frame per call; finished once playing stopped.
    bool think(float dt);

    int getRow() const { return row; }
    int getColumn() const { return column; }
    bool isPlaying() const { return playing; }

    int rows;
    int columns;
    bool loop;
    float frameTime;

private:
    void applyUV();

    int row;
    int column;
    bool playing;
    float elapsed;
};

class Achievement : public Gwen::Controls::Base, public virtual EngObject {
public:
    enum Mode { Challenge = 0, Progress = 1, Complete = 2, Fail = 3, MODE_COUNT = 4 };

    static const float FADE_RATE;
    static const float FULL_ALPHA;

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

    // The state only (see above).
    Achievement();
    // The hidden banner over the viewport of the manager's Gwen HUD canvas (state only without it).
    explicit Achievement(UIManager* uiManager);
    ~Achievement() override;

    // Sets the icon of the mode (another mode keeps the previous icon) and the text, and starts the
    // fade-in and the flipbooks unless a banner shows. The manager argument is not used.
    virtual void show(int mode, UIManager* uiManager, const std::string& text);
    // Ignored once stopping. The first controller is deployed at once; one of the same name as the
    // controller showing replaces it at once (the showing one is withdrawn); any other waits at the
    // back.
    virtual void enqueue(const FXControllerPtr& popup);
    // The controller in front has ended: it leaves the queue and the next deploys; with none left
    // the banner hides at once. Nothing on an empty queue.
    virtual void next();
    // Plays the mode's sound once; a mode whose sound is not loaded plays nothing.
    virtual void playSound(int mode);
    // The UI manager's destroy: stopping, the manager forgotten, the queued controllers destroyed.
    virtual void teardown();
    bool isStopping() const { return stopping; }

    // The fade-in step of the banner's animation; finished once nothing shows.
    bool think(float dt);

    // Icon, drip and dots centred at 10.5 % of the height, the message centred on the icon.
    void Layout(Gwen::Skin::Base* skin) override;
    // Icon and text drawn with the current alpha.
    void Render(Gwen::Skin::Base* skin) override;

    // The controller on screen, or null.
    FXController* front() const { return queue.empty() ? nullptr : queue.front().get(); }

    FlipbookPanel* getDrip() const { return drip; }
    FlipbookPanel* getDots() const { return dots; }
    Gwen::Controls::ImagePanel* getIcon() const { return iconPanel; }
    Gwen::Controls::Label* getMessage() const { return message; }
    float getAlpha() const { return alpha; }
    bool isFadedIn() const { return fadedIn; }

    bool showing = false;
    // The icon image and the text shown.
    std::string icon;
    std::string text;
    // How often the banner's show animation started.
    int animationsStarted = 0;
    std::deque<FXControllerPtr> queue;
    // Set by the UI resources, by mode.
    eng::Handle<Sound> sounds[MODE_COUNT];

private:
    UIManager* uiManager = nullptr;
    float alpha = 0.0f;
    FlipbookPanel* drip = nullptr;
    FlipbookPanel* dots = nullptr;
    Gwen::Controls::ImagePanel* iconPanel = nullptr;
    Gwen::Controls::Label* message = nullptr;
    bool fadedIn = false;
    // Set by teardown and never cleared.
    bool stopping = false;
};
typedef eng::Handle<Achievement> AchievementPtr;

} // namespace GameClient

#endif
