#include <eng/ShaderNames>

#include <cstring>
#include <set>

namespace eng {

namespace {

bool isDelimiter(char c) { return c != '\0' && std::strchr(SHADER_DIRECTIVE_DELIMITERS, c) != nullptr; }

// The switch names of the directive lines in [begin, end), a line without
// its line feed. Every '#' starts a directive that runs to the end of the
// line; since '#' separates words, the words of the directive at a '#' are
// the line's words from the first one after it on. Working on the line's
// words once keeps the scan linear however many '#' a line holds.
void scanLine(const char* begin, const char* end, std::set<std::string>& names) {
    std::vector<std::string> words;
    std::vector<std::size_t> directiveStarts; // index of the first word after each '#'
    const char* p = begin;
    while (p < end) {
        if (*p == '#') directiveStarts.push_back(words.size());
        if (isDelimiter(*p)) {
            ++p;
            continue;
        }
        const char* wordEnd = p;
        while (wordEnd < end && !isDelimiter(*wordEnd)) ++wordEnd;
        words.emplace_back(p, wordEnd);
        p = wordEnd;
    }
    // A later "if" directive's "defined" words are a part of an earlier
    // one's, so the earliest "if" or "elif" covers them all.
    std::size_t firstIf = words.size();
    for (std::size_t start : directiveStarts) {
        if (start >= words.size()) continue;
        const std::string& directive = words[start];
        if (directive == "ifdef") {
            if (start + 1 < words.size()) names.insert(words[start + 1]);
        } else if ((directive == "if" || directive == "elif") && start < firstIf) {
            firstIf = start;
        }
    }
    for (std::size_t i = firstIf + 1; i + 1 < words.size(); ++i) {
        if (words[i] == "defined") names.insert(words[i + 1]);
    }
}

} // namespace

std::vector<std::string> scanShaderDefines(const char* text, std::size_t size) {
    std::set<std::string> names;
    if (size == 0) return std::vector<std::string>();
    const char* const end = text + size;
    const char* hash = static_cast<const char*>(std::memchr(text, '#', size));
    while (hash) {
        const char* lineEnd = static_cast<const char*>(std::memchr(hash, '\n', static_cast<std::size_t>(end - hash)));
        if (!lineEnd) lineEnd = end;
        scanLine(hash, lineEnd, names);
        if (lineEnd == end) break;
        hash = static_cast<const char*>(std::memchr(lineEnd, '#', static_cast<std::size_t>(end - lineEnd)));
    }
    names.erase("GL_ES");
    // std::set orders std::string in byte order, a shorter prefix first.
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<std::string> scanShaderDefines(const std::string& text) {
    return scanShaderDefines(text.data(), text.size());
}

std::string buildShaderPrefix(const std::string& version, const std::string& defineLines) {
    std::string prefix;
    if (!version.empty()) prefix += "#version " + version + "\n";
    prefix += SHADER_TARGET_DEFINES;
    prefix += defineLines;
    return prefix;
}

} // namespace eng
