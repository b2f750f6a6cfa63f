// The notification popups and their manager, headless on the recording renderer with the menus'
// manual clock: the slide-in, the four seconds on screen and the slide-out, the queue, the close
// button, the action, the move to another parent, and player names kept out of the markup.
#include "MenuFixture.h"

#include "client/PersonaRegistry.h"
#include "panels/InviteMenu.h"
#include "panels/Notification.h"
#include "panels/SubTexPanel.h"

#include <Gwen/Controls/Label.h>

#include <eng/MarkupParser>
#include <eng/SubTex>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NotificationTest {

using GameClient::NotificationPopup;

// Counts how often a popup runs its action. The test keeps its own handle beside the one it gives
// the manager, so the count stays readable whatever happens to the popup.
class CountingAction : public GameClient::NotificationAction {
public:
    void perform() override { ++count; }
    int count = 0;
};

class NotificationTest : public menutest::MenuTest {
protected:
    // The manager gets the address of personas, which is declared before it: members are built in
    // that order and destroyed in reverse. The fixed canvas size is what the expected positions
    // below are computed from.
    NotificationTest() : manager(new GameClient::NotificationManager(menuSkin.get(), canvas, &personas)) {
        canvas->SetSize(1280, 720);
    }

    // A frame of a quarter second (exact in binary, so the phases end where they should).
    void tick() {
        // The clock moves before the frame runs, so the frame already sees the new time.
        advance(0.25);
        frame();
    }
    // The popup whose turn it is, or null for an empty queue. Those behind it wait.
    NotificationPopup* front() const { return manager->getQueue().empty() ? nullptr : manager->getQueue().front(); }

    GameClient::PersonaRegistry personas;
    eng::Handle<GameClient::NotificationManager> manager;
};

TEST_F(NotificationTest, APopupSlidesInStaysFourSecondsSlidesOutAndTheNextStartsInThatFrame) {
    manager->addNotification(eng::Handle<eng::SubTex>(), "FIRST", false, GameClient::NotificationActionPtr());
    manager->addNotification(eng::Handle<eng::SubTex>(), "SECOND", false, GameClient::NotificationActionPtr());
    NotificationPopup* first = front();
    NotificationPopup* second = manager->getQueue().back();
    // A waiting popup already exists as a control but stays hidden until its turn.
    EXPECT_FALSE(second->IsVisible());

    tick(); // set up: placed just below the canvas and shown
    EXPECT_EQ(NotificationPopup::INTRO, first->getState());
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(720, first->Y());
    EXPECT_EQ(1280 - 10 - first->Width(), first->X());
    tick();
    // Half of the half-second slide has passed, so half of the way is covered. With a height of 60
    // the way is 70 and Y is 720 - 35 = 685.
    EXPECT_EQ(720 - (first->Height() + 10) / 2, first->Y());
    tick(); // 0.5 s in
    EXPECT_EQ(NotificationPopup::PRESENT, first->getState());
    EXPECT_EQ(720 - first->Height() - 10, first->Y());
    // PRESENT began with the third tick, so fifteen more make 15 * 0.25 = 3.75 s, one tick short
    // of the end.
    for (int i = 0; i < 15; ++i) tick();
    EXPECT_EQ(NotificationPopup::PRESENT, first->getState()) << "3.75 s on screen";
    tick(); // 4 s
    EXPECT_EQ(NotificationPopup::OUTRO, first->getState());
    tick();
    tick(); // 0.5 s out
    EXPECT_EQ(NotificationPopup::DONE, first->getState());
    EXPECT_EQ(720, first->Y());
    // Reaching DONE does not remove the first popup yet. The queue moves on in the next frame, so
    // the second is still untouched here.
    EXPECT_EQ(NotificationPopup::SETUP, second->getState());
    tick(); // DONE runs: the first goes, the second starts in this frame
    EXPECT_EQ(1, manager->getCount());
    // The first popup has left the queue, so the test does not read it from here on.
    EXPECT_EQ(second, front());
    tick();
    EXPECT_EQ(NotificationPopup::INTRO, second->getState());
    EXPECT_TRUE(second->IsVisible());
}

