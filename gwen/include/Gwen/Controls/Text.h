// One string in one font, measured and drawn through the skin's renderer, either as a single run
// or word-wrapped into a stack of line controls (its children) as wide as its parent allows.
#ifndef GWEN_CONTROLS_TEXT_H
#define GWEN_CONTROLS_TEXT_H

#include <Gwen/Controls/Base.h>

#include <list>
#include <string>

namespace Gwen {
namespace ControlsInternal {

class Text : public Controls::Base {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit Text(Controls::Base* parent, const std::string& name = "");
    virtual ~Text();

    const char* GetTypeName() override { return "Text"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    virtual Rect GetLineBox(int line);
    virtual bool Markup() const { return m_markup; }
    virtual void SetMarkup(bool markup);
    virtual void SetTextColor(const Color& color);
    virtual void SetColorOverride(const Color& color);
    virtual void MarkTextChanged() { m_textChanged = true; }
    virtual bool Wrap() const { return m_wrap; }
    virtual void SetWrap(bool wrap);
    virtual Text* GetLine(int index);
    virtual int GetLineFromChar(int character);
    virtual int GetStartCharFromLine(int line);
    virtual int GetEndCharFromLine(int line);
    virtual int GetCharPosOnLine(int character);
    virtual unsigned int NumLines() { return static_cast<unsigned int>(m_lines.size()); }
    virtual void SplitWords(const std::string& text, std::list<std::string>& words);
    virtual void RefreshSizeWrap();

    void SetString(const std::string& text);
    const std::string& GetText() const { return m_string; }
    void SetFont(Font* font);
    Font* GetFont() const { return m_font; }
    const Color& TextColor() const { return m_color; }
    const Color& ColorOverride() const { return m_colorOverride; }
    // Measures the string and sizes the control to it (with its padding).
    void RefreshSize();
    int Length() const { return static_cast<int>(m_string.size()); }

    // Where the character with this index starts, in this control's coordinates.
    Rect GetCharacterPosition(int character);
    // The index of the character nearest the point; ties go to the later index.
    int GetClosestCharacter(Point point);

    void OnScaleChanged() override { Invalidate(); }
    void Render(Skin::Base* skin) override;
    void Position(int flags, int xPadding = 0, int yPadding = 0) override;
    void Layout(Skin::Base* skin) override;

private:
    void DeleteLines();

    std::string m_string;
    Font* m_font;
    Color m_color;
    Color m_colorOverride;
    bool m_wrap;
    bool m_textChanged;
    bool m_markup;
    std::list<Text*> m_lines;
};

} // namespace ControlsInternal
} // namespace Gwen

#endif
