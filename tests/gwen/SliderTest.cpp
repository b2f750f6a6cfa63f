// Sliders: notches, keys, clicks on the track, dragging the handle and empty ranges.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Slider.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Gwen;

namespace {

// Counts value-changed events, so a test can tell a call that moved the slider from one that left
// it alone.
class ValueCounter : public Event::Handler {
public:
    int changes = 0;
    void Changed() { ++changes; }
};

class Sliders : public gwentest::GwenTest {
protected:
    // A horizontal slider 200 × 20 at (100, 100).
    Controls::HorizontalSlider* horizontal() {
        Controls::HorizontalSlider* slider = new Controls::HorizontalSlider(canvas);
        slider->SetBounds(100, 100, 200, 20);
        slider->valueChangedEvent.AddVoid(&counter, &ValueCounter::Changed);
        // This frame lays the slider out, so the handle has its size before a test reads or
        // presses it.
        frame();
        return slider;
    }
    ValueCounter counter;
};

} // namespace

TEST_F(Sliders, ArrowKeysStepByANotchAndStopAtTheEnds) {
    Controls::HorizontalSlider* slider = horizontal();
    slider->SetRange(0, 100);
    slider->SetKeyboardInputEnabled(true);
    slider->Focus();
    canvas->InputKey(Key::Right, true);
    canvas->InputKey(Key::Right, false); // a release changes nothing
    // One press moves a fifth of the range: 100 / 5 = 20.
    EXPECT_FLOAT_EQ(20.0f, slider->GetFloatValue());
    EXPECT_EQ(1, counter.changes);
    slider->SetFloatValue(100);
    EXPECT_EQ(2, counter.changes);
    // At the maximum the key still counts as handled, but the value stays and no event is raised.
    EXPECT_TRUE(slider->OnKeyUp(true));
    EXPECT_FLOAT_EQ(100.0f, slider->GetFloatValue());
    EXPECT_EQ(2, counter.changes);
    // The release is handled without a step, so only the press below moves the value: 100 - 20 =
    // 80.
    EXPECT_TRUE(slider->OnKeyLeft(false));
    EXPECT_TRUE(slider->OnKeyDown(true));
    EXPECT_FLOAT_EQ(80.0f, slider->GetFloatValue());
}

TEST_F(Sliders, NotchesSnapTheValue) {
    Controls::HorizontalSlider* slider = horizontal();
    slider->SetClampToNotches(true);
    slider->SetNotchCount(4);
    slider->SetValueInternal(0.6f);
    // Four notches lie 0.25 apart: 0.6 × 4 = 2.4 goes to notch 2, and 0.63 × 4 = 2.52 to notch 3.
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue01());
    slider->SetValueInternal(0.63f);
    EXPECT_FLOAT_EQ(0.75f, slider->GetValue01());
    // The handle snaps to the notch.
    EXPECT_EQ(139, slider->GetBar()->X()); // 185 × 0.75, rounded
    frame();
    ASSERT_EQ(1u, skin.named("DrawSlider").size());
    EXPECT_EQ((std::vector<float>{1, 4, 15}), skin.named("DrawSlider")[0].args);
}

// The position is kept as a fraction, so halfway reads 0.5 in the first range and 5 in 0 to 10.
// The one event comes from the first call; setting 5 again finds the handle already there.
TEST_F(Sliders, TheRangeMovesTheValueNotTheHandle) {
    Controls::HorizontalSlider* slider = horizontal();
    slider->SetFloatValue(0.5f);
    const int x = slider->GetBar()->X();
    slider->SetRange(0, 10);
    EXPECT_EQ(x, slider->GetBar()->X());
    EXPECT_FLOAT_EQ(5.0f, slider->GetFloatValue());
    slider->SetFloatValue(5.0f);
    slider->SetFloatValue(5.0f);
    EXPECT_EQ(1, counter.changes);
}

TEST_F(Sliders, AClickCentresTheHandleUnderThePointer) {
    Controls::HorizontalSlider* slider = horizontal();
    EXPECT_EQ(Point(15, 20), slider->GetBar()->GetSize());
    moveTo(200, 110); // local x 100
    canvas->InputMouseButton(0, true);
    // Half of the 15-pixel handle is 7.5, and 100 - 7.5 = 92.5 lands on pixel 92. The handle can
    // travel 200 - 15 = 185 pixels, hence the divisor.
    EXPECT_EQ(92, slider->GetBar()->X());
    EXPECT_FLOAT_EQ(92.0f / 185.0f, slider->GetValue01());
    // The handle took the press and follows the pointer.
    moveTo(250, 110);
    EXPECT_EQ(142, slider->GetBar()->X());
    EXPECT_FLOAT_EQ(142.0f / 185.0f, slider->GetValue01());
    canvas->InputMouseButton(0, false);
}

TEST_F(Sliders, TheHandleStaysOnThePixelItsValueCameFrom) {
    Controls::HorizontalSlider* slider = horizontal();
    for (int x = 0; x <= 185; ++x) {
        // Many of these fractions are inexact as floats, so a position cut down instead of rounded
        // could fall one pixel short.
        slider->SetValueInternal(static_cast<float>(x) / 185.0f);
        ASSERT_EQ(x, slider->GetBar()->X());
    }
}

TEST_F(Sliders, EmptyRangesGiveFiniteValues) {
    Controls::HorizontalSlider* slider = horizontal();
    // The range has no width, so dividing by it would give infinity or NaN.
    slider->SetRange(3, 3);
    slider->SetFloatValue(7);
    EXPECT_TRUE(std::isfinite(slider->GetValue01()));
    EXPECT_FLOAT_EQ(3.0f, slider->GetFloatValue());

    slider->SetRange(0, 1);
    // The handle's travel is now 10 - 15 = -5 pixels, yet the computed value must stay between 0
    // and 1.
    slider->SetWidth(10); // narrower than its 15-pixel handle
    frame();
    const float value = slider->CalculateValue();
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}
