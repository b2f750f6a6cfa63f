// The textured skin over the recording renderer: which regions and images each control state
// draws, where, and with which texture coordinates. The pictures themselves are checked on GL
// with the generated skin image in the client's GUI tests.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Skins/TexturedBase.h>

#include <gtest/gtest.h>

#include <memory>

namespace texturedskintest {

using gwentest::Primitive;

// Calls the textured skin's draw methods directly on a 100 × 20 control. The canvas itself keeps
// the recording skin, so these tests need no frames. Recorded primitives pile up until
// renderer.clear(), which is why tests clear between two draws.
class TexturedSkinTest : public gwentest::GwenTest {
protected:
    TexturedSkinTest() {
        // The size must be registered before Init loads the image, because texture coordinates are
        // pixels divided by it.
        renderer.textures["DefaultSkin.png"] = Gwen::Point(512, 512);
        textured.reset(new Gwen::Skin::TexturedBase(&renderer));
        textured->Init("DefaultSkin.png");
        control = new Gwen::Controls::Base(canvas);
        control->SetBounds(0, 0, 100, 20);
        renderer.clear();
    }

    void bounds(int w, int h) { control->SetBounds(0, 0, w, h); }
    std::vector<Primitive> textured_() const { return renderer.of(Primitive::TexturedRect); }
    std::vector<Primitive> filled() const { return renderer.of(Primitive::FilledRect); }

