// The menus' pictures and image buttons: the image buttons' state images, sizes and layout
// headless on the recording renderer and the skin tool's UI atlas; the textured and framed
// rectangles drawn on GL (Mesa under a virtual display) from pictures made in the test, so that
// the mask's corners, the saturation and the quad's uploads can be seen.
#include "MenuFixture.h"

#include "client/client/GuiFixture.h"

#include "client/uires/FakeSound.h"
#include "panels/SubTexPanel.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Input.h>

#include <eng/Buffer>
#include <eng/Image>
#include <eng/Material>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/BufferData>
#include <eng/SubTex>
#include <eng/Texture>

#include "support/CaptureAppender.h"

#include <array>
#include <functional>

namespace SubTexPanelTest {

using gwentest::Primitive;
using menutest::MenuTest;
using namespace GameClient;

// Whether the handle is the named sprite of the atlas (each lookup makes a new handle).
::testing::AssertionResult isSprite(const eng::Handle<eng::SubTex>& image, const std::string& name) {
    // Compares position and size in the atlas instead of handles, because two lookups of one name
    // give different handles. The texture is not compared, so a region with the same rectangle in
    // another texture would pass too.
    const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(name);
    if (!info) return ::testing::AssertionFailure() << name << " is not in the atlas";
    if (!image) return ::testing::AssertionFailure() << "no image, expected " << name;
    if (image->x == info->x && image->y == info->y && image->width == info->w && image->height == info->h)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "another image than " << name << " (" << image->x << "," << image->y << ")";
}

class ImageButtonsTest : public MenuTest {};

TEST_F(ImageButtonsTest, AnIconButtonShowsTheImageOfItsState) {
    // The short form takes one icon name and finds the four state images as "button.icon.refresh."
    // plus normal, hover, down or disable. The size of 24 × 16 is that of the normal image.
    IconButton* icon = new IconButton("refresh", canvas, "Refresh");
    icon->SetPos(100, 100);
    EXPECT_EQ(Gwen::Point(24, 16), icon->GetSize());
    EXPECT_FALSE(icon->GetKeyboardInputEnabled()) << "the icon-name form takes no keyboard focus";
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.normal"));

    // The point lies inside the button, which covers 100 to 124 across and 100 to 116 down. The
    // later move to (5, 5) leaves it again.
    moveTo(110, 105);
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.hover"));
    canvas->InputMouseButton(0, true);
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.down"));
    canvas->InputMouseButton(0, false);
    // The pointer has to leave before the normal image is checked: after the release alone it
    // would still be over the button.
    moveTo(5, 5);
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.normal"));

    // A toggle button toggled off looks disabled although it is enabled.
    icon->SetIsToggle(true);
    // The image is refreshed by hand after SetIsToggle. SetToggleState and SetDisabled below are
    // checked without such a call, so they must take effect by themselves.
    icon->updateImage();
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.disable"));
    icon->SetToggleState(true);
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.normal"));
    // The button is still toggled on here, so this checks that being disabled wins over the toggle
    // state.
    icon->SetDisabled(true);
    EXPECT_TRUE(isSprite(icon->getShownImage(), "button.icon.refresh.disable"));

    // The image panel fills the padded bounds and draws the shown region.
    icon->SetPadding(Gwen::Padding(2, 2, 3, 3));
    // Bounds and drawing are read after a frame, since the new padding reaches the image panel
    // through the layout. The padding's numbers count here as top, bottom, left, right: x = 3, y =
    // 2, width 24 − 3 − 3 = 18 and height 16 − 2 − 2 = 12.
    frame();
    EXPECT_EQ(Gwen::Rect(3, 2, 18, 12), icon->getImagePanel()->GetBounds());
    const std::vector<Primitive> drawn = textured();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(spriteUV("button.icon.refresh.disable"), uvOf(drawn[0]));
}

TEST_F(ImageButtonsTest, TheFourImageFormTakesKeyboardFocusAndSizesKeepTheNormalImagesAspect) {
    IconButton* dots = new IconButton("button.icon.refresh.normal", "button.icon.refresh.hover",
                                      "button.icon.refresh.down", "button.icon.refresh.disable", canvas);
    EXPECT_TRUE(dots->GetKeyboardInputEnabled());
    // The normal image is 24 × 16, so a width of 48 gives 48 × 16 ÷ 24 = 32. The height of 10
    // below gives 10 × 24 ÷ 16 = 15, reckoned from the image and not from the size set before.
    dots->setWidthKeepAspect(48);
    EXPECT_EQ(Gwen::Point(48, 32), dots->GetSize());
    dots->setHeightKeepAspect(10);
    EXPECT_EQ(Gwen::Point(15, 10), dots->GetSize());

    ArrowButton* arrow = new ArrowButton(true, canvas, "Next");
    EXPECT_EQ(Gwen::Point(24, 40), arrow->GetSize());
    // The arrow's image is 24 × 40, so half its width gives half its height, 20.
    arrow->setWidthKeepAspect(12);
    EXPECT_EQ(Gwen::Point(12, 20), arrow->GetSize());

    CloseButton* close = new CloseButton(menuSkin.get(), canvas);
    // A close button is square, and its padding of 5 on each side leaves 30 × 30 for the image
    // panel. No frame is run here; once one is, the layout gives the panel the cross's own size,
    // as the close button's own test below shows.
    close->setHeightKeepAspect(40);
    EXPECT_EQ(Gwen::Point(40, 40), close->GetSize());
    EXPECT_EQ(Gwen::Point(30, 30), close->getImagePanel()->GetSize()) << "the padded bounds";

    PictureButton* picture = new PictureButton(canvas, "Hero");
    EXPECT_EQ(Gwen::Point(50, 60), picture->GetSize());
    // A picture button becomes square here although it starts as 50 × 60. Keeping the frame
    // image's aspect would give 70 × 60 ÷ 50 = 84.
    picture->setWidthKeepAspect(70);
    EXPECT_EQ(Gwen::Point(70, 70), picture->GetSize());
}

TEST_F(ImageButtonsTest, ADisabledArrowShowsNothingUntilEnabledAgain) {
    ArrowButton* arrow = new ArrowButton(false, canvas, "Previous");
    arrow->SetPos(100, 100); // away from the pointer
    EXPECT_TRUE(isSprite(arrow->getShownImage(), "button.character.arrowLeft.normal"));
    // Unlike the icon button, which changes to its disable image, the arrow hides its image panel,
    // so the frame below records no textured primitive at all.
    arrow->SetDisabled(true);
    EXPECT_TRUE(arrow->getImagePanel()->IsHidden());
    frame();
    EXPECT_TRUE(textured().empty());
    arrow->SetDisabled(false);
    // Checked before the next frame: enabling the button must show the panel at once, without
    // waiting for a layout.
    EXPECT_FALSE(arrow->getImagePanel()->IsHidden());
    frame();
    ASSERT_EQ(1u, textured().size());
    EXPECT_EQ(spriteUV("button.character.arrowLeft.normal"), uvOf(textured()[0]));
    // The recorded rectangle is relative to the drawn control, hence (0, 0) for a button that
    // stands at (100, 100).
    EXPECT_EQ(Gwen::Rect(0, 0, 24, 40), textured()[0].rect) << "docked to fill the button";
}

TEST_F(ImageButtonsTest, ACloseButtonCentresItsCrossOnTheRedFrameOfItsState) {
    CloseButton* close = new CloseButton(menuSkin.get(), canvas);
    EXPECT_EQ("CloseButton", close->GetName());
    // An odd size makes the centring round: the cross lies at 5 + (21 − 12) ÷ 2 = 9.5, truncated
    // to 9.
    close->SetBounds(100, 100, 31, 31);
    frame();
    // Padded bounds (5, 5, 21, 21); the 12-pixel cross keeps its size.
    EXPECT_EQ(Gwen::Rect(9, 9, 12, 12), close->getImagePanel()->GetBounds());
    std::vector<Primitive> drawn = textured();
    ASSERT_EQ(10u, drawn.size()) << "nine frame pieces, then the cross";
    // The first piece is the frame's top left corner, the 6 × 6 pixels at the origin of the
    // state's image. Checking this piece is enough to tell which state's frame was drawn.
    EXPECT_EQ(spriteUV("button.red.normal", 0, 0, 6, 6), uvOf(drawn[0]));
    EXPECT_EQ(spriteUV("icon.x.white"), uvOf(drawn[9]));

    moveTo(110, 110);
    frame();
    EXPECT_EQ(spriteUV("button.red.hover", 0, 0, 6, 6), uvOf(textured()[0]));
    // The pointer is still over the button, so the disabled frame must win over the hovered one.
    close->SetDisabled(true);
    frame();
    EXPECT_EQ(spriteUV("button.red.disable", 0, 0, 6, 6), uvOf(textured()[0]));
}

TEST_F(ImageButtonsTest, APictureButtonInsetsItsBackgroundByTheFramesBorderAtItsDrawnSize) {
    PictureButton* button = new PictureButton(canvas, "Hero");
    // The frame image is drawn at twice its width, so its border is 4 × 2 = 8 and the background
    // is 100 − 2 × 8 = 84 in both directions. The frame and the mark still cover the whole button.
    button->SetBounds(0, 0, 100, 100);
    frame();
    // 100 wide over a 50-wide frame image: the four-pixel border is drawn 8 wide.
    EXPECT_EQ(Gwen::Rect(8, 8, 84, 84), button->getBackground()->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 0, 100, 100), button->getFramePanel()->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 0, 100, 100), button->getSelectionMark()->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 0, 84, 84), button->getPicture()->GetBounds()) << "no picture: the background's size";

    // Pictures cover a 60 × 60 background, centred and clipped by it.
    struct Case {
        const char* picture;
        Gwen::Rect bounds;
    };
    // The shorter side of a picture is fitted to 60 and the rest hangs over evenly. The wide one
    // gets 60 × 24 ÷ 16 = 90 and starts at (60 − 90) ÷ 2 = −15. The tall one gets 99 and starts at
    // (60 − 99) ÷ 2 = −19.5, truncated towards zero to −19. The square one fits exactly.
    const Case cases[] = {
        {"button.icon.refresh.normal", Gwen::Rect(-15, 0, 90, 60)},        // 24 × 16: wide
        {"button.character.arrowRight.normal", Gwen::Rect(0, -19, 60, 99)}, // 24 × 40: tall, 60 ÷ 0.6 truncated
        {"icon.x.white", Gwen::Rect(0, 0, 60, 60)},
    };
    // The border is 4 × 70 ÷ 50 = 5.6, truncated to 5, which leaves the 60 × 60 background that
    // the cases are reckoned for.
    button->SetBounds(0, 0, 70, 70); // the border is 5 wide
    for (const Case& c : cases) {
        button->setPicture(c.picture);
        frame();
        EXPECT_EQ(Gwen::Rect(5, 5, 60, 60), button->getBackground()->GetBounds());
        EXPECT_EQ(c.bounds, button->getPicture()->GetBounds()) << c.picture;
        EXPECT_TRUE(button->getPicture()->IsVisible());
    }
    button->setPicture("");
    EXPECT_TRUE(button->getPicture()->IsHidden());
    EXPECT_EQ("", button->getPictureName());
}

