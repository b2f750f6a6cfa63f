// The menus' frames, skinned buttons, check boxes, busy indicator and animations, laid out and
// drawn headless: label sizes come from the recording renderer's fixed metrics (a character
// 0.4 of the font size wide, the size high), sounds are counted by fake sounds, and time is the
// fixture's manual clock.
#include "MenuFixture.h"

#include "client/uires/FakeSound.h"

#include <Gwen/Controls/Label.h>

#include <functional>

namespace MenuInterfaceTest {

using gwentest::Primitive;
using menutest::MenuTest;
using namespace GameClient;

// Each test puts real menu controls on the fixture's canvas, sets their state through setters,
// plain fields or simulated mouse input, and runs frames so that layout, animations and drawing
// catch up. It then reads back bounds, or the textured rectangles of the last frame, and matches
// their texture coordinates with spriteUV. A framed control draws nine rectangles, so the first
// corner of the next frame in drawing order is nine entries further on. Sizes that depend on
// another control's layout need more than one frame to settle. Controls left on the canvas are
// deleted by the base fixture, while tests that build one per loop pass delete it themselves.
class MenuInterfaceTest : public MenuTest {
protected:
    // The sound slots are static and would outlast the test, so they are emptied here for
    // whichever test runs next.
    ~MenuInterfaceTest() override {
        UIResources::navigationSound = nullptr;
        UIResources::confirmSound = nullptr;
    }

    // The fake interface sounds; either may be left out.
    void installSounds(bool navigation, bool confirm) {
        // Both fakes are made anew on each call, so the play counts restart at zero. A sound that
        // is left out still has its fake here, so a test can read its count although the interface
        // cannot reach it.
        navigationSound = new uirestest::FakeSound;
        confirmSound = new uirestest::FakeSound;
        UIResources::navigationSound = navigation ? navigationSound : nullptr;
        UIResources::confirmSound = confirm ? confirmSound : nullptr;
    }

    // The colour the text was drawn in during the last frame.
    Gwen::Color textColour(const std::string& text) const {
        // The first match wins and the text must be equal to what was drawn: a button given "ok"
        // through setText is looked up as "OK".
        for (const Primitive& p : renderer.of(Primitive::Text))
            if (p.text == text) return p.color;
        // A missing text fails the test without stopping it; the transparent black returned then
        // matches neither the grey nor an opaque colour.
        ADD_FAILURE() << text << " not drawn";
        return Gwen::Color(0, 0, 0, 0);
    }

