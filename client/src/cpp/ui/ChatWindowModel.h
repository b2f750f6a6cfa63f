// The session-wide store of the chat window's messages; one per client session, made over the
// client's window. Levels attach their chat windows to it.
#ifndef GAMECLIENT_UI_CHATWINDOWMODEL_H
#define GAMECLIENT_UI_CHATWINDOWMODEL_H

#include <eng/Handle>

namespace GameClient {

class GameWindow;

class ChatWindowModel : public virtual EngObject {
public:
    explicit ChatWindowModel(GameWindow* window) : window(window) {}
    GameWindow* getWindow() const { return window; }

private:
    GameWindow* const window;
};
typedef eng::Handle<ChatWindowModel> ChatWindowModelPtr;

} // namespace GameClient

#endif
