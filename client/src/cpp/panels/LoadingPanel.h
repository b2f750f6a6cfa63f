// The loading screen: black, the level's picture and title, a status line with breathing dots,
// the streamed asset's name, and a "Launch" button that slides up once everything is loaded and
// pulses until pressed. A loading tracker (LoadingTracker.h) drives it.
#ifndef GAMECLIENT_PANELS_LOADINGPANEL_H
#define GAMECLIENT_PANELS_LOADINGPANEL_H

#include "panels/LoadingTracker.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <string>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
class Rectangle;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class GameWindow;
class MenuSkin;
class SpecialButton;

// Whether a level id sent by the server may name a picture under "levels/": only letters, digits,
// '.', '_' and '-', not empty and without "..".
bool isSafeLevelPictureId(const std::string& id);

class LoadingPanel : public Gwen::Controls::Base, public LoadingAdapter {
public:
    LoadingPanel(MenuSkin* skin, GameWindow& window, Gwen::Controls::Base* canvas);
    ~LoadingPanel() override;

    Gwen::Controls::Base* getControl() override { return this; }
    // The picture "levels/<name>" (".dds", then ".png"), hidden when neither loads or the name is
    // not a safe level id (a Warn); the title shows.
    void setTexture(const std::string& name) override;
    void setStatus(const std::string& text) override;
    void setStream(const std::string& text) override;
    // Fires onLoaded and slides the launch button up in 0.5 s; then it is enabled and pulses.
    void loadingComplete() override;
    void setLevelTitle(const std::string& text);
    // The launch button's press: hides the panel, then fires onContinue.
    void OnLaunch();

    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getLevelImage() const { return levelImage; }
    Gwen::Controls::Label* getLevelTitle() const { return levelTitle; }
    Gwen::Controls::Label* getStatusLabel() const { return statusLabel; }
    Gwen::Controls::Label* getStreamLabel() const { return streamLabel; }
    SpecialButton* getLaunchButton() const { return launchButton; }

    Gwen::Event::HandlerList onLoaded;
    Gwen::Event::HandlerList onContinue;
    Gwen::Event::HandlerList onHidden;

private:
    // Not counted: the window's canvas owns the panel.
    GameWindow* window;
    Gwen::Controls::ImagePanel* levelImage;
    Gwen::Controls::Rectangle* background;
    Gwen::Controls::Label* levelTitle;
    Gwen::Controls::Label* statusLabel;
    Gwen::Controls::Label* streamLabel;
    SpecialButton* launchButton;
};

} // namespace GameClient

#endif
