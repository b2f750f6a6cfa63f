// The renderer's defaults (clip arithmetic, translation, measuring, simple shapes) and the skin's
// own drawing, and how the base control walks the tree with offsets and clips.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Gwen;
using gwentest::Primitive;

namespace {

// Collects the filled rectangles in the order they were recorded, so the shape tests compare whole
// lists and fail on an extra, missing or reordered rectangle. The values are those before offset
// and scale, which the renderer records separately. Since shapes add to the same record, a test
// calls renderer.clear() before it checks the next one.
std::vector<Rect> rendererFilledRects(const gwentest::RecordingRenderer& renderer) {
    std::vector<Rect> rects;
    for (const Primitive& p : renderer.of(Primitive::FilledRect))
        rects.push_back(p.rect);
    return rects;
}

class RendererDefaults : public gwentest::GwenTest {};

} // namespace

TEST_F(RendererDefaults, ClipRegionsIntersectAtTheRenderOffset) {
    renderer.SetClipRegion(Rect(10, 10, 100, 50));
    renderer.SetRenderOffset(Point(5, 20));
    renderer.AddClipRegion(Rect(999, 999, 30, 100)); // the rectangle's own position is not used
    // The new clip spans x 5 to 35 and y 20 to 120, the old one x 10 to 110 and y 10 to 60. They
    // share x 10 to 35 and y 20 to 60.
    EXPECT_EQ(Rect(10, 20, 25, 40), renderer.ClipRegion());
    EXPECT_TRUE(renderer.ClipRegionVisible());

    renderer.SetRenderOffset(Point(200, 20));
    // Clips only narrow: this one starts at x = 200, beyond the 35 where the current region ends,
    // so nothing is left.
    renderer.AddClipRegion(Rect(0, 0, 10, 10));
    EXPECT_FALSE(renderer.ClipRegionVisible());
}

TEST_F(RendererDefaults, TranslateAddsTheOffsetAndScalesToTheCeiling) {
    renderer.SetScale(1.5f);
    int x = 1, y = 1;
    renderer.Translate(x, y);
    // 1 × 1.5 = 1.5, rounded up to 2.
    EXPECT_EQ(2, x);
    EXPECT_EQ(2, y);
    renderer.SetRenderOffset(Point(2, 0));
    Rect r(1, 1, 3, 3);
    renderer.Translate(r);
    // The offset is added before scaling and only to the position: x is (1 + 2) × 1.5 = 4.5, so 5,
    // and the width is 3 × 1.5 = 4.5, also 5.
    EXPECT_EQ(Rect(5, 2, 5, 5), r);
}

TEST_F(RendererDefaults, MeasuresAndDrawsSimpleShapes) {
    Font font;
    font.size = 10;
    // The qualified call bypasses any override and runs the base measurement: 5 characters × 4
    // pixels, with the font size as the height.
    EXPECT_EQ(Point(20, 10), renderer.Renderer::Base::MeasureText(&font, "abcde"));

    renderer.DrawShavedCornerRect(Rect(0, 0, 10, 10));
    // Four single pixels sit one step inside the corners, then four bars of 10 − 4 = 6 join them.
    EXPECT_EQ((std::vector<Rect>{Rect(1, 1, 1, 1), Rect(8, 1, 1, 1), Rect(1, 8, 1, 1), Rect(8, 8, 1, 1),
                                 Rect(2, 0, 6, 1), Rect(2, 9, 6, 1), Rect(0, 2, 1, 6), Rect(9, 2, 1, 6)}),
              rendererFilledRects(renderer));

    renderer.clear();
    renderer.DrawLinedRect(Rect(2, 3, 4, 5));
    // The far bars lie on the last row and column inside the rectangle: 3 + 5 − 1 = 7 and 2 + 4 −
    // 1 = 5.
    EXPECT_EQ((std::vector<Rect>{Rect(2, 3, 4, 1), Rect(2, 7, 4, 1), Rect(2, 3, 1, 5), Rect(5, 3, 1, 5)}),
              rendererFilledRects(renderer));

    renderer.clear();
    renderer.DrawMissingImage(Rect(0, 0, 4, 4));
    ASSERT_EQ(1u, renderer.primitives.size());
    EXPECT_EQ(Color(255, 0, 0, 255), renderer.primitives[0].color);
}

