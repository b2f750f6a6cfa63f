/*
 * Builds the avatar picker from three nested controls and passes a choice outward through them. A
 * press on a picture button reaches the sheet's select, which keeps at most one button toggled and
 * reports its name; the scroll control relays that event, and the dialog reads the name again on
 * Ok. Heights also travel outward: the sheet grows with its rows, the scroll control caps that at
 * its visible rows, and the dialog fits its frame around the result. While shown on a canvas, the
 * dialog is a child of a modal cover and has to leave it before the cover is deleted.
 */
#include "panels/Avatar.h"

#include "client/uires/UIResources.h"
#include "panels/MenuSkin.h"
#include "panels/SubTexPanel.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Logger>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows.
eng::Logger avatarLogger("com.corvane.client.panels.Avatar", __FILE__);

const std::string avatarPrefix("avatar.");

} // namespace

namespace GameClient {

namespace {

// The dialog's content panel, laid out by the dialog.
class AvatarDialogContent : public Gwen::Controls::Base {
public:
    AvatarDialogContent(AvatarDialog* dialog) : Gwen::Controls::Base(dialog, ""), dialog(dialog) {}
    void Layout(Gwen::Skin::Base*) override { dialog->layoutContent(this); }

private:
    // Not owned. The content is a child of this dialog and goes with it.
    AvatarDialog* dialog;
};

} // namespace

// columns is public and is a divisor in computeSize and Layout, so it must stay above zero.
AvatarSheet::AvatarSheet(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), columns(5), skin(menuSkin), selectedButton(nullptr) {}

// Can be called again to rebuild the grid. The selection is dropped first because it points at one
// of the buttons about to be deleted; if there was one, listeners hear "".
void AvatarSheet::populate() {
    select(nullptr);
    for (auto& entry : entries) delete entry.second;
    entries.clear();
    for (const std::string& name : TextureAtlas::listNames(avatarPrefix)) {
        PictureButton* button = new PictureButton(this, "");
        button->setPicture(name);
        button->pressEvent.AddControl(this, &AvatarSheet::onButtonPressed);
        entries.push_back(std::make_pair(name, button));
    }
    // The grid is filled in entry order, so this sort decides where each picture appears.
    std::sort(entries.begin(), entries.end(),
              [](const std::pair<std::string, PictureButton*>& a, const std::pair<std::string, PictureButton*>& b) {
                  return a.first < b.first;
              });
}

void AvatarSheet::onButtonPressed(Gwen::Controls::Base* control) {
    if (PictureButton* button = dynamic_cast<PictureButton*>(control)) select(button);
}

// The early return keeps a repeated choice from being announced twice. The new button is stored
// before the event goes out, so a handler that calls getSelectedAvatar gets the new name.
void AvatarSheet::select(PictureButton* button) {
    if (button == selectedButton) return;
    if (selectedButton) selectedButton->SetToggleState(false);
    selectedButton = button;
    if (selectedButton) selectedButton->SetToggleState(true);
    Gwen::Event::Information information;
    information.String = getSelectedAvatar();
    onAvatarSelected.CallWithInfo(this, information);
}

std::string AvatarSheet::getSelectedAvatar() const {
    return selectedButton ? selectedButton->getPictureName() : std::string();
}

// An unknown name clears the selection instead of keeping the old one.
void AvatarSheet::selectAvatar(const std::string& name) {
    if (name == getSelectedAvatar()) return;
    if (name.empty()) {
        select(nullptr);
        return;
    }
    for (const auto& entry : entries) {
        if (entry.first == name) {
            select(entry.second);
            return;
        }
    }
    ENG_LOG_WARN(avatarLogger, "No avatar found named \"%s\"", name);
    select(nullptr);
}

// With w 500, scale 1 and five columns, the gap is 3 and a cell is (500 - 12) / 5 = 97 wide.
// Twelve entries need (12 + 4) / 5 = 3 rows. A maxRows of zero or less means no cap.
Gwen::Point AvatarSheet::computeSize(int w, int maxRows) {
    const float s = GetScale();
    const int gap = static_cast<int>(3.0f * s);
    const int cell = (w - (columns - 1) * gap) / columns;
    const int cellHeight = relicButtonHeightForWidth(cell);
    int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    if (maxRows > 0) rows = std::min(rows, maxRows);
    if (rows == 0) rows = 1;
    return Gwen::Point(w, (rows - 1) * gap + rows * cellHeight);
}

// Places entries row by row: with five columns, entry 7 lands in row 1, column 2. An empty sheet
// still takes the height of one row, as in computeSize.
void AvatarSheet::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = GetRenderBounds();
    const int gap = static_cast<int>(3.0f * GetScale());
    const int cell = (r.w - (columns - 1) * gap) / columns;
    const int cellHeight = relicButtonHeightForWidth(cell);
    int lastRow = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        entries[i].second->SetBounds(r.x + column * (cell + gap), r.y + row * (cellHeight + gap), cell, cellHeight);
        lastRow = row;
    }
    // The parent is laid out again only when the height really changed, which lets the two layouts
    // settle.
    if (SetSize(Width(), (lastRow + 1) * cellHeight + lastRow * gap) && GetParent()) GetParent()->Invalidate();
}

AvatarScrollControl::AvatarScrollControl(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), maxVisibleRows(3), skin(menuSkin) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(0, 0, 0, 0));
    GetInnerPanel()->SetPadding(Gwen::Padding(0, 0, 0, 0));
    sheet = new AvatarSheet(skin, this);
    sheet->onAvatarSelected.AddInfoNoData(this, &AvatarScrollControl::relay);
    sheet->populate();
}

void AvatarScrollControl::relay(const Gwen::Event::Information& information) {
    onAvatarSelected.CallWithInfo(this, information);
}

