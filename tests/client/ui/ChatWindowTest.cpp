// The in-level chat: the session's chat model on its own; the chat window and its commands in the
// running HUD (the harness's GL window, real SDL events typed into the window's pump, the level's
// chat trigger, the recording level facade of the scene kit).
#include "client/ui/support/HudHarness.h"

#include "client/CameraControl.h"
#include "client/GameWindow.h"
#include "client/post/PostEffectRenderer.h"
#include "client/uires/VBox.h"
#include "panels/SubTexPanel.h"
#include "ui/ChatCommands.h"
#include "ui/ChatWindow.h"
#include "ui/ChatWindowModel.h"

#include "support/CaptureAppender.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Layout/Position.h>

#include <eng/BMText>
#include <eng/FontProvider>
#include <eng/MarkupParser>
#include <eng/Node>
#include <eng/RenderedText>
#include <eng/SceneHints>
#include <eng/Pass>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace GameClient;

namespace {

// Records what the model tells it.
class RecordingListener : public ChatWindowListener {
public:
    // Only the text is kept, so tests can compare plain strings; the type is checked through the
    // model instead.
    void messageAdded(const MessagePtr& message) override { added.push_back(message->text); }
    // The history is replaced as a whole and the messages are appended. Copying the history leaves
    // the model's own list, which arrives as a changeable reference, as it was.
    void attached(std::vector<std::string>& history, const std::deque<MessagePtr>& messages) override {
        attachedHistory = history;
        for (const MessagePtr& message : messages) attachedMessages.push_back(message->text);
    }
    // Live messages go here and replayed ones go to the two lists below, so a test can tell which
    // way a message reached the listener.
    std::vector<std::string> added;
    std::vector<std::string> attachedHistory;
    std::vector<std::string> attachedMessages;
};

std::string numbered(int i) { return "line " + std::to_string(i); }

} // namespace

// --- the model ---

TEST(ChatWindowModelTest, After150MessagesTheLast101AreKeptAndListenersHearEach) {
    // With a null window there is no main queue to wait for: each message is stored and announced
    // before addMessage returns.
    const ChatWindowModelPtr model(new ChatWindowModel(nullptr));
    const eng::Handle<RecordingListener> listener(new RecordingListener);
    model->addListener(listener);
    for (int i = 1; i <= 150; ++i) model->addMessage(MessageType::White, numbered(i));
    // Of 150 messages the oldest 49 are dropped, so the first one held is 150 - 101 + 1 = 50.
    ASSERT_EQ(101u, model->getMessages().size());
    EXPECT_EQ(numbered(50), model->getMessages().front()->text);
    EXPECT_EQ(numbered(150), model->getMessages().back()->text);
    // The limit applies to what is stored, not to what is announced: listeners also heard the 49
    // messages that are gone by now.
    EXPECT_EQ(150u, listener->added.size());
}

TEST(ChatWindowModelTest, AListenerAddedLaterIsReplayedWhatIsHeldAndNothingElse) {
    const ChatWindowModelPtr model(new ChatWindowModel(nullptr));
    for (int i = 1; i <= 30; ++i) model->addMessage(MessageType::Grey, numbered(i));
    model->history = {"a", "b", "c", "d", "e"};
    const eng::Handle<RecordingListener> listener(new RecordingListener);
    model->addListener(listener);
    // The 30 messages and 5 history lines arrive in one attached() call. The added list stays
    // empty because the replay does not go through messageAdded().
    EXPECT_EQ(30u, listener->attachedMessages.size());
    EXPECT_EQ(5u, listener->attachedHistory.size());
    EXPECT_TRUE(listener->added.empty());
    // Removing a listener that is not attached changes nothing.
    model->removeListener(new RecordingListener);
    // The count is still one, so the real listener survived the removal of a stranger. Only the
    // next call takes it off, after which a new message no longer reaches it.
    EXPECT_EQ(1u, model->getListeners().size());
    model->removeListener(listener);
    model->addMessage(MessageType::Grey, "after");
    EXPECT_TRUE(listener->added.empty());
}