TEST_F(ImageButtonsTest, APictureButtonsStateGivesItsFrameColourAndMark) {
    PictureButton* button = new PictureButton(canvas, "Hero");
    button->SetBounds(100, 100, 50, 60);
    const Gwen::Color normal(10, 0, 0, 255), down(0, 20, 0, 255), hover(0, 0, 30, 255);
    button->setBackgroundColors(normal, down, hover);
    // The colours are given after the button was built, so its state is applied again to bring the
    // normal one to the background. The first step below does nothing and checks just this.
    button->updateImage();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* frameImage;
        Gwen::Color colour;
    };
    // The steps build on each other and must stay in this order: releasing returns to hover
    // because the pointer is still inside, and disabling happens with the pointer there too. The
    // disabled state has its own frame but shares the normal background colour.
    const Step steps[] = {
        {"normal", [] {}, "button.relic.normal", normal},
        {"hovered", [this] { moveTo(120, 120); }, "button.relic.hover", hover},
        {"held", [this] { canvas->InputMouseButton(0, true); }, "button.relic.down", down},
        {"released", [this] { canvas->InputMouseButton(0, false); }, "button.relic.hover", hover},
        {"disabled", [button] { button->SetDisabled(true); }, "button.relic.disable", normal},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_TRUE(isSprite(button->getCurrentFrame(), s.frameImage)) << s.what;
        EXPECT_EQ(s.colour, button->getBackground()->GetColor()) << s.what;
    }

    EXPECT_TRUE(button->getSelectionMark()->IsHidden());
    // The button is still disabled from the last step. The mark follows the toggle state alone.
    button->SetIsToggle(true);
    button->SetToggleState(true);
    EXPECT_FALSE(button->getSelectionMark()->IsHidden());
    button->SetToggleState(false);
    EXPECT_TRUE(button->getSelectionMark()->IsHidden());
}

