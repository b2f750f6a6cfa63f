/*
 * Reads a property file into a table and applies its entries to controls: text colour, font,
 * padding and margin. A control's entries share a style key, either given by the caller or built
 * by styleKeyOf from the names of the control and its parents, and each lookup adds a suffix such
 * as ".Color" to it. loadStyleTable must run first, because a lookup without a table throws. An
 * entry that is absent or malformed leaves the control as it was.
 */
#include "client/uires/UIResources.h"

#include "client/ClientConstants.h"

#include <Gwen/Controls/Label.h>

#include <eng/Exception>
#include <eng/Logger>
#include <eng/ResourceSource>

#include <IceUtil/Exception.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <sstream>
#include <vector>

namespace GameClient {
namespace UIResources {

// Null until loadStyleTable runs and again after unload; an empty table is a different state, in
// which lookups work and find nothing.
Ice::PropertiesPtr styles;
float uiScale = 1.0f;

// Takes the smaller of the two ratios to a 1024 by 768 window, so content laid out for that size
// fits both ways. A window of 1280 by 720 gives min(0.9375, 1.25) = 0.9375.
float scaleForWindow(int width, int height) {
    return std::min(static_cast<float>(height) / 768.0f, static_cast<float>(width) / 1024.0f);
}

namespace {

eng::Logger uiStylesLogger(LoggerNames::UIResources, __FILE__);

// Turns use before loading into an exception instead of a call through a null handle.
const Ice::PropertiesPtr& styleTable() {
    if (!styles)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return styles;
}

// Reads up to `count` decimal integers separated by single commas, as the C library's scan of
// "%d,%d,..." does: blanks may come before each number, none before a comma, and text after the
// last number read is ignored. Answers how many were read. A number beyond the range of int is
// held at the end of the range, where the C library's scan would be undefined.
int scanIntegers(const std::string& text, int count, int* values) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // A missing comma ends the scan with the numbers read so far: "12, 34" with a count of
            // 4 answers 2, and values[2] and values[3] stay unset. Callers must check the answer
            // before they read the array.
            if (at >= text.size() || text[at] != ',')
                return i;
            ++at;
        }
        // The cast matters here and below: the character tests of the C library are undefined for
        // negative char values.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative = text[at] == '-';
            ++at;
        }
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return i;
        long long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Held at INT_MAX + 1, one more than int can hold, because INT_MIN needs that
            // magnitude. Holding it at each digit also keeps the multiplication within long long,
            // however many digits follow.
            value = std::min<long long>(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
            ++at;
        }
        if (negative)
            value = -value;
        // 2147483648 becomes INT_MAX, while -2147483648 is kept as INT_MIN.
        values[i] = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
    }
    return count;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte of the two hexadecimal digits at `at`; false when either is not one.
bool hexPair(const std::string& text, std::size_t at, unsigned char& out) {
    // Reads two characters, so the caller must have checked the length first; parseColor does. For
    // "ff" both digits are 15 and the byte is 15 * 16 + 15 = 255.
    const int high = hexDigit(text[at]);
    const int low = hexDigit(text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    out = static_cast<unsigned char>(high * 16 + low);
    return true;
}

void logUnsupportedColor(const std::string& text) {
    ENG_LOG_WARN(uiStylesLogger, "unsupported color format: `%s'", text);
}

} // namespace

void loadStyleTable(const eng::Handle<eng::ResourceSource>& source) {
    // A new table replaces the old one before anything is read, so entries of an earlier load do
    // not linger and a failed read still leaves a table to ask. Read failures are logged and not
    // passed on.
    styles = Ice::createProperties();
    try {
        // Ice reads the property file itself, so only a file on disk can be a style table.
        const eng::FileResourceSource* file =
            source ? dynamic_cast<const eng::FileResourceSource*>(source.get()) : nullptr;
        if (file)
            styles->load(file->getName());
    } catch (const IceUtil::Exception& e) {
        std::ostringstream text;
        text << e;
        ENG_LOG_WARN(uiStylesLogger, "error reading\n%s", text.str());
    } catch (const eng::ReadException& e) {
        std::ostringstream text;
        text << e;
        ENG_LOG_WARN(uiStylesLogger, "%s", text.str());
    } catch (...) {
        ENG_LOG_WARN(uiStylesLogger, "error reading\nunknown");
    }
}

// The walk goes from the control up to the root, so the names are gathered in reverse and joined
// from the back. Unnamed controls add nothing: a label "title" in an unnamed panel inside "menu"
// gives "menu.title".
std::string styleKeyOf(Gwen::Controls::Base* control) {
    std::vector<std::string> names;
    for (Gwen::Controls::Base* c = control; c; c = c->GetParent()) {
        if (!c->GetName().empty())
            names.push_back(c->GetName());
    }
    std::string key;
    for (std::vector<std::string>::reverse_iterator it = names.rbegin(); it != names.rend(); ++it) {
        if (!key.empty())
            key += '.';
        key += *it;
    }
    return key;
}

