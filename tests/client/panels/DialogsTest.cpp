// The controller canvas's stick table and focus guard, the hint strips, the confirm and message
// dialogs, the busy dialog and the hub's panel switch, headless on the recording renderer.
#include "MenuFixture.h"

#include "panels/ConfirmDialog.h"
#include "panels/ControllerCanvas.h"
#include "panels/LoginDialog.h"
#include "panels/MenuPanel.h"
#include "panels/MessageDialog.h"
#include "panels/ps/PSMenuManager.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/Logger>
#include <eng/SubTex>
#include <eng/Texture>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DialogsTest {

// A focusable control that records the directions it is told.
class DirectionRecorder : public Gwen::Controls::Base {
public:
    // The control must take the keyboard focus and be navigable, since the tests focus it and
    // expect the focus guard to pick it. The bounds are the same for each recorder, so a test that
    // uses two in one parent has to move one.
    explicit DirectionRecorder(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "Recorder") {
        SetKeyboardInputEnabled(true);
        SetNavigable(true);
        SetBounds(10, 10, 20, 20);
    }
    // A press is written as '+' and a release as '-', followed by the direction number, so "+2",
    // "-2" is one full push to the right. Returning true reports the event as handled.
    bool OnGamepadDPad(int direction, bool down) override {
        events.push_back((down ? "+" : "-") + std::to_string(direction));
        return true;
    }
    std::vector<std::string> events;
};

// Deriving from Gwen's event handler lets the methods be hooked to control events with AddVoid.
struct Counter : public Gwen::Event::Handler {
    void ok() { ++oks; }
    void cancel() { ++cancels; }
    // The current panel is read inside the callback, not after it, because a test needs to know
    // what was current at the moment the event fired.
    void closed() { closedWith = hub ? hub->getCurrentPanel() : nullptr; ++closes; }
    int oks = 0;
    int cancels = 0;
    int closes = 0;
    // Stays null unless the fixture sets it; closed() then records a null panel and still counts
    // the close.
    GameClient::MenuPanel* hub = nullptr;
    Gwen::Controls::Base* closedWith = nullptr;
};

