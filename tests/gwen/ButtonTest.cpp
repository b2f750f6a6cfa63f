// Buttons driven through the canvas as the player drives them: clicks, drags off and back, the
// keyboard, touches, toggles, images and the colours taken from the skin.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>
#include <Gwen/Skin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace {

// Drives one button with mouse, key and touch input through the canvas and compares the events it
// fires, in order, with an expected list. The fixture builds the button and connects the journal
// to its events before each test, so a test starts with an empty journal and clears it between its
// own phases. Whole lists are compared, so an extra event fails a test just as a missing one does.
// The drawing tests instead read the calls recorded by the fixture's skin and the texture sizes
// set in its renderer.
class ButtonJournal : public Event::Handler {
public:
    std::vector<std::string> events;
    void Press() { events.push_back("press"); }
    void RightPress() { events.push_back("right"); }
    void Down() { events.push_back("down"); }
    void Up() { events.push_back("up"); }
    void Double() { events.push_back("double"); }
    void Toggle() { events.push_back("toggle"); }
    void On() { events.push_back("on"); }
    void Off() { events.push_back("off"); }
    // The string comes from the packet given at registration, which shows that the packet reaches
    // the handler with the call.
    void Action(const Event::Information& info) { events.push_back("action " + info.Packet->String); }

    void listen(Controls::Button* b) {
        b->pressEvent.AddVoid(this, &ButtonJournal::Press);
        b->rightPressEvent.AddVoid(this, &ButtonJournal::RightPress);
        b->downEvent.AddVoid(this, &ButtonJournal::Down);
        b->upEvent.AddVoid(this, &ButtonJournal::Up);
        b->doubleClickEvent.AddVoid(this, &ButtonJournal::Double);
        b->toggleEvent.AddVoid(this, &ButtonJournal::Toggle);
        b->toggleOnEvent.AddVoid(this, &ButtonJournal::On);
        b->toggleOffEvent.AddVoid(this, &ButtonJournal::Off);
    }
};

class Buttons : public gwentest::GwenTest {
protected:
    Buttons() {
        button = new Controls::Button(canvas);
        // Covers x 100 to 200 and y 100 to 120, so the (150, 110) used throughout is its centre.
        button->SetBounds(100, 100, 100, 20);
        journal.listen(button);
    }
    // Belongs to the canvas. The journal may be destroyed before or after it, since a handler and
    // the lists it is in forget each other when either goes.
    Controls::Button* button;
    ButtonJournal journal;
};

} // namespace

TEST_F(Buttons, AClickPressesOnce) {
    click(150, 110);
    // The press event comes before the up event, although both are caused by the release.
    EXPECT_EQ((std::vector<std::string>{"down", "press", "up"}), journal.events);
    EXPECT_FALSE(button->IsDepressed());
    EXPECT_EQ(nullptr, Input::GetMouseFocus());
}

TEST_F(Buttons, PressMoveOffBackAndReleasePressesNothing) {
    moveTo(150, 110);
    canvas->InputMouseButton(0, true);
    EXPECT_TRUE(button->IsDepressed());
    EXPECT_EQ(button, Input::GetMouseFocus());
    // The button holds the mouse focus since the press, so it hears of the pointer leaving and
    // comes up while the mouse button is still held.
    moveTo(400, 400);
    EXPECT_FALSE(button->IsDepressed());
    moveTo(150, 110);
    canvas->InputMouseButton(0, false);
    // Coming back does not push the button down again, and a release presses only a button that is
    // down, so only the up event follows.
    EXPECT_EQ((std::vector<std::string>{"down", "up"}), journal.events);
}

