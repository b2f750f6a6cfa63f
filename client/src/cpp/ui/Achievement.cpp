/*
 * Shows queued goal popups one at a time as a banner of an icon, a text and two sprite-sheet
 * animations. enqueue deploys a controller, show fills in the icon and text and starts the
 * updater, and think then unhides the banner and raises the alpha that Render applies. next moves
 * the queue on and hides the banner once nothing is left, after which think reports itself
 * finished. The child controls exist only under a Gwen canvas; without one their pointers stay
 * null and just the state changes.
 */
#include "ui/Achievement.h"

#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "ui/GWENHud.h"
#include "ui/UIManager.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Structures.h>

#include <eng/Exception>
#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

// Alpha units per second on the 0 to 255 scale: 200 / 400 gives half a second, ending at about 78
// % opacity.
const float Achievement::FADE_RATE = 400.0f;
const float Achievement::FULL_ALPHA = 200.0f;

namespace {

const char* const ACHIEVEMENT_DRIP = "goals/goals.drip";
const char* const ACHIEVEMENT_DOTS = "goals/goals.dots";
// Both flipbooks: 4 × 4 frames of 0.175 s, played once.
const int ACHIEVEMENT_SHEET_SIDE = 4;
const float ACHIEVEMENT_FRAME_SECONDS = 0.175f;
// Gwen's horizontal centring flag.
const int ACHIEVEMENT_ALIGN_CENTER_H = 64;

// Runs in the base class initialiser, so a null manager throws before any part of the banner
// exists. A manager without a Gwen HUD yields null, which leaves the banner without a parent.
Gwen::Controls::Base* achievementCanvas(UIManager* uiManager) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    return uiManager->getGwenHud() ? uiManager->getGwenHud()->getCanvas() : nullptr;
}

// The image and the grid are set before reset and SizeToContents, because both divide the sheet's
// size by rows and columns. The parent control owns the new panel.
FlipbookPanel* makeAchievementFlipbook(Gwen::Controls::Base* parent, const char* image) {
    FlipbookPanel* book = new FlipbookPanel(parent);
    UIResources::setImageByName(book, image);
    book->rows = book->columns = ACHIEVEMENT_SHEET_SIDE;
    book->frameTime = ACHIEVEMENT_FRAME_SECONDS;
    book->loop = false;
    book->reset();
    book->SizeToContents();
    return book;
}

} // namespace

