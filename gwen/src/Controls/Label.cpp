/*
 * Shows a string through a child Text control, which does the measuring, while the label handles
 * alignment, padding, colour and scale. The text may use a font passed in from outside, such as
 * the skin's default, or one the label creates and owns in m_font. Only the owned font is released
 * and deleted here. Alignment is applied in PostLayout, so a change to it merely asks for a new
 * layout.
 */
#include <Gwen/Controls/Label.h>

#include <Gwen/Skin.h>
#include <Gwen/Utility.h>

#include <new>

namespace Gwen {
namespace Controls {

const Identifier Label::ClassIdentifier = "Controls::Base:Label";

Label::Label(Base* parent, const std::string& name)
    : Base(parent, name), m_font(nullptr), m_text(nullptr), m_alignment(Pos::Left | Pos::Top), m_baseFontSize(0),
      m_labelScale(1.0f) {
    // Created first, because handlers such as OnBoundsChanged use m_text without a null check.
    m_text = new ControlsInternal::Text(this);
    Skin::Base* skin = GetSkin();
    m_text->SetFont(skin ? skin->GetDefaultFont() : nullptr);
    SetMouseInputEnabled(false);
    SetBounds(0, 0, 100, 10);
    Invalidate();
}

Label::~Label() { ReleaseOwnFont(FindSkin()); }

Base* Label::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

// Does nothing when no font is owned, so PrepareDelete and the destructor can both call it. The
// renderer's side is released through the skin before the Font is deleted, and the text lets go of
// the pointer so that it does not dangle.
void Label::ReleaseOwnFont(Skin::Base* skin) {
    if (!m_font)
        return;
    if (skin)
        skin->ReleaseFont(m_font);
    delete m_font;
    m_font = nullptr;
    m_text->SetFont(nullptr);
}

void Label::PrepareDelete(Skin::Base* skin) { ReleaseOwnFont(skin); }

// Setting the same text again neither redraws nor fires the event.
void Label::SetText(const std::string& text, bool doEvents) {
    if (m_text->GetText() == text)
        return;
    m_text->SetString(text);
    Redraw();
    if (doEvents)
        OnTextChanged();
}

void Label::OnTextChanged() { textChangedEvent.Call(this); }

// At scale 2, a left and right padding of 3 and a text 40 wide place the text at x 6 and make the
// label 40 + 6 + 6 = 52 wide.
void Label::SizeToContents() {
    // The label's padding is kept unscaled and scaled here.
    const float s = GetScale();
    const Padding& p = GetPadding();
    m_text->SetPos(static_cast<int>(p.left * s), static_cast<int>(p.top * s));
    m_text->RefreshSize();
    SetSize(static_cast<int>(m_text->Width() + p.left * s + p.right * s),
            static_cast<int>(m_text->Height() + p.top * s + p.bottom * s));
}

void Label::SetAlignment(int alignment) {
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    Invalidate();
}

void Label::PostLayout(Skin::Base*) { m_text->Position(m_alignment); }

void Label::SetFont(Font* font) { m_text->SetFont(font); }

// Creates a font owned by this label, after releasing the one it owned before. If the allocation
// fails, a label that had its own font is left with none.
void Label::SetFont(const std::string& facename, int size, bool bold) {
    ReleaseOwnFont(FindSkin());
    Font* font = new (std::nothrow) Font;
    if (!font) {
        AssertCheck(false, "Couldn't Create Font!");
        return;
    }
    font->facename = facename;
    font->size = static_cast<float>(size);
    font->bold = bold;
    m_font = font;
    m_text->SetFont(m_font);
    m_text->RefreshSize();
}

void Label::SetTextPadding(const Padding& padding) {
    m_text->SetPadding(padding);
    Invalidate();
    InvalidateParent();
}

void Label::MakeColorNormal() {
    if (Skin::Base* skin = GetSkin())
        SetTextColor(skin->Colors[Skin::Colour::LabelNormal]);
}

void Label::MakeColorBright() {
    if (Skin::Base* skin = GetSkin())
        SetTextColor(skin->Colors[Skin::Colour::LabelBright]);
}

void Label::MakeColorDark() {
    if (Skin::Base* skin = GetSkin())
        SetTextColor(skin->Colors[Skin::Colour::LabelDark]);
}

void Label::MakeColorHighlight() {
    if (Skin::Base* skin = GetSkin())
        SetTextColor(skin->Colors[Skin::Colour::LabelHighlight]);
}

// The text reports positions relative to itself; adding its offset makes them relative to the
// label.
Rect Label::GetCharacterPosition(int character) {
    Rect r = m_text->GetCharacterPosition(character);
    r.x += m_text->X();
    r.y += m_text->Y();
    return r;
}

void Label::OnBoundsChanged(Rect oldBounds) {
    Base::OnBoundsChanged(oldBounds);
    // The wrap width follows the label's width.
    if (m_text->Wrap()) {
        m_text->RefreshSize();
        Invalidate();
    }
}

void Label::SetScale(float scale) {
    // The font's size at scale 1 is recorded only while the label is at scale 1, so that going
    // back to 1 restores it exactly.
    if (GetScale() == 1.0f) {
        Font* font = m_font ? m_font : m_text->GetFont();
        if (font) {
            // Zero means not recorded yet. The size is kept on the font, so a label that shares it
            // after another has scaled it still reads the original one.
            if (font->unscaledSize == 0)
                font->unscaledSize = font->size;
            m_baseFontSize = static_cast<int>(font->unscaledSize);
        }
    }
    Base::SetScale(scale);
    if (m_font) {
        // Scales from the recorded size, not the current one, so factors do not pile up: a size of
        // 10 becomes 15 at scale 1.5, then 20 at scale 2.
        m_font->size = m_baseFontSize * scale;
        SetFont(m_font);
    } else if (Font* font = m_text->GetFont()) {
        // Possibly the skin's shared default font: changed in place.
        font->size = m_baseFontSize * scale;
    }
    m_text->RefreshSize();
    m_labelScale = scale;
}

} // namespace Controls
} // namespace Gwen
