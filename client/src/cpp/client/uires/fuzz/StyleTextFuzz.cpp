// Style texts as "style.txt" is loaded (the property-file reader of Ice over a file on disk), then
// every entry's value through parseColor, and every style key applied to a tree of labels named
// after its parts: applyStyle with the key and through the names, and padding and margin alone.
// Besides memory faults, a finding is any exception; a colour accepted in a form the parser does
// not take; a label tree whose style key is not the dotted names it was built from; a padding or
// margin set from a value that does not hold four numbers.
#include "FuzzSupport.h"
#include "platform/QuietIceLogger.h"

#include "client/uires/UIResources.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Skin.h>

#include <eng/ResourceSource>

#include <Ice/Logger.h>
#include <Ice/Initialize.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace stylefuzz {

namespace UI = GameClient::UIResources;

// A skin that draws nothing and has no renderer: labels then never measure their texts, so the
// run stays with the style table.
class NullSkin : public Gwen::Skin::Base {
public:
    // The bodies are all empty, so a draw call that does arrive has no effect on the run.
    void DrawGenericPanel(Gwen::Controls::Base*) override {}
    void DrawButton(Gwen::Controls::Base*, bool, bool, bool) override {}
    void DrawTabButton(Gwen::Controls::Base*, bool, int) override {}
    void DrawTabControl(Gwen::Controls::Base*) override {}
    void DrawTabTitleBar(Gwen::Controls::Base*) override {}
    void DrawMenuItem(Gwen::Controls::Base*, bool, bool) override {}
    void DrawMenuStrip(Gwen::Controls::Base*) override {}
    void DrawMenu(Gwen::Controls::Base*, bool) override {}
    void DrawMenuRightArrow(Gwen::Controls::Base*) override {}
    void DrawRadioButton(Gwen::Controls::Base*, bool, bool) override {}
    void DrawCheckBox(Gwen::Controls::Base*, bool, bool) override {}
    void DrawGroupBox(Gwen::Controls::Base*, int, int, int) override {}
    void DrawTextBox(Gwen::Controls::Base*) override {}
    void DrawWindow(Gwen::Controls::Base*, int, bool) override {}
    void DrawWindowCloseButton(Gwen::Controls::Base*, bool, bool, bool) override {}
    void DrawWindowMaximizeButton(Gwen::Controls::Base*, bool, bool, bool, bool) override {}
    void DrawWindowMinimizeButton(Gwen::Controls::Base*, bool, bool, bool) override {}
    void DrawHighlight(Gwen::Controls::Base*) override {}
    void DrawStatusBar(Gwen::Controls::Base*) override {}
    void DrawShadow(Gwen::Controls::Base*) override {}
    void DrawScrollBarBar(Gwen::Controls::Base*, bool, bool, bool) override {}
    void DrawScrollBar(Gwen::Controls::Base*, bool, bool) override {}
    void DrawScrollButton(Gwen::Controls::Base*, int, bool, bool, bool) override {}
    void DrawProgressBar(Gwen::Controls::Base*, bool, float) override {}
    void DrawListBox(Gwen::Controls::Base*) override {}
    void DrawListBoxLine(Gwen::Controls::Base*, bool, bool) override {}
    void DrawSlider(Gwen::Controls::Base*, bool, int, int) override {}
    void DrawSlideButton(Gwen::Controls::Base*, bool, bool) override {}
    void DrawComboBox(Gwen::Controls::Base*, bool, bool) override {}
    void DrawComboDownArrow(Gwen::Controls::Base*, bool, bool, bool, bool) override {}
    void DrawKeyboardHighlight(Gwen::Controls::Base*, const Gwen::Rect&, int) override {}
    void DrawToolTip(Gwen::Controls::Base*) override {}
    void DrawNumericUpDownButton(Gwen::Controls::Base*, bool, bool) override {}
    void DrawTreeButton(Gwen::Controls::Base*, bool) override {}
    void DrawTreeControl(Gwen::Controls::Base*) override {}
    void DrawColorDisplay(Gwen::Controls::Base*, Gwen::Color) override {}
    void DrawModalControl(Gwen::Controls::Base*) override {}
    void DrawMenuDivider(Gwen::Controls::Base*) override {}
    void DrawCategoryHolder(Gwen::Controls::Base*) override {}
    void DrawCategoryInner(Gwen::Controls::Base*, bool) override {}
};

// Bounds the work for one input: at most this many entries are checked, each with a chain of at
// most MAX_DEPTH labels.
const std::size_t MAX_KEYS = 64;
const std::size_t MAX_DEPTH = 8;

// Set once by LLVMFuzzerInitialize and rewritten as a file for each input. While it is empty,
// set-up has not run.
std::string stylePath;

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty key gives one empty part. The
// result therefore has at least one part, which checkEntry needs in order to have a leaf label.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// The style key of an entry: the name without its suffix.
std::string styleKeyOfEntry(const std::string& name) {
    // One suffix at most is removed: "menu.title.Font.Size" gives "menu.title", and
    // "a.Color.Color" gives "a.Color". A name that is nothing but a suffix is returned whole, as
    // the size test asks for something in front of it.
    for (const char* suffix : {".Color", ".Font.Name", ".Font.Size", ".Font.Bold", ".Padding", ".Margin"}) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

// Checks the length and the digits after the first character; the caller has already found the
// '#'. The lengths are the '#' with three or four pairs of digits.
bool isHexColor(const std::string& text) {
    if (text.size() != 7 && text.size() != 9)
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Four comma-separated numbers at the start, as the style reader scans them.
bool startsWithFourNumbers(const std::string& text) {
    // Written separately from the style reader so that the two can be compared. Only the form
    // counts here, so digits are passed over without working out their value, and numbers too
    // large for int are accepted as well.
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ',')
                return false;
            ++at;
        }
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
    }
    return true;
}

