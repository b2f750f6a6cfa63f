// The menu skin's pieces on GL (Mesa under a virtual display): a screen of frames, buttons, a
// check box and the busy indicator drawn by the GUI renderer from the skin tool's UI atlas, each
// piece showing the colour the tool painted into its cut, stretched edges included (frames sample
// nearest, so no neighbouring cut or sprite bleeds in).
#include "MenuGLFixture.h"

#include "panels/MenuInterface.h"
#include "panels/MenuSkin.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Input.h>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace MenuScreensGLTest {

using namespace GameClient;

// The window loads the UI atlas through its GUI renderer and unloads it as it goes.
class MenuScreensGLTest : public menugltest::MenuGLTest {
protected:
    void render() { MenuGLTest::render(0); }
};

TEST_F(MenuScreensGLTest, AMenuScreenShowsEveryPieceInTheColourOfItsCut) {
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    DefaultFrame* frame = new DefaultFrame(menuSkin.get(), canvas, "Frame");
    frame->SetBounds(0, 0, 200, 150);
    frame->getHeader()->Hide();
    StandardButton* button = new StandardButton(menuSkin.get(), frame->content, "Ok");
    button->SetBounds(20, 20, 80, 30);
    SpecialButton* green = new SpecialButton(menuSkin.get(), frame->content, true);
    green->SetBounds(20, 70, 80, 30);
    Checkbox* box = new Checkbox(canvas, "Check");
    box->SetBounds(210, 10, 20, 20);
    box->SetToggleState(true);
    BusyIndicator* busy = new BusyIndicator(canvas, "Busy");
    busy->SetBounds(210, 200, 32, 32);
    render();

    struct Probe {
        int x, y;
        const char* sprite;
        int px, py; // where in the sprite the pixel comes from
    };
    // The content panel, and the inner frame over it, lie at (10, 0, 180, 138) with the header
    // hidden; the outline shows left, right and below it.
    const Probe probes[] = {
        {3, 3, "frame.main", 3, 3},           // top-left corner
        {5, 75, "frame.main", 5, 16},         // the left edge, stretched
        {100, 145, "frame.main", 16, 27},     // the bottom edge, stretched
        {196, 146, "frame.main", 28, 28},     // bottom-right corner
        {12, 2, "frame.inner", 2, 2},         // the inner frame's corner over the outline
        {150, 80, "frame.inner", 10, 10},     // the inner frame's centre
        {32, 22, "button.black.normal", 2, 2},
        {70, 35, "button.black.normal", 10, 10},
        {108, 48, "button.black.normal", 18, 18},
        {70, 85, "button.green.normal", 10, 10},
        {212, 12, "button.check.normal", 2, 2},      // the box's rim, clear of the tick
        {218, 23, "button.check.mark.normal", 8, 13}, // the tick over the box
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string(p.sprite) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_TRUE(near(pixelAt(p.x, p.y), painted(p.sprite, p.px, p.py)));
    }
    // The spokes are tinted yellow at a quarter's alpha: something lit, nothing of the atlas's own
    // (on the upright spoke, above the indicator's middle).
    const std::vector<int> spoke = pixelAt(226, 207);
    EXPECT_GT(spoke[0] + spoke[1], 0);
}

TEST_F(MenuScreensGLTest, AGroupFrameDrawsItsTitleAndBodyFromTheTwoHalvesOfOneSprite) {
    struct Group : GroupFrame {
        Group(MenuSkin* skin, Gwen::Controls::Base* parent) : GroupFrame(skin, parent, "Group") {}
        bool layoutContent(Gwen::Controls::Base* panel) override { return panel->SetSize(panel->Width(), 60); }
    };
    Group* group = new Group(menuSkin.get(), window->getCanvas());
    group->SetBounds(0, 0, 150, 20);
    render();
    render();
    const Gwen::Rect upper = group->getUpperRect(), lower = group->getLowerRect();
    ASSERT_GT(lower.h, 60);
    EXPECT_TRUE(near(pixelAt(upper.x + 2, upper.y + 2), painted("frame.titledGroup", 2, 2)));
    EXPECT_TRUE(near(pixelAt(lower.x + 75, lower.y + lower.h / 2), painted("frame.titledGroup", 15, 15)));
    EXPECT_TRUE(near(pixelAt(lower.x + 147, lower.y + lower.h - 2), painted("frame.titledGroup", 28, 22)));
}

} // namespace MenuScreensGLTest
