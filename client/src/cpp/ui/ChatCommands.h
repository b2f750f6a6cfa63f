// The commands that carry out the lines of the in-level chat window. A line that begins with "/"
// and whose word is registered runs that local command; every other line goes to the default
// command, which sends it to the level facade as a server-side slash command ("/..."), an emote
// ("?...") or a chat line. Feedback is posted to the chat model in grey, usage errors in yellow.
//
// Commands are built per level by the UI manager (UIManager::registerChatCommands) and live in the
// chat window's command map. The debug commands are registered only when the session's
// debug-commands flag is set; they act on this client only, and what they send the server is
// checked by the server's own rights. Main thread only.
#ifndef GAMECLIENT_UI_CHATCOMMANDS_H
#define GAMECLIENT_UI_CHATCOMMANDS_H

#include "ui/ChatWindowModel.h"

#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class ChatWindow;
class Level;

class Command : public virtual EngObject {
public:
    // `line` is the trimmed line as typed, "/" and all.
    virtual void execute(const ChatWindowModelPtr& model, const std::string& line) = 0;
    // The command word (lower case); empty for the default command.
    virtual std::string name() const = 0;
};
typedef eng::Handle<Command> CommandPtr;

class AbstractCommand : public Command {
public:
    // Any number of arguments.
    static const int32_t AnyArguments = -1;

    AbstractCommand(const std::string& word, int32_t expectedArguments, Level* level)
        : word(word), expectedArguments(expectedArguments), level(level) {}

    // Splits the line at single blanks; runs the body when the count fits, else posts the usage
    // line in yellow.
    void execute(const ChatWindowModelPtr& model, const std::string& line) override;
    std::string name() const override { return word; }
    virtual void run(const ChatWindowModelPtr& model, const std::string& line,
                     const std::vector<std::string>& tokens) = 0;
    virtual std::string usage() const { return std::string(); }

    // The text before the first blank is a token and the rest is split again; the last piece is a
    // token unless empty. Two blanks in a row give an empty token; a trailing blank none.
    static std::vector<std::string> tokenize(const std::string& line);
    // A decimal number read from the argument's leading characters; false when they hold none or
    // the number is not finite ("nan", "inf", "1e999").
    static bool readFiniteNumber(const std::string& text, double& value);

protected:
    std::string word;
    int32_t expectedArguments;
    Level* level;
};

// "/..." to the server's slash commands, "?..." as an emote, anything else said in the level.
class DefaultCommand : public Command {
public:
    explicit DefaultCommand(Level* level) : level(level) {}
    void execute(const ChatWindowModelPtr& model, const std::string& line) override;
    std::string name() const override { return std::string(); }

private:
    Level* level;
};

// Builds the default command and the commands of the level, in their order of registration,
// and registers them with the chat window.
void registerChatCommands(ChatWindow* window, Level* level, bool debugCommands);

} // namespace GameClient

#endif