TEST_F(RendererDefaults, DefaultTextDrawsBoxesInPlaceOfLetters) {
    Font font;
    font.size = 10; // cells 4 pixels wide, boxes 3
    renderer.Renderer::Base::RenderText(&font, Point(0, 0), "Ai. o");
    // 'A' fills its box, 'i' is one pixel wide, and the dot is 2 × 2 at the bottom of the cell
    // that starts at 8. The space draws nothing but still takes up a cell.
    EXPECT_EQ((std::vector<Rect>{Rect(0, 0, 3, 10), Rect(4, 0, 1, 10), Rect(10, 8, 2, 2),
                                 // 'o' at index 4 is outlined: four bars of a (16, 5, 3, 6) box
                                 Rect(16, 5, 3, 1), Rect(16, 10, 3, 1), Rect(16, 5, 1, 6), Rect(18, 5, 1, 6)}),
              rendererFilledRects(renderer));
}

TEST_F(RendererDefaults, SkinArrowsFillAFiveByFiveGrid) {
    skin.DrawArrowDown(Rect(0, 0, 10, 10));
    // A cell is 10 / 5 = 2 pixels. The columns start one cell down and are 1, 2, 3, 2 and 1 cells
    // high.
    EXPECT_EQ((std::vector<Rect>{Rect(0, 2, 2, 2), Rect(2, 2, 2, 4), Rect(4, 2, 2, 6), Rect(6, 2, 2, 4),
                                 Rect(8, 2, 2, 2)}),
              rendererFilledRects(renderer));
    renderer.clear();
    skin.DrawCheck(Rect(10, 0, 5, 5));
    // Cells are 1 pixel here but the blocks are 2 × 2, so neighbours overlap and the last one
    // reaches past the right edge.
    EXPECT_EQ((std::vector<Rect>{Rect(10, 3, 2, 2), Rect(11, 4, 2, 2), Rect(12, 3, 2, 2), Rect(13, 1, 2, 2),
                                 Rect(14, 0, 2, 2)}),
              rendererFilledRects(renderer));

    // The default font is replaced, not released.
    skin.SetDefaultFont("Sans", 14);
    EXPECT_EQ("Sans", skin.GetDefaultFont()->facename);
    EXPECT_EQ(14, skin.GetDefaultFont()->size);
    EXPECT_EQ(0, renderer.fontsFreed);
}

TEST_F(RendererDefaults, TheTreeIsDrawnWithEachControlsOffsetAndClip) {
    Controls::Rectangle* outer = new Controls::Rectangle(canvas);
    outer->SetBounds(100, 50, 200, 100);
    Controls::Rectangle* inner = new Controls::Rectangle(outer);
    inner->SetBounds(150, 80, 100, 100); // partly outside its parent
    Controls::Rectangle* outside = new Controls::Rectangle(outer);
    outside->SetBounds(300, 0, 10, 10); // wholly outside: not drawn, nor its children
    new Controls::Rectangle(outside);
    frame();

    const std::vector<Primitive> rects = renderer.of(Primitive::FilledRect);
    ASSERT_EQ(2u, rects.size());
    EXPECT_EQ(Point(100, 50), rects[0].offset);
    EXPECT_EQ(Rect(100, 50, 200, 100), rects[0].clip);
    EXPECT_EQ(Rect(0, 0, 200, 100), rects[0].rect);
    EXPECT_EQ(Point(250, 130), rects[1].offset);
    // The inner control starts at (100 + 150, 50 + 80) and is cut at the outer one's edges: 300 −
    // 250 = 50 and 150 − 130 = 20.
    EXPECT_EQ(Rect(250, 130, 50, 20), rects[1].clip);
    // Begin and End frame the drawing; the offset is back at 0 when it ends.
    EXPECT_EQ(Primitive::Begin, renderer.primitives.front().kind);
    EXPECT_EQ(Primitive::End, renderer.primitives.back().kind);
    EXPECT_EQ(Point(0, 0), renderer.GetRenderOffset());
}

TEST_F(RendererDefaults, TheCanvasScaleAndBackgroundReachTheRenderer) {
    canvas->SetRenderScale(2.0f);
    canvas->SetDrawBackground(true);
    canvas->SetBackgroundColor(0x80402010u);
    frame();
    EXPECT_FLOAT_EQ(2.0f, renderer.Scale());
    const std::vector<Primitive> rects = renderer.of(Primitive::FilledRect);
    ASSERT_EQ(1u, rects.size());
    // The packed value holds alpha in its highest byte and red in its lowest.
    EXPECT_EQ(Color(0x10, 0x20, 0x40, 0x80), rects[0].color);
    // The recorded rectangle stays unscaled although the scale is 2.
    EXPECT_EQ(Rect(0, 0, 1280, 720), rects[0].rect);
}
