// The menu hub's one message box: a title, a message and an OK button, modal over the whole
// canvas and over whatever the canvas gets while it shows. OK, Escape or pad button 1 (or 'a')
// close it; the hub then makes the message's next panel current, before onClosed fires. Main
// thread only.
#ifndef GAMECLIENT_PANELS_MESSAGEDIALOG_H
#define GAMECLIENT_PANELS_MESSAGEDIALOG_H

#include "panels/MenuInterface.h"

#include <Gwen/Events.h>

#include <string>

namespace Gwen {
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class MenuPanel;
class PSControllerHints;

class MessageDialog : public PopupFrame {
public:
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(MessageDialog* dialog);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        MessageDialog* dialog;
    };

    // On the hub's canvas, hidden.
    MessageDialog(MenuSkin* skin, MenuPanel* hub);
    ~MessageDialog() override;

    // With details, the message (upper case) is the title and the details the body; otherwise
    // the title (upper case) and the message. Opens the cover once, shows the dialog and fires
    // onShown. `nextPanel` (may be null) becomes current when the message is closed.
    void show(const std::string& title, const std::string& message, const std::string& details,
              Gwen::Controls::Base* nextPanel);

    void SetHidden(bool hidden) override;
    bool OnChar(char character) override;
    bool OnKeyEscape(bool down) override;
    bool OnGamepadButton(int button, bool down) override;

    void OnOk();

    void layoutContent(Gwen::Controls::Base* content);

    // Fired with the dialog after OK or Escape closed it.
    Gwen::Event::HandlerList onClosed;
    // Fired with the dialog at the end of every show.
    Gwen::Event::HandlerList onShown;

    MenuPanel* hub;
    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* messageLabel;
    Gwen::Controls::Base* nextPanel;
    Gwen::ControlsInternal::Modal* modal;
    StandardButton* okButton;
    PSControllerHints* hints;
    Gwen::Controls::Base* focusToRestore;

private:
    void showModal();
    void hideModal();
    void close();
    void onFocusDestroyed(Gwen::Controls::Base* control);
};

} // namespace GameClient

#endif
