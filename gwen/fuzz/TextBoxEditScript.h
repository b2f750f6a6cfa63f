// Edit scripts of the text box: a byte string of operations (typed characters, keys, pastes,
// clicks, touches, set texts, maximum lengths, character sets, undo, shortcuts, frames and direct
// caret and delete calls) that the text box tests write with EditScript and that the fuzz target
// `text_box_edits` reads from its input. The tests' scripts are the fuzz target's seeds.
//
// Each operation is one code byte (taken modulo the number of codes) and its arguments; a text is
// a length byte and that many bytes. Arguments past the end of the script read as 0.
#ifndef GWEN_FUZZ_TEXTBOXEDITSCRIPT_H
#define GWEN_FUZZ_TEXTBOXEDITSCRIPT_H

#include <eng/Clock>

#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Canvas;
class TextBox;
} // namespace Controls
} // namespace Gwen

namespace gwenedit {

enum Operation : unsigned char {
    OpType,      // character: the box's OnChar
    OpKey,       // key, down: the canvas's InputKey
    OpPaste,     // text: on the clipboard, then the box's OnPaste
    OpClick,     // x, y (signed, from the box's top-left corner), down: the canvas's pointer
    OpSetText,   // text, fire events
    OpMaxLength, // signed count
    OpAllowed,   // text
    OpForbidden, // text
    OpUndo,      // the box's OnUndo
    OpShortcut,  // character: the input state's control characters (Control is held by OpKey)
    OpFrame,     // tenths of a second: the clock moves on, then the canvas thinks and draws
    OpCaret,     // signed caret, signed anchor: SetCaretPos, SetCaretEnd
    OpDelete,    // signed start, signed count: DeleteText
    OpTouch,     // touch id, x, y (signed, from the box), phase 0 down, 1 move, 2 up
    OpFocus,     // the box takes the keyboard focus
    OpCount
};

// Writes a script.
class EditScript {
public:
    EditScript& type(const std::string& characters);
    EditScript& key(int key, bool down);
    // Down and up.
    EditScript& press(int key);
    EditScript& paste(const std::string& text);
    EditScript& click(int x, int y, bool down);
    EditScript& setText(const std::string& text, bool fireEvents = true);
    EditScript& maxLength(int count);
    EditScript& allowed(const std::string& characters);
    EditScript& forbidden(const std::string& characters);
    EditScript& undo();
    // Control down, the character, Control up.
    EditScript& shortcut(char character);
    EditScript& frame(int tenths = 1);
    EditScript& caret(int caret, int anchor);
    EditScript& remove(int start, int count);
    EditScript& touch(unsigned int id, int x, int y, int phase);
    EditScript& focus();

    const std::string& bytes() const { return m_bytes; }

private:
    void text(const std::string& text);

    std::string m_bytes;
};

// Runs a script on a box that is on the canvas, reading the toolkit clock from the manual clock.
// After every operation it checks what must always hold: caret and anchor within 0..length, the
// text within the maximum length and free of characters the sets refuse. Returns what broke, or
// an empty string.
std::string runEditScript(Gwen::Controls::Canvas* canvas, Gwen::Controls::TextBox* box, eng::ManualClock& clock,
                          const std::string& script);

// The text box tests' scripts, with the text each leaves, for the tests and as the fuzz target's
// seeds.
struct NamedScript {
    std::string name;
    std::string script;
    std::string expectedText;
};
std::vector<NamedScript> textBoxScripts();

} // namespace gwenedit

#endif
