// The style table: colour forms, the style key of a control, how entries apply to labels and
// layout, the file the style tool writes, and the layout and image helpers.
#include "client/uires/UIResources.h"

#include "support/CaptureAppender.h"
#include "support/GwenFixture.h"
#include "support/TempDir.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <eng/Exception>
#include <eng/Logger>
#include <eng/ResourceSource>
#include <eng/SubTex>
#include <eng/Texture>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

namespace uistylestest {

namespace UI = GameClient::UIResources;

// The style table and the scale are globals in UI, so every test starts here with an empty
// property table of its own and fills it through set(). Controls are created with a parent, and a
// GWEN parent deletes its children, so the raw pointers in the tests need no delete.
class UIStylesTest : public gwentest::GwenTest {
protected:
    UIStylesTest() : warnings("com.corvane.client.UIResources", eng::LEVEL_WARN) {
        UI::styles = Ice::createProperties();
    }
    // Puts both globals back after a test that fails halfway, so that a loaded table or a changed
    // scale cannot reach the next one.
    ~UIStylesTest() override {
        UI::styles = nullptr;
        UI::uiScale = 1.0f;
    }

    void set(const std::string& name, const std::string& value) { UI::styles->setProperty(name, value); }

    // Held for the whole test, since the checks on captured warnings depend on this logger's
    // level.
    testsupport::ScopedLogLevel warnings;
};

// One row of the table: the color is compared when parses is true, so refused rows carry a default
// one.
struct ColorCase {
    const char* text;
    bool parses;
    Gwen::Color color;
};

TEST_F(UIStylesTest, ColoursInTheirFourFormsAndTheRestRefusedWithAWarning) {
    const ColorCase cases[] = {
        {"#ff8000", true, Gwen::Color(255, 128, 0, 255)},
        {"#FF800080", true, Gwen::Color(255, 128, 0, 128)},
        {"10,20,30", true, Gwen::Color(10, 20, 30, 255)},
        {"10,20,30,40", true, Gwen::Color(10, 20, 30, 40)},
        {"300,0,0", true, Gwen::Color(44, 0, 0, 255)}, // truncated to a byte
        {" 1, 2, 3", true, Gwen::Color(1, 2, 3, 255)},  // blanks before a number, as a C scan takes them
        {"-1,0,0,0", true, Gwen::Color(255, 0, 0, 0)},
        {"#ff80", false, Gwen::Color()},
        {"#ff800", false, Gwen::Color()},
        {"#gg8000", false, Gwen::Color()},
        {"1,2", false, Gwen::Color()},
        {"1 ,2,3", false, Gwen::Color()},
        {"red", false, Gwen::Color()},
        {"99999999999999999999,0,0", true, Gwen::Color(255, 0, 0, 255)}, // held at INT_MAX
    };
    // Out-of-range numbers keep their low byte: 300 is 256 + 44 and gives 44, -1 gives 255, and
    // INT_MAX ends in 0xff, so it gives 255 too. Without a fourth number or pair, alpha is 255.
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so that a warning from an earlier row cannot satisfy or spoil
        // the checks of this one.
        testsupport::CaptureAppender capture;
        Gwen::Color color;
        EXPECT_EQ(c.parses, UI::parseColor(c.text, color));
        if (c.parses) {
            EXPECT_EQ(c.color, color);
            EXPECT_EQ(0u, capture.size());
        } else {
            EXPECT_TRUE(capture.contains(std::string("unsupported color format: `") + c.text + "'"));
        }
    }
    testsupport::CaptureAppender capture;
    Gwen::Color color;
    // A refusal without a warning does not fit the table, whose loop expects a warning for each
    // refused row, so it is checked apart.
    EXPECT_FALSE(UI::parseColor("", color));
    EXPECT_EQ(0u, capture.size());
}

TEST_F(UIStylesTest, TheStyleKeyJoinsTheNamedAncestorsOutermostFirst) {
    Gwen::Controls::Base* menu = new Gwen::Controls::Base(canvas, "OptionsMenu");
    Gwen::Controls::Base* unnamed = new Gwen::Controls::Base(menu);
    Gwen::Controls::Label* ok = new Gwen::Controls::Label(unnamed, "OkButton");
    EXPECT_EQ("OptionsMenu.OkButton", UI::styleKeyOf(ok));
    // An unnamed control adds nothing of its own and so has the same key as its nearest named
    // ancestor.
    EXPECT_EQ("OptionsMenu", UI::styleKeyOf(unnamed));
    EXPECT_EQ("", UI::styleKeyOf(new Gwen::Controls::Base(canvas)));
}

