/*
 * Collects the macro names that a shader's conditional directives test, and assembles the opening
 * lines for a shader. The scan cuts each directive line into words and gathers the names; it
 * evaluates no condition.
 */
#include <eng/ShaderNames>

#include <algorithm>
#include <cstring>

namespace eng {

namespace {

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::string::size_type start = line.find_first_not_of(SHADER_DIRECTIVE_DELIMITERS);
    while (start != std::string::npos) {
        std::string::size_type end = line.find_first_of(SHADER_DIRECTIVE_DELIMITERS, start);
        out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = line.find_first_not_of(SHADER_DIRECTIVE_DELIMITERS, end);
    }
    return out;
}

void addSwitch(std::vector<std::string>& names, const std::string& name) {
    if (name == "GL_ES") return;
    // lower_bound needs the names sorted, and inserting at the place it returns keeps them so; a
    // name already there is not added again.
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.insert(at, name);
}

} // namespace

std::vector<std::string> scanShaderDefines(const std::string& text) {
    std::vector<std::string> names;
    std::string::size_type pos = 0;
    for (;;) {
        const std::string::size_type hash = text.find('#', pos);
        if (hash == std::string::npos) break;
        const std::string::size_type lineEnd = text.find('\n', hash);
        // The piece starts at the '#', so its first word can equal "ifdef" only if '#' is among
        // the delimiters.
        const std::vector<std::string> words =
            tokens(text.substr(hash, lineEnd == std::string::npos ? std::string::npos : lineEnd - hash));
        if (!words.empty()) {
            if (words[0] == "ifdef") {
                if (words.size() > 1) addSwitch(names, words[1]);
            } else if (words[0] == "if" || words[0] == "elif") {
                // The bound keeps words[i + 1] in range: for the words if, defined, A the loop
                // runs once, with i = 1, and adds A.
                for (std::size_t i = 1; i + 1 < words.size(); ++i) {
                    if (words[i] == "defined") addSwitch(names, words[i + 1]);
                }
            }
        }
        if (lineEnd == std::string::npos) break;
        pos = lineEnd;
    }
    return names;
}

std::string buildShaderPrefix(const std::string& version, const std::string& defineLines) {
    std::string prefix;
    // GLSL wants #version before everything but comments and white space, so it goes ahead of the
    // defines.
    if (!version.empty()) prefix += "#version " + version + "\n";
    prefix += SHADER_TARGET_DEFINES;
    prefix += defineLines;
    return prefix;
}

} // namespace eng
