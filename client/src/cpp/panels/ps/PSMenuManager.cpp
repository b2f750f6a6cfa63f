/*
 * Builds rows of gamepad hints, each a button picture followed by a text. An entry's type number
 * selects the atlas sprite, and a child control per entry holds picture and text. Measuring and
 * placing are separate: each hint sizes itself from its text and the strip adds those sizes up,
 * while the strip's layout sets the hints from left to right by the widths already measured and
 * only then shows them. Filling a strip invalidates it but does not resize it, so whoever creates
 * or refills one has to call its sizeToContents as well.
 */
#include "panels/ps/PSMenuManager.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <eng/Logger>
#include <eng/SubTex>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows; the controller hints
// log through it.
eng::Logger psMenuManagerLogger("com.corvane.client.panels.ps.PSMenuManager", __FILE__);

} // namespace

namespace GameClient {

namespace {

// The pad buttons' pictures by hint type 1 to 4.
const char* const hintIconNames[] = {"ps4.button.cross", "ps4.button.circle", "ps4.button.square",
                                     "ps4.button.triangle"};

// Unscaled padding of a strip.
const int hintsPaddingTop = 5;
const int hintsPaddingBottom = 20;
const int hintsPaddingSide = 40;

} // namespace

PSControllerHint::PSControllerHint(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name) {
    icon = new Gwen::Controls::ImagePanel(this, "");
    label = new Gwen::Controls::Label(this, "");
    UIResources::applyStyle(label, "PSMain.ControllerHint");
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Scaled, then truncated: at scale 1.5 the space between picture and text is 7 pixels, not 7.5.
int PSControllerHint::gap() const { return static_cast<int>(GetScale() * 5.0f); }

// Changes only the picture, not the size. The image is kept because sizeToContents takes its
// aspect, so set the icon before the text, whose setter measures the hint.
void PSControllerHint::setIcon(const std::string& spriteName) {
    iconImage = TextureAtlas::getTexture(spriteName, "");
    // Without even the atlas's error picture (logged there) the hint keeps its text alone.
    if (iconImage) UIResources::setImageFromSubTex(icon, iconImage, false, false);
}

void PSControllerHint::setText(const std::string& text) {
    label->SetText(text);
    sizeToContents();
    Invalidate();
    InvalidateParent();
}

// The label's height drives everything: the picture is made equally high and its width follows the
// sprite's aspect. A 96x64 sprite beside a label 25 high becomes 37x25, as 37.5 is truncated.
// Without an image the aspect stays 1, so a square is still reserved.
void PSControllerHint::sizeToContents() {
    label->SizeToContents();
    const int h = label->Height();
    float aspect = 1.0f;
    if (iconImage && iconImage->height > 0)
        aspect = static_cast<float>(iconImage->width) / static_cast<float>(iconImage->height);
    icon->SetSize(static_cast<int>(static_cast<float>(h) * aspect), h);
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    SetSize(p.left + p.right + gap() + icon->Width() + label->Width(), p.top + p.bottom + icon->Height());
}

void PSControllerHint::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    icon->SetPos(r.x, r.y + (r.h - icon->Height()) / 2);
    label->SetPos(icon->X() + icon->Width() + gap(), r.y + (r.h - label->Height()) / 2);
}

PSControllerHints::PSControllerHints(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Rectangle(parent, name) {
    SetColor(Gwen::Color(0, 0, 0, 0));
    SetPadding(Gwen::Padding(hintsPaddingTop, hintsPaddingBottom, hintsPaddingSide, hintsPaddingSide));
}

int PSControllerHints::gap() const { return static_cast<int>(GetScale() * 40.0f); }

// Existing hints are reused by position and only the difference is created or deleted: going from
// three entries to one refills the first control and drops the other two.
void PSControllerHints::setHints(const std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int type = entries[i].first;
        std::string iconName;
        // The range check guards the array index below. An unsupported type is logged and leaves
        // the name empty, but its entry still gets a hint with its text.
        if (type >= 1 && type <= 4)
            iconName = hintIconNames[type - 1];
        else
            ENG_LOG_WARN(psMenuManagerLogger, "Unsupported controller hint type: %d", type);
        if (hints.size() < i + 1) hints.push_back(new PSControllerHint(this, ""));
        PSControllerHint* hint = hints[i];
        hint->setIcon(iconName);
        hint->setText(entries[i].second);
        // Shown again by the next layout, once it stands at its place.
        hint->Hide();
    }
    while (hints.size() > entries.size()) {
        // Deletion is deferred by the toolkit, but the pointer leaves the list at once, so sizing
        // and layout no longer touch the control.
        hints.back()->DelayedDelete();
        hints.pop_back();
    }
    Invalidate();
}

void PSControllerHints::sizeToContents() {
    const float scale = GetScale();
    int width = 0;
    int tallest = 0;
    if (hints.empty()) {
        // An empty strip keeps the size of a one-hint strip, so a dialog's layout does not jump
        // when its hints arrive.
        PSControllerHint* dummy = new PSControllerHint(this, "");
        dummy->setIcon("ps4.button.cross");
        dummy->setText("Dummy");
        width = dummy->Width();
        tallest = dummy->Height();
        // Deleted directly, since the dummy was never put in the hint list; setText had already
        // measured it.
        delete dummy;
    } else {
        for (PSControllerHint* hint : hints) {
            hint->sizeToContents();
            width += hint->Width();
            tallest = std::max(tallest, hint->Height());
        }
        // Gaps lie only between hints: three hints 100 wide at scale 1 need 300 + 2 * 40 = 380.
        // The unsigned size minus one relies on this branch having at least one hint.
        width += gap() * static_cast<int>(hints.size() - 1);
    }
    const Gwen::Padding& p = GetPadding();
    const int left = static_cast<int>(static_cast<float>(p.left) * scale);
    const int right = static_cast<int>(static_cast<float>(p.right) * scale);
    const int top = static_cast<int>(static_cast<float>(p.top) * scale);
    const int bottom = static_cast<int>(static_cast<float>(p.bottom) * scale);
    // The extra pixel makes room for the line RenderOver draws; Layout moves the hints down by the
    // same one, so the two must change together.
    SetSize(left + right + width, top + bottom + tallest + 1);
}

void PSControllerHints::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    int x = r.x;
    for (PSControllerHint* hint : hints) {
        hint->SetPos(x, r.y + 1);
        hint->Show();
        x = hint->X() + hint->Width() + gap();
    }
}