void applyStyle(Gwen::Controls::Label* label, const std::string& key) {
    // Without this test an unnamed label would get the key of its nearest named parents and take
    // on a style meant for them.
    if (key.empty() && label->GetName().empty())
        return;
    const std::string styleKey = key.empty() ? styleKeyOf(label) : key;
    applyColor(styleKey, label);
    applyFont(styleKey, label);
    applyPaddingAndMargin(styleKey, label);
}

// The padding is read after applyStyle, so it includes what the style has just set. It is added to
// the current height, so a second call on the same box makes it taller again.
void applyTextBoxStyle(Gwen::Controls::Label* textBox, const std::string& key) {
    applyStyle(textBox, key);
    const Gwen::Padding& padding = textBox->GetPadding();
    textBox->SetHeight(textBox->Height() + padding.top + padding.bottom);
}

void applyLayoutStyle(Gwen::Controls::Base* control, const std::string& key) {
    if (key.empty() && control->GetName().empty())
        return;
    applyPaddingAndMargin(key.empty() ? styleKeyOf(control) : key, control);
}

// Takes "#RRGGBB", "#RRGGBBAA", "r,g,b" and "r,g,b,a"; the forms without alpha are opaque. Use the
// colour only when the answer is true: "#12zz34" has already set red to 18 when the green pair
// fails.
bool parseColor(const std::string& text, Gwen::Color& color) {
    if (text.empty())
        return false;
    if (text[0] == '#') {
        if (text.size() == 7 && hexPair(text, 1, color.r) && hexPair(text, 3, color.g) && hexPair(text, 5, color.b)) {
            color.a = 255;
            return true;
        }
        if (text.size() == 9 && hexPair(text, 1, color.r) && hexPair(text, 3, color.g) &&
            hexPair(text, 5, color.b) && hexPair(text, 7, color.a))
            return true;
        logUnsupportedColor(text);
        return false;
    }
    int values[4];
    const int count = scanIntegers(text, 4, values);
    if (count == 4) {
        color = Gwen::Color(static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
                            static_cast<unsigned char>(values[2]), static_cast<unsigned char>(values[3]));
        return true;
    }
    // Text after the third number is ignored, so "1,2,3,x" also lands here and is opaque.
    if (count == 3) {
        color = Gwen::Color(static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
                            static_cast<unsigned char>(values[2]), 255);
        return true;
    }
    logUnsupportedColor(text);
    return false;
}

// The white start value never reaches the label, since the colour is set only after a successful
// parse.
void applyColor(const std::string& styleKey, Gwen::Controls::Label* label) {
    const std::string text = styleTable()->getProperty(styleKey + ".Color");
    Gwen::Color color(255, 255, 255, 255);
    if (!text.empty() && parseColor(text, color))
        label->SetTextColor(color);
}

void applyFont(const std::string& styleKey, Gwen::Controls::Label* label) {
    const Ice::PropertiesPtr& table = styleTable();
    const std::string name = table->getProperty(styleKey + ".Font.Name");
    // The name decides: size and bold entries without a font name have no effect. With a name, the
    // size defaults to 10 and bold to off.
    if (name.empty())
        return;
    label->SetFont(name, table->getPropertyAsIntWithDefault(styleKey + ".Font.Size", 10),
                   table->getPropertyAsIntWithDefault(styleKey + ".Font.Bold", 0) != 0);
}

void applyPaddingAndMargin(const std::string& styleKey, Gwen::Controls::Base* control) {
    const Ice::PropertiesPtr& table = styleTable();
    // The style text lists left, top, right, bottom; the toolkit's records hold top, bottom,
    // left, right.
    int values[4];
    const std::string padding = table->getProperty(styleKey + ".Padding");
    if (!padding.empty()) {
        // "1,2,3,4" means left 1, top 2, right 3, bottom 4 and is passed on as (2, 4, 1, 3). With
        // fewer than four numbers the control keeps its padding and a warning is logged.
        if (scanIntegers(padding, 4, values) == 4)
            control->SetPadding(Gwen::Padding(values[1], values[3], values[0], values[2]));
        else
            ENG_LOG_WARN(uiStylesLogger, "%s: padding format incorrect", styleKey);
    }
    const std::string margin = table->getProperty(styleKey + ".Margin");
    if (!margin.empty()) {
        if (scanIntegers(margin, 4, values) == 4)
            control->SetMargin(Gwen::Margin(values[1], values[3], values[0], values[2]));
        else
            ENG_LOG_WARN(uiStylesLogger, "%s: margin format incorrect", styleKey);
    }
}

} // namespace UIResources
} // namespace GameClient