// A 1 × 1 grid until the caller sets another; rows and columns are divisors below and must not be
// 0.
FlipbookPanel::FlipbookPanel(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::ImagePanel(parent, name), rows(1), columns(1), loop(false), frameTime(0.0f), row(0),
      column(0), playing(false), elapsed(0.0f) {}

void FlipbookPanel::applyUV() {
    const float w = static_cast<float>(TextureWidth());
    const float h = static_cast<float>(TextureHeight());
    // One frame's share of the sheet; a sheet not loaded counts as one frame of one pixel.
    const float fu = w > 0.0f ? static_cast<float>(TextureWidth() / columns) / w : 1.0f / columns;
    // On a 512 × 512 sheet of 4 × 4 frames both shares are 0.25, so row 2, column 1 shows u 0.25
    // to 0.5 and v 0.5 to 0.75.
    const float fv = h > 0.0f ? static_cast<float>(TextureHeight() / rows) / h : 1.0f / rows;
    SetUV(column * fu, row * fv, column * fu + fu, row * fv + fv);
}

void FlipbookPanel::reset() {
    row = column = 0;
    applyUV();
}

// Goes along a row, then down: on a 4 × 4 sheet column 3 of row 0 is followed by column 0 of row
// 1. At the end without loop the texture coordinates are left alone, so the last frame stays
// visible.
bool FlipbookPanel::advance() {
    if (column + 1 < columns) {
        ++column;
    } else if (row + 1 < rows) {
        column = 0;
        ++row;
    } else if (loop) {
        reset();
        return true;
    } else {
        return false;
    }
    applyUV();
    return true;
}

void FlipbookPanel::play() {
    reset();
    // The updater is still registered in this case; a second one would step the flipbook twice as
    // often.
    if (playing) return;
    Gwen::Anim::Add(this, new UpdaterThink<FlipbookPanel>());
    playing = true;
    elapsed = 0.0f;
}

void FlipbookPanel::SizeToContents() { SetSize(TextureWidth() / columns, TextureHeight() / rows); }

bool FlipbookPanel::think(float dt) {
    elapsed += dt;
    // The remainder carries over to keep the pace: with frames of 0.175 s, 0.2 s elapsed steps
    // once and leaves 0.025 s. A 4 × 4 sheet ends at its sixteenth step, after about 2.8 s.
    if (elapsed >= frameTime) {
        if (advance())
            elapsed -= frameTime;
        else
            playing = false;
    }
    return !playing;
}

Achievement::Achievement() : Gwen::Controls::Base(nullptr, "Achievement") {
    SetMouseInputEnabled(false);
    SetHidden(true);
}

Achievement::Achievement(UIManager* manager) : Gwen::Controls::Base(achievementCanvas(manager), "Achievement"), uiManager(manager) {
    if (GetParent()) {
        // Over exactly the viewport (its y counted from the bottom of the window).
        const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
        const UIManager::ScreenFrame::Rect& v = frame.viewport;
        SetDock(Gwen::Pos::Fill);
        SetMargin(Gwen::Margin(frame.windowHeight - v.y - v.height, v.y, v.x, frame.windowWidth - v.x - v.width));
        // Created in this order: the flipbooks are drawn under the icon and the text.
        drip = makeAchievementFlipbook(this, ACHIEVEMENT_DRIP);
        dots = makeAchievementFlipbook(this, ACHIEVEMENT_DOTS);
        iconPanel = new Gwen::Controls::ImagePanel(this);
        message = new Gwen::Controls::Label(this, "Message");
        UIResources::applyStyle(message);
        message->SetAlignment(ACHIEVEMENT_ALIGN_CENTER_H);
        message->SetMouseInputEnabled(false);
        UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    }
    SetMouseInputEnabled(false);
    SetHidden(true);
}

Achievement::~Achievement() {}

void Achievement::show(int mode, UIManager*, const std::string& newText) {
    if (mode >= 0 && mode < MODE_COUNT) {
        icon = iconName(mode);
        if (iconPanel) UIResources::setImageByName(iconPanel, icon);
    }
    text = newText;
    if (message) message->SetText(text);
    // A banner already showing just swaps icon and text, while its alpha and flipbooks run on. The
    // control stays hidden here until the first think step reveals it.
    if (!showing) {
        showing = true;
        ++animationsStarted;
        if (GetParent()) {
            Gwen::Anim::Add(this, new UpdaterThink<Achievement>());
            drip->play();
            dots->play();
        }
    }
    // The new icon and text may differ in size, so Layout has to centre them again.
    Invalidate();
}

void Achievement::enqueue(const FXControllerPtr& popup) {
    if (stopping || !popup) return;
    // The controller on screen stays in front until next removes it, so an empty queue means that
    // none is active.
    if (queue.empty()) {
        queue.push_back(popup);
        popup->deploy();
        return;
    }
    if (queue.front()->getName() != popup->getName()) {
        queue.push_back(popup);
        return;
    }
    // The same one again: it goes right behind the one showing, which is withdrawn at once; that
    // withdrawal calls next, which deploys it.
    const FXControllerPtr current = queue.front();
    // With A showing and B waiting, a second A makes the queue A, A, B, and B keeps its turn. The
    // local handle keeps the first A alive while next pops it.
    queue.insert(queue.begin() + 1, popup);
    current->withdraw(true);
}

void Achievement::next() {
    if (queue.empty()) return;
    queue.pop_front();
    if (!queue.empty()) {
        // The local handle keeps the controller alive through deploy, whatever happens to the
        // queue meanwhile.
        const FXControllerPtr following = queue.front();
        following->deploy();
        return;
    }
    // Lets think end its updater, and lets the following show start a new fade-in.
    showing = false;
    // Hidden in this frame, without a fade-out.
    SetHidden(true);
}

void Achievement::playSound(int mode) {
    if (mode >= 0 && mode < MODE_COUNT && sounds[mode]) sounds[mode]->play();
}

void Achievement::teardown() {
    // Set first, so that enqueue refuses new popups while the queued ones are destroyed.
    stopping = true;
    uiManager = nullptr;
    std::deque<FXControllerPtr> doomed;
    // With the member queue empty, a next called during destroy returns at once instead of
    // deploying the popup behind, and the loop walks a deque that nobody else changes.
    doomed.swap(queue);
    for (const FXControllerPtr& popup : doomed) popup->destroy();
    Gwen::Anim::Cancel(this);
    // From now on the manager's handle alone owns the banner: the canvas must not delete it too.
    // It keeps the canvas's skin (the window's, which outlives the level), through which its
    // pictures and fonts are given back to the renderer when it goes.
    if (Gwen::Controls::Base* canvas = GetParent()) {
        SetSkin(canvas->GetSkin());
        SetParent(nullptr);
    }
}

bool Achievement::think(float dt) {
    if (stopping) return true;
    if (showing) {
        // Hidden while showing marks the start of a run, since the constructor and next both leave
        // the banner hidden.
        if (IsHidden()) {
            fadedIn = false;
            SetHidden(false);
            alpha = 0.0f;
        }
        if (!fadedIn) {
            // Steps of 0.125 s give 50, 100, 150 and 200. Overshoot is cut, which keeps the value
            // within the byte that Render makes of it.
            alpha += FADE_RATE * dt;
            if (alpha >= FULL_ALPHA) {
                alpha = FULL_ALPHA;
                fadedIn = true;
            }
        }
    }
    return !showing;
}

void Achievement::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    if (!iconPanel) return;
    const Gwen::Rect& r = GetRenderBounds();
    const float s = GetScale();
    // Back to the image's own size first, so that repeated layouts do not multiply the scale. The
    // flipbooks then take the icon's size instead of their frame size, so all three cover the same
    // area.
    iconPanel->SizeToContents();
    iconPanel->SetSize(static_cast<int>(iconPanel->Width() * s), static_cast<int>(iconPanel->Height() * s));
    drip->SetSize(iconPanel->Width(), iconPanel->Height());
    dots->SetSize(iconPanel->Width(), iconPanel->Height());
    // Cut to whole pixels: a height of 720 gives 75.6, so 75 below the top of the bounds.
    const int y = static_cast<int>(r.y + r.h * 0.105);
    for (Gwen::Controls::Base* part : {static_cast<Gwen::Controls::Base*>(drip), static_cast<Gwen::Controls::Base*>(dots),
                                       static_cast<Gwen::Controls::Base*>(iconPanel)})
        part->SetPos(r.x + (r.w - part->Width()) / 2, y);
    message->SizeToContents();
    message->SetPos(r.x + (r.w - message->Width()) / 2,
                    iconPanel->Y() + (iconPanel->Height() - message->Height()) / 2 + 5);
}

void Achievement::Render(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Render(skin);
    if (!iconPanel) return;
    // Applied to icon and text alone; the flipbooks keep their own draw colour and do not fade.
    const unsigned char a = static_cast<unsigned char>(static_cast<int>(alpha));
    iconPanel->SetDrawColor(Gwen::Color(255, 255, 255, a));
    message->SetTextColor(Gwen::Color(255, 255, 255, a));
}

} // namespace GameClient
