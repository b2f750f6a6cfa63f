// The session-wide store of the chat window's messages; one per client session, made over the
// client's window. Levels attach their chat windows to it. Lines are added on the main thread;
// another thread's line is handed to the main thread's queue.
#ifndef GAMECLIENT_UI_CHATWINDOWMODEL_H
#define GAMECLIENT_UI_CHATWINDOWMODEL_H

#include "client/GameWindow.h"
#include "util/GameTask.h"

#include <eng/ColorRGBA>
#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class ChatWindowModel : public virtual EngObject {
public:
    // Message type 3, combat lines, shows red.
    enum MessageType : int32_t { Combat = 3 };

    struct Message {
        int32_t type;
        std::string text;
    };

    explicit ChatWindowModel(GameWindow* window) : window(window) {}
    GameWindow* getWindow() const { return window; }

    // Appends a line: at once on the main thread (or without a window), else through a task on
    // the window's main queue.
    void addMessage(int32_t type, const std::string& text) {
        if (!window || GameWindow::isMainThread()) {
            messages.push_back(Message{type, text});
            return;
        }
        window->getMainQueue()->enqueue(
            new GameTaskImplWithParam2<ChatWindowModel, ChatWindowModel, int32_t, std::string, int32_t,
                                       const std::string&>(this, &ChatWindowModel::addLater, type, text));
    }
    const std::vector<Message>& getMessages() const { return messages; }

    // The colour of a line of the type: combat lines red (183, 38, 38), the others white.
    static eng::ColorRGBA colourOf(int32_t type) {
        if (type == Combat) return eng::ColorRGBA(183.0f / 255.0f, 38.0f / 255.0f, 38.0f / 255.0f, 1.0f);
        return eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    }

private:
    // A line handed over from another thread; dropped when the queue is torn down.
    void addLater(bool cancelled, int32_t type, const std::string& text) {
        if (!cancelled) messages.push_back(Message{type, text});
    }

    GameWindow* const window;
    std::vector<Message> messages;
};
typedef eng::Handle<ChatWindowModel> ChatWindowModelPtr;

} // namespace GameClient

#endif
