// The menu skin cut from the skin tool's UI atlas: the nine target rectangles of a frame and the
// cut each samples, corners kept at every size, the button states, alpha and filtering, and the
// textures given back at the end.
#include "MenuFixture.h"

#include <Gwen/Renderer.h>

#include "support/RecordingSkin.h"

namespace MenuSkinTest {

using gwentest::Primitive;
using menutest::MenuTest;
using GameClient::MenuSkin;

// Adds nothing to the shared fixture: menuSkin, renderer, textured() and spriteUV() all come from
// the base. A change there reaches each test below.
class MenuSkinTest : public MenuTest {};

// Pieces are compared by index, so their drawing order is part of what is tested: row by row from
// the top, left to right within a row.
TEST_F(MenuSkinTest, AFrameStretchesItsEdgesAndCentreBetweenCornersOfTheirOwnSize) {
    // The four colour channels all differ, so a swapped or dropped channel shows up in the
    // comparison below.
    menuSkin->drawFrame(Gwen::Rect(10, 20, 100, 40), GameClient::ButtonBlack, Gwen::Color(1, 2, 3, 4));
    const std::vector<Primitive> pieces = textured();
    ASSERT_EQ(9u, pieces.size());
    // A 20 × 20 sprite with corners 6 × 6: its cuts at 0, 6 and 14.
    const int cut[3] = {0, 6, 14}, size[3] = {6, 8, 6};
    // Corners keep 6 pixels and the middles take the rest: 100 - 12 = 88 wide and 40 - 12 = 28
    // high. The right column starts at 10 + 100 - 6 = 104, the bottom row at 20 + 40 - 6 = 54.
    const Gwen::Rect targets[9] = {Gwen::Rect(10, 20, 6, 6),   Gwen::Rect(16, 20, 88, 6),  Gwen::Rect(104, 20, 6, 6),
                                   Gwen::Rect(10, 26, 6, 28),  Gwen::Rect(16, 26, 88, 28), Gwen::Rect(104, 26, 6, 28),
                                   Gwen::Rect(10, 54, 6, 6),   Gwen::Rect(16, 54, 88, 6),  Gwen::Rect(104, 54, 6, 6)};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i], pieces[i].rect);
        EXPECT_EQ(menutest::UI_ATLAS_PAGE, pieces[i].text);
        EXPECT_EQ(Gwen::Color(1, 2, 3, 4), pieces[i].color);
        // The remainder gives the column and the quotient the row. Piece 5 is column 2, row 1: it
        // samples 6 × 8 pixels at (14, 6), which its target stretches to 6 × 28.
        const std::vector<float> uv =
            spriteUV("button.black.normal", cut[i % 3], cut[i / 3], size[i % 3], size[i / 3]);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(uv[k], pieces[i].uv[k]);
    }
}

TEST_F(MenuSkinTest, TheMainFrameKeepsItsFourteenPixelCornersAndLeavesEmptyMiddlesWhenSmall) {
    // 28 is exactly two corners, so the centre's target is 0 × 0, yet nine pieces are still
    // expected; 200 leaves a centre of 172 × 172.
    for (int side : {28, 200}) {
        // The renderer keeps recording across draws, so the count of nine holds on the second pass
        // only after a clear.
        renderer.clear();
        menuSkin->drawFrame(Gwen::Rect(0, 0, side, side), GameClient::FrameMain, MenuSkin::white());
        const std::vector<Primitive> pieces = textured();
        ASSERT_EQ(9u, pieces.size());
        EXPECT_EQ(Gwen::Rect(0, 0, 14, 14), pieces[0].rect);
        EXPECT_EQ(Gwen::Rect(side - 14, side - 14, 14, 14), pieces[8].rect);
        EXPECT_EQ(Gwen::Rect(14, 14, side - 28, side - 28), pieces[4].rect);
        // The hand cut: columns and rows at 0, 14 and 18 of the 32 × 32 sprite.
        const std::vector<float> centre = spriteUV("frame.main", 14, 14, 4, 4);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(centre[k], pieces[4].uv[k]);
    }
    // The titled group's two frames share one sprite: the lower one starts at its row 12.
    renderer.clear();
    menuSkin->drawFrame(Gwen::Rect(0, 0, 100, 50), GameClient::FrameTitledGroupLower, MenuSkin::white());
    // The top row of this cut is only 2 pixels high in the sprite, while the bottom corner checked
    // below is drawn 8 × 8, ending at the frame's lower edge: 50 - 8 = 42.
    const std::vector<float> lowerLeft = spriteUV("frame.titledGroup", 0, 12, 8, 2);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(lowerLeft[k], textured()[0].uv[k]);
    EXPECT_EQ(Gwen::Rect(0, 42, 8, 8), textured()[6].rect);
}

