/*
 * Plays the start-up logo as a timeline: think() adds each frame's time to elapsed and compares it
 * with endTime, which stays infinite until loadingComplete() sets it. Showing the intro starts the
 * frame step and the sound and builds a skip trigger, which reaches the input layer only once the
 * preload is done. The timer and the trigger both end it by posting an IntroFinished task to the
 * main queue, and finish() lets only the first of them tell the hub.
 */
#include "panels/IntroMenu.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "resource/ResourceLocation.h"
#include "util/GameTask.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Layout/Center.h>

#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputTrigger>
#include <eng/LogicalLayer>
#include <eng/Logger>

#include <limits>
#include <string>

namespace {

eng::Logger introMenuLogger("com.corvane.client.panels.IntroMenu", __FILE__);

// The intro's logo picture and sound, and the "never" of its timers.
const std::string introLogoImage("brindlemoor.logo");
const std::string introLogoSound("ui.audio.logo.intro.01.ogg");
// Infinity minus one is still infinity, so the fade-out tests in think() and isMoving() stay false
// until a real end is set.
const float introNever = std::numeric_limits<float>::infinity();

} // namespace

namespace GameClient {

namespace {

// The end, run on the main thread: only while the hub still shows this intro, and once.
class IntroFinished : public GameTask {
public:
    IntroFinished(MenuPanel* hub, IntroMenu* intro) : hub(hub), intro(intro) {}
    void run(bool cancelled) override {
        // The intro is a plain pointer that may be out of date when the task runs, so it is
        // compared with the hub's current intro before it is used.
        if (cancelled || !hub || hub->getIntroMenu() != intro) return;
        intro->finish();
    }

private:
    eng::Handle<MenuPanel> hub;
    IntroMenu* intro;
};

// The skip trigger's action: posts the end once.
class UseTriggerAction : public eng::TriggerAction {
public:
    explicit UseTriggerAction(IntroMenu* intro) : intro(intro) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        if (!intro) return;
        IntroMenu* posting = intro;
        // Cleared before posting, so further key presses find null and post nothing; this makes
        // the action good for one use, and SetHidden builds a new one for each showing.
        intro = nullptr;
        posting->getWindow().getMainQueue()->enqueue(new IntroFinished(posting->getHub(), posting));
    }

private:
    IntroMenu* intro;
};

eng::LogicalLayer* sceneLayer(MenuPanel* hub) {
    if (!hub || !hub->getScene()) return nullptr;
    return hub->getScene()->getInputLayer().get();
}

} // namespace

IntroMenu::IntroMenu(MenuPanel* owner, GameWindow& gameWindow)
    : Gwen::Controls::Rectangle(gameWindow.getCanvas(), "Intro"),
      hub(owner),
      window(gameWindow),
      logo(nullptr),
      loadingLabel(nullptr),
      elapsed(0.0f),
      loadingDone(false),
      endTime(introNever),
      lastDotTime(0.0f),
      dotStep(1.0f),
      dotCount(0),
      finished(false) {
    SetDock(Gwen::Pos::Fill);
    SetColor(Gwen::Color(0, 0, 0, 255));
    const Viewport viewport = window.getScaledViewport();
    const int W = window.getWidth();
    const int H = window.getHeight();
    // The margins are the strips of the window outside the viewport: a 1440 wide viewport at x 240
    // in a 1920 wide window leaves 1920 - 1440 - 240 = 240.
    SetMargin(Gwen::Margin(viewport.y, H - viewport.height - viewport.y, viewport.x, W - viewport.width - viewport.x));

    Gwen::Controls::Layout::Center* center = new Gwen::Controls::Layout::Center(this, "");
    center->SetDock(Gwen::Pos::Fill);
    logo = new Gwen::Controls::ImagePanel(center, "");
    UIResources::setImageByName(logo, introLogoImage);
    const int u = static_cast<int>(10.0f * GetScale());
    loadingLabel = new Gwen::Controls::Label(this, "LoadingLabel");
    UIResources::applyStyle(loadingLabel);
    loadingLabel->SetScale(UIResources::uiScale);
    loadingLabel->SetText("Loading");
    loadingLabel->SizeToContents();
    loadingLabel->SetPos(u, viewport.height - u - loadingLabel->Height());
    // Being hidden doubles as a flag: think() takes a hidden label to mean that the preload has
    // not been started yet.
    loadingLabel->Hide();
    const float scale = UIResources::uiScale;
    // 60% of 1024 by 768, cut to whole pixels: 614 by 460 at scale 1.
    logo->SetBounds(0, 0, static_cast<int>(scale * 1024.0f * 0.6f), static_cast<int>(scale * 768.0f * 0.6f));

    const eng::Handle<eng::ResourceSource> source = ResourceLocation::Sound.open(introLogoSound);
    const eng::Handle<AudioManager>& audio = window.getAudioManager();
    // Without a source, an audio manager or a readable file introSound stays empty, and the intro
    // runs silently.
    if (source && audio) {
        try {
            const eng::Handle<AudioStreamFactory> factory = audio->createAudioStreamFactory(source);
            if (factory) introSound = audio->load(createSoundConfig(factory));
        } catch (const eng::ReadException& e) {
            ENG_LOG_WARN(introMenuLogger, "%s", e.message());
        }
    }
}

