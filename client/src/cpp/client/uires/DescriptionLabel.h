// A centred text of several lines, broken where the sum of the squared free widths of its lines
// (the last line included) is least: one label per line, reused across setText calls, styled as
// the description label and scaled by the UI scale.
#ifndef GAMECLIENT_CLIENT_UIRES_DESCRIPTIONLABEL_H
#define GAMECLIENT_CLIENT_UIRES_DESCRIPTIONLABEL_H

#include <Gwen/Controls/Base.h>

#include <string>
#include <vector>

namespace Gwen {
struct Font;
namespace Controls {
class Label;
}
namespace Renderer {
class Base;
}
} // namespace Gwen

namespace GameClient {

struct WrappedLine {
    std::string text;
    // Measured without markup, in pixels.
    int width;
};

// Breaks the text (words are the runs of non-blank characters) into lines of at most `width`
// pixels with the least raggedness; a word wider than the width is a line of its own. Each word
// range is measured once. A text of only blanks gives no lines. Texts of 50 words or more that do
// not fit on one line are broken greedily instead (the memo serves 49 words).
std::vector<WrappedLine> wrapText(const std::string& text, Gwen::Renderer::Base* renderer, Gwen::Font* font,
                                  int width);

class DescriptionLabel : public Gwen::Controls::Base {
public:
    // Empty, without line labels, no line limit, taking no mouse or keyboard input.
    explicit DescriptionLabel(Gwen::Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "DescriptionLabel"; }
    const char* GetBaseTypeName() override { return "Base"; }

    // Wraps the text at `width` into the line labels (at most maxLines when above 0).
    void setText(const std::string& text, int width);
    const std::string& getText() const { return m_text; }
    // The widest line and the sum of the line heights, plus the scaled padding.
    virtual void sizeToContents();
    // Centres every line label horizontally in the padded bounds, one below the other.
    void Layout(Gwen::Skin::Base* skin) override;

    const std::vector<Gwen::Controls::Label*>& getLines() const { return m_lines; }

    // 0: no limit.
    int maxLines;

private:
    Gwen::Controls::Label* addLineLabel();

    std::string m_text;
    std::vector<Gwen::Controls::Label*> m_lines; // children of this control
};

} // namespace GameClient

#endif