TEST(ChatWindowModelTest, ColoursByTypeAndATypeOutsideTheRangeIsStoredAsGreyWithAWarn) {
    // Channels run from 0 to 1. Full channels are compared exactly, while the quotients by 255 are
    // compared with a tolerance for float rounding.
    EXPECT_EQ(1.0f, Message::getColor(MessageType::White).r);
    EXPECT_EQ(1.0f, Message::getColor(MessageType::White).a);
    EXPECT_FLOAT_EQ(110.0f / 255.0f, Message::getColor(MessageType::Grey).g);
    EXPECT_FLOAT_EQ(38.0f / 255.0f, Message::getColor(MessageType::Red).g);
    EXPECT_FLOAT_EQ(216.0f / 255.0f, Message::getColor(MessageType::Yellow).g);
    EXPECT_FLOAT_EQ(185.0f / 255.0f, Message::getColor(MessageType::Green).g);
    // These are the values just outside the valid range at either end. ADD_FAILURE is reached only
    // if getColor returns instead of throwing.
    for (int bad : {0, 6}) {
        try {
            Message::getColor(bad);
            ADD_FAILURE() << bad << " has a colour";
        } catch (const eng::Exception& ex) {
            EXPECT_NE(std::string::npos, std::string(ex.what()).find("Invalid MessageType")) << ex.what();
        }
    }
    testsupport::ScopedLogLevel warnings("com.corvane.client.ui.models.ChatWindowModel", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const ChatWindowModelPtr model(new ChatWindowModel(nullptr));
    // Unlike getColor, addMessage does not throw on an unknown type. It stores the message as
    // grey, so a later colour lookup on the stored type cannot throw.
    model->addMessage(7, "odd");
    ASSERT_EQ(1u, model->getMessages().size());
    EXPECT_EQ(MessageType::Grey, model->getMessages()[0]->type);
    EXPECT_NO_THROW(Message::getColor(model->getMessages()[0]->type));
    EXPECT_TRUE(capture.contains("message type 7"));
}

// --- the window and the commands in the running HUD ---

class ChatTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        hudtest::HudTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before kit and level are used.
        if (IsSkipped() || HasFatalFailure()) return;
        facade = new ChatFacade;
        kit->scene->levelFacade = facade;
        level->registerInputTriggers();
    }

    // Each test calls this itself instead of SetUp doing it, so it can choose the debug commands
    // or rebuild the scene before the HUD is made. The chat and model members are null until then.
    void start(bool debugCommands = false) {
        makeUi(debugCommands);
        chat = ui->getChatWindow();
        ASSERT_NE(nullptr, chat);
        model = chat->getModel();
    }

    // The facade's chat requests, recorded as "say hi", "emote waves", "slash ghost".
    class ChatFacade : public testsupport::RecordingLevelFacade {
    public:
        // The text is appended unchanged after the word and one blank, so extra blanks passed by
        // the chat stay visible in the record.
        void say(const std::string& text) override { sent.push_back("say " + text); }
        void emote(const std::string& name) override { sent.push_back("emote " + name); }
        void slash(const std::string& command) override { sent.push_back("slash " + command); }
        std::vector<std::string> sent;
    };

    // Down and up each get a frame of their own, so the press is handled before the release
    // arrives. No text event is sent: whatever appears in the field after a press was put there by
    // the window.
    void press(SDL_Scancode code, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = modifiers;
        send(event);
        frame();
        event.type = SDL_KEYUP;
        send(event);
        frame();
    }
    // One key stroke per character, as a keyboard types them (a text event follows its key).
    void typeText(const std::string& text) {
        // The key is A for every character, since the character itself travels in the text event.
        // One byte goes into each event, so the text must be ASCII; a multi-byte character would
        // be split.
        for (char c : text) {
            key(SDL_SCANCODE_A, true);
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            // The event was zeroed, so the byte after the character already ends the string.
            event.text.text[0] = c;
            send(event);
            frame();
            key(SDL_SCANCODE_A, false);
            frame();
        }
    }
    // Return opens the chat, the text is typed, Return sends it.
    void sendLine(const std::string& text) {
        // The entry must be closed on the call, because Return on an open entry sends or closes
        // it. The assertion leaves only this helper, not the test that called it.
        press(SDL_SCANCODE_RETURN, SDLK_RETURN);
        ASSERT_TRUE(chat->isEntryOpen());
        typeText(text);
        press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    }
    // The model's messages as "<type> <text>".
    std::vector<std::string> posted() const {
        // The number is the MessageType value, so a yellow usage line reads "4 ui expected 1
        // arguments: ".
        std::vector<std::string> out;
        for (const MessagePtr& message : model->getMessages())
            out.push_back(std::to_string(message->type) + " " + message->text);
        return out;
    }
    std::string fieldText() const { return chat->getTextField()->GetText(); }

    eng::Handle<ChatFacade> facade;
    ChatWindow* chat = nullptr;
    ChatWindowModelPtr model;
};