TEST_F(ImageButtonsTest, APictureButtonKeepsItsFirstOverlayUntilItIsRemoved) {
    PictureButton* button = new PictureButton(canvas, "Level");
    button->SetBounds(0, 0, 70, 70);
    button->setOverlay("icon.x.white");
    Gwen::Controls::ImagePanel* first = button->getOverlay();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsHidden()) << "shown by the next layout";
    // A second overlay is ignored while there is one: both the panel and its name stay those of
    // the first call.
    button->setOverlay("button.icon.chat.normal");
    EXPECT_EQ(first, button->getOverlay());
    EXPECT_EQ("icon.x.white", button->getOverlayName());
    frame();
    EXPECT_FALSE(first->IsHidden());
    EXPECT_EQ(Gwen::Rect(0, 0, 60, 60), first->GetBounds());

    // From the bottom: background, overlay, frame, mark.
    const Gwen::Controls::Base::List& children = button->GetChildren();
    std::vector<Gwen::Controls::Base*> order(children.begin(), children.end());
    const std::vector<Gwen::Controls::Base*> stacked = {button->getBackground(), first, button->getFramePanel(),
                                                        button->getSelectionMark()};
    // The button may have other children, so those are passed over and just the relative order of
    // the four is compared. Gwen draws children from the front of the list, which makes the first
    // one the bottom.
    std::vector<Gwen::Controls::Base*> ours;
    for (Gwen::Controls::Base* child : order)
        if (std::find(stacked.begin(), stacked.end(), child) != stacked.end()) ours.push_back(child);
    EXPECT_EQ(stacked, ours);

    button->setOverlay("");
    // The button lets go of its overlay at once, while the panel itself lives until the next
    // frame. The pointer kept in first must not be used after that frame.
    EXPECT_EQ(nullptr, button->getOverlay());
    EXPECT_EQ("", button->getOverlayName());
    // With the old overlay gone from the button, a new one is accepted straight away, before a
    // frame has passed.
    button->setOverlay("button.icon.chat.normal");
    ASSERT_TRUE(button->getOverlay());
    EXPECT_EQ("button.icon.chat.normal", button->getOverlayName());
    frame(); // the first overlay is deleted here
}

