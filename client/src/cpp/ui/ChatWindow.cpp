/*
 * Shows chat messages as fading lines in a scrolled column and hands typed lines to commands. A
 * new message is escaped and queued; update turns at most one queued message into a line per call
 * and counts down the lines with time left. Line controls move between the visible list, newest
 * first, and a free list that addFeed draws on. The model reaches the window through a listener
 * holding a raw pointer, so detach or the destructor has to remove that listener before the window
 * is gone.
 */
#include "ui/ChatWindow.h"

#include "client/uires/Grid.h"
#include "client/uires/UIResources.h"
#include "client/uires/VBox.h"
#include "panels/MenuInterface.h"
#include "panels/SubTexPanel.h"
#include "ui/ChatCommands.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Layout/Position.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <algorithm>

namespace GameClient {

const float FeedMessage::Lifetime = 15.0f;
const float FeedMessage::FadeDuration = 2.0f;

namespace {

int toByte(float component) { return static_cast<int>(component * 255.0f); }

} // namespace

// --- FeedMessage ---

FeedMessage::FeedMessage(Gwen::Controls::Base* parent, const ChatMessagePtr& record)
    : Gwen::Controls::Rectangle(parent, ""), label(nullptr), naturalWidth(0), alpha(1.0f), remaining(Lifetime) {
    SetColor(Gwen::Color(255, 255, 255, 0));
    SetMouseInputEnabled(false);
    label = new Gwen::Controls::Label(this, "FeedMessage");
    UIResources::applyStyle(label);
    label->SetDock(Gwen::Pos::Fill);
    label->SetMarkup(true);
    label->SetMouseInputEnabled(false);
    label->textChangedEvent.AddControl(this, &FeedMessage::onTextChanged);
    setMessage(record);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void FeedMessage::onTextChanged(Gwen::Controls::Base*) {
    Gwen::Skin::Base* skin = label->GetSkin();
    Gwen::Renderer::Base* render = skin ? skin->GetRender() : nullptr;
    naturalWidth = render ? render->MeasureText(label->GetFont(), label->GetText(), true).x : 0;
}

// Also resets a reused line: without the fresh alpha, time and Show, it would stay hidden or faded
// as its last message left it. The type must be 1 to 5, because getColor throws for others.
void FeedMessage::setMessage(const ChatMessagePtr& record) {
    alpha = 1.0f;
    remaining = Lifetime;
    const eng::ColorRGBA& colour = Message::getColor(record->type);
    label->SetTextColor(Gwen::Color(toByte(colour.r), toByte(colour.g), toByte(colour.b), 255));
    label->SetText(record->text);
    label->SizeToContents();
    label->Show();
    SetHeight(label->Height());
}

void FeedMessage::setOpen(bool open) {
    // While time is left only the text's opacity changes; alpha keeps the faded value, so closing
    // can return to it. A line that has run out is switched by hiding instead.
    if (remaining > 0.0f) {
        Gwen::Color colour = label->GetTextControl()->TextColor();
        colour.a = open ? 255 : toByte(alpha);
        label->SetTextColor(colour);
    } else {
        label->SetHidden(!open);
    }
}

bool FeedMessage::fade(bool open, float dt) {
    remaining -= dt;
    if (remaining >= FadeDuration) return remaining <= 0.0f;
    if (!open) {
        // The 0.5 is 1 / FadeDuration and has to change with that constant. With 1 second left
        // alpha is 0.5, which toByte truncates to 127.
        alpha = std::min(1.0f, std::max(0.0f, remaining * 0.5f));
        if (alpha == 0.0f) {
            // The spent line is hidden with its opacity put back to 1, so that setOpen(true) only
            // has to unhide it.
            alpha = 1.0f;
            label->Hide();
        }
        Gwen::Color colour = label->GetTextControl()->TextColor();
        colour.a = toByte(alpha);
        label->SetTextColor(colour);
    }
    return remaining <= 0.0f;
}

void FeedMessage::PostLayout(Gwen::Skin::Base*) {
    const bool wrap = naturalWidth >= Width();
    // Only a change of the wrap state resizes the line; without this return, every pass would
    // invalidate the parent and ask for another layout.
    if (label->Wrap() == wrap) return;
    label->SetWrap(wrap);
    label->SizeToContents();
    SetHeight(label->Height());
    if (GetParent()) GetParent()->Invalidate();
}

// --- ChatScrollPanel ---

ChatScrollPanel::Viewport::Viewport(ChatScrollPanel* panel, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Viewport"), panel(panel) {}

void ChatScrollPanel::Viewport::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    panel->layOutContent();
}

void ChatScrollPanel::Viewport::PostLayout(Gwen::Skin::Base*) {
    panel->recomputeMaxOffset();
    VBox* content = panel->clientArea;
    // Anchors the content to the viewport's bottom. With a viewport 150 high and content 400 high,
    // offset 0 gives y = -250 and shows the newest line; the largest offset, 249, gives y = -1.
    // Content only 100 high sits at y = 50, with the gap above it.
    const int y = panel->offset + Height() - content->Height();
    if (content->X() != 0 || content->Y() != y) content->SetPos(0, y);
}

ChatScrollPanel::ChatScrollPanel(Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "ChatScrollPanel"), clientArea(nullptr), viewport(nullptr), upButton(nullptr),
      downButton(nullptr), bottomButton(nullptr), maxOffset(0), offset(0) {
    SetMouseInputEnabled(false);

    // The button column, its grid at the column's bottom.
    Gwen::Controls::Layout::Position* column = new Gwen::Controls::Layout::Position(this);
    column->SetPosition(Gwen::Pos::Bottom);
    column->SetDock(Gwen::Pos::Left);
    column->SetMouseInputEnabled(false);
    Grid* grid = new Grid(column);
    grid->rows = 3;
    grid->columns = 1;
    grid->cellCount = 3;
    grid->spacing = 2;
    grid->SetMouseInputEnabled(false);
    grid->SetPadding(Gwen::Padding(5, 0, 0, 0));
    // Three buttons of 25 with two gaps of 2 make the height of 79.
    grid->SetSize(25, 79);
    struct Spec {
        const char* name;
        IconButton** button;
        void (ChatScrollPanel::*action)(Gwen::Controls::Base*);
    };
    const Spec specs[] = {{"down", &downButton, &ChatScrollPanel::scrollDown},
                          {"up", &upButton, &ChatScrollPanel::scrollUp},
                          {"bottom", &bottomButton, &ChatScrollPanel::scrollBottom}};
    for (const Spec& spec : specs) {
        const std::string base = std::string("arrow.") + spec.name;
        IconButton* button = new IconButton(base + ".normal", base + ".hover", base + ".pressed", base + ".disabled",
                                            grid, "");
        button->SetSize(25, 25);
        button->SetDisabled(true);
        button->pressEvent.AddControl(this, spec.action);
        *spec.button = button;
    }
    column->SizeToChildren(true, true);

    viewport = new Viewport(this, this);
    UIResources::applyLayoutStyle(viewport);
    viewport->SetMouseInputEnabled(false);
    viewport->SetDock(Gwen::Pos::Fill);
    clientArea = new VBox(viewport, "ClientArea");
    clientArea->SetMouseInputEnabled(false);
}

void ChatScrollPanel::layOutContent() {
    // The width comes first because a line's wrapping, and so its height, depends on it;
    // afterwards only the column's height follows its children.
    clientArea->SetWidth(viewport->Width());
    clientArea->LayoutNow(GetSkin());
    clientArea->SizeToChildren(false, true);
}

void ChatScrollPanel::recomputeMaxOffset() {
    const int32_t value = std::max(0, clientArea->Height() - viewport->Height() - 1);
    if (value == maxOffset) return;
    maxOffset = value;
    updateButtons();
}

void ChatScrollPanel::addLine(FeedMessage* line) {
    line->SetParent(clientArea);
    clientArea->weights[line] = 0.0f; // a line keeps its own height
    clientArea->Invalidate();
    layOutContent();
    recomputeMaxOffset();
    // Puts the view back at the newest line even if the player had scrolled to older ones. The
    // layout above has to be done by then, as maxOffset is computed from the content's height.
    scrollToBottom();
}

// The line leaves without a parent, so the tree no longer deletes it and the caller has to keep
// it. Its weights entry goes too, since that map is keyed by the pointer.
void ChatScrollPanel::removeLine(FeedMessage* line) {
    line->SetParent(nullptr);
    clientArea->weights.erase(line);
    layOutContent();
    recomputeMaxOffset();
    updateButtons();
    viewport->Invalidate();
}

void ChatScrollPanel::scrollToBottom() {
    offset = 0;
    maxOffset = std::max(0, clientArea->Height() - viewport->Height() - 1);
    updateButtons();
    viewport->Invalidate();
}

void ChatScrollPanel::updateButtons() {
    // The offset counts how far the content is moved down from its newest position, so maxOffset
    // limits the down button, while up and bottom end at 0.
    downButton->SetDisabled(offset >= maxOffset);
    upButton->SetDisabled(offset < 1);
    bottomButton->SetDisabled(offset < 1);
}

// Moves the content down and so brings older lines into view, ending at maxOffset: with a maximum
// of 30 the offset goes 0, 19, 30. From there scrollUp returns through 11 to 0.
void ChatScrollPanel::scrollDown(Gwen::Controls::Base*) {
    offset = std::min(offset + ScrollStep, maxOffset);
    updateButtons();
    viewport->Invalidate();
}

void ChatScrollPanel::scrollUp(Gwen::Controls::Base*) {
    offset = offset - ScrollStep > 0 ? offset - ScrollStep : 0;
    updateButtons();
    viewport->Invalidate();
}

void ChatScrollPanel::scrollBottom(Gwen::Controls::Base*) { scrollToBottom(); }

void ChatScrollPanel::showButtons(bool show) {
    downButton->SetHidden(!show);
    upButton->SetHidden(!show);
    bottomButton->SetHidden(!show);
}

// --- ChatTextField ---

ChatTextField::ChatTextField(ChatWindow* window, Gwen::Controls::Base* parent)
    : TouchTextBox(parent, "ChatTextBox"), window(window), historyIndex(0) {
    UIResources::applyTextBoxStyle(this);
    SetMaxLength(MaxLength);
    SetForbiddenCharacters("\n");
}

// A line that is empty after trimming submits nothing; the field is still cleared and the window
// closed. The text is copied first because submitLine empties the field.
void ChatTextField::OnReturnPressed() {
    TouchTextBox::OnReturnPressed();
    std::string line = GetText();
    trim(line);
    if (!line.empty()) {
        window->submitLine(line);
        window->getModel()->history.push_back(line);
        // The window seeded its history from the model's; both grow alike.
        if (&window->getHistory() != &window->getModel()->history) window->getHistory().push_back(line);
    }
    SetText("");
    window->close();
    historyIndex = 0;
}

bool ChatTextField::OnKeyReturn(bool down) {
    if (down) OnReturnPressed();
    return true;
}

void ChatTextField::showHistoryEntry() {
    const std::vector<std::string>& history = window->getHistory();
    if (historyIndex == 0 || historyIndex > history.size()) return;
    // Index 1 is the newest: of three entries, 1 reads element 2 and 3 reads element 0.
    SetText(history[history.size() - historyIndex]);
    MoveCaretToEnd();
}

bool ChatTextField::OnKeyUp(bool down) {
    if (!down) return true;
    const std::size_t count = window->getHistory().size();
    if (historyIndex < count) ++historyIndex;
    showHistoryEntry();
    return true;
}

bool ChatTextField::OnKeyDown(bool down) {
    if (!down) return true;
    // The index is unsigned and is held at 1 instead of dropping further, so Down pressed at 0
    // shows the newest entry. With an empty history showHistoryEntry ignores the 1.
    historyIndex = historyIndex > 1 ? historyIndex - 1 : 1;
    showHistoryEntry();
    return true;
}

bool ChatTextField::OnKeyEscape(bool down) {
    if (!down) return true;
    SetText("");
    window->close();
    return true;
}

// --- ChatMessageListener ---

void ChatMessageListener::messageAdded(const MessagePtr& message) { window->messageAdded(message->type, message->text); }

void ChatMessageListener::attached(std::vector<std::string>& history, const std::deque<MessagePtr>& messages) {
    if (&history != &window->getHistory()) window->getHistory() = history;
    for (const MessagePtr& message : messages) window->addOldMessage(message->type, message->text);
}

// --- ChatWindow ---

ChatWindow::ChatWindow(Gwen::Controls::Base* parent, UIManager* uiManager, const ChatWindowModelPtr& model)
    : Gwen::Controls::Base(parent, "ChatWindow"), openFlag(true), updaterRegistered(false), spacer(nullptr),
      scrollPanel(nullptr), textField(nullptr), model(model), uiManager(uiManager) {
    // The toolkit tree owns the window; the handles that the updaters and commands take never
    // delete it.
    setNoDelete(true);

    spacer = new Gwen::Controls::Base(this, "");
    spacer->SetMouseInputEnabled(false);
    spacer->SetDock(Gwen::Pos::Fill);
    spacer->SetSize(BaseWidth, BaseHeight);

    Gwen::Controls::Base* inputRow = new Gwen::Controls::Base(this, "");
    inputRow->SetDock(Gwen::Pos::Bottom);
    textField = new ChatTextField(this, inputRow);
    textField->SetDock(Gwen::Pos::Fill);
    inputRow->SizeToChildren(true, true);
    inputRow->SetMouseInputEnabled(false);

    scrollPanel = new ChatScrollPanel(this);
    scrollPanel->SetDock(Gwen::Pos::Fill);

    SizeToChildren(true, true);
    SetMouseInputEnabled(false);

    listener = new ChatMessageListener(this);
    // Attaching replays the model's messages at once through addOldMessage, so the scroll panel
    // must exist by here. openFlag is still true, so these lines start out shown, and the close at
    // the end hides them.
    model->addListener(listener);

    UIResources::applyScaleRecursive(this, false, UIResources::uiScale);
    SetScale(UIResources::uiScale);
    // Has an effect only because openFlag starts as true; close returns early on a closed window.
    close();
}

ChatWindow::~ChatWindow() {
    // A canvas torn down without the UI manager's teardown: the session's model must not keep a
    // listener that points here.
    if (listener && model) model->removeListener(listener);
    // Free lines have no parent, so they are deleted here; visible ones are left to the toolkit
    // tree as its children.
    for (FeedMessage* line : freeLines) delete line;
    freeLines.clear();
}

std::string ChatWindow::escapeMarkup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 4);
    // The markup reads "\\" as a pair, so an odd run of backslashes before a "[" would take the
    // escape's own backslash and leave the bracket to open a tag: such a run gets one more.
    std::size_t backslashes = 0;
    // For example, a\[b has a run of one and becomes a\\\[b: one pair, then the escaped bracket. A
    // run that no bracket follows is copied unchanged.
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            escaped += c;
            continue;
        }
        if (c == '[') {
            if (backslashes % 2) escaped += '\\';
            escaped += '\\';
        }
        escaped += c;
        backslashes = 0;
    }
    return escaped;
}