TEST_F(ChatTest, AMessageFromAnotherThreadAppearsOnlyOnceTheMainQueueRuns) {
    // This model is given the window, unlike those built with nullptr, so a message added on
    // another thread is handed to the window's main queue.
    const ChatWindowModelPtr threaded(new ChatWindowModel(hudWindow.get()));
    const eng::Handle<RecordingListener> listener(new RecordingListener);
    threaded->addListener(listener);
    std::thread producer([&] { threaded->addMessage(MessageType::White, "from a thread"); });
    // The join makes the empty checks meaningful: addMessage has returned by then, so the message
    // is waiting in the queue and not merely late. It also keeps the two threads from touching the
    // model at once.
    producer.join();
    EXPECT_TRUE(threaded->getMessages().empty());
    EXPECT_TRUE(listener->added.empty());
    hudWindow->getMainQueue()->run();
    ASSERT_EQ(1u, threaded->getMessages().size());
    EXPECT_EQ(std::vector<std::string>{"from a thread"}, listener->added);
}

TEST_F(ChatTest, AWindowWithoutAManagerDrivesItselfAndLeavesTheModelWhenDeleted) {
    start();
    const ChatWindowModelPtr own(new ChatWindowModel(nullptr));
    // The null argument is the missing manager. No HUD update reaches this window, so its waiting
    // message becomes a line through Gwen::Anim::Think below.
    ChatWindow* window = new ChatWindow(chat->GetParent(), nullptr, own);
    own->addMessage(MessageType::White, "hi");
    advance(0.1);
    Gwen::Anim::Think();
    EXPECT_EQ(1u, window->getVisibleLines().size());
    // The model outlives the window here. If the destructor left the window in the listener list,
    // the next addMessage would call into a deleted object.
    delete window;
    EXPECT_TRUE(own->getListeners().empty());
    own->addMessage(MessageType::White, "after"); // nobody listens
}

TEST_F(ChatTest, ThreeMessagesInOneFrameAppearOnThreeFramesNewestAtTheBottom) {
    start();
    for (const char* text : {"one", "two", "three"}) model->addMessage(MessageType::White, text);
    // Adding a message only puts it in line; the visible list changes when a frame runs, and then
    // by one message per frame.
    EXPECT_TRUE(chat->getVisibleLines().empty());
    for (std::size_t shown = 1; shown <= 3; ++shown) {
        frame();
        EXPECT_EQ(shown, chat->getVisibleLines().size());
    }
    EXPECT_EQ("three", chat->getVisibleLines().front()->getLabel()->GetText());
    // Newest at the bottom of the column.
    const Gwen::Controls::Base::List& lines = chat->getScrollPanel()->getClientArea()->GetChildren();
    // The two lists run in opposite directions: getVisibleLines() starts with the newest line,
    // while the panel's children end with it.
    EXPECT_EQ(chat->getVisibleLines().front(), lines.back());
    EXPECT_GT(lines.back()->Y(), lines.front()->Y());
}

