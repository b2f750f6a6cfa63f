/*
 * Edits a single text through keyboard, pointer, touch and clipboard, with selection, undo and a
 * blinking caret. Input handlers move the two ends of the selection, m_caretPos and m_caretEnd, or
 * change the text through InsertText and DeleteText. Both of these go through SetText, which
 * applies the length limit and the character filters, and then push an undo record.
 * RefreshCursorBounds turns the two indexes into the rectangles that Render draws, so code that
 * sets the indexes directly has to call it afterwards or leave that to the next layout.
 */
#include <Gwen/Controls/TextBox.h>

#include <Gwen/Anim.h>
#include <Gwen/Clock.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <algorithm>

namespace Gwen {
namespace Controls {

namespace {

const Color CARET_LIGHT(230, 230, 230, 255);
const Color CARET_DARK(20, 20, 20, 255);
const Color TEXT_SELECTION_COLOR(135, 185, 33, 102);
// After a caret movement the caret stays lit for this long before it starts to blink at the
// shorter interval below.
const float CARET_STILL_SECONDS = 1.5f;
const float CARET_BLINK_SECONDS = 0.5f;

// Keeps the caret blinking for as long as its text box lives; the box's destruction cancels it.
class ChangeCaretColor : public Anim::Animation {
public:
    void Think() override {
        if (TextBox* box = gwen_cast<TextBox>(Control()))
            box->UpdateCaretColor();
    }
    // The caret blinks for as long as the box lives: no transition to wait for.
    bool Moving() const override { return false; }
};

// The record of an insertion: undoing removes the inserted bytes again.
class InsertUndo : public TextBox::UndoCommand {
public:
    using UndoCommand::UndoCommand;

    // Works through SetText and not DeleteText, so undoing does not itself push a record. The
    // check covers a text that has become shorter since the insertion: the record is then dropped
    // without effect instead of erasing beyond the end.
    void Undo() override {
        std::string text = m_box->GetText();
        const std::size_t end = static_cast<std::size_t>(m_position) + m_text.size();
        if (m_position < 0 || text.size() < end)
            return;
        text.erase(static_cast<std::size_t>(m_position), m_text.size());
        m_box->SetText(text, true);
        m_box->SetCaretEnd(m_position);
        m_box->SetCaretPos(m_position);
    }
};

// The record of a deletion: undoing puts the bytes back and selects them.
class DeleteUndo : public TextBox::UndoCommand {
public:
    using UndoCommand::UndoCommand;

