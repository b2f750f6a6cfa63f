#include <eng/MarkupParser>

#include <eng/Exception>

#include <cstdint>
#include <cstdlib>

namespace eng {

void ForumLikeMarkupParser::split(const std::string& source, std::vector<std::string>& tokens) {
    tokens.clear();
    size_t position = 0;
    for (;;) {
        const size_t delimiter = source.find_first_of("[]\\", position);
        if (delimiter == std::string::npos) {
            if (position < source.size() || tokens.empty()) tokens.push_back(source.substr(position));
            return;
        }
        tokens.push_back(source.substr(position, delimiter - position));
        tokens.push_back(source.substr(delimiter, 1));
        position = delimiter + 1;
    }
}

namespace {

std::string lowerCase(const std::string& text) {
    std::string lower(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
    }
    return lower;
}

bool startsWith(const std::string& text, const char* prefix, size_t length) {
    return text.compare(0, length, prefix) == 0;
}

// atoi's reading without its undefined overflow: sizes saturate.
int32_t parseSize(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Span styles carry only the property of their kind; the rest is neutral.
FontStyle spanStyle() { return FontStyle("", 0, false, false); }

void closeLatest(std::vector<StyleSpan>& spans, StyleSpan::Kind kind, size_t position) {
    for (std::vector<StyleSpan>::reverse_iterator it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->kind == kind) {
            it->length = static_cast<int32_t>(position - it->start);
            return;
        }
    }
}

// Applies the tag at plain position `position`; false when it is no tag
// (it then stays in the text). A colour that does not parse drops the tag.
bool interpret(const std::string& tag, size_t position, std::vector<StyleSpan>& spans) {
    const std::string lower = lowerCase(tag);
    const uint32_t start = static_cast<uint32_t>(position);
    FontStyle style = spanStyle();
    if (lower == "b") {
        style.bold = true;
        spans.push_back(StyleSpan(start, StyleSpan::Bold, style));
    } else if (lower == "/b") {
        closeLatest(spans, StyleSpan::Bold, position);
    } else if (lower == "i") {
        style.italic = true;
        spans.push_back(StyleSpan(start, StyleSpan::Italic, style));
    } else if (lower == "/i") {
        closeLatest(spans, StyleSpan::Italic, position);
    } else if (startsWith(lower, "c=", 2)) {
        try {
            style.colour = ColorRGBA::parseColor(tag.substr(2));
        } catch (const Exception&) {
            return true;
        }
        spans.push_back(StyleSpan(start, StyleSpan::Color, style));
    } else if (lower == "/c") {
        closeLatest(spans, StyleSpan::Color, position);
    } else if (startsWith(lower, "size=", 5)) {
        style.size = parseSize(tag.c_str() + 5);
        spans.push_back(StyleSpan(start, StyleSpan::Size, style));
    } else if (lower == "/size") {
        closeLatest(spans, StyleSpan::Size, position);
    } else if (startsWith(lower, "f=", 2)) {
        style.name = tag.substr(2);
        style.size = 16;
        spans.push_back(StyleSpan(start, StyleSpan::Font, style));
    } else if (lower == "/f") {
        closeLatest(spans, StyleSpan::Font, position);
    } else {
        return false;
    }
    return true;
}

} // namespace

void ForumLikeMarkupParser::parse(const std::string& source, std::vector<StyleSpan>& spans, std::string& plain) {
    spans.clear();
    plain.clear();
    std::vector<std::string> tokens;
    split(source, tokens);

    enum State { TEXT, AFTER_BRACKET, INSIDE_TAG } state = TEXT;
    std::string tag;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        switch (state) {
        case TEXT:
            if (token == "\\") {
                // The empty text token between two delimiters ("\\" then "[")
                // stands for nothing: the escape applies to the delimiter.
                while (i + 1 < tokens.size() && tokens[i + 1].empty()) ++i;
                if (i + 1 == tokens.size()) {
                    plain += '\\';
                } else if (tokens[i + 1] == "[" || tokens[i + 1] == "]") {
                    plain += tokens[++i]; // an escaped bracket
                } else {
                    plain += '\\';
                    plain += tokens[++i];
                }
            } else if (token == "[") {
                state = AFTER_BRACKET;
            } else {
                plain += token;
            }
            break;
        case AFTER_BRACKET:
            tag = token;
            state = INSIDE_TAG;
            break;
        case INSIDE_TAG:
            if (token == "]") {
                state = TEXT;
                if (!interpret(tag, plain.size(), spans)) plain += "[" + tag + "]";
            } else {
                // Text between the tag and its "]" (a nested "[" or "\")
                // is kept; the tag still takes effect at the "]".
                plain += token;
            }
            break;
        }
    }
    // A tag without its "]" is dropped; open spans reach the end.
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].length == StyleSpan::OPEN) spans[i].length = static_cast<int32_t>(plain.size() - spans[i].start);
    }
}

} // namespace eng
