// The friend chat manager and the tutorial on the menus' headless canvas, with a hub that has no
// session: chat windows placed apart at the UI scale, reused, closed, moved to the level's HUD
// and back; the overlay shown, closed by Escape and by closing the last window; the tutorial's
// shades, label and arrows around each target and its single finished event.
#include "MenuFixture.h"

#include "panels/MenuPanel.h"
#include "panels/Notification.h"
#include "client/uires/TouchTextBox.h"
#include "panels/SimpleChatWindow.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FriendChatTest {

using GameClient::FriendChatManager;
using GameClient::SimpleChatWindow;
using GameClient::TutorialManager;

// A hub on the test canvas, without window, client or session; its friends frame is a plain
// control that the overlay borrows.
class CanvasHub : public GameClient::MenuPanel {
public:
    // The parameter hides the member of the same name, so the body works on the canvas passed in.
    // The skin is a member of the base class and can't go in the initialiser list. The frame is
    // created as a child of the canvas, which deletes it with its other children.
    CanvasHub(Gwen::Controls::Canvas* hubCanvas, GameClient::MenuSkin* menuSkin) : hubCanvas(hubCanvas) {
        skin = menuSkin;
        friendsFrame = new Gwen::Controls::Base(hubCanvas, "FriendsFrame");
        friendsFrame->SetBounds(900, 100, 300, 500);
    }
    Gwen::Controls::Canvas* getCanvas() const override { return hubCanvas; }
    // The managers init would make with a window.
    void makeManagers() {
        // One test calls this to follow a message from the hub into a window. The other tests use
        // the fixture's own manager, a second one over the same hub, so the two must not be mixed
        // within one test.
        notificationManager = new GameClient::NotificationManager(skin, hubCanvas);
        friendChatManager = new FriendChatManager(this, nullptr);
    }
    Gwen::Controls::Base* getFriendsFrameControl() override { return friendsFrame; }
    void setFriendsFrameParent(Gwen::Controls::Base* parent) override {
        // Null means the frame goes home: the canvas becomes its parent again and its first bounds
        // are restored. While it is lent out the bounds stay as they are, and placing it is left
        // to the borrower.
        friendsFrame->SetParent(parent ? parent : hubCanvas);
        if (!parent) friendsFrame->SetBounds(900, 100, 300, 500);
    }

    Gwen::Controls::Canvas* hubCanvas;
    Gwen::Controls::Base* friendsFrame;
};

class FriendChatTest : public menutest::MenuTest {
protected:
    FriendChatTest() {
        // The expected numbers further down rest on this size; a shade to the right of x = 180,
        // for example, must be 1280 - 180 = 1100 wide.
        canvas->SetSize(1280, 720);
        hub = new CanvasHub(canvas, menuSkin.get());
        chats = new FriendChatManager(hub.get(), nullptr);
    }
    ~FriendChatTest() override {
        // The chat manager was given a bare pointer to the hub, so its handle is dropped first.
        // The canvas belongs to the base fixture and outlives both.
        chats = nullptr;
        hub = nullptr;
    }

    // The position is relative to the window's parent, the overlay or the HUD, and not to the
    // canvas.
    Gwen::Point at(const SimpleChatWindow* window) const { return Gwen::Point(window->X(), window->Y()); }
    bool overlayShown() const { return chats->isOverlayShown(); }
    // Gwen sends keys to the control that holds the keyboard focus, so a test must focus its
    // target before calling this.
    void pressEscape() {
        canvas->InputKey(Gwen::Key::Escape, true);
        canvas->InputKey(Gwen::Key::Escape, false);
    }

    eng::Handle<CanvasHub> hub;
    eng::Handle<FriendChatManager> chats;
};