void ChatWindow::open(bool withSlash) {
    openFlag = true;
    textField->Show();
    textField->Focus();
    scrollPanel->showButtons(true);
    if (withSlash) {
        textField->SetText("/");
        textField->MoveCaretToEnd();
    }
    for (FeedMessage* line : visible) line->setOpen(true);
}

void ChatWindow::close() {
    // Makes a repeated close do nothing, so closedEvent fires at most once for each time the
    // window was open.
    if (!openFlag) return;
    openFlag = false;
    if (textField->HasFocus()) textField->Blur();
    textField->Hide();
    scrollPanel->showButtons(false);
    scrollPanel->scrollToBottom();
    for (FeedMessage* line : visible) line->setOpen(false);
    closedEvent.Call(this);
}

// submitLine looks words up in lower case and without the slash, so a name has to be in that form
// to be found.
void ChatWindow::registerCommand(const eng::Handle<Command>& command) { commands[command->name()] = command; }

void ChatWindow::submitLine(const std::string& line) {
    eng::Handle<Command> command = defaultCommand;
    if (!line.empty() && line[0] == '/') {
        const std::size_t blank = line.find(' ');
        // For "/Help me" the blank is at 5 and the word is "Help", looked up as "help". "/ me"
        // gives an empty word and goes to the default command.
        const std::string word = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
        if (!word.empty()) {
            const auto found = commands.find(toLower(word));
            if (found != commands.end() && found->second) command = found->second;
        }
    }
    // The command gets the whole line, slash included. With no default command set, an unmatched
    // line is dropped.
    if (command) command->execute(model, line);
    textField->SetText("");
}

