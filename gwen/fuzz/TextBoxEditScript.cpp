/*
 * Encodes text box edits as a byte string and replays such strings on a live box. The builder
 * methods append an operation code and its arguments, and the run loop decodes them through the
 * reader in the same order and widths, so both sides must change together. Input goes partly to
 * the box itself and partly through its canvas, and the box's rules are tested after each
 * operation, ending the run at the first breach. The scripts at the end pair edits with the text
 * they must leave.
 */
#include "TextBoxEditScript.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/TextBox.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>

#include <IceUtil/Time.h>

#include <sstream>

namespace gwenedit {

namespace {

// Keeps the low eight bits, so -5 is stored as 251 and signedValue() turns it back into -5. Only
// -128..127 survive the trip.
unsigned char signedByte(int value) { return static_cast<unsigned char>(static_cast<signed char>(value)); }

// Reads a script's bytes; past the end every byte is 0.
class ScriptReader {
public:
    explicit ScriptReader(const std::string& bytes) : m_bytes(bytes), m_at(0) {}

    bool done() const { return m_at >= m_bytes.size(); }
    unsigned char byte() { return m_at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_at++]) : 0; }
    int signedValue() { return static_cast<signed char>(byte()); }
    // The length byte is a claim, not a guarantee: it is cut to what remains. A length of 10 with
    // 3 bytes left yields those 3 and ends the script. The position never passes the end, so
    // substr gets a valid start even when nothing is left.
    std::string text() {
        const std::size_t length = byte();
        const std::size_t available = m_at < m_bytes.size() ? m_bytes.size() - m_at : 0;
        const std::size_t taken = length < available ? length : available;
        std::string text = m_bytes.substr(m_at < m_bytes.size() ? m_at : m_bytes.size(), taken);
        m_at += taken;
        return text;
    }

private:
    // A reference, not a copy: the script string must outlive the reader.
    const std::string& m_bytes;
    std::size_t m_at;
};

// Reports the first rule that fails, or an empty string when all hold. Lengths and positions count
// bytes. A maximum of zero or less means no limit, and an empty allowed set means no restriction;
// an empty forbidden set matches nothing by itself.
std::string brokenRule(Gwen::Controls::TextBox* box) {
    const std::string& text = box->GetText();
    const int length = static_cast<int>(text.size());
    std::ostringstream out;
    if (box->GetCaretPos() < 0 || box->GetCaretPos() > length || box->GetCaretEnd() < 0 || box->GetCaretEnd() > length)
        out << "caret " << box->GetCaretPos() << " or anchor " << box->GetCaretEnd() << " outside 0.." << length;
    else if (box->GetMaxLength() > 0 && length > box->GetMaxLength())
        out << "text of " << length << " bytes over the maximum length " << box->GetMaxLength();
    else if (text.find_first_of(box->GetForbiddenCharacters()) != std::string::npos)
        out << "a forbidden character in the text";
    else if (!box->GetAllowedCharacters().empty() &&
             text.find_first_not_of(box->GetAllowedCharacters()) != std::string::npos)
        out << "a character outside the allowed set in the text";
    return out.str();
}

} // namespace

// The length has to fit one byte, so a longer text is cut to its first 255 bytes. Writing the
// surplus would make the run loop take it for operations.
void EditScript::text(const std::string& text) {
    const std::size_t length = text.size() < 255 ? text.size() : 255;
    m_bytes += static_cast<char>(length);
    m_bytes.append(text, 0, length);
}

// Each byte becomes an operation of its own, so the rules are tested between characters: "abc"
// takes six script bytes and three steps.
EditScript& EditScript::type(const std::string& characters) {
    for (char c : characters) {
        m_bytes += static_cast<char>(OpType);
        m_bytes += c;
    }
    return *this;
}

EditScript& EditScript::key(int key, bool down) {
    m_bytes += static_cast<char>(OpKey);
    m_bytes += static_cast<char>(key);
    m_bytes += static_cast<char>(down ? 1 : 0);
    return *this;
}

EditScript& EditScript::press(int key) { return this->key(key, true).key(key, false); }

EditScript& EditScript::paste(const std::string& text) {
    m_bytes += static_cast<char>(OpPaste);
    this->text(text);
    return *this;
}

EditScript& EditScript::click(int x, int y, bool down) {
    m_bytes += static_cast<char>(OpClick);
    m_bytes += static_cast<char>(signedByte(x));
    m_bytes += static_cast<char>(signedByte(y));
    m_bytes += static_cast<char>(down ? 1 : 0);
    return *this;
}

EditScript& EditScript::setText(const std::string& text, bool fireEvents) {
    m_bytes += static_cast<char>(OpSetText);
    this->text(text);
    m_bytes += static_cast<char>(fireEvents ? 1 : 0);
    return *this;
}