// The places form a cascade: the first window opens at (50, 75) and the next ones 20 further right
// and down, all multiplied by the UI scale. The repeated message from s:1 must not take a place,
// or s:3 would open one step too far.
TEST_F(FriendChatTest, MessagesOpenOneWindowPerFriendPlacedApartAtTheUiScale) {
    struct Case {
        float scale;
        std::vector<Gwen::Point> expected;
    };
    // At 1.5 the first place is 50 × 1.5 = 75 and 75 × 1.5 = 112.5, cut to 112; the step becomes
    // 30, which gives 142 and then 172.
    const Case cases[] = {
        {1.0f, {Gwen::Point(50, 75), Gwen::Point(70, 95), Gwen::Point(90, 115)}},
        {1.5f, {Gwen::Point(75, 112), Gwen::Point(105, 142), Gwen::Point(135, 172)}},
    };
    for (const Case& c : cases) {
        GameClient::UIResources::uiScale = c.scale;
        // A new manager starts without windows, so the second case counts its places from the
        // beginning again.
        chats = new FriendChatManager(hub.get(), nullptr);
        chats->showMessage("s:1", "hello");
        chats->showMessage("s:2", "hi");
        chats->showMessage("s:1", "again");
        chats->showMessage("s:3", "hey");
        // Fatal, because the lookups by id below throw when a window does not exist.
        ASSERT_EQ(3u, chats->getWindows().size()) << c.scale;
        SimpleChatWindow* first = chats->getWindows().at("s:1");
        EXPECT_EQ(2u, first->getLines().size()) << "a second message reuses the window";
        EXPECT_EQ("[c=#87b921]s:1:[/c] [c=#ffffff]again[/c]", first->getLines().back());
        EXPECT_EQ(c.expected[0], at(first)) << c.scale;
        EXPECT_EQ(c.expected[1], at(chats->getWindows().at("s:2"))) << c.scale;
        EXPECT_EQ(c.expected[2], at(chats->getWindows().at("s:3"))) << c.scale;
        EXPECT_EQ(chats->getOverlay(), first->GetParent()) << "the windows live on the overlay";
        // Removes this case's windows before another manager opens its own on the same canvas.
        chats->shutdown();
    }
}

// A place is free when no open window sits there at this moment, and the search starts from the
// first place. A running count of opened windows would fail here: the fourth window would land at
// (110, 135) instead of the gap at (70, 95).
TEST_F(FriendChatTest, AClosedWindowsPlaceIsTakenAgainOnlyWhenNoOtherWindowSitsThere) {
    chats->showMessage("s:1", "a");
    chats->showMessage("s:2", "b");
    chats->showMessage("s:3", "c");
    chats->getWindows().at("s:2")->OnClose();
    // The entry leaves the map as soon as the window closes, so no pointer to a closed window can
    // be found by id.
    EXPECT_EQ(0u, chats->getWindows().count("s:2"));
    chats->showMessage("s:4", "d");
    EXPECT_EQ(Gwen::Point(70, 95), at(chats->getWindows().at("s:4")));
    // The first window moved by the player frees (50, 75).
    chats->getWindows().at("s:1")->SetPos(300, 300);
    // Where s:1 stands now decides, not where it was opened. With it at (300, 300) the first place
    // of the cascade is free again, although s:1 is still open.
    chats->showMessage("s:5", "e");
    EXPECT_EQ(Gwen::Point(50, 75), at(chats->getWindows().at("s:5")));
}

TEST_F(FriendChatTest, TheOverlayCarriesTheFriendsFrameAndEscapeOrTheLastClosedWindowHidesIt) {
    chats->showMessage("s:1", "a");
    chats->showMessage("s:2", "b");
    chats->toggleOverlay();
    ASSERT_TRUE(overlayShown());
    EXPECT_EQ(chats->getOverlay(), hub->friendsFrame->GetParent());
    // Bounds are relative to the parent, so the same numbers after the change of parent keep the
    // frame in place on screen because the overlay starts at the canvas's corner.
    EXPECT_EQ(Gwen::Rect(900, 100, 300, 500), hub->friendsFrame->GetBounds()) << "where the player saw it";
    // Gwen draws children in list order, so the first child lies behind the rest.
    EXPECT_EQ(hub->friendsFrame, chats->getOverlay()->GetChildren().front()) << "behind the chat windows";

    // Escape on the overlay hides it; the frame goes back to its place.
    chats->getOverlay()->Focus();
    // The key reaches the overlay because it was focused just before; without the focus nothing
    // would handle it.
    pressEscape();
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(canvas, hub->friendsFrame->GetParent());

    // Escape hid the overlay without closing the windows, so both ids can still be looked up
    // below.
    chats->toggleOverlay();
    chats->getWindows().at("s:1")->OnClose();
    EXPECT_TRUE(overlayShown()) << "one window left";
    chats->getWindows().at("s:2")->OnClose();
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(canvas, hub->friendsFrame->GetParent());
}