void ChatWindow::messageAdded(MessageType::Value type, const std::string& text) {
    const ChatMessagePtr record(new ChatMessage(type, escapeMarkup(text)));
    if (uiManager) {
        // One registration serves a whole burst; update clears the flag when it reports that it is
        // finished, and the next message registers again.
        if (!updaterRegistered) {
            updaterRegistered = true;
            uiManager->addUpdater(this);
        }
    } else {
        // Cancelling first leaves a single animation, however many messages arrive.
        Gwen::Anim::Cancel(this);
        Gwen::Anim::Add(this, new UpdaterThink<ChatWindow>());
    }
    pending.push_back(record);
}

void ChatWindow::addOldMessage(MessageType::Value type, const std::string& text) {
    const ChatMessagePtr record(new ChatMessage(type, escapeMarkup(text)));
    FeedMessage* line = addFeed(record);
    // Must come before setOpen, which for a line with time left would only set the opacity and
    // leave it visible in the closed window.
    line->setRemaining(0.0f);
    line->setOpen(openFlag);
}

bool ChatWindow::update(float dt) {
    if (!pending.empty()) {
        const ChatMessagePtr record = pending.front();
        pending.pop_front();
        addFeed(record);
    }
    bool finished = pending.empty();
    for (FeedMessage* line : visible) {
        if (line->getRemaining() <= 0.0f) break; // every older line has run out too
        line->fade(openFlag, dt);
        // Holds even if this step used up the line's time, so the updater ends one call later.
        finished = false;
    }
    if (finished) updaterRegistered = false;
    return finished;
}

