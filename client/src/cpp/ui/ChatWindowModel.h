// The session-wide store behind the in-level chat window: the last messages shown in the chat,
// each with a type that decides its colour, and the lines the player has typed. One model is made
// with the client session over the client's window and outlives the levels; each level's chat
// window attaches to it as a listener and detaches at the level's teardown, so messages and typed
// history carry over from one level to the next.
//
// Producers call addMessage from any thread (Ice dispatch and reply threads, the worker executor):
// on the main thread the message is appended at once, elsewhere it travels to the main thread as a
// task on the window's main queue. Everything else is main thread only.
#ifndef GAMECLIENT_UI_CHATWINDOWMODEL_H
#define GAMECLIENT_UI_CHATWINDOWMODEL_H

#include "client/GameWindow.h"
#include "util/GameTask.h"

#include <eng/ColorRGBA>
#include <eng/Handle>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

// What a message is, which decides only the colour of its text. The values are named as
// MessageType::Grey and so on and convert to the 32-bit integer that producers pass.
struct MessageType {
    enum Value : int32_t {
        Grey = 1,   // system messages and the feedback of chat commands
        White = 2,  // player chat
        Red = 3,    // combat reports in combat-debug mode
        Yellow = 4, // lobby presence notices and usage errors of chat commands
        Green = 5   // a character's speech of the second kind
    };
};

class Message : public virtual EngObject {
public:
    // A type outside 1 to 5 is stored as Grey, logged at Warn: a message must never make a
    // chat window fail when it asks for the colour in a frame.
    Message(int32_t type, const std::string& text);

    // The constant colour of the type (RGBA floats, alpha 1); eng::Exception "Invalid
    // MessageType" for any other value.
    static const eng::ColorRGBA& getColor(int32_t type);

    MessageType::Value type;
    // The full line as shown, already composed by the producer.
    std::string text;
};
typedef eng::Handle<Message> MessagePtr;

class ChatWindowListener : public virtual EngObject {
public:
    // A message was appended to the model.
    virtual void messageAdded(const MessagePtr& message) = 0;
    // The listener has just been added: everything the model holds so far, oldest first.
    virtual void attached(std::vector<std::string>& history, const std::deque<MessagePtr>& messages) = 0;
};
typedef eng::Handle<ChatWindowListener> ChatWindowListenerPtr;

class ChatWindowModel : public virtual EngObject {
public:
    // The most messages kept: the oldest goes when a new one arrives with more than 100 held.
    static const std::size_t MaxMessages = 101;

    // `window` owns the main-thread queue that other threads' messages travel through; without one
    // (tests, tools) every message is appended at once.
    explicit ChatWindowModel(GameWindow* window) : window(window) {}
    GameWindow* getWindow() const { return window; }

    // Any thread. `type` is a MessageType.
    void addMessage(int32_t type, const std::string& text);
    // Main thread: appends (dropping the oldest past the bound) and tells every listener.
    void appendMessage(const MessagePtr& message);
    // Main thread: the listener joins and receives the history and the messages held so far.
    void addListener(const ChatWindowListenerPtr& listener);
    // Main thread; a listener that is not attached changes nothing.
    void removeListener(const ChatWindowListenerPtr& listener);

    const std::deque<MessagePtr>& getMessages() const { return messages; }
    const std::set<ChatWindowListenerPtr>& getListeners() const { return listeners; }

    // The lines the player has submitted in any level's chat window, oldest first; the chat window
    // appends to it, and it is never trimmed.
    std::vector<std::string> history;

private:
    GameWindow* const window;
    std::set<ChatWindowListenerPtr> listeners;
    std::deque<MessagePtr> messages;
};
typedef eng::Handle<ChatWindowModel> ChatWindowModelPtr;

// A message handed over from another thread. It is appended also when its queue runs it with the
// cancelled flag, so a message posted just before the queue is torn down still reaches the model.
class ChatWindowAddTask : public GameTask {
public:
    ChatWindowAddTask(ChatWindowModel* model, const MessagePtr& message) : model(model), message(message) {}
    void run(bool) override { model->appendMessage(message); }

private:
    // Counted: the model lives while the task waits.
    eng::Handle<ChatWindowModel> model;
    MessagePtr message;
};

inline void ChatWindowModel::addMessage(int32_t type, const std::string& text) {
    const MessagePtr message(new Message(type, text));
    if (!window || GameWindow::isMainThread()) {
        appendMessage(message);
        return;
    }
    window->getMainQueue()->enqueue(new ChatWindowAddTask(this, message));
}

} // namespace GameClient

#endif
