#include "client/uires/TouchTextBox.h"

namespace GameClient {

TouchTextBox::TouchTextBox(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::TextBox(parent, name) {}

// The three hooks are where an on-screen keyboard would be shown and hidden; none is installed,
// so only the text box's own behaviour remains.
void TouchTextBox::OnKeyboardFocus() { Gwen::Controls::TextBox::OnKeyboardFocus(); }

void TouchTextBox::OnLostKeyboardFocus() {}

void TouchTextBox::OnTouch(unsigned int, int, int, bool) {}

} // namespace GameClient