// The first base layout yields the inner width the sheet needs; the second runs once the sheet has
// its new height.
void AvatarScrollControl::Layout(Gwen::Skin::Base* skin) {
    TouchScrollControl::Layout(skin);
    const Gwen::Rect& inner = GetInnerPanel()->GetInnerBounds();
    sheet->SetPos(inner.x, inner.y);
    sheet->SetWidth(inner.w);
    sheet->SizeToChildren(false, true);
    TouchScrollControl::Layout(skin);
    // Measured at the width the sheet is laid out in, so that whole rows fit.
    const Gwen::Point size = sheet->computeSize(sheet->Width(), maxVisibleRows);
    if (SetSize(Width(), size.y) && GetParent()) GetParent()->Invalidate();
}

AvatarDialog::AvatarDialog(MenuSkin* skin, Gwen::Controls::Base* parent)
    : PopupFrame(skin, parent, "AvatarDialog"), deleteOnHide(false), modal(nullptr) {
    // The dialog's own content panel replaces the frame's.
    const Gwen::Margin margin = content->GetMargin();
    // The margin is copied before this because it is lost with the old panel.
    delete content;
    content = new AvatarDialogContent(this);
    content->SetMargin(margin);
    title = new Gwen::Controls::Label(content, "TitleLabel");
    UIResources::applyStyle(title);
    title->SetAlignment(Gwen::Pos::Top | Gwen::Pos::CenterH);
    title->SetText("SELECT YOUR AVATAR");
    list = new AvatarScrollControl(skin, content);
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->setText("Ok");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->pressEvent.AddVoid(this, &AvatarDialog::OnOk);
    cancelButton = new StandardButton(skin, content, "StandardButton");
    cancelButton->setText("Cancel");
    cancelButton->SetIsToggle(true);
    cancelButton->SetToggleState(true);
    cancelButton->pressEvent.AddVoid(this, &AvatarDialog::OnCancel);
    SetSize(480, 320);
    for (Gwen::Controls::Base* child : GetChildren()) UIResources::applyScaleRecursive(child, true, UIResources::uiScale);
    SetScale(UIResources::uiScale);
    SetKeyboardInputEnabled(true);
    Hide();
}

AvatarDialog::~AvatarDialog() { hideModal(); }

// A non-null modal means the dialog already sits under its cover. Without a canvas there is
// nothing to cover, and the dialog stays where it is.
void AvatarDialog::showModal() {
    if (modal) return;
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    modal = new Gwen::ControlsInternal::Modal(canvas, "");
    SetParent(modal);
}

// The dialog moves back to the cover's parent first; left inside, it would be deleted along with
// the cover.
void AvatarDialog::hideModal() {
    if (!modal) return;
    SetParent(modal->GetParent());
    modal->DelayedDelete();
    modal = nullptr;
}

// Hiding does not remove the cover here, which is why OnOk and OnCancel call hideModal before
// Hide.
void AvatarDialog::SetHidden(bool hidden) {
    PopupFrame::SetHidden(hidden);
    if (hidden) return;
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    showModal();
    Focus();
    BringToFront();
}

// The dialog is already hidden when the handler runs. Deletion comes last and is deferred, since
// the handler and the pressed button are still using the dialog.
void AvatarDialog::OnOk() {
    hideModal();
    Hide();
    Gwen::Event::Information information;
    information.String = list->getSelectedAvatar();
    onOk.CallWithInfo(this, information);
    if (deleteOnHide) DelayedDelete();
}

void AvatarDialog::OnCancel() {
    hideModal();
    Hide();
    onCancel.Call(this);
    if (deleteOnHide) DelayedDelete();
}

// Key down cancels; the release is swallowed too.
bool AvatarDialog::OnKeyEscape(bool down) {
    if (down) OnCancel();
    return true;
}

// Stacks title, list and buttons from the top, each placed from the bottom of the one before, so
// the order of the calls matters.
void AvatarDialog::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = panel->GetRenderBounds();
    const float s = GetScale();
    const int x = static_cast<int>(r.x + 20.0f * s);
    const int y = static_cast<int>(r.y + 10.0f * s);
    const int w = static_cast<int>(r.w - 40.0f * s);
    const int gap = static_cast<int>(20.0f * s);
    title->SizeToContents();
    title->SetBounds(x, y, w, title->Height());
    list->SetWidth(w);
    list->SetPos(x, title->Bottom() + gap);
    okButton->SizeToContents();
    cancelButton->SizeToContents();
    const int bw = static_cast<int>(std::max(okButton->Width() * 1.5f, cancelButton->Width() * 1.5f));
    const int bh = std::max(okButton->Height(), cancelButton->Height());
    // Centres the pair: with w 400, bw 100 and gap 20, Ok starts 95 in, Cancel at 205, and 95
    // remain on the right.
    okButton->SetBounds(x + (w - 2 * bw - gap / 2) / 2, list->Bottom() + gap, bw, bh);
    cancelButton->SetBounds(okButton->Right() + gap / 2, okButton->Y(), bw, bh);
    // The 20 covers the 10 left above the title and 10 below the buttons.
    const int height = static_cast<int>((okButton->Bottom() - title->Y()) + 20.0f * s);
    if (panel->SetSize(panel->Width(), height)) {
        const Gwen::Margin& m = panel->GetMargin();
        SetSize(panel->Width() + m.left + m.right, panel->Height() + m.top + m.bottom);
        if (GetParent()) GetParent()->Invalidate();
    }
    if (Gwen::Controls::Canvas* canvas = GetCanvas())
        SetPos((canvas->Width() - Width()) / 2, (canvas->Height() - Height()) / 2);
}

} // namespace GameClient