IntroMenu::~IntroMenu() {
    // The hub and its scene may be gone by now (the window's canvas deletes the intro after them
    // at shutdown): the layer the trigger went to is held, never reached through the hub.
    if (skipTrigger && skipLayer) skipLayer->unregisterTrigger(skipTrigger);
}

void IntroMenu::SetHidden(bool hidden) {
    if (hidden) {
        if (skipTrigger) {
            if (skipLayer) skipLayer->unregisterTrigger(skipTrigger);
            skipLayer = nullptr;
            skipTrigger = nullptr;
        }
        Gwen::Anim::Cancel(this);
    } else {
        Gwen::Anim::Add(this, new UpdaterThink<IntroMenu>());
        if (introSound) introSound->play();
        const eng::Handle<eng::InputCondition> condition(new eng::PredicateOr<eng::TwoInputStates>(
            eng::Handle<eng::InputCondition>(new eng::AnyKeyPressedCondition),
            eng::Handle<eng::InputCondition>(new eng::AnyMouseButtonCondition)));
        skipTrigger = new eng::InputTrigger(condition, eng::Handle<eng::TriggerAction>(new UseTriggerAction(this)), "");
    }
    // Read before the base class changes it, so onHidden fires only on the step from visible to
    // hidden, not on a repeated hide.
    const bool wasHidden = IsHidden();
    Gwen::Controls::Rectangle::SetHidden(hidden);
    if (hidden && !wasHidden) onHidden.Call(this);
}

void IntroMenu::loadingComplete() {
    loadingDone = true;
    // A set skipLayer means the trigger is already registered. Without a scene it stays
    // unregistered, and the timer alone ends the intro.
    if (skipTrigger && !skipLayer) {
        skipLayer = sceneLayer(hub);
        if (skipLayer) skipLayer->registerTrigger(skipTrigger);
    }
    loadingLabel->Hide();
    // Leaves at least a full second for the fade-out: done at 3 s ends at 8 s, done at 6.5 s ends
    // at 7.5 s, done at 12 s ends at 13 s.
    endTime = elapsed > 6.0f ? elapsed + 1.0f : 8.0f;
}

void IntroMenu::postFinished() {
    window.getMainQueue()->enqueue(new IntroFinished(hub, this));
}

void IntroMenu::finish() {
    // think() posts again on each frame past the end until the intro is hidden, and a key press
    // may have posted too, so repeats must do nothing.
    if (finished) return;
    finished = true;
    if (hub) hub->showGameIntro();
}

bool IntroMenu::isMoving() const {
    return elapsed < 1.0f || elapsed > endTime - 1.0f || (loadingLabel && !loadingLabel->IsHidden());
}

bool IntroMenu::think(float dt) {
    elapsed += dt;
    if (elapsed > endTime) {
        postFinished();
        return false;
    }
    int alpha = 255;
    if (elapsed < 1.0f) {
        alpha = static_cast<int>(255.0f * elapsed);
    } else if (elapsed > endTime - 1.0f) {
        // Times past endTime have already returned, so the difference lies between 0 and 1 and
        // alpha fits a byte: half a second before the end gives 127.
        alpha = static_cast<int>(255.0f * (endTime - elapsed));
    } else {
        if (!loadingDone) {
            if (loadingLabel->IsHidden()) {
                onPreload.Call(this);
                loadingLabel->Show();
            } else if (elapsed > lastDotTime + 0.25f) {
                lastDotTime = elapsed;
                // The count swings 0, 1, 2, 3, 2, 1, 0, with at least a quarter second between
                // steps; the step changes sign at both ends.
                dotCount = static_cast<int>(dotCount + dotStep);
                if (dotCount >= 3) {
                    dotStep = -1.0f;
                } else if (dotCount == 0) {
                    dotStep = 1.0f;
                }
                std::string dots;
                for (int i = 0; i < dotCount; ++i) dots += ". ";
                loadingLabel->SetText("Loading " + dots);
                loadingLabel->SizeToContents();
            }
        }
        return false;
    }
    logo->SetDrawColor(Gwen::Color(255, 255, 255, static_cast<unsigned char>(alpha)));
    return false;
}

} // namespace GameClient
