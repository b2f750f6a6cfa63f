// Chat text from outside (the server's chat, level messages and slash replies, and lines typed or
// pasted by the player): the first byte is the message type, the rest the text. The message is
// built as the chat model builds it, escaped as a chat line shows it and read by the engine's
// markup parser; the text is also split and read as a chat command does. Besides memory faults, a
// finding is a stored type without a colour, a markup tag read from the text, a bracket lost or
// made up, tokens that do not give the line back, or a command number accepted that is not finite.
#include "FuzzSupport.h"

#include "ui/ChatCommands.h"
#include "ui/ChatWindow.h"
#include "ui/ChatWindowModel.h"

#include <eng/MarkupParser>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t type = static_cast<int8_t>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const GameClient::MessagePtr message(new GameClient::Message(type, text));
    if (message->type < GameClient::MessageType::Grey || message->type > GameClient::MessageType::Green)
        fuzzsupport::fail("a message was stored with a type outside 1 to 5");
    GameClient::Message::getColor(message->type);

    const std::string escaped = GameClient::ChatWindow::escapeMarkup(text);
    std::vector<eng::StyleSpan> spans;
    std::string plain;
    eng::ForumLikeMarkupParser().parse(escaped, spans, plain);
    if (!spans.empty()) fuzzsupport::fail("the escaped chat text was read as markup");
    if (std::count(plain.begin(), plain.end(), '[') != std::count(text.begin(), text.end(), '['))
        fuzzsupport::fail("an opening bracket of the chat text was lost or made up");

    const std::vector<std::string> tokens = GameClient::AbstractCommand::tokenize(text);
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) joined += (i ? " " : "") + tokens[i];
    const std::string expected = !text.empty() && text.back() == ' ' ? text.substr(0, text.size() - 1) : text;
    if (joined != expected) fuzzsupport::fail("the tokens do not give the line back");
    for (const std::string& token : tokens) {
        double value = 0.0;
        if (GameClient::AbstractCommand::readFiniteNumber(token, value) && !std::isfinite(value))
            fuzzsupport::fail("a command number that is not finite was accepted");
    }
    return 0;
}
