// The in-level chat of the HUD: a column of recent message lines with a text field below it, a
// control of the Gwen HUD canvas. Closed, it shows only the lines of the last 15 seconds, fading
// over their last 2; open, every kept line at full opacity, the text field with the keyboard focus
// and three scroll buttons. A line confirmed with Enter goes to the chat commands: a "/" line whose
// word names a local command runs it, every other line goes to the default command (the server).
//
// The window listens to the session's chat model from its construction until detach. New messages
// wait in `pending` and become lines one per update, so a burst spreads its layout over frames;
// the window is one of the UI manager's updaters while it has pending messages or fading lines
// (without a UI manager, a toolkit animation drives it). Line controls are reused: the oldest
// line past 101 goes to a free list and takes the next message.
//
// The toolkit tree owns the window (it never deletes itself through a handle). Main thread only.
#ifndef GAMECLIENT_UI_CHATWINDOW_H
#define GAMECLIENT_UI_CHATWINDOW_H

#include "client/uires/TouchTextBox.h"
#include "ui/ChatCommands.h"
#include "ui/ChatWindowModel.h"
#include "ui/RemovableUpdater.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class ChatWindow;
class IconButton;
class UIManager;
class VBox;

// The window's own record of a message; the text is already escaped for the line's markup.
class ChatMessage : public virtual EngObject {
public:
    ChatMessage(MessageType::Value type, const std::string& text) : type(type), text(text) {}
    MessageType::Value type;
    std::string text;
};
typedef eng::Handle<ChatMessage> ChatMessagePtr;

// One shown line: a transparent rectangle holding a label with markup.
class FeedMessage : public Gwen::Controls::Rectangle {
public:
    static const float Lifetime;     // seconds a line shows in the closed window
    static const float FadeDuration; // over its last seconds it fades

    FeedMessage(Gwen::Controls::Base* parent, const ChatMessagePtr& record);

    // Full opacity, a fresh lifetime, the type's colour and the record's text.
    void setMessage(const ChatMessagePtr& record);
    void setOpen(bool open);
    // Counts the line's time down; in the closed window it fades over the last 2 seconds and then
    // hides. True once its time has run out.
    bool fade(bool open, float dt);
    // A line wider than the viewport wraps.
    void PostLayout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getLabel() const { return label; }
    int getNaturalWidth() const { return naturalWidth; }
    float getAlpha() const { return alpha; }
    float getRemaining() const { return remaining; }
    void setRemaining(float seconds) { remaining = seconds; }

private:
    void onTextChanged(Gwen::Controls::Base* control);

    Gwen::Controls::Label* label;
    int32_t naturalWidth;
    float alpha;
    float remaining;
};

// The scrolled column of lines with its three buttons.
class ChatScrollPanel : public Gwen::Controls::Base {
public:
    static const int ScrollStep = 19;

    // Clips the content column; at offset 0 the newest line sits at its bottom edge.
    class Viewport : public Gwen::Controls::Base {
    public:
        Viewport(ChatScrollPanel* panel, Gwen::Controls::Base* parent);
        void Layout(Gwen::Skin::Base* skin) override;
        void PostLayout(Gwen::Skin::Base* skin) override;

    private:
        ChatScrollPanel* panel;
    };

    ChatScrollPanel(Gwen::Controls::Base* parent);

    void addLine(FeedMessage* line);
    void removeLine(FeedMessage* line);
    void scrollToBottom();
    void updateButtons();
    // The button presses.
    void scrollDown(Gwen::Controls::Base* = nullptr);
    void scrollUp(Gwen::Controls::Base* = nullptr);
    void scrollBottom(Gwen::Controls::Base* = nullptr);
    void showButtons(bool show);

    VBox* getClientArea() const { return clientArea; }
    Viewport* getViewport() const { return viewport; }
    IconButton* getUpButton() const { return upButton; }
    IconButton* getDownButton() const { return downButton; }
    IconButton* getBottomButton() const { return bottomButton; }
    int32_t getOffset() const { return offset; }
    int32_t getMaxOffset() const { return maxOffset; }

private:
    friend class Viewport;
    // max(0, content height − viewport height − 1); the buttons follow when it changed.
    void recomputeMaxOffset();
    void layOutContent();

    VBox* clientArea;
    Viewport* viewport;
    IconButton* upButton;
    IconButton* downButton;
    IconButton* bottomButton;
    int32_t maxOffset;
    int32_t offset;
};

