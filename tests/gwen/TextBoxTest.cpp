// The text box: editing scripts (shared with the text_box_edits fuzz target as its seeds), undo by
// words and by runs of deletions, filters and the maximum length, word jumps, Return, the
// clipboard, the pointer and the caret's blink and drawing.
#include "support/GwenFixture.h"

#include "TextBoxEditScript.h"

#include <Gwen/Controls/TextBox.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace textboxtest {

class Journal : public Event::Handler {
public:
    std::vector<std::string> edits;
    int returns = 0;
    Controls::TextBox* box = nullptr;
    void Edited() { edits.push_back(box->GetText()); }
    void Returned() { ++returns; }
};

class TextBoxes : public gwentest::GwenTest {
protected:
    TextBoxes() {
        box = new Controls::TextBox(canvas);
        box->SetPos(100, 100);
        journal.box = box;
        box->textEditedEvent.AddVoid(&journal, &Journal::Edited);
        box->returnPressedEvent.AddVoid(&journal, &Journal::Returned);
        frame();
        box->Focus();
    }

    void type(const std::string& text) {
        for (char c : text)
            canvas->InputCharacter(c);
    }
    void press(int key) {
        canvas->InputKey(key, true);
        canvas->InputKey(key, false);
    }
    void withControl(int key) {
        canvas->InputKey(Key::Control, true);
        press(key);
        canvas->InputKey(Key::Control, false);
    }
    void shortcut(char character) {
        canvas->InputKey(Key::Control, true);
        Input::HandleControlCharacter(canvas, character);
        canvas->InputKey(Key::Control, false);
    }

    Controls::TextBox* box;
    Journal journal;
};

} // namespace textboxtest

using textboxtest::TextBoxes;

TEST_F(TextBoxes, EveryEditScriptLeavesItsTextAndKeepsTheCaretInside) {
    for (const gwenedit::NamedScript& script : gwenedit::textBoxScripts()) {
        SCOPED_TRACE(script.name);
        Controls::TextBox* fresh = new Controls::TextBox(canvas);
        fresh->SetPos(100, 200);
        frame();
        EXPECT_EQ("", gwenedit::runEditScript(canvas, fresh, *clock, script.script));
        EXPECT_EQ(script.expectedText, fresh->GetText());
        delete fresh;
        Input::ResetState();
    }
}

TEST_F(TextBoxes, TypingIsUndoneWordByWordAndBackspacesInOneStep) {
    type("abc  def");
    ASSERT_EQ(2u, box->UndoDepth()); // "abc", then the two spaces with "def"
    shortcut('z');
    EXPECT_EQ("abc", box->GetText());
    shortcut('z');
    EXPECT_EQ("", box->GetText());

    type("word");
    press(Key::Backspace);
    press(Key::Backspace);
    press(Key::Backspace);
    EXPECT_EQ("w", box->GetText());
    shortcut('z');
    EXPECT_EQ("word", box->GetText());
    EXPECT_EQ("ord", box->GetSelection()); // the restored letters are selected
    EXPECT_EQ(4, box->GetCaretPos());
    EXPECT_EQ(1, box->GetCaretEnd());

    // Delete at one place does not merge: each deletion is its own step.
    box->SetCaretPos(0);
    box->SetCaretEnd(0);
    press(Key::Delete);
    press(Key::Delete);
    shortcut('z');
    EXPECT_EQ("ord", box->GetText());
}

