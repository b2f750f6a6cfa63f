// The base of the chat input field: a text box that selects all when it gains the keyboard focus
// and ignores touches (a touch neither takes the touch focus nor moves the caret).
#ifndef GAMECLIENT_CLIENT_UIRES_TOUCHTEXTBOX_H
#define GAMECLIENT_CLIENT_UIRES_TOUCHTEXTBOX_H

#include <Gwen/Controls/TextBox.h>

namespace GameClient {

class TouchTextBox : public Gwen::Controls::TextBox {
public:
    explicit TouchTextBox(Gwen::Controls::Base* parent, const std::string& name = "");

    void OnKeyboardFocus() override;
    void OnLostKeyboardFocus() override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
};

} // namespace GameClient

#endif
