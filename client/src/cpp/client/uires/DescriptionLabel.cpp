#include "client/uires/DescriptionLabel.h"

#include "client/uires/UIResources.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace GameClient {

namespace {

// The label alignment: centred both ways.
const int DESCRIPTION_LINE_ALIGNMENT = 96;

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t start, std::size_t end) {
    std::string joined;
    for (std::size_t i = start; i < end; ++i) {
        if (i > start)
            joined += ' ';
        joined += words[i];
    }
    return joined;
}

// The least sum of squared free widths over every line, found by trying each split of each word
// range and remembering the best breaking of each range: its cost and where it splits. The memo
// has a side of one more than the word count, so a range of any text has its entry.
class MinimumRaggedness {
public:
    MinimumRaggedness(Gwen::Renderer::Base* renderer, Gwen::Font* font, int width, const std::vector<std::string>& words)
        : m_renderer(renderer), m_font(font), m_width(width), m_words(words), m_side(words.size() + 1),
          m_memo(m_side * m_side) {}

    std::vector<WrappedLine> wrap() {
        std::vector<WrappedLine> lines;
        if (m_words.empty())
            return lines;
        solve(0, static_cast<int>(m_words.size()));
        collect(0, static_cast<int>(m_words.size()), lines);
        return lines;
    }

private:
    struct Entry {
        int64_t cost = -1; // -1: not computed
        int split = -1;    // -1: the range is one line
        int measured = 0;  // of the one line
    };

    Entry& entry(int first, int end) { return m_memo[m_side * static_cast<std::size_t>(first) + end]; }

    int64_t solve(int start, int end) {
        if (start == end)
            return 0;
        Entry& e = entry(start, end);
        if (e.cost >= 0)
            return e.cost;
        const int measured = m_renderer->MeasureText(m_font, joinWords(m_words, start, end), false).x;
        if (m_width >= measured || end - start == 1) {
            const int64_t free = static_cast<int64_t>(m_width) - measured;
            e.measured = measured;
            e.cost = free * free;
            return e.cost;
        }
        int64_t best = -1;
        int bestSplit = start + 1;
        for (int k = start + 1; k < end; ++k) {
            const int64_t cost = solve(start, k) + solve(k, end);
            // On equal costs the later split wins.
            if (best < 0 || cost <= best) {
                best = cost;
                bestSplit = k;
            }
        }
        // `e` is still valid: the memo never grows.
        e.split = bestSplit;
        e.cost = best;
        return best;
    }

    void collect(int start, int end, std::vector<WrappedLine>& lines) {
        const Entry& e = entry(start, end);
        if (e.split < 0) {
            lines.push_back(WrappedLine{joinWords(m_words, start, end), e.measured});
            return;
        }
        collect(start, e.split, lines);
        collect(e.split, end, lines);
    }

    Gwen::Renderer::Base* m_renderer;
    Gwen::Font* m_font;
    int m_width;
    const std::vector<std::string>& m_words;
    std::size_t m_side;
    std::vector<Entry> m_memo;
};

} // namespace

std::vector<WrappedLine> wrapText(const std::string& text, Gwen::Renderer::Base* renderer, Gwen::Font* font,
                                  int width) {
    const std::vector<std::string> words = splitWords(text);
    return MinimumRaggedness(renderer, font, width, words).wrap();
}

DescriptionLabel::DescriptionLabel(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), maxLines(0) {
    SetMouseInputEnabled(false);
    SetKeyboardInputEnabled(false);
    setText("", Width());
}

Gwen::Controls::Label* DescriptionLabel::addLineLabel() {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(this);
    UIResources::applyStyle(label, UIResources::styleKeyOf(this));
    UIResources::applyScaleRecursive(label, true, UIResources::uiScale);
    label->SetAlignment(DESCRIPTION_LINE_ALIGNMENT);
    m_lines.push_back(label);
    return label;
}

void DescriptionLabel::setText(const std::string& text, int width) {
    m_text = text;
    if (m_lines.empty())
        addLineLabel();
    std::vector<WrappedLine> lines =
        wrapText(text, GetSkin()->GetRender(), m_lines.front()->GetFont(), width);
    if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines))
        lines.resize(maxLines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Gwen::Controls::Label* label = i < m_lines.size() ? m_lines[i] : addLineLabel();
        label->SetText(lines[i].text, true);
    }
    // Surplus labels go; one is always kept for its font and style. Kept with no lines to show,
    // it is emptied, so that a cleared description shows nothing of its old text.
    while (m_lines.size() > std::max<std::size_t>(lines.size(), 1)) {
        m_lines.back()->DelayedDelete();
        m_lines.pop_back();
    }
    if (lines.empty())
        m_lines.front()->SetText("", true);
    Invalidate();
}

void DescriptionLabel::sizeToContents() {
    int widest = 0;
    int height = 0;
    for (Gwen::Controls::Label* label : m_lines) {
        label->SizeToContents();
        widest = std::max(widest, label->Width());
        height += label->Height();
    }
    const float s = GetScale();
    const Gwen::Padding& p = GetPadding();
    SetSize(widest + static_cast<int>(p.left * s) + static_cast<int>(p.right * s),
            height + static_cast<int>(p.top * s) + static_cast<int>(p.bottom * s));
}

void DescriptionLabel::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    int y = p.y;
    for (Gwen::Controls::Label* label : m_lines) {
        const int w = label->Width();
        const int h = label->Height();
        label->SetBounds(p.x + (p.w - w) / 2, y, w, h);
        y += h;
    }
}

} // namespace GameClient