TEST_F(UIStylesTest, EntriesApplyToALabelAndMalformedOnesAreSkippedAlone) {
    Gwen::Controls::Base* menu = new Gwen::Controls::Base(canvas, "OptionsMenu");
    Gwen::Controls::Label* ok = new Gwen::Controls::Label(menu, "OkButton");
    set("OptionsMenu.OkButton.Color", "#102030");
    set("OptionsMenu.OkButton.Font.Name", "opensans-semibold");
    set("OptionsMenu.OkButton.Font.Bold", "1");
    set("OptionsMenu.OkButton.Padding", "1,2,3,4");
    set("OptionsMenu.OkButton.Margin", "5,6,7");
    testsupport::CaptureAppender capture;
    UI::applyStyle(ok);
    EXPECT_EQ(Gwen::Color(0x10, 0x20, 0x30, 255), ok->GetTextControl()->TextColor());
    ASSERT_NE(nullptr, ok->GetFont());
    EXPECT_EQ("opensans-semibold", ok->GetFont()->facename);
    EXPECT_FLOAT_EQ(10.0f, ok->GetFont()->size); // ".Font.Size" absent: 10
    EXPECT_TRUE(ok->GetFont()->bold);
    // Left 1, top 2, right 3, bottom 4.
    EXPECT_EQ(Gwen::Padding(2, 4, 1, 3), ok->GetPadding());
    // Three numbers instead of four refuse the entry as a whole: no side is taken from it, while
    // the entries set before it still apply.
    EXPECT_EQ(Gwen::Margin(), ok->GetMargin());
    EXPECT_TRUE(capture.contains("OptionsMenu.OkButton: margin format incorrect"));
}

TEST_F(UIStylesTest, AGivenKeyOverridesTheNamesAndNoKeyNoNameChangesNothing) {
    set("Title.Padding", "1,1,1,1");
    set("Title.Font.Size", "30"); // without a name the font is left alone
    Gwen::Controls::Label* unnamed = new Gwen::Controls::Label(canvas);
    // Kept to compare by address later: an equal but newly made font would also count as a change.
    Gwen::Font* font = unnamed->GetFont();
    UI::applyStyle(unnamed);
    EXPECT_EQ(Gwen::Padding(), unnamed->GetPadding());
    UI::applyStyle(unnamed, "Title");
    EXPECT_EQ(Gwen::Padding(1, 1, 1, 1), unnamed->GetPadding());
    EXPECT_EQ(font, unnamed->GetFont());

    set("Box.Padding", "0,3,0,5");
    Gwen::Controls::Label* box = new Gwen::Controls::Label(canvas, "Box");
    box->SetHeight(20);
    UI::applyTextBoxStyle(box);
    // Grown by the top and bottom padding: 20 + 3 + 5.
    EXPECT_EQ(28, box->Height());

    set("Panel.Color", "#ffffff");
    set("Panel.Margin", "1,2,3,4");
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Panel");
    UI::applyLayoutStyle(panel);
    // The text gives left, top, right, bottom, but the constructor takes top, bottom, left, right,
    // so "1,2,3,4" becomes (2, 4, 1, 3).
    EXPECT_EQ(Gwen::Margin(2, 4, 1, 3), panel->GetMargin());
}

TEST_F(UIStylesTest, StyleFunctionsBeforeTheTableIsLoadedAreANullHandleError) {
    // Drops the table made by the fixture; using the null handle must then throw instead of
    // crashing.
    UI::styles = nullptr;
    Gwen::Controls::Label* label = new Gwen::Controls::Label(canvas, "Named");
    EXPECT_THROW(UI::applyStyle(label), eng::NullHandleException);
    EXPECT_THROW(UI::applyLayoutStyle(label), eng::NullHandleException);
}