TEST_F(ImageButtonsTest, PicturesFitTheirImagesAspect) {
    TexturedRect* rect = new TexturedRect(canvas);
    rect->fitHeight(64);
    EXPECT_EQ(Gwen::Point(64, 64), rect->GetSize()) << "no image: square";
    rect->setTexture(TextureAtlas::getTexture("button.character.arrowLeft.normal")); // 24 × 40
    // The width follows the image: 64 × 24 ÷ 40 = 38.4, truncated to 38.
    rect->fitHeight(64);
    EXPECT_EQ(Gwen::Point(38, 64), rect->GetSize());
    // Values outside 0 to 1 are clamped to the nearer end, so 1.5 reads back as 1 and −0.2 as 0.
    rect->setSaturation(1.5f);
    EXPECT_EQ(1.0f, rect->getSaturation());
    rect->setSaturation(-0.2f);
    EXPECT_EQ(0.0f, rect->getSaturation());

    FramedTexturedRect* framed = new FramedTexturedRect(canvas);
    // Without a picture the whole box is taken. With one, the largest size of the picture's aspect
    // inside the box is used: the wide image gives 100 × 16 ÷ 24 = 66 after truncation, the tall
    // one 100 × 24 ÷ 40 = 60 across.
    framed->fitSize(100, 100);
    EXPECT_EQ(Gwen::Point(100, 100), framed->GetSize());
    framed->setTextures(TextureAtlas::getTexture("button.icon.refresh.normal"), eng::Handle<eng::SubTex>(),
                        TextureAtlas::getTexture("frame.character.mask"), 10, 10); // 24 × 16
    framed->fitSize(100, 100);
    EXPECT_EQ(Gwen::Point(100, 66), framed->GetSize());
    framed->setTextures(TextureAtlas::getTexture("button.character.arrowLeft.normal"), eng::Handle<eng::SubTex>(),
                        TextureAtlas::getTexture("frame.character.mask"), 10, 10); // 24 × 40
    framed->fitSize(100, 100);
    EXPECT_EQ(Gwen::Point(60, 100), framed->GetSize());
}