FeedMessage* ChatWindow::addFeed(const ChatMessagePtr& record) {
    // With 101 lines held, the oldest is recycled before the new one joins, so the count never
    // passes 101 and the freed control is reused at once.
    if (visible.size() > MaxVisibleLines - 1) recycle(visible.back());
    FeedMessage* line;
    if (!freeLines.empty()) {
        line = freeLines.back();
        freeLines.pop_back();
        // Joined to the column before its text is set, because onTextChanged needs a skin to
        // measure with.
        scrollPanel->addLine(line);
        line->setMessage(record);
    } else {
        // Built in the column, so that its text is measured with the canvas's skin.
        line = new FeedMessage(scrollPanel->getClientArea(), record);
        scrollPanel->addLine(line);
    }
    visible.push_front(line);
    return line;
}

void ChatWindow::recycle(FeedMessage* line) {
    // A line belongs to just one of the two lists: the destructor deletes the free ones, so they
    // must be out of the tree.
    visible.remove(line);
    scrollPanel->removeLine(line);
    freeLines.push_back(line);
}

void ChatWindow::detach() {
    if (uiManager) {
        if (updaterRegistered) {
            updaterRegistered = false;
            uiManager->removeUpdater(this);
        }
    } else {
        Gwen::Anim::Cancel(this);
    }
    // Clearing the handle afterwards keeps the destructor or a second detach from removing the
    // listener again.
    if (listener) model->removeListener(listener);
    listener = nullptr;
}

} // namespace GameClient
