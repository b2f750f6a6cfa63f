/*
 * Builds and runs the screen that covers the canvas while a level loads. The panel is created
 * hidden; each time it is shown, SetHidden puts it back to its starting state, with no title and
 * the launch button disabled below the bottom edge. Picture and texts are then pushed in through
 * the adapter methods. loadingComplete hands the button to ButtonRevealThink, which moves it into
 * view and enables it, and its press ends in OnLaunch, which hides the panel again.
 */
#include "panels/LoadingPanel.h"

#include "client/GameWindow.h"
#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "util/Configuration.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>

#include <Ice/Properties.h>

#include <eng/Logger>

#include <algorithm>
#include <string>

namespace GameClient {

// Defined with the tracker (LoadingTracker.cpp): one logger for the file's classes.
extern eng::Logger loadingPanelLogger;

namespace {

// The loading screen's two status labels, styled by these names.
const std::string loadingStatusLabelName("SplashScreen.status");
const std::string loadingStreamLabelName("SplashScreen.currentStream");
const std::string loadingPicturePrefix("levels/");
const float LOADING_REVEAL_SECONDS = 0.5f;

// The level title keeps its unscaled size: it measures itself at scale 1.
class TitleLabel : public Gwen::Controls::Label {
public:
    TitleLabel(Gwen::Controls::Base* parent, const std::string& name) : Gwen::Controls::Label(parent, name) {}
    // Measures at scale 1 and then puts the real scale back, so that only the label's size ignores
    // the scale.
    void SizeToContents() override {
        const float scale = GetScale();
        if (scale == 1.0f) {
            Gwen::Controls::Label::SizeToContents();
            return;
        }
        SetScale(1.0f);
        Gwen::Controls::Label::SizeToContents();
        SetScale(scale);
    }
};

// Slides the launch button up from below the screen's edge in half a second; then enables it and
// lets it pulse.
class ButtonRevealThink : public Gwen::Anim::Animation {
public:
    // The slide is timed from construction, not from the first Think.
    ButtonRevealThink() : start(updaterClockSeconds()), t(0.0f) {}
    void Think() override {
        SkinnedButtonWithLabel* button = static_cast<SkinnedButtonWithLabel*>(Control());
        // Clamped to 0..1, so a late frame lands exactly on the end position instead of
        // overshooting it.
        t = std::min(1.0f, std::max(0.0f, (updaterClockSeconds() - start) / LOADING_REVEAL_SECONDS));
        // The panel fills the canvas: its height is the screen's.
        const int parentHeight = button->GetParent() ? button->GetParent()->Height() : 0;
        // The travel is the button's height plus a scaled gap of 10. For a parent 1080 high, a
        // button 60 high and scale 1, Y goes from 1080 through 1045 at half time to 1010.
        const int rise = button->Height() + static_cast<int>(10.0f * button->GetScale());
        button->SetPos(button->X(), static_cast<int>(parentHeight - rise * t));
        if (t >= 1.0f) {
            button->SetDisabled(false);
            button->setPulsing(true);
        }
    }
    bool Finished() override { return t >= 1.0f; }

private:
    float start;
    float t;
};

} // namespace

// Defined here because it needs GameWindow's definition, which the tracker's own source does not
// include.
LoadingTracker::LoadingTracker(GameWindow& window) : LoadingTracker(window.getMainQueue()) {}

LoadingPanel::LoadingPanel(MenuSkin* skin, GameWindow& gameWindow, Gwen::Controls::Base* canvas)
    : Gwen::Controls::Base(canvas, "LoadingPanel"), window(&gameWindow) {
    SetDock(Gwen::Pos::Fill);
    SetPadding(Gwen::Padding(10, 10, 10, 10));
    background = new Gwen::Controls::Rectangle(this, "");
    background->SetColor(Gwen::Color(0, 0, 0, 255));
    levelImage = new Gwen::Controls::ImagePanel(this, "");
    levelImage->SetBounds(0, 0, 1024, 768);
    levelImage->Hide();
    launchButton = new SpecialButton(skin, this, true);
    launchButton->setText("Launch");
    launchButton->SetDisabled(true);
    launchButton->pressEvent.AddVoid(this, &LoadingPanel::OnLaunch);
    streamLabel = new Gwen::Controls::Label(this, loadingStreamLabelName);
    UIResources::applyStyle(streamLabel);
    streamLabel->SetAlignment(Gwen::Pos::Left);
    statusLabel = new Gwen::Controls::Label(this, loadingStatusLabelName);
    UIResources::applyStyle(statusLabel);
    statusLabel->SetAlignment(Gwen::Pos::Left);
    levelTitle = new TitleLabel(this, "LevelTitle");
    UIResources::applyStyle(levelTitle);
    levelTitle->SetAlignment(Gwen::Pos::Center);
    // Comes after all the children are created, so that the recursion reaches them.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    // Hiding runs SetHidden, which uses levelImage and launchButton, so it must stay behind their
    // creation.
    Hide();
}

LoadingPanel::~LoadingPanel() {}

void LoadingPanel::setTexture(const std::string& name) {
    bool loaded = false;
    if (isSafeLevelPictureId(name)) {
        UIResources::setImageByName(levelImage, loadingPicturePrefix + name);
        loaded = !levelImage->FailedToLoad();
    } else if (!name.empty()) {
        // The id comes from the server: it must not reach outside the level pictures.
        ENG_LOG_WARN(loadingPanelLogger, "Refusing level picture for id `%s'", name);
    }
    // An empty or refused name leaves loaded false, which hides the picture of an earlier call.
    levelImage->SetHidden(!loaded);
    // Showing the panel hides the title, and this brings it back whether or not a picture loaded.
    levelTitle->Show();
}

void LoadingPanel::setStatus(const std::string& text) { statusLabel->SetText(text); }

void LoadingPanel::setStream(const std::string& text) { streamLabel->SetText(text); }

void LoadingPanel::loadingComplete() {
    ENG_LOG_DEBUG(loadingPanelLogger, "Loading panel is ready");
    // The handlers run before the animation is constructed, so the time they take does not shorten
    // the slide.
    onLoaded.Call(this);
    Gwen::Anim::Add(launchButton, new ButtonRevealThink());
}

void LoadingPanel::setLevelTitle(const std::string& text) {
    levelTitle->SetText(text);
    Invalidate();
}

void LoadingPanel::OnLaunch() {
    // Hiding a visible panel fires onHidden, so those handlers run before the onContinue ones.
    Hide();
    onContinue.Call(this);
}

void LoadingPanel::SetHidden(bool hidden) {
    // Read before the base class changes it: hiding an already hidden panel must not fire onHidden
    // a second time.
    const bool wasHidden = IsHidden();
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden) {
        if (wasHidden) return;
        levelImage->SetImage("");
        levelImage->Hide();
        launchButton->SetDisabled(true);
        onHidden.Call(this);
        return;
    }
    levelTitle->Hide();
    // Places the button just below the bottom edge, the same Y at which ButtonRevealThink starts,
    // so the slide begins without a jump.
    launchButton->SetPos(launchButton->X(), GetParent() ? GetParent()->Height() : 0);
    // A missing window or configuration counts as 0. Here the property only chooses the button's
    // text.
    const int autolaunch = window && window->getConfiguration()
                               ? window->getConfiguration()->getProperties()->getPropertyAsIntWithDefault("autolaunch", 0)
                               : 0;
    launchButton->setText(autolaunch != 0 ? "Autolaunch" : "Launch");
    launchButton->SetDisabled(true);
    launchButton->setPulsing(false);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    BringToFront();
    Focus();
}

