// The public text control: one Text child with alignment, padding-aware sizing, an optional font
// of its own, scaling of its font with the control's scale, and a text-changed event.
#ifndef GWEN_CONTROLS_LABEL_H
#define GWEN_CONTROLS_LABEL_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Text.h>

namespace Gwen {
namespace Controls {

// Wraps a text control and forwards most text, colour, wrap and size queries straight to it, so
// the label itself keeps little more than its alignment, font settings and scale. Those forwarding
// calls use m_text unchecked, so it has to exist for as long as the label is in use. New text
// comes in through SetText, or through SetValue, which ends in the same call.
class Label : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit Label(Base* parent, const std::string& name = "");
    virtual ~Label();

    const char* GetTypeName() override { return "Label"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    // The default for doEvents is taken from the static type of the caller's expression, so an
    // override that declares another default does not change calls made through a Label pointer.
    virtual void SetText(const std::string& text, bool doEvents = true);
    virtual const std::string& GetText() const { return m_text->GetText(); }
    virtual void SizeToContents();
    virtual void SetAlignment(int alignment);
    virtual int GetAlignment() const { return m_alignment; }
    virtual void SetFont(Font* font);
    virtual void SetFont(const std::string& facename, int size, bool bold);
    // Asks the text control rather than m_font, because m_font is null while the label uses the
    // skin's default font.
    virtual Font* GetFont() { return m_text->GetFont(); }
    virtual void SetTextColor(const Color& color) { m_text->SetTextColor(color); }
    virtual void SetTextColorOverride(const Color& color) { m_text->SetColorOverride(color); }
    virtual int TextWidth() { return m_text->Width(); }
    virtual int TextRight() { return m_text->Right(); }
    virtual int TextHeight() { return m_text->Height(); }
    virtual int TextX() { return m_text->X(); }
    virtual int TextY() { return m_text->Y(); }
    virtual int TextLength() { return m_text->Length(); }
    virtual void SetTextPadding(const Padding& padding);
    virtual const Padding& GetTextPadding() { return m_text->GetPadding(); }
    virtual void MakeColorNormal();
    virtual void MakeColorBright();
    virtual void MakeColorDark();
    virtual void MakeColorHighlight();
    virtual bool Markup() { return m_text->Markup(); }
    virtual void SetMarkup(bool markup) { m_text->SetMarkup(markup); }
    virtual bool Wrap() { return m_text->Wrap(); }
    virtual void SetWrap(bool wrap) { m_text->SetWrap(wrap); }
    virtual int GetBaseFontSize() { return m_baseFontSize; }
    virtual float GetLabelScale() { return m_labelScale; }
    // Only stores the factor; this call alone neither resizes the font nor requests a layout.
    virtual void SetLabelScale(float scale) { m_labelScale = scale; }
    virtual void OnTextChanged();

    // Where the character with this index starts, in the label's coordinates.
    Rect GetCharacterPosition(int character);
    ControlsInternal::Text* GetTextControl() { return m_text; }

    void PrepareDelete(Skin::Base* skin) override;
    void SetScale(float scale) override;
    void OnBoundsChanged(Rect oldBounds) override;
    void PostLayout(Skin::Base* skin) override;
    std::string GetValue() override { return GetText(); }
    // Leaves doEvents at its default of true, so a value set this way is treated like an ordinary
    // SetText call.
    void SetValue(const std::string& value) override { SetText(value); }

    Event::HandlerList textChangedEvent;

protected:
    // Needs the skin as an argument; PrepareDelete is handed one, while a destructor has none to
    // pass.
    void ReleaseOwnFont(Skin::Base* skin);

    Font* m_font; // owned: the label's own font, or null for the skin's default
    ControlsInternal::Text* m_text;
    int m_alignment;
    int m_baseFontSize;
    float m_labelScale;
};

} // namespace Controls
} // namespace Gwen

#endif