TEST_F(ImageButtonsTest, PassingOverAnImageButtonSoundsOnEnteringAndLeavingExceptOnTheCloseButton) {
    eng::Handle<uirestest::FakeSound> navigation(new uirestest::FakeSound);
    eng::Handle<uirestest::FakeSound> confirm(new uirestest::FakeSound);
    // The sounds are static members shared by the buttons, so the fakes are put in before a button
    // is made and taken out at the end, where other tests would otherwise still play into them.
    UIResources::navigationSound = navigation;
    UIResources::confirmSound = confirm;
    struct Case {
        const char* what;
        std::function<SkinnedButton*()> make;
        bool disabled;
        int hoverSounds;
    };
    // A pass counts two navigation sounds, one on entering and one on leaving. The close button
    // gives a single one, and a disabled button is silent.
    const Case cases[] = {
        {"icon", [this] { return new IconButton("chat", canvas); }, false, 2},
        {"arrow", [this] { return new ArrowButton(true, canvas); }, false, 2},
        {"picture", [this] { return new PictureButton(canvas); }, false, 2},
        {"close", [this] { return new CloseButton(menuSkin.get(), canvas); }, false, 1},
        {"disabled icon", [this] { return new IconButton("chat", canvas); }, true, 0},
    };
    for (const Case& c : cases) {
        SkinnedButton* button = c.make();
        button->SetBounds(200, 200, 40, 40);
        button->SetDisabled(c.disabled);
        // The counters are reset after the button is made and placed, so that just the pass of the
        // pointer is counted.
        navigation->plays = 0;
        confirm->plays = 0;
        moveTo(220, 220);
        moveTo(5, 5);
        EXPECT_EQ(c.hoverSounds, navigation->plays) << c.what;
        if (!c.disabled) {
            click(220, 220);
            EXPECT_EQ(1, confirm->plays) << c.what;
            // The pointer is moved off before the button is deleted, so that the next one, at the
            // same place, starts without being hovered.
            moveTo(5, 5);
        }
        delete button;
    }
    UIResources::navigationSound = nullptr;
    UIResources::confirmSound = nullptr;
}

TEST_F(ImageButtonsTest, APictureButtonSizesToItsFrameAndPadding) {
    PictureButton* button = new PictureButton(canvas);
    button->SetPadding(Gwen::Padding(2, 2, 3, 3));
    // The scale multiplies the padding but not the frame image: 50 + 2 × (3 + 3) across and 60 + 2
    // × (2 + 2) down. The selection mark keeps the unscaled 50 × 60.
    button->SetScale(2.0f);
    button->SizeToContents();
    EXPECT_EQ(Gwen::Point(50 + 12, 60 + 8), button->GetSize());
    EXPECT_EQ(Gwen::Point(50, 60), button->getSelectionMark()->GetSize());
}

