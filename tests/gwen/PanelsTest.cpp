// Resizable controls and their resizers, rectangles, the modal background and image panels.
#include "support/GwenFixture.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Controls/ResizableControl.h>

#include <gtest/gtest.h>

using namespace Gwen;
using gwentest::Primitive;

namespace {

// Controls are created with new under the fixture's canvas, driven by pointer moves and mouse
// buttons, and checked through their bounds or the primitives the renderer records. A test calls
// frame() before it reads what layout or drawing produces, such as a resizer's place or the
// modal's full size. The canvas measures 1280 × 720, and the clamping and modal tests rely on
// that.
class Panels : public gwentest::GwenTest {};

class ResizeCounter : public Event::Handler {
public:
    int resizes = 0;
    void Resized() { ++resizes; }
};

} // namespace

TEST_F(Panels, PullingTheLeftEdgePastTheMinimumKeepsTheRightEdge) {
    Controls::ResizableControl* window = new Controls::ResizableControl(canvas);
    window->SetBounds(200, 100, 100, 80);
    ResizeCounter counter;
    window->resizeEvent.AddVoid(&counter, &ResizeCounter::Resized);
    frame();
    ControlsInternal::Resizer* left = window->GetResizer(4);
    ASSERT_NE(nullptr, left);
    // The strip leaves 6 pixels to the corner resizers at both ends: 80 − 6 − 6 = 68.
    EXPECT_EQ(Rect(0, 6, 6, 68), left->GetBounds());

    // Grabs the strip 2 pixels inside the edge at 200; the drag keeps that distance from the
    // pointer.
    moveTo(202, 140);
    canvas->InputMouseButton(0, true);
    moveTo(322, 140);
    // A pull of 120 would make the width −20. It stops at the minimum of 5, and x becomes 300 − 5
    // so that the right edge stays at 300.
    EXPECT_EQ(Rect(295, 100, 5, 80), window->GetBounds());
    moveTo(262, 140);
    // The edge follows the pointer again without drift: 262 − 2 = 260, which leaves 300 − 260 =
    // 40.
    EXPECT_EQ(Rect(260, 100, 40, 80), window->GetBounds());
    canvas->InputMouseButton(0, false);
    EXPECT_EQ(2, counter.resizes);
}

TEST_F(Panels, TheBottomRightCornerGrowsWithThePointer) {
    Controls::ResizableControl* window = new Controls::ResizableControl(canvas);
    window->SetBounds(200, 100, 100, 80);
    frame();
    ControlsInternal::Resizer* corner = window->GetResizer(3);
    EXPECT_EQ(CursorType::SizeNWSE, corner->GetCursor());
    // Taking the grab point from the corner itself keeps the test independent of where layout puts
    // it.
    const Point at = corner->LocalPosToCanvas(Point(2, 2));
    moveTo(at.x, at.y);
    canvas->InputMouseButton(0, true);
    moveTo(at.x + 30, at.y + 20);
    EXPECT_EQ(Rect(200, 100, 130, 100), window->GetBounds());
    moveTo(at.x - 500, at.y - 500);
    // Both sides stop at 5 while the top left corner stays at (200, 100).
    EXPECT_EQ(Rect(200, 100, 5, 5), window->GetBounds());
    canvas->InputMouseButton(0, false);
}

TEST_F(Panels, ResizerCursorsFollowTheirDirection) {
    struct Case {
        int direction;
        int cursor;
    };
    ControlsInternal::Resizer resizer(canvas);
    // Bottom has to stay the last case, because the check after the loop expects its cursor to
    // survive direction 0.
    for (const Case& c : {Case{Pos::Left | Pos::Top, CursorType::SizeNWSE}, Case{Pos::Right | Pos::Top, CursorType::SizeNESW},
                          Case{Pos::Left | Pos::Bottom, CursorType::SizeNESW}, Case{Pos::Right, CursorType::SizeWE},
                          Case{Pos::Bottom, CursorType::SizeNS}}) {
        resizer.SetResizeDir(c.direction);
        EXPECT_EQ(c.cursor, resizer.GetCursor()) << c.direction;
    }
    resizer.SetResizeDir(0);
    EXPECT_EQ(CursorType::SizeNS, resizer.GetCursor()); // unchanged
}

