// The HUD's chat window. So far its entry's opening for typing, which the level's chat trigger
// asks for; the lines, the commands and the drawing join with the HUD. Main thread only.
#ifndef GAMECLIENT_UI_CHATWINDOW_H
#define GAMECLIENT_UI_CHATWINDOW_H

#include <eng/Handle>

#include <string>

namespace GameClient {

class ChatWindow : public virtual EngObject {
public:
    // Opens the entry for typing, pre-filled with "/" when asked (whether or not it was open).
    virtual void open(bool slash) {
        entryOpen = true;
        entryText = slash ? "/" : "";
        ++opened;
    }
    bool isEntryOpen() const { return entryOpen; }

    bool entryOpen = false;
    std::string entryText;
    // How often the entry was opened.
    int opened = 0;
};
typedef eng::Handle<ChatWindow> ChatWindowPtr;

} // namespace GameClient

#endif