TEST_F(ImageButtonsTest, FramedIconsTakeTheirStyleAndFollowANewMask) {
    FramedRelicIcon* icon = new FramedRelicIcon(canvas);
    // A kind stands for a set of names. The overlay layer takes the shadow as its picture, with
    // the frame and the mask of that kind, while the icon layer stays hidden until an icon is
    // given.
    icon->setFrameKind(2);
    FramedTexturedRect* overlay = icon->getOverlayLayer();
    EXPECT_TRUE(isSprite(overlay->getPicture(), "frame.character.shadow"));
    EXPECT_TRUE(isSprite(overlay->getFrame(), "frame.relic"));
    EXPECT_TRUE(isSprite(overlay->getMask(), "frame.character.mask"));
    EXPECT_TRUE(icon->getIconLayer()->IsHidden());

    icon->setIcon("button.icon.chat.normal", "");
    EXPECT_FALSE(icon->getIconLayer()->IsHidden());
    EXPECT_TRUE(isSprite(icon->getIconLayer()->getPicture(), "button.icon.chat.normal"));
    EXPECT_EQ(Gwen::Color(0, 0, 0, 0), icon->getIconLayer()->getColor()) << "the plain constructor's layers";
    // The icon layer must come first among the children, since the first child is drawn lowest.
    EXPECT_EQ(icon->getIconLayer(), icon->GetChildren().front()) << "under the overlay";
    // The icon is not set again after the change: the new kind has to pass its mask on to the icon
    // layer already there.
    icon->setFrameKind(3);
    EXPECT_TRUE(isSprite(icon->getIconLayer()->getMask(), "frame.portrait.mask")) << "the icon follows the new mask";

    // Another kind names nothing: the atlas answers with its fallback picture.
    icon->setFrameKind(9);
    ASSERT_TRUE(overlay->getPicture());
    EXPECT_EQ("error.dds", overlay->getPicture()->texture->name);

    // This constructor takes its images and border directly instead of a kind, and its icon layer
    // has an opaque black colour where the plain one's is fully transparent.
    FramedIcon* styled =
        new FramedIcon("frame.portrait.shadow", "frame.portrait.highlight", "frame.portrait.mask", 8, 8, canvas);
    EXPECT_EQ(Gwen::Color(0, 0, 0, 255), styled->getIconLayer()->getColor());
    styled->setWidthKeepAspect(64);
    EXPECT_EQ(Gwen::Point(64, 64), styled->GetSize());
    // The layers are resized together with the icon, without a frame in between.
    EXPECT_EQ(Gwen::Point(64, 64), styled->getIconLayer()->GetSize());

    // The height follows the frame image: 100 × 60 ÷ 50 = 120.
    EXPECT_EQ(120, relicButtonHeightForWidth(100)); // "button.relic.normal" is 50 × 60
}

TEST_F(ImageButtonsTest, APortraitShowsTheHerosCropWithoutItsNumber) {
    FramedCharacterPortrait* portrait = new FramedCharacterPortrait(canvas);
    portrait->initPortraitFrame();
    // Kinds are numbered separately for each class: 2 means the portrait mask here, but the
    // character mask for the relic icon in the test above.
    EXPECT_EQ(2, portrait->getKind());
    EXPECT_TRUE(isSprite(portrait->getOverlayLayer()->getMask(), "frame.portrait.mask"));
    struct Case {
        const char* hero;
        const char* picture;
    };
    // A number at the end of the name is dropped before ".crop.02" is added, so the third knight
    // and the knight without a number lead to the same picture.
    const Case cases[] = {
        {"character.knight.03", "character.knight.crop.02"},
        {"character.knight", "character.knight.crop.02"},
    };
    for (const Case& c : cases) {
        portrait->setCharacter(c.hero);
        EXPECT_TRUE(isSprite(portrait->getIconLayer()->getPicture(), c.picture)) << c.hero;
        EXPECT_FALSE(portrait->getIconLayer()->IsHidden()) << c.hero;
    }
    // A hero without a picture in the atlas: the lookup names what it was asked for.
    testsupport::CaptureAppender capture;
    // The capture has to exist before this call, because the message is logged during the lookup.
    // The name in it shows that the number 01 was already replaced by the crop.
    portrait->setCharacter("character.nobody.01");
    EXPECT_TRUE(capture.contains("No sub-texture for \"character.nobody.crop.02\""));
    portrait->setCharacter("");
    EXPECT_TRUE(portrait->getIconLayer()->IsHidden());
}

