/*
 * Asks a modal question by moving itself between two parents: the canvas while hidden and a modal
 * cover while shown. SetHidden is the centre of it: show reaches it through Show and both answers
 * through Hide, and it calls showModal or hideModal, which also remember and give back the
 * keyboard focus. Button, pad, character and Escape input all end in OnOk or OnCancel, which fire
 * their event before hiding. Sizes come from layoutContent, run by the content control's own
 * layout, which fits the dialog to its text and centres it.
 */
#include "panels/ConfirmDialog.h"

#include "client/uires/UIResources.h"
#include "panels/MenuSkin.h"
#include "panels/ps/PSMenuManager.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Input.h>

#include <eng/Logger>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows; the dialog itself logs
// nothing.
eng::Logger confirmDialogLogger("com.corvane.client.panels.ConfirmDialog", __FILE__);

} // namespace

namespace GameClient {

ConfirmDialog::Content::Content(ConfirmDialog* owner) : Gwen::Controls::Base(owner, ""), dialog(owner) {}

// Five retries bound the widening passes, so a button row that still does not fit cannot make the
// layout recurse for ever.
void ConfirmDialog::Content::Layout(Gwen::Skin::Base*) { dialog->layoutContent(this, 5); }

ConfirmDialog::ConfirmDialog(MenuSkin* skin, Gwen::Controls::Canvas* dialogCanvas, bool isBusy)
    : PopupFrame(skin, dialogCanvas, "ConfirmDialog"),
      modal(nullptr),
      focusToRestore(nullptr),
      buttonWidthFactor(1.5f),
      deleteOnHide(false),
      escapeCancels(true),
      busy(isBusy),
      canvas(dialogCanvas) {
    // The dialog's own content control, with the margin the frame's had.
    const Gwen::Margin margin = content->GetMargin();
    // The margin had to be copied before this delete. The rows below become children of the new
    // control, whose Layout leads to layoutContent.
    delete content;
    content = new Content(this);
    content->SetMargin(margin);

    titleLabel = new Gwen::Controls::Label(content, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetAlignment(96);
    messageLabel = new Gwen::Controls::Label(content, "MessageLabel");
    UIResources::applyStyle(messageLabel);
    messageLabel->SetAlignment(72);
    messageLabel->SetWrap(true);
    busyIndicator = new BusyIndicator(content, "");
    busyIndicator->SetHidden(!busy);
    checkBox = new CheckboxWithLabel(content, "Check");
    checkBox->checkOnLeft = true;
    checkBox->Hide();
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &ConfirmDialog::OnOk);
    cancelButton = new StandardButton(skin, content, "StandardButton");
    cancelButton->SetToggleState(true);
    cancelButton->setText("Cancel");
    cancelButton->pressEvent.AddVoid(this, &ConfirmDialog::OnCancel);
    hints = createConfirmHints("OK", "CANCEL", content, "");
    hints->SetPadding(Gwen::Padding(5, 10, 20, 20));

    okButton->Show();
    cancelButton->Show();
    hints->Hide();
    SetSize(480, 320);
    // Applied after the children exist, since it works down the tree from the dialog.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    SetHidden(true);
    SetKeyboardInputEnabled(true);
    SetNavigationRoot(true);
}

ConfirmDialog::~ConfirmDialog() {
    // Without this the control would later call a handler on a dialog that is gone.
    if (focusToRestore) focusToRestore->destroyedEvent.Remove(this);
}

void ConfirmDialog::show(const std::string& title, const std::string& message, const std::string& confirmText,
                         const std::string& cancelText) {
    titleLabel->SetText(toUpper(title));
    messageLabel->SetText(message);
    okButton->setText(confirmText);
    cancelButton->setText(cancelText);
    Show();
    // Applied on each show, so a UI scale that changed since construction takes effect.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void ConfirmDialog::showModal() {
    // A repeated show keeps the focus remembered first; otherwise the dialog itself could be
    // stored as the control to return to.
    if (modal) return;
    focusToRestore = Gwen::Input::GetKeyboardFocus();
    // The remembered control may go while the dialog is open: it is forgotten then.
    if (focusToRestore) focusToRestore->destroyedEvent.AddControl(this, &ConfirmDialog::onFocusDestroyed);
    modal = new Gwen::ControlsInternal::Modal(canvas, "");
    // As the message box's: nothing the canvas gets while the question shows may cover its
    // buttons. A later box of either kind still goes over it.
    modal->SetKeepInFront(true);
    SetParent(modal);
}

void ConfirmDialog::hideModal() {
    if (!modal) return;
    // The dialog leaves the cover first, because a Gwen control deletes its children with it.
    SetParent(canvas);
    modal->DelayedDelete();
    modal = nullptr;
    if (Gwen::Controls::Base* restore = focusToRestore) {
        // Handler and pointer go before Focus, so the dialog holds no reference to that control
        // while focus events run.
        restore->destroyedEvent.Remove(this);
        focusToRestore = nullptr;
        restore->Focus();
    }
}

void ConfirmDialog::onFocusDestroyed(Gwen::Controls::Base*) { focusToRestore = nullptr; }

void ConfirmDialog::SetHidden(bool hidden) {
    PopupFrame::SetHidden(hidden);
    if (hidden) {
        hideModal();
        // Delayed because this usually runs inside the press event of a button that is a child of
        // the dialog.
        if (deleteOnHide) DelayedDelete();
        if (busy) Gwen::Anim::Cancel(busyIndicator);
        return;
    }
    // The cover comes first: raising and focusing below then act on the dialog in its new parent.
    showModal();
    BringToFront();
    Focus();
    Invalidate();
    InvalidateChildren(false);
    if (busy) busyIndicator->start();
}

void ConfirmDialog::OnOk() {
    // Handlers run while the dialog is still up, so they can read the check box even when hiding
    // deletes it.
    onOk.Call(this);
    Hide();
}

void ConfirmDialog::OnCancel() {
    onCancel.Call(this);
    Hide();
}

bool ConfirmDialog::OnKeyEscape(bool down) {
    if (down && escapeCancels) OnCancel();
    // Consumed only when it cancels, so an invitation's Escape reaches the menu behind it.
    return escapeCancels;
}

bool ConfirmDialog::OnGamepadButton(int button, bool down) {
    if (down && button == 1)
        okButton->OnAccelerator();
    else if (down && button == 2)
        cancelButton->OnAccelerator();
    // No pad button reaches a control behind the dialog.
    return true;
}

bool ConfirmDialog::OnChar(char character) {
    // A character has no release, so it is passed on as a press.
    if (character == 'A' || character == 'a') return OnGamepadButton(1, true);
    if (character == 'B' || character == 'b') return OnGamepadButton(2, true);
    return false;
}

void ConfirmDialog::layoutContent(Gwen::Controls::Base* panel, int retries) {
    const float s = GetScale();
    const Gwen::Rect& r = panel->GetRenderBounds();
    const int m = static_cast<int>(20.0f * s);
    const int x0 = static_cast<int>(static_cast<float>(r.x) + 20.0f * s);
    const int y0 = static_cast<int>(static_cast<float>(r.y) + 10.0f * s);
    const int w0 = static_cast<int>(static_cast<float>(r.w) - 40.0f * s);

    titleLabel->SizeToContents();
    const int t = titleLabel->Height();
    busyIndicator->SetBounds(x0, y0, t, t);
    titleLabel->SetBounds(x0, y0, w0, t);

    messageLabel->SetWidth(w0);
    messageLabel->SizeToContents();
    messageLabel->SetBounds(x0, titleLabel->Bottom() + m, w0, messageLabel->Height());
    int row = messageLabel->Bottom() + m;

    if (!checkBox->IsHidden()) {
        checkBox->sizeToContents();
        checkBox->SetBounds(x0 + (w0 - checkBox->Width()) / 2, row, checkBox->Width(), checkBox->Height());
        row = checkBox->Bottom() + m;
    }

    okButton->SizeToContents();
    cancelButton->SizeToContents();
    // With natural widths of 100 and 80 and a factor of 1.5, both buttons become 150 wide, and at
    // scale 1 the row needs 10 + 300 = 310.
    const int bw = static_cast<int>(static_cast<float>(std::max(okButton->Width(), cancelButton->Width())) *
                                    buttonWidthFactor);
    const int bh = std::max(okButton->Height(), cancelButton->Height());
    const int rowWidth = m / 2 + 2 * bw;
    // At scale 1 a content width of 480 leaves 440. A row of 450 then sets the width to 490, and
    // the next pass has exactly 450.
    if (rowWidth > w0 && retries > 0) {
        panel->SetWidth(static_cast<int>(static_cast<float>(rowWidth) + 40.0f * s));
        layoutContent(panel, retries - 1);
        return;
    }
    okButton->SetBounds(x0 + (w0 - rowWidth) / 2, row, bw, bh);
    cancelButton->SetBounds(okButton->X() + okButton->Width() + m / 2, row, bw, bh);

    // In gamepad mode the strip takes the buttons' row, across the whole dialog.
    hints->sizeToContents();
    hints->SetBounds(0, row, Width(), hints->Height());

    const int bottom = okButton->IsHidden() ? hints->Y() + hints->Height() : okButton->Y() + okButton->Height();
    const int height = static_cast<int>(static_cast<float>(bottom - titleLabel->Y()) + 20.0f * s);
    // SetSize reports whether the size changed. Invalidating only then lets the layout settle
    // instead of asking for another pass each time.
    if (panel->SetSize(panel->Width(), height)) {
        sizeToContent();
        InvalidateParent();
    }
    if (Gwen::Controls::Base* root = GetCanvas())
        SetPos((root->Width() - Width()) / 2, (root->Height() - Height()) / 2);
}

} // namespace GameClient
