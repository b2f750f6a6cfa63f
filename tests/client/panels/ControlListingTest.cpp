// The control listing a scripted player reads: name paths through named ancestors only, window
// rectangles, label texts on one line, the flags of what never stands still, hidden subtrees left
// out, and the file replaced whole only when its text changed.
#include "MenuFixture.h"

#include "client/ControlListing.h"
#include "support/TempDir.h"

#include <Gwen/Controls/Label.h>

#include <sys/stat.h>

namespace ControlListingTest {

using menutest::MenuTest;
using namespace GameClient;

class ControlListingTest : public MenuTest {};

TEST_F(ControlListingTest, ListsNamedVisibleControlsByPathWithWindowRectanglesAndFlags) {
    Gwen::Controls::Base* dialog = new Gwen::Controls::Base(canvas, "LoginDialog");
    dialog->SetBounds(100, 50, 400, 300);
    Gwen::Controls::Base* unnamed = new Gwen::Controls::Base(dialog, "");
    unnamed->SetBounds(10, 20, 300, 200);
    SpecialButton* button = new SpecialButton(menuSkin.get(), unnamed, true);
    button->setText("single\tplayer");
    button->SetBounds(5, 6, 120, 40);
    button->setPulsing(true);
    BusyIndicator* busy = new BusyIndicator(unnamed, "");
    busy->SetBounds(200, 0, 32, 32);
    Gwen::Controls::Base* hidden = new Gwen::Controls::Base(canvas, "Hidden");
    new Gwen::Controls::Base(hidden, "Inside");
    hidden->Hide();
    frame();

    const std::string text = ControlListing::describe(canvas);
    EXPECT_EQ("LoginDialog\t\t100\t50\t400\t300\t-\n"
              "LoginDialog/SpecialButton\tSINGLE PLAYER\t115\t76\t120\t40\tpulsing\n"
              "LoginDialog/SpecialButton/Label\tSINGLE PLAYER\t" +
                  std::to_string(115 + button->getLabel()->X()) + "\t" +
                  std::to_string(76 + button->getLabel()->Y()) + "\t" +
                  std::to_string(button->getLabel()->Width()) + "\t" +
                  std::to_string(button->getLabel()->Height()) + "\t-\n"
                  "LoginDialog/BusyIndicator\t\t310\t70\t32\t32\tspinner\n",
              text);

    // A render scale turns canvas units into window pixels.
    canvas->SetRenderScale(2.0f);
    EXPECT_EQ(0u, ControlListing::describe(canvas).find("LoginDialog\t\t200\t100\t800\t600\t-\n"));
}

TEST_F(ControlListingTest, WritesTheFileOnlyWhenItChangedOrWhenAsked) {
    testsupport::TempDir dir;
    ControlListing listing(dir.file("controls.txt"));
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "MainMenu");
    panel->SetBounds(0, 0, 10, 10);
    frame();

    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("MainMenu\t\t0\t0\t10\t10\t-\n", dir.read("controls.txt"));
    EXPECT_FALSE(listing.update(canvas));
    EXPECT_TRUE(listing.update(canvas, true));

    panel->SetBounds(4, 0, 10, 10);
    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("MainMenu\t\t4\t0\t10\t10\t-\n", dir.read("controls.txt"));

    // An empty path writes nothing.
    ControlListing none("");
    EXPECT_FALSE(none.update(canvas, true));
}

TEST_F(ControlListingTest, AFailedWriteIsTriedAgainAndKeepsNoHalfFile) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("sub");
    ControlListing listing(folder + "/controls.txt");
    new Gwen::Controls::Base(canvas, "Panel");
    frame();
    EXPECT_FALSE(listing.update(canvas));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("Panel\t\t0\t0\t10\t10\t-\n", dir.read("sub/controls.txt"));
}

} // namespace ControlListingTest
