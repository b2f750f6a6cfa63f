/*
 * Plays a narrative as a slide show: each page's picture fades in, stays for the length of its
 * sound and fades out, with an optional background sound underneath. load builds the pages, start
 * goes to the first one and adds the updater, and think carries the state through FADE_IN,
 * PRESENTATION, FADE_OUT and NEXT until next finds no page left and enters DONE. Player input cuts
 * this short through skip. DONE throws the pages away, so another run needs load before start.
 */
#include "panels/NarrativePanel.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "cgo/NarrativeCGO.h"
#include "client/Client.h"
#include "client/GameWindow.h"
#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "resource/ResourceLocation.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/ImagePanel.h>

#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows.
eng::Logger narrativePanelLogger("com.corvane.client.panels.NarrativePanel", __FILE__);

// Indexed by the State value in enter, so the lines must stay in the order of that enum.
const char* const narrativeStateLines[] = {"Moved to FADE_IN state.", "Moved to PRESENTATION state.",
                                           "Moved to FADE_OUT state.", "Moved to NEXT state.",
                                           "Moved to DONE state."};

// Keeps a fade's progress in 0 to 1 when a late tick overshoots the fade time.
float clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

} // namespace

namespace GameClient {

NarrativePanel::NarrativePanel(MenuSkin* skin, Client* owner, Gwen::Controls::Base* canvas)
    : Gwen::Controls::Rectangle(canvas, "Narrative"),
      useContinueButton(false),
      client(owner),
      pageIndex(-1),
      elapsed(0.0f),
      state(DONE),
      updating(false) {
    SetDock(Gwen::Pos::Fill);
    SetColor(Gwen::Color(0, 0, 0, 0));
    SetKeyboardInputEnabled(true);
    // Without a client or a window there is no audio manager; loadAudio then returns an empty
    // handle and load keeps no page.
    if (client && client->getWindow()) audioManager = client->getWindow()->getAudioManager();
    continueButton = new StandardButton(skin, this, "StandardButton");
    continueButton->setText("CONTINUE");
    continueButton->SetIsToggle(true);
    continueButton->SetToggleState(true);
    continueButton->Hide();
    continueButton->pressEvent.AddVoid(this, &NarrativePanel::skip);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    Hide();
}

NarrativePanel::~NarrativePanel() {}

// Looks the name up among the sounds first and the music second. A missing source, an unknown
// format or a read error is logged and gives an empty handle, so callers test the result instead
// of catching.
eng::Handle<Sound> NarrativePanel::loadAudio(float gain, const std::string& name) {
    eng::Handle<eng::ResourceSource> source = ResourceLocation::Sound.open(name);
    if (!source) source = ResourceLocation::Music.open(name);
    if (!source || !audioManager) {
        ENG_LOG_WARN(narrativePanelLogger, "Failed to load narrative audio \"%s\": source not found", name);
        return eng::Handle<Sound>();
    }
    try {
        const eng::Handle<AudioStreamFactory> factory = audioManager->createAudioStreamFactory(source);
        if (!factory) {
            // Not a sound the audio meta data knows (the manager said why).
            ENG_LOG_WARN(narrativePanelLogger, "Failed to load narrative audio \"%s\": source not found", name);
            return eng::Handle<Sound>();
        }
        const eng::Handle<SoundConfig> config = createSoundConfig(factory);
        config->setGain(gain);
        return audioManager->load(config);
    } catch (const eng::ReadException& e) {
        ENG_LOG_WARN(narrativePanelLogger, "Failed to load narrative audio \"%s\"\n%s", name, e.message());
        return eng::Handle<Sound>();
    }
}

Gwen::Controls::ImagePanel* NarrativePanel::loadImage(const std::string& name) {
    Gwen::Controls::ImagePanel* picture = new Gwen::Controls::ImagePanel(this, "");
    UIResources::setImageByName(picture, name);
    if (picture->FailedToLoad()) {
        ENG_LOG_WARN(narrativePanelLogger, "Failed to load narrative image \"%s\"", name);
        // The picture is already a child of this panel, so it has to be removed and not just
        // forgotten.
        picture->DelayedDelete();
        return nullptr;
    }
    // Starts transparent and hidden; think takes the hidden state as the sign that a page has not
    // begun yet.
    picture->SetDrawColor(Gwen::Color(255, 255, 255, 0));
    picture->Hide();
    return picture;
}

// Replaces whatever was loaded before; a null narrative leaves the panel empty.
void NarrativePanel::load(const eng::Handle<NarrativeCGO>& narrative) {
    clear();
    if (!narrative) return;
    if (!narrative->backgroundSound.name.empty())
        backgroundSound = loadAudio(narrative->backgroundSoundGain, narrative->backgroundSound.name);
    for (const NarrativePage& definition : narrative->pages) {
        const eng::Handle<Sound> sound = loadAudio(1.0f, definition.sound.name);
        Gwen::Controls::ImagePanel* picture = loadImage(definition.image);
        // A page needs both its sound and its picture. Dropping the others here lets think, skip
        // and Layout use both without a check.
        if (!sound || !picture) continue;
        Page page;
        page.sound = sound;
        page.picture = picture;
        page.fadeIn = definition.fadeIn;
        page.fadeOut = definition.fadeOut;
        // The sound's own length decides how long the page stands between its fades.
        page.duration = sound->getDuration();
        page.pageNumber = definition.pageNumber;
        pages.push_back(page);
    }
    std::sort(pages.begin(), pages.end());
}

// Deletion of the pictures is delayed, as this also runs from think in the middle of an update.
void NarrativePanel::clear() {
    backgroundSound = nullptr;
    for (Page& page : pages) {
        if (page.picture) page.picture->DelayedDelete();
        page.sound = nullptr;
    }
    pages.clear();
}

void NarrativePanel::enter(State newState) {
    state = newState;
    ENG_LOG_DEBUG(narrativePanelLogger, "%s", narrativeStateLines[newState]);
}

// Starts the following page with a fresh clock. Past the last page, or when there are none, it
// enters DONE, and the next think finishes the run.
void NarrativePanel::next() {
    ++pageIndex;
    elapsed = 0.0f;
    if (pageIndex < static_cast<int>(pages.size())) {
        enter(FADE_IN);
    } else {
        pageIndex = -1;
        enter(DONE);
    }
}

void NarrativePanel::start() {
    pageIndex = -1;
    next();
    // One updater is enough: a second would add dt to elapsed twice per frame. Calling start
    // during a run therefore only goes back to the first page.
    if (!updating) {
        Gwen::Anim::Add(this, new UpdaterThink<NarrativePanel>());
        updating = true;
    }
    if (backgroundSound && !backgroundSound->isPlaying()) backgroundSound->play();
}

// Returns false while the run goes on and true once DONE has cleared updating.
bool NarrativePanel::think(float dt) {
    elapsed += dt;
    switch (state) {
    case FADE_IN: {
        Page& page = pages[pageIndex];
        // A fade time of zero counts as complete at once. With fadeIn 2 and elapsed 0.5, a is 0.25
        // and the alpha 63.
        const float a = page.fadeIn > 0.0f ? clamp01(elapsed / page.fadeIn) : 1.0f;
        page.picture->SetDrawColor(Gwen::Color(255, 255, 255, static_cast<unsigned char>(a * 255.0f)));
        // True on the page's first tick only, so the sound is started once. The previous page is
        // stopped here too, whichever way it was left.
        if (page.picture->IsHidden()) {
            if (pageIndex > 0) {
                Page& previous = pages[pageIndex - 1];
                previous.sound->stop();
                previous.picture->Hide();
            }
            page.picture->Show();
            page.picture->BringToFront();
            page.sound->play();
            // The picture has just been raised and would cover the button.
            if (useContinueButton) continueButton->BringToFront();
        }
        if (elapsed > page.fadeIn) {
            if (useContinueButton) continueButton->Show();
            // The overshoot is carried into the next state: with fadeIn 0.5 and elapsed 0.52,
            // PRESENTATION begins at 0.02.
            elapsed -= page.fadeIn;
            enter(PRESENTATION);
        }
        break;
    }
    case PRESENTATION: {
        const Page& page = pages[pageIndex];
        if (elapsed > page.duration) {
            elapsed -= page.duration;
            enter(FADE_OUT);
        }
        break;
    }
    case FADE_OUT: {
        Page& page = pages[pageIndex];
        const float a = page.fadeOut > 0.0f ? clamp01(elapsed / page.fadeOut) : 1.0f;
        // The fade-in reversed: with fadeOut 2 and elapsed 0.5 the alpha is 191.
        page.picture->SetDrawColor(Gwen::Color(255, 255, 255, static_cast<unsigned char>((1.0f - a) * 255.0f)));
        if (elapsed > page.fadeOut) {
            elapsed -= page.fadeOut;
            enter(NEXT);
            page.sound->stop();
            page.picture->Hide();
        }
        break;
    }
    case NEXT: next(); break;
    case DONE:
        ENG_LOG_DEBUG(narrativePanelLogger, "Narrative complete!");
        // All clean-up happens before onFinished, so its listeners find the sounds stopped and the
        // pages gone.
        if (backgroundSound && backgroundSound->isPlaying()) backgroundSound->stop();
        clear();
        updating = false;
        onFinished.Call(this);
        break;
    default: break;
    }
    return !updating;
}

// Before the last page this jumps straight to the following one, with no fade-out. With three
// pages, index 0 and 1 step on and index 2 ends the narrative.
void NarrativePanel::skip() {
    if (pageIndex >= 0 && pageIndex < static_cast<int>(pages.size()) - 1) {
        Page& page = pages[pageIndex];
        page.sound->stop();
        page.picture->Hide();
        next();
        return;
    }
    if (backgroundSound && backgroundSound->isPlaying()) backgroundSound->stop();
    for (Page& page : pages) {
        page.sound->stop();
        page.picture->Hide();
    }
    // Only the state is set; the next think clears the pages and fires onFinished, so skipping to
    // the end and playing to the end finish the same way.
    state = DONE;
}

// Acts on the release, and only when no continue button is in use; otherwise that button alone
// skips. The other input handlers follow the same rule.
void NarrativePanel::OnMouseClickLeft(int, int, bool down) {
    if (!down && !useContinueButton) skip();
}

void NarrativePanel::OnMouseClickRight(int, int, bool down) {
    if (!down && !useContinueButton) skip();
}

bool NarrativePanel::OnKeyPress(int, bool press) {
    if (!press && !useContinueButton) skip();
    // Keys are reported as handled even when they skip nothing.
    return true;
}

void NarrativePanel::OnTouch(unsigned int, int, int, bool down) {
    if (!down && !useContinueButton) skip();
}

void NarrativePanel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect bounds = GetRenderBounds();
    // Pictures get a fixed 1024 by 768 area times the UI scale, centred: at scale 1 in 1920 by
    // 1080 bounds, the offset is 448 and 156.
    const int width = static_cast<int>(UIResources::uiScale * 1024.0f);
    const int height = static_cast<int>(UIResources::uiScale * 768.0f);
    for (Page& page : pages) {
        page.picture->SetBounds(bounds.x + (bounds.w - width) / 2, bounds.y + (bounds.h - height) / 2, width, height);
    }
    const int u = static_cast<int>(10.0f * GetScale());
    continueButton->SizeToContents();
    continueButton->SetPos(bounds.x + (bounds.w - continueButton->Width()) / 2,
                           bounds.y + bounds.h - u - continueButton->Height());
}

void NarrativePanel::SetHidden(bool hidden) {
    // Read before the base call changes it, so that focus and onHidden follow real changes only
    // and not repeated calls.
    const bool wasHidden = IsHidden();
    Gwen::Controls::Rectangle::SetHidden(hidden);
    if (wasHidden == hidden) return;
    if (!hidden) {
        Focus();
    } else {
        onHidden.Call(this);
    }
}

} // namespace GameClient