TEST_F(Buttons, ADisabledButtonIgnoresClicksButSpacePressesIt) {
    button->SetDisabled(true);
    click(150, 110);
    // Short enough for the next click at the same place to count as a double click.
    advance(0.1);
    click(150, 110); // a double click is ignored as well
    EXPECT_TRUE(journal.events.empty());
    button->SetKeyboardInputEnabled(true);
    button->Focus();
    // The key path does not ask whether the button is disabled. Space pushes the button down, and
    // letting go fires the press event alone, without the down and up events of a mouse click.
    canvas->InputKey(Key::Space, true);
    EXPECT_TRUE(button->IsDepressed());
    canvas->InputKey(Key::Space, false);
    EXPECT_EQ((std::vector<std::string>{"press"}), journal.events);
}

TEST_F(Buttons, RightClicksAndDoubleClicks) {
    button->SetIsToggle(true);
    click(150, 110, 1);
    EXPECT_EQ((std::vector<std::string>{"down", "right", "up"}), journal.events);
    // The right button has a press event of its own and does not switch the toggle.
    EXPECT_FALSE(button->GetToggleState());

    journal.events.clear();
    advance(1.0);
    moveTo(160, 110);
    for (int i = 0; i < 6; ++i) { // more than half a second of the toolkit clock since the last click
        advance(0.1);
        Gwen::GetClockSeconds();
    }
    // No time passes and the pointer stays still between these calls, so the second press is a
    // double click. It fires down and then double.
    canvas->InputMouseButton(0, true);
    canvas->InputMouseButton(0, false);
    canvas->InputMouseButton(0, true);
    EXPECT_EQ((std::vector<std::string>{"down", "toggle", "on", "press", "up", "down", "double"}), journal.events);
    canvas->InputMouseButton(0, false);
    EXPECT_EQ("up", journal.events.back());
    // Releasing after a double click presses the button once more, so a fast pair of clicks gives
    // two press events.
    EXPECT_EQ("press", journal.events[journal.events.size() - 2]);
}

TEST_F(Buttons, ToggleButtonsToggleBeforeTheirPressEvent) {
    button->SetIsToggle(true);
    click(150, 110);
    advance(0.6);
    // One pixel is enough to keep the next press from counting as a double click. The second click
    // is then an ordinary one and switches the toggle off again.
    moveTo(151, 110); // not a double click
    canvas->InputMouseButton(0, true);
    canvas->InputMouseButton(0, false);
    EXPECT_EQ((std::vector<std::string>{"down", "toggle", "on", "press", "up", "down", "toggle", "off", "press", "up"}),
              journal.events);
    journal.events.clear();
    // The second click left the state off, so this changes nothing and fires no event.
    button->SetToggleState(false);
    EXPECT_TRUE(journal.events.empty());
}

TEST_F(Buttons, ATouchPressesUnlessTheFingerSlidesOff) {
    // Engine y grows upwards: canvas y 110 is engine y 610.
    canvas->InputTouchDown(4, 150, 610);
    // Touch focus is kept per finger, under the id given with the touch, and ends when that finger
    // is lifted.
    EXPECT_EQ(button, Input::GetTouchFocus(4));
    canvas->InputTouchUp(4, 150, 610);
    EXPECT_EQ((std::vector<std::string>{"down", "press", "up"}), journal.events);
    EXPECT_EQ(nullptr, Input::GetTouchFocus(4));

    journal.events.clear();
    canvas->InputTouchDown(5, 150, 610);
    // The new position comes first, then the previous one. Engine y 300 is canvas y 720 - 300 =
    // 420, far below the button's lower edge at 120.
    canvas->InputTouchMove(5, 150, 300, 150, 610); // off the button: it leaves and releases
    EXPECT_FALSE(button->IsDepressed());
    canvas->InputTouchMove(5, 150, 610, 150, 300);
    canvas->InputTouchUp(5, 150, 610);
    // As with the mouse, sliding back does not push the button down again, so lifting the finger
    // over it presses nothing and adds no second up.
    EXPECT_EQ((std::vector<std::string>{"down", "up"}), journal.events);
}