    // As a member of the derived class it is destroyed before the base fixture's renderer, through
    // which it frees its texture.
    std::unique_ptr<Gwen::Skin::TexturedBase> textured;
    Gwen::Controls::Base* control;
};

TEST_F(TexturedSkinTest, InitLoadsTheSkinSmoothlyAndTheDefaultFontIsTheSkinsOwn) {
    const Gwen::Texture& texture = textured->GetSkinTexture();
    EXPECT_EQ("DefaultSkin.png", texture.name);
    EXPECT_TRUE(texture.smooth);
    EXPECT_EQ(512, texture.width);
    EXPECT_EQ("Microsoft Sans Serif", textured->GetDefaultFont()->facename);
    EXPECT_EQ(11.0f, textured->GetDefaultFont()->size);
    // The recording renderer keeps no pixels: every colour is the default opaque red.
    for (int i = 0; i < Gwen::Skin::Colour::Count; ++i) EXPECT_EQ(Gwen::Color(255, 0, 0, 255), textured->Colors[i]);
    // Taken just before the reset, so the difference counts only what destroying the skin frees:
    // its one texture.
    const int freed = renderer.texturesFreed;
    textured.reset();
    EXPECT_EQ(freed + 1, renderer.texturesFreed);
}

TEST_F(TexturedSkinTest, AButtonIsNinePiecesWhoseCornerKeepsItsSize) {
    textured->DrawButton(control, false, false, false);
    const std::vector<Primitive> pieces = textured_();
    ASSERT_EQ(9u, pieces.size());
    // Pieces run row by row: 0 is the top left corner, 4 the centre and 8 the bottom right corner.
    // With margins of 8 the centre gets 100 - 16 = 84 by 20 - 16 = 4 pixels.
    EXPECT_EQ(Gwen::Rect(0, 0, 8, 8), pieces[0].rect);
    EXPECT_FLOAT_EQ(480.0f / 512, pieces[0].uv[0]);
    EXPECT_FLOAT_EQ(0.0f, pieces[0].uv[1]);
    EXPECT_FLOAT_EQ(488.0f / 512, pieces[0].uv[2]);
    EXPECT_FLOAT_EQ(8.0f / 512, pieces[0].uv[3]);
    EXPECT_EQ(Gwen::Rect(8, 8, 84, 4), pieces[4].rect); // the centre stretches
    EXPECT_EQ(Gwen::Rect(92, 12, 8, 8), pieces[8].rect);
    for (const Primitive& p : pieces) EXPECT_EQ(Gwen::Color(255, 255, 255, 255), p.color);
}

TEST_F(TexturedSkinTest, ButtonStatesPickTheirRowDisabledFirst) {
    // Each row is 32 pixels below the last: normal, hovered, disabled, pressed. Pressed wins over
    // hovered, and disabled wins over both, as the last case shows with all three flags set.
    struct Case {
        bool depressed, hovered, disabled;
        float v;
    } cases[] = {{false, false, false, 0}, {false, true, false, 32}, {true, true, false, 96}, {true, true, true, 64}};
    for (const Case& c : cases) {
        renderer.clear();
        textured->DrawButton(control, c.depressed, c.hovered, c.disabled);
        EXPECT_FLOAT_EQ(c.v / 512, textured_().at(0).uv[1]) << c.depressed << c.hovered << c.disabled;
    }
}

TEST_F(TexturedSkinTest, OnlyTheFocusedWindowFitsInOneRectangle) {
    bounds(100, 100);
    textured->DrawWindow(control, 24, true);
    ASSERT_EQ(1u, textured_().size());
    const Primitive whole = textured_()[0];
    // The region is 127 pixels wide in the image and is shrunk whole into the 100-pixel control,
    // so its borders shrink too. The unfocused window below keeps its nine pieces at the same
    // size.
    EXPECT_EQ(Gwen::Rect(0, 0, 100, 100), whole.rect);
    EXPECT_FLOAT_EQ(0.0f, whole.uv[0]);
    EXPECT_FLOAT_EQ(127.0f / 512, whole.uv[2]);
    renderer.clear();
    textured->DrawWindow(control, 24, false);
    EXPECT_EQ(9u, textured_().size());
}

TEST_F(TexturedSkinTest, AnEmptyProgressBarStillShowsItsFillMarginsHorizontally) {
    textured->DrawProgressBar(control, true, 0.0f);
    std::vector<Primitive> pieces = textured_();
    ASSERT_EQ(18u, pieces.size()); // back, then fill
    EXPECT_EQ(Gwen::Rect(0, 0, 8, 8), pieces[9].rect);
    // The fill never gets narrower than its two side margins, so at zero progress its middle piece
    // is 16 - 8 - 8 = 0 wide.
    EXPECT_EQ(Gwen::Rect(8, 0, 0, 8), pieces[10].rect); // fill width 16: the margins only
    renderer.clear();
    bounds(20, 100);
    textured->DrawProgressBar(control, false, 0.0f);
    pieces = textured_();
    ASSERT_EQ(18u, pieces.size());
    // The vertical fill has no such minimum. It starts at the control's lower edge, y = 100, and
    // its corner pieces are still issued there.
    EXPECT_EQ(Gwen::Rect(0, 100, 8, 8), pieces[9].rect); // a fill of height 0 at the bottom
}

TEST_F(TexturedSkinTest, SliderNotchesAreOneMoreThanTheirCount) {
    bounds(100, 20);
    textured->DrawSlider(control, true, 4, 10);
    EXPECT_EQ(6u, filled().size()); // five notches and the line
    // Half of the 10-pixel handle is left free at both ends, so the line starts at 5 and is 100 -
    // 10 = 90 long. It is drawn after the notches, so it comes last.
    EXPECT_EQ(Gwen::Rect(5, 9, 90, 1), filled().back().rect);
    EXPECT_EQ(Gwen::Rect(5, 12, 1, 5), filled().front().rect);
    EXPECT_EQ(Gwen::Color(0, 0, 0, 100), filled().front().color);
    renderer.clear();
    // A count of zero draws no notch at all, not the single one that count plus one would suggest.
    textured->DrawSlider(control, true, 0, 10);
    EXPECT_EQ(1u, filled().size());
}

TEST_F(TexturedSkinTest, ScrollButtonDirectionsPickTheirRowsAndUnknownOnesTheLeftRow) {
    bounds(15, 15);
    // The rows are 16 pixels apart. The last case, 1, is none of the four directions and falls
    // back to the row of Left.
    struct Case {
        int direction;
        float v;
    } cases[] = {{Gwen::Pos::Left, 208}, {Gwen::Pos::Top, 224}, {Gwen::Pos::Right, 240}, {Gwen::Pos::Bottom, 256},
                 {1, 208}};
    for (const Case& c : cases) {
        renderer.clear();
        textured->DrawScrollButton(control, c.direction, false, false, false);
        EXPECT_FLOAT_EQ(c.v / 512, textured_().at(0).uv[1]) << c.direction;
    }
    renderer.clear();
    textured->DrawScrollButton(control, Gwen::Pos::Left, false, false, true);
    // 528 / 512 is 1.03125, so the skin passes the coordinate on without limiting it to 1.
    EXPECT_FLOAT_EQ(528.0f / 512, textured_().at(0).uv[0]); // beyond the image: clamped when drawn
}

TEST_F(TexturedSkinTest, KeyboardHighlightIsADottedOutlineInsideTheOffset) {
    textured->DrawKeyboardHighlight(control, Gwen::Rect(0, 0, 10, 10), 3);
    std::vector<Gwen::Rect> pixels;
    for (const Primitive& p : filled()) pixels.push_back(p.rect);
    // An offset of 3 leaves a 4 × 4 square from 3 to 6. Dots are two pixels apart: the sides draw
    // y 3 and 5, and the top and bottom only x 5, since the sides already cover x 3 at the top.
    // The comparison also fixes the drawing order.
    const std::vector<Gwen::Rect> expected = {Gwen::Rect(5, 3, 1, 1), Gwen::Rect(5, 6, 1, 1), Gwen::Rect(3, 3, 1, 1),
                                              Gwen::Rect(6, 3, 1, 1), Gwen::Rect(3, 5, 1, 1), Gwen::Rect(6, 5, 1, 1)};
    EXPECT_EQ(expected, pixels);
}

TEST_F(TexturedSkinTest, OnlyATranslucentColourGetsTheChecker) {
    bounds(20, 10);
    textured->DrawColorDisplay(control, Gwen::Color(10, 20, 30, 255));
    EXPECT_EQ(5u, filled().size()); // the colour and its four-sided outline
    renderer.clear();
    textured->DrawColorDisplay(control, Gwen::Color(10, 20, 30, 128));
    // The checker adds three rectangles to the five above and is drawn before the colour, so that
    // it shows through. The one at index 1 covers a quarter of the 20 × 10 control.
    ASSERT_EQ(8u, filled().size());
    EXPECT_EQ(Gwen::Rect(0, 0, 10, 5), filled()[1].rect);
    EXPECT_EQ(Gwen::Color(128, 128, 128, 128), filled()[1].color);
}

TEST_F(TexturedSkinTest, TheGroupBoxTopEdgeRunsRightOfItsTitle) {
    bounds(100, 50);
    textured->DrawGroupBox(control, 10, 20, 30);
    const std::vector<Primitive> pieces = textured_();
    ASSERT_EQ(9u, pieces.size()); // eight without the top, then the top alone
    EXPECT_EQ(Gwen::Rect(0, 10, 8, 8), pieces[0].rect);
    // The strip starts at 10 + 30 - 4 = 36, just inside the title's end, and has 100 - 36 = 64
    // pixels left. Its middle piece loses a margin of 8 at each end. The y of 10 is half the title
    // height of 20.
    EXPECT_EQ(Gwen::Rect(36 + 8, 10, 64 - 16, 8), pieces[8].rect);
}

TEST_F(TexturedSkinTest, TabsDrawByDockSideAndActiveOnesReachOverTheEdge) {
    textured->DrawTabButton(control, true, Gwen::Pos::Bottom);
    // The active bottom tab begins 8 pixels above its own control to cover the edge it adjoins.
    EXPECT_EQ(Gwen::Rect(0, -8, 8, 8), textured_().at(0).rect);
    renderer.clear();
    textured->DrawTabButton(control, false, Gwen::Pos::Top);
    EXPECT_FLOAT_EQ(384.0f / 512, textured_().at(0).uv[1]);
    renderer.clear();
    // Fill names no side, so no tab is drawn.
    textured->DrawTabButton(control, false, Gwen::Pos::Fill);
    EXPECT_TRUE(textured_().empty());
}

TEST_F(TexturedSkinTest, AnImageThatDoesNotLoadLeavesRedColoursAndRegionsOfAFourPixelTexture) {
    Gwen::Skin::TexturedBase missing(&renderer);
    // This name was not registered with the renderer, so the load fails. Init carries on, and
    // drawing still works because the failed texture has a size to divide by.
    missing.Init("Missing.png");
    EXPECT_TRUE(missing.GetSkinTexture().failed);
    EXPECT_EQ(Gwen::Color(255, 0, 0, 255), missing.Colors[Gwen::Skin::Colour::LabelNormal]);
    renderer.clear();
    missing.DrawButton(control, false, false, false);
    EXPECT_FLOAT_EQ(120.0f, textured_().at(0).uv[0]); // 480 / 4
}

TEST_F(TexturedSkinTest, InitWithoutARendererIsTheToolkitAssertion) {
    Gwen::Skin::TexturedBase orphan(nullptr);
    // Construction without a renderer is accepted; the check sits in Init. The fixture's failure
    // handler turns it into an exception that can be caught here.
    EXPECT_THROW(orphan.Init("DefaultSkin.png"), gwentest::AssertionFailed);
}

} // namespace texturedskintest