TEST_F(UIStylesTest, TheStyleToolsTableLoadsAsTheClientReadsIt) {
    // Replaces the fixture's empty table, so the values below can come from nowhere but the file.
    UI::loadStyleTable(new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/style.txt"));
    ASSERT_TRUE(UI::styles);
    Gwen::Color color;
    EXPECT_TRUE(UI::parseColor(UI::styles->getProperty("MenuItem.Color"), color));
    EXPECT_EQ(14, UI::styles->getPropertyAsInt("MenuItem.Font.Size"));
    // Every entry of the table is well formed: applying each key logs nothing.
    testsupport::CaptureAppender capture;
    for (const auto& entry : UI::styles->getPropertiesForPrefix("")) {
        // "MenuItem.Font.Size" gives "MenuItem". A name without a dot is taken whole, because
        // substr accepts npos as its length.
        const std::string key = entry.first.substr(0, entry.first.find('.'));
        UI::applyStyle(new Gwen::Controls::Label(canvas), key);
    }
    EXPECT_EQ(0u, capture.size());
}

TEST_F(UIStylesTest, AFileThatCannotBeReadLeavesAnEmptyTableAndAWarning) {
    testsupport::TempDir dir;
    testsupport::CaptureAppender capture;
    UI::loadStyleTable(new eng::FileResourceSource(dir.file("missing.txt")));
    // The handle must be set even after a failed read, because the style functions throw on a null
    // table but can work with an empty one.
    ASSERT_TRUE(UI::styles);
    EXPECT_TRUE(UI::styles->getPropertiesForPrefix("").empty());
    EXPECT_TRUE(capture.contains("error reading\n"));

    // No source, or one that is not a plain file: an empty table, silently.
    capture.clear();
    UI::loadStyleTable(eng::Handle<eng::ResourceSource>());
    ASSERT_TRUE(UI::styles);
    EXPECT_EQ(0u, capture.size());

    // Ice's property syntax: blanks trimmed, "#" a comment, "\\#" the character.
    dir.write("style.txt", "# a comment\n  A.Color =  \\#010203  \nA.Padding=1,2,3,4 # trailing\nB.Color = #fff\n");
    // The C++ literal "\\#" puts a backslash and "#" in the file, which reads back as "#". The
    // bare "#" of B.Color starts a comment and leaves no value.
    UI::loadStyleTable(new eng::FileResourceSource(dir.file("style.txt")));
    EXPECT_EQ("#010203", UI::styles->getProperty("A.Color"));
    EXPECT_EQ("1,2,3,4", UI::styles->getProperty("A.Padding"));
    EXPECT_EQ("", UI::styles->getProperty("B.Color"));
}

TEST_F(UIStylesTest, PaddedBoundsAndScaledPaddingTruncateEachSide) {
    Gwen::Controls::Base* control = new Gwen::Controls::Base(canvas);
    control->SetBounds(0, 0, 100, 50);
    control->SetPadding(Gwen::Padding(2, 2, 3, 3));
    control->SetScale(1.5f);
    const Gwen::Rect inner = UI::getPaddedBounds(control);
    const Gwen::Rect outer = control->GetRenderBounds();
    // Each side is cut before the sum: 3 * 1.5 is 4.5, so 4 + 4 = 8, where cutting the sum would
    // give 9. Top and bottom are 2 * 1.5 = 3 each, hence 6.
    EXPECT_EQ(outer.w - 8, inner.w); // int(4.5) + int(4.5)
    EXPECT_EQ(outer.x + 4, inner.x);
    EXPECT_EQ(outer.h - 6, inner.h);
    EXPECT_EQ(Gwen::Padding(3, 3, 4, 4), UI::getScaledPadding(control));
}

TEST_F(UIStylesTest, AlignInRectPlacesByTheLabelFlags) {
    Gwen::Controls::Base* control = new Gwen::Controls::Base(canvas);
    control->SetSize(20, 10);
    // The odd sizes show that centring rounds down: 100 + (61 - 20) / 2 is 120 and 200 + (31 - 10)
    // / 2 is 210. The far edges give 100 + 61 - 20 = 141 and 200 + 31 - 10 = 221.
    const Gwen::Rect rect(100, 200, 61, 31);
    struct Case {
        int flags;
        int x;
        int y;
    } cases[] = {{96, 120, 210}, {0, 0, 0}, {2 | 8, 100, 200}, {4 | 16, 141, 221}, {64 | 16, 120, 221}};
    // One control goes through all rows. The row with flags 0 follows one that left it at 120,
    // 210, so its 0, 0 is a position really set, neither the old place nor the corner of the rect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        UI::alignInRect(rect, control, c.flags);
        EXPECT_EQ(Gwen::Rect(c.x, c.y, 20, 10), control->GetBounds());
    }
}