TEST_F(ChatTest, ClosedALineFadesOverItsLastTwoSecondsAndHidesAt15AndOpeningShowsIt) {
    start();
    model->addMessage(MessageType::White, "fading");
    // A frame of zero length creates the line without ageing it, so the times below add up from 0:
    // 12.5, 14 and 15 seconds.
    frame(0.0f);
    FeedMessage* line = chat->getVisibleLines().front();
    const auto alpha = [&] { return line->getLabel()->GetTextControl()->TextColor().a; };
    // The fade covers the seconds from 13 to 15, so at 12.5 the line still has its full alpha.
    frame(12.5f);
    EXPECT_EQ(255, alpha());
    frame(1.5f); // 14 s: 1 s left, half faded
    // One of the two fading seconds is left, which gives 255 * 0.5 = 127.5, cut to 127.
    EXPECT_EQ(127, alpha());
    EXPECT_FALSE(line->getLabel()->IsHidden());
    frame(1.0f); // 15 s
    EXPECT_TRUE(line->getLabel()->IsHidden());
    // With no line left to fade, one more frame lets the window leave the updaters. Its own flag
    // and the UI's set are both checked, as the two have to agree.
    frame();
    EXPECT_FALSE(chat->isUpdaterRegistered());
    EXPECT_EQ(0u, ui->updaters.count(RemovableUpdaterPtr(chat)));
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_TRUE(chat->isEntryOpen());
    EXPECT_FALSE(line->getLabel()->IsHidden());
}

TEST_F(ChatTest, SquareBracketsShowAsTypedAndAreNeverMarkup) {
    start();
    // The strings are C++ literals, so each pair of backslashes is one typed character. The third
    // row types two and shows two; the fourth types one and shows two.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"[b]x", "[b]x"},
        {"[c=#ff0000]red[/c]", "[c=#ff0000]red[/c]"},
        {"\\\\[b]x", "\\\\[b]x"},     // an even run of backslashes stays as it is
        {"\\[b]x", "\\\\[b]x"},         // an odd run shows one more, and no tag opens
    };
    for (const auto& c : cases) {
        model->addMessage(MessageType::White, c.text);
        frame();
        const std::string label = chat->getVisibleLines().front()->getLabel()->GetText();
        std::vector<eng::StyleSpan> spans;
        std::string plain;
        // The label holds escaped text, so it is parsed back into what a reader sees. An empty
        // span list proves that no bracket opened a tag.
        eng::ForumLikeMarkupParser().parse(label, spans, plain);
        EXPECT_EQ(c.shown, plain) << c.text;
        EXPECT_TRUE(spans.empty()) << c.text;
    }
}

TEST_F(ChatTest, The102ndLineReusesTheOldestControl) {
    start();
    for (int i = 1; i <= 101; ++i) model->addMessage(MessageType::White, numbered(i));
    // Lines appear one per frame, so 101 messages need 101 frames before the column is full.
    for (int i = 0; i < 101; ++i) frame();
    ASSERT_EQ(101u, chat->getVisibleLines().size());
    FeedMessage* oldest = chat->getVisibleLines().back();
    model->addMessage(MessageType::White, numbered(102));
    frame();
    EXPECT_EQ(101u, chat->getVisibleLines().size());
    // The same control has moved from the back of the list to the front with a new text. The child
    // count below stays at 101, so nothing was added to the panel either.
    EXPECT_EQ(oldest, chat->getVisibleLines().front());
    EXPECT_EQ(numbered(102), oldest->getLabel()->GetText());
    EXPECT_EQ(101u, chat->getScrollPanel()->getClientArea()->GetChildren().size());
}

TEST_F(ChatTest, TheChatTriggerOpensTheEntryAndSlashStartsItWithASlash) {
    start();
    EXPECT_FALSE(chat->isEntryOpen());
    EXPECT_TRUE(chat->getTextField()->IsHidden());
    press(SDL_SCANCODE_SLASH, SDLK_SLASH);
    ASSERT_TRUE(chat->isEntryOpen());
    // press() sends no text event, so this slash comes from the way the entry was opened. The
    // caret stands after it, ready for the command word.
    EXPECT_EQ("/", fieldText());
    EXPECT_EQ(1, chat->getTextField()->GetCaretPos());
    EXPECT_TRUE(chat->getTextField()->HasFocus());
    EXPECT_FALSE(chat->getScrollPanel()->getDownButton()->IsHidden());
    // Escape clears the field and closes; Return opens it as it was left.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(chat->isEntryOpen());
    EXPECT_EQ("", fieldText());
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_TRUE(chat->isEntryOpen());
    // An empty line closes without sending.
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(chat->isEntryOpen());
    EXPECT_TRUE(facade->sent.empty());
}