TEST_F(TextBoxes, FiltersAndTheMaximumLengthHoldForEveryWayIn) {
    box->SetAllowedCharacters("0123456789");
    platform.clipboard = "a1b2c3";
    shortcut('v');
    EXPECT_EQ("123", box->GetText());
    const std::size_t depth = box->UndoDepth();
    platform.clipboard = "abc";
    shortcut('v');
    EXPECT_EQ("123", box->GetText());
    EXPECT_EQ(depth, box->UndoDepth()); // nothing inserted, nothing recorded
    // With a selection, a paste that filters down to nothing still erases it.
    box->SetCaretEnd(0);
    box->SetCaretPos(1);
    shortcut('v');
    EXPECT_EQ("23", box->GetText());
    box->SetAllowedCharacters("");

    journal.edits.clear();
    box->SetMaxLength(5);
    box->SetText("abcdefgh");
    EXPECT_EQ("abcde", box->GetText());
    EXPECT_EQ(std::vector<std::string>{"abcde"}, journal.edits); // one event, for the cut text

    // A full box takes nothing more, wherever the caret is, and loses nothing of its end.
    box->SetCaretPos(2);
    box->SetCaretEnd(2);
    type("XY");
    EXPECT_EQ("abcde", box->GetText());
    box->SetText("abc");
    box->MoveCaretToEnd();
    type("XYZ");
    EXPECT_EQ("abcXY", box->GetText());
    EXPECT_EQ(5, box->GetCaretPos());

    box->SetMaxLength(0);
    box->SetForbiddenCharacters("b ");
    EXPECT_EQ("acXY", box->GetText());
}

TEST_F(TextBoxes, ControlArrowsJumpByWords) {
    struct Case {
        const char* text;
        int caret;
        int key;
        int expected;
    };
    const Case cases[] = {
        {"abc def", 7, Key::Left, 0}, // from the end: the start of the previous word
        {"abc def", 5, Key::Left, 4}, // inside a word: its start
        {"abc def", 4, Key::Left, 0}, // at a word's start: the previous word
        {"abc def", 2, Key::Left, 0}, // no space before: the start
        {"abc def", 0, Key::Right, 4},
        {"abc def", 5, Key::Right, 7}, // no space after: the end
        {"abc   ", 1, Key::Right, 6},  // only spaces after: the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.caret));
        box->SetText(c.text);
        box->SetCaretPos(c.caret);
        box->SetCaretEnd(c.caret);
        withControl(c.key);
        EXPECT_EQ(c.expected, box->GetCaretPos());
        EXPECT_FALSE(box->HasSelection());
    }
}

TEST_F(TextBoxes, ShiftExtendsTheSelectionOnlyWhileHeld) {
    box->SetText("abc def");
    box->MoveCaretToStart();
    canvas->InputKey(Key::Shift, true);
    press(Key::Right);
    press(Key::Right);
    EXPECT_EQ("ab", box->GetSelection());
    // End pressed with Shift, released without it: the release moves the anchor too.
    canvas->InputKey(Key::End, true);
    canvas->InputKey(Key::Shift, false);
    EXPECT_EQ("abc def", box->GetSelection());
    canvas->InputKey(Key::End, false);
    EXPECT_FALSE(box->HasSelection());
    EXPECT_EQ(7, box->GetCaretPos());
}

TEST_F(TextBoxes, ReturnActsOnReleaseAndMovesTheFocusOn) {
    Controls::TextBox* next = new Controls::TextBox(canvas);
    next->SetPos(100, 140);
    frame();
    box->Focus();
    frame();
    canvas->InputKey(Key::Return, true);
    EXPECT_EQ(0, journal.returns);
    EXPECT_TRUE(box->HasFocus());
    canvas->InputKey(Key::Return, false);
    EXPECT_EQ(1, journal.returns);
    EXPECT_TRUE(next->HasFocus());
    // Keys the box leaves to its parent.
    EXPECT_FALSE(box->OnKeyUp(true));
    EXPECT_FALSE(box->OnKeyEscape(true));
    EXPECT_FALSE(box->OnChar('\t'));
}

TEST_F(TextBoxes, TheClipboardCopiesCutsAndPastes) {
    box->SetText("hello world");
    box->SetCaretEnd(0);
    box->SetCaretPos(5);
    shortcut('c');
    EXPECT_EQ("hello", platform.clipboard);
    EXPECT_EQ("hello world", box->GetText());

    // A cut whose clipboard write fails keeps the text.
    platform.failWrites = true;
    shortcut('x');
    EXPECT_EQ("hello world", box->GetText());
    platform.failWrites = false;
    shortcut('x');
    EXPECT_EQ(" world", box->GetText());

    shortcut('a');
    EXPECT_EQ(" world", box->GetSelection());
    shortcut('v'); // replaces the selection
    EXPECT_EQ("hello", box->GetText());
    shortcut('z');
    shortcut('z');
    EXPECT_EQ(" world", box->GetText()); // the paste, then the erased selection, undone
}