TEST_F(Buttons, TheSkinDrawsTheButtonInItsStateAndColours) {
    // Four different red values, so that the label's colour alone tells which state the skin was
    // asked for.
    skin.Colors[Skin::Colour::ButtonNormal] = Color(1, 0, 0);
    skin.Colors[Skin::Colour::ButtonHover] = Color(2, 0, 0);
    skin.Colors[Skin::Colour::ButtonDown] = Color(3, 0, 0);
    skin.Colors[Skin::Colour::ButtonDisabled] = Color(4, 0, 0);
    button->SetText("OK");
    button->Redraw();
    EXPECT_EQ(Color(1, 0, 0), button->GetTextControl()->TextColor());
    moveTo(150, 110);
    EXPECT_EQ(Color(2, 0, 0), button->GetTextControl()->TextColor());
    canvas->InputMouseButton(0, true);
    EXPECT_EQ(Color(3, 0, 0), button->GetTextControl()->TextColor());
    frame();
    ASSERT_EQ(1u, skin.named("DrawButton").size());
    // The button is down and hovered but not disabled at this point, which gives 1, 1, 0.
    EXPECT_EQ((std::vector<float>{1, 1, 0}), skin.named("DrawButton")[0].args);
    canvas->InputMouseButton(0, false);
    button->SetDisabled(true);
    // The pointer is still over the button, so the disabled colour takes precedence over the hover
    // one.
    EXPECT_EQ(Color(4, 0, 0), button->GetTextControl()->TextColor());

    // Centred text.
    frame();
    EXPECT_EQ(Point(43, 5), Point(button->TextX(), button->TextY()));
    button->SetShouldDrawBackground(false);
    frame();
    // Earlier frames did record this call, so an empty result shows that the record holds the last
    // frame only.
    EXPECT_TRUE(skin.named("DrawButton").empty());
}

TEST_F(Buttons, ImagesSitBesideTheText) {
    // Has to be set before SetImage, because the image panel takes its size from the texture.
    renderer.textures["icon.png"] = Point(16, 12);
    button->SetImage("icon.png");
    Controls::ImagePanel* image = button->GetImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(Point(16, 12), image->GetSize());
    // Top, bottom, left, right: 2 are kept free on either side of the image and none above or
    // below.
    EXPECT_EQ(Margin(0, 0, 2, 2), image->GetMargin());
    // Text padding left = the image's right edge (0 + 16 + 2) + 2.
    EXPECT_EQ(20, button->GetTextPadding().left);
    // The text padding is up to date straight after SetImage, but the image gets its place only in
    // the layout: x 2 from its left margin, y (20 - 12) / 2 = 4.
    frame();
    EXPECT_EQ(Point(2, 4), image->GetPos()); // left, centred vertically
    button->SetImageAlpha(0.5f);
    // Half of 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(127, image->GetDrawColor().a);
    button->SetImage("");
    EXPECT_EQ(nullptr, button->GetImage());
    button->SetImage(""); // nothing to remove
}

TEST_F(Buttons, ActionsAndAcceleratorsPress) {
    Event::Packet packet;
    packet.String = "buy";
    // The cast turns a pointer to a ButtonJournal method into one of the general handler type.
    // This holds because the object passed with it is a ButtonJournal.
    button->SetAction(&journal, static_cast<Event::InfoCallback>(&ButtonJournal::Action), packet);
    button->PerformAction();
    // PerformAction presses without any mouse input, so down and up are absent. The action runs
    // after the press handler that the fixture registered earlier.
    EXPECT_EQ((std::vector<std::string>{"press", "action buy"}), journal.events);
    // The cast succeeds for the control's own class and for a class it derives from, and gives
    // null for an unrelated one such as the button's text control.
    EXPECT_EQ(button, gwen_cast<Controls::Label>(button));
    EXPECT_EQ(button, gwen_cast<Controls::Button>(button));
    EXPECT_EQ(nullptr, gwen_cast<Controls::Button>(button->GetTextControl()));
}