TEST_F(ChatTest, UpThreeTimesWithTwoHistoryLinesShowsTheOldestAndDownWalksBack) {
    start();
    sendLine("first");
    sendLine("second");
    // The history is kept oldest first, and sending a line appends to it.
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), model->history);
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    // The first Up shows "second", the next "first", and the third has nowhere to go and stays
    // there. The caret lands at the end of the five letters.
    for (int i = 0; i < 3; ++i) press(SDL_SCANCODE_UP, SDLK_UP);
    EXPECT_EQ("first", fieldText());
    EXPECT_EQ(5, chat->getTextField()->GetCaretPos());
    press(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ("second", fieldText());
    // The walk down stops at the newest line too: another Down neither empties the field nor wraps
    // round to "first".
    press(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ("second", fieldText());
}

TEST_F(ChatTest, APasteOf300CharactersIsCutTo256AndLosesItsLineBreak) {
    start();
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    // The paste is 150 + 1 + 149 = 300 characters long.
    std::string pasted(150, 'a');
    pasted += '\n';
    pasted += std::string(149, 'b');
    ASSERT_EQ(0, SDL_SetClipboardText(pasted.c_str()));
    // Control is sent both as a key that stays down and as the modifier on the V event.
    key(SDL_SCANCODE_LCTRL, true);
    frame();
    press(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
    key(SDL_SCANCODE_LCTRL, false);
    frame();
    const std::string text = fieldText();
    EXPECT_EQ(256u, text.size());
    EXPECT_EQ(std::string::npos, text.find('\n'));
    // The line break goes before the cut: 150 + 106 = 256. Cutting first would have left only 105
    // of the second letter and 255 characters in all.
    EXPECT_EQ(std::string(150, 'a') + std::string(106, 'b'), text);
}

TEST_F(ChatTest, LinesReachTheFacadeAsChatEmoteOrSlash) {
    start();
    // A slash line goes out without its slash but with the rest untouched, so "/ ghost" is
    // recorded with two blanks. Plain chat loses the blanks at both ends, as the last row shows.
    const struct {
        const char* typed;
        const char* sent; // empty: nothing
    } cases[] = {
        {"/say  hi", "say hi"},          // two blanks: the text alone
        {"/say", ""},                     // no text, nothing sent
        {"?waves", "emote waves"},
        {"/ghost", "slash ghost"},        // no debug commands: the server's
        {"/nosuch x", "slash nosuch x"},
        {"/ ghost", "slash  ghost"},      // a blank after the slash: no local word
        {"  hello there ", "say hello there"},
    };
    for (const auto& c : cases) {
        facade->sent.clear();
        sendLine(c.typed);
        // An empty expectation has to become an empty list; a list holding one empty string would
        // not equal it.
        const std::vector<std::string> expected =
            std::string(c.sent).empty() ? std::vector<std::string>() : std::vector<std::string>{c.sent};
        EXPECT_EQ(expected, facade->sent) << c.typed;
        EXPECT_FALSE(chat->isEntryOpen()) << c.typed;
    }
}

TEST_F(ChatTest, UsageLinesAreYellowAndTheUiCommandHidesAndShowsBothHudRoots) {
    start();
    // One argument too many and one too few: each gives a usage line instead of running. Both
    // commands answer locally although the debug flag is off.
    sendLine("/bloom x");
    sendLine("/ui");
    EXPECT_EQ((std::vector<std::string>{"4 bloom expected 0 arguments: ", "4 ui expected 1 arguments: "}), posted());
    ASSERT_TRUE(ui->getUiPass());
    EXPECT_TRUE(ui->getUiPass()->enabled);
    // The command is a toggle: the same argument switches the pass off and then on again. The
    // second call also shows that the case of the word does not matter.
    sendLine("/ui 1");
    EXPECT_FALSE(ui->getUiPass()->enabled);
    sendLine("/UI 1");
    EXPECT_TRUE(ui->getUiPass()->enabled);
}

TEST_F(ChatTest, DebugCommandsRunLocallyAndTheirNumbersMustBeFinite) {
    start(true);
    ASSERT_TRUE(kit->mainCharacter);
    sendLine("/SETSPEED 3");
    EXPECT_EQ(3.0f, kit->mainCharacter->fixedSpeed);
    // This command acts twice: it sets the speed locally and still goes to the server, with the
    // word as it was typed.
    EXPECT_EQ(std::vector<std::string>{"slash SETSPEED 3"}, facade->sent);

    facade->sent.clear();
    const glm::vec3 before = kit->mainCharacter->getSpatial()->getTranslation();
    // 1e999 is too large for a floating-point number, so it counts as not finite. One bad
    // coordinate rejects the whole /here, whichever of the three it is.
    for (const char* typed : {"/setspeed nan", "/setspeed inf", "/setspeed 1e999", "/here 1 nan 2", "/here inf 0 0",
                              "/setsimscale 1e999", "/setsimscale -inf"}) {
        const std::size_t count = model->getMessages().size();
        sendLine(typed);
        // Exactly one line is added per rejected command, and the checks after the loop show that
        // speed, position and time scale kept their values.
        ASSERT_EQ(count + 1, model->getMessages().size()) << typed;
        EXPECT_EQ(MessageType::Yellow, model->getMessages().back()->type) << typed;
        EXPECT_NE(std::string::npos, model->getMessages().back()->text.find("expected")) << typed;
    }
    EXPECT_EQ(3.0f, kit->mainCharacter->fixedSpeed);
    EXPECT_EQ(before, kit->mainCharacter->getSpatial()->getTranslation());
    EXPECT_EQ(1.0f, hudWindow->getTimer()->getTimeScale());
    EXPECT_TRUE(facade->sent.empty());

    // The same commands with finite numbers take effect, so the refusals above came from the
    // numbers and not from unknown words.
    sendLine("/here 1 2 3");
    EXPECT_EQ(glm::vec3(1, 2, 3), kit->mainCharacter->getSpatial()->getTranslation());
    sendLine("/setsimscale 0.5");
    EXPECT_EQ(0.5f, hudWindow->getTimer()->getTimeScale());
    // With debug commands on, this word is handled here and nothing is sent; without them it goes
    // to the server as "slash ghost".
    sendLine("/ghost");
    EXPECT_TRUE(kit->scene->ghostMode);
    EXPECT_EQ("1 Ghost mode enabled", posted().back());
    EXPECT_TRUE(facade->sent.empty());
}

TEST_F(ChatTest, DebugCamSwitchesTheFreeCameraAndOffEndsItsFlight) {
    start(true);
    const CameraControlPtr camera(new CameraControl(level.get(), kit->camera));
    // The test connects the camera control itself, both to the level, where the command finds it,
    // and to the input layer, where the grave key reaches it. Both are needed for the steps below.
    level->cameraControl = camera;
    camera->registerTriggers(level->getLogicalLayer());
    auto holdGrave = [this] {
        key(SDL_SCANCODE_GRAVE, true, SDLK_BACKQUOTE);
        frame();
        key(SDL_SCANCODE_GRAVE, false, SDLK_BACKQUOTE);
        frame();
    };
    holdGrave();
    EXPECT_FALSE(camera->freeCamera) << "off until switched on";

    sendLine("/debugcam");
    EXPECT_EQ("1 DebugCam enabled", posted().back());
    holdGrave();
    EXPECT_TRUE(camera->freeCamera) << "the grave key now flies the free camera";
    sendLine("/DEBUGCAM");
    EXPECT_EQ("1 DebugCam disabled", posted().back());
    // Two states are reset together: freeCamera is the flight in progress and freeCameraEnabled is
    // the permission to start one. Clearing only the permission would leave the camera flying.
    EXPECT_FALSE(camera->freeCamera);
    EXPECT_FALSE(camera->freeCameraEnabled);
    sendLine("/debugcam x");
    EXPECT_EQ("4 debugcam expected 0 arguments: ", posted().back());
    EXPECT_TRUE(facade->sent.empty());
    camera->destroy();
    level->cameraControl = nullptr;
}

TEST_F(ChatTest, WithoutTheDebugFlagDebugCamIsTheServersSlashCommand) {
    start();
    sendLine("/debugcam");
    EXPECT_EQ(std::vector<std::string>{"slash debugcam"}, facade->sent);
    EXPECT_TRUE(posted().empty());
}

TEST_F(ChatTest, DebugMonstersCountsAndPrintsIds) {
    start(true);
    kit->addMonster("monster.wolf.01", glm::vec3(2, 0, 0));
    kit->addMonster("monster.wolf.02", glm::vec3(4, 0, 0));
    testsupport::CaptureAppender capture;
    sendLine("/debug monsters count ids");
    // The first figure is the message type: type 1 with the text "2 in scene". The ids themselves
    // go to the log, which the capture reads.
    EXPECT_EQ((std::vector<std::string>{"1 2 in scene", "1 printed ids in the log"}), posted());
    EXPECT_TRUE(capture.contains("monster.wolf.01, monster.wolf.02"));
}

TEST_F(ChatTest, DebugNamesTagsEachMonsterWithItsIdAndOffHidesTheTags) {
    start(true);
    // The font library's monster tag font, registered with the process-wide text set-up.
    eng::BMFontProvider* provider = dynamic_cast<eng::BMFontProvider*>(eng::TextFactory::sharedInstance->getProvider().get());
    ASSERT_TRUE(provider);
    provider->addFont(eng::FontStyle("bandy", 35, false, false), "dejavusans-35");
    kit->addMonster("monster.wolf.01", glm::vec3(2, 0, 0));
    kit->addMonster("monster.wolf.02", glm::vec3(4, 0, 0));
    // Gives null when the monster's spatial is not a node or has no child called nameTag. The id
    // must belong to a monster in the scene, since the lookup result is used unchecked.
    auto tagOf = [&](const char* id) {
        eng::Node* node = dynamic_cast<eng::Node*>(kit->scene->findMonster(id)->getSpatial().get());
        return node ? dynamic_cast<eng::BMText*>(node->findChild("nameTag").get()) : nullptr;
    };

    sendLine("/debug names");
    for (const char* id : {"monster.wolf.01", "monster.wolf.02"}) {
        eng::BMText* tag = tagOf(id);
        ASSERT_TRUE(tag) << id;
        EXPECT_EQ(id, tag->getText());
        EXPECT_EQ(eng::ColorRGBA(1.0f, 1.0f, 1.0f, 0.75f), tag->colour);
        EXPECT_EQ(35.0f, tag->getTextSize());
        EXPECT_GE(tag->getTranslation().y, 0.5f) << "above the model";
        EXPECT_NE(eng::CullHint::Always, tag->getSceneHints()->cullHint);
    }
    // The pointer is kept to show that switching off only hides the tag through its cull hint; the
    // later command finds this same object again.
    eng::BMText* first = tagOf("monster.wolf.01");
    sendLine("/debug names off");
    EXPECT_EQ(eng::CullHint::Always, first->getSceneHints()->cullHint);
    EXPECT_EQ(eng::CullHint::Always, tagOf("monster.wolf.02")->getSceneHints()->cullHint);
    sendLine("/debug names");
    EXPECT_EQ(first, tagOf("monster.wolf.01")) << "the tag is shown again, not made anew";
    EXPECT_EQ(eng::CullHint::Dynamic, first->getSceneHints()->cullHint);
    EXPECT_TRUE(posted().empty());
}

TEST_F(ChatTest, BloomTwiceFillsItsSlotThenEmptiesTheList) {
    // A scene drawn through the window's renderer, with frame buffers: it has the post-effect chain
    // (no effect chosen in the settings).
    PostEffectRenderer::loadBlurShaders();
    PostEffectRenderer::loadBloomShader();
    // The kit is released before the level gets its renderer, camera and configuration, and the
    // new one is built afterwards so that its scene starts with them. The facade set in SetUp
    // belonged to the old scene and has to be set again.
    kit.reset();
    level->renderer = &ownRenderer;
    level->mainCamera = new eng::Camera(SIDE, SIDE);
    level->configuration = hudWindow->getConfiguration();
    kit.reset(new testsupport::SceneKit(level));
    kit->scene->levelFacade = facade;
    start();
    const eng::Handle<PostEffectRenderer> renderer = kit->scene->getPostEffectRenderer();
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(renderer->effects.empty());
    sendLine("/BLOOM");
    // Bloom sits at index 1, so enabling it grows the list to two slots. Disabling it empties the
    // list rather than leaving unused slots behind.
    ASSERT_EQ(2u, renderer->effects.size());
    EXPECT_TRUE(renderer->effects[1]);
    sendLine("/bloom");
    EXPECT_TRUE(renderer->effects.empty());
    EXPECT_EQ((std::vector<std::string>{"1 Bloom enabled", "1 Bloom disabled"}), posted());
}

TEST_F(ChatTest, TheScrollButtonsWalkTheContentInStepsOf19) {
    start();
    for (int i = 1; i <= 40; ++i) model->addMessage(MessageType::White, numbered(i));
    for (int i = 0; i < 40; ++i) frame();
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ChatScrollPanel* panel = chat->getScrollPanel();
    panel->getViewport()->LayoutNow(panel->GetSkin());
    const int max = panel->getMaxOffset();
    ASSERT_GT(max, 19);
    EXPECT_FALSE(panel->getDownButton()->IsDisabled());
    EXPECT_TRUE(panel->getUpButton()->IsDisabled());
    int presses = 0;
    // The limit of 100 ends the loop if the button never becomes disabled; the count check below
    // would then fail instead of the test hanging.
    while (!panel->getDownButton()->IsDisabled() && presses < 100) {
        panel->scrollDown();
        ++presses;
    }
    EXPECT_EQ(max, panel->getOffset());
    // This is max / 19 rounded up, as the last step is cut short at the end. With a max of 40 the
    // offsets are 19, 38 and 40, and (40 + 18) / 19 gives 3.
    EXPECT_EQ((max + 18) / 19, presses);
    EXPECT_FALSE(panel->getBottomButton()->IsDisabled());
    panel->scrollBottom();
    EXPECT_EQ(0, panel->getOffset());
    EXPECT_TRUE(panel->getUpButton()->IsDisabled());
}

// --- the toolkit's position layout ---

TEST(LayoutPositionTest, EachChildIsPlacedByTheFlagsInsideThePadding) {
    Gwen::Controls::Layout::Position box(nullptr);
    box.SetSize(100, 80);
    box.SetPadding(Gwen::Padding(5, 5, 10, 10));
    Gwen::Controls::Base* a = new Gwen::Controls::Base(&box);
    a->SetSize(20, 10);
    Gwen::Controls::Base* b = new Gwen::Controls::Base(&box);
    b->SetSize(30, 20);
    // The expected places put 10 of padding at the left and right and 5 at the top and bottom. For
    // the first child, right is 100 - 10 - 20 = 70, bottom is 80 - 5 - 10 = 65, and the centre is
    // (100 - 20) / 2 = 40 by (80 - 10) / 2 = 35.
    const struct {
        int flags;
        int ax, ay, bx, by;
    } cases[] = {
        {Gwen::Pos::Left | Gwen::Pos::Top, 10, 5, 10, 5},
        {Gwen::Pos::Bottom, 10, 65, 10, 55},
        {Gwen::Pos::Right | Gwen::Pos::Bottom, 70, 65, 60, 55},
        {Gwen::Pos::Center, 40, 35, 35, 30},
    };
    for (const auto& c : cases) {
        box.SetPosition(c.flags);
        // The layout step is called directly, so no canvas or skin is needed to place the
        // children.
        box.PostLayout(nullptr);
        EXPECT_EQ(c.ax, a->X()) << c.flags;
        EXPECT_EQ(c.ay, a->Y()) << c.flags;
        EXPECT_EQ(c.bx, b->X()) << c.flags;
        EXPECT_EQ(c.by, b->Y()) << c.flags;
    }
}