// Counts above 127 do not keep their value: 200 would read back as -56.
EditScript& EditScript::maxLength(int count) {
    m_bytes += static_cast<char>(OpMaxLength);
    m_bytes += static_cast<char>(signedByte(count));
    return *this;
}

EditScript& EditScript::allowed(const std::string& characters) {
    m_bytes += static_cast<char>(OpAllowed);
    text(characters);
    return *this;
}

EditScript& EditScript::forbidden(const std::string& characters) {
    m_bytes += static_cast<char>(OpForbidden);
    text(characters);
    return *this;
}

EditScript& EditScript::undo() {
    m_bytes += static_cast<char>(OpUndo);
    return *this;
}

EditScript& EditScript::shortcut(char character) {
    key(Gwen::Key::Control, true);
    m_bytes += static_cast<char>(OpShortcut);
    m_bytes += character;
    return key(Gwen::Key::Control, false);
}

// The run loop takes the byte modulo 32, so only 0..31 arrive as given; 35 would advance the clock
// by 3 tenths, 300 ms.
EditScript& EditScript::frame(int tenths) {
    m_bytes += static_cast<char>(OpFrame);
    m_bytes += static_cast<char>(tenths);
    return *this;
}

EditScript& EditScript::caret(int caret, int anchor) {
    m_bytes += static_cast<char>(OpCaret);
    m_bytes += static_cast<char>(signedByte(caret));
    m_bytes += static_cast<char>(signedByte(anchor));
    return *this;
}

EditScript& EditScript::remove(int start, int count) {
    m_bytes += static_cast<char>(OpDelete);
    m_bytes += static_cast<char>(signedByte(start));
    m_bytes += static_cast<char>(signedByte(count));
    return *this;
}

// The id is read back modulo 4 and the phase modulo 3, so ids 0 to 3 are the distinct touches a
// script can use.
EditScript& EditScript::touch(unsigned int id, int x, int y, int phase) {
    m_bytes += static_cast<char>(OpTouch);
    m_bytes += static_cast<char>(id);
    m_bytes += static_cast<char>(signedByte(x));
    m_bytes += static_cast<char>(signedByte(y));
    m_bytes += static_cast<char>(phase);
    return *this;
}

EditScript& EditScript::focus() {
    m_bytes += static_cast<char>(OpFocus);
    return *this;
}

std::string runEditScript(Gwen::Controls::Canvas* canvas, Gwen::Controls::TextBox* box, eng::ManualClock& clock,
                          const std::string& script) {
    using namespace Gwen;
    ScriptReader in(script);
    // Taken once, before the first operation: script coordinates stay relative to this corner even
    // if the box moves during the run.
    const Point origin = box->LocalPosToCanvas(Point(0, 0));
    // Remembers the last click point for the movement deltas. With the box at the canvas origin, a
    // first click at 16, 10 reports a move of 17, 11.
    Point pointer(-1, -1);
    int step = 0;
    while (!in.done()) {
        // The modulo makes any byte a valid code, so arbitrary input runs: with 15 codes, byte 17
        // is a paste. Each pass consumes at least this byte, so the loop ends.
        const int op = in.byte() % OpCount;
        switch (op) {
        case OpType: box->OnChar(static_cast<char>(in.byte())); break;
        case OpKey: {
            // Read into a local first: C++ does not fix the order in which call arguments are
            // evaluated, and two reads in one call could swap the bytes. The other operations with
            // several arguments do the same.
            const int key = in.byte() % Key::Count;
            canvas->InputKey(key, in.byte() & 1);
            break;
        }
        case OpPaste:
            Platform::SetClipboardText(in.text());
            box->OnPaste(nullptr);
            break;
        case OpClick: {
            const int x = in.signedValue();
            const Point at(origin.x + x, origin.y + in.signedValue());
            // The button call carries no position, so the pointer has to be moved there first.
            canvas->InputMouseMoved(at.x, at.y, at.x - pointer.x, at.y - pointer.y);
            pointer = at;
            canvas->InputMouseButton(0, in.byte() & 1);
            break;
        }
        case OpSetText: {
            const std::string text = in.text();
            box->SetText(text, in.byte() & 1);
            break;
        }
        case OpMaxLength: box->SetMaxLength(in.signedValue()); break;
        case OpAllowed: box->SetAllowedCharacters(in.text()); break;
        case OpForbidden: box->SetForbiddenCharacters(in.text()); break;
        case OpUndo: box->OnUndo(nullptr); break;
        case OpShortcut: Input::HandleControlCharacter(canvas, static_cast<char>(in.byte())); break;
        case OpFrame:
            // The clock moves before the canvas renders, so this frame already sees the new time.
            clock.advance(IceUtil::Time::milliSeconds(100 * (in.byte() % 32)));
            canvas->RenderCanvas();
            break;
        case OpCaret: {
            const int caret = in.signedValue();
            // Values may lie outside the text on purpose. The rules are tested only after both
            // calls, and by then both positions must be within it.
            box->SetCaretPos(caret);
            box->SetCaretEnd(in.signedValue());
            break;
        }
        case OpDelete: {
            const int start = in.signedValue();
            box->DeleteText(start, in.signedValue());
            break;
        }
        case OpTouch: {
            const unsigned int id = in.byte() % 4;
            const int x = in.signedValue();
            const Point at(origin.x + x, origin.y + in.signedValue());
            switch (in.byte() % 3) {
            // Touch calls get y as the canvas height minus the point's y, unlike the mouse calls:
            // on a canvas 600 high, 10 becomes 590.
            case 0: canvas->InputTouchDown(id, at.x, canvas->Height() - at.y); break;
            case 1: canvas->InputTouchMove(id, at.x, canvas->Height() - at.y, at.x, canvas->Height() - at.y); break;
            default: canvas->InputTouchUp(id, at.x, canvas->Height() - at.y); break;
            }
            break;
        }
        case OpFocus: box->Focus(); break;
        default: break;
        }
        // Counted before the check, so the message numbers operations from 1, and it names the
        // code after the modulo.
        ++step;
        const std::string broken = brokenRule(box);
        if (!broken.empty()) {
            std::ostringstream out;
            out << "after operation " << step << " (code " << op << "): " << broken;
            return out.str();
        }
    }
    // An empty script also ends here, without the box being tested at all.
    return std::string();
}