// One parent holds the windows at a time. Setting the HUD moves the open windows there, sends
// later ones to it and makes the toggle do nothing; setting null gives them back to the overlay.
TEST_F(FriendChatTest, WhileTheHudHoldsTheWindowsTheOverlayStaysShut) {
    Gwen::Controls::Base* hud = new Gwen::Controls::Base(canvas, "Hud");
    chats->showMessage("s:1", "a");
    chats->setParent(hud);
    EXPECT_EQ(hud, chats->getWindows().at("s:1")->GetParent());
    chats->showMessage("s:2", "b");
    EXPECT_EQ(hud, chats->getWindows().at("s:2")->GetParent()) << "new windows open on the HUD";
    chats->toggleOverlay();
    EXPECT_FALSE(overlayShown());

    chats->setParent(nullptr);
    EXPECT_EQ(chats->getOverlay(), chats->getWindows().at("s:2")->GetParent());
    // A single toggle must show the overlay. Had the refused toggle above been remembered, this
    // one would switch it back to hidden.
    chats->toggleOverlay();
    EXPECT_TRUE(overlayShown());
}

// A message can still arrive after the menus are torn down. It must be dropped quietly and not
// build a window on an overlay that has been shut down.
TEST_F(FriendChatTest, AfterShutdownNothingOpensAndTheWindowsAreGone) {
    chats->showMessage("s:1", "a");
    chats->shutdown();
    EXPECT_TRUE(chats->getWindows().empty());
    chats->showMessage("s:2", "b");
    EXPECT_TRUE(chats->getWindows().empty());
}

// Brackets in the player's text are escaped with a backslash, so [/c] arrives as \[/c\] and is
// shown as typed. Unescaped, it would end the white colour early and let a sender restyle the
// line. The doubled backslashes are C++ string escapes.
TEST_F(FriendChatTest, NamesAndTextsAreKeptOutOfTheMarkup) {
    chats->showMessage("s:1", "[c=#ff0000]red[/c]");
    EXPECT_EQ("[c=#87b921]s:1:[/c] [c=#ffffff]\\[c=#ff0000\\]red\\[/c\\][/c]",
              chats->getWindows().at("s:1")->getLines().back());
}

TEST_F(FriendChatTest, AFriendsMessageReachesItsWindowAndWhileTheOverlayIsHiddenANotificationOpensIt) {
    // From here on the hub's own managers do the work; the fixture's manager stays without
    // windows.
    hub->makeManagers();
    FriendChatManager* hubChats = hub->getFriendChatManager();
    const eng::Handle<GameClient::NotificationManager> notes = hub->getNotificationManager();
    hub->friendChat("s:1", "hello");
    hub->friendChat("s:2", "hi");
    ASSERT_EQ(2u, hubChats->getWindows().size());
    SimpleChatWindow* first = hubChats->getWindows().at("s:1");
    SimpleChatWindow* second = hubChats->getWindows().at("s:2");
    EXPECT_EQ(Gwen::Point(50, 75), at(first));
    EXPECT_EQ(Gwen::Point(70, 95), at(second));
    // Both messages came while the overlay was hidden, so each sender has a notification waiting.
    ASSERT_EQ(2, notes->getCount());
    EXPECT_NE(std::string::npos, notes->getQueue().front()->getTextLabel()->GetText().find("SENT YOU A MESSAGE"));

    // A click on the first notification shows the overlay with the sender's window in front.
    for (int i = 0; i < 4; ++i) {
        // The clock moves before each frame, and four steps of 0.25 give the popup one second to
        // arrive. It must be in its PRESENT state before the click is aimed at its position.
        advance(0.25);
        frame();
    }
    GameClient::NotificationPopup* popup = notes->getQueue().front();
    ASSERT_EQ(GameClient::NotificationPopup::PRESENT, popup->getState());
    click(popup->X() + 20, popup->Y() + popup->Height() / 2);
    EXPECT_TRUE(hubChats->isOverlayShown());
    // The last child is drawn on top. The window of s:1 was opened first and lay behind that of
    // s:2, so the click must have raised it.
    EXPECT_EQ(first, hubChats->getOverlay()->GetChildren().back());
    EXPECT_TRUE(first->getInput()->getEntry()->HasFocus()) << "the window hands its focus to its entry";

    hub->friendChat("s:2", "again");
    EXPECT_EQ(2, notes->getCount()) << "no notification while the overlay shows";
    EXPECT_EQ(2u, second->getLines().size());
}