TEST_F(TextBoxes, ThePointerPlacesTheCaretAndDragsASelection) {
    box->SetText("abcdef");
    frame();
    // Characters are 4 pixels wide and drawn from the left padding (4).
    const Point origin = box->LocalPosToCanvas();
    moveTo(origin.x + 12, origin.y + 10);
    canvas->InputMouseButton(0, true);
    EXPECT_EQ(2, box->GetCaretPos());
    EXPECT_EQ(2, box->GetCaretEnd());
    moveTo(origin.x + 24, origin.y + 10);
    canvas->InputMouseButton(0, false);
    EXPECT_EQ("cde", box->GetSelection());
    EXPECT_EQ(nullptr, Input::GetMouseFocus());

    advance(1.0);
    click(origin.x + 8, origin.y + 10);
    advance(0.1);
    click(origin.x + 8, origin.y + 10); // a double click selects everything
    EXPECT_EQ("abcdef", box->GetSelection());

    box->SetSelectAllOnClick(true);
    box->MoveCaretToStart();
    advance(1.0);
    click(origin.x + 8, origin.y + 10);
    EXPECT_EQ("abcdef", box->GetSelection());
    EXPECT_FALSE(box->GetSelectAllOnClick());
}

TEST_F(TextBoxes, TheCaretRestsThenBlinksAndIsDrawnOnlyWithTheFocus) {
    box->SetText("abc");
    frame();
    frame();
    box->SetCaretEnd(0);
    box->SetCaretPos(2); // light for 1.5 s, then a change every 0.5 s
    const Color light(230, 230, 230, 255), dark(20, 20, 20, 255);
    // The toolkit clock moves at most 0.1 s between readings: frames of 0.05 s.
    auto run = [this](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
            advance(0.05);
            frame();
        }
    };
    run(1.4);
    EXPECT_EQ(light, box->GetCaretColor());
    run(0.35);
    EXPECT_EQ(dark, box->GetCaretColor());
    run(0.5);
    EXPECT_EQ(light, box->GetCaretColor());
    run(0.5);
    EXPECT_EQ(dark, box->GetCaretColor());

    // Selection, then caret, in the box's own coordinates.
    std::vector<gwentest::Primitive> rects = renderer.of(gwentest::Primitive::FilledRect);
    ASSERT_EQ(2u, rects.size());
    EXPECT_EQ(Color(135, 185, 33, 102), rects[0].color);
    EXPECT_EQ(4, rects[0].rect.x);
    EXPECT_EQ(8, rects[0].rect.w);
    EXPECT_EQ(12, rects[1].rect.x);
    EXPECT_EQ(2, rects[1].rect.w);
    EXPECT_EQ(dark, rects[1].color);
    EXPECT_EQ(1u, skin.named("DrawTextBox").size());

    // Without the focus nothing blinks and nothing is drawn over the box.
    box->Blur();
    run(1.0);
    EXPECT_EQ(dark, box->GetCaretColor());
    EXPECT_TRUE(renderer.of(gwentest::Primitive::FilledRect).empty());
}

TEST_F(TextBoxes, ALongTextScrollsToKeepTheCaretInView) {
    box->SetText(std::string(100, 'x')); // 400 pixels in a 200-pixel box
    box->MoveCaretToEnd();
    frame();
    frame();
    // The end of the text meets the right padding.
    EXPECT_EQ(200 - 8 - 400, box->GetTextControl()->X());
    EXPECT_GE(box->GetCaretBounds().x, 0);
    EXPECT_LE(box->GetCaretBounds().x, 200);
    box->MoveCaretToStart();
    EXPECT_EQ(0, box->GetTextControl()->X());
}