// Pictures on GL

class PicturesGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        // A skip or failure in the base's set-up returns from that function alone, so it is asked
        // for here before anything that needs the GL context is built.
        if (IsSkipped() || HasFatalFailure()) return;
        // Gwen keeps its input state in globals, so what an earlier test left there is cleared
        // first.
        Gwen::Input::ResetState();
        buildMenuMaterialType();
    }
    void TearDown() override {
        // Tear-down also runs after a skipped set-up, when there may be no window. The controls
        // are deleted before the material type is released and before the base takes the GL
        // context down. Each deletion removes the child from the canvas's list, which ends the
        // loop.
        if (window)
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
        releaseMenuMaterialType();
        GuiGLTest::TearDown();
    }

    typedef std::array<unsigned char, 4> Rgba;

    // A picture of its own texture, its pixels given by the function of (x, y).
    static eng::Handle<eng::SubTex> picture(int w, int h, const std::function<Rgba(int, int)>& colour) {
        eng::Handle<eng::Buffer<unsigned char> > pixels(new eng::Buffer<unsigned char>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba c = colour(x, y);
                // Rows follow each other without gaps, four bytes a pixel: in a picture 40 wide,
                // the pixel (2, 1) starts at byte (1 × 40 + 2) × 4 = 168.
                std::copy(c.begin(), c.end(), pixels->data() + (y * w + x) * 4);
            }
        eng::Handle<eng::Texture> texture(new eng::Texture2D);
        texture->setImage(
            new eng::RawImage(eng::ImageDataFormat::RGBA, eng::ImageDataType::UnsignedByte, w, h, pixels));
        // A new key for each call keeps the pictures of one test apart, such as the red square and
        // the mask.
        eng::Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
        key->setTexture(texture);
        return new eng::SubTex(key);
    }
    static eng::Handle<eng::SubTex> red() {
        return picture(8, 8, [](int, int) { return Rgba{255, 0, 0, 255}; });
    }
    // White, with its four 10 × 10 corners transparent.
    static eng::Handle<eng::SubTex> roundMask() {
        return picture(40, 40, [](int x, int y) {
            // A pixel is in a corner when it is near an edge in both directions: (5, 35) is
            // transparent, while (5, 20), on the left edge, is opaque.
            const bool corner = (x < 10 || x >= 30) && (y < 10 || y >= 30);
            return Rgba{255, 255, 255, static_cast<unsigned char>(corner ? 0 : 255)};
        });
    }

    void render() {
        // The background is cleared to opaque black, which the probes read wherever the mask lets
        // nothing through.
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas();
    }

    static bool isColour(const std::vector<int>& pixel, int r, int g, int b) {
        // Each channel may differ by up to 4, which leaves room for rounding in blending and
        // filtering. Alpha is not compared.
        return std::abs(pixel[0] - r) <= 4 && std::abs(pixel[1] - g) <= 4 && std::abs(pixel[2] - b) <= 4;
    }
};

