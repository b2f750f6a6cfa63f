// The first screen after start-up: the maker's logo on black, faded in with the intro sound, a
// "Loading" line with dots while the client preloads its content (the preload starts on the first
// frame after the fade-in, through onPreload), then the logo fades out and the hub moves on
// (MenuPanel::showGameIntro). Once the preload is done any key or mouse button skips to the end
// (a trigger in the menu scene's input layer). Lasts at least 8 s, and at least 1 s more after a
// late preload. Main thread, except the trigger's action, which only posts a task.
#ifndef GAMECLIENT_PANELS_INTROMENU_H
#define GAMECLIENT_PANELS_INTROMENU_H

#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

namespace eng {
class InputTrigger;
class LogicalLayer;
}

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class GameWindow;
class MenuPanel;
class Sound;

class IntroMenu : public Gwen::Controls::Rectangle {
public:
    // On the window's canvas over exactly its scaled viewport; visible until the hub shows it.
    IntroMenu(MenuPanel* hub, GameWindow& window);
    ~IntroMenu() override;

    // The preload has finished: the skip trigger is registered, the line hidden, and the end set
    // (1 s from now when more than 6 s have passed, else at 8 s).
    void loadingComplete();
    // One frame; never done (the animation ends when the intro is hidden).
    bool think(float dt);
    // Shown: the frame step starts, the sound plays and a new skip trigger is made (registered
    // by loadingComplete). Hidden: the trigger leaves the input layer and the step stops.
    void SetHidden(bool hidden) override;

    // The end as the posted task runs it: once, telling the hub.
    void finish();

    Gwen::Controls::ImagePanel* getLogo() const { return logo; }
    Gwen::Controls::Label* getLoadingLabel() const { return loadingLabel; }
    const eng::Handle<eng::InputTrigger>& getSkipTrigger() const { return skipTrigger; }
    const eng::Handle<Sound>& getIntroSound() const { return introSound; }
    float getElapsed() const { return elapsed; }
    float getEndTime() const { return endTime; }
    // The logo fades in during the first second and out during the last; between them it stands
    // still, unless the preload's "Loading" dots are counting.
    bool isMoving() const;
    bool isLoadingDone() const { return loadingDone; }
    bool isFinished() const { return finished; }
    MenuPanel* getHub() const { return hub; }
    GameWindow& getWindow() const { return window; }

    Gwen::Event::HandlerList onHidden;
    Gwen::Event::HandlerList onPreload;

private:
    void postFinished();

    MenuPanel* hub;
    GameWindow& window;
    Gwen::Controls::ImagePanel* logo;
    Gwen::Controls::Label* loadingLabel;
    eng::Handle<eng::InputTrigger> skipTrigger;
    // The layer the skip trigger is registered with, held so that it can be taken off again
    // whatever has gone first.
    eng::Handle<eng::LogicalLayer> skipLayer;
    float elapsed;
    bool loadingDone;
    float endTime;
    eng::Handle<Sound> introSound;
    float lastDotTime;
    float dotStep;
    int dotCount;
    bool finished;
};

} // namespace GameClient

#endif
