/*
 * Measures and draws a string in one font, either as a single run or, with wrapping on, as a
 * column of child Text lines cut to the parent's width. Setters that affect the size mark the text
 * as changed and invalidate; the next Layout then runs RefreshSize, which measures the string or
 * hands over to RefreshSizeWrap to rebuild the lines. Joined in order, the lines give back the
 * whole string, spaces and line ends included. The functions that turn character indexes into
 * lines and positions rely on this, as they add up line lengths.
 */
#include <Gwen/Controls/Text.h>

#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>
#include <Gwen/Utility.h>

#include <algorithm>
#include <cstdlib>

namespace Gwen {
namespace ControlsInternal {

const Controls::Identifier Text::ClassIdentifier = "Controls::Base:Text";

namespace {
const char* const NO_FONT = "Text::RefreshSize() - No Font!!\n";
}

// The colour override starts with alpha 0, which Render takes as no override. Since m_textChanged
// starts true, the first layout measures even if no setter is called.
Text::Text(Controls::Base* parent, const std::string& name)
    : Controls::Base(parent, name),
      m_font(nullptr),
      m_colorOverride(255, 255, 255, 0),
      m_wrap(false),
      m_textChanged(true),
      m_markup(false) {
    if (Skin::Base* skin = GetSkin())
        m_color = skin->Colors[Skin::Colour::LabelNormal];
    SetMouseInputEnabled(false);
    Invalidate();
}

Text::~Text() {
    // The lines are children and go with them; the list only must not outlive them.
    m_lines.clear();
}

Controls::Base* Text::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Controls::Base::DynamicCast(identifier);
}

// An equal string returns early, so setting the same text repeatedly costs no new measuring or
// layout.
void Text::SetString(const std::string& text) {
    if (m_string == text)
        return;
    m_string = text;
    m_textChanged = true;
    Invalidate();
}

// The font pointer is only stored, not owned: the destructor leaves it alone, so the font must
// outlive its use here.
void Text::SetFont(Font* font) {
    if (m_font == font)
        return;
    m_font = font;
    m_textChanged = true;
    for (Text* line : m_lines)
        line->SetFont(font);
    Invalidate();
}

// Colour does not change the size, so nothing is measured again. Wrapped text is drawn by its
// lines, which hold their own copies of the colour and must be told; lines built later copy it in
// RefreshSizeWrap.
void Text::SetTextColor(const Color& color) {
    m_color = color;
    if (m_wrap)
        for (Text* line : m_lines)
            line->SetTextColor(color);
}

void Text::SetColorOverride(const Color& color) {
    m_colorOverride = color;
    if (m_wrap)
        for (Text* line : m_lines)
            line->SetColorOverride(color);
}

void Text::SetWrap(bool wrap) {
    if (m_wrap == wrap)
        return;
    m_wrap = wrap;
    // The lines of the wrap are children: left in place they would go on drawing, the first over
    // the whole text it now draws itself.
    if (!wrap)
        DeleteLines();
    m_textChanged = true;
    Invalidate();
}

void Text::SetMarkup(bool markup) {
    if (m_markup == markup)
        return;
    m_markup = markup;
    m_textChanged = true;
    Invalidate();
}

// The flag keeps layouts that were caused by something else from measuring again, and from
// rebuilding the lines of wrapped text.
void Text::Layout(Skin::Base*) {
    if (m_textChanged) {
        RefreshSize();
        m_textChanged = false;
    }
}

// Wrapped text draws nothing itself, since its lines are children and draw their own parts;
// drawing here too would put the unbroken string over them.
void Text::Render(Skin::Base* skin) {
    if (m_wrap || m_string.empty() || !m_font)
        return;
    Renderer::Base* render = skin->GetRender();
    // A nonzero alpha is what switches the override on, so an override cannot be used to make the
    // text fully transparent.
    render->SetDrawColor(m_colorOverride.a != 0 ? m_colorOverride : m_color);
    render->RenderText(m_font, Point(GetPadding().left, GetPadding().top), m_string, m_markup);
}

// An index outside the list gives null, which the callers use as the sign that there is no such
// line, as with unwrapped text.
Text* Text::GetLine(int index) {
    if (index < 0 || index >= static_cast<int>(m_lines.size()))
        return nullptr;
    auto it = m_lines.begin();
    std::advance(it, index);
    return *it;
}

int Text::GetLineFromChar(int character) {
    int total = 0;
    int index = 0;
    for (Text* line : m_lines) {
        total += line->Length();
        if (total > character)
            return index;
        ++index;
    }
    return m_lines.empty() ? 0 : static_cast<int>(m_lines.size()) - 1;
}

int Text::GetStartCharFromLine(int line) {
    int start = 0;
    int index = 0;
    for (Text* l : m_lines) {
        if (index++ >= line)
            break;
        start += l->Length();
    }
    return std::max(0, std::min(start, Length()));
}

// The end is exclusive: it is the index just after the line's last character, which is also the
// start of the next line.
int Text::GetEndCharFromLine(int line) {
    const Text* l = GetLine(line);
    const int end = GetStartCharFromLine(line) + (l ? l->Length() : 0);
    return std::max(0, std::min(end, Length()));
}

// Turns an index into the whole text into one within its line, so 5 in "the " and "cat " becomes 5
// - 4 = 1. Unwrapped text has no lines and keeps the index as it is.
int Text::GetCharPosOnLine(int character) {
    const int line = GetLineFromChar(character);
    if (!GetLine(line))
        return character;
    return character - GetStartCharFromLine(line);
}

// Both sides are at least 1, so an empty line still yields a box with an area. When there is no
// such line the box covers the whole string measured as one run.
Rect Text::GetLineBox(int line) {
    Skin::Base* skin = GetSkin();
    if (!skin || !skin->GetRender())
        return Rect(0, 0, std::max(Width(), 1), std::max(Height(), 1));
    Renderer::Base* render = skin->GetRender();
    if (Text* l = GetLine(line)) {
        const Point size = render->MeasureText(m_font, l->GetText(), m_markup);
        return Rect(l->X(), l->Y(), std::max(size.x, 1), std::max(size.y, 1));
    }
    const Point size = render->MeasureText(m_font, m_string, m_markup);
    return Rect(0, 0, std::max(size.x, 1), std::max(size.y, 1));
}

// Gives a rectangle of zero width at the left edge of the character, as high as the text. Wrapped
// text asks the line that holds the character and moves the answer by the line's position; lines
// do not wrap themselves, so this goes one level deep.
Rect Text::GetCharacterPosition(int character) {
    if (m_wrap && !m_lines.empty()) {
        int before = 0;
        for (Text* line : m_lines) {
            if (before + line->Length() > character) {
                Rect r = line->GetCharacterPosition(character - before);
                r.x += line->X();
                r.y += line->Y();
                return r;
            }
            before += line->Length();
        }
        // The index is at or past the end of all lines: answer with the position after the last
        // character of the last line.
        Text* last = m_lines.back();
        Rect r = last->GetCharacterPosition(last->Length());
        r.x += last->X();
        r.y += last->Y();
        return r;
    }
    Skin::Base* skin = GetSkin();
    if (!skin || !skin->GetRender() || !m_font)
        return Rect();
    Renderer::Base* render = skin->GetRender();
    if (!m_string.empty() && character != 0) {
        const Point size = render->MeasureRenderedText(m_font, m_string.substr(0, character), m_markup);
        return Rect(size.x, 0, 0, size.y);
    }
    // Nothing stands before the character to be measured, so a space supplies the height and a
    // caret in an empty text keeps its full size.
    const Point size = render->MeasureText(m_font, " ", m_markup);
    return Rect(0, 0, 0, size.y);
}

// Wrapped text first picks the line by height, then asks that line in its own coordinates and adds
// the line's start to get an index into the whole text. A point that no line covers vertically
// goes to the last line.
int Text::GetClosestCharacter(Point point) {
    if (m_wrap && !m_lines.empty()) {
        int index = static_cast<int>(m_lines.size()) - 1;
        int i = 0;
        for (Text* line : m_lines) {
            if (line->Y() <= point.y && point.y < line->Bottom()) {
                index = i;
                break;
            }
            ++i;
        }
        Text* line = GetLine(index);
        return line->GetClosestCharacter(Point(point.x - line->X(), point.y - line->Y())) +
               GetStartCharFromLine(index);
    }
    int best = 4096;
    int answer = 0;
    // Length() itself is included, so the position after the last character can be chosen. Each
    // step measures a prefix of the text, which makes long strings costly. On equal distances the
    // later index wins.
    for (int i = 0; i <= Length(); ++i) {
        const Rect r = GetCharacterPosition(i);
        const int distance = std::abs(r.x - point.x) + std::abs(r.y - point.y);
        if (distance <= best) {
            best = distance;
            answer = i;
        }
    }
    return answer;
}

void Text::RefreshSize() {
    if (m_wrap) {
        RefreshSizeWrap();
        return;
    }
    if (!m_font) {
        AssertCheck(false, NO_FONT);
        return;
    }
    Skin::Base* skin = GetSkin();
    if (!skin || !skin->GetRender())
        return;
    Renderer::Base* render = skin->GetRender();
    // Empty text is measured as a space to keep the height of a line, and its width is then set
    // back to 0.
    Point size = render->MeasureText(m_font, m_string.empty() ? std::string(" ") : m_string, m_markup);
    if (m_string.empty())
        size.x = 0;
    size.x += GetPadding().left + GetPadding().right;
    size.y += GetPadding().top + GetPadding().bottom;
    // Stopping at an unchanged size avoids invalidating the parent for nothing.
    if (size.x == Width() && size.y == Height())
        return;
    SetSize(size.x, std::max(size.y, static_cast<int>(m_font->size)));
    InvalidateParent();
    Invalidate();
}

// Cuts the text into pieces that RefreshSizeWrap can lay out: words with their trailing space,
// single line ends, and parts of words too wide for a line. No byte is dropped. With 10 pixels a
// character and a width of 30, "abcdef" becomes "abc" and "def": "abcd" measures 40, so the d is
// taken back and read again.
void Text::SplitWords(const std::string& text, std::list<std::string>& words) {
    Controls::Base* parent = GetParent();
    const int wrapWidth = parent ? parent->Width() - parent->GetPadding().left - parent->GetPadding().right : 0;
    Skin::Base* skin = GetSkin();
    Renderer::Base* render = skin ? skin->GetRender() : nullptr;

    std::string word;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            if (!word.empty())
                words.push_back(word);
            words.push_back("\n");
            word.clear();
            ++i;
            continue;
        }
        if (c == ' ') {
            word += c;
            words.push_back(word);
            word.clear();
            ++i;
            continue;
        }
        word += c;
        const int width = render ? render->MeasureText(m_font, word, m_markup).x : 0;
        // A piece keeps at least one character even when that alone is too wide; otherwise the cut
        // would leave nothing and the loop would stay on the same character forever.
        if (width > wrapWidth && word.size() >= 2) {
            // Cut before this character and take it again as the start of the next piece.
            word.erase(word.size() - 1);
            words.push_back(word);
            word.clear();
            continue;
        }
        ++i;
    }
    if (!word.empty())
        words.push_back(word);
}