// The limit is strict: a line needs more room than its own width. With a measured width of 200,
// for example, an area of 200 wraps the line and one of 201 does not.
TEST_F(FriendChatTest, ALineAsWideAsTheHistoryWrapsAndOneAPixelNarrowerDoesNot) {
    chats->showMessage("s:1", "the gate opens at dawn, bring the lantern");
    // Gwen skips hidden controls during layout, so the overlay must be visible or the history
    // would have no width to compare.
    chats->setOverlayVisible(true);
    SimpleChatWindow* window = chats->getWindows().at("s:1");
    // Laid out, not drawn: a window without a client draws with no menu skin.
    auto layOut = [this] { canvas->DoThink(); };
    layOut();
    ASSERT_EQ(1u, window->getHistory()->getLines().size());
    Gwen::Controls::Label* line = window->getHistory()->getLines()[0];
    Gwen::Controls::Base* area = window->getHistory()->getClientArea();
    // Measured with the label's own font and markup setting, since markup tags must not count as
    // drawn text.
    const int measured = renderer.MeasureText(line->GetFont(), line->GetText(), line->Markup()).x;
    // The window follows what the history's lines area lacks of the line's width, pixel by pixel.
    for (const int extra : {0, 1}) {
        // Resizing may itself change how much of the window is left for the lines, so the
        // correction is repeated up to three times. The assertion after the loop stops the test if
        // the exact width was not reached.
        for (int attempt = 0; attempt < 3 && area->Width() != measured + extra; ++attempt) {
            window->SetWidth(window->Width() + measured + extra - area->Width());
            layOut();
        }
        ASSERT_EQ(measured + extra, area->Width());
        EXPECT_EQ(extra == 0, line->Wrap()) << "lines area " << area->Width() << ", line " << measured;
    }
}

class TutorialTest : public FriendChatTest {
protected:
    // The base fixture has already made the hub when this initialiser runs. The controls are
    // created before a step is added, and the counter listens from the start, so an early finished
    // event would be counted too.
    TutorialTest() : tutorial(new TutorialManager(hub.get())) {
        tutorial->createControls(canvas);
        tutorial->onFinished.AddVoid(&finished, &Counter::count);
    }

    Gwen::Controls::Button* button(int x, int y, int w, int h) {
        auto* b = new Gwen::Controls::Button(canvas);
        b->SetBounds(x, y, w, h);
        return b;
    }
    void addStep(Gwen::Controls::Button* target, const std::string& text) {
        tutorial->addStep(new GameClient::ButtonTutorialStep(target, text));
    }
    Gwen::Rect shade(int side) const { return tutorial->getShade(side)->GetBounds(); }
    bool shaded(int side) const { return tutorial->getShade(side)->IsVisible(); }
    // Adds half the size to the position within the parent, which is a canvas position only for
    // direct children of the canvas, such as those from button().
    void pressCentre(Gwen::Controls::Base* control) {
        click(control->X() + control->Width() / 2, control->Y() + control->Height() / 2);
    }

    // Counts the calls instead of setting a flag, so a finished event sent twice would show as 2.
    struct Counter : public Gwen::Event::Handler {
        void count() { ++calls; }
        int calls = 0;
    } finished;
    eng::Handle<TutorialManager> tutorial;
};

