/*
 * Keeps a level's name and part as unwrapped capitals and fits two stacked labels to them. The
 * wrapping is redone from the stored name whenever a width is known: at the label's own width in
 * setText, at a given width in setWidth, and at the real bounds in Layout, which has the last word
 * and centres both labels. Only Layout wraps without first asking for a skin, because it runs as
 * part of drawing.
 */
#include "panels/LevelTitle.h"

#include "client/uires/DescriptionLabel.h"
#include "client/uires/UIResources.h"
#include "util/Utils.h"

#include <algorithm>

namespace GameClient {

namespace {

// Truncates one side at a time, so the callers must scale each side separately to agree with each
// other: a padding of 5 at scale 1.5 gives 7 a side and 14 for two, not 15.
int titleScaledSide(int value, float scale) { return static_cast<int>(value * scale); }

} // namespace

LevelTitle::LevelTitle(Gwen::Controls::Base* parent, const std::string& controlName)
    : Gwen::Controls::Base(parent, controlName) {
    nameLabel = new DescriptionLabel(this, "LevelTitleLabel");
    nameLabel->maxLines = 2;
    UIResources::applyLayoutStyle(nameLabel);
    partLabel = new Gwen::Controls::Label(this, "LevelPartLabel");
    UIResources::applyStyle(partLabel);
    partLabel->SetText("");
    SetMouseInputEnabled(false);
}

void LevelTitle::setText(const std::string& levelName, const std::string& levelPart) {
    name = toUpper(levelName);
    part = toUpper(levelPart);
    // Wrapping measures the text: off a canvas the name waits for the title's layout.
    if (FindSkin()) nameLabel->setText(name, nameLabel->Width());
    partLabel->SetText(part);
    Invalidate();
    Redraw();
}

// Takes off four sides. With label paddings of 4, own paddings of 10 and scale 1.5, a width of 400
// leaves 400 - 6 - 6 - 15 - 15 = 358.
int LevelTitle::nameWidthFor(int width) {
    const float s = GetScale();
    const Gwen::Padding& own = GetPadding();
    const Gwen::Padding& label = nameLabel->GetPadding();
    return width - titleScaledSide(label.left, s) - titleScaledSide(label.right, s) - titleScaledSide(own.left, s) -
           titleScaledSide(own.right, s);
}

void LevelTitle::setWidth(int width) {
    const float s = GetScale();
    const Gwen::Padding& own = GetPadding();
    if (FindSkin()) nameLabel->setText(name, nameWidthFor(width));
    // The name must be wrapped before this, since its height depends on the number of lines.
    nameLabel->sizeToContents();
    partLabel->SizeToContents();
    SetSize(std::max(nameLabel->Width(), partLabel->Width()) + titleScaledSide(own.left, s) + titleScaledSide(own.right, s),
            partLabel->Height() + nameLabel->Height() + titleScaledSide(own.top, s) + titleScaledSide(own.bottom, s));
}

std::string LevelTitle::getFullName() const { return part.empty() ? name : name + ", " + part; }

void LevelTitle::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const Gwen::Padding& own = GetPadding();
    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Rect p(r.x + titleScaledSide(own.left, s), r.y + titleScaledSide(own.top, s),
                       r.w - titleScaledSide(own.left, s) - titleScaledSide(own.right, s),
                       r.h - titleScaledSide(own.top, s) - titleScaledSide(own.bottom, s));
    const Gwen::Padding& label = nameLabel->GetPadding();
    nameLabel->setText(name, p.w - titleScaledSide(label.left, s) - titleScaledSide(label.right, s));
    nameLabel->sizeToContents();
    partLabel->SizeToContents();
    // Centres the two labels as one block: with p.y 10, p.h 100 and heights of 40 and 20, the name
    // starts at 10 + 40 / 2 = 30.
    const int top = p.y + (p.h - partLabel->Height() - nameLabel->Height()) / 2;
    nameLabel->SetPos(p.x + (p.w - nameLabel->Width()) / 2, top);
    partLabel->SetPos(p.x + (p.w - partLabel->Width()) / 2, nameLabel->Bottom());
}

} // namespace GameClient