// The list is emptied before the lines are deleted, so m_lines holds no pointer to a deleted line
// while their destructors run.
void Text::DeleteLines() {
    RemoveAllChildren();
    std::list<Text*> lines;
    lines.swap(m_lines);
    for (Text* line : lines)
        delete line;
}

// Collects pieces in pending until they no longer fit, then turns them into a line. With 10 pixels
// a character and a width of 50, "the " fits with 40, but "the cat " measures 80: "the " becomes a
// line and "cat " waits. The end marker adds no text and only flushes what is left.
void Text::RefreshSizeWrap() {
    DeleteLines();
    std::list<std::string> words;
    SplitWords(m_string, words);
    words.push_back(std::string()); // the end marker

    if (!m_font) {
        AssertCheck(false, NO_FONT);
        return;
    }
    Skin::Base* skin = GetSkin();
    if (!skin || !skin->GetRender())
        return;
    Renderer::Base* render = skin->GetRender();

    const int lineHeight = render->MeasureText(m_font, " ", m_markup).y;
    Controls::Base* parent = GetParent();
    const int wrapWidth = parent ? parent->Width() - parent->GetPadding().left - parent->GetPadding().right : 0;
    int y = 0;
    std::string pending;
    std::size_t index = 0;
    for (const std::string& word : words) {
        const bool endMarker = ++index == words.size();
        const bool isBreak = !word.empty() && word[0] == '\n';
        pending += word;
        const int width = render->MeasureText(m_font, pending, m_markup).x;
        const bool breakBefore = width > wrapWidth;
        // A line end stays in the text of the line it closes, so the line lengths still add up to
        // the length of the string.
        const bool breakAfter = !breakBefore && isBreak;
        if (!breakBefore && !breakAfter && !endMarker)
            continue;

        Text* line = new Text(this);
        line->SetFont(m_font);
        // The newest piece caused the overflow, so it is taken off the line and starts the next
        // one.
        if (breakBefore) {
            line->SetString(pending.substr(0, pending.size() - word.size()));
            pending = word;
        } else {
            line->SetString(pending);
            pending.clear();
        }
        // Sized here rather than at the line's own layout, because ChildrenSize below needs the
        // heights now.
        line->RefreshSize();
        line->SetPos(0, y);
        line->SetTextColor(m_color);
        line->SetColorOverride(m_colorOverride);
        line->SetMarkup(m_markup);
        m_lines.push_back(line);
        y += lineHeight;
    }

    SetSize(wrapWidth, ChildrenSize().y);
    InvalidateParent();
    Invalidate();
}