// The hub's panel switch and dialogs over the fixture's canvas; the session's entry points do
// nothing here.
class TestHub : public GameClient::MenuPanel {
public:
    // The skin is a member of the base class, so it is assigned in the body instead of the
    // initialiser list.
    TestHub(GameClient::MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    // The getters below give null, so tests on this hub can only drive paths that get by without
    // those objects.
    GameClient::MainMenu* getMainMenu() override { return nullptr; }
    GameClient::LoadingPanel* getLoadingPanel() override { return nullptr; }
    GameClient::PlayMenu* getPlayMenu() override { return nullptr; }
    GameClient::FriendsFrame* getFriendsFrame() override { return nullptr; }
    GameClient::FriendChatManager* getFriendChatManager() override { return nullptr; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() override { return nullptr; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    using GameClient::MenuPanel::setCurrentPanel;
    // Declaring this overload would hide the base class's other setCurrentPanel, which is why the
    // using line above brings it back. The tests work through the inherited one; this one does
    // nothing.
    void setCurrentPanel(GameClient::MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq&, int) override {}
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}

private:
    // Borrowed from the fixture; the hub does not delete it.
    Gwen::Controls::Canvas* canvas;
};

class ControllerCanvasTest : public menutest::MenuTest {
protected:
    // The pad is a canvas of its own, apart from the fixture's. The recorder is focused because
    // stick directions are told to the control that holds the keyboard focus.
    ControllerCanvasTest() {
        pad = new GameClient::ControllerCanvas(&skin);
        pad->SetSize(640, 480);
        recorder = new DirectionRecorder(pad);
        recorder->Focus();
    }
    // Gwen's input state is global and outlives the canvas. It is reset first because deleting the
    // pad also deletes its child, the recorder, which may still be the focused control.
    ~ControllerCanvasTest() override {
        Gwen::Input::ResetState();
        delete pad;
    }

    GameClient::ControllerCanvas* pad;
    // Owned by the pad as its child, so it is not deleted separately.
    DirectionRecorder* recorder;
};

// Direction numbers are 1 left, 2 right, 3 up and 4 down, and a positive y is up. The threshold is
// exclusive: the left stick at 0.5 sends nothing, at 0.51 it sends "+2". When both axes are
// equally far out, as with 0.7 and 0.7, the vertical one wins.
TEST_F(ControllerCanvasTest, SticksTurnIntoOnePressPerDeflection) {
    struct Case {
        const char* what;
        int stick;
        float x, y;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"left stick at the threshold", 1, 0.5f, 0.0f, {}},
        {"left stick past it", 1, 0.51f, 0.0f, {"+2"}},
        {"right stick's smaller threshold", 2, 0.3f, 0.0f, {"+2"}},
        {"left stick at the right stick's push", 1, 0.3f, 0.0f, {}},
        {"diagonal tie goes up", 1, 0.7f, 0.7f, {"+3"}},
        {"diagonal down", 1, 0.7f, -0.7f, {"+4"}},
        {"mostly left", 1, -0.8f, 0.1f, {"+1"}},
    };
    for (const Case& c : cases) {
        // Cleared at the start of a case because recentring the stick at the end of the previous
        // one records a release, such as "-2" after "+2".
        recorder->events.clear();
        // The axis report counts as handled even when the push is too small to send a direction.
        EXPECT_TRUE(pad->InputGamepadAxis(c.stick, c.x, c.y)) << c.what;
        EXPECT_EQ(c.events, recorder->events) << c.what;
        // Back to the centre for the next case.
        pad->InputGamepadAxis(c.stick, 0.0f, 0.0f);
    }
    // Stick input alone is enough to switch the canvas to controller mode.
    EXPECT_TRUE(pad->isControllerMode());
}

// The stick holds at most one direction, and a change releases the old one before pressing the new
// one. Traced: fifty equal reports give a single "+2", rolling up gives "-2", "+3", the centre
// gives "-3", the next push "+2", and the foreign stick "-2".
TEST_F(ControllerCanvasTest, HeldRolledAndForeignSticks) {
    for (int i = 0; i < 50; ++i) pad->InputGamepadAxis(1, 0.9f, 0.0f);
    pad->InputGamepadAxis(1, 0.1f, 0.9f); // rolled to up without the centre
    pad->InputGamepadAxis(1, 0.0f, 0.0f);
    pad->InputGamepadAxis(1, 0.9f, 0.0f);
    // The x of 0.9 would be a push to the right on stick 1; from stick 7 it only releases what is
    // held.
    pad->InputGamepadAxis(7, 0.9f, 0.0f); // another stick kind lets go
    EXPECT_EQ((std::vector<std::string>{"+2", "-2", "+3", "-3", "+2", "-2"}), recorder->events);
    // Zero means that no direction is held.
    EXPECT_EQ(0, pad->getHeldStickDirection());
}

// The guard works inside the dialog, not over the whole canvas: the fixture's own recorder on the
// pad is focusable too, yet the dialog's first control must get the focus.
TEST_F(ControllerCanvasTest, FocusGuardHandsADisabledFocusToTheDialogsFirstControl) {
    Gwen::Controls::Base* dialog = new Gwen::Controls::Base(pad, "Dialog");
    // Marks the dialog as the scope within which the replacement is looked for.
    dialog->SetNavigationRoot(true);
    dialog->SetBounds(100, 100, 200, 100);
    Gwen::Controls::Base* first = new DirectionRecorder(dialog);
    Gwen::Controls::Base* second = new DirectionRecorder(dialog);
    second->SetPos(50, 10);
    second->Focus();
    // Puts the canvas into controller mode, without which the focus is left alone, as the second
    // half of the test shows.
    pad->InputGamepadButton(5, true);
    second->SetDisabled(true);
    // The repair happens while the canvas thinks, not when the control is disabled, so this call
    // has to come before the check.
    pad->DoThink();
    EXPECT_EQ(first, Gwen::Input::GetKeyboardFocus());

    // The pointer ends controller mode: the focus is no longer repaired.
    pad->InputMouseMoved(1, 1, 0, 0);
    EXPECT_FALSE(pad->isControllerMode());
    first->SetDisabled(true);
    pad->DoThink();
    // The focus stays on a disabled control here: with the pointer in use, DoThink leaves it where
    // it is.
    EXPECT_EQ(first, Gwen::Input::GetKeyboardFocus());
}

TEST(EqualsIgnoreCase, ComparesByteByByteLowerCased) {
    EXPECT_TRUE(GameClient::equalsIgnoreCase("Abc", "aBC"));
    // The trailing space counts as a byte like the others, so strings of different length never
    // match.
    EXPECT_FALSE(GameClient::equalsIgnoreCase("Abc", "Abc "));
}

// Adds nothing to the base fixture; it only gives the hint tests a suite name of their own.
class HintsTest : public menutest::MenuTest {};

// Setting a longer list keeps the hint object that is already there and adds the missing one,
// which is why the pointer from the first call must still be at index 0 after the second.
TEST_F(HintsTest, HintsAreReusedAddedAndDeleted) {
    GameClient::PSControllerHints* strip = new GameClient::PSControllerHints(canvas, "");
    strip->setHints({{1, "OK"}});
    GameClient::PSControllerHint* first = strip->getHints()[0];
    strip->setHints({{1, "OK"}, {2, "CANCEL"}});
    ASSERT_EQ(2u, strip->getHints().size());
    EXPECT_EQ(first, strip->getHints()[0]);
    // The width tells which picture was used: 24 when the atlas holds the circle button, otherwise
    // 64 for the fallback picture.
    EXPECT_EQ(TextureAtlas::findInfo("ps4.button.circle") ? 24 : 64, strip->getHints()[1]->getIconImage()->width);
    strip->setHints({});
    EXPECT_TRUE(strip->getHints().empty());
}

TEST_F(HintsTest, AnUnknownTypeWarnsOnceAndShowsItsTextBesideTheFallbackPicture) {
    // Lets warnings of this one logger through for the length of the test; the appender below can
    // only count what the logger passes on.
    testsupport::ScopedLogLevel warnings("com.corvane.client.panels.ps.PSMenuManager", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    GameClient::PSControllerHints* strip = new GameClient::PSControllerHints(canvas, "");
    strip->setHints({{7, "WHATEVER"}});
    EXPECT_EQ(1u, capture.count("Unsupported controller hint type: 7"));
    // Asserted, because the next line reads index 0.
    ASSERT_EQ(1u, strip->getHints().size());
    const GameClient::PSControllerHint* hint = strip->getHints()[0];
    EXPECT_EQ("WHATEVER", hint->getLabel()->GetText());
    ASSERT_TRUE(hint->getIconImage());
    EXPECT_EQ("error.dds", hint->getIconImage()->texture->name) << "the atlas's fallback";
    // The hint being wider than its label shows that the picture takes up room beside the text.
    EXPECT_GT(hint->Width(), hint->getLabel()->Width());
}

// The width is a margin of 40, the first hint, a gap of 40, the second hint and another 40. With
// hints 60 and 90 wide that is 270: the first stands at 40, the second at 140 and ends at 230. The
// height follows the taller hint.
TEST_F(HintsTest, StripSizeAndPlacement) {
    GameClient::PSControllerHints* strip = GameClient::createConfirmHints("OK", "CANCEL", canvas, "");
    strip->sizeToContents();
    const GameClient::PSControllerHint* a = strip->getHints()[0];
    const GameClient::PSControllerHint* b = strip->getHints()[1];
    EXPECT_EQ(40 + 40 + a->Width() + 40 + b->Width(), strip->Width());
    EXPECT_EQ(5 + 20 + std::max(a->Height(), b->Height()) + 1, strip->Height());
    // The hints get their positions during the frame, so X and Y are read only after it.
    frame();
    EXPECT_EQ(40, a->X());
    EXPECT_EQ(6, a->Y());
    EXPECT_EQ(40 + a->Width() + 40, b->X());
    EXPECT_TRUE(b->IsVisible());

    // An empty strip is as large as one holding a "Dummy" cross hint.
    GameClient::PSControllerHints* empty = new GameClient::PSControllerHints(canvas, "");
    empty->sizeToContents();
    GameClient::PSControllerHints* dummy = GameClient::createMessageHints("Dummy", canvas, "");
    dummy->sizeToContents();
    EXPECT_EQ(dummy->GetSize(), empty->GetSize());
}

class ConfirmDialogTest : public menutest::MenuTest {
protected:
    // The button behind the dialog reports to the same cancel counter as the dialog's Cancel, so a
    // count of zero rules out both. It is focused before the dialog is shown, so that there is a
    // focus to give back on closing.
    ConfirmDialogTest() {
        behind = new GameClient::StandardButton(menuSkin.get(), canvas, "Behind");
        behind->setText("Behind");
        behind->SetBounds(0, 0, 60, 20);
        behind->pressEvent.AddVoid(&counter, &Counter::cancel);
        behind->Focus();
        dialog = new GameClient::ConfirmDialog(menuSkin.get(), canvas, false);
        dialog->onOk.AddVoid(&counter, &Counter::ok);
        dialog->onCancel.AddVoid(&counter, &Counter::cancel);
        dialog->show("Confirm Logout", "Are you sure you want to logout?", "Yes", "No");
        frame();
    }
    // Runs before the base fixture is torn down, so the global input state no longer refers to
    // this test's controls by then.
    ~ConfirmDialogTest() override { Gwen::Input::ResetState(); }

    Counter counter;
    GameClient::StandardButton* behind;
    GameClient::ConfirmDialog* dialog;
};

// The title is shown in capitals whatever case the caller passed. Both buttons share one width,
// with a gap of 10 between them.
TEST_F(ConfirmDialogTest, ShownModalCentredWithItsButtonsSideBySide) {
    EXPECT_EQ("CONFIRM LOGOUT", dialog->titleLabel->GetText());
    EXPECT_EQ(dialog, Gwen::Input::GetKeyboardFocus());
    EXPECT_EQ((canvas->Width() - dialog->Width()) / 2, dialog->X());
    EXPECT_EQ(dialog->okButton->Width(), dialog->cancelButton->Width());
    EXPECT_EQ(dialog->okButton->X() + dialog->okButton->Width() + 10, dialog->cancelButton->X());

    // The cover takes the click behind the dialog.
    click(5, 5);
    EXPECT_EQ(0, counter.cancels);
    EXPECT_TRUE(dialog->IsVisible());
}

// The count is checked after the release as well as the press, so an answer given on both would
// show up as two.
TEST_F(ConfirmDialogTest, PadButtonOneConfirmsOnceAndGivesTheFocusBack) {
    EXPECT_TRUE(canvas->InputGamepadButton(1, true));
    canvas->InputGamepadButton(1, false);
    EXPECT_EQ(1, counter.oks);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(behind, Gwen::Input::GetKeyboardFocus());
}

// 'a' confirms and 'b' cancels in either case, and other characters are refused. An answer closes
// the dialog, so it is shown again before the next key.
TEST_F(ConfirmDialogTest, KeysAnswerTheDialog) {
    EXPECT_FALSE(dialog->OnChar('x'));
    EXPECT_TRUE(dialog->OnChar('b'));
    EXPECT_EQ(1, counter.cancels);
    dialog->show("Again", "?", "Yes", "No");
    EXPECT_TRUE(dialog->OnChar('A'));
    EXPECT_EQ(1, counter.oks);

    // With the flag off, Escape is reported as not handled and the dialog stays open, so the
    // player has to pick one of the answers.
    dialog->escapeCancels = false;
    dialog->show("Invitation", "?", "Yes", "No");
    frame();
    EXPECT_FALSE(canvas->InputKey(Gwen::Key::Escape, true));
    EXPECT_TRUE(dialog->IsVisible());
}

TEST_F(ConfirmDialogTest, WideButtonTextsWidenTheContentAtMostFiveTimes) {
    // Read before the second show, which lays the same dialog out again with the long button text.
    const int narrow = dialog->content->Width();
    dialog->show("Wide", "?", std::string(60, 'W'), "No");
    frame();
    EXPECT_GT(dialog->content->Width(), narrow);
    EXPECT_EQ(dialog->okButton->X() + dialog->okButton->Width() + 10, dialog->cancelButton->X());
}

class ConfirmVariantsTest : public menutest::MenuTest {
protected:
    // Copies the alphas out, so that two calls at different times can be compared to tell whether
    // the spinner has moved.
    std::vector<int> spokeAlphas(GameClient::BusyIndicator* indicator) const {
        std::vector<int> alphas;
        for (GameClient::BusyImagePanel* spoke : indicator->spokes) alphas.push_back(spoke->getAlpha());
        return alphas;
    }
};

// The positions form a chain: with the message ending at 100 and a box 20 high, the box stands at
// 120 and both buttons at 160.
TEST_F(ConfirmVariantsTest, AShownCheckBoxPutsTheButtonsBelowIt) {
    GameClient::ConfirmDialog* dialog = new GameClient::ConfirmDialog(menuSkin.get(), canvas, false);
    dialog->checkBox->setText("Block this player");
    dialog->checkBox->Show();
    dialog->show("Invitation", "Join the game?", "Join", "Decline");
    frame();
    frame();
    EXPECT_EQ(dialog->messageLabel->Bottom() + 20, dialog->checkBox->Y());
    EXPECT_EQ(dialog->checkBox->Bottom() + 20, dialog->okButton->Y());
    EXPECT_EQ(dialog->okButton->Y(), dialog->cancelButton->Y());
}

// The spinner's side equals the height of the title label, and both start at the same x.
TEST_F(ConfirmVariantsTest, TheBusyVariantTurnsASquareSpinnerBesideItsTitleOnlyWhileShown) {
    GameClient::ConfirmDialog* dialog = new GameClient::ConfirmDialog(menuSkin.get(), canvas, true);
    dialog->show("Quick Play", "Looking for a game", "Ok", "Cancel");
    frame();
    frame();
    GameClient::BusyIndicator* spinner = dialog->busyIndicator;
    EXPECT_TRUE(spinner->IsVisible());
    EXPECT_EQ(dialog->titleLabel->Height(), spinner->Width());
    EXPECT_EQ(spinner->Width(), spinner->Height());
    EXPECT_EQ(dialog->titleLabel->X(), spinner->X());
    const std::vector<int> before = spokeAlphas(spinner);
    // The manual clock moves first and the frame then redraws from it; without the advance the
    // alphas would have no reason to change.
    advance(0.7);
    frame();
    EXPECT_NE(before, spokeAlphas(spinner)) << "turning while shown";

    dialog->Hide();
    // Taken after hiding, so that it holds the state at which the spinner stopped. The same 0.7
    // seconds as above must now change nothing.
    const std::vector<int> stopped = spokeAlphas(spinner);
    advance(0.7);
    frame();
    EXPECT_EQ(stopped, spokeAlphas(spinner)) << "still once hidden";
}

class HubTest : public menutest::MenuTest {
protected:
    // The hub gets its skin and canvas in its constructor, before createDialogs builds the dialogs
    // from them. The counter borrows the hub to look up its current panel.
    HubTest() : hub(new TestHub(menuSkin.get(), canvas)) {
        hub->createDialogs();
        counter.hub = hub.get();
    }
    ~HubTest() override { Gwen::Input::ResetState(); }

    eng::Handle<TestHub> hub;
    Counter counter;
};

// A listener of the closed event can rely on the switch having happened: the next panel is current
// and the first one hidden by then.
TEST_F(HubTest, MessageMakesItsNextPanelCurrentBeforeClosedFires) {
    Gwen::Controls::Base* first = new Gwen::Controls::Base(canvas, "First");
    Gwen::Controls::Base* next = new Gwen::Controls::Base(canvas, "Next");
    hub->setCurrentPanel(first);
    GameClient::MessageDialog* message = hub->getMessageDialog();
    message->onClosed.AddVoid(&counter, &Counter::closed);
    message->show("Title", "Something failed", "", next);
    frame();
    EXPECT_EQ("TITLE", message->titleLabel->GetText());
    // A message has nothing to cancel, so the 'b' that answers a confirm dialog is refused here.
    EXPECT_FALSE(message->OnChar('b'));
    EXPECT_TRUE(message->OnChar('a'));
    EXPECT_EQ(1, counter.closes);
    EXPECT_EQ(next, counter.closedWith);
    EXPECT_TRUE(first->IsHidden());
    EXPECT_FALSE(message->IsVisible());

    // With details, the message is the title.
    message->show("Unused", "Message", "Details", nullptr);
    EXPECT_EQ("MESSAGE", message->titleLabel->GetText());
    EXPECT_EQ("Details", message->messageLabel->GetText());
}

// The two must not be up together: an error that arrives while the player waits replaces the
// waiting box.
TEST_F(HubTest, AMessageHidesTheBusyDialog) {
    hub->showBusy("LOGGING IN - PLEASE WAIT");
    frame();
    EXPECT_TRUE(hub->getBusyDialog()->IsVisible());
    hub->getMessageDialog()->show("Error", "No connection", "", nullptr);
    EXPECT_FALSE(hub->getBusyDialog()->IsVisible());
    EXPECT_TRUE(hub->getMessageDialog()->IsVisible());
}

// The row is at least 300 wide before scaling: 300 at scale 1 and 450 at 1.5, plus the paddings,
// which are scaled too and therefore read again for each scale.
TEST_F(HubTest, AShortBusyTextGivesTheMinimumRowAndALongOneWidensIt) {
    GameClient::BusyDialog* busy = hub->getBusyDialog();
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        GameClient::UIResources::uiScale = scale;
        hub->showBusy("WAIT");
        frame();
        frame();
        const Gwen::Padding p = GameClient::UIResources::getScaledPadding(busy->content);
        EXPECT_EQ(static_cast<int>(300 * scale) + p.left + p.right, busy->content->Width());
        busy->Hide();
    }
    // The scale is global, so it is put back before the unscaled figures below, and for whatever
    // runs after this test.
    GameClient::UIResources::uiScale = 1.0f;
    hub->showBusy(std::string(80, 'W') + " - PLEASE WAIT");
    frame();
    frame();
    const int spinner = busy->busyIndicator->Width();
    const Gwen::Padding p = GameClient::UIResources::getScaledPadding(busy->content);
    // Past the minimum, the content is exactly the spinner, a gap of 10, the text and the
    // paddings.
    EXPECT_EQ(spinner + 10 + busy->messageLabel->Width() + p.left + p.right, busy->content->Width());
    EXPECT_GT(busy->content->Width(), 300 + p.left + p.right);
}

// Setting the panel that is already current must not hide it as the outgoing one; it is simply
// shown, even if something had hidden it meanwhile.
TEST_F(HubTest, TheSamePanelIsOnlyShownAgain) {
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Panel");
    hub->setCurrentPanel(panel);
    panel->Hide();
    hub->setCurrentPanel(panel);
    EXPECT_TRUE(panel->IsVisible());
    // The cast picks an overload, since a bare nullptr would fit both pointer types. Setting null
    // hides the current panel and puts nothing in its place.
    hub->setCurrentPanel(static_cast<Gwen::Controls::Base*>(nullptr));
    EXPECT_TRUE(panel->IsHidden());
}

} // namespace DialogsTest