    void Undo() override {
        std::string text = m_box->GetText();
        // A position past the end would make insert throw, so a record that no longer fits the
        // text does nothing.
        if (m_position < 0 || text.size() < static_cast<std::size_t>(m_position))
            return;
        text.insert(static_cast<std::size_t>(m_position), m_text);
        m_box->SetText(text, true);
        // The anchor goes to the start and the caret to the end of the restored bytes; that
        // difference is the selection.
        m_box->SetCaretEnd(m_position);
        m_box->SetCaretPos(m_position + static_cast<int>(m_text.size()));
    }
};

bool holdsNonSpace(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

} // namespace

const Identifier TextBox::ClassIdentifier = "Label:TextBox";

// A maximum length of 0 means no limit.
TextBox::TextBox(Base* parent, const std::string& name)
    : Label(parent, name), m_selectAll(false), m_caretPos(0), m_caretEnd(0), m_maxLength(0),
      m_nextCaretColorChange(0), m_caretColor(255, 255, 255, 255) {
    SetSize(200, 20);
    SetMouseInputEnabled(true);
    SetKeyboardInputEnabled(true);
    SetAlignment(Pos::CenterV);
    SetPadding(Padding(2, 2, 4, 4));
    SetTextColor(Color(50, 50, 50, 255));
    SetTabable(true);

    AddAccelerator("Ctrl + C", &TextBox::OnCopy);
    AddAccelerator("Ctrl + X", &TextBox::OnCut);
    AddAccelerator("Ctrl + V", &TextBox::OnPaste);
    AddAccelerator("Ctrl + A", &TextBox::OnSelectAll);
    // Never matches what Control with Z builds: undo by keyboard comes through the input state's
    // control characters, and an accelerator as well would undo twice.
    AddAccelerator("Crtl + Z", &TextBox::OnUndo);

    Anim::Add(this, new ChangeCaretColor);
}

// The box owns the records on its undo stack and frees those that were not undone.
TextBox::~TextBox() {
    while (!m_undo.empty()) {
        delete m_undo.back();
        m_undo.pop_back();
    }
}

Base* TextBox::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Label::DynamicCast(identifier);
}

// Text and filters.

void TextBox::SetText(const std::string& text, bool fireEvents) {
    // The cut comes before the filters and calls SetText again with the shorter text, so the
    // recursion ends. With a limit of 3 and "-" forbidden, "a-bcd" is cut to "a-b" and then
    // filtered to "ab". When the text had to be changed, events fire even if the caller asked for
    // none.
    if (m_maxLength > 0 && text.size() > static_cast<std::size_t>(m_maxLength)) {
        SetText(text.substr(0, static_cast<std::size_t>(m_maxLength)), true);
        return;
    }
    if (!m_forbiddenCharacters.empty() || !m_allowedCharacters.empty()) {
        std::string filtered = text;
        FilterText(filtered);
        if (filtered != text) {
            SetText(filtered, true);
            return;
        }
    }
    Label::SetText(text, fireEvents);
    // Without events OnTextChanged does not run; the caret must still stay inside the text.
    m_caretPos = std::min(std::max(m_caretPos, 0), TextLength());
    m_caretEnd = std::min(std::max(m_caretEnd, 0), TextLength());
}

// The indexes are brought inside the new text before the event is called, so a handler that asks
// for the selection finds valid ones.
void TextBox::OnTextChanged() {
    const int length = TextLength();
    m_caretPos = std::min(std::max(m_caretPos, 0), length);
    m_caretEnd = std::min(std::max(m_caretEnd, 0), length);
    textEditedEvent.Call(this);
}

// The two sets work together: a character stays if it is not forbidden and, when an allowed set is
// given, is in that set. Searching for an empty forbidden set finds nothing, so it needs no check
// of its own.
void TextBox::FilterText(std::string& text) {
    std::size_t at;
    while ((at = text.find_first_of(m_forbiddenCharacters)) != std::string::npos)
        text.erase(at, 1);
    // An empty allowed set means no restriction. Without this return the search below would match
    // each character and erase the whole text.
    if (m_allowedCharacters.empty())
        return;
    while ((at = text.find_first_not_of(m_allowedCharacters)) != std::string::npos)
        text.erase(at, 1);
}

// Setting the current text again runs it through the new filter, so characters that are now
// forbidden disappear at once.
void TextBox::SetForbiddenCharacters(const std::string& characters) {
    m_forbiddenCharacters = characters;
    SetText(GetText());
}

void TextBox::SetAllowedCharacters(const std::string& characters) {
    m_allowedCharacters = characters;
    SetText(GetText());
}

void TextBox::SetMaxLength(int count) {
    m_maxLength = count;
    // Raising or removing the limit leaves the text as it is; only a text that is now too long is
    // set again, which cuts it.
    if (count >= 1 && TextLength() > count)
        SetText(GetText());
}

// Editing.

void TextBox::InsertText(const std::string& text) {
    // The selection goes first, so that the length, the caret and the room left are those of the
    // remaining text.
    if (HasSelection())
        EraseSelection();
    const int length = TextLength();
    m_caretPos = std::min(std::max(m_caretPos, 0), length);
    if (!IsTextAllowed(text, m_caretPos))
        return;
    std::string inserted = text;
    FilterText(inserted);
    // A full box takes only what fits: cutting the whole text afterwards would drop its end.
    if (m_maxLength > 0) {
        // With a limit of 5 and "abcd" in the box, pasting "xyz" at index 1 leaves room for one
        // byte and gives "axbcd"; the old text is kept whole.
        const std::size_t room = static_cast<std::size_t>(std::max(m_maxLength - length, 0));
        if (inserted.size() > room)
            inserted.resize(room);
    }
    if (inserted.empty())
        return;

    const int at = m_caretPos;
    std::string current = GetText();
    current.insert(static_cast<std::size_t>(at), inserted);
    SetText(current, true);
    // Measured against the text as it is now, since handlers of the text event may have changed
    // it.
    const int caret = std::min(at + static_cast<int>(inserted.size()), TextLength());
    m_caretPos = caret;
    m_caretEnd = caret;
    RefreshCursorBounds();

    // Typing continues the newest insertion, except that a single space after a word starts a
    // new record: undo then takes back a run of spaces with the word that follows them.
    std::string recorded = inserted;
    int position = at;
    if (!m_undo.empty()) {
        InsertUndo* newest = dynamic_cast<InsertUndo*>(m_undo.back());
        // Merges only when the newest record is an insertion that ends exactly where this one
        // begins. Typing "ab c" gives the records "ab" and " c": the space after a word starts a
        // new one, and the c joins it because that record holds only a space.
        if (newest && newest->GetPosition() + static_cast<int>(newest->GetText().size()) == at &&
            !(holdsNonSpace(newest->GetText()) && inserted == " ")) {
            // The combined text is copied out before the old record is deleted.
            recorded = newest->GetText() + inserted;
            position = newest->GetPosition();
            m_undo.pop_back();
            delete newest;
        }
    }
    PushUndo(new InsertUndo(this, recorded, position));
}

void TextBox::DeleteText(int start, int count) {
    std::string current = GetText();
    const int length = static_cast<int>(current.size());
    // The toolkit's own callers pass a range inside the text; any other is cut to the part of it
    // that lies in the text.
    const long long end = std::min(static_cast<long long>(start) + count, static_cast<long long>(length));
    start = std::min(std::max(start, 0), length);
    if (end <= start)
        return;
    count = static_cast<int>(end - start);
    std::string removed = current.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
    current.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
    SetText(current, true);

    if (start < m_caretPos)
        SetCaretPos(m_caretPos >= start + count ? m_caretPos - count : start);
    SetCaretEnd(m_caretPos);

    // Repeated Backspace ends each deletion where the previous one began: one record.
    int position = start;
    if (!m_undo.empty()) {
        DeleteUndo* newest = dynamic_cast<DeleteUndo*>(m_undo.back());
        // For "abc", the first Backspace records "c" at 2 and the second starts at 1, so they join
        // as "bc" at 1. Repeated Delete removes at the same index each time, does not match, and
        // leaves one record for each key press.
        if (newest && newest->GetPosition() == start + 1) {
            removed += newest->GetText();
            position = m_caretPos;
            m_undo.pop_back();
            delete newest;
        }
    }
    PushUndo(new DeleteUndo(this, removed, position));
}

void TextBox::PushUndo(UndoCommand* command) { m_undo.push_back(command); }

void TextBox::OnUndo(Base*) {
    if (m_undo.empty())
        return;
    // Off the stack before it runs: the text events it fires may push new records.
    UndoCommand* newest = m_undo.back();
    m_undo.pop_back();
    newest->Undo();
    delete newest;
}

// The caret may lie before or after the anchor, depending on the direction of selecting, so the
// two are put in order first.
void TextBox::EraseSelection() {
    const int a = std::min(m_caretPos, m_caretEnd);
    const int b = std::max(m_caretPos, m_caretEnd);
    DeleteText(a, b - a);
    const int caret = std::min(a, TextLength());
    m_caretPos = caret;
    m_caretEnd = caret;
}

bool TextBox::HasSelection() { return m_caretPos != m_caretEnd; }

// Both ends are clamped to the text, so the substring is valid even while the indexes lag behind a
// change.
std::string TextBox::GetSelection() {
    if (!HasSelection())
        return std::string();
    const std::string& text = GetText();
    const int length = static_cast<int>(text.size());
    const int a = std::min(std::max(std::min(m_caretPos, m_caretEnd), 0), length);
    const int b = std::min(std::max(std::max(m_caretPos, m_caretEnd), 0), length);
    return text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

// Caret and selection.

void TextBox::SetCaretPos(int index) {
    m_caretPos = std::min(std::max(index, 0), TextLength());
    RefreshCursorBounds();
}

void TextBox::SetCaretEnd(int index) {
    m_caretEnd = std::min(std::max(index, 0), TextLength());
    RefreshCursorBounds();
}

void TextBox::MoveCaretToEnd() {
    m_caretPos = TextLength();
    m_caretEnd = m_caretPos;
    RefreshCursorBounds();
}

void TextBox::MoveCaretToStart() {
    m_caretPos = 0;
    m_caretEnd = 0;
    RefreshCursorBounds();
}

// Selects at once and also arms the flag, which the next press or release handled by PressAt uses
// up.
void TextBox::SetSelectAllOnClick(bool selectAll) {
    m_selectAll = selectAll;
    if (selectAll)
        OnSelectAll(this);
}

// The anchor is at the start and the caret at the end, so a later Shift with an arrow key changes
// the selection from its end.
void TextBox::OnSelectAll(Base*) {
    m_caretEnd = 0;
    m_caretPos = TextLength();
    RefreshCursorBounds();
}

// Lights the caret and restarts its pause, so it does not blink off while the user is typing or
// moving it. Without a selection the two positions are equal and the selection rectangle has no
// width.
void TextBox::RefreshCursorBounds() {
    m_caretColor = CARET_LIGHT;
    m_nextCaretColorChange = GetClockSeconds() + CARET_STILL_SECONDS;
    MakeCaretVisible();

    // The text is drawn shifted by the left padding (the inner clip of DoRender).
    const int left = GetPadding().left;
    Rect caret = GetCharacterPosition(m_caretPos);
    Rect anchor = GetCharacterPosition(m_caretEnd);
    caret.x += left;
    anchor.x += left;

    const int x = std::min(caret.x, anchor.x);
    m_selectionBounds = Rect(x, m_text->Y() - 1, std::max(caret.x, anchor.x) - x, m_text->Height() + 2);
    m_caretBounds = Rect(caret.x, caret.y, 2, caret.h);
    Redraw();
}

// Scrolls by moving the text child, and only when the caret leaves the middle 80 percent of the
// box, so small movements do not shift the text. In a box 200 wide, a caret 300 into unscrolled
// text is outside 20 to 180; the text moves to 100 - 300 = -200 and the caret appears at 100.
void TextBox::MakeCaretVisible() {
    const int width = Width();
    const int inText = m_text->GetCharacterPosition(m_caretPos).x;
    const int shown = inText + m_text->X();
    if (shown > 0.1f * width && shown < 0.9f * width)
        return;
    const int paddings = GetPadding().left + GetPadding().right;
    int x = static_cast<int>(0.5f * width - inText);
    // No gap after the end of the text.
    if (x + m_text->Width() < width - paddings)
        x = width - paddings - m_text->Width();
    // Text that would start right of the left padding is put back to 0, which also brings short
    // text to its normal place.
    if (x > GetPadding().left)
        x = 0;
    m_text->SetPos(x, m_text->Y());
}

void TextBox::UpdateCaretColor() {
    const float now = GetClockSeconds();
    if (now < m_nextCaretColorChange)
        return;
    // The next change is scheduled even without focus, but the colour and the redraw are left out,
    // so boxes without focus cause no repainting.
    m_nextCaretColorChange = now + CARET_BLINK_SECONDS;
    if (!HasFocus())
        return;
    m_caretColor = m_caretColor == CARET_DARK ? CARET_LIGHT : CARET_DARK;
    Redraw();
}

// Drawing and layout.

void TextBox::DoRender(Skin::Base* skin) {
    if (m_skin)
        skin = m_skin;
    if (!skin)
        return;
    Renderer::Base* render = skin->GetRender();
    if (render->GetCTT() && ShouldCacheToTexture()) {
        Label::DoRender(skin);
        return;
    }
    Think();
    const Padding& p = GetPadding();
    RenderRecursive(skin, GetBounds(), Rect(p.left, 0, Width() - p.left - p.right, Height()));
}

void TextBox::Render(Skin::Base* skin) {
    if (ShouldDrawBackground())
        skin->DrawTextBox(this);
    if (!HasFocus())
        return;
    Renderer::Base* render = skin->GetRender();
    // The selection is translucent and goes first, so that the caret stays visible on top of it.
    if (HasSelection()) {
        render->SetDrawColor(TEXT_SELECTION_COLOR);
        render->DrawFilledRect(m_selectionBounds);
    }
    render->SetDrawColor(m_caretColor);
    render->DrawFilledRect(m_caretBounds);
}

// The label's layout can move or resize the text, so the rectangles are computed after it.
void TextBox::Layout(Skin::Base* skin) {
    Label::Layout(skin);
    RefreshCursorBounds();
}

// Pointer and touch.

int TextBox::ClosestIndex(int x, int y) {
    Point local = m_text->CanvasPosToLocal(Point(x, y));
    local.x -= GetPadding().left;
    return std::max(m_text->GetClosestCharacter(local), 0);
}

// Shared by mouse and touch. The result tells the caller what to do with its pointer focus: 1
// takes it, -1 gives it up and 0 leaves it alone.
int TextBox::PressAt(int x, int y, bool down, bool held) {
    // Works once: the first press selects everything and takes no focus. The release that follows
    // then finds held false and returns 0, so the selection survives the click.
    if (m_selectAll) {
        OnSelectAll(this);
        m_selectAll = false;
        return 0;
    }
    const int index = ClosestIndex(x, y);
    if (down) {
        SetCaretPos(index);
        // A plain press moves the anchor too and so starts a new selection; with Shift the old
        // anchor stays and the selection stretches to the pressed place.
        if (!Input::IsKeyDown(Key::Shift))
            SetCaretEnd(index);
        return 1;
    }
    if (!held)
        return 0;
    // The release ends a drag: only the caret moves, so the text between it and the anchor from
    // the press stays selected.
    SetCaretPos(index);
    return -1;
}

void TextBox::OnMouseClickLeft(int x, int y, bool down) {
    const int focus = PressAt(x, y, down, Input::GetMouseFocus() == this);
    if (focus != 0)
        Input::SetMouseFocus(focus > 0 ? this : nullptr);
}

void TextBox::OnMouseDoubleClickLeft(int, int) { OnSelectAll(this); }

void TextBox::OnMouseMoved(int x, int y, int, int) {
    // Holding the mouse focus means the button was pressed in this box, so moving the pointer
    // extends the selection; mere hovering changes nothing.
    if (Input::GetMouseFocus() == this)
        SetCaretPos(ClosestIndex(x, y));
}

void TextBox::OnTouch(unsigned int touchId, int x, int y, bool down) {
    const int focus = PressAt(x, y, down, Input::GetTouchFocus(touchId) == this);
    if (focus != 0)
        Input::SetTouchFocus(touchId, focus > 0 ? this : nullptr);
}

bool TextBox::OnTouchMoved(unsigned int touchId, int x, int y, int, int, int, int) {
    if (Input::GetTouchFocus(touchId) == this)
        SetCaretPos(ClosestIndex(x, y));
    // Taken in every case, so that a drag in a text box never scrolls a list around it.
    return true;
}

void TextBox::OnKeyboardFocus() { OnSelectAll(this); }

// A tab is refused as text and reported as not handled.
bool TextBox::OnChar(char character) {
    if (character == '\t')
        return false;
    InsertText(std::string(1, character));
    return true;
}

// Keys.

bool TextBox::OnKeyReturn(bool down) {
    if (down)
        return true;
    OnKeyTab(true);
    if (HasFocus())
        Blur();
    OnReturnPressed();
    return true;
}

void TextBox::OnReturnPressed() { returnPressedEvent.Call(this); }

bool TextBox::OnKeyBackspace(bool down) {
    if (!down)
        return true;
    if (HasSelection())
        EraseSelection();
    else if (m_caretPos > 0)
        DeleteText(m_caretPos - 1, 1);
    return true;
}

bool TextBox::OnKeyDelete(bool down) {
    if (!down)
        return true;
    if (HasSelection())
        EraseSelection();
    else if (m_caretPos < TextLength())
        DeleteText(m_caretPos, 1);
    return true;
}

namespace {

// Control+Left: to the start of the word the caret is in, or of the previous word when the caret
// is at a word's start, on a space before it or at the end.
int previousWordStart(const std::string& text, int caret) {
    const std::size_t npos = std::string::npos;
    const std::size_t space = text.rfind(' ', static_cast<std::size_t>(caret));
    if (space == npos)
        return 0;
    const std::size_t wordStart = text.find_first_not_of(' ', space);
    if (static_cast<int>(space) == caret || (wordStart != npos && static_cast<int>(wordStart) == caret) ||
        caret == static_cast<int>(text.size())) {
        const std::size_t lastLetter = text.find_last_not_of(' ', space);
        if (lastLetter == npos)
            return 0;
        const std::size_t before = text.rfind(' ', lastLetter);
        return before == npos ? 0 : static_cast<int>(before) + 1;
    }
    return wordStart == npos ? caret : static_cast<int>(wordStart);
}

// Control+Right: to the start of the next word, or the end.
int nextWordStart(const std::string& text, int caret) {
    const std::size_t space = text.find(' ', static_cast<std::size_t>(caret));
    const std::size_t word = space == std::string::npos ? space : text.find_first_not_of(' ', space);
    return word == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(word);
}

} // namespace

bool TextBox::OnKeyLeft(bool down) {
    if (!down)
        return true;
    // The index is set directly and the bounds are refreshed once, after the anchor has been
    // settled as well.
    if (m_caretPos > 0)
        m_caretPos = Input::IsKeyDown(Key::Control) ? previousWordStart(GetText(), m_caretPos) : m_caretPos - 1;
    // Without Shift the anchor follows the caret, which drops the selection; with Shift it stays
    // and the selection grows or shrinks.
    if (!Input::IsKeyDown(Key::Shift))
        m_caretEnd = m_caretPos;
    RefreshCursorBounds();
    return true;
}

bool TextBox::OnKeyRight(bool down) {
    if (!down)
        return true;
    if (m_caretPos < TextLength())
        m_caretPos = Input::IsKeyDown(Key::Control) ? nextWordStart(GetText(), m_caretPos) : m_caretPos + 1;
    if (!Input::IsKeyDown(Key::Shift))
        m_caretEnd = m_caretPos;
    RefreshCursorBounds();
    return true;
}

bool TextBox::OnKeyHome(bool down) {
    if (!down)
        return true;
    m_caretPos = 0;
    if (!Input::IsKeyDown(Key::Shift))
        m_caretEnd = m_caretPos;
    RefreshCursorBounds();
    return true;
}

bool TextBox::OnKeyEnd(bool) {
    m_caretPos = TextLength();
    if (!Input::IsKeyDown(Key::Shift))
        m_caretEnd = m_caretPos;
    RefreshCursorBounds();
    return true;
}

// Clipboard.

void TextBox::OnCopy(Base*) {
    if (HasSelection())
        Platform::SetClipboardText(GetSelection());
}

void TextBox::OnCut(Base*) {
    // The selection goes only once the clipboard holds it.
    if (HasSelection() && Platform::SetClipboardText(GetSelection()))
        EraseSelection();
}

// Pasted text takes the same way as typed text, so it replaces the selection, is filtered and cut
// to fit, and can be undone.
void TextBox::OnPaste(Base*) { InsertText(Platform::GetClipboardText()); }

} // namespace Controls
} // namespace Gwen
