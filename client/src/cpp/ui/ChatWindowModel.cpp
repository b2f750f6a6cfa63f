/*
 * Keeps the recent chat messages and passes each new one to the attached listeners. An unknown
 * type becomes Grey when the message is made, so that getColor, which throws on such values, is
 * not handed one later. A joining listener first receives the typed history and the messages held,
 * then hears new ones as they are appended.
 */
#include "ui/ChatWindowModel.h"

#include <eng/Exception>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger chatWindowModelLogger("com.corvane.client.ui.models.ChatWindowModel", __FILE__);

MessageType::Value checkedType(int32_t type) {
    // Relies on the enum values running from 1 to 5 without a gap; 0 or 7 ends up as Grey.
    if (type >= MessageType::Grey && type <= MessageType::Green) return static_cast<MessageType::Value>(type);
    ENG_LOG_WARN(chatWindowModelLogger, "message type %d is no message type; shown as Grey", type);
    return MessageType::Grey;
}

} // namespace

Message::Message(int32_t type, const std::string& text) : type(checkedType(type)), text(text) {}

const eng::ColorRGBA& Message::getColor(int32_t type) {
    // Static, so the returned references stay valid after the call.
    static const eng::ColorRGBA grey(110.0f / 255.0f, 110.0f / 255.0f, 110.0f / 255.0f, 1.0f);
    static const eng::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    static const eng::ColorRGBA red(183.0f / 255.0f, 38.0f / 255.0f, 38.0f / 255.0f, 1.0f);
    static const eng::ColorRGBA yellow(1.0f, 216.0f / 255.0f, 0.0f, 1.0f);
    static const eng::ColorRGBA green(135.0f / 255.0f, 185.0f / 255.0f, 33.0f / 255.0f, 1.0f);
    switch (type) {
    case MessageType::Grey: return grey;
    case MessageType::White: return white;
    case MessageType::Red: return red;
    case MessageType::Yellow: return yellow;
    case MessageType::Green: return green;
    default: throw eng::Exception(__FILE__, __LINE__, "Invalid MessageType");
    }
}

void ChatWindowModel::appendMessage(const MessagePtr& message) {
    // The test comes before the append, so the list holds at most 101 messages.
    if (messages.size() > MaxMessages - 1) messages.pop_front();
    messages.push_back(message);
    // A listener may detach itself while it hears the message.
    const std::set<ChatWindowListenerPtr> current = listeners;
    // The copied handles keep each listener alive through the loop; one removed meanwhile still
    // hears this message.
    for (const ChatWindowListenerPtr& listener : current) listener->messageAdded(message);
}

void ChatWindowModel::addListener(const ChatWindowListenerPtr& listener) {
    listeners.insert(listener);
    listener->attached(history, messages);
}

void ChatWindowModel::removeListener(const ChatWindowListenerPtr& listener) { listeners.erase(listener); }

} // namespace GameClient
