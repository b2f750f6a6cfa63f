// The sound slider on the toolkit's recording renderer: its tick with the confirm sound and its
// drawing through the menu skin.
#include "client/uires/MenuSkinDrawing.h"
#include "client/uires/SoundHorizontalSlider.h"
#include "client/uires/UIResources.h"

#include "FakeSound.h"
#include "support/GwenFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace soundslidertest {

namespace UI = GameClient::UIResources;

class SoundSliderTest : public gwentest::GwenTest {
protected:
    ~SoundSliderTest() override { UI::confirmSound = nullptr; }
};

class RecordingMenuSkin : public GameClient::MenuSkinDrawing {
public:
    struct Handle {
        Gwen::Rect bounds;
        bool disabled;
        bool held;
        bool hovered;
    };
    void drawSliderTrack(const Gwen::Rect& rect, const Gwen::Color& tint) override {
        tracks.push_back(rect);
        tints.push_back(tint);
    }
    void drawSliderHandle(const Gwen::Rect& bounds, bool disabled, bool held, bool hovered) override {
        handles.push_back(Handle{bounds, disabled, held, hovered});
    }
    std::vector<Gwen::Rect> tracks;
    std::vector<Gwen::Color> tints;
    std::vector<Handle> handles;
};

TEST_F(SoundSliderTest, TheSoundSliderDrawsThroughTheMenuSkin) {
    RecordingMenuSkin menuSkin;
    GameClient::SoundHorizontalSlider* slider = new GameClient::SoundHorizontalSlider(&menuSkin, canvas, "Volume");
    slider->SetBounds(10, 10, 200, 30);
    slider->SetPadding(Gwen::Padding(5, 5, 10, 10));
    slider->SetScale(1.0f);
    slider->SetFloatValue(0.5f, false);
    frame();
    // The handle is a square as high as the padded bounds.
    EXPECT_EQ(20, slider->GetBar()->Width());
    EXPECT_EQ(20, slider->GetBar()->Height());
    ASSERT_EQ(1u, menuSkin.tracks.size());
    // x = 10 + 20/2, y = 5 + (20 - 11)/2, width = 180 - 20, height 11.
    EXPECT_EQ(Gwen::Rect(20, 9, 160, 11), menuSkin.tracks[0]);
    EXPECT_EQ(Gwen::Color(255, 255, 255, 255), menuSkin.tints[0]);
    ASSERT_EQ(1u, menuSkin.handles.size());
    EXPECT_EQ(Gwen::Rect(0, 0, 20, 20), menuSkin.handles[0].bounds);
    EXPECT_FALSE(menuSkin.handles[0].disabled || menuSkin.handles[0].held || menuSkin.handles[0].hovered);
    // The toolkit's own bar is gone: the slider's only child is the menu skin's handle.
    EXPECT_EQ(1u, slider->NumChildren());

    slider->GetBar()->SetDisabled(true); // the handle's own state
    frame();
    EXPECT_TRUE(menuSkin.handles.back().disabled);

    slider->setHandleToolTip("Volume of the music");
    EXPECT_NE(nullptr, slider->GetBar()->GetToolTip());
}

TEST_F(SoundSliderTest, TheSoundSliderTicksForThePlayerAndNotForCode) {
    eng::Handle<uirestest::FakeSound> tick = new uirestest::FakeSound;
    UI::confirmSound = tick;
    RecordingMenuSkin menuSkin;
    GameClient::SoundHorizontalSlider* slider = new GameClient::SoundHorizontalSlider(&menuSkin, canvas);
    slider->SetBounds(0, 0, 200, 20);
    frame();

    slider->SetFloatValue(0.25f, false);
    EXPECT_EQ(0, tick->plays);
    slider->SetFloatValue(0.25f, true); // no change: no tick
    EXPECT_EQ(0, tick->plays);
    slider->SetFloatValue(0.75f, true);
    EXPECT_EQ(1, tick->plays);

    // After a silent change by code, the player's next change still ticks.
    slider->SetFloatValue(0.5f, false);
    EXPECT_EQ(1, tick->plays);
    click(150, 10);
    frame();
    EXPECT_EQ(2, tick->plays);
    EXPECT_GT(slider->GetFloatValue(), 0.5f);

    // Without the sound the slider is silent and works on.
    UI::confirmSound = nullptr;
    slider->SetFloatValue(0.1f, true);
    EXPECT_NEAR(0.1f, slider->GetFloatValue(), 1e-6);
}

} // namespace soundslidertest