TEST_F(PicturesGLTest, APictureUnderAMaskWithTransparentCornersKeepsItsCornersAtTheirSize) {
    FramedTexturedRect* rect = new FramedTexturedRect(window->getCanvas());
    rect->SetBounds(20, 20, 100, 100);
    rect->setTextures(red(), eng::Handle<eng::SubTex>(), roundMask(), 10, 10);
    render();
    struct Probe {
        int x, y;
        bool red;
    };
    // The control covers 20 to 120, so its corners are 20 to 30 and 110 to 120. Were the 40-pixel
    // mask simply stretched to 100, its corners would grow to 25 pixels and (32, 32) would be
    // black.
    const Probe probes[] = {
        {70, 70, true},   {22, 70, true},   {70, 117, true}, // the middle and the stretched edges
        {22, 22, false},  {28, 28, false},  {117, 22, false}, {117, 117, false}, {22, 117, false},
        {32, 32, true}, // past the ten-pixel corner, which is not stretched with the control
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(p.red ? isColour(pixelAt(p.x, p.y), 255, 0, 0) : isColour(pixelAt(p.x, p.y), 0, 0, 0))
            << p.x << "," << p.y;

    // The material is fetched after the first render, which is what creates it.
    eng::Material* material = rect->getMaterial();
    ASSERT_TRUE(material);
    eng::MaterialUniform* side = material->getUniform(MenuMaterialNames::sideSize);
    ASSERT_TRUE(side);
    // The 10 and 10 given to setTextures arrive in the material as 20 and 20.
    EXPECT_EQ(20, side->ints()[0]);
    EXPECT_EQ(20, side->ints()[1]);
    eng::MaterialUniform* frameSize = material->getUniform(MenuMaterialNames::frameSize);
    // No frame was given to setTextures, so its size and its texture coordinates must be zeros and
    // not be left unset.
    EXPECT_EQ(0, frameSize->ints()[0]);
    EXPECT_EQ(0, frameSize->ints()[1]);
    const float* frameUV = material->getUniform(MenuMaterialNames::frameUV)->floats();
    EXPECT_EQ(std::vector<float>(4, 0.0f), std::vector<float>(frameUV, frameUV + 4));
}

TEST_F(PicturesGLTest, SaturationZeroIsGrey) {
    TexturedRect* plain = new TexturedRect(window->getCanvas());
    plain->SetBounds(10, 10, 40, 40);
    plain->setTexture(red());
    plain->setSaturation(0.0f);
    FramedTexturedRect* framed = new FramedTexturedRect(window->getCanvas());
    framed->SetBounds(60, 10, 40, 40);
    framed->setTextures(red(), eng::Handle<eng::SubTex>(), roundMask(), 10, 10);
    framed->setSaturation(0.0f);
    TexturedRect* coloured = new TexturedRect(window->getCanvas());
    coloured->SetBounds(110, 10, 40, 40);
    coloured->setTexture(red());
    render();
    for (int x : {30, 80}) {
        const std::vector<int> grey = pixelAt(x, 30);
        // Brighter than 40 rules out a pixel where nothing was drawn, since black has equal
        // channels too. The exact grey is left open, as it depends on the weights used for red.
        EXPECT_GT(grey[0], 40) << x;
        EXPECT_TRUE(isColour(grey, grey[0], grey[0], grey[0]))
            << x << ": " << grey[0] << "," << grey[1] << "," << grey[2];
    }
    // The third rectangle was given no saturation and must stay red, which shows that the grey of
    // its neighbours does not carry over to it.
    EXPECT_TRUE(isColour(pixelAt(130, 30), 255, 0, 0));
}

TEST_F(PicturesGLTest, TheQuadIsUploadedAgainOnlyWhenTheSizeChanges) {
    FramedTexturedRect* rect = new FramedTexturedRect(window->getCanvas());
    rect->SetBounds(20, 20, 60, 60);
    rect->setTextures(red(), eng::Handle<eng::SubTex>(), roundMask(), 10, 10);
    render(); // mesh, material and first upload
    // Counts the buffer uploads of one render. The counting GL is in place just for the length of
    // the call, and both ways of filling a buffer are added up, so it doesn't matter which one the
    // quad uses.
    auto uploads = [this] {
        rendertest::CountingGL counting;
        eng::ScopedGLApi scoped(&counting);
        render();
        return counting.counts["bufferData"] + counting.counts["bufferSubData"];
    };
    // A frame without changes may still upload for other drawing, so this count is the base to
    // compare with and is not expected to be zero.
    const int steady = uploads();
    rect->SetSize(80, 40);
    const int resized = uploads();
    EXPECT_GT(resized, steady);
    // The frame after the resize must be back at the steady count, or the quad would be uploaded
    // in each frame from then on.
    EXPECT_EQ(steady, uploads());
    EXPECT_TRUE(isColour(pixelAt(60, 40), 255, 0, 0)) << "drawn at its new size";
}

} // namespace SubTexPanelTest