TEST_F(Panels, ClampedMovementKeepsTheControlInsideItsParent) {
    Controls::ResizableControl* window = new Controls::ResizableControl(canvas);
    window->SetClampMovement(true);
    window->SetBounds(1250, 10, 100, 50);
    // The right edge would be at 1350, so x is pulled back to 1280 − 100 = 1180.
    EXPECT_EQ(Rect(1180, 10, 100, 50), window->GetBounds());
    window->SetBounds(-20, -5, 2000, 3);
    // A control wider than its parent is not shrunk; it is placed at 0 and overhangs on the right.
    // The height of 3 is raised to the minimum of 5.
    EXPECT_EQ(Rect(0, 0, 2000, 5), window->GetBounds());
    window->DisableResizing();
    EXPECT_EQ(Padding(6, 6, 6, 6), window->GetPadding());
    EXPECT_FALSE(window->GetResizer(2)->GetMouseInputEnabled());
    EXPECT_EQ(nullptr, window->GetResizer(5));
}

TEST_F(Panels, RectanglesFillAndTheModalCoversTheCanvas) {
    Controls::Base* small = new Controls::Base(canvas);
    small->SetBounds(100, 100, 50, 50);
    ControlsInternal::Modal* modal = new ControlsInternal::Modal(small);
    // The modal starts at its parent's size and covers the canvas only after a frame.
    EXPECT_EQ(Rect(0, 0, 50, 50), modal->GetBounds());
    EXPECT_TRUE(modal->IsNavigationRoot());
    EXPECT_TRUE(modal->GetKeyboardInputEnabled());
    frame();
    EXPECT_EQ(Rect(0, 0, 1280, 720), modal->GetBounds());
    EXPECT_EQ(modal, gwen_cast<Controls::Rectangle>(modal));
    const std::vector<Primitive> rects = renderer.of(Primitive::FilledRect);
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(Color(0, 0, 0, 128), rects[0].color);
    EXPECT_EQ(Rect(100, 100, 50, 50), rects[0].clip); // clipped to its small parent
}

TEST_F(Panels, ImagePanelsDrawTheirRegionStretchedOrAtNaturalSize) {
    renderer.textures["portrait.png"] = Point(64, 32);
    Controls::ImagePanel* image = new Controls::ImagePanel(canvas);
    image->SetImage("portrait.png");
    EXPECT_FALSE(image->FailedToLoad());
    EXPECT_TRUE(image->GetTexture()->smooth);
    image->SetUV(0.5f, 0.0f, 0.0f, 1.0f); // right to left
    // The region spans |0 − 0.5| × 64 = 32 by 1 × 32 = 32 pixels, so the reversed u range does not
    // give a negative width.
    EXPECT_EQ(Point(32, 32), image->GetImageSize());
    EXPECT_FLOAT_EQ(1.0f, image->GetImageAspect());
    image->SetBounds(10, 10, 200, 100);
    frame();
    std::vector<Primitive> drawn = renderer.of(Primitive::TexturedRect);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(Rect(0, 0, 200, 100), drawn[0].rect);
    EXPECT_EQ("portrait.png", drawn[0].text);
    EXPECT_FLOAT_EQ(0.5f, drawn[0].uv[0]);

    image->SetStretch(false);
    frame();
    drawn = renderer.of(Primitive::TexturedRect);
    ASSERT_EQ(1u, drawn.size());
    // Unstretched drawing uses the whole texture's 64 × 32, not the 32 × 32 of the region.
    EXPECT_EQ(Rect(0, 0, 64, 32), drawn[0].rect);

    delete image;
    EXPECT_EQ(1, renderer.texturesFreed);
}

TEST_F(Panels, AnImageThatFailsToLoadKeepsTheSizeTheRendererLeft) {
    Controls::ImagePanel* image = new Controls::ImagePanel(canvas);
    image->SetImage("missing.png");
    EXPECT_TRUE(image->FailedToLoad());
    image->SizeToContents();
    EXPECT_EQ(Point(4, 4), image->GetSize());
    EXPECT_FALSE(image->GetMouseInputEnabled());
}