TEST_F(UIStylesTest, ScaleReachesEveryDescendantAndTheControlOnlyWhenAsked) {
    Gwen::Controls::Base* root = new Gwen::Controls::Base(canvas);
    Gwen::Controls::Base* child = new Gwen::Controls::Base(root);
    Gwen::Controls::Base* grandchild = new Gwen::Controls::Base(child);
    UI::applyScaleRecursive(root, false, 2.0f);
    EXPECT_FLOAT_EQ(1.0f, root->GetScale());
    EXPECT_FLOAT_EQ(2.0f, child->GetScale());
    // The factor is set on each level, not multiplied down the tree, or this would be 4.
    EXPECT_FLOAT_EQ(2.0f, grandchild->GetScale());
    UI::applyScaleRecursive(root, true, 1.5f);
    EXPECT_FLOAT_EQ(1.5f, root->GetScale());
}

TEST_F(UIStylesTest, ImagesByNameFallBackToThePngAndSubTexturesMirror) {
    // The renderer knows the image under its full file name alone, so the plain name has to fall
    // back to the one with ".png".
    renderer.textures["icon.goal.png"] = Gwen::Point(32, 32);
    Gwen::Controls::ImagePanel* panel = new Gwen::Controls::ImagePanel(canvas);
    UI::setImageByName(panel, "icon.goal");
    EXPECT_EQ("icon.goal.png", panel->GetImageName());
    EXPECT_FALSE(panel->FailedToLoad());

    eng::Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->name = "atlas.png";
    key->width = 200;
    key->height = 100;
    renderer.textures["atlas.png"] = Gwen::Point(200, 100);
    UI::setImageFromSubTex(panel, new eng::SubTex(key, 20, 10, 50, 40), true, false);
    EXPECT_EQ("atlas.png", panel->GetImageName());
    // The texture coordinates exist only once the panel has been drawn.
    frame();
    const std::vector<gwentest::Primitive> drawn = renderer.of(gwentest::Primitive::TexturedRect);
    ASSERT_FALSE(drawn.empty());
    // The part spans 20 to 70 of 200 in x, which is 0.1 to 0.35, and 10 to 50 of 100 in y, which
    // is 0.1 to 0.5. Mirroring swaps the x pair and leaves y alone.
    EXPECT_FLOAT_EQ(0.35f, drawn.back().uv[0]); // mirrored in x: right edge first
    EXPECT_FLOAT_EQ(0.1f, drawn.back().uv[1]);
    EXPECT_FLOAT_EQ(0.1f, drawn.back().uv[2]);
    EXPECT_FLOAT_EQ(0.5f, drawn.back().uv[3]);

    EXPECT_THROW(UI::setImageFromSubTex(panel, eng::Handle<eng::SubTex>(), false, false), eng::NullHandleException);
    EXPECT_THROW(UI::setImageFromSubTex(panel, new eng::SubTex(eng::Handle<eng::TextureKey>(), 0, 0, 1, 1), false,
                                        false),
                 eng::NullHandleException);
}

TEST_F(UIStylesTest, AStyledMenuItemIsScaledWithItsMenuWhichWidensToIt) {
    set("MenuItem.Padding", "7,1,7,1");
    // Must be set before the items are added. It is put back before the checks, which shows that
    // the controls keep the scale they were given.
    UI::uiScale = 2.0f;
    Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas);
    // Narrower than the items, so the width check below passes only if adding them widens the
    // menu.
    menu->SetWidth(10);
    Gwen::Controls::MenuItem* first = UI::addStyledMenuItem(menu, "Play");
    Gwen::Controls::MenuItem* second = UI::addStyledMenuItem(menu, "A longer entry");
    UI::uiScale = 1.0f;
    EXPECT_EQ("A longer entry", second->GetText());
    // The padding stays as written in the table; the scale is held apart from it and does not
    // double these numbers.
    EXPECT_EQ(Gwen::Padding(1, 1, 7, 7), second->GetPadding());
    EXPECT_FLOAT_EQ(2.0f, first->GetScale());
    EXPECT_FLOAT_EQ(2.0f, second->GetScale());
    EXPECT_FLOAT_EQ(2.0f, menu->GetScale());
    EXPECT_GE(menu->Width(), second->Width());
    EXPECT_GT(second->Width(), first->Width());
}

} // namespace uistylestest