// Runs one entry through the colour parser, then builds a chain of labels from the parts of its
// key and applies the style in three ways. Expected results are worked out here from the text and
// compared with what the style functions did.
void checkEntry(Gwen::Controls::Base* root, const std::string& name, const std::string& value) {
    Gwen::Color color;
    // An accepted value cannot be empty, since parseColor refuses empty text, so value[0] is only
    // read when it exists. Colours written as numbers are not compared with anything.
    if (UI::parseColor(value, color) && value[0] == '#' && !isHexColor(value))
        fuzzsupport::fail("the colour `" + value + "' was accepted");

    const std::string key = styleKeyOfEntry(name);
    std::vector<std::string> parts = splitKey(key);
    // Deeper keys are cut, and the expected key is built from the cut parts, so the comparison
    // still holds for them.
    if (parts.size() > MAX_DEPTH)
        parts.resize(MAX_DEPTH);
    Gwen::Controls::Base* parent = root;
    Gwen::Controls::Label* leaf = nullptr;
    std::string expected;
    for (const std::string& part : parts) {
        // Each label becomes the parent of the next, so the last one has the whole key above it.
        // Gwen parents delete their children, so the chain is freed with the root.
        leaf = new Gwen::Controls::Label(parent, part);
        parent = leaf;
        // Leaves out empty parts just as styleKeyOf leaves out unnamed controls: "a..b" is
        // expected to come back as "a.b".
        if (!part.empty())
            expected += (expected.empty() ? "" : ".") + part;
    }
    if (UI::styleKeyOf(leaf) != expected)
        fuzzsupport::fail("the style key of `" + key + "' came out as `" + UI::styleKeyOf(leaf) + "'");

    // First through the names of the chain, then with the key as written. The two can differ, for
    // example when the key has empty parts or was cut to MAX_DEPTH.
    UI::applyStyle(leaf);
    UI::applyStyle(leaf, key);
    // A new control without a style still has its default padding and margin, so a difference
    // afterwards shows that applyPaddingAndMargin set them. A value equal to the default cannot be
    // told apart and passes.
    Gwen::Controls::Base* plain = new Gwen::Controls::Base(root);
    UI::applyPaddingAndMargin(key, plain);
    if (plain->GetPadding() != Gwen::Padding() && !startsWithFourNumbers(UI::styles->getProperty(key + ".Padding")))
        fuzzsupport::fail("a padding was set from `" + UI::styles->getProperty(key + ".Padding") + "'");
    if (plain->GetMargin() != Gwen::Margin() && !startsWithFourNumbers(UI::styles->getProperty(key + ".Margin")))
        fuzzsupport::fail("a margin was set from `" + UI::styles->getProperty(key + ".Margin") + "'");
}

} // namespace stylefuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Malformed entries are logged, and Ice warns of numbers that are not.
    fuzzsupport::silenceStandardStreams();
    Ice::setProcessLogger(new Platform::QuietIceLogger);
    // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed,
    // not a pointer to a literal. The folder is new for each process, which keeps parallel runs
    // from sharing a style file.
    char folder[] = "/tmp/thq_style_fuzz.XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    stylefuzz::stylePath = std::string(folder) + "/style.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lets the function work under a driver that does not call the initializer.
    if (stylefuzz::stylePath.empty())
        LLVMFuzzerInitialize(nullptr, nullptr);
    {
        // The inner block closes the stream, so that the bytes are on file before loadStyleTable
        // reads them. Truncating removes the rest of a longer earlier input.
        std::ofstream out(stylefuzz::stylePath.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        // A file source is needed, because loadStyleTable reads nothing from other kinds and the
        // input would go unused.
        GameClient::UIResources::loadStyleTable(new eng::FileResourceSource(stylefuzz::stylePath));
        if (!GameClient::UIResources::styles)
            fuzzsupport::fail("no style table after loading");
        // Declared before the root, which keeps a pointer to it: locals are destroyed in reverse
        // order, so the skin outlives the whole tree.
        stylefuzz::NullSkin skin;
        Gwen::Controls::Base root(nullptr);
        root.SetSkin(&skin);
        std::size_t keys = 0;
        // An empty prefix matches every property, so entries with unknown suffixes are checked
        // too.
        for (const auto& entry : GameClient::UIResources::styles->getPropertiesForPrefix("")) {
            // Counted before the test: 64 entries are checked and the 65th ends the loop.
            if (++keys > stylefuzz::MAX_KEYS)
                break;
            stylefuzz::checkEntry(&root, entry.first, entry.second);
        }
    } catch (const std::exception& e) {
        // loadStyleTable handles its own read failures, so an exception from the style functions
        // that arrives here counts as a finding.
        fuzzsupport::fail(std::string("exception: ") + e.what());
    } catch (...) {
        fuzzsupport::fail("an exception");
    }
    return 0;
}
