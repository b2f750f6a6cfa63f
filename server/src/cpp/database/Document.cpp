#include "database/Document.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstddef>
#include <exception>

namespace Database {

namespace {

// What the styled writer writes faithfully: it escapes every string as UTF-8 and writes member names
// as C strings. Bytes that are not well-formed UTF-8 (RFC 3629: shortest forms, no surrogates,
// nothing above U+10FFFF) come out as escapes that read back as other bytes, or that the reader
// refuses (half a surrogate pair); a zero byte cuts a name short, so two names may become one.
// Such bytes are read, and written, as U+FFFD.
const char REPLACEMENT[] = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the well-formed sequence at `text[i]`, or 0.
size_t sequenceLength(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t left = text.size() - i;
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(at(1)) || !isContinuation(at(2))) return 0;
        if (c == 0xE0 && at(1) < 0xA0) return 0; // overlong
        if (c == 0xED && at(1) > 0x9F) return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(at(1)) || !isContinuation(at(2)) || !isContinuation(at(3))) return 0;
        if (c == 0xF0 && at(1) < 0x90) return 0; // overlong
        if (c == 0xF4 && at(1) > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool isWritable(const std::string& text, bool name) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0 || (name && text[i] == '\0')) return false;
        i += length;
    }
    return true;
}

std::string writable(const std::string& text, bool name) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0 || (name && text[i] == '\0')) {
            result += REPLACEMENT;
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

std::string stringOf(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return std::string(begin, end);
}

bool isWritable(const Json::Value& value) {
    if (value.isString()) return isWritable(stringOf(value), false);
    if (value.isObject()) {
        for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it)
            if (!isWritable(it.name(), true) || !isWritable(*it)) return false;
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i)
            if (!isWritable(value[i])) return false;
    }
    return true;
}

// Replaces in place what the writer could not write faithfully. Two names that become one keep the
// value of the first in the document's order.
void makeWritable(Json::Value& value) {
    if (value.isString()) {
        const std::string text = stringOf(value);
        if (!isWritable(text, false)) value = Json::Value(writable(text, false));
        return;
    }
    if (value.isObject()) {
        const Json::Value& members = value;
        bool renamed = false;
        for (Json::Value::const_iterator it = members.begin(); it != members.end() && !renamed; ++it)
            renamed = !isWritable(it.name(), true);
        if (renamed) {
            Json::Value rebuilt(Json::objectValue);
            for (Json::Value::const_iterator it = members.begin(); it != members.end(); ++it) {
                const std::string name = writable(it.name(), true);
                if (!rebuilt.isMember(name)) rebuilt[name] = *it;
            }
            value.swap(rebuilt);
        }
    }
    if (value.isObject() || value.isArray())
        for (Json::Value::iterator it = value.begin(); it != value.end(); ++it) makeWritable(*it);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipBlanks(const std::string& text, size_t i) {
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

// Past the closing quote of the string that opens at text[i]; npos when it does not close.
size_t stringEnd(const std::string& text, size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

// Past the value that starts at text[i]: a string, an array or object up to the bracket that
// closes it (strings inside skipped; whether the brackets match is the parse's to find), or a
// bare word (a number, true, false, null). npos when it does not end within the text.
size_t valueEnd(const std::string& text, size_t i) {
    if (i >= text.size()) return std::string::npos;
    if (text[i] == '"') return stringEnd(text, i);
    if (text[i] == '{' || text[i] == '[') {
        size_t depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = stringEnd(text, i);
                if (i == std::string::npos) return i;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return std::string::npos;
    }
    size_t end = i;
    while (end < text.size() && !isBlank(text[end]) && text[end] != ',' && text[end] != '}' && text[end] != ']') ++end;
    return end == i ? std::string::npos : end;
}

} // namespace

Json::Value readMembersBeforeDamage(const std::string& text) {
    Json::Value members(Json::objectValue);
    size_t i = skipBlanks(text, 0);
    if (i >= text.size() || text[i] != '{') return members;
    ++i;
    for (;;) {
        const size_t name = skipBlanks(text, i);
        if (name >= text.size() || text[name] != '"') break;
        const size_t colon = skipBlanks(text, stringEnd(text, name));
        if (colon >= text.size() || text[colon] != ':') break;
        const size_t end = valueEnd(text, skipBlanks(text, colon + 1));
        if (end == std::string::npos) break;
        const size_t next = skipBlanks(text, end);
        if (next >= text.size() || (text[next] != ',' && text[next] != '}')) break;
        Json::Value member;
        if (!parseDocument("{" + text.substr(name, end - name) + "}", member) || member.size() != 1) break;
        members[member.begin().name()] = *member.begin();
        if (text[next] == '}') break;
        i = next + 1;
    }
    return members;
}

bool parseDocument(const std::string& text, Json::Value& document) {
    Json::Value parsed;
    try {
        Json::Reader reader;
        // Comments are read past but not kept: the styled writer would put them back in forms the
        // reader refuses (a line comment run into the value after it), so a record carrying them
        // could be written but never read again. The reader refuses nesting beyond its stack limit
        // by throwing.
        if (!reader.parse(text, parsed, false)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!parsed.isObject()) return false;
    makeWritable(parsed);
    document.swap(parsed);
    return true;
}

std::string styledText(const Json::Value& document) {
    Json::StyledWriter writer;
    if (isWritable(document)) return writer.write(document);
    // A setter stored text from outside as it came.
    Json::Value copy(document);
    makeWritable(copy);
    return writer.write(copy);
}

} // namespace Database