    eng::Handle<uirestest::FakeSound> navigationSound;
    eng::Handle<uirestest::FakeSound> confirmSound;
};

// A group whose content is as high as it is told.
class FixedGroup : public GroupFrame {
public:
    FixedGroup(MenuSkin* skin, Gwen::Controls::Base* parent) : GroupFrame(skin, parent, "Group") {}
    // The width stays as the frame gave it and only the height is imposed. The answer is SetSize's
    // own: whether the bounds really changed.
    bool layoutContent(Gwen::Controls::Base* panel) override { return panel->SetSize(panel->Width(), contentHeight); }
    // A plain field: changing it does not start a layout, so the content has to be invalidated
    // afterwards.
    int contentHeight = 100;
};

// Frames

TEST_F(MenuInterfaceTest, ADefaultFramePlacesItsHeaderAndContentByItsScaledMargins) {
    struct Case {
        float scale;
        bool headerHidden;
        Gwen::Rect header, content;
    };
    // The margins scale and are cut to whole pixels, while the header keeps its 20 pixel font
    // height. At 1.5 the top margin 5 becomes 7, so the content starts at 7 + 20 + 7 = 34; the
    // bottom margin 12 becomes 18, which leaves 200 - 18 - 34 = 148. With the header hidden its
    // margins go as well, and the content starts at 0.
    const Case cases[] = {
        {1.0f, false, Gwen::Rect(10, 5, 280, 20), Gwen::Rect(10, 30, 280, 158)},
        {1.5f, false, Gwen::Rect(15, 7, 270, 20), Gwen::Rect(15, 34, 270, 148)},
        {1.0f, true, Gwen::Rect(), Gwen::Rect(10, 0, 280, 188)},
        {1.5f, true, Gwen::Rect(), Gwen::Rect(15, 0, 270, 182)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        DefaultFrame* frame = new DefaultFrame(menuSkin.get(), canvas, "Frame");
        frame->titleLabel->SetFont("Arial", 20, false);
        frame->setTitle("Friends");
        frame->SetScale(c.scale);
        frame->SetBounds(0, 0, 300, 200);
        frame->getHeader()->SetHidden(c.headerHidden);
        this->frame();
        this->frame(); // the header's height reaches the frame's layout
        if (!c.headerHidden) { EXPECT_EQ(c.header, frame->getHeader()->GetBounds()); }
        EXPECT_EQ(c.content, frame->content->GetBounds());
        EXPECT_EQ("Friends", frame->titleLabel->GetText());
        // The frame goes before the next case, so each case lays out a new one alone on the
        // canvas.
        delete frame;
    }
}

TEST_F(MenuInterfaceTest, HeaderButtonsLineUpFromTheRightFivePixelsApartAndTheTitleTakesTheRest) {
    DefaultFrame* frame = new DefaultFrame(menuSkin.get(), canvas, "Frame");
    frame->titleLabel->SetFont("Arial", 20, false);
    frame->SetBounds(0, 0, 300, 200);
    Gwen::Controls::Base* first = new Gwen::Controls::Base(frame->getHeader());
    first->SetSize(20, 20);
    Gwen::Controls::Base* second = new Gwen::Controls::Base(frame->getHeader());
    second->SetSize(30, 20);
    // The list runs from the right edge inwards. In the 280 wide header the first button starts at
    // 280 - 20 = 260, the second at 260 - 5 - 30 = 225, and the title ends at 225 - 5 = 220.
    frame->headerButtons = {first, second};
    this->frame();
    this->frame();
    EXPECT_EQ(Gwen::Rect(260, 0, 20, 20), first->GetBounds());
    EXPECT_EQ(Gwen::Rect(225, 0, 30, 20), second->GetBounds());
    EXPECT_EQ(220, frame->titleLabel->Width());
}

TEST_F(MenuInterfaceTest, ADefaultFrameDrawsItsOutlineAndInnerFrameUnderItsChildrenAndGreysItsTitleWhenDisabled) {
    DefaultFrame* frame = new DefaultFrame(menuSkin.get(), canvas, "Frame");
    frame->titleLabel->SetFont("Arial", 20, false);
    frame->setTitle("Party");
    frame->SetBounds(0, 0, 300, 200);
    this->frame();
    this->frame();
    std::vector<Primitive> drawn = textured();
    // Nine rectangles of the outline come first, then nine of the inner frame, whose first corner
    // sits at the content's origin (10, 30).
    ASSERT_EQ(18u, drawn.size());
    EXPECT_EQ(Gwen::Rect(0, 0, 14, 14), drawn[0].rect);
    EXPECT_EQ(spriteUV("frame.main", 0, 0, 14, 14), uvOf(drawn[0]));
    EXPECT_EQ(Gwen::Rect(10, 30, 8, 8), drawn[9].rect);
    EXPECT_EQ(spriteUV("frame.inner", 0, 0, 8, 8), uvOf(drawn[9]));
    // Remembered so that enabling the frame again can be shown to bring back the title's own
    // colour and not just some colour other than grey.
    const Gwen::Color own = textColour("Party");

    frame->SetDisabled(true);
    frame->drawInnerFrame = false;
    this->frame();
    // Without the inner frame only the outline's nine rectangles remain.
    EXPECT_EQ(9u, textured().size());
    EXPECT_EQ(Gwen::Color(110, 110, 110, 255), textColour("Party"));
    frame->SetDisabled(false);
    this->frame();
    EXPECT_EQ(own, textColour("Party"));
}

TEST_F(MenuInterfaceTest, APopupFrameInsetsItsContentByUnscaledMarginsAndSizesToIt) {
    PopupFrame* popup = new PopupFrame(menuSkin.get(), canvas, "Popup");
    // A scale of 2 would show in the numbers if it reached the margins: they stay 8 on each side,
    // so the content is 400 - 16 by 300 - 16.
    popup->SetScale(2.0f);
    popup->SetBounds(0, 0, 400, 300);
    frame();
    EXPECT_EQ(Gwen::Rect(8, 8, 384, 284), popup->content->GetBounds());
    ASSERT_EQ(9u, textured().size());
    EXPECT_EQ(spriteUV("frame.popup.green", 0, 0, 8, 8), uvOf(textured()[0]));

    popup->content->SetSize(100, 50);
    // The same margins are added back the other way round: 100 + 16 by 50 + 16.
    popup->sizeToContent();
    EXPECT_EQ(Gwen::Point(116, 66), popup->GetSize());
}

TEST_F(MenuInterfaceTest, AGroupFrameIsAsHighAsItsTitleAndContentWithTheirMarginsAndShowsItsTitleInUpperCase) {
    FixedGroup* group = new FixedGroup(menuSkin.get(), canvas);
    group->titleLabel->SetFont("Arial", 16, false);
    group->setTitle("Game options");
    // The height of 10 is only a start; the layout replaces it with the measured one over the next
    // frames.
    group->SetBounds(0, 0, 200, 10);
    for (int i = 0; i < 3; ++i) frame();
    // The title's 16 and 14 of margins make the upper part 30 high. The lower part is the
    // content's 100 plus 14, with 7 on each side of the content, so the content starts at 30 + 7 =
    // 37 and is 200 - 14 wide.
    EXPECT_EQ(16 + 14 + 100 + 14, group->Height());
    EXPECT_EQ("GAME OPTIONS", group->titleLabel->GetText());
    EXPECT_EQ(Gwen::Rect(0, 0, 200, 30), group->getUpperRect());
    EXPECT_EQ(Gwen::Rect(0, 30, 200, 114), group->getLowerRect());
    EXPECT_EQ(Gwen::Rect(7, 37, 186, 100), group->content->GetBounds());

    // A content that grows makes the group measure again.
    group->contentHeight = 40;
    group->content->Invalidate();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(16 + 14 + 40 + 14, group->Height());
    ASSERT_EQ(18u, textured().size());
    EXPECT_EQ(spriteUV("frame.titledGroup", 0, 0, 8, 8), uvOf(textured()[0]));
    // The lower part is cut from the same sprite as the upper one, starting 12 pixels down, so its
    // top corner is a strip only 2 high.
    EXPECT_EQ(spriteUV("frame.titledGroup", 0, 12, 8, 2), uvOf(textured()[9]));
}

// Buttons

TEST_F(MenuInterfaceTest, AStandardButtonSizesToItsLabelAndPaddingThenWidensByHalf) {
    StandardButton* button = new StandardButton(menuSkin.get(), canvas, "Ok");
    button->setLabelPadding(Gwen::Padding(1, 1, 0, 0));
    button->setText("abcdefghij"); // 40 × 10, with the label's padding 40 × 12
    button->SizeToContents();
    // The padded label of 40 × 12 gains 2 each way, giving 42 × 14, and the width then grows by
    // half: 42 × 1.5 = 63.
    EXPECT_EQ(Gwen::Point(63, 14), button->GetSize());
    EXPECT_EQ("ABCDEFGHIJ", button->GetText());
    // Only setText turns the caption into upper case; the toolkit's own SetText keeps it as
    // written.
    button->SetText("MixedCase");
    EXPECT_EQ("MixedCase", button->GetText());

    button->setText("a");
    button->SetScale(2.0f);
    button->SizeToContents();
    EXPECT_EQ(28, button->Height()); // the minimum height, scaled

    // Keeping the aspect of the size to contents.
    button->SetScale(1.0f);
    button->setText("abcdefghij");
    // The size to contents is 63 × 14 again, so twice the height asks for twice the width, 126.
    button->setHeightKeepAspect(28);
    EXPECT_EQ(Gwen::Point(126, 28), button->GetSize());
}

TEST_F(MenuInterfaceTest, AMinimalButtonIsFourteenScaledPlusSixHighWhateverItsText) {
    for (float scale : {1.0f, 2.0f}) {
        for (const char* text : {"", "a much longer caption"}) {
            MinimalButton* button = new MinimalButton(menuSkin.get(), canvas);
            button->SetScale(scale);
            button->setText(text);
            button->SizeToContents();
            // That is 20 at scale 1 and 34 at scale 2, for the empty caption as for the long one.
            EXPECT_EQ(static_cast<int>(14 * scale) + 6, button->Height()) << scale << " " << text;
            delete button;
        }
    }
}

TEST_F(MenuInterfaceTest, EachButtonDrawsTheFrameOfItsStateFromItsOwnSet) {
    StandardButton* standard = new StandardButton(menuSkin.get(), canvas, "Standard");
    standard->SetIsToggle(true);
    standard->SetBounds(0, 0, 80, 20);
    SpecialButton* green = new SpecialButton(menuSkin.get(), canvas, true);
    green->SetBounds(0, 30, 80, 20);
    SpecialButton* red = new SpecialButton(menuSkin.get(), canvas, false);
    red->SetBounds(0, 60, 80, 20);
    MenuTab* tab = new MenuTab(menuSkin.get(), canvas);
    tab->SetBounds(0, 90, 80, 20);
    MinimalButton* minimal = new MinimalButton(menuSkin.get(), canvas);
    minimal->SetBounds(0, 120, 80, 20);
    // The pointer is parked away from all five buttons, so that the first case draws them
    // unhovered.
    moveTo(500, 500);

    struct Case {
        std::function<void()> prepare;
        const char* standard;
        const char* tab;
    };
    // The cases build on each other: toggle states, the disabled flag and the pointer's place
    // carry over from one to the next, so their order matters.
    const std::vector<Case> cases = {
        {[] {}, "button.black.normal", "tab.normal"},
        {[&] {
             standard->SetToggleState(true);
             tab->SetToggleState(true);
             // The pointer crosses the standard button before it rests on the tab, so the standard
             // button has to drop its hover frame again.
             moveTo(5, 5);
             moveTo(5, 95);
         },
         "button.black.normal.selected", "tab.hover.selected"},
        {[&] { moveTo(5, 5); }, "button.black.hover.selected", "tab.normal.selected"},
        {[&] {
             // The pointer still lies on the standard button from the case before: disabled wins
             // over hover. The standard set has one disabled frame for both toggle states, while
             // the tab keeps its selected one.
             standard->SetDisabled(true);
             tab->SetDisabled(true);
         },
         "button.black.disable", "tab.disable.selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        c.prepare();
        frame();
        const std::vector<Primitive> drawn = textured();
        // Five buttons of nine rectangles each, drawn in the order they were created, so their
        // first corners are at 0, 9, 18, 27 and 36.
        ASSERT_EQ(45u, drawn.size());
        EXPECT_EQ(spriteUV(c.standard, 0, 0, 6, 6), uvOf(drawn[0]));
        EXPECT_EQ(spriteUV("button.green.normal", 0, 0, 6, 6), uvOf(drawn[9]));
        EXPECT_EQ(spriteUV("button.red.normal", 0, 0, 6, 6), uvOf(drawn[18]));
        EXPECT_EQ(spriteUV(c.tab, 0, 0, 6, 6), uvOf(drawn[27]));
        EXPECT_EQ(spriteUV("button.minimal.normal", 0, 0, 5, 5), uvOf(drawn[36]));
    }
}

TEST_F(MenuInterfaceTest, HoverAndPressPlayTheInterfaceSoundsOnlyWhenEnabledAndLoaded) {
    installSounds(true, true);
    StandardButton* button = new StandardButton(menuSkin.get(), canvas, "Ok");
    button->setText("ok");
    button->SetBounds(100, 100, 60, 20);
    int presses = 0;
    struct Counter : Gwen::Event::Handler {
        int* count;
        void pressed() { ++*count; }
    } counter;
    // The handler counts through a pointer into the test's local variable, which therefore has to
    // outlive the button's last press.
    counter.count = &presses;
    button->pressEvent.AddVoid(&counter, &Counter::pressed);
    frame();
    moveTo(110, 110);
    EXPECT_EQ(1, navigationSound->plays);
    click(110, 110);
    EXPECT_EQ(1, confirmSound->plays);
    EXPECT_EQ(1, presses);

    // Disabled: silent, grey, and no press.
    moveTo(0, 0);
    frame();
    const Gwen::Color own = textColour("OK");
    button->SetDisabled(true);
    moveTo(110, 110);
    click(110, 110);
    frame();
    EXPECT_EQ(1, navigationSound->plays);
    EXPECT_EQ(1, presses);
    EXPECT_EQ(Gwen::Color(110, 110, 110, 255), textColour("OK"));
    button->SetDisabled(false);
    frame();
    EXPECT_EQ(own, textColour("OK"));

    // The confirm sound missing while the navigation sound loaded: a press is silent.
    installSounds(true, false);
    // OnPress is called directly, without the mouse. The press still reaches its handlers, which
    // makes the second one, although there is no sound to play.
    button->OnPress();
    EXPECT_EQ(0, confirmSound->plays);
    EXPECT_EQ(2, presses);
    // The navigation sound missing: the sounds count as not loaded.
    installSounds(false, true);
    // Here the confirm sound is installed, yet it stays silent, because the navigation sound
    // decides whether the sounds count as loaded.
    button->OnPress();
    EXPECT_EQ(0, confirmSound->plays);
}

TEST_F(MenuInterfaceTest, APulsingButtonFlipsBetweenHoverAndNormalEveryHalfSecondUntilStopped) {
    StandardButton* button = new StandardButton(menuSkin.get(), canvas, "Play");
    button->SetBounds(0, 0, 80, 20);
    button->setPulsing(true);
    button->setPulsing(true); // a second start changes nothing
    int flips = 0;
    bool lit = button->isPulseLit();
    // Steps of 0.07 s keep clear of the half second's boundary: flips at 0.56, 1.12 and 1.68 s.
    for (int i = 0; i < 29; ++i) {
        advance(0.07);
        frame();
        if (button->isPulseLit() != lit) ++flips;
        lit = button->isPulseLit();
        EXPECT_EQ(spriteUV(lit ? "button.black.hover" : "button.black.normal", 0, 0, 6, 6), uvOf(textured()[0]));
    }
    EXPECT_EQ(3, flips);

    // Lit again within a second at the most (a pulse that stopped would never light).
    for (int i = 0; i < 10 && !button->isPulseLit(); ++i) {
        advance(0.1);
        frame();
    }
    ASSERT_TRUE(button->isPulseLit());
    button->setPulsing(false);
    EXPECT_FALSE(button->isPulseLit());
    // One second covers two half periods, so a pulse that was still running would light the button
    // at least once here.
    for (int i = 0; i < 10; ++i) {
        advance(0.1);
        frame();
        EXPECT_FALSE(button->isPulseLit());
    }
}

// Check boxes and the busy indicator

TEST_F(MenuInterfaceTest, ACheckBoxShowsTheBoxOfItsStateAndTheMarkOfItsStyleWhileOn) {
    Checkbox* box = new Checkbox(canvas, "Check");
    box->SetBounds(0, 0, 20, 20);
    moveTo(500, 500);
    struct Case {
        std::function<void()> change;
        const char* box;
        const char* mark; // null: hidden
    };
    // These cases also build on each other: the box stays on from the second to the fourth, and
    // the fifth switches it off.
    const std::vector<Case> cases = {
        {[] {}, "button.check.normal", nullptr},
        {[&] { box->SetToggleState(true); }, "button.check.normal", "button.check.mark.normal"},
        {[&] {
             box->checkStyle = 2;
             box->updateImage();
         },
         "button.check.normal", "button.check.x.normal"},
        {[&] { box->SetDisabled(true); }, "button.check.disable", "button.check.x.disable"},
        {[&] {
             box->SetDisabled(false);
             box->checkStyle = 1;
             box->SetToggleState(false);
             moveTo(5, 5);
         },
         "button.check.hover", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        c.change();
        frame();
        const std::vector<Primitive> drawn = textured();
        // The box is always drawn and the mark only while the box is on, as a second rectangle
        // above it.
        ASSERT_EQ(c.mark ? 2u : 1u, drawn.size());
        EXPECT_EQ(spriteUV(c.box), uvOf(drawn[0]));
        if (c.mark) { EXPECT_EQ(spriteUV(c.mark), uvOf(drawn[1])); }
    }
    // A click toggles it on and shows the mark.
    click(5, 5);
    frame();
    EXPECT_TRUE(box->GetToggleState());
    EXPECT_EQ(2u, textured().size());
}

TEST_F(MenuInterfaceTest, ACheckBoxWithItsLabelPutsTheSquareOnTheChosenSideFivePixelsFromTheLabel) {
    for (bool onLeft : {true, false}) {
        CheckboxWithLabel* box = new CheckboxWithLabel(canvas, "Hardcore");
        box->getLabel()->SetFont("Arial", 20, false);
        box->setText("Hard"); // 32 × 20
        box->checkOnLeft = onLeft;
        // The height of 30 does not last: the layout takes the label's 20, which is also the side
        // of the square.
        box->SetBounds(0, 0, 200, 30);
        frame();
        EXPECT_EQ(Gwen::Point(200, 20), box->GetSize());
        EXPECT_EQ(onLeft ? Gwen::Rect(0, 0, 20, 20) : Gwen::Rect(180, 0, 20, 20), box->getBoxPanel()->GetBounds());
        // With the square on the left the label starts at 20 + 5 and takes the remaining 175. With
        // the square on the right the label runs right up to it; the five pixels then show in
        // sizeToContents, which counts them for either side.
        EXPECT_EQ(onLeft ? Gwen::Rect(25, 0, 175, 20) : Gwen::Rect(0, 0, 180, 20), box->getLabel()->GetBounds());
        box->sizeToContents();
        EXPECT_EQ(Gwen::Point(20 + 5 + 32, 20), box->GetSize());

        box->SetDisabled(true);
        frame();
        EXPECT_EQ(Gwen::Color(110, 110, 110, 255), textColour("Hard"));
        delete box;
    }
}

TEST_F(MenuInterfaceTest, TheBusySpokesShowTheQuarterImagesMirroredRoundTheCircle) {
    BusyIndicator* busy = new BusyIndicator(canvas, "Busy");
    busy->SetBounds(0, 0, 32, 32);
    frame();
    const std::vector<Primitive> drawn = textured();
    ASSERT_EQ(12u, drawn.size());
    // The twelve spokes stand 30 degrees apart but only the images of one quarter exist, so the
    // others reuse them mirrored. Spoke 7, at 210 degrees, is "busy.30" turned over both ways.
    const char* images[12] = {"busy.0",  "busy.30", "busy.60", "busy.90", "busy.60", "busy.30",
                              "busy.0",  "busy.30", "busy.60", "busy.90", "busy.60", "busy.30"};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        std::vector<float> uv = spriteUV(images[i]);
        // Swapping a pair of texture coordinates mirrors the image: left with right for spokes 7
        // to 11, top with bottom for spokes 4 to 8.
        if (i >= 7) std::swap(uv[0], uv[2]);
        if (i >= 4 && i <= 8) std::swap(uv[1], uv[3]);
        EXPECT_EQ(uv, uvOf(drawn[i]));
        EXPECT_EQ(Gwen::Rect(0, 0, 32, 32), busy->spokes[i]->GetBounds());
        // At rest a spoke has a quarter of full alpha: 0.25 × 255, cut to 63.
        EXPECT_EQ(Gwen::Color(255, 216, 0, 63), drawn[i].color);
    }
}

TEST_F(MenuInterfaceTest, TheLitSpokeGoesRoundEveryOneAndAHalfSecondsAndFadesOverASecond) {
    BusyIndicator* busy = new BusyIndicator(canvas, "Busy");
    // This animation is never handed to the toolkit: the test passes it the frame time and the
    // total time itself, so the canvas's clock plays no part.
    BusyAnimation spin(busy);
    // A turn of 1.5 s gives each of the twelve spokes 0.125 s, and 0.7 / 0.125 = 5.6 falls on
    // spoke 5. Spoke 4, which the jump passed over, is not lit afterwards.
    spin.update(0.0f, 0.7f);
    EXPECT_EQ(255, busy->spokes[5]->getAlpha());
    EXPECT_EQ(63, busy->spokes[4]->getAlpha());
    spin.update(0.0f, 1.5f);
    EXPECT_EQ(255, busy->spokes[0]->getAlpha());
    spin.update(0.5f, 2.0f);
    EXPECT_EQ(159, busy->spokes[0]->getAlpha()); // 0.75 × 255 × 0.5 + 0.25 × 255
    // A step of a whole second runs the fade out completely, so spoke 0 is back at rest.
    spin.update(1.0f, 3.0f);
    EXPECT_EQ(63, busy->spokes[0]->getAlpha());

    // Started in the canvas: every spoke back to rest, then the rotation runs with the frames.
    busy->start();
    for (BusyImagePanel* spoke : busy->spokes) EXPECT_EQ(63, spoke->getAlpha());
    // In 0.8 s the light passes over about half the circle, and as the fade takes a second, the
    // spokes it touched are still above their resting alpha.
    for (int i = 0; i < 8; ++i) {
        advance(0.1);
        frame();
    }
    int lit = 0;
    for (BusyImagePanel* spoke : busy->spokes) lit += spoke->getAlpha() > 63 ? 1 : 0;
    EXPECT_GE(lit, 5);
    busy->start(); // restarting replaces the running animation
    for (BusyImagePanel* spoke : busy->spokes) EXPECT_EQ(63, spoke->getAlpha());
}

// Animations

class Thinker : public Gwen::Controls::Base {
public:
    explicit Thinker(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent) {}
    bool think(float dt) {
        times.push_back(dt);
        // Answering true tells the updater that the control is done. With doneAfter at 3 the first
        // two calls answer false and the third true.
        return static_cast<int>(times.size()) >= doneAfter;
    }
    std::vector<float> times;
    int doneAfter = 1;
};

class Recorder : public UpdateAnimation {
public:
    explicit Recorder(bool* gone) : gone(gone) {}
    // The flag lives in the test and outlasts the animation, so the test can see the deletion
    // without touching the deleted object.
    ~Recorder() override { *gone = true; }
    void update(float dt, float total) override {
        sum += dt;
        totals.push_back(total);
    }
    bool* gone;
    float sum = 0.0f;
    std::vector<float> totals;
};

TEST_F(MenuInterfaceTest, AnUpdaterThinkCallsItsControlWithTheMonotonicFrameTimeUntilItIsDone) {
    Thinker* once = new Thinker(canvas);
    Gwen::Anim::Add(once, new UpdaterThink<Thinker>());
    Thinker* thrice = new Thinker(canvas);
    thrice->doneAfter = 3;
    Gwen::Anim::Add(thrice, new UpdaterThink<Thinker>());
    // Unclamped, unlike the toolkit clock: a stall of 2 s is one step of 2 s.
    advance(2.0);
    frame();
    for (int i = 0; i < 4; ++i) {
        advance(0.25);
        frame();
    }
    ASSERT_EQ(1u, once->times.size());
    EXPECT_FLOAT_EQ(2.0f, once->times[0]);
    ASSERT_EQ(3u, thrice->times.size());
    EXPECT_FLOAT_EQ(0.25f, thrice->times[2]);
}

TEST_F(MenuInterfaceTest, AnUpdateAnimationSumsItsFrameTimesAndEndsWithoutAFinalUpdateWhenCancelled) {
    Gwen::Controls::Base* control = new Gwen::Controls::Base(canvas);
    bool gone = false;
    Recorder* recorder = new Recorder(&gone);
    // From here the toolkit owns the recorder.
    Gwen::Anim::Add(control, recorder);
    for (int i = 0; i < 5; ++i) {
        advance(0.05);
        frame();
    }
    ASSERT_EQ(5u, recorder->totals.size());
    // The total passed to an update already includes that update's own step, so the last total
    // equals the sum of all five.
    EXPECT_FLOAT_EQ(recorder->sum, recorder->totals.back());
    EXPECT_NEAR(0.25f, recorder->totals.back(), 1e-4);
    // Cancelling deletes the recorder, so its totals have to be read before this line; afterwards
    // only the flag may be looked at.
    Gwen::Anim::Cancel(control);
    EXPECT_TRUE(gone);
    advance(0.05);
    frame(); // nothing left to update
}

} // namespace MenuInterfaceTest
