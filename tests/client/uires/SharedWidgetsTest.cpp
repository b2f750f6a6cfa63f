// The shared widgets on the toolkit's recording renderer: the grid and the weighted vertical box,
// the minimum-raggedness line breaker and the description label, and the touch text box.
#include "client/uires/DescriptionLabel.h"
#include "client/uires/Grid.h"
#include "client/uires/TouchTextBox.h"
#include "client/uires/UIResources.h"
#include "client/uires/VBox.h"

#include "support/GwenFixture.h"

#include <Gwen/Controls/Label.h>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <vector>

namespace sharedwidgetstest {

namespace UI = GameClient::UIResources;

class SharedWidgetsTest : public gwentest::GwenTest {
protected:
    SharedWidgetsTest() { UI::styles = Ice::createProperties(); }
    ~SharedWidgetsTest() override {
        UI::styles = nullptr;
        UI::uiScale = 1.0f;
    }

    // A font whose every character and the blank measure 10 pixels on the recording renderer.
    Gwen::Font tenPixelFont() {
        Gwen::Font font;
        font.size = 25.0f;
        return font;
    }
};

TEST_F(SharedWidgetsTest, AGridFillsItsCellsRowByRowUpToItsCellCount) {
    GameClient::Grid* grid = new GameClient::Grid(canvas);
    grid->rows = 3;
    grid->columns = 1;
    grid->cellCount = 3;
    grid->SetBounds(0, 0, 40, 90);
    std::vector<Gwen::Controls::Base*> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(new Gwen::Controls::Base(grid));
    children[3]->SetBounds(5, 6, 7, 8);
    children[1]->SetMargin(Gwen::Margin(2, 3, 4, 5)); // top 2, bottom 3, left 4, right 5
    frame();
    EXPECT_EQ(Gwen::Rect(0, 0, 40, 30), children[0]->GetBounds());
    EXPECT_EQ(Gwen::Rect(4, 32, 31, 25), children[1]->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 60, 40, 30), children[2]->GetBounds());
    EXPECT_EQ(Gwen::Rect(5, 6, 7, 8), children[3]->GetBounds()); // beyond the cell count

    // Two columns with spacing and padding; a margin wider than the cell gives width 0.
    grid->rows = 1;
    grid->columns = 2;
    grid->spacing = 10;
    grid->SetPadding(Gwen::Padding(0, 0, 5, 5));
    children[0]->SetMargin(Gwen::Margin(0, 0, 30, 30));
    grid->Invalidate();
    frame();
    EXPECT_EQ(Gwen::Rect(35, 0, 0, 90), children[0]->GetBounds());
    EXPECT_EQ(Gwen::Rect(29, 2, 1, 85), children[1]->GetBounds()); // cell 10 wide at x 25

    // A grid whose rows and columns were never set places nothing (and divides by nothing).
    GameClient::Grid* empty = new GameClient::Grid(canvas);
    Gwen::Controls::Base* loose = new Gwen::Controls::Base(empty);
    loose->SetBounds(1, 2, 3, 4);
    frame();
    EXPECT_EQ(Gwen::Rect(1, 2, 3, 4), loose->GetBounds());
}

TEST_F(SharedWidgetsTest, AVBoxSharesItsFreeHeightByWeightAndSkipsHiddenChildren) {
    GameClient::VBox* box = new GameClient::VBox(canvas);
    box->SetBounds(0, 0, 50, 100);
    Gwen::Controls::Base* a = new Gwen::Controls::Base(box);
    Gwen::Controls::Base* b = new Gwen::Controls::Base(box);
    frame();
    EXPECT_EQ(Gwen::Rect(0, 0, 50, 50), a->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 50, 50, 50), b->GetBounds());

    b->SetHeight(20);
    box->weights[b] = 0.0f;
    box->Invalidate();
    frame();
    EXPECT_EQ(Gwen::Rect(0, 0, 50, 80), a->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 80, 50, 20), b->GetBounds());

    Gwen::Controls::Base* hidden = new Gwen::Controls::Base(box);
    hidden->SetHidden(true);
    Gwen::Controls::Base* c = new Gwen::Controls::Base(box);
    box->weights[c] = 3.0f;
    box->Invalidate();
    frame();
    EXPECT_EQ(20, a->Height()); // 1/4 of 80
    EXPECT_EQ(Gwen::Rect(0, 20, 50, 20), b->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 40, 50, 60), c->GetBounds());
}

TEST_F(SharedWidgetsTest, AVBoxTooSmallForItsFixedChildrenGrowsToHoldThem) {
    GameClient::VBox* box = new GameClient::VBox(canvas);
    box->SetBounds(0, 0, 50, 30);
    box->SetPadding(Gwen::Padding(2, 3, 0, 0));
    Gwen::Controls::Base* fixed = new Gwen::Controls::Base(box);
    fixed->SetHeight(40);
    box->weights[fixed] = 0.0f;
    Gwen::Controls::Base* weighted = new Gwen::Controls::Base(box);
    frame();
    // Laid out again at its new height, nothing is left for the weighted child.
    EXPECT_EQ(45, box->Height());
    EXPECT_EQ(Gwen::Rect(0, 2, 50, 40), fixed->GetBounds());
    EXPECT_EQ(Gwen::Rect(0, 42, 50, 0), weighted->GetBounds());
}

struct WrapCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

