// Text and labels: wrapping, character positions, sizing, fonts and the text-changed event. The
// renderer's default measure makes every character 0.4 × the font size wide: 4 pixels at 10.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Skin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;
using gwentest::Primitive;

namespace {

class Labels : public gwentest::GwenTest {
protected:
    // Returns the label after a frame, because the lines are made by the layout and not by
    // SetText. The canvas owns the label. At 4 pixels a character, a width of 20 holds five.
    Controls::Label* wrapped(int width, const std::string& text) {
        Controls::Label* label = new Controls::Label(canvas);
        label->SetWrap(true);
        label->SetWidth(width);
        label->SetText(text);
        frame();
        return label;
    }
    // Reads the line controls inside the text control. Text that is not wrapped has none, so the
    // result is then empty rather than one line.
    static std::vector<std::string> lines(Controls::Label* label) {
        std::vector<std::string> result;
        ControlsInternal::Text* text = label->GetTextControl();
        for (unsigned int i = 0; i < text->NumLines(); ++i)
            result.push_back(text->GetLine(i)->GetText());
        return result;
    }
};

class LabelCounter : public Event::Handler {
public:
    int count = 0;
    void Changed() { ++count; }
};

} // namespace

TEST_F(Labels, WrappingBreaksBetweenWordsAtNewlinesAndInsideLongWords) {
    struct Case {
        int width;
        std::string text;
        std::vector<std::string> lines;
    };
    // At width 20, "aaa " takes 16 pixels and the whole text would need 28. At width 17 four
    // characters take 16 and a fifth would need 20, so the long word is cut every four.
    const Case cases[] = {
        {20, "aaa bbb", {"aaa ", "bbb"}},            // the first word keeps its space
        {100, "ab\ncd", {"ab\n", "cd"}},             // the newline stays at the end of its line
        {17, "abcdefghij", {"abcd", "efgh", "ij"}},  // a word wider than the line is cut
        {100, "short words", {"short words"}},
    };
    for (const Case& c : cases) {
        Controls::Label* label = wrapped(c.width, c.text);
        // The text is added to the message to tell which case failed.
        EXPECT_EQ(c.lines, lines(label)) << c.text;
    }
}

TEST_F(Labels, WrappedLinesStackAndFollowTheLabelsWidth) {
    Controls::Label* label = wrapped(20, "aaa bbb");
    ControlsInternal::Text* text = label->GetTextControl();
    ASSERT_EQ(2u, text->NumLines());
    EXPECT_EQ(0, text->GetLine(0)->Y());
    EXPECT_EQ(10, text->GetLine(1)->Y());
    EXPECT_EQ(1, text->GetLineFromChar(5));
    EXPECT_EQ(4, text->GetStartCharFromLine(1));
    EXPECT_EQ(7, text->GetEndCharFromLine(1));
    EXPECT_EQ(1, text->GetCharPosOnLine(5));
    // The second line starts at its own origin.
    EXPECT_EQ(Rect(4, 10, 0, 10), text->GetCharacterPosition(5));
    // y 12 falls in the second line, which spans 10 to 20. There x 5 is nearer to position 1 at x
    // 4 than to position 2 at x 8, which gives 4 + 1 = 5.
    EXPECT_EQ(5, text->GetClosestCharacter(Point(5, 12)));

    // The whole text needs 28 pixels, so the next layout has to join the two lines again.
    label->SetWidth(100);
    frame();
    EXPECT_EQ((std::vector<std::string>{"aaa bbb"}), lines(label));
}

// A label wrapped once and then measured on one line again (as a goal row does when its text
// turns out to fit): the whole text is drawn once, and none of the old lines over it.
TEST_F(Labels, UnwrappedTheTextIsDrawnOnceWithoutItsFormerLines) {
    Controls::Label* label = wrapped(20, "aaa bbb");
    ASSERT_EQ(2u, label->GetTextControl()->NumLines());
    label->SetWrap(false);
    label->SetWidth(100);
    frame();
    // None, not one: unwrapped text is drawn by the text control itself. Lines left over would
    // show up below as extra "aaa " and "bbb" entries.
    EXPECT_EQ(0u, label->GetTextControl()->NumLines());
    std::vector<std::string> drawn;
    for (const Primitive& p : renderer.of(Primitive::Text))
        drawn.push_back(p.text);
    EXPECT_EQ(std::vector<std::string>{"aaa bbb"}, drawn);
}

TEST_F(Labels, CharacterPositionsAndTheClosestCharacter) {
    Controls::Label* label = new Controls::Label(canvas);
    label->SetText("abcdef");
    frame();
    ControlsInternal::Text* text = label->GetTextControl();
    // A position is a caret, with no width and the height of the line: three characters of 4
    // pixels put it at x 12.
    EXPECT_EQ(Rect(12, 0, 0, 10), text->GetCharacterPosition(3));
    EXPECT_EQ(Rect(0, 0, 0, 10), text->GetCharacterPosition(0));
    // Between characters 0 (x 0) and 1 (x 4) at equal distance: the later one.
    EXPECT_EQ(1, text->GetClosestCharacter(Point(2, 0)));
    // Past the end the answer is 6, one beyond the last character's index, so a caret can stand
    // behind the text.
    EXPECT_EQ(6, text->GetClosestCharacter(Point(500, 0)));
    EXPECT_EQ(Rect(0, 0, 24, 10), text->GetLineBox(0));
}

