/*
 * Plays queued announcements one at a time and animates their portrait, glow and text. The
 * controller at the front of the queue is deployed; the image and text handed to show mark the
 * narrator active, and next pops the queue and either deploys the following controller or clears
 * that mark. The per-frame update does all the fading, driven by the active flag, the panels' own
 * opacities and one timer, elapsed, which is set back to zero whenever a step ends. A null
 * textLabel means there are no parts to draw, so only the queue and the last image and text are
 * kept.
 */
#include "ui/Narrator.h"

#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Format>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <algorithm>

namespace GameClient {

const char* const Narrator::FALLBACK_IMAGE = "announcer.kingGladRags";
const char* const Narrator::FALLBACK_GLOW = "announcer.kingGladRags.glow";

namespace {

const char* const NARRATOR_FONT = "opensans-semibold-dropshadow";
// Opacity rates per second.
const float NARRATOR_PORTRAIT_FADE_IN = 4.0f;
const float NARRATOR_GLOW_FADE_IN = 1.0f;
const float NARRATOR_FADE_OUT = 0.5f;
const float NARRATOR_HOLD_SECONDS = 2.0f;
const float NARRATOR_TEXT_WIDTH = 350.0f;
const float NARRATOR_FONT_SIZE = 16.0f;
// Between the portrait and the right edge of the narrator.
const int32_t NARRATOR_PORTRAIT_MARGIN = 20;

// Keeps rate times elapsed within the opacity range, so a long frame ends a fade exactly at 0 or
// 1, the values the step changes test for.
float narratorClamp(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// A panel that shows the sprite scaled by the UI scale, or the atlas's error texture.
void setNarratorImage(eng::UIPanel& panel, const std::string& name, const eng::Handle<eng::SubTex>& texture, float s) {
    panel.backdrop = new eng::ImageBackdrop(name, texture, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    panel.minimumWidth = panel.minimumHeight = 0;
    // Fractions are cut off: a texture 101 wide at scale 1.5 gives 151. Without a texture the
    // panel keeps the size it had.
    if (texture) panel.setSize(static_cast<int32_t>(texture->width * s), static_cast<int32_t>(texture->height * s));
}

eng::Handle<eng::UIPanel> makeNarratorPanel(const std::string& name) {
    eng::Handle<eng::UIPanel> panel(new eng::UIPanel(name));
    panel->layout = nullptr;
    panel->minimumWidth = panel->minimumHeight = 0;
    // Starts transparent, because update picks its fade-in step by the opacity it finds.
    panel->setOpacity(0.0f);
    panel->getSceneHints()->pickType = eng::PickType::NotPickable;
    return panel;
}

} // namespace

Narrator::Narrator()
    : uiManager(nullptr), elapsed(0.0f), active(false), glowShown(false), holdDone(false), stopping(false),
      labelWidth(0) {
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

Narrator::Narrator(UIManager* manager)
    : uiManager(manager), elapsed(0.0f), active(false), glowShown(false), holdDone(false), stopping(false),
      labelWidth(0) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    // The narrator places its parts itself.
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    textLabel = new eng::UILabel("");
    textLabel->setName("Narrator.text");
    textLabel->setOpacity(0.0f);
    glowPanel = makeNarratorPanel("Narrator.glow");
    portraitPanel = makeNarratorPanel("Narrator.portrait");
    // Children draw in the order they are added, so the portrait lies over the glow.
    add(textLabel);
    add(glowPanel);
    add(portraitPanel);
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
    uiManager->addUpdater(this);
}

Narrator::~Narrator() {}

void Narrator::enqueue(const eng::Handle<FXController>& controller) {
    if (stopping || !controller) return;
    queue.push_back(controller);
    // Queued before it deploys, so that an announcement ending inside its own deploy finds itself
    // at the front.
    if (queue.size() == 1) controller->deploy();
}

void Narrator::next() {
    if (queue.empty()) return;
    queue.pop_front();
    if (!queue.empty()) {
        // The local handle keeps the controller alive if its deploy ends at once and calls next
        // again, which pops it from the queue.
        const eng::Handle<FXController> front = queue.front();
        front->deploy();
        return;
    }
    // Reached only when the queue has run empty. Between two announcements active stays true, so
    // no fade-out starts; here the timer restarts so that fadeOut counts from zero.
    active = false;
    elapsed = 0.0f;
}

void Narrator::show(const std::string& imageName, const std::string& text) {
    image = imageName;
    message = text;
    if (textLabel) {
        // After teardown the manager is gone and the scale falls back to 1.
        const float s = uiManager ? uiManager->getScreenFrame().scale : 1.0f;
        setNarratorImage(*glowPanel, "announcer.glow",
                 TextureAtlas::getTexture(eng::formatString("announcer.%s.glow", imageName), FALLBACK_GLOW), s);
        setNarratorImage(*portraitPanel, "announcer.portrait",
                 TextureAtlas::getTexture(eng::formatString("announcer.%s", imageName), FALLBACK_IMAGE), s);

        labelWidth = static_cast<int32_t>(s * NARRATOR_TEXT_WIDTH);
        textLabel->fontStyle = eng::FontStyle(NARRATOR_FONT, static_cast<int32_t>(s * NARRATOR_FONT_SIZE), false, false,
                                              eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        // Style, wrap width and text must all be set before updateMinimumSize, since the height
        // taken below is the minimum height it works out for the wrapped text.
        textLabel->updateStyle();
        // The line wraps at the fixed width.
        textLabel->wrapWidth = labelWidth;
        textLabel->setText(text);
        textLabel->updateMinimumSize();
        textLabel->minimumWidth = textLabel->maximumWidth = labelWidth;
        textLabel->setWidth(labelWidth);
        textLabel->setHeight(textLabel->minimumHeight);
        textLabel->setOpacity(1.0f);
        // Comes last because the layout reads the panel and label sizes set above.
        doLayout();
    }
    // glowShown and holdDone stay: an announcement that follows while the narrator still shows
    // does not fade in again.
    active = true;
    // The step under way is timed afresh: a hold already 1.5 s old lasts another full 2 s.
    elapsed = 0.0f;
}

void Narrator::teardown() {
    // Set before the controllers are destroyed, so anything they try to enqueue meanwhile is
    // refused.
    stopping = true;
    if (uiManager) uiManager->removeUpdater(this);
    uiManager = nullptr;
    std::list<eng::Handle<FXController> > doomed;
    // Emptying the member queue first means that a controller calling next from its destroy finds
    // nothing to pop or deploy, and the loop's list is not changed under it.
    doomed.swap(queue);
    for (const eng::Handle<FXController>& controller : doomed) controller->destroy();
    active = false;
}

void Narrator::doLayout() {
    if (!uiManager || !textLabel) return;
    const UIManager::ScreenFrame::Rect& f = uiManager->getScreenFrame().inset;
    const int32_t pw = portraitPanel->width;
    const int32_t ph = portraitPanel->height;
    const int32_t gw = glowPanel->width;
    const int32_t gh = glowPanel->height;
    const int32_t lw = std::max(labelWidth, 0);
    const int32_t lh = textLabel->height;

    const int32_t w = std::max(lw, pw);
    width = w;
    height = ph + lh;
    // y grows upwards here: the narrator stands on the inset's lower edge, with the portrait at 0
    // and the text above it at ph.
    setLocation(f.x + f.width - w, f.y);
    portraitPanel->setLocation(w - pw - NARRATOR_PORTRAIT_MARGIN, 0);
    // Half the size difference centres the glow, and is negative for a larger one. With w 350, pw
    // 200 and gw 260 the portrait starts at 130 and the glow at 100, both centred on 230.
    glowPanel->setLocation(w - pw - NARRATOR_PORTRAIT_MARGIN + (pw - gw) / 2, (ph - gh) / 2);
    textLabel->setLocation((w - lw) / 2, ph);
}

void Narrator::fadeOut() {
    if (glowPanel->opacity > 0.0f) {
        // The glow first, on its own.
        glowPanel->setOpacity(1.0f - narratorClamp(elapsed * NARRATOR_FADE_OUT));
        // Restarts the timer so the portrait and text begin their own fade from full opacity on
        // the next update.
        if (glowPanel->opacity <= 0.0f) elapsed = 0.0f;
        return;
    }
    if (portraitPanel->opacity > 0.0f) {
        const float v = 1.0f - narratorClamp(elapsed * NARRATOR_FADE_OUT);
        portraitPanel->setOpacity(v);
        textLabel->setOpacity(v);
        if (v <= 0.0f) {
            // Hiding also makes the next announcement a fresh one: update sees the narrator
            // invisible and runs the fade-in and hold again.
            setVisible(false);
            elapsed = 0.0f;
        }
    }
}

bool Narrator::update(float dt) {
    if (!textLabel) return false;
    elapsed += dt;
    if (active) {
        if (!visible) {
            setVisible(true);
            glowShown = false;
            holdDone = false;
        }
        if (!glowShown) {
            if (portraitPanel->opacity < 1.0f) {
                // Opacity comes from the time elapsed, not from adding to the last value: with
                // updates of 0.1 s it goes 0.4, 0.8, then 1.2 clamped to 1.
                portraitPanel->setOpacity(narratorClamp(elapsed * NARRATOR_PORTRAIT_FADE_IN));
                if (portraitPanel->opacity >= 1.0f) elapsed = 0.0f;
            } else if (glowPanel->opacity < 1.0f) {
                glowPanel->setOpacity(narratorClamp(elapsed * NARRATOR_GLOW_FADE_IN));
                if (glowPanel->opacity >= 1.0f) {
                    glowShown = true;
                    elapsed = 0.0f;
                }
            } else {
                glowShown = true;
            }
        } else if (!holdDone) {
            // Only the glow waits for this hold; the portrait and text stay up until active is
            // cleared.
            if (elapsed > NARRATOR_HOLD_SECONDS) {
                holdDone = true;
                elapsed = 0.0f;
            }
        } else if (glowPanel->opacity > 0.0f) {
            // The glow goes; portrait and text stay while the announcement lasts.
            glowPanel->setOpacity(1.0f - narratorClamp(elapsed * NARRATOR_FADE_OUT));
            if (glowPanel->opacity <= 0.0f) elapsed = 0.0f;
        }
    } else if (visible) {
        fadeOut();
    }
    return false;
}

} // namespace GameClient