void LoadingPanel::Layout(Gwen::Skin::Base* skin) {
    const Gwen::Rect bounds = GetRenderBounds();
    background->SetBounds(bounds);
    background->SendToBack();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int x = bounds.x + pad.left;
    const int y = bounds.y + pad.top;
    const int w = bounds.w - pad.left - pad.right;
    const int h = bounds.h - pad.top - pad.bottom;

    levelTitle->SizeToContents();
    levelTitle->SetBounds(x, y, w, levelTitle->Height());
    // A picture larger than the padded area gets a negative offset and is cut evenly on both
    // sides: 768 high in an area of 700 starts 34 above it.
    levelImage->SetPos(x + (w - levelImage->Width()) / 2, y + (h - levelImage->Height()) / 2);
    launchButton->SizeToContents();
    // Doubles the width just measured; without the SizeToContents before it, the button could grow
    // with each layout.
    launchButton->SetWidth(launchButton->Width() * 2);
    // Keeps the current Y, which belongs to SetHidden and the reveal animation; setting it here
    // would disturb the slide.
    launchButton->SetPos(x + (w - launchButton->Width()) / 2, launchButton->Y());
    streamLabel->SizeToContents();
    // The stream label sits on the bottom padding and has to be placed first, because the status
    // label is positioned from its Y.
    streamLabel->SetBounds(x, y + h - streamLabel->Height(), w - launchButton->Width(), streamLabel->Height());
    statusLabel->SizeToContents();
    statusLabel->SetBounds(x, streamLabel->Y() - statusLabel->Height(), w - launchButton->Width(),
                           statusLabel->Height());
}

} // namespace GameClient
