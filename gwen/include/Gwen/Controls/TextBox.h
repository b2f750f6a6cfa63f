// The single-line editable text field: a label whose text the user edits with the keyboard, the
// mouse or a finger, with a blinking caret, a selection, clipboard commands, character filters, a
// maximum length and an undo stack that groups typing by words.
//
// Text is a byte string; caret and anchor are byte indexes from 0 to the text's length, and stay
// inside that range whatever is typed, pasted, set or undone.
#ifndef GWEN_CONTROLS_TEXTBOX_H
#define GWEN_CONTROLS_TEXTBOX_H

#include <Gwen/Controls/Label.h>

#include <deque>
#include <string>

namespace Gwen {
namespace Controls {

class TextBox : public Label {
public:
    static const Identifier ClassIdentifier;

    // One editing step on the undo stack. Its position may no longer fit a text that was set from
    // outside since; undoing it then does nothing.
    class UndoCommand {
    public:
        UndoCommand(TextBox* box, const std::string& text, int position)
            : m_box(box), m_text(text), m_position(position) {}
        virtual ~UndoCommand() {}
        virtual void Undo() = 0;

        const std::string& GetText() const { return m_text; }
        int GetPosition() const { return m_position; }

    protected:
        TextBox* m_box; // not owned
        std::string m_text;
        int m_position;
    };

    explicit TextBox(Base* parent, const std::string& name = "");
    virtual ~TextBox();

    const char* GetTypeName() override { return "TextBox"; }
    const char* GetBaseTypeName() override { return "Label"; }
    Base* DynamicCast(Identifier identifier) override;

    // Every frame through the blink animation: switches the caret between dark and light.
    virtual void UpdateCaretColor();
    // Inserts at the caret (replacing a selection), filtered and cut to the maximum length.
    virtual void InsertText(const std::string& text);
    virtual void DeleteText(int start, int count);
    virtual void RefreshCursorBounds();
    virtual void EraseSelection();
    virtual bool HasSelection();
    virtual std::string GetSelection();
    virtual void SetCaretPos(int index);
    virtual void SetCaretEnd(int index);
    virtual void SetMaxLength(int count);
    virtual int GetMaxLength() { return m_maxLength; }
    virtual void SetSelectAllOnClick(bool selectAll);
    virtual void MakeCaretVisible();
    virtual void OnReturnPressed();
    virtual void MoveCaretToEnd();
    virtual void MoveCaretToStart();
    virtual void SetForbiddenCharacters(const std::string& characters);
    virtual const std::string& GetForbiddenCharacters() { return m_forbiddenCharacters; }
    virtual void SetAllowedCharacters(const std::string& characters);
    virtual const std::string& GetAllowedCharacters() { return m_allowedCharacters; }
    // Removes the forbidden characters and, when an allowed set is given, every other one.
    virtual void FilterText(std::string& text);
    // Subclasses may refuse an insertion.
    virtual bool IsTextAllowed(const std::string& text, int position) { return true; }

    void OnTextChanged() override;
    void SetText(const std::string& text, bool fireEvents = true) override;
    void DoRender(Skin::Base* skin) override;
    void Render(Skin::Base* skin) override;
    void RenderFocus(Skin::Base*) override {}
    void Layout(Skin::Base* skin) override;
    bool HasInnerClip() override { return true; }
    bool NeedsInputChars() override { return true; }
    bool AccelOnlyFocus() override { return true; }

    bool OnChar(char character) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnMouseDoubleClickLeft(int x, int y) override;
    void OnMouseMoved(int x, int y, int deltaX, int deltaY) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    bool OnTouchMoved(unsigned int touchId, int x, int y, int dx, int dy, int startX, int startY) override;
    void OnKeyboardFocus() override;

    bool OnKeyReturn(bool down) override;
    bool OnKeyBackspace(bool down) override;
    bool OnKeyDelete(bool down) override;
    bool OnKeyLeft(bool down) override;
    bool OnKeyRight(bool down) override;
    bool OnKeyHome(bool down) override;
    bool OnKeyEnd(bool down) override;

    void OnCopy(Base* from) override;
    void OnCut(Base* from) override;
    void OnPaste(Base* from) override;
    void OnSelectAll(Base* from) override;
    void OnUndo(Base* from) override;

    int GetCaretPos() const { return m_caretPos; }
    int GetCaretEnd() const { return m_caretEnd; }
    const Rect& GetSelectionBounds() const { return m_selectionBounds; }
    const Rect& GetCaretBounds() const { return m_caretBounds; }
    const Color& GetCaretColor() const { return m_caretColor; }
    bool GetSelectAllOnClick() const { return m_selectAll; }
    std::size_t UndoDepth() const { return m_undo.size(); }

    Event::HandlerList textEditedEvent;
    Event::HandlerList returnPressedEvent;

protected:
    // The character index nearest a canvas point (never below 0).
    int ClosestIndex(int x, int y);
    // A press or release of the mouse or of a finger. The first after the box took the keyboard
    // focus selects everything; a press puts the caret where it lands (Shift keeps the anchor), a
    // release of a pointer the box holds (`held`) puts the caret there. Answers what becomes of that
    // pointer's focus: 1 the box takes it, -1 the box lets it go, 0 it stays as it is.
    int PressAt(int x, int y, bool down, bool held);
    void PushUndo(UndoCommand* command);

    std::deque<UndoCommand*> m_undo; // owned; newest at the back
    bool m_selectAll;
    int m_caretPos;
    int m_caretEnd;
    int m_maxLength;
    Rect m_selectionBounds;
    Rect m_caretBounds;
    float m_nextCaretColorChange;
    Color m_caretColor;
    std::string m_forbiddenCharacters;
    std::string m_allowedCharacters;
};

} // namespace Controls
} // namespace Gwen

#endif
