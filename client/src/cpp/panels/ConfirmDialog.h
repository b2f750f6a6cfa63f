// The menus' modal question: a title, a message, an optional check box, an optional spinner and
// two buttons. Shown, it moves into a modal cover over the whole canvas, takes the keyboard focus
// and comes to the front, where it stays over whatever the canvas gets meanwhile (a later box
// goes over it); hidden, it moves back, the cover goes and the focus returns to the control that
// had it.
//
//     ConfirmDialog* ask = new ConfirmDialog(skin, canvas, false);
//     ask->deleteOnHide = true;
//     ask->onOk.AddVoid(this, &Owner::OnLogoutConfirmed);
//     ask->show("Confirm Logout", "Are you sure you want to logout?", "Yes", "No");
//
// Pad button 1 (or 'a') confirms, pad button 2 (or 'b') cancels; Escape cancels unless
// escapeCancels is cleared. Every pad button is consumed, so none reaches a control behind the
// dialog. Main thread only.
#ifndef GAMECLIENT_PANELS_CONFIRMDIALOG_H
#define GAMECLIENT_PANELS_CONFIRMDIALOG_H

#include "panels/MenuInterface.h"

#include <Gwen/Events.h>

#include <string>

namespace Gwen {
namespace Controls {
class Canvas;
}
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class PSControllerHints;

class ConfirmDialog : public PopupFrame {
public:
    // Lays the dialog out whenever it lays itself out.
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(ConfirmDialog* dialog);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        ConfirmDialog* dialog;
    };

    // Hidden until show. With busy, a spinner left of the title turns while the dialog is shown.
    ConfirmDialog(MenuSkin* skin, Gwen::Controls::Canvas* canvas, bool busy);
    ~ConfirmDialog() override;

    // The title in upper case, the message as given, the button texts (shown in upper case).
    void show(const std::string& title, const std::string& message, const std::string& confirmText,
              const std::string& cancelText);

    void SetHidden(bool hidden) override;
    bool OnChar(char character) override;
    bool OnKeyEscape(bool down) override;
    bool OnGamepadButton(int button, bool down) override;

    void OnOk();
    void OnCancel();

    // Places the rows inside the content control; a button row wider than the content widens it
    // and lays out again, at most `retries` more times.
    void layoutContent(Gwen::Controls::Base* content, int retries);

    // Fired with the dialog before it hides.
    Gwen::Event::HandlerList onOk;
    Gwen::Event::HandlerList onCancel;

    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* messageLabel;
    Gwen::ControlsInternal::Modal* modal;
    BusyIndicator* busyIndicator;
    CheckboxWithLabel* checkBox;
    StandardButton* okButton;
    StandardButton* cancelButton;
    PSControllerHints* hints;
    Gwen::Controls::Base* focusToRestore;
    // Button width = the wider natural button width times this.
    float buttonWidthFactor;
    // Hiding also deletes the dialog (delayed): for one-shot questions.
    bool deleteOnHide;
    bool escapeCancels;
    const bool busy;

private:
    void showModal();
    void hideModal();
    void onFocusDestroyed(Gwen::Controls::Base* control);

    Gwen::Controls::Canvas* canvas;
};

} // namespace GameClient

#endif