TEST_F(Labels, SizeToContentsAddsThePadding) {
    Controls::Label* label = new Controls::Label(canvas);
    // The arguments are top, bottom, left and right, as the results below show: 3 + 4 = 7 is added
    // to the width and 1 + 2 = 3 to the height, and the text starts at (3, 1).
    label->SetPadding(Padding(1, 2, 3, 4));
    label->SizeToContents();
    // Empty: width 0 plus padding, height of a space.
    EXPECT_EQ(Point(7, 13), label->GetSize());
    label->SetText("abc");
    label->SizeToContents();
    // Three characters make 12 pixels, plus 7 of padding.
    EXPECT_EQ(Point(19, 13), label->GetSize());
    EXPECT_EQ(Point(3, 1), Point(label->TextX(), label->TextY()));
}

TEST_F(Labels, TextChangedFiresOnlyForRealChanges) {
    Controls::Label* label = new Controls::Label(canvas);
    LabelCounter counter;
    label->textChangedEvent.AddVoid(&counter, &LabelCounter::Changed);
    // This first text differs from the empty one and counts as the change. The repeated text does
    // not, and the false argument below changes the text without firing.
    label->SetText("one");
    label->SetText("one");
    label->SetText("two", false);
    EXPECT_EQ(1, counter.count);
    EXPECT_EQ("two", label->GetText());
    label->SetValue("three");
    EXPECT_EQ(2, counter.count);
    EXPECT_EQ("three", label->GetValue());
}

TEST_F(Labels, ScalingTheLabelScalesItsFontAndBack) {
    Controls::Label* label = new Controls::Label(canvas);
    label->SetText("abc");
    label->SetScale(2.0f);
    EXPECT_FLOAT_EQ(20.0f, label->GetFont()->size);
    EXPECT_EQ(10, label->GetBaseFontSize());
    // Three characters at 0.4 × 20 are 24 pixels wide. The size follows the scale at once, without
    // a frame.
    EXPECT_EQ(Point(24, 20), label->GetTextControl()->GetSize());
    // The scale is applied to the base size, which stayed at 10, so going back to 1 restores the
    // font exactly and scales do not pile up.
    label->SetScale(1.0f);
    EXPECT_FLOAT_EQ(10.0f, label->GetFont()->size);
    EXPECT_FLOAT_EQ(1.0f, label->GetLabelScale());
}

TEST_F(Labels, AnOwnFontIsReleasedWithTheLabel) {
    Controls::Label* label = new Controls::Label(canvas);
    label->SetFont("Sans", 12, true);
    ASSERT_NE(skin.GetDefaultFont(), label->GetFont());
    EXPECT_EQ("Sans", label->GetFont()->facename);
    EXPECT_TRUE(label->GetFont()->bold);
    label->SetFont("Serif", 14, false); // the first own font is released
    // Exactly one: replacing the skin's default font with the first own font freed nothing,
    // because the label does not own the default.
    EXPECT_EQ(1, renderer.fontsFreed);
    delete label;
    EXPECT_EQ(2, renderer.fontsFreed);
}

TEST_F(Labels, TextIsDrawnAtItsPaddingInItsColour) {
    Controls::Label* label = new Controls::Label(canvas);
    label->SetPos(10, 20);
    label->SetText("hi");
    label->SetTextPadding(Padding(1, 0, 2, 0));
    label->SetTextColor(Color(1, 2, 3, 255));
    frame();
    std::vector<Primitive> texts = renderer.of(Primitive::Text);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("hi", texts[0].text);
    // The rectangle is relative to the label, whose position is the offset. Left padding 2 and top
    // padding 1 place the text.
    EXPECT_EQ(Rect(2, 1, 0, 0), texts[0].rect);
    EXPECT_EQ(Point(10, 20), texts[0].offset);
    EXPECT_EQ(Color(1, 2, 3, 255), texts[0].color);

    // The override wins over the colour set before, which the label need not lose.
    label->SetTextColorOverride(Color(9, 9, 9, 200));
    frame();
    texts = renderer.of(Primitive::Text);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(Color(9, 9, 9, 200), texts[0].color);
}

TEST_F(Labels, MeasuringWithoutAFontAsserts) {
    Controls::Label* label = new Controls::Label(canvas);
    label->SetFont(nullptr);
    try {
        label->GetTextControl()->RefreshSize();
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot swallow it.
        FAIL() << "no assertion";
    } catch (const gwentest::AssertionFailed& e) {
        EXPECT_STREQ("Text::RefreshSize() - No Font!!\n", e.what());
    }
}