// The seed writer uses each name as a file name, so names must be unique and free of path
// separators.
std::vector<NamedScript> textBoxScripts() {
    using Gwen::Key::Backspace;
    using Gwen::Key::Control;
    using Gwen::Key::End;
    using Gwen::Key::Left;
    using Gwen::Key::Shift;
    std::vector<NamedScript> scripts;
    auto add = [&scripts](const char* name, const EditScript& script, const char* expected) {
        scripts.push_back(NamedScript{name, script.bytes(), expected});
    };
    add("undo-takes-the-last-word-with-its-space", EditScript().focus().type("abc def").undo(), "abc");
    add("two-undos-empty-two-words", EditScript().focus().type("abc def").undo().undo(), "");
    // Three backspaces leave "w"; the single undo must bring back all three letters.
    add("backspaces-undone-in-one-step",
        EditScript().focus().type("word").press(Backspace).press(Backspace).press(Backspace).undo(), "word");
    // The second paste holds no allowed character, so it must add nothing to "123".
    add("digits-only-paste", EditScript().focus().allowed("0123456789").paste("a1b2c3").paste("abc"), "123");
    add("maximum-length-cuts-a-set-text", EditScript().maxLength(5).setText("abcdefgh"), "abcde");
    add("full-box-refuses-an-insertion", EditScript().focus().maxLength(5).type("abcde").caret(2, 2).type("X"),
        "abcde");
    // The caret has to pass both words and land at 0, not stop at 4 before "def".
    add("control-left-from-the-end",
        EditScript().focus().setText("abc def").press(End).key(Control, true).press(Left).key(Control, false)
            .type("X"),
        "Xabc def");
    // Typing replaces a selection, so X after the intact text shows that none was left.
    add("shift-released-before-end-leaves-no-selection",
        EditScript().focus().setText("abc def").caret(0, 0).key(Shift, true).key(End, true).key(Shift, false)
            .key(End, false).type("X"),
        "abc defX");
    // Caret 5 and anchor 0 select "hello"; the cut leaves " world" and the paste appends the word.
    add("cut-then-paste-at-the-end",
        EditScript().focus().setText("hello world").caret(5, 0).shortcut('x').press(End).shortcut('v'),
        " worldhello");
    // The expected text ties x 16 to caret 3, and the touch below ties x 12 to caret 2, so both
    // depend on the glyph widths of the font in use.
    add("click-places-the-caret",
        EditScript().focus().setText("abcdef").frame().click(16, 10, true).click(16, 10, false).type("X"),
        "abcXdef");
    add("touch-places-the-caret",
        EditScript().focus().setText("abcdef").frame().touch(1, 12, 10, 0).touch(1, 12, 10, 2).type("X"),
        "abXcdef");
    // The typing covered six characters, but only "x" remains when undo runs, so it must change
    // nothing.
    add("undo-record-beyond-a-set-text-is-dropped", EditScript().focus().type("abcdef").setText("x").undo(), "x");
    add("forbidden-spaces", EditScript().focus().forbidden(" ").type("a b c"), "abc");
    // The first removal is clipped to "cdef", leaving "ab" and pulling the caret from 4 back to 2.
    // The other two ranges lie wholly outside the text and must do nothing.
    add("delete-beyond-the-end-and-around-the-caret",
        EditScript().focus().setText("abcdef").caret(4, 4).remove(2, 10).remove(-5, 3).remove(9, 1).type("X"),
        "abX");
    return scripts;
}

} // namespace gwenedit