// Wrapped text moves its lines instead of itself: the height of the whole block decides where the
// first one starts, and each line is then aligned horizontally by its own width. Without a
// horizontal flag a line keeps its x.
void Text::Position(int flags, int xPadding, int yPadding) {
    if (!m_wrap) {
        Controls::Base::Position(flags, xPadding, yPadding);
        return;
    }
    Controls::Base* parent = GetParent();
    if (!parent)
        return;
    const Rect& r = parent->GetInnerBounds();
    int height = 0;
    for (Text* line : m_lines)
        height += line->Height();
    const Margin& m = GetMargin();
    int y;
    if (flags & Pos::Bottom)
        y = r.y + r.h - height - yPadding;
    else if (flags & Pos::CenterV)
        y = r.y + static_cast<int>((r.h - height) * 0.5f);
    else
        y = r.y + yPadding;
    for (Text* line : m_lines) {
        int x = line->X();
        if (flags & Pos::Left)
            x = r.x + m.left + xPadding;
        if (flags & Pos::Right)
            x = r.x + r.w - m.right - xPadding - line->Width();
        if (flags & Pos::CenterH)
            x = r.x + static_cast<int>((r.w - line->Width()) * 0.5f);
        line->SetPos(x, y);
        y += line->Height();
    }
    SetHeight(y);
}

} // namespace ControlsInternal
} // namespace Gwen
