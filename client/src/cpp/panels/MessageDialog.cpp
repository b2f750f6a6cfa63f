/*
 * Shows one message box at a time above a cover on the canvas, and gives the keyboard focus back
 * when it closes. show fills the labels, showModal saves the focus and moves the dialog under a
 * new cover, and Show raises and focuses it; close takes this down again before it switches panel
 * and fires onClosed. A non-null modal marks the box as open. layoutContent fits the height to the
 * text and keeps the dialog centred.
 */
#include "panels/MessageDialog.h"

#include "client/uires/UIResources.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/ps/PSMenuManager.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Input.h>

#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows; the dialog itself logs
// nothing.
eng::Logger messageDialogLogger("com.corvane.client.panels.MessageDialog", __FILE__);

} // namespace

namespace GameClient {

MessageDialog::Content::Content(MessageDialog* owner) : Gwen::Controls::Base(owner, ""), dialog(owner) {}

// Hands the layout pass to the dialog, which holds the labels and the button to be placed.
void MessageDialog::Content::Layout(Gwen::Skin::Base*) { dialog->layoutContent(this); }

MessageDialog::MessageDialog(MenuSkin* skin, MenuPanel* owner)
    : PopupFrame(skin, owner->getCanvas(), "MessageDialog"),
      hub(owner),
      nextPanel(nullptr),
      modal(nullptr),
      focusToRestore(nullptr) {
    // The content panel made by PopupFrame is swapped for one that lays itself out through the
    // dialog. The margin is read before the delete, and the controls below are created after the
    // swap because they become children of the new panel.
    const Gwen::Margin margin = content->GetMargin();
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
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &MessageDialog::OnOk);
    hints = createMessageHints("OK", content, "");
    hints->SetPadding(Gwen::Padding(5, 5, 20, 20));

    okButton->Show();
    hints->Hide();
    SetSize(480, 320);
    // Runs after the children exist, so that the recursion reaches them too.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    SetHidden(true);
    SetKeyboardInputEnabled(true);
    SetNavigationRoot(true);
}

// A saved control that outlives the dialog must not call back into it.
MessageDialog::~MessageDialog() {
    if (focusToRestore) focusToRestore->destroyedEvent.Remove(this);
}

void MessageDialog::show(const std::string& title, const std::string& message, const std::string& details,
                         Gwen::Controls::Base* panel) {
    nextPanel = panel;
    if (!details.empty()) {
        titleLabel->SetText(toUpper(message));
        messageLabel->SetText(details);
    } else {
        titleLabel->SetText(toUpper(title));
        messageLabel->SetText(message);
    }
    Invalidate();
    InvalidateChildren(true);
    // Must come before Show: SetHidden(false) takes the keyboard focus, and showModal has to
    // record who held it until then.
    showModal();
    Show();
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    onShown.Call(this);
}

void MessageDialog::showModal() {
    // A second show while the box is open changes the texts and nextPanel but keeps the first
    // cover and the focus saved with it.
    if (modal) return;
    focusToRestore = Gwen::Input::GetKeyboardFocus();
    if (focusToRestore) focusToRestore->destroyedEvent.AddControl(this, &MessageDialog::onFocusDestroyed);
    modal = new Gwen::ControlsInternal::Modal(hub->getCanvas(), "");
    // Whatever the canvas gets while the box shows (the results' presentations, a notification,
    // a screen the server's answer builds) goes beneath the cover: drawn over the box, it would
    // take the click meant for OK.
    modal->SetKeepInFront(true);
    SetParent(modal);
}

void MessageDialog::hideModal() {
    if (!modal) return;
    // The dialog leaves the cover first, since a control's children are deleted with it.
    SetParent(hub->getCanvas());
    modal->DelayedDelete();
    modal = nullptr;
    if (Gwen::Controls::Base* restore = focusToRestore) {
        restore->destroyedEvent.Remove(this);
        focusToRestore = nullptr;
        restore->Focus();
    }
}

void MessageDialog::onFocusDestroyed(Gwen::Controls::Base*) { focusToRestore = nullptr; }

void MessageDialog::SetHidden(bool hidden) {
    PopupFrame::SetHidden(hidden);
    if (hidden) return;
    // The hub shows a visible message again after every panel change: it stays on top.
    if (modal) modal->BringToFront();
    // While the cover exists this raises the dialog among the cover's children; without one, among
    // the canvas's.
    BringToFront();
    Focus();
}

void MessageDialog::close() {
    // The cover goes and the old focus returns before the panel switch, so the next panel can
    // still take the focus for itself.
    hideModal();
    Hide();
    // The next panel is current before the listeners hear that the message closed.
    if (nextPanel) hub->setCurrentPanel(nextPanel);
    onClosed.Call(this);
}

void MessageDialog::OnOk() { close(); }

bool MessageDialog::OnKeyEscape(bool down) {
    // Closes on the press; the release is consumed as well.
    if (down) close();
    return true;
}

bool MessageDialog::OnGamepadButton(int button, bool down) {
    if (down && button == 1) okButton->OnAccelerator();
    return true;
}

bool MessageDialog::OnChar(char character) {
    if (character == 'A' || character == 'a') return OnGamepadButton(1, true);
    return false;
}

void MessageDialog::layoutContent(Gwen::Controls::Base* panel) {
    const float s = GetScale();
    const Gwen::Rect& r = panel->GetRenderBounds();
    const int m = static_cast<int>(20.0f * s);
    const int x0 = static_cast<int>(static_cast<float>(r.x) + 20.0f * s);
    const int y0 = static_cast<int>(static_cast<float>(r.y) + 10.0f * s);
    const int w0 = static_cast<int>(static_cast<float>(r.w) - 40.0f * s);

    titleLabel->SizeToContents();
    titleLabel->SetBounds(x0, y0, w0, titleLabel->Height());
    // The width is set before the height is measured, because the text wraps at that width.
    messageLabel->SetWidth(w0);
    messageLabel->SizeToContents();
    messageLabel->SetBounds(x0, titleLabel->Bottom() + m, w0, messageLabel->Height());
    const int row = messageLabel->Bottom() + m;

    okButton->SizeToContents();
    // The button gets twice its natural width, centred: with w0 400 and a natural width of 60 it
    // is 120 wide and starts 140 right of x0.
    const int bw = okButton->Width() * 2;
    okButton->SetBounds(x0 + (w0 - bw) / 2, row, bw, okButton->Height());
    hints->sizeToContents();
    hints->SetBounds(0, row, Width(), hints->Height());

    const int height = static_cast<int>(static_cast<float>(okButton->Y() + okButton->Height() - titleLabel->Y()) + 20.0f * s);
    // The frame is resized only when the content's size really changed; otherwise each layout
    // would ask for another.
    if (panel->SetSize(panel->Width(), height)) {
        sizeToContent();
        InvalidateParent();
    }
    if (Gwen::Controls::Base* root = GetCanvas())
        SetPos((root->Width() - Width()) / 2, (root->Height() - Height()) / 2);
}

} // namespace GameClient