TEST_F(TutorialTest, EverythingButTheTargetIsShadedAndTheLastPressFinishesOnce) {
    Gwen::Controls::Button* first = button(100, 200, 80, 40);
    Gwen::Controls::Button* second = button(600, 300, 120, 50);
    addStep(first, "Tap the first.");
    addStep(second, "");
    frame();
    // Called by hand, this starts the tutorial: the current step goes from -1 to 0.
    tutorial->OnAdvance(nullptr);
    EXPECT_TRUE(tutorial->isActive());
    // The side shades take the full height and the other two fill the column of the target, so the
    // four meet without overlapping. Below the target the shade starts at 200 + 40 = 240 and is
    // 720 - 240 = 480 high.
    EXPECT_EQ(Gwen::Rect(0, 0, 100, 720), shade(TutorialManager::SHADE_LEFT));
    EXPECT_EQ(Gwen::Rect(100, 0, 80, 200), shade(TutorialManager::SHADE_TOP));
    EXPECT_EQ(Gwen::Rect(100, 240, 80, 480), shade(TutorialManager::SHADE_BOTTOM));
    EXPECT_EQ(Gwen::Rect(180, 0, 1100, 720), shade(TutorialManager::SHADE_RIGHT));
    for (int side = 0; side < 4; ++side) EXPECT_TRUE(shaded(side)) << side;
    Gwen::Controls::Label* label = tutorial->getTextLabel();
    EXPECT_TRUE(label->IsVisible());
    EXPECT_EQ("Tap the first.", label->GetText());
    EXPECT_EQ((1280 - label->Width()) / 2, label->X());
    // The order of the integer operations matters: a label 18 high gives 702 / 4 = 175 and then
    // 525, while multiplying by 3 first would give 526.
    EXPECT_EQ((720 - label->Height()) / 4 * 3, label->Y());

    // The arrows fade in and point at the target from its four sides.
    advance(0.25);
    frame();
    Gwen::Controls::ImagePanel* left = tutorial->getArrow(TutorialManager::ARROW_LEFT);
    Gwen::Controls::ImagePanel* bottom = tutorial->getArrow(TutorialManager::ARROW_BOTTOM);
    EXPECT_TRUE(left->IsVisible());
    EXPECT_LT(left->X() + left->Width(), 100);
    EXPECT_GT(bottom->Y(), 240 - 1);
    // A quarter of a second in, the fade must be under way but not finished, so the alpha lies
    // strictly between its ends.
    EXPECT_GT(left->GetDrawColor().a, 0);
    EXPECT_LT(left->GetDrawColor().a, 255);

    // A press elsewhere does not advance; a press on the target does.
    pressCentre(second);
    // The second button's centre at (660, 325) lies under the right shade, which starts at x =
    // 180.
    EXPECT_EQ(0, tutorial->getCurrentStep());
    pressCentre(first);
    EXPECT_EQ(1, tutorial->getCurrentStep());
    EXPECT_FALSE(left->IsVisible()) << "the arrows restart with the next step";
    EXPECT_FALSE(label->IsVisible()) << "a step without text hides the label";
    EXPECT_EQ(Gwen::Rect(0, 0, 600, 720), shade(TutorialManager::SHADE_LEFT));

    // The first button now lies under the left shade of the second step, which reaches to x = 600.
    pressCentre(first);
    EXPECT_EQ(1, tutorial->getCurrentStep()) << "the old target no longer advances";
    pressCentre(second);
    EXPECT_FALSE(tutorial->isActive());
    EXPECT_EQ(1, finished.calls);
    for (int side = 0; side < 4; ++side) EXPECT_FALSE(shaded(side)) << side;
    // The button still exists and can be pressed, but after the last step a press must not send
    // the event again.
    pressCentre(second);
    EXPECT_EQ(1, finished.calls);
}

// At the corner the left and top shades would have no width or height, so they are hidden rather
// than kept as empty controls.
TEST_F(TutorialTest, ATargetOnTheEdgeLeavesThatShadeHiddenAndAMovedTargetIsFollowed) {
    Gwen::Controls::Button* corner = button(0, 0, 100, 50);
    addStep(corner, "Corner.");
    tutorial->OnAdvance(nullptr);
    EXPECT_FALSE(shaded(TutorialManager::SHADE_LEFT));
    EXPECT_FALSE(shaded(TutorialManager::SHADE_TOP));
    EXPECT_TRUE(shaded(TutorialManager::SHADE_BOTTOM));
    EXPECT_TRUE(shaded(TutorialManager::SHADE_RIGHT));

    corner->SetBounds(200, 100, 100, 50);
    // No frame runs between the move and this check, so the shades must follow the change of
    // bounds itself.
    EXPECT_TRUE(shaded(TutorialManager::SHADE_LEFT));
    EXPECT_EQ(Gwen::Rect(0, 0, 200, 720), shade(TutorialManager::SHADE_LEFT));
    EXPECT_EQ(Gwen::Rect(200, 0, 100, 100), shade(TutorialManager::SHADE_TOP));
}

// After a reset the target button is still on the canvas while the label is gone. Pressing it must
// not advance or reach a removed control, and the step stays at its starting value of -1.
TEST_F(TutorialTest, TheLevelUiResetsTheTutorialWithoutControlsOrSteps) {
    Gwen::Controls::Button* target = button(100, 100, 50, 50);
    addStep(target, "Tap.");
    tutorial->OnAdvance(nullptr);
    tutorial->reset();
    EXPECT_FALSE(tutorial->isActive());
    EXPECT_TRUE(tutorial->getSteps().empty());
    EXPECT_EQ(nullptr, tutorial->getTextLabel());
    pressCentre(target);
    EXPECT_EQ(-1, tutorial->getCurrentStep());
}

} // namespace FriendChatTest