TEST_F(NotificationTest, TheCloseButtonSkipsTheSlideOutAndAClickRunsTheActionOnce) {
    const eng::Handle<CountingAction> action(new CountingAction);
    manager->addNotification(eng::Handle<eng::SubTex>(), "CLOSE ME", false, action);
    manager->addNotification(eng::Handle<eng::SubTex>(), "NEXT", false, GameClient::NotificationActionPtr());
    NotificationPopup* first = front();
    // One tick sets the popup up, two slide it in, and the fourth falls well inside the four
    // seconds on screen.
    for (int i = 0; i < 4; ++i) tick();
    ASSERT_EQ(NotificationPopup::PRESENT, first->getState());

    const Gwen::Rect bounds = first->GetBounds();
    // Both clicks land on the same spot of the popup. The second must find the action already used
    // up, or the count would be 2.
    click(bounds.x + 20, bounds.y + bounds.h / 2);
    click(bounds.x + 20, bounds.y + bounds.h / 2);
    EXPECT_EQ(1, action->count);
    EXPECT_EQ(NotificationPopup::PRESENT, first->getState()) << "a click does not dismiss";

    // The press is raised directly on the button, with no mouse involved. It changes the state at
    // once, while the removal waits for the next tick.
    first->getCloseButton()->OnPress();
    EXPECT_EQ(NotificationPopup::DONE, first->getState());
    tick(); // completes without sliding out; the next starts
    EXPECT_EQ(1, manager->getCount());
    // Compares addresses without reading the first popup, which has left the queue.
    EXPECT_NE(first, front());
}

TEST_F(NotificationTest, QueuedPopupsMoveToANewParentAndTheOneOnScreenKeepsAnimating) {
    for (const char* text : {"ONE", "TWO", "THREE"})
        manager->addNotification(eng::Handle<eng::SubTex>(), text, false, GameClient::NotificationActionPtr());
    tick();
    // Two ticks leave the front popup halfway through its slide, so the move to the new parent
    // happens in mid-animation.
    tick();
    NotificationPopup* onScreen = front();
    ASSERT_EQ(NotificationPopup::INTRO, onScreen->getState());
    Gwen::Controls::Base* hud = new Gwen::Controls::Base(canvas, "Hud");
    // Half the canvas in both directions, so a place still computed from the height of 720 would
    // show up below.
    hud->SetBounds(0, 0, 640, 360);
    manager->setParent(hud);
    for (NotificationPopup* popup : manager->getQueue()) EXPECT_EQ(hud, popup->GetParent());
    // The slide ends on time in spite of the move, and its end is measured from the new parent's
    // height of 360.
    tick();
    EXPECT_EQ(NotificationPopup::PRESENT, onScreen->getState());
    EXPECT_EQ(360 - onScreen->Height() - 10, onScreen->Y());
    // The new parent also holds for popups added later, not just for those queued at the move.
    manager->addNotification(eng::Handle<eng::SubTex>(), "FOUR", false, GameClient::NotificationActionPtr());
    EXPECT_EQ(hud, manager->getQueue().back()->GetParent());
}

TEST_F(NotificationTest, WithoutATextureTheAvatarIsSquareTwiceTheLabelsHeight) {
    manager->addNotification(eng::Handle<eng::SubTex>(), "SQUARE", false, GameClient::NotificationActionPtr());
    tick();
    tick();
    NotificationPopup* popup = front();
    const int labelHeight = popup->getTextLabel()->Height();
    // Without this a label of height 0 would let the next comparison pass as 0 == 0.
    ASSERT_GT(labelHeight, 0);
    EXPECT_EQ(2 * labelHeight, popup->getAvatar()->Height());
    EXPECT_EQ(popup->getAvatar()->Height(), popup->getAvatar()->Width());
}

TEST_F(NotificationTest, APlayersNameCanNeitherOpenNorCloseAColour) {
    personas.setName("s:42", "[c=#ff0000]x[/c]");
    manager->addPlayerNotification("s:42", "", "has joined your party", GameClient::NotificationActionPtr());
    const std::string text = front()->getTextLabel()->GetText();
    // The brackets from the name carry a backslash, while the format's own tags do not. The text
    // is put in capitals but those tags stay lower-case.
    EXPECT_EQ("[c=#87b921]\\[C=#FF0000\\]X\\[/C\\][/c] [c=#ffffff]HAS JOINED YOUR PARTY[/c] ", text);

    std::vector<eng::StyleSpan> spans;
    std::string plain;
    eng::ForumLikeMarkupParser().parse(text, spans, plain);
    // The parser turns the escaped brackets back into plain ones, so the player's name reads as
    // typed, apart from the capitals.
    EXPECT_EQ("[C=#FF0000]X[/C] HAS JOINED YOUR PARTY ", plain);
    EXPECT_EQ(2u, spans.size()) << "only the two colours of the format";

    // An invitation's inviter as well.
    GameClient::JoinLobbyInvitation invitation(GameContract::PlayerIdentity{"s:42", "a]b[\\", "avatar.01"}, "a]b[\\",
                                               "avatar.01", "Field", "lobby.1");
    EXPECT_EQ("[c=#87b921]A\\]B\\[\\\\[/c] [c=#ffffff]INVITED YOU TO A GAME[/c] ", invitation.getNotificationText());
    manager->addInvitationNotification(invitation);
    EXPECT_EQ(invitation.getNotificationText(), manager->getQueue().back()->getTextLabel()->GetText());
}

} // namespace NotificationTest