// The input line: Enter submits, Up and Down walk the typed history, Escape clears and closes.
class ChatTextField : public TouchTextBox {
public:
    static const int MaxLength = 256;

    explicit ChatTextField(ChatWindow* window, Gwen::Controls::Base* parent);

    void OnReturnPressed() override;
    // Enter acts as the key goes down: the release of the Return that opened the window must not
    // send the empty field at once.
    bool OnKeyReturn(bool down) override;
    bool OnKeyUp(bool down) override;
    bool OnKeyDown(bool down) override;
    bool OnKeyEscape(bool down) override;

    uint32_t getHistoryIndex() const { return historyIndex; }

private:
    void showHistoryEntry();

    ChatWindow* window;
    // 0 while not browsing; 1 is the newest history entry.
    uint32_t historyIndex;
};

// Hears the model on behalf of its window.
class ChatMessageListener : public ChatWindowListener {
public:
    explicit ChatMessageListener(ChatWindow* window) : window(window) {}
    void messageAdded(const MessagePtr& message) override;
    void attached(std::vector<std::string>& history, const std::deque<MessagePtr>& messages) override;

private:
    ChatWindow* window;
};

class ChatWindow : public Gwen::Controls::Base, public RemovableUpdater {
public:
    static const std::size_t MaxVisibleLines = 101;
    static const int BaseWidth = 400;
    static const int BaseHeight = 150;

    // Builds the window under `parent` (the Gwen HUD canvas), attaches it to the model and ends
    // closed. `uiManager` may be null: the window then drives its own updates.
    ChatWindow(Gwen::Controls::Base* parent, UIManager* uiManager, const ChatWindowModelPtr& model);
    ~ChatWindow() override;

    // The level's chat trigger: open for typing; with `withSlash` the field starts with "/".
    void open(bool withSlash);
    void close();
    bool isEntryOpen() const { return openFlag; }

    // The command's word now runs it, replacing an earlier command of that word.
    void registerCommand(const eng::Handle<Command>& command);
    // Runs every line that no local command takes.
    void setDefaultCommand(const eng::Handle<Command>& command) { defaultCommand = command; }
    const std::map<std::string, eng::Handle<Command> >& getCommands() const { return commands; }

    // The text field's line: the command it names, or the default command, runs with the model.
    void submitLine(const std::string& line);
    // The listener's calls: a new message (shown on a later update) and a replayed one (made a line
    // at once, hidden unless open, never fading).
    void messageAdded(MessageType::Value type, const std::string& text);
    void addOldMessage(MessageType::Value type, const std::string& text);

    void reset() override {}
    // One pending message becomes a line, and the lines with time left fade; true once there is
    // nothing left to do.
    bool update(float dt) override;
    // The toolkit animation's step when the window has no UI manager.
    bool think(float dt) { return update(dt); }
    // Leaves the UI manager's updaters (or cancels its animation) and the model.
    void detach();

    // The typed lines of this window, oldest first.
    std::vector<std::string>& getHistory() { return history; }
    const ChatWindowModelPtr& getModel() const { return model; }
    ChatTextField* getTextField() const { return textField; }
    ChatScrollPanel* getScrollPanel() const { return scrollPanel; }
    // Newest first.
    const std::list<FeedMessage*>& getVisibleLines() const { return visible; }
    const std::list<FeedMessage*>& getFreeLines() const { return freeLines; }
    const std::list<ChatMessagePtr>& getPending() const { return pending; }
    bool isUpdaterRegistered() const { return updaterRegistered; }

    // Fired by close with the window.
    Gwen::Event::HandlerList closedEvent;

    // Every "[" becomes "\[", so the line's markup never reads the player's text as a tag (a
    // backslash run before it is made even, so that it cannot take the escape).
    static std::string escapeMarkup(const std::string& text);

private:
    FeedMessage* addFeed(const ChatMessagePtr& record);
    void recycle(FeedMessage* line);

    std::map<std::string, eng::Handle<Command> > commands;
    bool openFlag;
    bool updaterRegistered;
    Gwen::Controls::Base* spacer;
    ChatScrollPanel* scrollPanel;
    ChatTextField* textField;
    std::list<ChatMessagePtr> pending;
    std::list<FeedMessage*> visible;
    std::vector<std::string> history;
    std::list<FeedMessage*> freeLines;
    eng::Handle<ChatMessageListener> listener;
    ChatWindowModelPtr model;
    UIManager* uiManager;
    eng::Handle<Command> defaultCommand;
};
typedef eng::Handle<ChatWindow> ChatWindowPtr;

} // namespace GameClient

#endif