TEST_F(MenuSkinTest, AButtonDrawsTheFrameOfItsStateAndAlpha) {
    struct Case {
        bool disabled, depressed, hovered, selected;
        float alpha;
        const char* sprite;
        Gwen::Color colour;
    };
    // The rows fix the precedence: disabled wins over depressed, hovered and selected, and
    // depressed wins over hovered. Alpha is cut down rather than rounded: 0.5 × 255 = 127.5 gives
    // 127, and 0.25 × 255 = 63.75 gives 63.
    const Case cases[] = {
        {false, false, false, false, 1.0f, "button.black.normal", Gwen::Color(255, 255, 255, 255)},
        {false, false, true, false, 0.5f, "button.black.hover", Gwen::Color(255, 255, 255, 127)},
        {false, true, true, false, 1.0f, "button.black.down", Gwen::Color(255, 255, 255, 255)},
        {true, true, true, false, 1.0f, "button.black.disable", Gwen::Color(255, 255, 255, 255)},
        {false, false, true, true, 1.0f, "button.black.hover.selected", Gwen::Color(255, 255, 255, 255)},
        {true, false, false, true, 0.25f, "button.black.disable", Gwen::Color(255, 255, 255, 63)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        renderer.clear();
        menuSkin->drawButton(Gwen::Rect(0, 0, 60, 20), c.disabled, c.depressed, c.hovered, c.selected, c.alpha);
        ASSERT_EQ(9u, textured().size());
        EXPECT_EQ(c.colour, textured()[0].color);
        const std::vector<float> corner = spriteUV(c.sprite, 0, 0, 6, 6);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(corner[k], textured()[0].uv[k]);
    }
}

TEST_F(MenuSkinTest, SliderHandlesAreWholeSmoothSpritesInTheCurrentColourAndFramesSampleNearest) {
    // Each of a frame's pieces carries its own texture record with its own flag, so one wrong
    // piece would be enough to fail.
    for (const GameClient::MenuFrame& frame : menuSkin->frames)
        for (const GameClient::MenuSkinPiece& piece : frame.pieces) EXPECT_FALSE(piece.texture.smooth);
    for (const GameClient::MenuSkinPiece& handle : menuSkin->sliderHandles) EXPECT_TRUE(handle.texture.smooth);

    // drawSliderHandle takes no colour, so it has to be set on the renderer first; the track
    // further down gets its tint as an argument instead.
    renderer.SetDrawColor(Gwen::Color(9, 8, 7, 6));
    menuSkin->drawSliderHandle(Gwen::Rect(5, 5, 16, 24), false, true, true);
    ASSERT_EQ(1u, textured().size());
    EXPECT_EQ(Gwen::Color(9, 8, 7, 6), textured()[0].color);
    EXPECT_EQ(spriteUV("slider.handle.down"), uvOf(textured()[0]));

    // The slider's track is the "slider.bar" frame, tinted.
    renderer.clear();
    menuSkin->drawSliderTrack(Gwen::Rect(0, 0, 100, 16), Gwen::Color(200, 100, 50, 255));
    ASSERT_EQ(9u, textured().size());
    EXPECT_EQ(Gwen::Color(200, 100, 50, 255), textured()[4].color);
    EXPECT_EQ(spriteUV("slider.bar", 0, 0, 5, 5), uvOf(textured()[0]));
}

TEST_F(MenuSkinTest, MetricsAndTexturesLoadedOnceAndGivenBackAtTheEnd) {
    EXPECT_EQ(14, menuSkin->buttonMinHeight);
    EXPECT_EQ(14, menuSkin->specialButtonMinHeight);
    EXPECT_EQ(Gwen::Margin(5, 5, 10, 10), menuSkin->headerMargin);
    EXPECT_EQ(Gwen::Margin(0, 12, 10, 10), menuSkin->contentMargin);
    EXPECT_EQ(Gwen::Margin(8, 8, 8, 8), menuSkin->popupMargin);

    // Both counters are read before the draw and compared as differences, since building the skin
    // has already loaded textures.
    const int freedBefore = renderer.texturesFreed;
    const int loadedBefore = renderer.texturesLoaded;
    menuSkin->drawFrame(Gwen::Rect(0, 0, 50, 50), GameClient::FramePopupGreen, MenuSkin::white());
    EXPECT_EQ(loadedBefore, renderer.texturesLoaded); // drawing loads nothing
    // Dropping the reference destroys the skin at once, so that its frees can be counted while the
    // renderer is still alive. Nothing after this line may use menuSkin.
    menuSkin = nullptr;
    // Nine pieces for each frame and four textures more are given back one by one, although pieces
    // share an atlas page.
    EXPECT_EQ(freedBefore + GameClient::MENU_FRAME_COUNT * 9 + 4, renderer.texturesFreed);
}

TEST_F(MenuSkinTest, ASkinWithoutARendererFailsTheToolkitAssertion) {
    gwentest::RecordingSkin bare(nullptr);
    try {
        // The constructor itself has to throw. If it returned, FAIL would record the failure and
        // leave the test without passing through the catch.
        MenuSkin broken(&bare);
        FAIL() << "built without a renderer";
    } catch (const gwentest::AssertionFailed& e) {
        EXPECT_EQ(std::string("No renderer!"), e.what());
    }
}

} // namespace MenuSkinTest