void PSControllerHints::RenderOver(Gwen::Skin::Base* skin) {
    // The strip's one visible line, across its top.
    Gwen::Renderer::Base* renderer = skin->GetRender();
    renderer->SetDrawColor(Gwen::Color(85, 112, 26, 255));
    // One pixel high at any scale, matching the unscaled pixel in sizeToContents and Layout.
    renderer->DrawFilledRect(Gwen::Rect(0, 0, Width(), 1));
}

// The strip comes back filled but not yet sized, its single hint showing the cross (type 1).
PSControllerHints* createMessageHints(const std::string& text, Gwen::Controls::Base* parent, const std::string& name) {
    std::vector<PSControllerHints::Entry> entries;
    entries.push_back(PSControllerHints::Entry(1, text));
    PSControllerHints* strip = new PSControllerHints(parent, name);
    strip->setHints(entries);
    return strip;
}

// Entry order is screen order: confirm with the cross on the left, then cancel with the circle
// (type 2). Sizing is left to the caller here too.
PSControllerHints* createConfirmHints(const std::string& confirmText, const std::string& cancelText,
                                      Gwen::Controls::Base* parent, const std::string& name) {
    std::vector<PSControllerHints::Entry> entries;
    entries.push_back(PSControllerHints::Entry(1, confirmText));
    entries.push_back(PSControllerHints::Entry(2, cancelText));
    PSControllerHints* strip = new PSControllerHints(parent, name);
    strip->setHints(entries);
    return strip;
}

} // namespace GameClient