TEST_F(SharedWidgetsTest, WrappingMinimisesTheSquaredFreeWidthOfEveryLine) {
    Gwen::Font font = tenPixelFont();
    const WrapCase cases[] = {
        // 80 does not fit; both splits cost 40² + 10²: the later split wins.
        {"aa bb cc", 60, {"aa bb", "cc"}},
        {"aa bb cc", 80, {"aa bb cc"}},
        {"  \t\n ", 60, {}},
        {"", 60, {}},
        {"abcdefghijkl", 60, {"abcdefghijkl"}}, // wider than the width: a line of its own
        // Greedy would give "aaa bb" / "c dddd" / ...; the least raggedness balances the lines.
        {"aaaa bb cc dddd", 70, {"aaaa bb", "cc dddd"}},
        {"a bbbbbbb c", 70, {"a", "bbbbbbb", "c"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<GameClient::WrappedLine> lines = GameClient::wrapText(c.text, &renderer, &font, c.width);
        std::vector<std::string> texts;
        for (const GameClient::WrappedLine& line : lines) {
            texts.push_back(line.text);
            EXPECT_EQ(static_cast<int>(line.text.size()) * 10, line.width);
        }
        EXPECT_EQ(c.lines, texts);
    }
}

// The memo of the least-raggedness breaking is sized from the word count: a long text breaks the
// same way, never past its memo.
TEST_F(SharedWidgetsTest, TextsOfFiftyWordsOrMoreWrapWithAMemoOfTheirSize) {
    Gwen::Font font = tenPixelFont();
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "word ";
    const std::vector<GameClient::WrappedLine> lines = GameClient::wrapText(text, &renderer, &font, 100);
    ASSERT_EQ(60u, lines.size()); // "word word" is 90 pixels
    for (const GameClient::WrappedLine& line : lines)
        EXPECT_EQ("word word", line.text);
    // Everything fits on one line: one line, whatever the count.
    EXPECT_EQ(1u, GameClient::wrapText(text, &renderer, &font, 10000).size());
    // Past fifty words the lines are still balanced, not filled in turn: "aaa bb cc ddddd" thirteen
    // times over at 60 pixels is "aaa", "bb cc", "ddddd" (cost 900 + 100 + 100 each time, where
    // filling gives "aaa bb", "cc", "ddddd" at 0 + 1600 + 100).
    std::string balanced;
    for (int i = 0; i < 13; ++i)
        balanced += "aaa bb cc ddddd ";
    const std::vector<GameClient::WrappedLine> thirds = GameClient::wrapText(balanced, &renderer, &font, 60);
    ASSERT_EQ(39u, thirds.size());
    const char* const cycle[] = {"aaa", "bb cc", "ddddd"};
    for (std::size_t i = 0; i < thirds.size(); ++i)
        EXPECT_EQ(cycle[i % 3], thirds[i].text) << i;
}

TEST_F(SharedWidgetsTest, ADescriptionReusesItsLineLabelsAndCentresThem) {
    UI::styles->setProperty("Panel.Text.Padding", "0,0,0,0");
    // Every character of the skin's default font then measures 10 pixels.
    skin.SetDefaultFont("test", 25.0f);
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Panel");
    GameClient::DescriptionLabel* description = new GameClient::DescriptionLabel(panel, "Text");
    ASSERT_EQ(1u, description->getLines().size());
    Gwen::Controls::Label* first = description->getLines().front();

    description->setText("aa bb cc", 60);
    ASSERT_EQ(2u, description->getLines().size());
    EXPECT_EQ(first, description->getLines()[0]);
    EXPECT_EQ("aa bb", description->getLines()[0]->GetText());
    EXPECT_EQ("cc", description->getLines()[1]->GetText());
    EXPECT_FALSE(description->GetMouseInputEnabled());

    description->SetBounds(0, 0, 200, 100);
    description->sizeToContents();
    const int lineHeight = description->getLines()[0]->Height();
    EXPECT_EQ(50, description->Width());
    EXPECT_EQ(2 * lineHeight, description->Height());
    description->SetWidth(100);
    frame();
    EXPECT_EQ(25, description->getLines()[0]->X()); // (100 - 50) / 2
    EXPECT_EQ(40, description->getLines()[1]->X());
    EXPECT_EQ(lineHeight, description->getLines()[1]->Y());

    description->maxLines = 1;
    description->setText("aa bb cc", 60);
    EXPECT_EQ(1u, description->getLines().size());
    EXPECT_EQ(first, description->getLines()[0]);

    // A cleared description shows nothing of its old text.
    description->setText("", 60);
    ASSERT_EQ(1u, description->getLines().size());
    EXPECT_EQ("", description->getLines()[0]->GetText());
    frame();
}

TEST_F(SharedWidgetsTest, LineLabelsTakeTheDescriptionsStyleAndTheUIScale) {
    UI::styles->setProperty("Panel.Text.Color", "#102030");
    UI::uiScale = 1.5f;
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Panel");
    GameClient::DescriptionLabel* description = new GameClient::DescriptionLabel(panel, "Text");
    description->setText("one two three", 1000);
    Gwen::Controls::Label* line = description->getLines().front();
    EXPECT_EQ(Gwen::Color(0x10, 0x20, 0x30, 255), line->GetTextControl()->TextColor());
    EXPECT_FLOAT_EQ(1.5f, line->GetScale());
    EXPECT_EQ(96, line->GetAlignment());
}

TEST_F(SharedWidgetsTest, ATouchTextBoxSelectsAllOnFocusAndIgnoresTouches) {
    GameClient::TouchTextBox* box = new GameClient::TouchTextBox(canvas);
    box->SetBounds(0, 0, 300, 30);
    box->SetText("hello there");
    box->SetCaretPos(3);
    box->SetCaretEnd(3);
    frame();
    box->OnTouch(0, 1, 1, true);
    box->OnTouch(0, 1, 1, false);
    EXPECT_EQ(3, box->GetCaretPos());
    EXPECT_FALSE(box->HasSelection());
    box->Focus();
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ("hello there", box->GetSelection());
}

} // namespace sharedwidgetstest
